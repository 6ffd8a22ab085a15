import QtQuick
import QtQuick.Window
import Yorv.Ui

// A popup menu's own top-level window. Frameless and outside the window manager's stacking, it
// shows above every window of the program, the dialogs kept above the main window too. It never
// keeps the keyboard: the window that opened it does, and hands the menu its keys.
Window {
    id: host

    // The window that opened the menu.
    property var owner_window: null
    property color frame_border: AppTheme.border
    default property alias content: frame.data

    flags: Qt.Popup | Qt.FramelessWindowHint | Qt.NoDropShadowWindowHint | Qt.WindowDoesNotAcceptFocus
    transientParent: owner_window
    color: AppTheme.panel_background

    // Shows the window with its top-left corner at (x, y) in screen coordinates, inside the free
    // area of that screen: where it does not fit to the right of x it ends at `other_x` instead,
    // and where it does not fit below y it ends at `other_y`; what is still out is moved in.
    function show_at(x, y, other_x, other_y) {
        const area = MenuScreen.free_area(Qt.point(x, y))
        let left = x
        let top = y
        if (area.width > 0) {
            if (left + width > area.x + area.width)
                left = other_x - width
            if (top + height > area.y + area.height)
                top = other_y - height
            left = Math.max(area.x, Math.min(left, area.x + area.width - width))
            top = Math.max(area.y, Math.min(top, area.y + area.height - height))
        }
        host.x = Math.round(left)
        host.y = Math.round(top)
        host.visible = true
        host.raise()
    }

    // A platform that gives a shown popup the keyboard gives it back to the window that opened it.
    onActiveChanged: {
        if (active && owner_window)
            owner_window.requestActivate()
    }

    Rectangle {
        id: frame
        objectName: "menu_frame"
        anchors.fill: parent
        color: AppTheme.panel_background
        border.width: 1
        border.color: host.frame_border
    }
}
