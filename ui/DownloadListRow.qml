import QtQuick

// One download of the main list: file-type icon, name and the optional cells, with the
// selection, current-row and hover looks. Presses, double clicks, drags and the secondary
// click are reported with the download's id; the window turns them into its callbacks.
Rectangle {
    id: row

    required property var model
    required property int index
    property var columns: []
    property real name_width: 120
    property bool is_current: false
    signal pressed_row(var row_id, bool ctrl, bool shift)
    signal double_clicked(var row_id)
    signal dragged(var row_id, int offset)
    signal context_requested(var row_id)

    readonly property var row_id: model.row_id
    readonly property bool hovered: touch.containsMouse

    height: 28
    color: model.selected ? AppTheme.selection : (hovered ? AppTheme.hover : "#00000000")
    border.width: is_current && !model.selected ? 1 : 0
    border.color: AppTheme.accent

    function status_color(status_class) {
        switch (status_class) {
        case 1: return AppTheme.accent
        case 2: return AppTheme.warning
        case 3: return AppTheme.success
        case 4: return AppTheme.danger
        default: return AppTheme.text_muted
        }
    }

    FileTypeIcon {
        x: 7
        y: 5
        width: 18
        height: 18
        kind: row.model.kind || "general"
    }

    ListRowFrame {
        objectName: "name_cell"
        x: 32 + 6
        width: row.name_width - 6
        height: row.height
        text: row.model.name
    }

    Row {
        x: 32 + row.name_width + 8
        height: row.height

        Repeater {
            model: row.columns
            delegate: Item {
                required property var modelData
                width: modelData.width
                height: row.height

                readonly property bool status_cell: modelData.role === "status"
                readonly property bool bar_shown: status_cell && (row.model.status_class === 1
                                                                   || (row.model.status_class === 2 && row.model.progress > 0))

                Rectangle {
                    visible: parent.bar_shown
                    x: 6
                    y: parent.height - 7
                    width: parent.width - 12
                    height: 3
                    radius: 1.5
                    color: AppTheme.track
                    Rectangle {
                        width: Math.max(2, parent.width * Math.min(1, Math.max(0, row.model.progress)))
                        height: parent.height
                        radius: 1.5
                        color: row.status_color(row.model.status_class)
                    }
                }

                ListRowFrame {
                    x: 6
                    width: parent.width - 12
                    height: parent.bar_shown ? row.height - 6 : row.height
                    text: {
                        const value = row.model[modelData.role]
                        return modelData.role === "description" && value ? "  " + value : (value ?? "")
                    }
                    horizontalAlignment: modelData.align
                    color: parent.status_cell ? row.status_color(row.model.status_class)
                                              : (modelData.role === "q" ? AppTheme.accent : AppTheme.text)
                }
            }
        }
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        preventStealing: true
        property real press_y: 0
        property int last_offset: 0
        onPressed: (mouse) => {
            if (mouse.button !== Qt.LeftButton)
                return
            press_y = mouse.y
            last_offset = 0
            row.pressed_row(row.row_id, (mouse.modifiers & Qt.ControlModifier) !== 0,
                            (mouse.modifiers & Qt.ShiftModifier) !== 0)
        }
        onPositionChanged: (mouse) => {
            if (!(mouse.buttons & Qt.LeftButton))
                return
            const offset = Math.floor(mouse.y / 29)
            if (offset !== last_offset) {
                last_offset = offset
                row.dragged(row.row_id, offset)
            }
        }
        onReleased: (mouse) => {
            if (mouse.button === Qt.RightButton)
                row.context_requested(row.row_id)
        }
        onDoubleClicked: (mouse) => {
            if (mouse.button === Qt.LeftButton)
                row.double_clicked(row.row_id)
        }
    }
}
