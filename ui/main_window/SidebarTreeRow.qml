import QtQuick

// One line of the side bar's tree, 23 px high: expander box, icon, label and count, indented by
// depth, with the selected and hover fills. It only draws and reports input; the side bar gives
// it its key, texts and state and decides what a click means.
Rectangle {
    id: tree_row

    property string node_key: ""
    property string label: ""
    property string count_text: ""
    property bool is_selected: false
    property bool is_expandable: false
    property bool is_expanded: false
    property bool is_header: false
    property int depth: 0
    signal clicked
    signal right_clicked(real x, real y)
    signal toggle_expanded
    // Whether the last toggle_expanded came from a double click (not from the expander box).
    property bool toggled_by_double_click: false

    readonly property bool hovered: touch.containsMouse
    readonly property real left_padding: depth * 16 + 4

    implicitWidth: left_padding + 11 + 5 + 16 + 5 + label_text.implicitWidth + 5 + count.implicitWidth + 6
    height: 23
    radius: 3
    color: is_selected ? AppTheme.selection : (hovered ? AppTheme.hover : "#00000000")
    border.width: is_selected ? 1 : 0
    border.color: AppTheme.selection_border

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => {
            if (mouse.button === Qt.LeftButton)
                tree_row.clicked()
        }
        onReleased: (mouse) => {
            if (mouse.button !== Qt.RightButton || !containsMouse)
                return
            tree_row.clicked()
            tree_row.right_clicked(mouse.x, mouse.y)
        }
        onDoubleClicked: (mouse) => {
            if (mouse.button !== Qt.LeftButton)
                return
            tree_row.toggled_by_double_click = true
            tree_row.toggle_expanded()
        }
    }

    SidebarExpander {
        objectName: "expander"
        x: tree_row.left_padding
        height: 23
        expandable: tree_row.is_expandable
        expanded: tree_row.is_expanded
        onToggle_expanded: {
            tree_row.toggled_by_double_click = false
            tree_row.toggle_expanded()
        }
    }

    SidebarRowIcon {
        objectName: "icon_slot"
        x: tree_row.left_padding + 11 + 5
        height: 23
        icon_key: tree_row.node_key
    }

    Text {
        id: label_text
        objectName: "label"
        x: tree_row.left_padding + 11 + 5 + 16 + 5
        width: Math.max(0, count.x - 5 - x)
        height: 23
        text: tree_row.label
        font.pixelSize: 12
        font.weight: tree_row.is_header ? 600 : 400
        color: AppTheme.text
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        id: count
        objectName: "count"
        x: tree_row.width - 6 - width
        width: implicitWidth
        height: 23
        text: tree_row.count_text
        font.pixelSize: 11
        color: AppTheme.text_muted
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
