import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window

// "Refresh download address": a download waits for a fresh address, from the browser or pasted here.
Window {
    id: dialog

    required property var view
    readonly property bool dark_theme: AppTheme.dark

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    title: t("Refresh download address", "تحديث رابط التحميل")
    visible: view.shown
    flags: Qt.Dialog | (view.keep_on_top ? Qt.WindowStaysOnTopHint : 0)
    width: 520
    minimumWidth: column.Layout.minimumWidth + 32
    height: column.implicitHeight + 32
    minimumHeight: column.implicitHeight + 32
    color: AppTheme.window_background

    onClosing: (close) => {
        close.accepted = false
        dialog.view.close_requested()
    }

    Connections {
        target: dialog.view
        function onRaise_requested() {
            dialog.raise()
            dialog.requestActivate()
        }
    }

    DialogRoot {
        anchors.fill: parent
        default_button: use_button
        cancel_button: stop_button

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 10

            Text {
                objectName: "file_name_text"
                Layout.fillWidth: true
                text: dialog.view.file_name
                font.weight: 700
                color: AppTheme.accent
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            FieldCaption {
                objectName: "steps_caption"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: dialog.t("1. Open the web page where you got this file.\n2. Click the download link there again (or start the video).\n3. Yorv Download takes the new address and continues from where it stopped.",
                               "1. افتح صفحة الويب التي حصلت منها على هذا الملف.\n2. اضغط رابط التحميل هناك مرة أخرى (أو شغّل الفيديو).\n3. يأخذ Yorv Download الرابط الجديد ويكمل من حيث توقف.")
            }
            RowLayout {
                objectName: "page_row"
                visible: dialog.view.page_address !== ""
                Layout.fillWidth: true
                spacing: 8
                Text {
                    objectName: "page_text"
                    Layout.fillWidth: true
                    text: dialog.view.page_address
                    font.pixelSize: 11
                    color: AppTheme.text_muted
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    Accessible.name: text
                }
                Button {
                    objectName: "open_page_button"
                    // An assistive tool's press does what a click does.
                    Accessible.onPressAction: if (enabled) clicked()
                    Accessible.name: text
                    text: dialog.t("Open the page", "فتح الصفحة")
                    onClicked: dialog.view.open_page()
                }
            }
            SmallNote {
                objectName: "waiting_note"
                Layout.fillWidth: true
                text: dialog.view.waiting ? dialog.t("Waiting for the new address from the browser…",
                                                     "في انتظار الرابط الجديد من المتصفح…") : ""
            }
            FieldCaption {
                objectName: "paste_caption"
                Layout.fillWidth: true
                text: dialog.t("Or paste the new address here:", "أو الصق الرابط الجديد هنا:")
            }
            RowLayout {
                objectName: "address_row"
                Layout.fillWidth: true
                spacing: 6
                MenuTextField {
                    objectName: "address_field"
                    Accessible.name: dialog.t("Or paste the new address here:", "أو الصق الرابط الجديد هنا:")
                    Layout.fillWidth: true
                    Layout.minimumHeight: 32
                    placeholderText: "https://…"
                    text: dialog.view.address_text
                    horizontalAlignment: TextInput.AlignLeft
                    // Every change of the text reaches the view, also one an assistive tool makes.
                    onTextChanged: if (dialog.view.address_text !== text) dialog.view.address_text = text
                }
                Button {
                    id: use_button
                    objectName: "use_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    Accessible.name: text
                    Layout.minimumHeight: 32
                    enabled: dialog.view.address_text !== ""
                    text: dialog.t("Use it", "استخدامه")
                    onClicked: dialog.view.use_address()
                }
            }
            RowLayout {
                objectName: "stop_row"
                Layout.alignment: Qt.AlignRight
                Button {
                    id: stop_button
                    objectName: "stop_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    Accessible.name: text
                    Layout.minimumHeight: 32
                    text: dialog.t("Stop waiting", "إيقاف الانتظار")
                    onClicked: dialog.view.stop_waiting()
                }
            }
        }
    }
}
