import QtQuick
import QtQuick.Layouts
import Yorv.Ui

// One item that scrolls when its window gives it less height than it asks for: in a layout it prefers
// its item's height and takes no less than `smallest`; a scroll bar shows at its right end while the item
// overflows. The item is as wide as the pane (less the bar).
Item {
    id: pane

    default property Item body
    property real smallest: 120

    implicitWidth: body ? body.implicitWidth + bar.width : 0
    implicitHeight: body ? body.implicitHeight : 0
    Layout.fillWidth: true
    Layout.fillHeight: true
    Layout.preferredHeight: implicitHeight
    Layout.minimumHeight: Math.min(implicitHeight, smallest)

    onBodyChanged: {
        if (!body)
            return
        body.parent = holder
        body.width = Qt.binding(() => holder.width)
    }

    Flickable {
        id: scroll
        objectName: "pane_scroll"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: Math.max(height, pane.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height

        Item {
            id: holder
            width: scroll.width - (bar.visible ? bar.width : 0)
            height: scroll.contentHeight
        }
    }
    ListScrollBar {
        id: bar
        view: scroll
        orientation: Qt.Vertical
        x: parent.width - width
        width: 14
        height: parent.height
    }
}
