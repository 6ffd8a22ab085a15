import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The window that announces one finished download: the file, its address, size and place, and
// four actions. Everything comes from the view object; every click raises one of its callbacks.
Window {
    id: window

    required property var view

    function t(en, ar) { return AppLanguage.pick(en, ar) }
    function col(light, dark, ocean, midnight) { return AppTheme.pick(light, dark, ocean, midnight) }

    title: t("Download complete", "اكتمل التحميل")
    color: col("#F4F6FB", "#050A18", "#E8F1FB", "#0A0718")
    flags: Qt.Dialog | (view.keep_on_top ? Qt.WindowStaysOnTopHint : 0)
    width: Math.max(520, layout.implicitWidth + 32)
    height: layout.implicitHeight + 32
    minimumWidth: 420
    minimumHeight: layout.implicitHeight + 32

    onClosing: (close) => {
        close.accepted = false
        window.view.close_requested()
    }

    DialogRoot {
        anchors.fill: parent
        default_button: open_button
        cancel_button: close_button
        color: window.color

        ColumnLayout {
            id: layout
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8

                Text {
                    horizontalAlignment: Text.AlignLeft
                    objectName: "heading"
                    text: window.t("Download complete", "اكتمل التحميل")
                    font.pixelSize: 15
                    font.weight: 700
                    color: window.col("#1F9D55", "#22C98A", "#1F9D55", "#22C98A")
                }

                FileIconHeader {
                    Layout.fillWidth: true
                    kind: window.view.file_kind
                    text: window.view.display_name
                }

                GridLayout {
                    Layout.fillWidth: true
                    columns: 2
                    rowSpacing: 6
                    columnSpacing: 6

                    Text {
                        horizontalAlignment: Text.AlignLeft
                        text: window.t("Address", "الرابط")
                        font.pixelSize: 12
                        color: window.col("#5F6B78", "#8697BB", "#557090", "#A59FC0")
                    }
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        objectName: "address"
                        Layout.fillWidth: true
                        text: window.view.address
                        font.pixelSize: 11
                        elide: Text.ElideMiddle
                        color: window.col("#1F6FEB", "#3D7BFF", "#1565C0", "#7C5CFF")
                    }
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        text: window.t("File size", "حجم الملف")
                        font.pixelSize: 12
                        color: window.col("#5F6B78", "#8697BB", "#557090", "#A59FC0")
                    }
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        objectName: "size"
                        Layout.fillWidth: true
                        text: window.view.size_text
                        font.pixelSize: 12
                        color: window.col("#1B1F24", "#EAF0FF", "#13243A", "#ECE9F6")
                    }
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        text: window.t("Saved as", "تم الحفظ باسم")
                        font.pixelSize: 12
                        color: window.col("#5F6B78", "#8697BB", "#557090", "#A59FC0")
                    }
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        objectName: "saved_as"
                        Layout.fillWidth: true
                        text: window.view.saved_as
                        font.pixelSize: 11
                        elide: Text.ElideMiddle
                        color: window.col("#1B1F24", "#EAF0FF", "#13243A", "#ECE9F6")
                    }
                }

                CheckBox {
                    objectName: "dont_show_again"
                    text: window.t("Don't show this again", "لا تظهر هذا مرة أخرى")
                    checked: window.view.dont_show_again
                    onToggled: window.view.dont_show_again = checked
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                DefaultButton {
                    id: open_button
                    objectName: "open"
                    text: window.t("Open", "فتح")
                    focus: true
                    onClicked: window.view.open_file_clicked()
                }
                Button {
                    objectName: "open_with"
                    text: window.t("Open with…", "فتح باستخدام…")
                    onClicked: window.view.open_with_clicked()
                }
                Button {
                    objectName: "open_folder"
                    text: window.t("Open folder", "فتح المجلد")
                    onClicked: window.view.open_folder_clicked()
                }
                Item { Layout.fillWidth: true }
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
