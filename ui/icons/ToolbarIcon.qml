import QtQuick
import Yorv.Ui

// The line-art icon of a toolbar action, chosen by the action's id; 32 px, or 24 px on small buttons.
Item {
    id: root

    property string icon_id: ""
    property color icon_color: theme_color(AppTheme.theme_index)
    readonly property int glyph_index: glyph.glyph_index
    readonly property int path_count: glyph.path_count

    function theme_color(t) {
        if (Math.abs(t - 1) < 0.000001)
            return "#EAF0FF"
        if (Math.abs(t - 2) < 0.000001)
            return "#13243A"
        if (Math.abs(t - 3) < 0.000001)
            return "#ECE9F6"
        return "#1B1F24"
    }

    implicitWidth: 32
    implicitHeight: 32

    VectorGlyph {
        id: glyph
        anchors.fill: parent
        glyph_set: VectorGlyph.Toolbar
        key: root.icon_id
        icon_color: root.icon_color
    }
}
