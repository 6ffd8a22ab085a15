import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Yorv.Ui

// A compact menu entry of the menu bar's menus. A check mark follows `mark` only: choosing the
// entry reports it and puts the binding back, so the mark changes when the program writes the
// state, never by the click. Choosing it closes the menus first, then reports it.
MenuItem {
    id: entry

    property bool mark: false
    property bool check_entry: false
    // The menu this entry opens (MainSubMenu), or null.
    property var sub_menu: null
    // Set by the menu while the pointer or the keyboard is on the entry.
    property bool current: false
    readonly property bool menu_entry: true
    // The current entry shows in the accent colour with white text, a disabled one dimmed.
    readonly property color label_colour: !enabled ? AppTheme.text_muted : highlighted ? "#FFFFFFFF" : AppTheme.text
    signal activated()

    width: parent ? parent.width : implicitWidth
    implicitWidth: leftPadding + label.implicitWidth + rightPadding
    implicitHeight: 26
    leftPadding: checkable ? 40 : 6
    rightPadding: sub_menu ? 24 : 6
    font.pixelSize: 12
    checkable: check_entry
    checked: mark
    highlighted: current && enabled
    hoverEnabled: true

    onHoveredChanged: {
        if (hovered && Window.window && Window.window.entry_hovered)
            Window.window.entry_hovered(entry)
    }
    onTriggered: {
        if (check_entry)
            entry.checked = Qt.binding(function () { return entry.mark })
        if (sub_menu) {
            if (Window.window && Window.window.open_entry)
                Window.window.open_entry(entry, false)
            return
        }
        if (Window.window && Window.window.close_all)
            Window.window.close_all()
        entry.activated()
    }

    // The check mark shows on a checked entry only; the entries that can have one keep its room.
    indicator: Text {
        x: 6
        width: 28
        height: entry.height
        visible: entry.checked
        text: "\u2713"
        font.pixelSize: 20
        font.bold: true
        color: entry.label_colour
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    // The standard style's own arrow, in the entry's colour.
    arrow: ColorImage {
        x: entry.width - width - 6
        y: (entry.height - height) / 2
        visible: entry.sub_menu !== null
        source: "qrc:/qt-project.org/imports/QtQuick/Controls/Basic/images/arrow-indicator.png"
        color: entry.label_colour
    }

    contentItem: Text {
        id: label
        text: entry.text
        font: entry.font
        color: entry.label_colour
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
    }

    background: Rectangle {
        x: 1
        y: 1
        width: entry.width - 2
        height: entry.height - 2
        color: entry.highlighted ? AppTheme.accent : "transparent"
    }
}
