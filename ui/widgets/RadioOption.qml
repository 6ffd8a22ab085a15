import QtQuick

// One choice of a group of exclusive options. The page sets `checked` of every option from its
// own state; a click only reports itself, and so do Space and Return while Tab has brought the
// keyboard to the option (a thin accent frame shows it).
Item {
    id: option

    property string text: ""
    property bool checked: false
    signal clicked

    implicitWidth: 20 + caption.implicitWidth
    implicitHeight: 22
    activeFocusOnTab: true

    Keys.onPressed: (event) => {
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        event.accepted = true
        if (!event.isAutoRepeat)
            option.clicked()
    }

    MouseArea {
        objectName: "touch"
        width: option.width
        height: 22
        enabled: option.enabled
        onClicked: option.clicked()
    }

    Rectangle {
        id: mark
        objectName: "mark"
        x: 0
        y: 4
        width: 14
        height: 14
        radius: 7
        border.width: 1
        border.color: option.checked ? AppTheme.accent : AppTheme.text_muted
        color: AppTheme.field_background

        Loader {
            objectName: "dot"
            x: 3.5
            y: 3.5
            active: option.checked
            sourceComponent: Rectangle {
                width: 7
                height: 7
                radius: 3.5
                color: AppTheme.accent
            }
        }
    }

    Text {
        id: caption
        objectName: "caption"
        x: 20
        height: 22
        width: implicitWidth
        text: option.text
        font.pixelSize: 12
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        color: option.enabled ? AppTheme.text : AppTheme.text_muted
        Accessible.role: Accessible.RadioButton
        Accessible.name: option.text
        Accessible.checkable: true
        Accessible.checked: option.checked
        Accessible.onPressAction: if (option.enabled) option.clicked()
    }

    Rectangle {
        objectName: "focus_frame"
        x: -3
        y: 1
        width: option.width + 6
        height: 20
        radius: 3
        color: "transparent"
        border.width: 1
        border.color: AppTheme.accent
        visible: option.activeFocus
    }
}
