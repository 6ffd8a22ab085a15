import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The countdown before the power action that follows the last download: the action, the seconds
// left as a number and a shrinking bar, and "Now" and "Stop". It counts nothing itself.
Window {
    id: window

    required property var view
    readonly property bool is_dark: AppTheme.dark
    readonly property real inner_width: width - 36

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    title: "Yorv Download"
    color: AppTheme.pick("#F4F6FB", "#050A18", "#E8F1FB", "#0A0718")
    flags: Qt.Dialog | (view.keep_on_top ? Qt.WindowStaysOnTopHint : 0)
    width: Math.max(420, layout.implicitWidth + 36)
    height: layout.implicitHeight + 36
    minimumWidth: 420
    minimumHeight: layout.implicitHeight + 36

    onClosing: (close) => {
        close.accepted = false
        window.view.close_requested()
    }

    DialogRoot {
        anchors.fill: parent
        default_button: stop_button
        cancel_button: stop_button
        color: window.color

        ColumnLayout {
            id: layout
            anchors.fill: parent
            anchors.margins: 18
            spacing: 12

            Text {
                horizontalAlignment: Text.AlignLeft
                objectName: "heading"
                Layout.preferredWidth: window.inner_width
                text: window.t("All downloads are finished.", "انتهت كل التحميلات.")
                font.pixelSize: 14
                font.weight: 700
                color: window.is_dark ? "#22C98A" : "#1F9D55"
                wrapMode: Text.WordWrap
            }

            FieldCaption {
                objectName: "sentence"
                Layout.preferredWidth: window.inner_width
                wrapMode: Text.WordWrap
                text: window.t("Yorv Download will {} in {} seconds.", "سيقوم Yorv Download بـ{} خلال {} ثانية.")
                      .replace("{}", window.view.action_text)
                      .replace("{}", String(window.view.seconds_left))
            }

            Rectangle {
                objectName: "track"
                Layout.preferredWidth: window.inner_width
                Layout.preferredHeight: 10
                radius: 5
                color: window.is_dark ? "#16203A" : "#E6E6E6"

                Rectangle {
                    objectName: "fill"
                    height: parent.height
                    radius: 5
                    color: window.is_dark ? "#F7A93B" : "#E08A00"
                    width: window.view.total_seconds < 1 ? 0
                           : Math.max(0, Math.min(1, window.view.seconds_left / window.view.total_seconds)) * window.inner_width
                    Behavior on width { NumberAnimation { duration: 900; easing.type: Easing.Linear } }
                }
            }

            RowLayout {
                Layout.preferredWidth: window.inner_width
                spacing: 8
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "now"
                    Layout.minimumWidth: 32
                    text: window.t("Now", "الآن")
                    onClicked: window.view.now_clicked()
                }
                DefaultButton {
                    id: stop_button
                    objectName: "stop"
                    Layout.minimumWidth: 32
                    text: window.t("Stop", "إيقاف")
                    focus: true
                    onClicked: window.view.stop_clicked()
                }
            }
        }
    }
}
