import QtQuick

// A heading over a group of fields: 12 px bold in the accent colour.
Text {
    font.pixelSize: 12
    font.weight: Font.Bold
    color: AppTheme.accent
    horizontalAlignment: Text.AlignLeft
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
