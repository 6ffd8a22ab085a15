import QtQuick
import QtQuick.Templates as T
import "TypedInput.js" as TypedInput

// The root of a dialog window's content: the background and palette of ThemedRoot, and the keys of
// a desktop dialog. Enter presses the push button that has the keyboard, or else the default
// button; Esc presses the cancel button (Cancel or Close). Disabled or hidden buttons are not
// pressed. A text field with a use of its own for Return keeps the key. A number being typed is taken
// first, so the button sees it.
FocusScope {
    id: scope

    default property alias contents: root.data
    property alias color: root.color
    property Item default_button: null
    property Item cancel_button: null

    focus: true

    function press(button) {
        if (!button || !button.enabled || !button.visible)
            return false
        button.clicked()
        return true
    }

    // Takes the typed number of the focused number box, if the keyboard is in one.
    function commit_focused() {
        TypedInput.commit_focused(scope.Window.activeFocusItem)
    }

    // Enter: the number being typed is taken, then the focused push button or else the default button is
    // pressed. False when no button was pressed.
    function press_enter() {
        scope.commit_focused()
        const focused = scope.Window.activeFocusItem
        return (focused instanceof T.Button && press(focused)) || press(scope.default_button)
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = scope.press_enter()
        } else if (event.key === Qt.Key_Escape && event.modifiers === Qt.NoModifier) {
            event.accepted = press(scope.cancel_button)
        }
    }

    ThemedRoot {
        id: root
        anchors.fill: parent
    }
}
