import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The batch dialog's "List of links" tab: the links, one per line, and a paste button. The text lives on
// the view object; the application splits and checks it.
ColumnLayout {
    id: tab

    required property var view

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    spacing: 6

    Text {
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
        Layout.preferredWidth: 200
        wrapMode: Text.WordWrap
        color: AppTheme.text
        text: tab.t("Paste the links, one per line. They download one after another in the queue you choose.",
                    "الصق الروابط، رابط في كل سطر. ستُحمَّل واحداً تلو الآخر في القائمة التي تختارها.")
    }
    ScrollView {
        implicitWidth: 200
        implicitHeight: 200
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 200
        MultiLineField {
            id: links_area
            objectName: "links_text"
            font.pixelSize: 12
            wrapMode: TextEdit.NoWrap
            selectByMouse: true
            text: tab.view.links_text
            color: AppTheme.text
            Accessible.name: tab.t("List of links", "قائمة روابط")
            background: Rectangle {
                color: AppTheme.field_background
                border.width: 1
                border.color: AppTheme.border
            }
            onTextChanged: if (text !== tab.view.links_text) tab.view.links_text = text
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Button {
            objectName: "paste_button"
            Layout.minimumHeight: 32
            text: tab.t("Paste from clipboard", "لصق من الحافظة")
            onClicked: tab.view.paste_clicked()
        }
        Item { Layout.fillWidth: true }
    }
}
