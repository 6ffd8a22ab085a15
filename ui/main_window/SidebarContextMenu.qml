import QtQuick
import Yorv.Ui

// The context menu of a side-bar row, in a popup window of its own: the five queue commands on a
// queue row, the category commands on any other (only "Add category…" on a row that names no
// category). It reads the row it belongs to and reports the chosen command's id; any click
// closes it.
MainMenu {
    id: menu

    // The SidebarMenuTreeRow that opened the menu.
    required property Item row
    signal activated(string action_id)

    readonly property bool is_queue: row ? row.is_queue : false
    readonly property bool named: row ? row.item_name !== "" : false
    readonly property bool locked: row ? row.is_locked : false

    function t(en, ar) { return AppLanguage.pick(en, ar) }
    function choose(action_id) {
        close_all()
        activated(action_id)
    }

    width: 210
    inset: 4
    frame_border: AppTheme.border
    click_closes: true
    press_passes: true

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
