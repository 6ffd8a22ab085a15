import QtQuick
import Yorv.Ui

// An entry of a menu-bar menu that opens a sub-menu of its own entries beside it: 40 px high, as
// the standard style's sub-menu entries.
MainMenuItem {
    id: entry

    property alias title: entry.text
    default property alias entries: sub.entries

    implicitHeight: 40
    sub_menu: sub
    resources: [
        MainMenu {
            id: sub
            title: entry.text
        }
    ]
}
