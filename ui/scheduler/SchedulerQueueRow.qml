import QtQuick

// One queue in the scheduler window's list: a green "play" while it runs, an accent "clock"
// while it waits, its name and the count of its unfinished downloads (empty below 1).
Rectangle {
    id: row

    property int row_index: -1
    property string name: ""
    property int count: 0
    property bool running: false
    property bool selected: false
    signal clicked(int index)

    readonly property bool hovered: touch.containsMouse
    readonly property string count_text: count >= 1 ? count + "  " : ""

    height: 24
    color: selected ? AppTheme.selection : hovered ? AppTheme.hover : "#00000000"

    MouseArea {
        id: touch
        width: row.width
        height: 24
        hoverEnabled: true
        onClicked: row.clicked(row.row_index)
    }

    Item {
        x: 8
        width: 16
        height: 24

        NamedIcon {
            objectName: "state_icon"
            y: 4
            width: 16
            height: 16
            name: row.running ? "play" : "clock"
            icon_color: row.running ? AppTheme.success : AppTheme.accent
        }
    }

    ListRowFrame {
        objectName: "name"
        x: 30
        width: Math.max(0, count_cell.x - 6 - 30)
        height: 24
        text: row.name
    }

    ListRowFrame {
        id: count_cell
        objectName: "count"
        x: row.width - width
        width: implicitWidth
        height: 24
        text: row.count_text
        color: AppTheme.text_muted
    }
}
