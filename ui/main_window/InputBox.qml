import QtQuick
import QtQuick.Controls.Basic

// The rounded single-line text box of the main window's header: a hint while empty, an accent
// border while focused. `edited` follows every change by the user (typed, pasted, or put in by an
// assistive tool), `accepted` the Return key.
// Tab (either way) reaches it and selects its text, so typing replaces it; a press anywhere in the box (its
// margins too) puts the caret there, and a right click opens the Cut / Copy / Paste menu. The keys a text
// field owns stay with the box.
Rectangle {
    id: box

    property string placeholder: ""
    // What the program writes here reaches the input and raises nothing; any other change of the
    // input's text comes back here and is reported.
    property string text: ""
    readonly property alias input_item: input
    readonly property alias context_menu: menu
    readonly property bool placeholder_shown: input.text.length === 0
    signal edited(string text)
    signal accepted(string text)

    // Replaces the text as the program's own edit and reports it like a typed one.
    function set_text(value) {
        box.text = value
        box.edited(box.text)
    }

    implicitWidth: 360
    implicitHeight: 38
    radius: 10
    border.width: 1
    border.color: input.activeFocus ? AppTheme.accent : AppTheme.surface_border
    color: AppTheme.field_background

    // Presses in the margins around the input focus it, the caret at the nearest place.
    MouseArea {
        objectName: "margin_touch"
        anchors.fill: parent
        cursorShape: Qt.IBeamCursor
        onPressed: (mouse) => {
            input.forceActiveFocus(Qt.MouseFocusReason)
            input.cursorPosition = input.positionAt(mouse.x - input.x, input.height / 2)
        }
    }

    Loader {
        objectName: "placeholder"
        x: 12
        active: box.placeholder_shown
        sourceComponent: Text {
            width: box.width - 24
            height: 38
            text: box.placeholder
            font.pixelSize: 13
            color: AppTheme.text_muted
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    // A bare text field rather than a text input: it tells why it took the focus.
    TextField {
        id: input
        objectName: "input"
        x: 12
        width: box.width - 24
        height: 38
        padding: 0
        leftPadding: 0
        rightPadding: 0
        topPadding: 0
        bottomPadding: 0
        background: null
        font.pixelSize: 13
        color: AppTheme.text
        verticalAlignment: TextInput.AlignVCenter
        horizontalAlignment: TextInput.AlignLeft
        selectedTextColor: "#FFFFFFFF"
        selectionColor: AppTheme.accent
        selectByMouse: true
        activeFocusOnTab: true
        clip: true
        text: box.text
        onTextChanged: {
            if (text === box.text)
                return
            box.text = text
            box.edited(text)
        }
        onAccepted: box.accepted(text)
        onActiveFocusChanged: {
            if (activeFocus && (focusReason === Qt.TabFocusReason || focusReason === Qt.BacktabFocusReason))
                selectAll()
        }
        // The input raises `accepted` and then lets Return go on to its parents, and it lets
        // the keys it has no use for on one line go on too; the box keeps all of these.
        Keys.priority: Keys.AfterItem
        Keys.onPressed: (event) => {
            switch (event.key) {
            case Qt.Key_Return:
            case Qt.Key_Enter:
            case Qt.Key_Up:
            case Qt.Key_Down:
            case Qt.Key_PageUp:
            case Qt.Key_PageDown:
            case Qt.Key_Escape:
                event.accepted = true
                break
            case Qt.Key_Menu:
                menu.open_at(input.cursorRectangle.x, input.height)
                event.accepted = true
                break
            case Qt.Key_F10:
                if (event.modifiers & Qt.ShiftModifier) {
                    menu.open_at(input.cursorRectangle.x, input.height)
                    event.accepted = true
                }
                break
            }
        }
        Accessible.role: Accessible.EditableText
        Accessible.name: box.placeholder
        Accessible.editable: true
    }

    // The right button over the whole box opens the menu where it was pressed.
    MouseArea {
        objectName: "menu_touch"
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onPressed: (mouse) => {
            input.forceActiveFocus(Qt.MouseFocusReason)
            menu.open_at(mouse.x - input.x, mouse.y)
        }
    }

    TextEditMenu {
        id: menu
        objectName: "context_menu"
        target: input
    }
}
