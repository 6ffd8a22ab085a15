import QtQuick

// The root of a window's content: the window background and the palette of the standard
// controls, both from the theme, so buttons, check boxes, combo boxes and text inputs of the
// Basic style follow dark themes too. Children inherit the palette.
Rectangle {
    id: root

    color: AppTheme.window_background

    palette.window: AppTheme.window_background
    palette.windowText: AppTheme.text
    palette.base: AppTheme.field_background
    palette.alternateBase: AppTheme.surface_alt
    palette.text: AppTheme.text
    palette.placeholderText: AppTheme.text_muted
    palette.button: AppTheme.dark ? AppTheme.surface_alt : "#FFF0F3F8"
    palette.buttonText: AppTheme.text
    palette.brightText: "#FFFFFFFF"
    palette.highlight: AppTheme.accent
    palette.highlightedText: "#FFFFFFFF"
    palette.light: AppTheme.dark ? AppTheme.surface_border : "#FFFFFFFF"
    palette.midlight: AppTheme.hover
    palette.mid: AppTheme.border
    palette.dark: AppTheme.text_muted
    palette.shadow: AppTheme.dark ? "#FF000000" : "#FF9AA3AE"
    palette.toolTipBase: AppTheme.panel_background
    palette.toolTipText: AppTheme.text
    palette.link: AppTheme.accent
    palette.linkVisited: AppTheme.accent
}
