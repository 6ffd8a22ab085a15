import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window

// "File Properties": the facts of one download, with its place on disk, address, referer, description and
// server login editable. The application fills every text, stores the edits on OK and writes a refusal into
// the message line.
Window {
    id: dialog

    required property var view
    readonly property bool dark_theme: AppTheme.dark

    function t(en, ar) { return AppLanguage.pick(en, ar) }
    function col(light, dark_value, ocean, midnight) { return AppTheme.pick(light, dark_value, ocean, midnight) }

    title: t("File Properties – {}", "خصائص الملف – {}").replace("{}", () => view.file_name)
    flags: Qt.Dialog | (view.keep_on_top ? Qt.WindowStaysOnTopHint : 0)
    width: Math.max(600, column.implicitWidth + 28)
    minimumWidth: column.implicitWidth + 28
    height: column.implicitHeight + 28
    minimumHeight: column.implicitHeight + 28
    color: col("#F4F6FB", "#050A18", "#E8F1FB", "#0A0718")

    onClosing: (close) => {
        close.accepted = false
        dialog.view.close_requested()
    }
    onVisibleChanged: if (visible) ok_button.forceActiveFocus()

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

    component Caption: Text {
        font.pixelSize: 12
        color: dialog.col("#5F6B78", "#8697BB", "#557090", "#A59FC0")
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    component Value: Text {
        font.pixelSize: 12
        color: dialog.col("#1B1F24", "#EAF0FF", "#13243A", "#ECE9F6")
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ThemedRoot {
        anchors.fill: parent
        color: dialog.color

        ColumnLayout {
            id: column
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 14

                FileIconHeader {
                    objectName: "file_header"
                    // Its own width; the information grid takes the rest.
                    Layout.fillWidth: false
                    Layout.alignment: Qt.AlignTop
                    kind: dialog.view.file_kind
                    text: dialog.view.file_extension
                }

                GridLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    columns: 2
                    rowSpacing: 4
                    columnSpacing: 12

                    Caption { text: dialog.t("Type", "النوع") }
                    Value { objectName: "type_text"; text: dialog.view.type_text }
                    Caption { text: dialog.t("Status", "الحالة") }
                    Value {
                        objectName: "status_text"
                        text: dialog.view.status_text
                        color: dialog.view.is_complete ? (AppTheme.dark ? "#22C98A" : "#1F9D55")
                                                       : dialog.col("#1B1F24", "#EAF0FF", "#13243A", "#ECE9F6")
                    }
                    Caption { text: dialog.t("Size", "الحجم") }
                    Value { objectName: "size_text"; text: dialog.view.size_text }
                    Caption { text: dialog.t("Date added", "تاريخ الإضافة") }
                    Value { objectName: "date_added_text"; text: dialog.view.date_added_text }
                    Caption { text: dialog.t("Last try date", "تاريخ آخر محاولة") }
                    Value { objectName: "last_try_text"; text: dialog.view.last_try_text }
                }
            }

            GridLayout {
                Layout.fillWidth: true
                columns: 2
                rowSpacing: 8
                columnSpacing: 8

                FieldCaption { text: dialog.t("Save To", "الحفظ في") }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    MenuTextField {
                        objectName: "save_path"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 32
                        text: dialog.view.save_path
                        Accessible.name: dialog.t("Save To", "الحفظ في")
                        // Every change of the text reaches the view, also one an assistive tool makes.
                        onTextChanged: if (dialog.view.save_path !== text) dialog.view.save_path = text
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

                FieldCaption { text: dialog.t("Address", "الرابط") }
                MenuTextField {
                    objectName: "address"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 32
                    enabled: !dialog.view.is_complete
                    text: dialog.view.address
                    Accessible.name: dialog.t("Address", "الرابط")
                    onTextChanged: if (dialog.view.address !== text) dialog.view.address = text
                    onAccepted: dialog.view.ok_clicked()
                }

                FieldCaption { text: dialog.t("Referer", "المُحيل (Referer)") }
                MenuTextField {
                    objectName: "referer"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 32
                    text: dialog.view.referer
                    Accessible.name: dialog.t("Referer", "المُحيل (Referer)")
                    onTextChanged: if (dialog.view.referer !== text) dialog.view.referer = text
                    onAccepted: dialog.view.ok_clicked()
                }

                FieldCaption { text: dialog.t("Description", "الوصف") }
                MenuTextField {
                    objectName: "description"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 32
                    text: dialog.view.description
                    Accessible.name: dialog.t("Description", "الوصف")
                    onTextChanged: if (dialog.view.description !== text) dialog.view.description = text
                    onAccepted: dialog.view.ok_clicked()
                }
            }

            CheckBox {
                objectName: "use_login"
                Accessible.name: text
                Layout.fillWidth: true
                text: dialog.t("Use authorization (server login)", "استخدام تسجيل الدخول (للخادم)")
                checked: dialog.view.use_login
                // An assistive tool ticks the box as a click does, so that the change is reported.
                Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
                Accessible.onPressAction: if (enabled) { toggle(); toggled() }
                onToggled: {
                    dialog.view.use_login = checked
                    checked = Qt.binding(() => dialog.view.use_login)
                }
            }

            // The login fields exist only while the box is ticked; their texts live in the view object.
            Loader {
                Layout.fillWidth: true
                active: dialog.view.use_login
                visible: active
                sourceComponent: RowLayout {
                    spacing: 8
                    FieldCaption { text: dialog.t("Login", "اسم المستخدم") }
                    MenuTextField {
                        objectName: "login_user"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 160
                        Layout.minimumHeight: 32
                        text: dialog.view.login_user
                        Accessible.name: dialog.t("Login", "اسم المستخدم")
                        onTextChanged: if (dialog.view.login_user !== text) dialog.view.login_user = text
                        onAccepted: dialog.view.ok_clicked()
                    }
                    FieldCaption { text: dialog.t("Password", "كلمة المرور") }
                    PasswordField {
                        objectName: "login_password"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 160
                        Layout.minimumHeight: 32
                        can_reveal: false
                        text: dialog.view.login_password
                        caption: dialog.t("Password", "كلمة المرور")
                        onTextChanged: if (dialog.view.login_password !== text) dialog.view.login_password = text
                        onAccepted: dialog.view.ok_clicked()
                    }
                }
            }

            Loader {
                Layout.fillWidth: true
                Layout.preferredHeight: 32
                active: dialog.view.result_text !== ""
                visible: active
                sourceComponent: Rectangle {
                    implicitHeight: 32
                    color: AppTheme.panel_background
                    border.width: 1
                    border.color: AppTheme.border
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        objectName: "result_text"
                        x: 8
                        width: parent.width - 16
                        height: 32
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        font.pixelSize: 11
                        text: dialog.t("Result: {}", "النتيجة: {}").replace("{}", () => dialog.view.result_text)
                        color: dialog.view.is_complete ? AppTheme.success : AppTheme.danger
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Button {
                    objectName: "open_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    Accessible.name: text
                    Layout.minimumHeight: 32
                    enabled: dialog.view.is_complete
                    text: dialog.t("Open", "فتح")
                    onClicked: dialog.view.open_clicked()
                }
                Text {
                    horizontalAlignment: Text.AlignLeft
                    objectName: "error_text"
                    Layout.fillWidth: true
                    // A long refusal wraps in the room left beside the buttons, not widening the window.
                    Layout.preferredWidth: 0
                    Layout.alignment: Qt.AlignVCenter
                    text: dialog.view.error_text
                    wrapMode: Text.WordWrap
                    color: AppTheme.dark ? "#FF6B62" : "#D23B32"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                DefaultButton {
                    id: ok_button
                    objectName: "ok_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    Accessible.name: text
                    Layout.minimumHeight: 32
                    text: dialog.t("OK", "موافق")
                    // Waits for the move of the download's files that it started.
                    enabled: !dialog.view.busy
                    opacity: enabled ? 1.0 : 0.45
                    onClicked: dialog.view.ok_clicked()
                }
                Button {
                    objectName: "cancel_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    Accessible.name: text
                    Layout.minimumHeight: 32
                    text: dialog.t("Cancel", "إلغاء")
                    onClicked: dialog.view.cancel_clicked()
                }
            }
        }
    }
}
