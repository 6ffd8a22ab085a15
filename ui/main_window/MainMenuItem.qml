import QtQuick
import QtQuick.Controls.Basic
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
    signal activated()

    width: parent ? parent.width : implicitWidth
    implicitWidth: leftPadding + label.implicitWidth + rightPadding
    implicitHeight: 26
    leftPadding: 30
    rightPadding: 24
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

    indicator: Rectangle {
        x: 8
        y: (entry.height - height) / 2
        width: 14
        height: 14
        visible: entry.checkable
        color: "transparent"
        border.width: 1
        border.color: AppTheme.text_muted
        opacity: entry.enabled ? 1.0 : 0.4
        Text {
            anchors.centerIn: parent
            visible: entry.checked
            text: "\u2713"
            font.pixelSize: 11
            color: AppTheme.text
        }
    }

    arrow: Text {
        x: entry.width - width - 8
        y: (entry.height - height) / 2
        visible: entry.sub_menu !== null
        // The mark left to right, so that an Arabic window does not turn it round.
        text: "\u200E\u203A"
        font.pixelSize: 14
        color: entry.enabled ? AppTheme.text : AppTheme.text_muted
    }

    contentItem: Text {
        id: label
        text: entry.text
        font: entry.font
        color: entry.enabled ? AppTheme.text : AppTheme.text_muted
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
    }

    background: Rectangle {
        color: entry.highlighted ? AppTheme.hover : "transparent"
    }
}
