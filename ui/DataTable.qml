import QtQuick
import QtQuick.Controls.Basic

// The program's own table: a framed header of up to three column titles over a scrolling list
// of rows. `rows` is a model with the roles text1, text2 and text3. A click on a row selects it
// (`current_row`) and then reports it (`row_clicked`).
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
    readonly property real row_width: Math.max(width - 2, 50)
    readonly property alias list_view: list

    implicitWidth: 300
    implicitHeight: 160
    color: AppTheme.panel_background
    border.width: 1
    border.color: AppTheme.border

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

        ColumnHeader {
            objectName: "header1"
            width: Math.max(0, header.width - (table.show2 ? table.width2 : 0) - (table.show3 ? table.width3 : 0))
            text: table.title1
        }

        Loader {
            objectName: "header2"
            x: header.width - table.width2 - (table.show3 ? table.width3 : 0)
            active: table.show2
            sourceComponent: ColumnHeader {
                width: table.width2
                text: table.title2
            }
        }

        Loader {
            objectName: "header3"
            x: header.width - table.width3
            active: table.show3
            sourceComponent: ColumnHeader {
                width: table.width3
                text: table.title3
            }
        }
    }

    ListView {
        id: list
        objectName: "rows"
        x: 1
        y: 23
        width: table.row_width
        height: Math.max(50, table.height - 24)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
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
            onClicked: {
                table.current_row = index
                table.row_clicked(index)
            }
        }

        // Moves the view by `step` pixels, never past either end.
        function scroll_by(step) {
            const last = originY + Math.max(0, contentHeight - height)
            contentY = Math.max(originY, Math.min(last, contentY + step))
        }
    }

    // A wheel step moves the rows by the wheel's delta at once (pixels where the device gives
    // them, else the angle units), never past either end; clicks and hover go through to the rows.
    MouseArea {
        objectName: "wheel_area"
        x: list.x
        y: list.y
        width: list.width
        height: list.height
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            const d = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y
            list.scroll_by(-d)
            wheel.accepted = true
        }
    }

    // The vertical scroll bar: shown only while the rows do not fit; its arrow buttons move the
    // view by 10 px a step (and keep stepping while held).
    Item {
        id: vertical_bar
        objectName: "vertical_bar"
        x: list.x + list.width - 14
        y: list.y
        width: 14
        height: list.height
        visible: list.contentHeight > list.height

        ScrollArrow {
            objectName: "arrow_up"
            step: -10
        }

        // A free-standing bar that drives the view: a bar attached to the view would be laid out
        // by the view along its own right edge, away from the arrow buttons.
        ScrollBar {
            objectName: "vertical_track"
            y: 14
            width: 14
            height: vertical_bar.height - 28
            orientation: Qt.Vertical
            policy: ScrollBar.AlwaysOn
            size: list.visibleArea.heightRatio
            position: list.visibleArea.yPosition
            onPositionChanged: if (active) list.contentY = list.originY + position * list.contentHeight
        }

        ScrollArrow {
            objectName: "arrow_down"
            y: vertical_bar.height - 14
            step: 10
        }
    }

    component ScrollArrow: Rectangle {
        id: arrow

        property real step: 10

        width: 14
        height: 14
        color: arrow_touch.pressed ? AppTheme.selection : arrow_touch.containsMouse ? AppTheme.hover
                                                                                   : AppTheme.panel_background

        NamedIcon {
            anchors.centerIn: parent
            width: 12
            height: 12
            name: arrow.step < 0 ? "caret-up" : "caret-down"
            icon_color: AppTheme.text_muted
        }

        MouseArea {
            id: arrow_touch
            anchors.fill: parent
            hoverEnabled: true
            onPressed: {
                list.scroll_by(arrow.step)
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
                list.scroll_by(arrow.step)
            }
        }
    }
}
