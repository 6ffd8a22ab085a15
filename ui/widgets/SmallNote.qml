import QtQuick

// An explanatory note under or beside a field: 11 px, muted, wrapped at word boundaries.
Text {
    font.pixelSize: 11
    color: AppTheme.text_muted
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignLeft
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
