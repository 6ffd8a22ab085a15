import QtQuick
import QtQuick.Controls.Basic

// A menu of the main window's menu bar, or one of its sub-menus: as wide as its widest entry and
// never narrower than the style's 200 px.
Menu {
    contentWidth: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i)
            if (entry)
                widest = Math.max(widest, entry.implicitWidth)
        }
        return widest
    }
}
