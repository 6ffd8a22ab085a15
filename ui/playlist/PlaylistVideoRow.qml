import QtQuick

// One video of the playlist dialog: tick box, number, title and length (right-aligned).
// A click anywhere on the row asks to toggle the video; the tick follows the record.
Rectangle {
    id: row

    property int row_index: -1
    property bool checked: false
    property string text: ""
    property string name: ""
    property string ext: ""
    signal clicked(int index)

    readonly property bool hovered: touch.containsMouse

    height: 24
    color: hovered ? AppTheme.hover : "#00000000"

    MouseArea {
        id: touch
        width: row.width
        height: 24
        hoverEnabled: true
        onClicked: row.clicked(row.row_index)
    }

    Item {
        objectName: "tick_cell"
        x: 8
        width: 26
        height: 24

        Rectangle {
            objectName: "tick_box"
            x: 6
            y: 5
            width: 14
            height: 14
            radius: 2
            border.width: 1
            border.color: row.checked ? AppTheme.accent : AppTheme.text_muted
            color: row.checked ? AppTheme.accent : AppTheme.field_background

            Loader {
                objectName: "check_mark"
                x: 1
                y: 1
                active: row.checked
                sourceComponent: NamedIcon {
                    width: 12
                    height: 12
                    name: "check"
                    icon_color: "#FFFFFFFF"
                }
            }
        }
    }

    ListRowFrame {
        objectName: "number"
        x: 38
        width: 36
        height: 24
        text: row.text
        color: AppTheme.text_muted
    }

    ListRowFrame {
        objectName: "title"
        x: 78
        width: Math.max(0, row.width - 78 - 4 - 76)
        height: 24
        text: row.name
    }

    ListRowFrame {
        objectName: "length"
        x: row.width - 76
        width: 76
        height: 24
        text: row.ext
        color: AppTheme.text_muted
        horizontalAlignment: Text.AlignRight
    }
}
