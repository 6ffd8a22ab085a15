import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window

// "Find file": a search of the download list by file name, description or addresses. The application
// runs the search; the window stays open so that Find Next can be pressed again.
Window {
    id: dialog

    required property var view
    readonly property bool dark_theme: AppTheme.dark

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    title: t("Find file", "بحث عن ملف")
    flags: Qt.Dialog | (view.keep_on_top ? Qt.WindowStaysOnTopHint : 0)
    width: Math.max(440, column.implicitWidth + 28)
    minimumWidth: column.implicitWidth + 28
    height: column.implicitHeight + 28
    minimumHeight: column.implicitHeight + 28
    color: AppTheme.pick("#F4F6FB", "#050A18", "#E8F1FB", "#0A0718")

    onClosing: (close) => {
        close.accepted = false
        dialog.view.close_requested()
    }
    // The last search comes back selected: typing replaces it.
    onVisibleChanged: if (visible) {
        find_field.forceActiveFocus()
        find_field.selectAll()
    }

    Connections {
        target: dialog.view
        function onRaise_requested() {
            dialog.raise()
            dialog.requestActivate()
        }
    }

    // Esc is Close; Enter presses the focused button, else Find Next (the field takes Return itself).
    Shortcut {
        sequence: "Esc"
        onActivated: dialog.view.close_clicked()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: {
            const item = dialog.activeFocusItem
            if (item && item.hasOwnProperty("checkable") && item.hasOwnProperty("clicked") && !item.checkable)
                item.clicked()
            else
                dialog.view.find_next()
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

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                FieldCaption {
                    Layout.alignment: Qt.AlignVCenter
                    text: dialog.t("Find what", "البحث عن")
                }
                MenuTextField {
                    id: find_field
                    objectName: "find_text"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 160
                    Layout.minimumHeight: 32
                    text: dialog.view.find_text
                    Accessible.name: dialog.t("Find what", "البحث عن")
                    // Every change of the text reaches the view, also one an assistive tool makes.
                    onTextChanged: if (dialog.view.find_text !== text) dialog.view.find_text = text
                    onAccepted: dialog.view.find_next()
                }
            }
            SectionHeading {
                Layout.fillWidth: true
                text: dialog.t("Look in", "البحث في")
            }
            CheckBox {
                objectName: "search_file_name"
                text: dialog.t("File name", "اسم الملف")
                checked: dialog.view.search_file_name
                // An assistive tool ticks the box as a click does, so that the change is reported.
                Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
                Accessible.onPressAction: if (enabled) { toggle(); toggled() }
                onToggled: {
                    dialog.view.search_file_name = checked
                    checked = Qt.binding(() => dialog.view.search_file_name)
                }
            }
            CheckBox {
                objectName: "search_description"
                text: dialog.t("Description", "الوصف")
                checked: dialog.view.search_description
                Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
                Accessible.onPressAction: if (enabled) { toggle(); toggled() }
                onToggled: {
                    dialog.view.search_description = checked
                    checked = Qt.binding(() => dialog.view.search_description)
                }
            }
            CheckBox {
                objectName: "search_address"
                text: dialog.t("Address, referer and parent web page", "الرابط والمُحيل وصفحة الويب الأصلية")
                checked: dialog.view.search_address
                Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
                Accessible.onPressAction: if (enabled) { toggle(); toggled() }
                onToggled: {
                    dialog.view.search_address = checked
                    checked = Qt.binding(() => dialog.view.search_address)
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 14
                CheckBox {
                    objectName: "match_case"
                    text: dialog.t("Match case", "مطابقة حالة الأحرف")
                    checked: dialog.view.match_case
                    Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
                    Accessible.onPressAction: if (enabled) { toggle(); toggled() }
                    onToggled: {
                        dialog.view.match_case = checked
                        checked = Qt.binding(() => dialog.view.match_case)
                    }
                }
                CheckBox {
                    objectName: "match_whole_string"
                    text: dialog.t("Match whole string", "مطابقة النص كاملاً")
                    checked: dialog.view.match_whole_string
                    Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
                    Accessible.onPressAction: if (enabled) { toggle(); toggled() }
                    onToggled: {
                        dialog.view.match_whole_string = checked
                        checked = Qt.binding(() => dialog.view.match_whole_string)
                    }
                }
                Item { Layout.fillWidth: true }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    horizontalAlignment: Text.AlignLeft
                    objectName: "status_text"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    text: dialog.view.status_text
                    elide: Text.ElideRight
                    color: AppTheme.pick("#5F6B78", "#8697BB", "#557090", "#A59FC0")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                DefaultButton {
                    objectName: "find_next_button"
                    // An assistive tool's press does what a click does.
                    Accessible.onPressAction: if (enabled) clicked()
                    Layout.minimumHeight: 32
                    text: dialog.t("Find Next", "بحث عن التالي")
                    onClicked: dialog.view.find_next()
                }
                Button {
                    objectName: "close_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    Layout.minimumHeight: 32
                    text: dialog.t("Close", "إغلاق")
                    onClicked: dialog.view.close_clicked()
                }
            }
        }
    }
}
