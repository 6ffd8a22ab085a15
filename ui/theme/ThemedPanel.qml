import QtQuick

// A panel in the theme's panel colour holding the embedding component's content.
// `optional_part` is created only while `optional_shown` holds.
Rectangle {
    id: panel

    property Component optional_part: null
    property bool optional_shown: false
    readonly property var optional_item: optional_loader.item

    color: AppTheme.panel_background

    Loader {
        id: optional_loader
        objectName: "optional_part"
        active: panel.optional_shown && panel.optional_part !== null
        sourceComponent: panel.optional_part
    }
}
