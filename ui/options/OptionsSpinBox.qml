import QtQuick
import QtQuick.Controls.Basic

// The program's spin box in the look of the Options pages: small up and down buttons stacked at its
// end, so that the number keeps its room even at 80 px.
NumberBox {
    id: spin

    leftPadding: 6
    rightPadding: 20
    topPadding: 0
    bottomPadding: 0
    font.pixelSize: 12

    contentItem: TextInput {
        text: spin.displayText
        font: spin.font
        color: spin.palette.text
        selectionColor: spin.palette.highlight
        selectedTextColor: spin.palette.highlightedText
        horizontalAlignment: Qt.AlignLeft
        verticalAlignment: Qt.AlignVCenter
        readOnly: !spin.editable
        validator: spin.validator
        inputMethodHints: spin.inputMethodHints
        selectByMouse: true
        clip: true
    }

    up.indicator: Rectangle {
        x: spin.width - width - 1
        y: 1
        width: 18
        height: (spin.height - 2) / 2
        color: spin.up.pressed ? spin.palette.mid : spin.up.hovered ? spin.palette.midlight : "transparent"
        NamedIcon {
            anchors.centerIn: parent
            width: 10
            height: 10
            name: "caret-up"
            icon_color: spin.enabled ? AppTheme.text : AppTheme.text_muted
        }
    }

    down.indicator: Rectangle {
        x: spin.width - width - 1
        y: spin.height / 2
        width: 18
        height: (spin.height - 2) / 2
        color: spin.down.pressed ? spin.palette.mid : spin.down.hovered ? spin.palette.midlight : "transparent"
        NamedIcon {
            anchors.centerIn: parent
            width: 10
            height: 10
            name: "caret-down"
            icon_color: spin.enabled ? AppTheme.text : AppTheme.text_muted
        }
    }

    background: Rectangle {
        implicitWidth: 128
        implicitHeight: 30
        color: spin.palette.base
        border.width: 1
        border.color: spin.activeFocus ? spin.palette.highlight : spin.palette.mid
        opacity: spin.enabled ? 1 : 0.6
    }
}
