import QtQuick
import QtQuick.Controls.Basic

// One button of the main window's toolbar: large (72 x 62, 32 px icon above a caption) or small
// (34 x 34, 24 px icon). Hover and press fill the rounded box; disabled shows at 35 % opacity.
Rectangle {
    id: button

    property string label: ""
    property string icon_id: ""
    property bool small_buttons: false
    signal clicked()

    readonly property bool hovered: touch.containsMouse && enabled

    width: small_buttons ? 34 : 72
    height: small_buttons ? 34 : 62
    radius: 3
    color: enabled && touch.pressed ? AppTheme.selection : (hovered ? AppTheme.button_hover : "#00000000")
    // The border shows while the pointer is over an enabled button.
    border.width: hovered ? 1 : 0
    border.color: AppTheme.selection_border

    // Screen readers and automation see a push button named by its label (also when small, without a
    // caption); pressing it does what a click does.
    Accessible.role: Accessible.Button
    Accessible.name: button.label
    Accessible.onPressAction: if (button.enabled) button.clicked()

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }

    // A small button shows no caption: its label comes up as a tooltip under the pointer.
    ToolTip.text: button.label
    ToolTip.visible: button.small_buttons && touch.containsMouse
    ToolTip.delay: 500

    Item {
        anchors.fill: parent
        opacity: button.enabled ? 1.0 : 0.35

        ToolbarButtonIcon {
            x: Math.max(0, (button.width - width) / 2)
            y: button.small_buttons ? 5 : Math.round((62 - (32 + 4 + caption.height)) / 2)
            icon_id: button.icon_id
            small_buttons: button.small_buttons
            hovered: button.hovered
            icon_color: touch.containsMouse ? AppTheme.accent : AppTheme.text
        }

        Text {
            id: caption
            objectName: "caption"
            visible: !button.small_buttons
            x: 1
            y: Math.round((62 - (32 + 4 + height)) / 2) + 36
            width: button.width - 2
            text: button.label
            font.pixelSize: 10
            color: AppTheme.toolbar_text
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
}
