import QtQuick
import QtQuick.Controls.Basic

// The program's drop-down list. Its shown entry follows `chosen`, also when its entries are made again (their
// texts in another language, a new list of queues): a new model would otherwise show its first entry. The
// user's pick, by pointer, keyboard or an assistive tool, is reported at once with `chosen_edited`, so a
// window's OK or Enter reads it; afterwards the box shows `chosen` again, so a pick the window does not take
// is not shown. Its default action for an assistive tool opens the list.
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

    Accessible.onPressAction: if (enabled) popup.open()
}
