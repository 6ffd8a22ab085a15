import QtQuick

// The expander cell of a side-bar row (11 px wide, as high as the row): a small box with a minus,
// and the vertical bar that makes it a plus while the row is collapsed. The box exists only
// while the row has children; a click on it asks to toggle the row.
Item {
    id: cell

    property bool expandable: false
    property bool expanded: false
    signal toggle_expanded

    implicitWidth: 11
    implicitHeight: 23

    Loader {
        objectName: "box"
        x: 1
        y: Math.round((cell.height - 9) / 2)
        active: cell.expandable
        sourceComponent: Rectangle {
            width: 9
            height: 9
            color: AppTheme.panel_background
            border.width: 1
            border.color: AppTheme.text_muted

            Rectangle {
                objectName: "minus"
                x: 2
                y: 4
                width: 5
                height: 1
                color: AppTheme.text
            }

            Loader {
                objectName: "plus_bar"
                x: 4
                y: 2
                active: !cell.expanded
                sourceComponent: Rectangle {
                    width: 1
                    height: 5
                    color: AppTheme.text
                }
            }

            MouseArea {
                anchors.fill: parent
                onClicked: cell.toggle_expanded()
            }
        }
    }
}
