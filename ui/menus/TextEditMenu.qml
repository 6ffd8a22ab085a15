import QtQuick
import QtQuick.Controls.Basic

// The context menu of a text field: Cut, Copy and Paste for `target` (a TextInput), in the
// program's language and colours. `open_at` keeps the field's selection while the menu has the
// keyboard and hands the keyboard back when it closes.
Menu {
    id: menu

    property Item target: null

    property int selection_start: 0
    property int selection_end: 0
    readonly property bool has_selection: selection_end > selection_start
    readonly property bool plain_echo: target !== null && target.echoMode === TextInput.Normal
    readonly property bool writable: target !== null && !target.readOnly && target.enabled

    // Opens the menu at (x, y) of `target`.
    function open_at(x, y) {
        if (!target)
            return
        selection_start = target.selectionStart
        selection_end = target.selectionEnd
        popup(target, x, y)
    }

    function restore_selection() {
        if (has_selection)
            target.select(selection_start, selection_end)
    }

    onClosed: if (target) target.forceActiveFocus(Qt.PopupFocusReason)

    padding: 4
    implicitWidth: 160

    background: Rectangle {
        implicitWidth: 160
        color: AppTheme.panel_background
        border.width: 1
        border.color: AppTheme.border
        radius: 4
    }

    EntryItem {
        objectName: "cut"
        text: AppLanguage.pick("Cut", "قص")
        enabled: menu.writable && menu.plain_echo && menu.has_selection
        onTriggered: {
            menu.restore_selection()
            menu.target.cut()
        }
    }

    EntryItem {
        objectName: "copy"
        text: AppLanguage.pick("Copy", "نسخ")
        enabled: menu.plain_echo && menu.has_selection
        onTriggered: {
            menu.restore_selection()
            menu.target.copy()
        }
    }

    EntryItem {
        objectName: "paste"
        text: AppLanguage.pick("Paste", "لصق")
        enabled: menu.writable && menu.target.canPaste
        onTriggered: {
            menu.restore_selection()
            menu.target.paste()
        }
    }

    component EntryItem: MenuItem {
        id: entry

        implicitHeight: 26
        leftPadding: 12
        rightPadding: 12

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
