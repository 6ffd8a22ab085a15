import QtQuick

// A side-bar row with a context menu (queue rows, category rows and All Downloads): a right
// click selects the row, then opens a new menu at the pointer, closing the one this row showed
// before. The chosen command's id leaves through menu_action. The menu opens through the main
// window's menu keeper.
SidebarTreeRow {
    id: menu_row

    property bool is_queue: false
    property string item_name: ""
    property bool is_locked: false
    signal menu_action(string action_id)

    // Where the menu opened, on the screen.
    property real menu_x: 0
    property real menu_y: 0
    property var shown_menu: null
    readonly property var menu_keeper: Window.window ? Window.window.menu_keeper : null

    // Opens the menu at (`px`, `py`) in the row.
    function open_menu(px, py) {
        const at = mapToGlobal(px, py)
        menu_x = at.x
        menu_y = at.y
        // Each opening builds a new menu; the one before goes (the row owns at most one).
        const before = shown_menu
        const menu = menu_component.createObject(menu_row, { row: menu_row })
        menu.activated.connect((action_id) => menu_row.menu_action(action_id))
        shown_menu = menu
        menu_keeper.take(menu)
        menu.show_menu(menu_x, menu_y, menu_x, menu_y, false)
        if (before) {
            before.close()
            before.destroy()
        }
    }

    onRight_clicked: (px, py) => open_menu(px, py)

    Component {
        id: menu_component
        SidebarContextMenu {}
    }
}
