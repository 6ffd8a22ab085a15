import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The site grabber's explore panel: the start page with "Start exploring" or "Stop", the file types to look
// for, the crawl's limits and its progress line. Every field shows and edits a property of the view.
Rectangle {
    id: panel

    required property var view

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    implicitHeight: column.implicitHeight + 20
    implicitWidth: column.implicitWidth + 20
    Layout.minimumWidth: column.Layout.minimumWidth + 20
    color: AppTheme.panel_background
    border.width: 1
    border.color: AppTheme.border

    ColumnLayout {
        id: column
        x: 10
        y: 10
        width: panel.width - 20
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: false
            spacing: 8
            FieldCaption {
                Layout.fillHeight: true
                text: panel.t("Start page", "صفحة البداية")
            }
            MenuTextField {
                objectName: "start_page"
                horizontalAlignment: TextInput.AlignLeft
                Layout.fillWidth: true
                Layout.minimumWidth: 160
                Layout.minimumHeight: 32
                text: panel.view.start_page
                placeholderText: "https://example.com/gallery/"
                Accessible.name: panel.t("Start page", "صفحة البداية")
                onTextEdited: panel.view.start_page = text
                // Enter starts the exploration, as the button next to the field does.
                onAccepted: if (!panel.view.exploring) panel.view.start_exploring()
            }
            // Exactly one of the two buttons exists; a change of `exploring` makes the other anew.
            Loader {
                Layout.minimumWidth: Math.max(32, item ? item.implicitWidth : 0)
                Layout.minimumHeight: 32
                Layout.fillHeight: true
                sourceComponent: panel.view.exploring ? stop_button : start_button
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: false
            spacing: 8
            FieldCaption {
                Layout.fillHeight: true
                text: panel.t("Get", "جلب")
            }
            ChoiceBox {
                objectName: "preset_box"
                Layout.preferredWidth: 230
                Layout.minimumWidth: 230
                Layout.maximumWidth: 230
                Layout.minimumHeight: 32
                model: [panel.t("All files (not web pages)", "كل الملفات (عدا صفحات الويب)"),
                        panel.t("All images", "كل الصور"),
                        panel.t("All videos", "كل الفيديوهات"),
                        panel.t("All music / audio", "كل الموسيقى / الصوت"),
                        panel.t("Archives and programs", "الملفات المضغوطة والبرامج"),
                        panel.t("Documents (PDF, Office)", "المستندات (PDF، أوفيس)"),
                        panel.t("Custom file types", "أنواع ملفات مخصصة")]
                chosen: panel.view.preset_index
                Accessible.name: panel.t("Get", "جلب")
                onChosen_edited: (index) => {
                    panel.view.preset_index = index
                    panel.view.preset_chosen(panel.view.preset_index)
                }
            }
            MenuTextField {
                objectName: "custom_types"
                horizontalAlignment: TextInput.AlignLeft
                Layout.fillWidth: true
                Layout.minimumWidth: 160
                Layout.minimumHeight: 32
                enabled: panel.view.preset_index === 6
                text: panel.view.custom_types
                placeholderText: panel.t("jpg png mp4 (custom types)", "jpg png mp4 (أنواع مخصصة)")
                Accessible.name: placeholderText
                onTextEdited: panel.view.custom_types = text
            }
        }

        SentenceRow {
            objectName: "levels_row"
            Layout.fillHeight: false
            spacing: 8
            FieldCaption {
                Layout.fillHeight: true
                text: panel.t("Levels to explore", "مستويات الاستكشاف")
            }
            NumberBox {
                objectName: "levels"
                Layout.preferredWidth: 90
                Layout.minimumWidth: 90
                Layout.maximumWidth: 90
                Layout.minimumHeight: 30
                from: 0
                to: 10
                number: panel.view.levels
                Accessible.name: panel.t("Levels to explore", "مستويات الاستكشاف")
                onNumber_edited: (value) => panel.view.levels = value
            }
            FieldCaption {
                Layout.fillHeight: true
                text: panel.t("Pages at the same time", "صفحات في نفس الوقت")
            }
            NumberBox {
                objectName: "parallel_pages"
                Layout.preferredWidth: 90
                Layout.minimumWidth: 90
                Layout.maximumWidth: 90
                Layout.minimumHeight: 30
                from: 1
                to: 10
                number: panel.view.parallel_pages
                Accessible.name: panel.t("Pages at the same time", "صفحات في نفس الوقت")
                onNumber_edited: (value) => panel.view.parallel_pages = value
            }
            CheckBox {
                objectName: "other_sites"
                LayoutMirroring.enabled: AppLanguage.arabic
                text: panel.t("Other sites too", "مواقع أخرى أيضاً")
                checked: panel.view.other_sites
                onToggled: {
                    panel.view.other_sites = checked
                    checked = Qt.binding(() => panel.view.other_sites)
                }
            }
            CheckBox {
                objectName: "no_parent_folders"
                LayoutMirroring.enabled: AppLanguage.arabic
                text: panel.t("Don't go to parent folders", "عدم الصعود للمجلدات الأعلى")
                checked: panel.view.no_parent_folders
                onToggled: {
                    panel.view.no_parent_folders = checked
                    checked = Qt.binding(() => panel.view.no_parent_folders)
                }
            }
        }

        Text {
            horizontalAlignment: Text.AlignLeft
            objectName: "progress_text"
            Layout.fillWidth: true
            text: panel.view.progress_text
            color: panel.view.exploring ? AppTheme.accent : AppTheme.text_muted
            font.pixelSize: 11
            Layout.minimumHeight: 14
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Component {
        id: start_button
        DefaultButton {
            objectName: "start_button"
            // An assistive tool's press does what a click does.
            Accessible.onPressAction: if (enabled) clicked()
            text: panel.t("Start exploring", "بدء الاستكشاف")
            onClicked: panel.view.start_exploring()
        }
    }
    Component {
        id: stop_button
        Button {
            objectName: "stop_button"
            // An assistive tool's press does what a click does.
            Accessible.onPressAction: if (enabled) clicked()
            text: panel.t("Stop", "إيقاف")
            onClicked: panel.view.stop_exploring()
        }
    }
}
