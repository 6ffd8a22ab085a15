import QtQuick
import QtQuick.Controls.Basic

// A single-line text field of a form: the standard field with the program's Cut / Copy / Paste
// menu on the right button, the menu key and Shift+F10. A text longer than the field shows its
// start when the field appears. Tab (either way) into the field selects its text, so typing replaces it;
// a click places the caret.
TextField {
    id: field

    readonly property alias context_menu: menu

    selectByMouse: true
    Component.onCompleted: cursorPosition = 0
    onActiveFocusChanged: {
        if (activeFocus && (focusReason === Qt.TabFocusReason || focusReason === Qt.BacktabFocusReason))
            selectAll()
    }
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            menu.open_at(field.cursorRectangle.x, field.height)
            event.accepted = true
        }
    }

    MouseArea {
        objectName: "menu_touch"
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        cursorShape: Qt.IBeamCursor
        onPressed: (mouse) => {
            field.forceActiveFocus(Qt.MouseFocusReason)
            menu.open_at(mouse.x, mouse.y)
        }
    }

    TextEditMenu {
        id: menu
        objectName: "context_menu"
        target: field
    }
}
