import QtQuick
import Yorv.Ui

// The divider between groups of a menu-bar menu's entries, across the menu.
PopupMenuSeparator {
    width: parent ? parent.width : implicitWidth
}
