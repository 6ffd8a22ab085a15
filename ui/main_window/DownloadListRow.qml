import QtQuick

// One download of the main list, 29 px high: file-type icon, name and the optional cells, with
// the selection, current-row and hover looks. Presses, double clicks, drags and the secondary
// button's release are reported with the download's id (and, for the release, the pointer's place
// in the row); the window turns them into its callbacks and owns the context menu.
Rectangle {
    id: row

    required property var model
    required property int index
    property var columns: []
    // The name cell takes what the padding, the icon cell, the gap and the optional cells leave
    // of the row's width, at least 120 px.
    readonly property real optional_width: columns.reduce((sum, c) => sum + c.width, 0)
    readonly property real name_width: Math.max(120, width - 46 - optional_width)
    property bool is_current: false
    // The row lies in the list's visible area; the progress bar animates only then.
    property bool in_view: true
    signal pressed_row(var row_id, bool ctrl, bool shift)
    signal double_clicked(var row_id)
    signal dragged(var row_id, int offset)
    signal menu_requested(var row_id, real x, real y)

    readonly property var row_id: model.row_id
    readonly property int status_class: model.status_class
    readonly property bool hovered: touch.containsMouse
    readonly property bool bar_shown: status_class === 1 || (status_class === 2 && model.progress > 0)

    // The bar's fill follows the progress over 250 ms while the download runs and its row is in
    // view; otherwise, and whenever the row shows another download, it jumps.
    readonly property real bar_target: Math.max(0, Math.min(1, model.progress || 0))
    readonly property bool bar_animates: in_view && status_class === 1
    property real bar_drawn: 0
    property var bar_drawn_id: null
    // Reads the record itself: the record's fields change together, their bindings one by one.
    function follow_bar() {
        const id = model.row_id
        const target = Math.max(0, Math.min(1, model.progress || 0))
        if (bar_drawn_id === id && in_view && model.status_class === 1) {
            bar_animation.stop()
            bar_animation.from = bar_drawn
            bar_animation.to = target
            bar_animation.start()
        } else {
            bar_animation.stop()
            bar_drawn = target
        }
        bar_drawn_id = id
    }
    onBar_targetChanged: follow_bar()
    onRow_idChanged: follow_bar()
    onBar_animatesChanged: {
        if (!bar_animates && bar_animation.running) {
            bar_animation.stop()
            bar_drawn = bar_target
        }
    }
    Component.onCompleted: follow_bar()
    NumberAnimation {
        id: bar_animation
        target: row
        property: "bar_drawn"
        duration: 250
        easing.type: Easing.Linear
    }

    function tone_color(tone) {
        switch (tone) {
        case "accent": return AppTheme.accent
        case "muted": return AppTheme.text_muted
        case "status":
            switch (row.status_class) {
            case 1: return AppTheme.accent
            case 3: return AppTheme.success
            case 4: return AppTheme.danger
            default: return AppTheme.text
            }
        default: return AppTheme.text
        }
    }

    function cell_text(column) {
        if (column.role === "description") {
            const torrent = row.model.torrent || ""
            return "  " + (torrent !== "" ? torrent : (row.model.description || ""))
        }
        const value = row.model[column.role] ?? ""
        return column.spaced ? "  " + value : value
    }

    height: 29
    color: model.selected ? AppTheme.selection : (hovered ? AppTheme.hover : "#00000000")
    border.width: model.selected || is_current ? 1 : 0
    border.color: model.selected ? AppTheme.selection_border : AppTheme.accent

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        preventStealing: true
        property int last_offset: 0
        onPressed: (mouse) => {
            if (mouse.button !== Qt.LeftButton)
                return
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
                row.menu_requested(row.row_id, mouse.x, mouse.y)
        }
        onDoubleClicked: (mouse) => {
            if (mouse.button === Qt.LeftButton)
                row.double_clicked(row.row_id)
        }
    }

    // Icon cell: x 6, 32 px; the icon at row x 10.
    FileTypeIcon {
        objectName: "icon"
        x: 10
        y: 5.5
        width: 18
        height: 18
        kind: row.model.kind || "general"
    }

    // Name cell: x 38, the width the fixed cells leave.
    Item {
        x: 38
        width: row.name_width
        height: 29
        clip: true
        ListRowFrame {
            objectName: "name_cell"
            width: row.name_width
            height: 29
            text: row.model.name ?? ""
        }
    }

    // The optional cells after an 8 px gap, each at its fixed width.
    Row {
        objectName: "cells"
        x: 38 + row.name_width + 8
        height: 29

        Repeater {
            model: row.columns
            delegate: Item {
                id: cell
                required property var modelData
                objectName: "cell_" + modelData.field
                width: modelData.width
                height: 29

                readonly property bool status_cell: modelData.role === "status"
                readonly property alias text_item: cell_text

                Loader {
                    objectName: "bar"
                    active: cell.status_cell && row.bar_shown
                    x: 8
                    y: 23
                    sourceComponent: Rectangle {
                        width: 94
                        height: 5
                        radius: 2.5
                        color: AppTheme.group_background
                        Rectangle {
                            objectName: "fill"
                            width: Math.max(2, 94 * row.bar_drawn)
                            height: 5
                            radius: 2.5
                            color: row.status_class === 1 ? AppTheme.accent : AppTheme.warning
                        }
                    }
                }

                ListRowFrame {
                    id: cell_text
                    objectName: "text"
                    y: cell.status_cell ? 3.5 : 0
                    width: cell.modelData.width
                    height: cell.status_cell ? 22 : 29
                    text: row.cell_text(cell.modelData)
                    horizontalAlignment: cell.modelData.align
                    color: row.tone_color(cell.modelData.tone)
                }
            }
        }
    }
}
