import QtQuick
import Yorv.Ui

// A rounded tile in the colour of a file kind, with the kind's white glyph over it.
Rectangle {
    id: tile

    property string kind: "general"
    // Colour of the file kind; the same in every theme.
    property color kind_color: kind_color_of(kind)
    // The tile's gradient runs from the kind colour made 25 % brighter (top) to the kind colour (bottom).
    property color top_color: brighter(kind_color, 0.25)
    property real border_radius: height * 0.22
    // The glyph the kind selects (-1: none; the tile is drawn alone).
    readonly property int glyph_index: glyph.glyph_index
    readonly property int path_count: glyph.path_count

    function kind_color_of(k) {
        switch (k) {
        case "video": return "#E5484D"
        case "audio": return "#8E4EC6"
        case "archive": return "#C27C0E"
        case "pdf": return "#D93025"
        case "doc": return "#2B6CDE"
        case "sheet": return "#1E8E3E"
        case "slides": return "#E8710A"
        case "text": return "#6B7785"
        case "exe": return "#4A5568"
        case "apk": return "#2E9E5B"
        case "disc": return "#5B7083"
        case "image": return "#12A594"
        }
        return "#8A94A0"
    }

    // HSV value times (1 + factor), hue and saturation kept; a channel past full intensity is clamped.
    function brighter(c, factor) {
        const f = 1 + factor
        return Qt.rgba(Math.min(1, c.r * f), Math.min(1, c.g * f), Math.min(1, c.b * f), c.a)
    }

    implicitWidth: 18
    implicitHeight: 18
    radius: border_radius
    border.width: 0
    antialiasing: true
    gradient: Gradient {
        GradientStop { position: 0.0; color: tile.top_color }
        GradientStop { position: 1.0; color: tile.kind_color }
    }

    VectorGlyph {
        id: glyph
        anchors.fill: parent
        glyph_set: VectorGlyph.FileType
        key: tile.kind
        icon_color: "#FFFFFF"
    }
}
