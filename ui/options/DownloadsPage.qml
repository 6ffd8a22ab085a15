import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// Options, "Downloads": which windows show while and after a file downloads, what a duplicate link
// does, the server's file date, the virus check of finished files and the User-Agent of downloads
// added by hand. Every value lives on the view object (`root`), so the page can go and come back.
Item {
    id: page

    required property var root

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    implicitWidth: column.implicitWidth + 28
    implicitHeight: column.implicitHeight + 28

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: page.width - 28
        spacing: 8

        OptionsCheckBox {
            objectName: "show_start_dialog"
            Layout.minimumHeight: 18
            text: page.t("Show the \"Download File Info\" window for downloads from the browser",
                         "إظهار نافذة \"معلومات ملف التحميل\" للتحميلات من المتصفح")
            checked: page.root.show_start_dialog
            onToggled: {
                page.root.show_start_dialog = checked
                checked = Qt.binding(() => page.root.show_start_dialog)
            }
        }
        OptionsCheckBox {
            objectName: "start_while_info"
            Layout.minimumHeight: 18
            text: page.t("Start downloading immediately while showing \"Download File Info\"",
                         "بدء التحميل فوراً أثناء عرض \"معلومات ملف التحميل\"")
            checked: page.root.start_while_info
            onToggled: {
                page.root.start_while_info = checked
                checked = Qt.binding(() => page.root.start_while_info)
            }
        }
        OptionsCheckBox {
            objectName: "show_complete_dialog"
            Layout.minimumHeight: 18
            text: page.t("Show the \"Download complete\" window", "إظهار نافذة \"اكتمل التحميل\"")
            checked: page.root.show_complete_dialog
            onToggled: {
                page.root.show_complete_dialog = checked
                checked = Qt.binding(() => page.root.show_complete_dialog)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            FieldCaption {
                Layout.alignment: Qt.AlignVCenter
                text: page.t("Show the download progress window", "إظهار نافذة تقدّم التحميل")
            }
            ChoiceBox {
                objectName: "progress_mode"
                Layout.preferredWidth: 160
                Layout.minimumWidth: 160
                Layout.maximumWidth: 160
                Layout.minimumHeight: 32
                Layout.preferredHeight: 32
                model: [page.t("Normally", "عادي"), page.t("Minimized", "مصغّرة"),
                        page.t("Don't show", "عدم الإظهار")]
                chosen: page.root.progress_mode
                Accessible.name: page.t("Show the download progress window", "إظهار نافذة تقدّم التحميل")
                onChosen_edited: (index) => page.root.progress_mode = index
            }
            Item { Layout.fillWidth: true }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            FieldCaption {
                Layout.alignment: Qt.AlignVCenter
                text: page.t("If a duplicate link is added", "عند إضافة رابط مكرر")
            }
            ChoiceBox {
                objectName: "duplicate_action"
                Layout.preferredWidth: 330
                Layout.minimumWidth: 330
                Layout.maximumWidth: 330
                Layout.minimumHeight: 32
                Layout.preferredHeight: 32
                model: [page.t("Ask me", "اسألني"),
                        page.t("Add it with a numbered file name", "إضافته باسم ملف مرقّم"),
                        page.t("Add it and replace the old download", "إضافته واستبدال التحميل القديم"),
                        page.t("Show the finished one / resume the unfinished one",
                               "عرض المكتمل / استئناف غير المكتمل")]
                chosen: page.root.duplicate_action
                Accessible.name: page.t("If a duplicate link is added", "عند إضافة رابط مكرر")
                onChosen_edited: (index) => page.root.duplicate_action = index
            }
            Item { Layout.fillWidth: true }
        }

        OptionsCheckBox {
            objectName: "set_file_date"
            Layout.minimumHeight: 18
            text: page.t("Give finished files the date from the server",
                         "إعطاء الملفات المكتملة تاريخها من الخادم")
            checked: page.root.set_file_date
            onToggled: {
                page.root.set_file_date = checked
                checked = Qt.binding(() => page.root.set_file_date)
            }
        }

        OptionsDivider { objectName: "divider1" }

        OptionsCheckBox {
            objectName: "virus_scan"
            Layout.minimumHeight: 18
            text: page.t("Check every finished file for viruses with this program",
                         "فحص كل ملف مكتمل من الفيروسات بهذا البرنامج")
            checked: page.root.virus_scan
            onToggled: {
                page.root.virus_scan = checked
                checked = Qt.binding(() => page.root.virus_scan)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            MenuTextField {
                objectName: "virus_program"
                Layout.fillWidth: true
                Layout.minimumWidth: 160
                Layout.minimumHeight: 32
                Layout.preferredHeight: 32
                enabled: page.root.virus_scan
                text: page.root.virus_program
                placeholderText: "/usr/bin/clamscan"
                Accessible.name: page.t("Virus scanner program", "برنامج فحص الفيروسات")
                onTextEdited: page.root.virus_program = text
            }
            Button {
                objectName: "virus_browse"
                Layout.minimumWidth: 32
                Layout.preferredWidth: Math.max(32, implicitContentWidth + leftPadding + rightPadding)
                Layout.minimumHeight: 32
                Layout.preferredHeight: 32
                Layout.fillHeight: true
                enabled: page.root.virus_scan
                text: "…"
                Accessible.name: page.t("Choose the virus scanner program", "اختيار برنامج فحص الفيروسات")
                onClicked: page.root.browse("virus")
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            FieldCaption {
                Layout.alignment: Qt.AlignVCenter
                text: page.t("Command line parameters", "معاملات سطر الأوامر")
            }
            MenuTextField {
                objectName: "virus_args"
                Layout.fillWidth: true
                Layout.minimumWidth: 160
                Layout.minimumHeight: 32
                Layout.preferredHeight: 32
                enabled: page.root.virus_scan
                text: page.root.virus_args
                placeholderText: "--no-summary [File]"
                Accessible.name: page.t("Command line parameters", "معاملات سطر الأوامر")
                onTextEdited: page.root.virus_args = text
            }
        }

        SmallNote {
            Layout.fillWidth: true
            text: page.t("[File] is replaced by the downloaded file.", "يُستبدل [File] بالملف المُحمَّل.")
        }

        OptionsDivider { objectName: "divider2" }

        FieldCaption {
            Layout.fillWidth: true
            text: page.t("User-Agent for downloads added by hand", "User-Agent للتحميلات المضافة يدوياً")
        }
        MenuTextField {
            objectName: "user_agent"
            Layout.fillWidth: true
            Layout.minimumWidth: 160
            Layout.minimumHeight: 32
            Layout.preferredHeight: 32
            text: page.root.user_agent
            Accessible.name: page.t("User-Agent for downloads added by hand", "User-Agent للتحميلات المضافة يدوياً")
            onTextEdited: page.root.user_agent = text
        }
    }
}
