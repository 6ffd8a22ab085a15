import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// "Files in the queue": the queue's downloads in the order they start, moved up or down or taken out of
// the queue. The rows and the selection are the view object's.
Item {
    id: tab

    required property var view
    readonly property int row_count: view.files ? view.files.count : 0
    readonly property int selected: view.selected_file

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    implicitWidth: column.implicitWidth + 20
    implicitHeight: column.implicitHeight + 20

    ColumnLayout {
        id: column
        x: 10
        y: 10
        width: tab.width - 20
        height: tab.height - 20
        spacing: 8

        DataTable {
            objectName: "file_table"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 80
            title1: tab.t("File name", "اسم الملف")
            title2: tab.t("Size", "الحجم")
            title3: tab.t("Status", "الحالة")
            width2: 90
            width3: 110
            rows: tab.view.files
            current_row: tab.selected
            onRow_clicked: (index) => tab.view.selected_file = index
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Button {
                objectName: "move_up_button"
                // An assistive tool's press does what a click does.
                Accessible.onPressAction: if (enabled) clicked()
                Layout.minimumWidth: 32
                Layout.minimumHeight: 32
                enabled: tab.selected > 0
                text: tab.t("Move up", "تحريك لأعلى")
                onClicked: tab.view.move_up_clicked()
            }
            Button {
                objectName: "move_down_button"
                Accessible.onPressAction: if (enabled) clicked()
                Layout.minimumWidth: 32
                Layout.minimumHeight: 32
                enabled: tab.selected >= 0 && tab.selected < tab.row_count - 1
                text: tab.t("Move down", "تحريك لأسفل")
                onClicked: tab.view.move_down_clicked()
            }
            Button {
                objectName: "remove_file_button"
                Accessible.onPressAction: if (enabled) clicked()
                Layout.minimumWidth: 32
                Layout.minimumHeight: 32
                enabled: tab.selected >= 0
                text: tab.t("Delete from queue", "حذف من قائمة الانتظار")
                onClicked: tab.view.remove_file_clicked()
            }
            Item { Layout.fillWidth: true }
        }

        SmallNote {
            objectName: "order_hint"
            Layout.fillWidth: true
            // Wrapped to the page: its one-line width must not widen the window.
            Layout.preferredWidth: 200
            text: tab.t("Files download in this order. Add files with right click > Move to queue, Add Batch, or \"Download Later\".",
                        "تُحمَّل الملفات بهذا الترتيب. أضف ملفات بكليك يمين > نقل إلى قائمة الانتظار، أو إضافة مجموعة، أو \"تحميل لاحقاً\".")
        }
    }
}
