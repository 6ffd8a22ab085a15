import QtQuick
import QtQuick.Controls.Basic

// The standard single-line text field with the program's Cut / Copy / Paste menu on the right button.
TextField {
    id: field

    readonly property alias context_menu: menu

    selectByMouse: true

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
