import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// Helps the user load the browser extension: one tile per known browser, the extension folder's
// path, and after a click the steps to take in that browser.
Window {
    id: window

    required property var view

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    title: t("Add Yorv Download to your browser", "إضافة Yorv Download إلى متصفحك")
    color: AppTheme.pick("#F4F6FB", "#050A18", "#E8F1FB", "#0A0718")
    flags: Qt.Dialog | (view.keep_on_top ? Qt.WindowStaysOnTopHint : 0)
    width: Math.max(720, layout.implicitWidth + 32)
    height: layout.implicitHeight + 32
    minimumWidth: Math.max(560, layout.Layout.minimumWidth + 32)
    minimumHeight: layout.implicitHeight + 32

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

            Text {
                horizontalAlignment: Text.AlignLeft
                objectName: "caption"
                text: window.t("Click your browser:", "اضغط على متصفحك:")
                font.pixelSize: 14
                font.weight: 700
                color: AppTheme.pick("#1B1F24", "#EAF0FF", "#13243A", "#ECE9F6")
            }

            RowLayout {
                objectName: "tiles"
                Layout.fillWidth: true
                spacing: 12

                Repeater {
                    model: window.view.browsers
                    BrowserRow {
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        Layout.minimumWidth: 100
                        Layout.preferredHeight: 150
                        name: modelData.name
                        hint: modelData.hint
                        brand_color: modelData.brand_color
                        installed: modelData.installed
                        onClicked: window.view.browser_clicked(index)
                    }
                }
            }

            Text {
                horizontalAlignment: Text.AlignLeft
                objectName: "folder"
                Layout.fillWidth: true
                text: window.view.folder_path
                font.pixelSize: 11
                elide: Text.ElideMiddle
                color: AppTheme.pick("#5F6B78", "#8697BB", "#557090", "#A59FC0")
            }

            StepTwoPanel {
                objectName: "step_two"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                visible: window.view.status_text.length > 0
                text: window.view.status_text
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Button {
                    objectName: "copy"
                    Layout.minimumHeight: 32
                    text: window.t("Copy folder path", "نسخ مسار المجلد")
                    onClicked: window.view.copy_folder_path_clicked()
                }
                Button {
                    objectName: "open_folder"
                    Layout.minimumHeight: 32
                    text: window.t("Open folder", "فتح المجلد")
                    onClicked: window.view.open_folder_clicked()
                }
                Item { Layout.fillWidth: true }
                Button {
                    id: close_button
                    objectName: "close"
                    Layout.minimumHeight: 32
                    text: window.t("Close", "إغلاق")
                    onClicked: window.view.close_clicked()
                }
            }
        }
    }
}
