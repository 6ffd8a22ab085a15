import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// One of the fourteen usage tips with its counter, "Next tip", "Close" and the box that turns the
// tip at start-up on and off.
Window {
    id: window

    required property var view
    readonly property bool dark: AppTheme.dark

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    title: t("Tip of the day", "نصيحة اليوم")
    color: AppTheme.pick("#F4F6FB", "#050A18", "#E8F1FB", "#0A0718")
    flags: Qt.Dialog | (view.keep_on_top ? Qt.WindowStaysOnTopHint : 0)
    minimumWidth: 450
    minimumHeight: 160
    width: 490
    height: Math.max(180, layout.implicitHeight + 32)

    onClosing: (close) => {
        close.accepted = false
        window.view.close_requested()
    }

    DialogRoot {
        anchors.fill: parent
        default_button: close_button
        cancel_button: close_button
        color: window.color

        ColumnLayout {
            id: layout
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 14

                Rectangle {
                    objectName: "badge"
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 44
                    radius: 22
                    color: "transparent"
                    // The 135-degree gradient from violet to blue.
                    Canvas {
                        anchors.fill: parent
                        antialiasing: true
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            const g = ctx.createLinearGradient(0, 0, 44, 44)
                            g.addColorStop(0, "#8B5CF6")
                            g.addColorStop(1, "#2563EB")
                            ctx.fillStyle = g
                            ctx.beginPath()
                            ctx.arc(22, 22, 22, 0, 2 * Math.PI)
                            ctx.fill()
                        }
                    }
                    NamedIcon {
                        x: 10
                        y: 10
                        width: 24
                        height: 24
                        name: "bulb"
                        icon_color: "#FFFFFFFF"
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: 6

                    Text {
                        horizontalAlignment: Text.AlignLeft
                        text: window.t("Did you know…", "هل تعلم…")
                        font.pixelSize: 14
                        font.weight: 700
                        color: AppTheme.pick("#1B1F24", "#EAF0FF", "#13243A", "#ECE9F6")
                    }
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        objectName: "tip"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumHeight: 60
                        text: window.view.tip_text
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        color: AppTheme.pick("#1B1F24", "#EAF0FF", "#13243A", "#ECE9F6")
                    }
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        objectName: "counter"
                        text: window.view.tip_counter
                        font.pixelSize: 11
                        color: AppTheme.pick("#5F6B78", "#8697BB", "#557090", "#A59FC0")
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                CheckBox {
                    objectName: "show_at_startup"
                    text: window.t("Show tips at startup", "إظهار النصائح عند البدء")
                    checked: window.view.show_at_startup
                    onToggled: {
                        window.view.show_at_startup = checked
                        window.view.show_at_startup_toggled(checked)
                    }
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "next"
                    text: window.t("Next tip", "النصيحة التالية")
                    focus: true
                    onClicked: window.view.next_tip_clicked()
                }
                Button {
                    id: close_button
                    objectName: "close"
                    text: window.t("Close", "إغلاق")
                    onClicked: window.view.close_clicked()
                }
            }
        }
    }
}
