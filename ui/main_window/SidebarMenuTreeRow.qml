import QtQuick

// A side-bar row with a context menu (queue rows, category rows and All Downloads): a right
// click selects the row, then opens a new menu at the pointer, closing the one this row showed
// before. The chosen command's id leaves through menu_action.
SidebarTreeRow {
    id: menu_row

    property bool is_queue: false
    property string item_name: ""
    property bool is_locked: false
    signal menu_action(string action_id)

    property real menu_x: 0
    property real menu_y: 0
    property var shown_menu: null

    function open_menu(px, py) {
        menu_x = px
        menu_y = py
        // Each opening builds a new menu; the one before goes (the row owns at most one).
        if (shown_menu) {
            shown_menu.close()
            shown_menu.destroy()
            shown_menu = null
        }
        const menu = menu_component.createObject(menu_row, { row: menu_row })
        menu.activated.connect((action_id) => menu_row.menu_action(action_id))
        shown_menu = menu
        menu.open()
    }

    onRight_clicked: (px, py) => open_menu(px, py)

    Component {
        id: menu_component
        SidebarContextMenu {}
    }
}
