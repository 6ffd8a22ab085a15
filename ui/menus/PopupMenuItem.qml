import QtQuick

// One entry of the program's popup menus: 26 px high, a 16 px icon slot and a one-line caption,
// a hover fill, a dimmed look while disabled and a click callback. The container places it,
// gives its texts and closes the menu. In a menu that takes keys (MainMenu) the fill follows the
// menu's current entry, which the pointer and the keys move, and Enter triggers it.
Item {
    id: entry

    property string text: ""
    property string icon_name: ""
    property color icon_color: AppTheme.accent
    property bool indented: false
    property bool bold: false
    // Set by a menu that takes keys while the pointer or the keyboard is on the entry.
    property bool current: false
    readonly property bool menu_entry: true
    readonly property var sub_menu: null
    readonly property bool keyed_menu: Window.window !== null && Window.window.entry_hovered !== undefined
    signal clicked
    // The menu's keys chose the entry.
    signal triggered
    onTriggered: clicked()

    readonly property real left_inset: indented ? 26 : 8
    readonly property alias caption_item: caption

    implicitWidth: caption.implicitWidth + left_inset + 16 + 8 + 10
    implicitHeight: 26
    height: 26

    Rectangle {
        objectName: "fill"
        anchors.fill: parent
        radius: 3
        color: (entry.keyed_menu ? entry.current : touch.containsMouse) && entry.enabled ? AppTheme.selection
                                                                                     : "#00000000"
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        enabled: entry.enabled
        onClicked: entry.clicked()
        onContainsMouseChanged: {
            if (containsMouse && entry.keyed_menu)
                Window.window.entry_hovered(entry)
        }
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
