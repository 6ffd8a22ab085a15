import QtQuick
import QtQuick.Controls.Basic

// The lower part of a progress window: a strip that draws what each connection has fetched from
// its start, with a mark at each start, and a list with one line per connection.
Item {
    id: view_root

    // A list model of connection rows (start_fraction, end_fraction, number_text, ...).
    property var rows: null

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    implicitWidth: 540
    implicitHeight: caption.implicitHeight + 190

    Text {
        id: caption
        objectName: "connections_caption"
        y: 8
        width: 540
        text: view_root.t("Start positions and download progress by connections", "مواضع البدء وتقدّم التحميل لكل اتصال")
        font.pixelSize: 11
        color: AppTheme.text_muted
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Rectangle {
        id: strip
        objectName: "connection_strip"
        y: caption.y + caption.implicitHeight + 6
        width: 540
        height: 20
        color: AppTheme.panel_background
        border.width: 1
        border.color: AppTheme.border
        clip: true

        Repeater {
            model: view_root.rows
            Rectangle {
                required property real start_fraction
                required property real end_fraction
                x: start_fraction * 538 + 1
                y: 1
                width: Math.max(0, (end_fraction - start_fraction) * 538)
                height: 18
                visible: width > 0
                color: AppTheme.accent
            }
        }
        Repeater {
            model: view_root.rows
            Rectangle {
                required property real start_fraction
                x: start_fraction * 538 + 1
                y: 0
                width: 1
                height: 20
                color: AppTheme.danger
            }
        }
    }

    Rectangle {
        id: table
        objectName: "table_frame"
        y: strip.y + 20 + 6
        width: 540
        height: 150
        color: AppTheme.panel_background
        border.width: 1
        border.color: AppTheme.border

        Rectangle {
            x: 1
            y: 1
            width: 538
            height: 22
            gradient: Gradient {
                GradientStop { position: 0; color: AppTheme.gradient_top }
                GradientStop { position: 1; color: AppTheme.gradient_bottom }
            }
            ColumnHeader { x: 0; width: 34; text: view_root.t("N.", "رقم") }
            ColumnHeader { x: 34; width: 110; text: view_root.t("Downloaded", "تم تحميل") }
            ColumnHeader { x: 144; width: 394; text: view_root.t("Info", "معلومات") }
        }

        ListView {
            id: list
            objectName: "connection_list"
            x: 1
            y: 23
            width: 538
            height: 126
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: view_root.rows
            Accessible.name: "vertical"
            ScrollBar.vertical: ScrollBar {
                id: bar
                policy: ScrollBar.AsNeeded
            }
            delegate: ConnectionListRow {
                required property var model
                width: list.width - (bar.visible ? bar.width : 0)
                number_text: model.number_text
                downloaded_text: model.downloaded_text
                state_text: model.state_text
                speed_text: model.speed_text
                active: model.active
            }
        }
    }
}
