import QtQuick
import Yorv.Ui

// A small action or state icon chosen by name, painted in one colour that follows the theme's accent.
Item {
    id: root

    property string name: ""
    property color icon_color: theme_color(AppTheme.theme_index)
    readonly property int glyph_index: glyph.glyph_index
    readonly property int path_count: glyph.path_count

    function theme_color(t) {
        if (Math.abs(t - 1) < 0.000001)
            return "#3D7BFF"
        if (Math.abs(t - 2) < 0.000001)
            return "#1565C0"
        if (Math.abs(t - 3) < 0.000001)
            return "#7C5CFF"
        return "#1F6FEB"
    }

    implicitWidth: 16
    implicitHeight: 16

    VectorGlyph {
        id: glyph
        anchors.fill: parent
        glyph_set: VectorGlyph.Named
        key: root.name
        icon_color: root.icon_color
    }
}
