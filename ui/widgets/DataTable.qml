import QtQuick
import QtQuick.Controls.Basic

// The program's own table: a framed header of up to three column titles over a scrolling list
// of rows. `rows` is a model with the roles text1, text2 and text3. The page owns the selection:
// it sets `current_row`, and the table reports a row the user picks with a press or with Up and
// Down (`row_clicked`) without changing `current_row` itself, so a binding of the page's stays.
Rectangle {
    id: table

    property string title1: ""
    property string title2: ""
    property string title3: ""
    property real width2: 140
    property real width3: 0
    property var rows: null
    property int current_row: -1
    signal row_clicked(int index)

    readonly property bool show2: title2 !== ""
    readonly property bool show3: title3 !== ""
    readonly property alias list_view: list

    // The scroll view: the rows and, beside them, the scroll bars while they are needed.
    readonly property real bar_size: 14
    readonly property real view_width: Math.max(width - 2, 50)
    readonly property real view_height: Math.max(50, height - 24)
    // Rows are never narrower than the fixed columns plus 80 px for the first one, so that its
    // texts can always be scrolled to; rows wider than the view scroll sideways.
    readonly property real first_column_minimum: 80
    readonly property real columns_width: first_column_minimum + (show2 ? width2 : 0) + (show3 ? width3 : 0)
    readonly property real rows_height: list.count * 21
    readonly property bool vertical_shown: rows_height > view_height - (columns_width > view_width ? bar_size : 0)
    readonly property bool horizontal_shown: columns_width > view_width - (vertical_shown ? bar_size : 0)
    readonly property real viewport_width: view_width - (vertical_shown ? bar_size : 0)
    readonly property real viewport_height: view_height - (horizontal_shown ? bar_size : 0)
    readonly property real row_width: Math.max(viewport_width, columns_width)

    // Picks the row `step` rows from the current one (the first or the last when none is
    // current), brings it into view and reports it.
    function step_row(step) {
        const n = list.count
        if (n === 0)
            return
        const current = current_row >= 0 && current_row < n ? current_row : -1
        const target = current < 0 ? (step > 0 ? 0 : n - 1) : Math.max(0, Math.min(n - 1, current + step))
        list.show_row(target)
        if (target !== current)
            table.row_clicked(target)
    }

    implicitWidth: 300
    implicitHeight: 160
    color: AppTheme.panel_background
    border.width: 1
    border.color: activeFocus ? AppTheme.accent : AppTheme.border
    activeFocusOnTab: true

    Keys.onUpPressed: (event) => { table.step_row(-1); event.accepted = true }
    Keys.onDownPressed: (event) => { table.step_row(1); event.accepted = true }

    Rectangle {
        id: header
        objectName: "header"
        x: 1
        y: 1
        width: table.width - 2
        height: 22
        gradient: Gradient {
            GradientStop { position: 0; color: AppTheme.gradient_top }
            GradientStop { position: 1; color: AppTheme.gradient_bottom }
        }
    }

    // The header cells follow the rows' columns, also when the rows scroll sideways. The cells
    // are 24 px high and reach 2 px below the 22 px band.
    Item {
        x: 1
        y: 1
        width: Math.min(table.width - 2, table.viewport_width)
        height: 24
        clip: true

        Item {
            id: header_cells
            x: -list.contentX
            width: table.row_width
            height: 24

            ColumnHeader {
                objectName: "header1"
                width: Math.max(0, table.row_width - (table.show2 ? table.width2 : 0) - (table.show3 ? table.width3 : 0))
                text: table.title1
            }

            Loader {
                objectName: "header2"
                x: table.row_width - table.width2 - (table.show3 ? table.width3 : 0)
                active: table.show2
                sourceComponent: ColumnHeader {
                    width: table.width2
                    text: table.title2
                }
            }

            Loader {
                objectName: "header3"
                x: table.row_width - table.width3
                active: table.show3
                sourceComponent: ColumnHeader {
                    width: table.width3
                    text: table.title3
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "rows"
        x: 1
        y: 23
        width: table.viewport_width
        height: table.viewport_height
        contentWidth: table.row_width
        clip: true
        // A desktop list: the mouse never flicks it; the wheel and the bars scroll it.
        interactive: false
        keyNavigationEnabled: false
        boundsBehavior: Flickable.StopAtBounds
        model: table.rows
        reuseItems: true

        delegate: DataTableRow {
            width: table.row_width
            text1: model.text1 ?? ""
            text2: model.text2 ?? ""
            text3: model.text3 ?? ""
            show2: table.show2
            show3: table.show3
            width2: table.width2
            width3: table.width3
            selected: index === table.current_row
            onChosen: {
                table.forceActiveFocus(Qt.MouseFocusReason)
                table.row_clicked(index)
            }
        }

        // Moves the view by (dx, dy) pixels, never past either end.
        function scroll_by(dx, dy) {
            const last_x = originX + Math.max(0, contentWidth - width)
            const last_y = originY + Math.max(0, contentHeight - height)
            contentX = Math.max(originX, Math.min(last_x, contentX + dx))
            contentY = Math.max(originY, Math.min(last_y, contentY + dy))
        }

        // Scrolls as little as needed to show row `index` whole.
        function show_row(index) {
            const top = originY + index * 21
            if (top < contentY)
                scroll_by(0, top - contentY)
            else if (top + 21 > contentY + height)
                scroll_by(0, top + 21 - contentY - height)
        }

        onWidthChanged: scroll_by(0, 0)
        onHeightChanged: scroll_by(0, 0)
        onContentWidthChanged: scroll_by(0, 0)
        onContentHeightChanged: scroll_by(0, 0)
    }

    // A wheel notch moves the rows by the system's wheel step (three rows unless the user set
    // another), a device that reports pixels by those pixels, at once and never past either end;
    // a sideways wheel or Shift with the wheel scrolls sideways. Clicks and hover go through. It
    // covers the whole scroll view, bars included.
    MouseArea {
        objectName: "view"
        x: 1
        y: 23
        width: table.view_width
        height: table.view_height
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            if (!table.vertical_shown && !table.horizontal_shown) {
                wheel.accepted = false
                return
            }
            const notch = 21 * Math.max(1, Qt.styleHints.wheelScrollLines)
            const pixels = wheel.pixelDelta.x !== 0 || wheel.pixelDelta.y !== 0
            let dx = pixels ? wheel.pixelDelta.x : wheel.angleDelta.x / 120 * notch
            let dy = pixels ? wheel.pixelDelta.y : wheel.angleDelta.y / 120 * notch
            if ((wheel.modifiers & Qt.ShiftModifier) && dx === 0) {
                dx = dy
                dy = 0
            }
            list.scroll_by(-dx, -dy)
            wheel.accepted = true
        }
    }

    // The vertical scroll bar, right of the rows: arrow buttons that move the view by 10 px a
    // step (and keep stepping while held) around a track whose handle drives the view.
    Item {
        id: vertical_bar
        objectName: "vertical_bar"
        x: list.x + list.width
        y: list.y
        width: table.bar_size
        height: list.height
        visible: table.vertical_shown

        ScrollArrow {
            objectName: "arrow_up"
            icon_rotation: 180
            step_y: -10
        }

        // A free-standing bar that drives the view: a bar attached to the view would be laid out
        // by the view along its own right edge, away from the arrow buttons.
        TableScrollBar {
            objectName: "vertical_track"
            y: table.bar_size
            width: table.bar_size
            height: Math.max(0, vertical_bar.height - 2 * table.bar_size)
            orientation: Qt.Vertical
            size: list.visibleArea.heightRatio
            position: list.visibleArea.yPosition
            onPositionChanged: if (active) list.contentY = list.originY + position * list.contentHeight
        }

        ScrollArrow {
            objectName: "arrow_down"
            y: vertical_bar.height - table.bar_size
            step_y: 10
        }
    }

    // The horizontal scroll bar, below the rows, while the columns are wider than the view; it
    // leaves the corner under the vertical bar to that bar.
    Item {
        id: horizontal_bar
        objectName: "horizontal_bar"
        x: list.x
        y: list.y + list.height
        width: list.width
        height: table.bar_size
        visible: table.horizontal_shown

        ScrollArrow {
            objectName: "arrow_left"
            icon_rotation: 90
            step_x: -10
        }

        TableScrollBar {
            objectName: "horizontal_track"
            x: table.bar_size
            width: Math.max(0, horizontal_bar.width - 2 * table.bar_size)
            height: table.bar_size
            orientation: Qt.Horizontal
            size: list.visibleArea.widthRatio
            position: list.visibleArea.xPosition
            onPositionChanged: if (active) list.contentX = list.originX + position * list.contentWidth
        }

        ScrollArrow {
            objectName: "arrow_right"
            x: horizontal_bar.width - table.bar_size
            icon_rotation: -90
            step_x: 10
        }
    }

    // The square where both bars meet.
    Rectangle {
        objectName: "bar_corner"
        x: list.x + list.width
        y: list.y + list.height
        width: table.bar_size
        height: table.bar_size
        visible: table.vertical_shown && table.horizontal_shown
        color: AppTheme.group_background
    }

    component TableScrollBar: ScrollBar {
        id: bar

        policy: ScrollBar.AlwaysOn
        padding: 2
        // The handle stays large enough to grab however long the list is.
        minimumSize: 16 / Math.max(16, orientation === Qt.Vertical ? height : width)

        background: Rectangle {
            color: AppTheme.group_background
        }

        contentItem: Rectangle {
            objectName: "handle"
            implicitWidth: 10
            implicitHeight: 10
            radius: 5
            color: bar.pressed ? AppTheme.accent : AppTheme.text_muted
            opacity: bar.pressed || bar.hovered ? 1.0 : 0.85
        }
    }

    component ScrollArrow: Rectangle {
        id: arrow

        property real step_x: 0
        property real step_y: 0
        // The caret points down unturned.
        property real icon_rotation: 0

        width: table.bar_size
        height: table.bar_size
        color: arrow_touch.pressed ? AppTheme.selection : arrow_touch.containsMouse ? AppTheme.hover
                                                                                   : AppTheme.group_background

        NamedIcon {
            anchors.centerIn: parent
            width: 12
            height: 12
            rotation: arrow.icon_rotation
            name: "caret-down"
            icon_color: AppTheme.text_muted
        }

        MouseArea {
            id: arrow_touch
            anchors.fill: parent
            hoverEnabled: true
            onPressed: {
                list.scroll_by(arrow.step_x, arrow.step_y)
                repeat.interval = 300
                repeat.start()
            }
            onReleased: repeat.stop()
            onCanceled: repeat.stop()
        }

        Timer {
            id: repeat
            repeat: true
            onTriggered: {
                interval = 50
                list.scroll_by(arrow.step_x, arrow.step_y)
            }
        }
    }
}
