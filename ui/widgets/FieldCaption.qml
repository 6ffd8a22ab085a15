import QtQuick

// A field's caption: 12 px in the theme's text colour.
Text {
    font.pixelSize: 12
    color: AppTheme.text
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignLeft
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
