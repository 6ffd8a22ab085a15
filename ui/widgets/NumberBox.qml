import QtQuick
import QtQuick.Controls.Basic

// The program's spin box: editable, plain digits (no grouping, no other digit shapes), within `from` and
// `to`. It shows `number` and reports a change of the user's with `number_edited`; with `live_typing` also
// for each value being typed, so a typed value is kept even when the box goes before Enter or a change of
// focus.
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

    Connections {
        target: box.contentItem
        ignoreUnknownSignals: true
        function onTextEdited() {
            if (!box.live_typing)
                return
            const v = box.parsed(box.contentItem.text)
            if (!isNaN(v) && v >= box.from && v <= box.to && v !== box.number)
                box.number_edited(v)
        }
    }
    Accessible.role: Accessible.SpinBox
    // An assistive tool's step is reported as the arrows' is.
    Accessible.onIncreaseAction: if (enabled) { increase(); valueModified() }
    Accessible.onDecreaseAction: if (enabled) { decrease(); valueModified() }
}
