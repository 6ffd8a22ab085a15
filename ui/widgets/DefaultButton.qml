import QtQuick
import QtQuick.Controls.Basic

// A window's default button in the primary look: the accent behind white text (the style fills a
// highlighted button with the palette's dark colour, which the themes keep for muted text). The keyboard's
// focus shows as a ring in the text colour: the style's ring takes the highlight colour, the accent, which
// the fill would hide.
Button {
    highlighted: true
    palette.dark: AppTheme.accent
    palette.brightText: "#FFFFFFFF"
    palette.highlight: AppTheme.text
}
