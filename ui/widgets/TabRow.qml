import QtQuick

// One tab caption. The selected tab takes the panel colour of the page below it and shows a
// strip along its bottom edge that covers the line between tab and page.
Rectangle {
    id: tab

    property string text: ""
    property bool selected: false
    signal clicked

    readonly property bool hovered: touch.containsMouse

    implicitWidth: caption.implicitWidth + 24
    implicitHeight: 26
    color: selected ? AppTheme.panel_background : hovered ? AppTheme.hover : AppTheme.window_background
    border.width: 1
    border.color: AppTheme.border

    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        onClicked: tab.clicked()
    }

    Text {
        id: caption
        objectName: "caption"
        anchors.fill: parent
        text: tab.text
        font.pixelSize: 12
        font.weight: tab.selected ? Font.DemiBold : Font.Normal
        color: AppTheme.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.PageTab
        Accessible.name: text
        Accessible.selected: tab.selected
        Accessible.onPressAction: tab.clicked()
    }

    Loader {
        id: strip_loader
        objectName: "strip"
        x: 1
        y: 25
        active: tab.selected
        sourceComponent: Rectangle {
            width: tab.width - 2
            height: 2
            color: AppTheme.panel_background
        }
    }
}
