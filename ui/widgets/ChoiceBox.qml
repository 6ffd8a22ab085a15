import QtQuick
import QtQuick.Controls.Basic

// The program's drop-down list. Its shown entry follows `chosen`, also when its entries are made again (their
// texts in another language, a new list of queues): a new model would otherwise show its first entry. The
// user's pick, by pointer, keyboard or an assistive tool, is reported at once with `chosen_edited`, so a
// window's OK or Enter reads it; afterwards the box shows `chosen` again, so a pick the window does not take
// is not shown. Enter on the closed box is the dialog's Enter (the toolkit's box would keep the key); on the
// open list it takes the highlighted entry. Its default action for an assistive tool opens the list.
// The shown entry starts at the box's leading edge, as the open list's entries do: an Arabic one too, which
// left to its own direction would move over to the arrow. Both follow a mirrored layout.
ComboBox {
    id: box

    property int chosen: 0
    signal chosen_edited(int index)

    currentIndex: chosen
    onModelChanged: currentIndex = Qt.binding(() => box.chosen)
    onActivated: (index) => {
        box.chosen_edited(index)
        box.currentIndex = Qt.binding(() => box.chosen)
    }

    Keys.onPressed: (event) => {
        event.accepted = false
        if ((event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter) || box.popup.visible)
            return
        for (let item = box.parent; item; item = item.parent) {
            if (typeof item.press_enter === "function") {
                event.accepted = item.press_enter()
                return
            }
        }
    }

    Accessible.onPressAction: if (enabled) popup.open()

    Binding {
        target: box.contentItem
        property: "horizontalAlignment"
        value: TextInput.AlignLeft
        when: box.contentItem !== null
    }
}
