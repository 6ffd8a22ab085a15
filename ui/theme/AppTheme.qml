pragma Singleton
import QtQuick

// The program's colour theme: one index and the colours that follow from it.
// Index 0 Light, 1 Dark, 2 Ocean blue, 3 Midnight purple; any other value shows Light.
// The application writes `theme_index` (also reachable as `theme`); every component binds its
// colours to the properties below.
QtObject {
    id: app_theme

    property real theme_index: 0
    property alias theme: app_theme.theme_index

    // The index counts as k when it lies within 0.000001 of k.
    function is_index(k) {
        return Math.abs(theme_index - k) < 0.000001
    }

    readonly property bool dark: is_index(1) || is_index(3)

    // Picks the column of a four-way colour; anything but 1, 2 or 3 takes the Light value.
    function pick(light, dark_value, ocean, midnight) {
        if (is_index(1))
            return dark_value
        if (is_index(2))
            return ocean
        if (is_index(3))
            return midnight
        return light
    }

    readonly property color accent: pick("#FF1F6FEB", "#FF3D7BFF", "#FF1565C0", "#FF7C5CFF")
    readonly property color accent_end: dark ? "#FF22D3D3" : "#FF0E7490"
    readonly property color track: dark ? "#FF16203A" : "#FFE6E6E6"
    readonly property color surface: pick("#FFFFFFFF", "#FF0D1730", "#FFFFFFFF", "#FF181230")
    readonly property color surface_alt: pick("#FFF7FAFF", "#FF101C3A", "#FFF7FAFF", "#FF201941")
    readonly property color surface_border: pick("#FFE2E8F3", "#FF1C2A4B", "#FFE2E8F3", "#FF2C2350")
    readonly property color danger: dark ? "#FFFF6B62" : "#FFD23B32"
    readonly property color group_background: pick("#FFEEF2F8", "#FF101A33", "#FFEAF2FC", "#FF1D1737")
    readonly property color gradient_top: pick("#FFFFFFFF", "#FF101B38", "#FFF7FBFF", "#FF1D1743")
    readonly property color gradient_bottom: pick("#FFEEF1F5", "#FF0C1428", "#FFE3EEFB", "#FF171232")
    readonly property color hover: pick("#FFEDF4FF", "#FF131F3B", "#FFE3EFFF", "#FF221A45")
    readonly property color field_background: dark ? "#FF0A1226" : "#FFFFFFFF"
    readonly property color border: pick("#FFDFE4EC", "#FF1B2846", "#FFC6D8EF", "#FF2A2250")
    readonly property color text_muted: pick("#FF5F6B78", "#FF8697BB", "#FF557090", "#FFA59FC0")
    readonly property color success: dark ? "#FF22C98A" : "#FF1F9D55"
    readonly property color panel_background: pick("#FFFFFFFF", "#FF0A1124", "#FFFFFFFF", "#FF130F24")
    readonly property color selection: pick("#FFDBE8FF", "#FF16305F", "#FFCFE4FF", "#FF2B2260")
    readonly property color selection_border: pick("#FF6AA8FF", "#FF3D7BFF", "#FF8DBCF5", "#FF7C5CFF")
    readonly property color text: pick("#FF1B1F24", "#FFEAF0FF", "#FF13243A", "#FFECE9F6")
    readonly property color header_bottom: pick("#FFEEF2F8", "#FF070D1F", "#FF1B5FC4", "#FF120E2C")
    readonly property color button_hover: pick("#FFE5F1FB", "#FF15224A", "#FF4A92F0", "#FF261D52")
    readonly property color toolbar_text: pick("#FF1B1F24", "#FFEAF0FF", "#FFFFFFFF", "#FFECEAFE")
    readonly property color header_top: pick("#FFFDFDFD", "#FF0B1330", "#FF2F80ED", "#FF1A1440")
    readonly property color warning: dark ? "#FFF7A93B" : "#FFE08A00"
    readonly property color window_background: pick("#FFF4F6FB", "#FF050A18", "#FFE8F1FB", "#FF0A0718")
}
