import QtQuick
import Yorv.Ui

// The divider between groups of a menu-bar menu's entries: 13 px high, a 1 px line across the
// menu, 2 px in from each side.
Item {
    width: parent ? parent.width : implicitWidth
    implicitWidth: 192
    implicitHeight: 13

    Rectangle {
        x: 2
        y: 6
        width: Math.max(0, parent.width - 4)
        height: 1
        color: AppTheme.border
    }
}
