import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The queue's options: files at the same time, retries, the folder of all its files, and opening each
// file when it has finished. Every value is the view object's.
Item {
    id: tab

    required property var view

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    implicitWidth: column.implicitWidth + 24
    implicitHeight: column.implicitHeight + 24

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: tab.width - 24
        spacing: 10

        SentenceRow {
            objectName: "parallel_row"
            spacing: 8
            FieldCaption { text: tab.t("Download", "تحميل") }
            NumberBox {
                objectName: "max_parallel"
                Layout.minimumWidth: 128
                Layout.minimumHeight: 30
                from: 1
                to: 32
                number: tab.view.max_parallel
                Accessible.name: tab.t("Download", "تحميل")
                onNumber_edited: (value) => tab.view.max_parallel = value
            }
            FieldCaption { text: tab.t("files at the same time", "ملفات في نفس الوقت") }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            FieldCaption { text: tab.t("Number of retries for each file if downloading failed", "عدد المحاولات لكل ملف إذا فشل التحميل") }
            NumberBox {
                objectName: "retries"
                Layout.minimumWidth: 128
                Layout.minimumHeight: 30
                from: 0
                to: 50
                number: tab.view.retries
                Accessible.name: tab.t("Number of retries for each file if downloading failed", "عدد المحاولات لكل ملف إذا فشل التحميل")
                onNumber_edited: (value) => tab.view.retries = value
            }
            Item { Layout.fillWidth: true }
        }

        FieldCaption {
            Layout.fillWidth: true
            text: tab.t("Save all files of this queue to", "حفظ كل ملفات هذه القائمة في")
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            MenuTextField {
                objectName: "folder"
                Layout.fillWidth: true
                Layout.minimumWidth: 160
                Layout.minimumHeight: 32
                placeholderText: tab.t("automatic (by file type)", "تلقائي (حسب نوع الملف)")
                text: tab.view.folder
                Accessible.name: tab.t("Save all files of this queue to", "حفظ كل ملفات هذه القائمة في")
                onTextChanged: if (tab.view.folder !== text) tab.view.folder = text
            }
            Button {
                objectName: "choose_folder_button"
                // An assistive tool's press does what a click does.
                Accessible.onPressAction: if (enabled) clicked()
                Layout.minimumWidth: 32
                Layout.preferredWidth: 40
                Layout.minimumHeight: 32
                text: "…"
                Accessible.name: tab.t("Choose a folder", "اختيار مجلد")
                onClicked: tab.view.choose_folder_clicked()
            }
        }

        CheckBox {
            objectName: "open_when_done"
            Layout.fillWidth: true
            text: tab.t("Open each file when it has finished downloading", "فتح كل ملف عند انتهاء تحميله")
            checked: tab.view.open_when_done
            // An assistive tool ticks the box as a click does, so that the change is reported.
            Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
            Accessible.onPressAction: if (enabled) { toggle(); toggled() }
            onToggled: {
                tab.view.open_when_done = checked
                checked = Qt.binding(() => tab.view.open_when_done)
            }
        }
    }
}
