import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window

// "Already downloaded": the file of a download about to be added is already there. The four buttons
// only raise their callbacks; the application hides the window and acts.
Window {
    id: dialog

    required property var view
    readonly property bool dark_theme: AppTheme.dark

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    title: t("Already downloaded", "تم تحميله من قبل")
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
        default_button: open_file_button
        cancel_button: cancel_button

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8

            FieldCaption {
                objectName: "caption_label"
                Layout.fillWidth: true
                text: dialog.t("This file was downloaded before:", "هذا الملف تم تحميله من قبل:")
            }
            Text {
                objectName: "file_name_text"
                Layout.fillWidth: true
                text: dialog.view.existing_name
                font.weight: 600
                color: AppTheme.accent
                wrapMode: Text.WrapAnywhere
                horizontalAlignment: Text.AlignLeft
            }
            SmallNote {
                objectName: "path_note"
                Layout.fillWidth: true
                wrapMode: Text.WrapAnywhere
                text: dialog.view.existing_path
            }
            SmallNote {
                objectName: "again_note"
                Layout.fillWidth: true
                text: dialog.t("“Download again” saves a new copy with a numbered name; the existing file is not overwritten.",
                               "«تحميل مرة أخرى» يحفظ نسخة جديدة باسم مرقّم، ولا تتم الكتابة فوق الملف الموجود.")
            }
            Item {
                Layout.preferredHeight: 4
                Layout.minimumHeight: 4
                Layout.maximumHeight: 4
            }
            RowLayout {
                objectName: "button_row"
                Layout.alignment: Qt.AlignRight
                spacing: 8
                DefaultButton {
                    id: open_file_button
                    objectName: "open_file_button"
                    // An assistive tool's press does what a click does.
                    Accessible.onPressAction: if (enabled) clicked()
                    text: dialog.t("Open the file", "فتح الملف")
                    onClicked: dialog.view.open_existing_file()
                }
                Button {
                    objectName: "open_folder_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    text: dialog.t("Open folder", "فتح المجلد")
                    onClicked: dialog.view.open_existing_folder()
                }
                Button {
                    objectName: "download_again_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    text: dialog.t("Download again", "تحميل مرة أخرى")
                    onClicked: dialog.view.download_again()
                }
                Button {
                    id: cancel_button
                    objectName: "cancel_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    text: dialog.t("Cancel", "إلغاء")
                    onClicked: dialog.view.cancelled()
                }
            }
        }
    }
}
