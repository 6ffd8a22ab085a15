import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The File Types page: the file types taken from the browser, the sites and addresses left to it, and the
// "Download this video" panel. Every value lives on `root`, the view object.
Item {
    id: page

    required property var root

    implicitHeight: column.implicitHeight + 28

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 8

        FieldCaption {
            Layout.fillWidth: true
            text: page.t("Automatically start downloading these file types (from the browser):",
                         "بدء تحميل أنواع الملفات هذه تلقائياً (من المتصفح):")
            wrapMode: Text.WordWrap
        }
        ScrollView {
            background: Rectangle {
                color: AppTheme.field_background
                border.width: 1
                border.color: AppTheme.border
            }
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 80
            Layout.preferredHeight: 80
            MultiLineField {
                objectName: "capture_exts_field"
                font.pixelSize: 12
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                text: page.root.capture_exts
                onTextChanged: if (text !== page.root.capture_exts) page.root.capture_exts = text
                Accessible.name: page.t("File types", "أنواع الملفات")
            }
        }
        RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: "default_exts_button"
                text: page.t("Default", "الافتراضي")
                onClicked: page.root.default_capture_exts()
            }
        }
        FieldCaption {
            Layout.fillWidth: true
            text: page.t("Don't start downloading automatically from these sites:",
                         "عدم بدء التحميل تلقائياً من هذه المواقع:")
            wrapMode: Text.WordWrap
        }
        MenuTextField {
            objectName: "skip_sites_field"
            Layout.fillWidth: true
            Layout.minimumHeight: 32
            selectByMouse: true
            placeholderText: "*.updates.example.com  downloads.example.org"
            text: page.root.skip_sites
            onTextEdited: page.root.skip_sites = text
        }
        FieldCaption {
            Layout.fillWidth: true
            text: page.t("Don't start downloading these addresses (one per line, * allowed):",
                         "عدم بدء تحميل هذه الروابط (رابط في كل سطر، * مسموح):")
            wrapMode: Text.WordWrap
        }
        ScrollView {
            background: Rectangle {
                color: AppTheme.field_background
                border.width: 1
                border.color: AppTheme.border
            }
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 60
            Layout.preferredHeight: 80
            MultiLineField {
                objectName: "skip_addresses_field"
                font.pixelSize: 12
                selectByMouse: true
                text: page.root.skip_addresses
                onTextChanged: if (text !== page.root.skip_addresses) page.root.skip_addresses = text
                Accessible.name: page.t("Addresses", "الروابط")
            }
        }
        OptionsDivider {}
        CheckBox {
            Layout.preferredHeight: 28
            objectName: "panel_enabled_box"
            text: page.t("Show the \"Download this video\" panel on web players",
                         "إظهار زر \"تحميل هذا الفيديو\" على مشغلات الفيديو")
            checked: page.root.panel_enabled
            onToggled: page.root.panel_enabled = checked
        }
        RowLayout {
            spacing: 8
            FieldCaption { text: page.t("Don't show it on these sites", "عدم إظهاره في هذه المواقع"); Layout.fillHeight: true }
            MenuTextField {
                objectName: "panel_skip_sites_field"
                Layout.fillWidth: true
                Layout.minimumWidth: 160
                Layout.minimumHeight: 32
                selectByMouse: true
                enabled: page.root.panel_enabled
                text: page.root.panel_skip_sites
                onTextEdited: page.root.panel_skip_sites = text
            }
        }
        RowLayout {
            spacing: 8
            FieldCaption { text: page.t("Smallest video (KB)", "أصغر فيديو (كيلوبايت)"); Layout.fillHeight: true }
            NumberBox {
                objectName: "panel_min_video_box"
                Layout.preferredWidth: 110
                Layout.minimumWidth: 110
                Layout.maximumWidth: 110
                from: 0
                to: 100000
                enabled: page.root.panel_enabled
                number: page.root.panel_min_video_kb
                onNumber_edited: (value) => page.root.panel_min_video_kb = value
            }
            FieldCaption { text: page.t("Smallest audio (KB)", "أصغر صوت (كيلوبايت)"); Layout.fillHeight: true }
            NumberBox {
                objectName: "panel_min_audio_box"
                Layout.preferredWidth: 110
                Layout.minimumWidth: 110
                Layout.maximumWidth: 110
                from: 0
                to: 100000
                enabled: page.root.panel_enabled
                number: page.root.panel_min_audio_kb
                onNumber_edited: (value) => page.root.panel_min_audio_kb = value
            }
            Item { Layout.fillWidth: true }
        }
    }
}
