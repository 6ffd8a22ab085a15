import QtQuick

// One connection of a download in the progress window: number, amount fetched and state, the
// state in the accent colour while the connection receives data, followed by its speed.
Item {
    id: row

    property string number_text: ""
    property string downloaded_text: ""
    property string state_text: ""
    property string speed_text: ""
    property bool active: false

    height: 19

    ListRowFrame {
        objectName: "number"
        width: 34
        height: 19
        horizontalAlignment: Text.AlignHCenter
        text: row.number_text
    }

    ListRowFrame {
        objectName: "downloaded"
        x: 34
        width: 110
        height: 19
        text: " " + row.downloaded_text
    }

    ListRowFrame {
        objectName: "state"
        x: 144
        width: Math.max(0, row.width - 144)
        height: 19
        text: row.speed_text !== "" ? row.state_text + "  " + AppLanguage.figure(row.speed_text) : row.state_text
        color: row.active ? AppTheme.accent : AppTheme.text_muted
    }
}
