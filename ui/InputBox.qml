import QtQuick

// The rounded single-line text box of the main window's header: a hint while empty, an accent
// border while focused. `edited` follows every change by the user, `accepted` the Return key.
Rectangle {
    id: box

    property string placeholder: ""
    property alias text: input.text
    readonly property alias input_item: input
    readonly property bool placeholder_shown: input.text.length === 0
    signal edited(string text)
    signal accepted(string text)

    // Replaces the text as the program's own edit and reports it like a typed one.
    function set_text(value) {
        input.text = value
        box.edited(input.text)
    }

    implicitWidth: 360
    implicitHeight: 38
    radius: 10
    border.width: 1
    border.color: input.activeFocus ? AppTheme.accent : AppTheme.surface_border
    color: AppTheme.field_background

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

    TextInput {
        id: input
        objectName: "input"
        x: 12
        width: box.width - 24
        height: 38
        font.pixelSize: 13
        color: AppTheme.text
        verticalAlignment: TextInput.AlignVCenter
        horizontalAlignment: TextInput.AlignLeft
        selectedTextColor: "#FFFFFFFF"
        selectionColor: AppTheme.accent
        selectByMouse: true
        clip: true
        onTextEdited: box.edited(text)
        onAccepted: box.accepted(text)
        // The input raises `accepted` and then lets Return go on to its parents; the box keeps it.
        Keys.priority: Keys.AfterItem
        Keys.onReturnPressed: (event) => { event.accepted = true }
        Keys.onEnterPressed: (event) => { event.accepted = true }
        Accessible.role: Accessible.EditableText
        Accessible.name: box.placeholder
        Accessible.editable: true
    }
}
