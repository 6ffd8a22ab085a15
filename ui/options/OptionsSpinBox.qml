import QtQuick
import QtQuick.Controls.Basic

// An editable spin box for the Options pages: plain digits (no grouping, no other digit shapes),
// small up and down buttons stacked at its end so that the number keeps the room even at 80 px,
// and the value of a typed number taken when the box loses the keyboard or on Enter.
SpinBox {
    id: spin

    implicitWidth: 128
    implicitHeight: 30
    leftPadding: 6
    rightPadding: 20
    topPadding: 0
    bottomPadding: 0
    editable: true
    font.pixelSize: 12
    textFromValue: (value) => String(value)
    valueFromText: (text) => {
        const n = parseInt(text, 10)
        return isNaN(n) ? spin.value : Math.max(spin.from, Math.min(spin.to, n))
    }
    validator: RegularExpressionValidator { regularExpression: /[0-9]{0,9}/ }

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
        inputMethodHints: Qt.ImhDigitsOnly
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
