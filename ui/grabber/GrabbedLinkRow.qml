import QtQuick

// One found link of the site grabber: tick box, file-type icon, name, type, link text and address.
// A click anywhere on the row asks to toggle the link; the tick follows the record.
Rectangle {
    id: row

    property int row_index: -1
    property bool checked: false
    property string kind: "general"
    property string name: ""
    property string ext: ""
    property string text: ""
    property string url: ""
    signal clicked(int index)

    readonly property bool hovered: touch.containsMouse

    height: 22
    color: hovered ? AppTheme.hover : "#00000000"

    MouseArea {
        id: touch
        width: row.width
        height: 22
        hoverEnabled: true
        onClicked: row.clicked(row.row_index)
    }

    Item {
        objectName: "tick_cell"
        x: 6
        width: 24
        height: 22

        Rectangle {
            objectName: "tick_box"
            x: 5
            y: 4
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

    Item {
        x: 34
        width: 20
        height: 22

        FileTypeIcon {
            objectName: "file_icon"
            x: 2
            y: 3
            width: 16
            height: 16
            kind: row.kind
        }
    }

    ListRowFrame {
        objectName: "name"
        x: 58
        width: 256
        height: 22
        text: row.name
    }

    ListRowFrame {
        objectName: "ext"
        x: 318
        width: 56
        height: 22
        text: row.ext
        color: AppTheme.text_muted
    }

    ListRowFrame {
        objectName: "link_text"
        x: 378
        width: 166
        height: 22
        text: row.text
        color: AppTheme.text_muted
    }

    ListRowFrame {
        objectName: "url"
        x: 548
        width: Math.max(0, row.width - 548)
        height: 22
        font.pixelSize: 11
        text: row.url
        color: AppTheme.accent
    }
}
