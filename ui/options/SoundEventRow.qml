import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// One event of the Sounds page: its name in a 150-px column, the path of its sound, "…" to choose a file
// and "Play" to hear it.
RowLayout {
    id: row

    property string event_name: ""
    property color caption_color: AppTheme.text
    property alias path: field.text
    readonly property alias path_field: field
    signal choose
    signal play
    signal path_edited(string text)

    spacing: 6

    FieldCaption {
        text: row.event_name
        color: row.caption_color
        elide: Text.ElideRight
        Layout.preferredWidth: 150
        Layout.minimumWidth: 150
        Layout.maximumWidth: 150
        Layout.fillHeight: true
    }
    MenuTextField {
        id: field
        Layout.fillWidth: true
        Layout.minimumWidth: 160
        Layout.minimumHeight: 32
        selectByMouse: true
        // A path set by the program shows from its start.
        onTextChanged: if (!activeFocus) cursorPosition = 0
        onTextEdited: row.path_edited(text)
        Accessible.name: row.event_name
    }
    Button {
        text: "…"
        Layout.minimumHeight: 32
        Layout.preferredWidth: 36
        onClicked: row.choose()
        Accessible.name: row.event_name + " …"
    }
    Button {
        text: AppLanguage.pick("Play", "تشغيل")
        Layout.minimumHeight: 32
        Layout.preferredWidth: Math.max(64, implicitContentWidth + 24)
        onClicked: row.play()
    }
}
