import QtQuick

// One row of the data table: up to three cells lined up with the table's header.
// Cells 2 and 3 exist only while the table shows those columns. A left press picks the row
// (`chosen`), as desktop lists do: a press that wanders a few pixels still counts.
Rectangle {
    id: row

    property string text1: ""
    property string text2: ""
    property string text3: ""
    property bool show2: false
    property bool show3: false
    property real width2: 140
    property real width3: 0
    property bool selected: false
    signal chosen

    readonly property bool hovered: touch.containsMouse
    readonly property real cell2_width: show2 ? width2 : 0
    readonly property real cell3_width: show3 ? width3 : 0

    height: 21
    color: selected ? AppTheme.selection : hovered ? AppTheme.hover : "transparent"

    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        onPressed: row.chosen()
    }

    ListRowFrame {
        objectName: "cell1"
        x: 6
        width: Math.max(0, row.width - 6 - row.cell2_width - row.cell3_width)
        height: 21
        text: row.text1
    }

    Loader {
        objectName: "cell2"
        x: row.width - row.cell2_width - row.cell3_width
        active: row.show2
        sourceComponent: ListRowFrame {
            width: row.width2
            height: 21
            text: "  " + row.text2
        }
    }

    Loader {
        objectName: "cell3"
        x: row.width - row.cell3_width
        active: row.show3
        sourceComponent: ListRowFrame {
            width: row.width3
            height: 21
            text: "  " + row.text3
        }
    }
}
