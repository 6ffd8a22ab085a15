import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window

// "Add category" / "Category properties": a category's name, file types, sites and folder. The
// application fills the fields, checks and stores them on OK and writes a refusal into the message line.
Window {
    id: dialog

    required property var view
    readonly property bool dark_theme: AppTheme.dark

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    title: view.is_new ? t("Add category", "إضافة تصنيف") : t("Category properties", "خصائص التصنيف")
    flags: Qt.Dialog | (view.keep_on_top ? Qt.WindowStaysOnTopHint : 0)
    width: Math.max(520, column.implicitWidth + 28)
    minimumWidth: column.implicitWidth + 28
    height: column.implicitHeight + 28
    minimumHeight: column.implicitHeight + 28
    color: AppTheme.pick("#F4F6FB", "#050A18", "#E8F1FB", "#0A0718")

    onClosing: (close) => {
        close.accepted = false
        dialog.view.close_requested()
    }
    onVisibleChanged: if (visible) (name_field.enabled ? name_field : types_field).forceActiveFocus()

    Connections {
        target: dialog.view
        function onRaise_requested() {
            dialog.raise()
            dialog.requestActivate()
        }
    }

    // Esc is Cancel; Enter presses the focused button, else OK (a text field takes Return itself and
    // passes it on as OK).
    Shortcut {
        sequence: "Esc"
        onActivated: dialog.view.cancel_clicked()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: {
            const item = dialog.activeFocusItem
            if (item && item.hasOwnProperty("checkable") && item.hasOwnProperty("clicked") && !item.checkable)
                item.clicked()
            else
                dialog.view.ok_clicked()
        }
    }

    ThemedRoot {
        anchors.fill: parent
        color: dialog.color

        ColumnLayout {
            id: column
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 8

            GridLayout {
                Layout.fillWidth: true
                columns: 2
                rowSpacing: 8
                columnSpacing: 8

                FieldCaption { text: dialog.t("Category name", "اسم التصنيف") }
                MenuTextField {
                    id: name_field
                    objectName: "category_name"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 32
                    enabled: !dialog.view.is_builtin
                    text: dialog.view.category_name
                    placeholderText: dialog.t("e.g. Courses", "مثلاً: كورسات")
                    Accessible.name: dialog.t("Category name", "اسم التصنيف")
                    // Every change of the text reaches the view, also one an assistive tool makes.
                    onTextChanged: if (dialog.view.category_name !== text) dialog.view.category_name = text
                    onAccepted: dialog.view.ok_clicked()
                }

                FieldCaption { text: dialog.t("File types", "أنواع الملفات") }
                MenuTextField {
                    id: types_field
                    objectName: "file_types"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 32
                    text: dialog.view.file_types
                    placeholderText: dialog.t("mp4 mkv avi (separated by spaces)", "mp4 mkv avi (بينها مسافات)")
                    Accessible.name: dialog.t("File types", "أنواع الملفات")
                    onTextChanged: if (dialog.view.file_types !== text) dialog.view.file_types = text
                    onAccepted: dialog.view.ok_clicked()
                }

                FieldCaption { text: dialog.t("Sites", "المواقع") }
                MenuTextField {
                    objectName: "site_list"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 32
                    text: dialog.view.site_list
                    placeholderText: "courses.example.org *.example.net " + dialog.t("(optional)", "(اختياري)")
                    Accessible.name: dialog.t("Sites", "المواقع")
                    onTextChanged: if (dialog.view.site_list !== text) dialog.view.site_list = text
                    onAccepted: dialog.view.ok_clicked()
                }

                FieldCaption { text: dialog.t("Save files to", "حفظ الملفات في") }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    MenuTextField {
                        objectName: "save_folder"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 32
                        text: dialog.view.save_folder
                        // The automatic folder as it is on this system: Downloads/<name>, the name as typed
                        // (a replacement function, so that "$" in it is no pattern).
                        placeholderText: {
                            const name = dialog.view.category_name
                            return dialog.t("automatic (Downloads/{})", "تلقائي (Downloads/{})")
                                .replace("{}", () => name)
                        }
                        Accessible.name: dialog.t("Save files to", "حفظ الملفات في")
                        onTextChanged: if (dialog.view.save_folder !== text) dialog.view.save_folder = text
                        onAccepted: dialog.view.ok_clicked()
                    }
                    Button {
                        objectName: "browse_button"
                        // An assistive tool's press does what a click does.
                        Accessible.onPressAction: if (enabled) clicked()
                        Layout.minimumHeight: 32
                        // As wide as its one character needs.
                        Layout.preferredWidth: implicitContentWidth + leftPadding + rightPadding
                        text: "…"
                        Accessible.name: dialog.t("Browse", "استعراض")
                        onClicked: dialog.view.browse_clicked()
                    }
                }
            }

            SmallNote {
                Layout.fillWidth: true
                text: dialog.t("Files with these extensions, or from these sites, are put into this category and saved to its folder.",
                               "الملفات بهذه الامتدادات، أو من هذه المواقع، توضع في هذا التصنيف وتُحفظ في مجلده.")
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    horizontalAlignment: Text.AlignLeft
                    objectName: "error_text"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    text: dialog.view.error_text
                    elide: Text.ElideRight
                    color: AppTheme.dark ? "#FF6B62" : "#D23B32"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                DefaultButton {
                    objectName: "ok_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    Layout.minimumHeight: 32
                    text: dialog.t("OK", "موافق")
                    onClicked: dialog.view.ok_clicked()
                }
                Button {
                    objectName: "cancel_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    Layout.minimumHeight: 32
                    text: dialog.t("Cancel", "إلغاء")
                    onClicked: dialog.view.cancel_clicked()
                }
            }
        }
    }
}
