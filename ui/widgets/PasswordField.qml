import QtQuick
import QtQuick.Controls.Basic

// A password field: its characters are hidden, to the eye and to assistive tools alike, until the
// user presses the "Show" button at its end; "Hide" hides them again.
MenuTextField {
    id: field

    property string caption: ""
    // Whether the field has its "Show" button.
    property bool can_reveal: true
    property bool revealed: false
    // Assistive tools read a field's value from its text unless it has a text document: this one
    // holds the characters as shown, so the password never reaches them in clear.
    readonly property alias textDocument: shown_text.textDocument

    echoMode: revealed ? TextInput.Normal : TextInput.Password
    rightPadding: can_reveal ? reveal.width + 8 : 6
    // The name of a password field is withheld from assistive tools; the caption goes in its
    // description.
    Accessible.name: caption
    Accessible.description: caption
    Accessible.passwordEdit: !revealed

    // Disabling the field hides its characters again.
    onEnabledChanged: if (!enabled) revealed = false

    TextEdit {
        id: shown_text
        visible: false
        readOnly: true
        text: field.displayText
        Accessible.ignored: true
        // An assistive tool's "set value" writes into this document: it becomes the field's text,
        // reported as an edit.
        onTextChanged: {
            if (text === field.displayText)
                return
            field.text = text
            field.textEdited()
        }
    }

    Button {
        id: reveal
        objectName: "reveal_button"
        visible: field.can_reveal
        x: field.width - width - 3
        y: 3
        height: field.height - 6
        leftPadding: 6
        rightPadding: 6
        topPadding: 0
        bottomPadding: 0
        flat: true
        focusPolicy: Qt.TabFocus
        enabled: field.enabled
        font.pixelSize: 11
        text: field.revealed ? AppLanguage.pick("Hide", "إخفاء") : AppLanguage.pick("Show", "إظهار")
        Accessible.name: field.revealed ? AppLanguage.pick("Hide the password", "إخفاء كلمة المرور")
                                        : AppLanguage.pick("Show the password", "إظهار كلمة المرور")
        onClicked: field.revealed = !field.revealed
        HoverHandler { cursorShape: Qt.ArrowCursor }
    }
}
