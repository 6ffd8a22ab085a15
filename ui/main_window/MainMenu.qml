import QtQuick
import Yorv.Ui

// A popup menu of the main window in a window of its own: a menu of the menu bar or one of its
// sub-menus (as wide as its widest entry and never narrower than 200 px), or a context menu or
// drop-down of the window (of a width it sets). The menu keeper that opened it keeps the keyboard
// and hands each key to the innermost menu that has a current entry (key()). A menu taller than
// the screen's free area fits in it and scrolls, by the wheel and by the keys.
MenuWindow {
    id: menu

    property string title: ""
    // The menu whose entry opened this one, or null for a menu the keeper opened.
    property var parent_menu: null
    // The MenuKeeper that opened this menu (for a sub-menu: its root menu's).
    property var keeper: null
    // The entry that the pointer or the keyboard is on (-1: none), among entries_list().
    property int current_index: -1
    // The sub-menu shown now, or null.
    property var open_sub: null
    // Room between the frame and the entries.
    property int inset: 0
    // The most the menu may be high: the free area of the screen it opens on.
    property real max_height: 1e6
    // A click on no entry (a caption, a separator, a disabled entry) closes the menus.
    property bool click_closes: false
    // A press outside the menus that closes them also goes on to what is under it.
    property bool press_passes: false
    readonly property bool opened: visible
    // Where show_menu() placed the menu; it is placed again there when its height changes.
    property var placed_at: null
    readonly property real full_height: column.implicitHeight + 2 * inset
    readonly property alias entry_column: column
    default property alias entries: column.data

    frame_border: AppTheme.text_muted
    width: Math.ceil(Math.max(200, column.widest)) + 2 * inset
    height: Math.min(full_height, max_height)
    onHeightChanged: {
        if (visible && placed_at)
            show_at(placed_at[0], placed_at[1], placed_at[2], placed_at[3])
    }

    // The entries in order, separators left out.
    function entries_list() {
        const found = []
        for (let i = 0; i < column.children.length; ++i) {
            const child = column.children[i]
            if (child.menu_entry && child.visible)
                found.push(child)
        }
        return found
    }
    function root_menu() { return parent_menu ? parent_menu.root_menu() : menu }
    // The innermost open menu that has a current entry: the one the keys go to.
    function key_target() {
        if (open_sub && open_sub.visible && open_sub.current_index >= 0)
            return open_sub.key_target()
        return menu
    }

    function set_current(index) {
        const list = entries_list()
        for (let i = 0; i < list.length; ++i)
            list[i].current = i === index
        current_index = index
        const entry = list[index]
        if (open_sub && (!entry || entry.sub_menu !== open_sub))
            close_sub()
        if (entry)
            body.show_entry(entry)
    }
    function close_sub() {
        if (!open_sub)
            return
        const sub = open_sub
        open_sub = null
        sub.close()
    }

    // Shows the menu below `title` (a title of the menu bar, a toolbar button), or above it where
    // the screen has no room below.
    function open_below(title, keyboard) {
        const at = title.mapToGlobal(0, title.height)
        const top = title.mapToGlobal(0, 0)
        show_menu(at.x, at.y, at.x + title.width, top.y, keyboard)
    }
    // Opens `entry`'s sub-menu beside it: to its right, or to its left where the screen has no room.
    function open_entry(entry, keyboard) {
        if (!entry.sub_menu || !entry.enabled)
            return
        const list = entries_list()
        set_current(list.indexOf(entry))
        if (open_sub === entry.sub_menu && open_sub.visible) {
            if (keyboard)
                open_sub.set_current(open_sub.first_enabled(0, 1))
            return
        }
        close_sub()
        const sub = entry.sub_menu
        sub.parent_menu = menu
        sub.owner_window = owner_window
        open_sub = sub
        // The two frames share their border line.
        const right = entry.mapToGlobal(entry.width - 1, 0)
        const left = entry.mapToGlobal(1, entry.height)
        sub.show_menu(right.x, right.y, left.x, left.y, keyboard)
    }
    function show_menu(x, y, other_x, other_y, keyboard) {
        const area = MenuScreen.free_area(Qt.point(x, y))
        max_height = area.height > 0 ? area.height : 1e6
        // A hidden window lays out nothing: the entries that came or went since take their place now.
        column.forceLayout()
        placed_at = [x, y, other_x, other_y]
        body.contentY = 0
        set_current(keyboard ? first_enabled(0, 1) : -1)
        show_at(x, y, other_x, other_y)
    }
    function close() {
        close_sub()
        set_current(-1)
        visible = false
    }
    // Closes this menu with every menu above and below it.
    function close_all() {
        const root = root_menu()
        if (root.keeper)
            root.keeper.close_menus()
        else
            root.close()
    }

    function first_enabled(from, step) {
        const list = entries_list()
        for (let n = 0, i = from; n < list.length; ++n, i = (i + step + list.length) % list.length) {
            if (list[i].enabled)
                return i
        }
        return -1
    }
    // The pointer came onto an entry: it becomes the current one and a sub-menu entry opens its menu.
    function entry_hovered(entry) {
        if (!entry.enabled)
            return
        if (entry.sub_menu)
            open_entry(entry, false)
        else
            set_current(entries_list().indexOf(entry))
    }

    // One key for this menu; false for a key it leaves to the menu bar (Left and Right at the
    // bar's own menu).
    function key(code) {
        const list = entries_list()
        const entry = list[current_index] ?? null
        switch (code) {
        case Qt.Key_Down:
            set_current(first_enabled(current_index < 0 ? 0 : (current_index + 1) % Math.max(1, list.length), 1))
            return true
        case Qt.Key_Up:
            set_current(first_enabled(current_index < 0 ? list.length - 1
                                                        : (current_index - 1 + list.length) % Math.max(1, list.length), -1))
            return true
        case Qt.Key_Home:
            set_current(first_enabled(0, 1))
            return true
        case Qt.Key_End:
            set_current(first_enabled(list.length - 1, -1))
            return true
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space:
            if (entry && entry.enabled) {
                if (entry.sub_menu)
                    open_entry(entry, true)
                else
                    entry.triggered()
            }
            return true
        case Qt.Key_Right:
            if (entry && entry.sub_menu && entry.enabled) {
                open_entry(entry, true)
                return true
            }
            return false
        case Qt.Key_Left:
            if (parent_menu) {
                parent_menu.close_sub()
                return true
            }
            return false
        case Qt.Key_Escape:
            if (open_sub)
                close_sub()
            else if (parent_menu)
                parent_menu.close_sub()
            else
                close_all()
            return true
        }
        return true
    }

    content: [
        Flickable {
            id: body
            objectName: "body"
            x: menu.inset
            y: menu.inset
            width: menu.width - 2 * menu.inset
            height: menu.height - 2 * menu.inset
            contentWidth: width
            contentHeight: column.implicitHeight
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            // Scrolls as little as shows all of `entry`.
            function show_entry(entry) {
                const top = entry.mapToItem(column, 0, 0).y
                if (top < contentY)
                    contentY = top
                else if (top + entry.height > contentY + height)
                    contentY = Math.min(top + entry.height - height, contentHeight - height)
            }

            MouseArea {
                width: body.width
                height: column.implicitHeight
                enabled: menu.click_closes
                acceptedButtons: Qt.LeftButton
                onClicked: menu.close_all()
            }
            Column {
                id: column
                objectName: "entries"
                width: body.width
                readonly property real widest: {
                    let most = 0
                    for (let i = 0; i < children.length; ++i)
                        most = Math.max(most, children[i].implicitWidth)
                    return most
                }
            }
        }
    ]
}
