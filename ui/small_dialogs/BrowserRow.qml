import QtQuick

// One browser of the browser-extension dialog: a disc in the browser's colour with a download
// badge, the name and a status line; dimmed when the browser is not installed.
Item {
    id: tile

    property string name: ""
    property string hint: ""
    property color brand_color: "#FF1F6FEB"
    property bool installed: false
    signal clicked

    readonly property bool hovered: touch.containsMouse
    readonly property string status_text: installed ? hint
                                                    : AppLanguage.pick("Not installed on this computer",
                                                                       "غير مثبّت على هذا الكمبيوتر")

    implicitWidth: 150
    implicitHeight: 12 + 52 + 8 + title.implicitHeight + 8 + status.implicitHeight + 12
    opacity: installed ? 1.0 : 0.55

    Rectangle {
        id: card
        objectName: "card"
        anchors.fill: parent
        radius: 8
        border.width: 1
        border.color: tile.hovered ? tile.brand_color : AppTheme.border
        color: tile.hovered ? AppTheme.hover : AppTheme.panel_background

        MouseArea {
            id: touch
            anchors.fill: parent
            hoverEnabled: true
            onClicked: tile.clicked()
        }

        Column {
            y: 12
            width: card.width
            spacing: 8

            Item {
                objectName: "disc"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 52
                height: 52

                // The disc's 135-degree gradient and the white outline of a globe.
                Canvas {
                    id: disc
                    anchors.fill: parent
                    antialiasing: true
                    property color start_color: tile.brand_color
                    property color end_color: Qt.darker(tile.brand_color, 1.4)
                    onStart_colorChanged: requestPaint()
                    onEnd_colorChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        const g = ctx.createLinearGradient(0, 0, 52, 52)
                        g.addColorStop(0, start_color)
                        g.addColorStop(1, end_color)
                        ctx.fillStyle = g
                        ctx.beginPath()
                        ctx.arc(26, 26, 26, 0, 2 * Math.PI)
                        ctx.fill()
                        // Outline in a 32 x 32 view box centred on the disc.
                        ctx.save()
                        ctx.translate(10, 10)
                        ctx.strokeStyle = "#FFFFFF"
                        ctx.lineWidth = 1.6
                        ctx.beginPath()
                        ctx.arc(16, 16, 11, 0, 2 * Math.PI)
                        ctx.moveTo(5, 16)
                        ctx.lineTo(27, 16)
                        ctx.moveTo(16, 5)
                        ctx.bezierCurveTo(10, 10, 10, 22, 16, 27)
                        ctx.moveTo(16, 5)
                        ctx.bezierCurveTo(22, 10, 22, 22, 16, 27)
                        ctx.stroke()
                        ctx.restore()
                    }
                }

                Rectangle {
                    objectName: "badge"
                    x: 32
                    y: 32
                    width: 20
                    height: 20
                    radius: 10
                    color: "#FF2E9E4F"
                    border.width: 2
                    border.color: AppTheme.panel_background

                    NamedIcon {
                        x: 2
                        y: 2
                        width: 16
                        height: 16
                        name: "down"
                        icon_color: "#FFFFFFFF"
                    }
                }
            }

            Text {
                id: title
                objectName: "title"
                x: 12
                width: card.width - 24
                text: tile.name
                font.pixelSize: 14
                font.weight: Font.Bold
                color: AppTheme.text
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: tile.clicked()
            }

            Text {
                id: status
                objectName: "status"
                x: 12
                width: card.width - 24
                text: tile.status_text
                font.pixelSize: 11
                color: tile.installed ? AppTheme.accent : AppTheme.text_muted
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
