import QtQuick
import QtQuick.Controls.Basic

// The context menu of a side-bar row: the five queue commands on a queue row, the category
// commands on any other (only "Add category…" on a row that names no category). It reads the row
// it belongs to and reports the chosen command's id; any click closes it.
Popup {
    id: menu

    // The SidebarMenuTreeRow that opened the menu.
    required property Item row
    signal activated(string action_id)

    readonly property bool is_queue: row ? row.is_queue : false
    readonly property bool named: row ? row.item_name !== "" : false
    readonly property bool locked: row ? row.is_locked : false
    readonly property alias entry_column: entries

    function t(en, ar) { return AppLanguage.pick(en, ar) }
    function choose(action_id) {
        close()
        activated(action_id)
    }

    x: row ? row.menu_x : 0
    y: row ? row.menu_y : 0
    width: 210
    height: entries.implicitHeight + 8
    padding: 0
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    focus: true

    background: Item {
        PopupShadow { anchors.fill: parent }
        Rectangle {
            objectName: "frame"
            anchors.fill: parent
            radius: 4
            border.width: 1
            border.color: AppTheme.border
            color: AppTheme.panel_background
        }
    }

    contentItem: Item {
        MouseArea {
            anchors.fill: parent
            onClicked: menu.close()
        }
        Column {
            id: entries
            objectName: "entries"
            x: 4
            y: 4
            width: 202

            PopupMenuItem {
                objectName: "entry_start"
                width: 202
                visible: menu.is_queue
                text: menu.t("Start queue", "بدء قائمة الانتظار")
                icon_name: "play"
                icon_color: "#2E9E4F"
                onClicked: menu.choose("start")
            }
            PopupMenuItem {
                objectName: "entry_stop"
                width: 202
                visible: menu.is_queue
                text: menu.t("Stop queue", "إيقاف قائمة الانتظار")
                icon_name: "stop"
                icon_color: "#E0443B"
                onClicked: menu.choose("stop")
            }
            PopupMenuItem {
                objectName: "entry_edit"
                width: 202
                visible: menu.is_queue
                text: menu.t("Edit queue / schedule…", "تعديل القائمة / الجدولة…")
                icon_name: "clock"
                onClicked: menu.choose("edit")
            }
            PopupMenuItem {
                objectName: "entry_new"
                width: 202
                visible: menu.is_queue
                text: menu.t("New queue…", "قائمة انتظار جديدة…")
                icon_name: "plus"
                onClicked: menu.choose("new")
            }
            PopupMenuItem {
                objectName: "entry_delete_queue"
                width: 202
                visible: menu.is_queue
                enabled: !menu.locked
                text: menu.t("Delete queue", "حذف القائمة")
                icon_name: "close"
                icon_color: "#E0443B"
                onClicked: menu.choose("delete")
            }
            PopupMenuItem {
                objectName: "entry_add"
                width: 202
                visible: !menu.is_queue
                text: menu.t("Add category…", "إضافة تصنيف…")
                icon_name: "plus"
                onClicked: menu.choose("add")
            }
            PopupMenuItem {
                objectName: "entry_delete_category"
                width: 202
                visible: !menu.is_queue && menu.named
                enabled: !menu.locked
                text: menu.t("Delete category", "حذف التصنيف")
                icon_name: "close"
                icon_color: "#E0443B"
                onClicked: menu.choose("delete")
            }
            PopupMenuItem {
                objectName: "entry_props"
                width: 202
                visible: !menu.is_queue && menu.named
                text: menu.t("Properties…", "الخصائص…")
                icon_name: "info"
                onClicked: menu.choose("props")
            }
        }
    }
}
