import QtQuick

// The header cell of one list column. A cell with a key highlights under the pointer, reports
// clicks with its key and shows the sort caret while the list is sorted by that key.
Item {
    id: header

    property string text: ""
    property string key: ""
    property string sort_key: ""
    property bool sort_descending: false
    property int text_alignment: Text.AlignLeft
    signal clicked(string key)

    // Other names under which windows know two of these properties.
    property alias label: header.text
    property alias column_key: header.key

    readonly property bool sortable: key !== ""
    readonly property bool hovered: touch.containsMouse
    readonly property bool caret_shown: key !== "" && key === sort_key

    implicitHeight: 24
    height: 24

    Rectangle {
        objectName: "background"
        width: header.width
        height: 24
        color: header.sortable && header.hovered ? AppTheme.hover : "transparent"
    }

    MouseArea {
        id: touch
        width: header.width
        height: 24
        enabled: header.sortable
        hoverEnabled: true
        onClicked: header.clicked(header.key)
    }

    Text {
        id: label
        objectName: "label"
        x: 6
        width: Math.max(0, header.width - 12)
        height: 24
        text: header.text
        font.pixelSize: 12
        color: AppTheme.text
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: header.text_alignment
        // A caption wider than its cell (an Arabic one in a narrow column) takes a smaller size first.
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 9
        elide: Text.ElideRight
        Accessible.role: Accessible.ColumnHeader
        Accessible.name: text
        Accessible.onPressAction: if (header.sortable) header.clicked(header.key)
    }

    Loader {
        id: caret_loader
        objectName: "caret"
        x: header.text_alignment === Text.AlignRight ? 2 : header.width - 16
        y: 4
        active: header.caret_shown
        sourceComponent: NamedIcon {
            width: 16
            height: 16
            name: header.sort_descending ? "caret-down" : "caret-up"
            icon_color: AppTheme.text_muted
        }
    }

    Rectangle {
        objectName: "separator"
        x: header.width - 1
        y: 4
        width: 1
        height: 16
        color: AppTheme.border
    }
}
