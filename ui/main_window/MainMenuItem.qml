import QtQuick
import QtQuick.Controls.Basic

// A compact menu entry. A check mark follows `mark` only: choosing the entry reports it and puts
// the binding back, so the mark changes when the program writes the state, never by the click.
MenuItem {
    id: entry

    property bool mark: false
    property bool check_entry: false
    signal activated()

    implicitHeight: 26
    font.pixelSize: 12
    checkable: check_entry
    checked: mark
    onTriggered: {
        if (check_entry)
            entry.checked = Qt.binding(function () { return entry.mark })
        entry.activated()
    }
}
