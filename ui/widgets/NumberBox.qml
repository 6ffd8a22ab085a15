import QtQuick
import QtQuick.Controls.Basic

// The program's spin box: editable, plain digits (no grouping, no other digit shapes), within `from` and
// `to`. It shows `number` and reports a change of the user's with `number_edited`; with `live_typing` also
// for each value being typed, so a typed value is kept even when the box goes before Enter or a change of
// focus. A value typed past `to` shows as `to` at once. `commit_typed` takes the typed text at once; a
// window's Enter calls it (through `commit_focused`) before it presses a button. Its small arrows are
// stacked at the end, so the number keeps its room in a narrow box. Tab (either way) into the box selects
// its digits, so typing replaces them; a click places the caret.
SpinBox {
    id: box

    property int number: 0
    property bool live_typing: true
    signal number_edited(int value)

    // Digits of other scripts typed by the user count as the plain ones.
    function plain_digits(text) {
        let out = ""
        for (const ch of text) {
            const code = ch.charCodeAt(0)
            if (code >= 0x0660 && code <= 0x0669)
                out += String.fromCharCode(48 + code - 0x0660)
            else if (code >= 0x06F0 && code <= 0x06F9)
                out += String.fromCharCode(48 + code - 0x06F0)
            else
                out += ch
        }
        return out
    }
    function parsed(text) {
        const digits = plain_digits(text).trim()
        return /^-?[0-9]+$/.test(digits) ? parseInt(digits, 10) : NaN
    }
    // Takes the typed text as the value now (clamped into the range); text that is no number is dropped.
    function commit_typed() {
        const v = box.parsed(box.contentItem.text)
        if (!isNaN(v))
            box.report(Math.max(box.from, Math.min(box.to, v)))
        // The field shows the value again (and keeps following it).
        box.contentItem.text = Qt.binding(() => box.displayText)
    }
    function report(value) {
        if (value !== box.number)
            box.number_edited(value)
        box.value = Qt.binding(() => box.number)
    }

    editable: true
    value: number
    implicitWidth: 128
    implicitHeight: 30
    textFromValue: (value, locale) => String(value)
    valueFromText: (text, locale) => {
        const v = box.parsed(text)
        return isNaN(v) ? box.value : Math.max(box.from, Math.min(box.to, v))
    }
    validator: RegularExpressionValidator { regularExpression: /-?[0-9٠-٩۰-۹]{0,10}/ }
    inputMethodHints: Qt.ImhDigitsOnly
    onValueModified: report(value)
    onActiveFocusChanged: {
        if (activeFocus && (focusReason === Qt.TabFocusReason || focusReason === Qt.BacktabFocusReason))
            contentItem.selectAll()
    }

    Connections {
        target: box.contentItem
        ignoreUnknownSignals: true
        function onTextEdited() {
            const input = box.contentItem
            const v = box.parsed(input.text)
            // Digits past `to` are shown as `to`, the number the box holds; the edit keeps the text's binding.
            if (!isNaN(v) && v > box.to) {
                input.remove(0, input.length)
                input.insert(0, String(box.to))
            }
            if (!box.live_typing || isNaN(v) || v < box.from)
                return
            const kept = Math.min(box.to, v)
            if (kept !== box.number)
                box.number_edited(kept)
        }
    }
    leftPadding: 6
    rightPadding: 20
    topPadding: 0
    bottomPadding: 0

    contentItem: TextInput {
        text: box.displayText
        font: box.font
        color: box.palette.text
        selectionColor: box.palette.highlight
        selectedTextColor: box.palette.highlightedText
        horizontalAlignment: Qt.AlignLeft
        verticalAlignment: Qt.AlignVCenter
        readOnly: !box.editable
        validator: box.validator
        inputMethodHints: box.inputMethodHints
        selectByMouse: true
        clip: true
    }

    up.indicator: Rectangle {
        x: box.width - width - 1
        y: 1
        width: 18
        height: (box.height - 2) / 2
        color: box.up.pressed ? box.palette.mid : box.up.hovered ? box.palette.midlight : "transparent"
        NamedIcon {
            anchors.centerIn: parent
            width: 10
            height: 10
            name: "caret-up"
            icon_color: box.enabled ? AppTheme.text : AppTheme.text_muted
        }
    }

    down.indicator: Rectangle {
        x: box.width - width - 1
        y: box.height / 2
        width: 18
        height: (box.height - 2) / 2
        color: box.down.pressed ? box.palette.mid : box.down.hovered ? box.palette.midlight : "transparent"
        NamedIcon {
            anchors.centerIn: parent
            width: 10
            height: 10
            name: "caret-down"
            icon_color: box.enabled ? AppTheme.text : AppTheme.text_muted
        }
    }

    background: Rectangle {
        implicitWidth: 128
        implicitHeight: 30
        color: box.palette.base
        border.width: 1
        border.color: box.activeFocus ? box.palette.highlight : box.palette.mid
        opacity: box.enabled ? 1 : 0.6
    }

    Accessible.role: Accessible.SpinBox
    // An assistive tool's step is reported as the arrows' is.
    Accessible.onIncreaseAction: if (enabled) { increase(); valueModified() }
    Accessible.onDecreaseAction: if (enabled) { decrease(); valueModified() }
}
