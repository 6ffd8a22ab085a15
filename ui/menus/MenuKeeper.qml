import QtQuick
import QtQuick.Window
import Yorv.Ui

// The popup menus of one window (MainMenu) open through here, one at a time with its sub-menus.
// While one is open the window keeps the keyboard and hands each key to the innermost open menu;
// a press elsewhere in the window, or another window taking the keyboard, closes the menus, and the
// keyboard goes back to where it was.
Item {
    id: keeper

    // The menu shown now, or null.
    property var open_menu: null
    // Where the keyboard was before the menu opened; it goes back there.
    property var focus_before: null
    // Called with a key the open menu leaves (Left and Right at a menu of the menu bar).
    property var spare_key: null
    readonly property var owner_window: Window.window

    // Makes `menu` the open one instead of the one before; the caller then shows it.
    function take(menu) {
        spare_key = null
        if (open_menu === null) {
            focus_before = Window.activeFocusItem === key_catcher ? null : Window.activeFocusItem
            key_catcher.forceActiveFocus()
        } else if (open_menu !== menu) {
            open_menu.close()
        }
        open_menu = menu
        menu.owner_window = keeper.owner_window
        menu.keeper = keeper
    }
    // Closes every menu and gives the keyboard back to where it was.
    function close_menus() {
        const menu = open_menu
        if (!menu)
            return
        open_menu = null
        menu.close()
        const before = focus_before
        focus_before = null
        // Off first: a focus scope given the keyboard back hands it to its focused child.
        key_catcher.focus = false
        if (before && before.visible)
            before.forceActiveFocus()
    }
    function key(code) {
        if (!open_menu)
            return false
        if (!open_menu.key_target().key(code) && spare_key)
            spare_key(code)
        return true
    }
    function is_menu_window(w) {
        for (let m = open_menu; m; m = m.open_sub) {
            if (m === w)
                return true
        }
        return false
    }

    Item {
        id: key_catcher
        objectName: "menu_keys"
        Keys.onPressed: (event) => { event.accepted = keeper.key(event.key) }
    }

    // A press anywhere in the window's content while a menu is open closes the menus; the menu
    // says whether the press then goes on.
    MouseArea {
        parent: keeper.owner_window ? keeper.owner_window.contentItem : keeper
        anchors.fill: parent
        z: 100000
        visible: keeper.open_menu !== null
        acceptedButtons: Qt.AllButtons
        onPressed: (mouse) => {
            mouse.accepted = !keeper.open_menu.press_passes
            keeper.close_menus()
        }
    }

    // The keyboard back in the window (from a platform that gave it to a shown menu) goes to the menus.
    Connections {
        target: keeper.open_menu ? keeper.owner_window : null
        function onActiveChanged() {
            if (keeper.owner_window.active && keeper.open_menu)
                key_catcher.forceActiveFocus()
        }
    }
    // Another window taking the keyboard (a click on a dialog, another program) closes the menus.
    Connections {
        target: keeper.open_menu ? MenuScreen : null
        function onFocus_window_changed() {
            const now = MenuScreen.focus_window
            if (now !== keeper.owner_window && !keeper.is_menu_window(now))
                keeper.close_menus()
        }
    }
}
