import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Yorv.Ui

// The program's drop-down list. Its shown entry follows `chosen`, also when its entries are made again (their
// texts in another language, a new list of queues): a new model would otherwise show its first entry. The
// user's pick, by pointer, keyboard or an assistive tool, is reported at once with `chosen_edited`, so a
// window's OK or Enter reads it; afterwards the box shows `chosen` again, so a pick the window does not take
// is not shown. Enter on the closed box is the dialog's Enter (the toolkit's box would keep the key); on the
// open list it takes the highlighted entry. Its default action for an assistive tool opens the list.
// The shown entry starts at the box's leading edge, as the open list's entries do: an Arabic one too, which
// left to its own direction would move over to the arrow. Both follow a mirrored layout.
// The open list shows in a popup window of its own, below the box or above it where the screen has no room,
// above every window; the box keeps the keyboard. The toolkit's `popup` still says whether the list is
// open and takes the keys, but shows nothing itself.
ComboBox {
    id: box

    property int chosen: 0
    signal chosen_edited(int index)

    currentIndex: chosen
    onModelChanged: currentIndex = Qt.binding(() => box.chosen)
    onActivated: (index) => {
        list_window.close_list()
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

    readonly property alias list_window: list_window
    readonly property alias list_view: list

    popup: T.Popup {
        width: 0
        height: 0
        padding: 0
        background: null
        onAboutToShow: {
            if (!list_window.regaining)
                list_window.show_list()
            list_window.regaining = false
        }
        // A platform that gives the shown list the keyboard takes it from the box, which closes its popup:
        // the list stays, and opens again when the keyboard is back.
        onAboutToHide: {
            if (list_window.visible && MenuScreen.focus_window === list_window)
                list_window.regaining = true
            else
                list_window.close_list()
        }
    }

    MenuWindow {
        id: list_window
        objectName: "choice_list_window"

        // The most the list may take of the screen's height.
        property real room: 0
        // Set while the list waits for the keyboard to come back to the box's window.
        property bool regaining: false
        // The list's size, which the window takes a moment later.
        readonly property size list_size: Qt.size(box.width, Math.max(1, Math.min(list.contentHeight, room)))
        owner_window: box.Window.window
        width: list_size.width
        height: list_size.height

        function show_list() {
            const below = box.mapToGlobal(0, box.height)
            const above = box.mapToGlobal(0, 0)
            const area = MenuScreen.free_area(below)
            room = area.height > 0 ? area.height : list.contentHeight
            // The list's height is known before the window is placed.
            list.forceLayout()
            show_at(below.x, below.y, below.x + box.width, above.y)
        }
        function close_list() {
            regaining = false
            visible = false
        }

        Control {
            width: list_window.list_size.width
            height: list_window.list_size.height
            palette: box.palette
            font: box.font
            locale: box.locale
            LayoutMirroring.enabled: box.mirrored
            LayoutMirroring.childrenInherit: true
            background: Rectangle {
                color: box.palette.window
            }
            contentItem: ListView {
                id: list
                objectName: "choice_list"
                clip: true
                implicitHeight: contentHeight
                model: box.delegateModel
                currentIndex: box.highlightedIndex
                highlightMoveDuration: 0

                Rectangle {
                    z: 10
                    width: parent.width
                    height: parent.height
                    color: "transparent"
                    border.color: box.palette.mid
                }

                T.ScrollIndicator.vertical: ScrollIndicator {}
            }
        }
    }

    // While the list waits for the keyboard: its return opens the list again, another window taking it
    // closes the list (the box closes it itself when it loses the keyboard while the list is open).
    Connections {
        target: list_window.regaining ? box.Window.window : null
        function onActiveChanged() {
            if (box.Window.window.active && list_window.regaining)
                box.popup.open()
        }
    }
    Connections {
        target: list_window.regaining ? MenuScreen : null
        function onFocus_window_changed() {
            const now = MenuScreen.focus_window
            if (now !== box.Window.window && now !== list_window)
                list_window.close_list()
        }
    }

    Binding {
        target: box.contentItem
        property: "horizontalAlignment"
        value: TextInput.AlignLeft
        when: box.contentItem !== null
    }
}
