import QtQuick

// The divider between groups of a popup menu's entries: 7 px high, a 1 px line 6 px in from
// each side.
Item {
    implicitHeight: 7
    height: 7

    Rectangle {
        objectName: "line"
        x: 6
        y: 3
        width: Math.max(0, parent.width - 12)
        height: 1
        color: AppTheme.border
    }
}
