import QtQuick

// The text of one cell of a list row: 12 px, one line, cut with an ellipsis when too long.
// The row sets text, size, alignment and, where it wants another colour, color.
Text {
    font.pixelSize: 12
    color: AppTheme.text
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignLeft
    elide: Text.ElideRight
    wrapMode: Text.NoWrap
    maximumLineCount: 1
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
