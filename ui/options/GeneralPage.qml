import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The General page: language, theme, start and tray behaviour, the clipboard, double click and the
// browser's keys and port. Every value lives on `root`, the view object.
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

        RowLayout {
            spacing: 8
            FieldCaption { text: page.t("Language", "اللغة"); Layout.fillHeight: true }
            ChoiceBox {
                Layout.preferredHeight: 32
                objectName: "language_box"
                Layout.preferredWidth: 200
                model: ["English", "العربية"]
                chosen: page.root.language_index
                onChosen_edited: (index) => page.root.language_index = index
            }
            Item { Layout.fillWidth: true }
        }
        RowLayout {
            spacing: 8
            FieldCaption { text: page.t("Theme", "المظهر"); Layout.fillHeight: true }
            ChoiceBox {
                Layout.preferredHeight: 32
                objectName: "theme_box"
                Layout.preferredWidth: 200
                model: [page.t("Light", "فاتح"), page.t("Dark", "داكن"), page.t("Ocean blue", "أزرق المحيط"),
                        page.t("Midnight purple", "بنفسجي ليلي")]
                chosen: page.root.theme
                onChosen_edited: (index) => page.root.theme = index
            }
            Item { Layout.fillWidth: true }
        }
        CheckBox {
            Layout.preferredHeight: 24
            objectName: "launch_at_startup_box"
            text: page.t("Launch Yorv Download when I log in", "تشغيل Yorv Download عند تسجيل الدخول")
            checked: page.root.launch_at_startup
            onToggled: page.root.launch_at_startup = checked
        }
        CheckBox {
            Layout.preferredHeight: 24
            objectName: "close_to_tray_box"
            text: page.t("Keep running next to the clock when the window is closed",
                         "الاستمرار بجانب الساعة عند إغلاق النافذة")
            checked: page.root.close_to_tray
            onToggled: page.root.close_to_tray = checked
        }
        CheckBox {
            Layout.preferredHeight: 24
            objectName: "clipboard_monitor_box"
            text: page.t("Watch the clipboard for download links", "مراقبة الحافظة لروابط التحميل")
            checked: page.root.clipboard_monitor
            onToggled: page.root.clipboard_monitor = checked
        }
        CheckBox {
            Layout.preferredHeight: 24
            objectName: "auto_start_clipboard_box"
            text: page.t("Automatically start downloading links placed in the clipboard",
                         "بدء تحميل الروابط المنسوخة للحافظة تلقائياً")
            enabled: page.root.clipboard_monitor
            checked: page.root.auto_start_clipboard
            onToggled: page.root.auto_start_clipboard = checked
        }
        CheckBox {
            Layout.preferredHeight: 24
            objectName: "show_tips_box"
            text: page.t("Show \"Tip of the day\" at startup", "إظهار \"نصيحة اليوم\" عند البدء")
            checked: page.root.show_tips
            onToggled: page.root.show_tips = checked
        }
        RowLayout {
            spacing: 8
            FieldCaption { text: page.t("On double click on a download", "عند النقر المزدوج على تحميل"); Layout.fillHeight: true }
            ChoiceBox {
                Layout.preferredHeight: 32
                objectName: "double_click_box"
                id: double_click_box
                readonly property var entries: [page.t("Open the file / progress window", "فتح الملف / نافذة التقدم"),
                                                page.t("Show properties", "إظهار الخصائص")]
                // 230 px, or wider when its longest entry needs it (the text field inside has padding too).
                Layout.preferredWidth: Math.max(230, Math.ceil(Math.max(first_entry.advanceWidth,
                                                                        second_entry.advanceWidth))
                                                     + leftPadding + rightPadding + contentItem.leftPadding
                                                     + contentItem.rightPadding + 2)
                TextMetrics { id: first_entry; font: double_click_box.font; text: double_click_box.entries[0] }
                TextMetrics { id: second_entry; font: double_click_box.font; text: double_click_box.entries[1] }
                model: entries
                chosen: page.root.double_click
                onChosen_edited: (index) => page.root.double_click = index
            }
            Item { Layout.fillWidth: true }
        }
        OptionsDivider {}
        SectionHeading {
            Layout.fillWidth: true
            text: page.t("Browser integration", "التكامل مع المتصفح")
        }
        SmallNote {
            Layout.fillWidth: true
            text: page.t("Chrome and Edge: load the \"extension\" folder in chrome://extensions (Developer mode > Load unpacked). Downloads, videos and the right click menu then go to Yorv Download.",
                         "كروم وإيدج: حمّل مجلد \"extension\" من chrome://extensions (وضع المطوّر > Load unpacked). بعدها تذهب التحميلات والفيديوهات وقائمة الكليك يمين إلى Yorv Download.")
        }
        RowLayout {
            spacing: 8
            Button {
                objectName: "add_to_browser_button"
                Layout.preferredHeight: 32
                text: page.t("Add Yorv Download to my browser…", "إضافة Yorv Download إلى متصفحي…")
                onClicked: page.root.open_browser_extension()
            }
            Item { Layout.fillWidth: true }
        }
        RowLayout {
            spacing: 8
            FieldCaption {
                text: page.t("Hold this key to let the browser download by itself", "اضغط هذا المفتاح ليحمّل المتصفح بنفسه")
                Layout.fillHeight: true
            }
            ChoiceBox {
                Layout.preferredHeight: 32
                objectName: "skip_key_box"
                Layout.preferredWidth: 100
                model: ["Alt", "Ctrl", "Shift", page.t("None", "لا شيء")]
                chosen: page.root.skip_key_index
                onChosen_edited: (index) => page.root.skip_key_index = index
            }
            Item { Layout.fillWidth: true }
        }
        RowLayout {
            spacing: 8
            FieldCaption {
                text: page.t("Hold this key to force Yorv Download to take a link", "اضغط هذا المفتاح لإجبار Yorv Download على أخذ الرابط")
                Layout.fillHeight: true
            }
            ChoiceBox {
                Layout.preferredHeight: 32
                objectName: "force_key_box"
                Layout.preferredWidth: 100
                model: ["Alt", "Ctrl", "Shift", page.t("None", "لا شيء")]
                chosen: page.root.force_key_index
                onChosen_edited: (index) => page.root.force_key_index = index
            }
            Item { Layout.fillWidth: true }
        }
        RowLayout {
            spacing: 8
            FieldCaption { text: page.t("Browser extension port", "منفذ إضافة المتصفح"); Layout.fillHeight: true }
            NumberBox {
                objectName: "browser_port_box"
                from: 1024
                to: 65535
                number: page.root.browser_port
                onNumber_edited: (value) => page.root.browser_port = value
            }
            Item { Layout.fillWidth: true }
        }
    }
}
