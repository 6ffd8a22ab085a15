import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The About window: logo, name, version, the project's channel as a link and two buttons, the
// toolkit's own line, and Close.
Window {
    id: window

    required property var view

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    title: t("About Yorv Download", "حول Yorv Download")
    color: AppTheme.pick("#f4f6fb", "#050a18", "#e8f1fb", "#0a0718")
    flags: Qt.Dialog | (view.keep_on_top ? Qt.WindowStaysOnTopHint : 0)
    minimumWidth: 420
    width: 420
    height: layout.implicitHeight + 44
    minimumHeight: layout.implicitHeight + 44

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
            anchors.margins: 22
            spacing: 10

            Image {
                objectName: "logo"
                source: "qrc:/Yorv/Ui/app_icon.png"
                Layout.preferredWidth: 72
                Layout.preferredHeight: 72
                Layout.maximumWidth: 72
                Layout.maximumHeight: 72
                sourceSize.width: 144
                sourceSize.height: 144
                smooth: true
            }
            Text {
                horizontalAlignment: Text.AlignLeft
                objectName: "name"
                Layout.fillWidth: true
                text: "Yorv Download"
                font.pixelSize: 20
                font.weight: 700
                color: AppTheme.pick("#1b1f24", "#eaf0ff", "#13243a", "#ece9f6")
            }
            Text {
                horizontalAlignment: Text.AlignLeft
                objectName: "version"
                Layout.fillWidth: true
                text: window.t("Version {}", "الإصدار {}").replace("{}", window.view.version)
                font.pixelSize: 12
                color: AppTheme.pick("#5f6b78", "#8697bb", "#557090", "#a59fc0")
            }
            Text {
                horizontalAlignment: Text.AlignLeft
                objectName: "link"
                Layout.fillWidth: true
                visible: window.view.channel_address.length > 0
                text: window.view.channel_address
                font.pixelSize: 13
                color: AppTheme.pick("#1f6feb", "#3d7bff", "#1565c0", "#7c5cff")
                elide: Text.ElideRight
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: window.view.open_link(window.view.channel_address)
                }
            }
            RowLayout {
                spacing: 10
                Button {
                    objectName: "youtube"
                    Layout.minimumWidth: 32
                    visible: window.view.channel_address.length > 0
                    text: "YouTube"
                    onClicked: window.view.open_link(window.view.channel_address)
                }
                Button {
                    objectName: "facebook"
                    Layout.minimumWidth: 32
                    visible: window.view.social_address.length > 0
                    text: "Facebook"
                    onClicked: window.view.open_link(window.view.social_address)
                }
            }
            Text {
                horizontalAlignment: Text.AlignLeft
                objectName: "toolkit"
                Layout.fillWidth: true
                text: "Made with Qt " + window.view.qt_version
                font.pixelSize: 11
                color: AppTheme.pick("#5f6b78", "#8697bb", "#557090", "#a59fc0")
            }
            Item { Layout.fillHeight: true }
            Button {
                id: close_button
                objectName: "close"
                Layout.alignment: Qt.AlignRight
                text: window.t("Close", "إغلاق")
                focus: true
                onClicked: window.view.close_clicked()
            }
        }
    }
}
