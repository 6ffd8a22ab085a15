import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window

// "Duplicate download link": the address is already in the download list. Three exclusive choices,
// "Remember my choice", OK and Cancel; the application acts on the answer.
Window {
    id: dialog

    required property var view
    readonly property bool dark_theme: AppTheme.dark

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    title: t("Duplicate download link", "رابط تحميل مكرر")
    visible: view.shown
    flags: Qt.Dialog | (view.keep_on_top ? Qt.WindowStaysOnTopHint : 0)
    width: Math.max(520, column.implicitWidth + 32)
    minimumWidth: column.Layout.minimumWidth + 32
    height: column.implicitHeight + 32
    minimumHeight: column.implicitHeight + 32
    color: AppTheme.window_background

    onClosing: (close) => {
        close.accepted = false
        dialog.view.close_requested()
    }

    Connections {
        target: dialog.view
        function onRaise_requested() {
            dialog.raise()
            dialog.requestActivate()
        }
    }

    DialogRoot {
        anchors.fill: parent
        default_button: ok_button
        cancel_button: cancel_button

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8

            FieldCaption {
                objectName: "question_caption"
                Layout.fillWidth: true
                text: dialog.t("This address is already in the download list:", "هذا الرابط موجود بالفعل في قائمة التحميل:")
            }
            Text {
                objectName: "existing_label"
                Layout.fillWidth: true
                text: dialog.view.file_name + "  (" + dialog.view.download_status + ")"
                font.weight: 600
                color: AppTheme.accent
                wrapMode: Text.WrapAnywhere
                horizontalAlignment: Text.AlignLeft
            }
            Item {
                Layout.preferredHeight: 4
                Layout.minimumHeight: 4
                Layout.maximumHeight: 4
            }
            RadioOption {
                objectName: "new_name_option"
                Layout.fillWidth: true
                Layout.minimumWidth: implicitWidth + 4
                text: dialog.t("Add it with a new name (numbered)", "إضافته باسم جديد (مرقّم)")
                checked: dialog.view.choice === 1
                onClicked: dialog.view.choice = 1
            }
            RadioOption {
                objectName: "replace_option"
                Layout.fillWidth: true
                Layout.minimumWidth: implicitWidth + 4
                text: dialog.t("Add it and replace the old download (overwrite the file)",
                               "إضافته واستبدال التحميل القديم (الكتابة فوق الملف)")
                checked: dialog.view.choice === 2
                onClicked: dialog.view.choice = 2
            }
            RadioOption {
                objectName: "resume_option"
                Layout.fillWidth: true
                Layout.minimumWidth: implicitWidth + 4
                text: dialog.t("If it is finished show it, if not resume it", "إذا كان مكتملاً اعرضه، وإن لم يكن استأنفه")
                checked: dialog.view.choice === 3
                onClicked: dialog.view.choice = 3
            }
            CheckBox {
                objectName: "remember_box"
                Layout.minimumWidth: implicitWidth
                Layout.fillWidth: true
                text: dialog.t("Remember my choice (Options > Downloads)", "تذكّر اختياري (الخيارات > التحميلات)")
                checked: dialog.view.remember
                // An assistive tool ticks the box as a click does, so that the change is reported.
                Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
                Accessible.onPressAction: if (enabled) { toggle(); toggled() }
                onToggled: dialog.view.remember = checked
            }
            RowLayout {
                objectName: "button_row"
                Layout.alignment: Qt.AlignRight
                spacing: 8
                DefaultButton {
                    id: ok_button
                    objectName: "ok_button"
                    // An assistive tool's press does what a click does.
                    Accessible.onPressAction: if (enabled) clicked()
                    text: dialog.t("OK", "موافق")
                    onClicked: dialog.view.answer()
                }
                Button {
                    id: cancel_button
                    objectName: "cancel_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    text: dialog.t("Cancel", "إلغاء")
                    onClicked: dialog.view.cancel()
                }
            }
        }
    }
}
