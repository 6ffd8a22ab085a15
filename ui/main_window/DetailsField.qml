import QtQuick

// One label / value line of the details pane; the label column is always 78 px wide.
Item {
    id: field

    property string label: ""
    property string value: ""

    implicitWidth: 78 + value_text.implicitWidth
    implicitHeight: 26

    Text {
        id: label_text
        objectName: "label"
        width: 78
        height: 26
        text: field.label
        font.pixelSize: 11
        color: AppTheme.text_muted
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        id: value_text
        objectName: "value"
        x: 78
        width: Math.max(0, field.width - 78)
        height: 26
        text: field.value
        font.pixelSize: 11
        color: AppTheme.text
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
