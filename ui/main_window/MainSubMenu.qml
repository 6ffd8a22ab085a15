import QtQuick
import Yorv.Ui

// An entry of a menu-bar menu that opens a sub-menu of its own entries beside it.
MainMenuItem {
    id: entry

    property alias title: entry.text
    default property alias entries: sub.entries

    sub_menu: sub
    resources: [
        MainMenu {
            id: sub
            title: entry.text
        }
    ]
}
