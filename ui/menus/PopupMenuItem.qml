import QtQuick

// One entry of the program's popup menus: 26 px high, a 16 px icon slot and a one-line caption,
// a hover fill, a dimmed look while disabled and a click callback. The container places it,
// gives its texts and closes the menu.
Item {
    id: entry

    property string text: ""
    property string icon_name: ""
    property color icon_color: AppTheme.accent
    property bool indented: false
    property bool bold: false
    signal clicked

    readonly property real left_inset: indented ? 26 : 8
    readonly property alias caption_item: caption

    implicitWidth: caption.implicitWidth + left_inset + 16 + 8 + 10
    implicitHeight: 26
    height: 26

    Rectangle {
        objectName: "fill"
        anchors.fill: parent
        radius: 3
        color: touch.containsMouse && entry.enabled ? AppTheme.selection : "#00000000"
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        enabled: entry.enabled
        onClicked: entry.clicked()
    }

    Item {
        objectName: "content"
        anchors.fill: parent
        opacity: entry.enabled ? 1.0 : 0.4

        PopupMenuItemIcon {
            objectName: "icon_slot"
            x: entry.left_inset
            height: 26
            icon_name: entry.icon_name
            icon_color: entry.icon_color
        }

        Text {
            id: caption
            objectName: "caption"
            x: entry.left_inset + 16 + 8
            width: Math.max(0, entry.width - x - 10)
            height: 26
            text: entry.text
            font.pixelSize: 12
            font.weight: entry.bold ? 700 : 400
            color: AppTheme.text
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.MenuItem
            Accessible.name: text
        }
    }
}
