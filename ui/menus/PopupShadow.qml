import QtQuick

// The soft shadow under the program's popup menus: black at about a third, 3 px down, spread
// over about 10 px around the panel's rounded corners. Fill the panel with it.
Item {
    id: shadow

    property real corner_radius: 4

    Repeater {
        model: 5
        delegate: Rectangle {
            required property int index
            readonly property real spread: (index + 1) * 2
            x: -spread
            y: 3 - spread
            width: shadow.width + 2 * spread
            height: shadow.height + 2 * spread
            radius: shadow.corner_radius + spread
            color: Qt.rgba(0, 0, 0, 0x55 / 255 / 5)
        }
    }
}
