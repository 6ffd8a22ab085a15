import QtQuick
import QtQuick.Controls.Basic

// The context menu of the download list. It opens for one download id and acts on that id only:
// the list may re-sort, or the row scroll out of view, while it is open. Its entries follow that
// download's live record in the window's rows and do nothing once the download has left the list.
// Any click closes it; a click on an enabled entry closes it and then runs the entry's action.
Popup {
    id: menu

    required property var view
    // Height of the area the menu must stay in (its parent's coordinates, from y 0).
    property real area_height: parent ? parent.height : 0

    // Set when it opens.
    property var download_id: -1
    property real anchor_x: 0
    property real anchor_y: 0
    property bool opens_upward: false
    // The download's record as the list holds it now; empty once it has left the list.
    property var record: ({})

    readonly property bool present: record.row_id !== undefined
    readonly property int status_code: present ? record.status_class : -1
    readonly property string queue_text: present ? (record.q ?? "") : ""
    readonly property int selected_count: view.selected_count
    readonly property real full_height: entries.implicitHeight + 8
    readonly property alias entry_column: entries

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    // Opens the menu for `id`; `px` and `py` are the pointer in the parent's coordinates.
    function open_for(id, px, py) {
        download_id = id
        reload()
        anchor_x = px
        anchor_y = py
        opens_upward = py + 480 + 8 > area_height
        if (opened)
            close()
        open()
        body.contentY = 0
    }

    function reload() {
        record = view.rows.record_of(download_id)
    }

    // Closes the menu, then runs `action` with the captured id while the download is still listed.
    function act(action) {
        const id = download_id
        const listed = present
        close()
        if (listed)
            action(id)
    }

    x: anchor_x
    y: Math.max(4, Math.min(opens_upward ? anchor_y - height : anchor_y, area_height - height - 4))
    width: 260
    // A menu taller than the area keeps its top at 4 and scrolls its entries.
    height: Math.min(full_height, Math.max(8, area_height - 8))
    padding: 0
    margins: -1
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    // Takes the keys while open (Escape closes it) and hands them back to the list.
    focus: true
    onClosed: {
        if (parent)
            parent.forceActiveFocus()
    }

    Connections {
        target: menu.opened ? menu.view.rows : null
        function onDataChanged() { menu.reload() }
        function onRowsInserted() { menu.reload() }
        function onRowsRemoved() { menu.reload() }
        function onRowsMoved() { menu.reload() }
        function onLayoutChanged() { menu.reload() }
        function onModelReset() { menu.reload() }
    }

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
        // Clicks that reach no enabled entry (captions, separators, disabled entries) close the menu.
        MouseArea {
            anchors.fill: parent
            onClicked: menu.close()
        }

        Flickable {
            id: body
            objectName: "body"
            x: 0
            y: 4
            width: parent.width
            height: Math.max(0, parent.height - 8)
            contentWidth: width
            contentHeight: entries.implicitHeight
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: entries
                objectName: "entries"
                x: 4
                width: 252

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
        }
    }
}
