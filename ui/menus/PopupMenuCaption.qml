import QtQuick

// A line of text in a popup menu that is no entry (a heading over entries): 22 px high, the text
// at x 34 in the theme's caption colour.
Item {
    id: line

    property string text: ""

    implicitHeight: 22
    height: 22

    Text {
        objectName: "caption"
        x: 34
        height: 22
        width: Math.max(implicitWidth, 0)
        text: line.text
        font.pixelSize: 11
        color: AppTheme.text_muted
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.NoWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
