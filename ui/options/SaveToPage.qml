import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The Save To page: the main download folder, sorting by category, and the folder of the parts while a
// file downloads. Every value lives on `root`, the view object.
Item {
    id: page

    required property var root

    implicitHeight: column.implicitHeight + 28

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: page.width - 28
        spacing: 8

        FieldCaption { text: page.t("Main download folder", "مجلد التحميل الرئيسي") }
        RowLayout {
            spacing: 6
            MenuTextField {
                objectName: "download_dir_field"
                Layout.fillWidth: true
                Layout.minimumWidth: 160
                Layout.minimumHeight: 32
                selectByMouse: true
                text: page.root.download_dir
                onTextEdited: page.root.download_dir = text
                Accessible.name: page.t("Main download folder", "مجلد التحميل الرئيسي")
            }
            Button {
                objectName: "download_dir_button"
                text: page.t("Browse…", "استعراض…")
                Layout.minimumHeight: 32
                onClicked: page.root.browse("download")
            }
        }
        CheckBox {
            Layout.preferredHeight: 28
            objectName: "category_folders_box"
            Layout.fillWidth: true
            text: page.t("Sort files into folders by category (Video, Music, Programs, Compressed, Documents, Images…)",
                         "ترتيب الملفات في مجلدات حسب التصنيف (فيديو، موسيقى، برامج، مضغوطة، مستندات، صور…)")
            checked: page.root.category_folders
            onToggled: page.root.category_folders = checked
        }
        SmallNote {
            Layout.fillWidth: true
            text: page.t("Each category's own folder and file types: right click it in the sidebar > Properties.",
                         "مجلد كل تصنيف وأنواع ملفاته: كليك يمين عليه في الشريط الجانبي > الخصائص.")
        }
        Button {
            objectName: "clear_category_folders_button"
            Layout.fillWidth: true
            text: page.t("Forget remembered category paths", "نسيان مسارات التصنيفات المحفوظة")
            onClicked: page.root.clear_category_folders()
        }
        OptionsDivider {}
        FieldCaption { text: page.t("Temporary folder (parts while downloading)", "المجلد المؤقت (الأجزاء أثناء التحميل)") }
        RowLayout {
            spacing: 6
            MenuTextField {
                objectName: "temp_dir_field"
                Layout.fillWidth: true
                Layout.minimumWidth: 160
                Layout.minimumHeight: 32
                selectByMouse: true
                placeholderText: page.t("next to the file (default)", "بجانب الملف (افتراضي)")
                text: page.root.temp_dir
                onTextEdited: page.root.temp_dir = text
                Accessible.name: page.t("Temporary folder (parts while downloading)", "المجلد المؤقت (الأجزاء أثناء التحميل)")
            }
            Button {
                objectName: "temp_dir_button"
                text: page.t("Browse…", "استعراض…")
                Layout.minimumHeight: 32
                onClicked: page.root.browse("temp")
            }
        }
        SmallNote {
            Layout.fillWidth: true
            text: page.t("Tip: a temporary folder on another drive than the download folder makes joining the parts faster.",
                         "نصيحة: وضع المجلد المؤقت على قرص غير قرص التحميل يجعل تجميع الأجزاء أسرع.")
        }
    }
}
