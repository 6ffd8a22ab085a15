import QtQuick

// The second step of the browser-extension set-up: "Almost done:" over the instructions that the
// application wrote after a browser was clicked.
Rectangle {
    id: panel

    property string text: ""

    radius: 6
    border.width: 1
    border.color: AppTheme.accent
    color: AppTheme.panel_background
    implicitHeight: title.implicitHeight + body.implicitHeight + 30
    implicitWidth: Math.max(title.implicitWidth, 100) + 24

    Text {
        horizontalAlignment: Text.AlignLeft
        id: title
        objectName: "title"
        x: 12
        y: 12
        width: panel.width - 24
        text: AppLanguage.pick("Almost done:", "خطوة أخيرة:")
        font.pixelSize: 12
        color: AppTheme.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        horizontalAlignment: Text.AlignLeft
        id: body
        objectName: "instructions"
        x: 12
        y: title.y + title.implicitHeight + 6
        width: panel.width - 24
        text: panel.text
        font.pixelSize: 12
        color: AppTheme.text
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
