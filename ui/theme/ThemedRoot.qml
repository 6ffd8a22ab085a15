import QtQuick
import QtQuick.Window

// The root of a window's content: the window background and the palette of the standard
// controls, both from the theme, so buttons, check boxes, combo boxes and text inputs of the
// Basic style follow dark themes too. Children inherit the palette, and so does the window: the lists
// of drop-downs and other popups take the window's. The highlighted text is white, so a highlighted
// entry lies on the accent colour.
Rectangle {
    id: root

    color: AppTheme.window_background

    palette.window: AppTheme.window_background
    palette.active.windowText: AppTheme.text
    palette.inactive.windowText: AppTheme.text
    palette.base: AppTheme.field_background
    palette.alternateBase: AppTheme.surface_alt
    palette.active.text: AppTheme.text
    palette.inactive.text: AppTheme.text
    palette.active.placeholderText: AppTheme.text_muted
    palette.inactive.placeholderText: AppTheme.text_muted
    palette.button: AppTheme.dark ? AppTheme.surface_alt : "#FFF0F3F8"
    palette.active.buttonText: AppTheme.text
    palette.inactive.buttonText: AppTheme.text
    palette.brightText: "#FFFFFFFF"
    palette.highlight: AppTheme.accent
    palette.highlightedText: "#FFFFFFFF"
    // The ground of a highlighted list entry (a drop-down's current one) and of a pressed check box.
    palette.light: AppTheme.accent
    palette.midlight: AppTheme.hover
    palette.mid: AppTheme.border
    palette.dark: AppTheme.text_muted
    palette.shadow: AppTheme.dark ? "#FF000000" : "#FF9AA3AE"
    palette.toolTipBase: AppTheme.panel_background
    palette.toolTipText: AppTheme.text
    palette.link: AppTheme.accent
    palette.linkVisited: AppTheme.accent
    // Texts of enabled controls in the text colour, of disabled ones muted.
    palette.disabled.windowText: AppTheme.text_muted
    palette.disabled.text: AppTheme.text_muted
    palette.disabled.buttonText: AppTheme.text_muted
    palette.disabled.placeholderText: AppTheme.text_muted

    Binding {
        target: root.Window.window
        property: "palette"
        value: root.palette
        when: root.Window.window !== null
    }
}
