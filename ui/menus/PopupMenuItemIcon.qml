import QtQuick

// The icon slot of a popup menu entry (16 x 26): a named icon 5 px below the slot's top that
// exists only while the entry names one. A name without a drawing keeps the part, which then
// draws nothing.
Item {
    id: part

    property string icon_name: ""
    property color icon_color: AppTheme.accent

    implicitWidth: 16
    implicitHeight: 26

    Loader {
        objectName: "icon"
        y: 5
        active: part.icon_name !== ""
        sourceComponent: NamedIcon {
            width: 16
            height: 16
            name: part.icon_name
            icon_color: part.icon_color
        }
    }
}
