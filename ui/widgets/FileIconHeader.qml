import QtQuick
import QtQuick.Layouts
import Yorv.Ui

// The file's 48 px icon centred over a short bold caption, at the top of the file dialogs.
ColumnLayout {
    id: header

    property string kind: "general"
    property string text: ""
    property color caption_color: theme_color(AppTheme.theme_index)

    function theme_color(t) {
        if (Math.abs(t - 1) < 0.000001)
            return "#8697BB"
        if (Math.abs(t - 2) < 0.000001)
            return "#557090"
        if (Math.abs(t - 3) < 0.000001)
            return "#A59FC0"
        return "#5F6B78"
    }

    spacing: 4

    Item {
        id: icon_row
        Layout.fillWidth: true
        Layout.minimumWidth: 48
        Layout.preferredWidth: 48
        Layout.minimumHeight: 48
        Layout.preferredHeight: 48
        Layout.maximumHeight: 48

        FileTypeIcon {
            id: file_icon
            objectName: "file_icon"
            x: Math.max(header.width - 48, 0) / 2
            y: 0
            width: 48
            height: 48
            kind: header.kind
        }
    }

    Text {
        id: caption
        objectName: "caption"
        Layout.fillWidth: true
        // The caption takes the height the layout leaves under the icon row.
        Layout.fillHeight: true
        verticalAlignment: Text.AlignTop
        text: header.text
        font.pixelSize: 11
        font.weight: 700
        color: header.caption_color
        horizontalAlignment: Text.AlignHCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: header.text
    }
}
