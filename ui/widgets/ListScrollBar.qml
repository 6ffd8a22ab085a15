import QtQuick
import QtQuick.Controls.Basic
import Yorv.Ui

// One of the download list's two scroll bars: 14 px across, a thin thumb (2 px, 6 px while the
// pointer is over the bar) whose outer edge lies 4 px inside the bar, and an arrow box at each end
// that moves the list one row. The bar drives the list it is given and is shown only while the
// list's content overflows in its direction.
ScrollBar {
    id: bar

    required property Flickable view
    readonly property bool is_vertical: orientation === Qt.Vertical
    readonly property real thickness: hovered || pressed ? 6 : 2
    // One row of the list.
    readonly property real step: 29

    visible: size < 1.0
    policy: ScrollBar.AlwaysOn
    hoverEnabled: true
    implicitWidth: 14
    implicitHeight: 14
    // The thumb runs between the two arrow boxes; across, it sits 4 px inside the outer edge.
    topPadding: is_vertical ? 14 : 10 - thickness
    bottomPadding: is_vertical ? 14 : 4
    leftPadding: is_vertical ? 10 - thickness : 14
    rightPadding: is_vertical ? 4 : 14
    // The thumb stays large enough to grab however long the list is.
    minimumSize: 16 / Math.max(16, is_vertical ? height - 28 : width - 28)
    size: is_vertical ? view.visibleArea.heightRatio : view.visibleArea.widthRatio
    position: is_vertical ? view.visibleArea.yPosition : view.visibleArea.xPosition
    onPositionChanged: {
        if (!active)
            return
        if (is_vertical)
            view.contentY = view.originY + position * view.contentHeight
        else
            view.contentX = view.originX + position * view.contentWidth
    }

    function move_by(rows) {
        if (is_vertical) {
            const last = view.originY + Math.max(0, view.contentHeight - view.height)
            view.contentY = Math.max(view.originY, Math.min(last, view.contentY + rows * step))
        } else {
            const last = view.originX + Math.max(0, view.contentWidth - view.width)
            view.contentX = Math.max(view.originX, Math.min(last, view.contentX + rows * step))
        }
    }

    // While the pointer is over the bar the track darkens under the white arrows.
    readonly property bool pointer_over: hovered || pressed
    background: Rectangle {
        color: bar.pointer_over ? "#73000000" : AppTheme.surface
    }

    contentItem: Rectangle {
        objectName: "thumb"
        implicitWidth: bar.thickness
        implicitHeight: bar.thickness
        radius: bar.thickness / 2
        color: bar.pressed ? AppTheme.accent : AppTheme.text_muted
    }

    // Up or left at the start, down or right at the end.
    Repeater {
        model: 2
        delegate: Item {
            required property int index
            objectName: index === 0 ? "arrow_back" : "arrow_forward"
            parent: bar
            z: 1
            width: bar.is_vertical ? 8 : 6
            height: bar.is_vertical ? 6 : 8
            x: bar.is_vertical ? 3 : (index === 0 ? 4 : bar.width - 10)
            y: bar.is_vertical ? (index === 0 ? 4 : bar.height - 10) : 3
            // The arrows show while the pointer is over the bar: white rounded triangles, 54 % opaque.
            visible: bar.pointer_over || arrow_touch.containsMouse || arrow_touch.pressed
            opacity: 0.5442

            Canvas {
                objectName: "arrow"
                anchors.fill: parent
                // Up, down, left or right, as the bar and the end give it.
                readonly property string points: bar.is_vertical ? (parent.index === 0 ? "up" : "down")
                                                                 : (parent.index === 0 ? "left" : "right")
                onPointsChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    const w = width, h = height, r = 0.75
                    ctx.reset()
                    ctx.fillStyle = "#FFFFFF"
                    ctx.strokeStyle = "#FFFFFF"
                    ctx.lineWidth = 2 * r
                    ctx.lineJoin = "round"
                    ctx.beginPath()
                    if (points === "up") {
                        ctx.moveTo(r, h - r); ctx.lineTo(w / 2, r); ctx.lineTo(w - r, h - r)
                    } else if (points === "down") {
                        ctx.moveTo(r, r); ctx.lineTo(w / 2, h - r); ctx.lineTo(w - r, r)
                    } else if (points === "left") {
                        ctx.moveTo(w - r, r); ctx.lineTo(r, h / 2); ctx.lineTo(w - r, h - r)
                    } else {
                        ctx.moveTo(r, r); ctx.lineTo(w - r, h / 2); ctx.lineTo(r, h - r)
                    }
                    ctx.closePath()
                    ctx.fill()
                    ctx.stroke()
                }
            }

            MouseArea {
                id: arrow_touch
                // The whole end box of the bar takes the click, not only the arrow's few pixels.
                x: bar.is_vertical ? -3 : -4
                y: bar.is_vertical ? -4 : -3
                width: 14
                height: 14
                hoverEnabled: true
                onClicked: bar.move_by(index === 0 ? -1 : 1)
            }
        }
    }
}
