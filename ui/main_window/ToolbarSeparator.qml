import QtQuick

// The divider between groups of toolbar buttons: 9 px wide, a 1 px line from y 8 to height - 8.
Item {
    width: 9
    Rectangle {
        x: 4
        y: 8
        width: 1
        height: Math.max(0, parent.height - 16)
        color: AppTheme.border
    }
}
