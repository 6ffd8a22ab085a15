import QtQuick

// One tab caption of the scheduler's queue editor.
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
        // A plain text to assistive tools: no tab role, no selected state, no action.
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
