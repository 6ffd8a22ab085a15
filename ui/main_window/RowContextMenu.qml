import QtQuick
import Yorv.Ui

// The context menu of the download list, in a popup window of its own. It opens for one download
// id and acts on that id only: the list may re-sort, or the row scroll out of view, while it is
// open. Its entries follow that download's live record in the window's rows and do nothing once
// the download has left the list. Any click closes it; a click on an enabled entry (or Enter on
// the current one) closes it and then runs the entry's action.
MainMenu {
    id: menu

    required property var view

    // Set when it opens.
    property var download_id: -1
    // The download's record as the list holds it now; empty once it has left the list.
    property var record: ({})

    readonly property bool present: record.row_id !== undefined
    readonly property int status_code: present ? record.status_class : -1
    readonly property string queue_text: present ? (record.q ?? "") : ""
    readonly property int selected_count: view.selected_count

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    // Opens the menu for `id` at the pointer (`x`, `y` on the screen): below and right of it,
    // above or left of it where the screen has no room.
    function open_for(id, x, y) {
        download_id = id
        reload()
        keeper.take(menu)
        show_menu(x, y, x, y, false)
    }

    function reload() {
        record = view.rows.record_of(download_id)
    }

    // Closes the menu, then runs `action` with the captured id while the download is still listed.
    function act(action) {
        const id = download_id
        const listed = present
        close_all()
        if (listed)
            action(id)
    }

    width: 260
    inset: 4
    frame_border: AppTheme.border
    click_closes: true
    press_passes: true

    Connections {
        target: menu.opened ? menu.view.rows : null
        function onDataChanged() { menu.reload() }
        function onRowsInserted() { menu.reload() }
        function onRowsRemoved() { menu.reload() }
        function onRowsMoved() { menu.reload() }
        function onLayoutChanged() { menu.reload() }
        function onModelReset() { menu.reload() }
    }

    PopupMenuCaption {
        objectName: "selection_header"
        width: 252
        visible: menu.selected_count > 1
        text: menu.t("{} downloads selected", "تم تحديد {} تحميلات").replace("{}", String(menu.selected_count))
    }
    PopupMenuItem {
        objectName: "entry_default"
        width: 252
        bold: true
        text: menu.status_code === 3 ? menu.t("Open", "فتح") : menu.t("Show download progress", "عرض تقدّم التحميل")
        icon_name: menu.status_code === 3 ? "play" : "progress"
        onClicked: menu.act((id) => menu.view.row_double_clicked(id))
    }
    PopupMenuItem {
        objectName: "entry_openwith"
        width: 252
        text: menu.t("Open with…", "فتح باستخدام…")
        icon_name: "openwith"
        enabled: menu.status_code === 3
        onClicked: menu.act((id) => menu.view.list_action(id, "openwith"))
    }
    PopupMenuItem {
        objectName: "entry_folder"
        width: 252
        text: menu.t("Open folder", "فتح المجلد")
        icon_name: "folder"
        onClicked: menu.act((id) => menu.view.list_action(id, "folder"))
    }
    PopupMenuSeparator { width: 252 }
    PopupMenuItem {
        objectName: "entry_resume"
        width: 252
        text: menu.t("Resume download", "استئناف التحميل")
        icon_name: "play"
        icon_color: "#2E9E4F"
        enabled: menu.status_code === 2 || menu.status_code === 4 || menu.selected_count >= 2
        onClicked: menu.act((id) => menu.view.list_action(id, "resume"))
    }
    PopupMenuItem {
        objectName: "entry_stop"
        width: 252
        text: menu.t("Stop download", "إيقاف التحميل")
        icon_name: "pause"
        icon_color: "#E08A00"
        enabled: menu.status_code === 0 || menu.status_code === 1 || menu.selected_count >= 2
        onClicked: menu.act((id) => menu.view.list_action(id, "stop"))
    }
    PopupMenuItem {
        objectName: "entry_restart"
        width: 252
        text: menu.t("Redownload", "إعادة التحميل")
        icon_name: "redo"
        onClicked: menu.act((id) => menu.view.list_action(id, "restart"))
    }
    PopupMenuItem {
        objectName: "entry_refresh"
        width: 252
        text: menu.t("Refresh download address…", "تحديث رابط التحميل…")
        icon_name: "refresh"
        enabled: menu.status_code !== 3
        onClicked: menu.act((id) => menu.view.list_action(id, "refresh"))
    }
    PopupMenuItem {
        objectName: "entry_move"
        width: 252
        text: menu.t("Move / Rename…", "نقل / إعادة تسمية…")
        icon_name: "edit"
        onClicked: menu.act((id) => menu.view.list_action(id, "move"))
    }
    PopupMenuSeparator { width: 252 }
    PopupMenuCaption {
        width: 252
        text: menu.t("Move to queue", "نقل إلى قائمة الانتظار")
    }
    Repeater {
        objectName: "queue_entries"
        model: menu.view.queues
        delegate: PopupMenuItem {
            required property string name
            required property var row_id
            objectName: "entry_queue_" + row_id
            width: 252
            indented: true
            text: name
            icon_name: menu.queue_text === String(row_id) ? "check" : ""
            onClicked: {
                const queue = row_id
                menu.act((id) => menu.view.row_move_to_queue(id, queue))
            }
        }
    }
    PopupMenuItem {
        objectName: "entry_unqueue"
        width: 252
        indented: true
        text: menu.t("Delete from queue", "حذف من قائمة الانتظار")
        enabled: menu.queue_text !== ""
        onClicked: menu.act((id) => menu.view.row_move_to_queue(id, -1))
    }
    PopupMenuSeparator { width: 252 }
    PopupMenuItem {
        objectName: "entry_copy"
        width: 252
        text: menu.t("Copy address", "نسخ الرابط")
        icon_name: "copy"
        onClicked: menu.act((id) => menu.view.list_action(id, "copy"))
    }
    PopupMenuItem {
        objectName: "entry_sha256"
        width: 252
        text: menu.t("Check file (SHA-256)", "فحص الملف (SHA-256)")
        icon_name: "hash"
        enabled: menu.status_code === 3
        onClicked: menu.act((id) => menu.view.list_action(id, "sha256"))
    }
    PopupMenuItem {
        objectName: "entry_properties"
        width: 252
        text: menu.t("Properties", "الخصائص")
        icon_name: "info"
        onClicked: menu.act((id) => menu.view.list_action(id, "properties"))
    }
    PopupMenuSeparator { width: 252 }
    PopupMenuItem {
        objectName: "entry_delete"
        width: 252
        text: menu.t("Delete from list only", "حذف من القائمة فقط")
        icon_name: "close"
        icon_color: "#E0443B"
        onClicked: menu.act((id) => menu.view.list_action(id, "delete"))
    }
    PopupMenuItem {
        objectName: "entry_delete_file"
        width: 252
        text: menu.t("Delete from list and file", "حذف من القائمة والملف")
        icon_name: "close"
        icon_color: "#E0443B"
        onClicked: menu.act((id) => menu.view.list_action(id, "delete-file"))
    }
}
