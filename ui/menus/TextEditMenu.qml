import QtQuick
import QtQuick.Controls.Basic
import Yorv.Ui

// The context menu of a text field: Cut, Copy and Paste for `target` (a TextInput), in the
// program's language and colours, in a popup window of its own. While it is open the field's window
// keeps the keyboard and hands the menu its keys; the field's selection stays, and the keyboard goes
// back to the field when the menu closes. A press elsewhere, or another window taking the keyboard,
// closes it.
MenuWindow {
    id: menu

    property Item target: null

    property int selection_start: 0
    property int selection_end: 0
    readonly property bool has_selection: selection_end > selection_start
    readonly property bool plain_echo: target !== null && target.echoMode === TextInput.Normal
    readonly property bool writable: target !== null && !target.readOnly && target.enabled
    // Set while the menu is open: the window's `visible` tells of a hiding late when it is hidden
    // while the keyboard moves to another window.
    property bool opened: false
    onVisibleChanged: if (!visible && opened) close()
    // The entry that the pointer or the keyboard is on (-1: none).
    property int current_index: -1
    readonly property var entries: [cut_entry, copy_entry, paste_entry]

    owner_window: key_catcher.Window.window
    width: 160
    height: column.implicitHeight + 8

    // Opens the menu at (x, y) of `target`, or ending there where the screen has no room.
    function open_at(x, y) {
        if (!target || !owner_window)
            return
        selection_start = target.selectionStart
        selection_end = target.selectionEnd
        current_index = -1
        // The field keeps its selection while the keys go to the menu.
        key_catcher.forceActiveFocus(Qt.PopupFocusReason)
        const at = target.mapToGlobal(x, y)
        show_at(at.x, at.y, at.x, at.y)
        opened = true
    }

    function close() {
        if (!opened)
            return
        opened = false
        visible = false
        current_index = -1
        if (target) {
            target.forceActiveFocus(Qt.PopupFocusReason)
            restore_selection()
        }
    }

    function restore_selection() {
        if (has_selection)
            target.select(selection_start, selection_end)
    }

    // Closes the menu and does what `entry` offers, on the text selected when the menu opened.
    function choose(entry) {
        if (!entry.enabled)
            return
        close()
        entry.act()
    }

    function step(from, by) {
        for (let n = 0, i = from; n < entries.length; ++n) {
            i = (i + by + entries.length) % entries.length
            if (entries[i].enabled)
                return i
        }
        return -1
    }

    function key(code) {
        switch (code) {
        case Qt.Key_Down:
            current_index = step(current_index < 0 ? -1 : current_index, 1)
            break
        case Qt.Key_Up:
            current_index = step(current_index < 0 ? entries.length : current_index, -1)
            break
        case Qt.Key_Home:
            current_index = step(-1, 1)
            break
        case Qt.Key_End:
            current_index = step(entries.length, -1)
            break
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space:
            if (current_index >= 0)
                choose(entries[current_index])
            break
        case Qt.Key_Escape:
        case Qt.Key_Menu:
        case Qt.Key_Tab:
        case Qt.Key_Backtab:
            close()
            break
        }
    }

    // In the field, so that it is in the field's window: it holds the keyboard while the menu is open,
    // the window's shortcuts (Esc, Enter) too.
    readonly property Item key_catcher_item: Item {
        id: key_catcher
        parent: menu.target
        Keys.onShortcutOverride: (event) => { event.accepted = menu.opened }
        Keys.onPressed: (event) => {
            if (!menu.opened)
                return
            event.accepted = true
            menu.key(event.key)
        }
    }

    // A press anywhere in the field's window while the menu is open closes it.
    readonly property Item outside: MouseArea {
        parent: menu.owner_window ? menu.owner_window.contentItem : null
        anchors.fill: parent
        z: 100000
        visible: menu.opened
        acceptedButtons: Qt.AllButtons
        onPressed: menu.close()
    }

    // The keyboard back in the field's window (from a platform that gave it to the shown menu) goes to
    // the menu again.
    Connections {
        target: menu.opened ? menu.owner_window : null
        function onActiveChanged() {
            if (menu.owner_window.active && menu.opened)
                key_catcher.forceActiveFocus(Qt.PopupFocusReason)
        }
    }
    // Another window taking the keyboard closes the menu.
    Connections {
        target: menu.opened ? MenuScreen : null
        function onFocus_window_changed() {
            const now = MenuScreen.focus_window
            if (now !== menu.owner_window && now !== menu)
                menu.close()
        }
    }

    Column {
        id: column
        objectName: "entries"
        x: 4
        y: 4
        width: menu.width - 8

        EntryItem {
            id: cut_entry
            objectName: "cut"
            owner: menu
            index: 0
            text: AppLanguage.pick("Cut", "قص")
            enabled: menu.writable && menu.plain_echo && menu.has_selection
            function act() { menu.target.cut() }
        }

        EntryItem {
            id: copy_entry
            objectName: "copy"
            owner: menu
            index: 1
            text: AppLanguage.pick("Copy", "نسخ")
            enabled: menu.plain_echo && menu.has_selection
            function act() { menu.target.copy() }
        }

        EntryItem {
            id: paste_entry
            objectName: "paste"
            owner: menu
            index: 2
            text: AppLanguage.pick("Paste", "لصق")
            enabled: menu.writable && menu.target.canPaste
            function act() { menu.target.paste() }
        }
    }

    component EntryItem: MenuItem {
        id: entry

        required property var owner
        required property int index

        width: parent ? parent.width : implicitWidth
        implicitHeight: 26
        leftPadding: 12
        rightPadding: 12
        hoverEnabled: true
        highlighted: entry.owner.current_index === index
        onHoveredChanged: {
            if (hovered && enabled)
                entry.owner.current_index = index
            else if (!hovered && entry.owner.current_index === index)
                entry.owner.current_index = -1
        }
        onTriggered: entry.owner.choose(entry)

        contentItem: Text {
            text: entry.text
            font.pixelSize: 12
            color: entry.enabled ? AppTheme.text : AppTheme.text_muted
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
        }

        background: Rectangle {
            radius: 3
            color: entry.highlighted && entry.enabled ? AppTheme.selection : "transparent"
        }
    }
}
