import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window

// "Columns": which optional columns the download list shows. The File Name column is always shown; the
// eleven boxes follow `visible_columns` and write their own flag when toggled.
Window {
    id: dialog

    required property var view
    readonly property bool dark_theme: AppTheme.dark

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    // Key and texts of each box, in the order of the list's `columns` setting.
    readonly property var boxes: [
        ["q", "Q (queue number)", "ق (رقم قائمة الانتظار)"],
        ["size", "Size", "الحجم"],
        ["status", "Status", "الحالة"],
        ["eta", "Time left", "الوقت المتبقي"],
        ["speed", "Transfer rate", "سرعة النقل"],
        ["last", "Last Try Date", "آخر محاولة"],
        ["desc", "Description", "الوصف"],
        ["added", "Date Added", "تاريخ الإضافة"],
        ["saveto", "Save To", "الحفظ في"],
        ["referer", "Referer", "المُحيل (Referer)"],
        ["parent", "Parent Web Page", "صفحة الويب الأصلية"]
    ]

    title: t("Columns", "الأعمدة")
    flags: Qt.Dialog | (view.keep_on_top ? Qt.WindowStaysOnTopHint : 0)
    width: Math.max(320, column.implicitWidth + 28)
    minimumWidth: column.implicitWidth + 28
    height: column.implicitHeight + 28
    // The boxes scroll in a window lower than they are.
    minimumHeight: column.implicitHeight - boxes_pane.implicitHeight + boxes_pane.Layout.minimumHeight + 28
    color: AppTheme.pick("#F4F6FB", "#050A18", "#E8F1FB", "#0A0718")

    onClosing: (close) => {
        close.accepted = false
        dialog.view.close_requested()
    }
    onVisibleChanged: if (visible) ok_button.forceActiveFocus()

    Connections {
        target: dialog.view
        function onRaise_requested() {
            dialog.raise()
            dialog.requestActivate()
        }
    }

    // Esc is Cancel; Enter presses the focused button, else OK.
    Shortcut {
        sequence: "Esc"
        onActivated: dialog.view.cancel_clicked()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: {
            const item = dialog.activeFocusItem
            if (item && item.hasOwnProperty("checkable") && item.hasOwnProperty("clicked") && !item.checkable)
                item.clicked()
            else
                dialog.view.ok_clicked()
        }
    }

    ThemedRoot {
        anchors.fill: parent
        color: dialog.color

        ColumnLayout {
            id: column
            x: 14
            y: 14
            width: parent.width - 28
            height: parent.height - 28
            spacing: 6

            FieldCaption {
                Layout.fillWidth: true
                text: dialog.t("Show these columns in the download list:", "إظهار هذه الأعمدة في قائمة التحميل:")
            }
            Text {
                horizontalAlignment: Text.AlignLeft
                objectName: "file_name_note"
                Layout.fillWidth: true
                text: dialog.t("File Name (always shown)", "اسم الملف (يظهر دائماً)")
                font.pixelSize: 12
                color: AppTheme.pick("#5F6B78", "#8697BB", "#557090", "#A59FC0")
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ScrollingPane {
                id: boxes_pane
                objectName: "boxes_pane"

                ColumnLayout {
                    spacing: 6
                    Repeater {
                        model: dialog.boxes
                        CheckBox {
                            id: box
                            required property var modelData
                            function flag() {
                                dialog.view.visible_columns
                                return dialog.view.column(modelData[0])
                            }
                            objectName: "column_" + modelData[0]
                            Layout.fillWidth: true
                            text: dialog.t(modelData[1], modelData[2])
                            checked: flag()
                            // A toggle ends the binding: it is made again, so the box follows every later
                            // replacement of the record.
                            // An assistive tool ticks the box as a click does, so that the change is reported.
                            Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
                            Accessible.onPressAction: if (enabled) { toggle(); toggled() }
                            onToggled: {
                                dialog.view.set_column(modelData[0], checked)
                                checked = Qt.binding(box.flag)
                            }
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 8
                Button {
                    objectName: "reset_button"
                    // An assistive tool's press does what a click does.
                    Accessible.onPressAction: if (enabled) clicked()
                    Layout.minimumHeight: 32
                    text: dialog.t("Reset", "استعادة الافتراضي")
                    onClicked: dialog.view.reset_clicked()
                }
                Item { Layout.fillWidth: true }
                DefaultButton {
                    id: ok_button
                    objectName: "ok_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    Layout.minimumHeight: 32
                    text: dialog.t("OK", "موافق")
                    onClicked: dialog.view.ok_clicked()
                }
                Button {
                    objectName: "cancel_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    Layout.minimumHeight: 32
                    text: dialog.t("Cancel", "إلغاء")
                    onClicked: dialog.view.cancel_clicked()
                }
            }
        }
    }
}
