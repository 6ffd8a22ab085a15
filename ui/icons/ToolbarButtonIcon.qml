import QtQuick

// The icon part of a toolbar button: the large layout's 32 x 32 icon while the toolbar has large
// buttons, the small layout's 24 x 24 icon while it has small ones; exactly one exists at a time.
// The button binds `hovered` to its pointer state; the icon takes the theme's hover colour then.
Item {
    id: part

    property string icon_id: ""
    property bool small_buttons: false
    property bool hovered: false
    property color icon_color: hovered ? AppTheme.accent : AppTheme.text
    // The height of the button that holds this part.
    readonly property int button_height: small_buttons ? 34 : 62

    implicitWidth: small_buttons ? 24 : 32
    implicitHeight: small_buttons ? 24 : 32

    Loader {
        objectName: "large"
        active: !part.small_buttons
        sourceComponent: ToolbarIcon {
            width: 32
            height: 32
            icon_id: part.icon_id
            icon_color: part.icon_color
        }
    }

    Loader {
        objectName: "small"
        active: part.small_buttons
        sourceComponent: ToolbarIcon {
            width: 24
            height: 24
            icon_id: part.icon_id
            icon_color: part.icon_color
        }
    }
}
