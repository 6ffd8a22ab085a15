import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window

// "Download File Info": an address is checked and turned into a download. Everything it shows comes
// from its view object, and every user action raises one of the view object's callbacks.
Window {
    id: dialog

    required property var view
    readonly property bool dark_theme: AppTheme.dark
    readonly property alias content: root

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    title: t("Download File Info", "معلومات ملف التحميل")
    visible: view.shown
    flags: Qt.Dialog | (view.keep_on_top ? Qt.WindowStaysOnTopHint : 0)
    width: 640
    minimumWidth: 540
    height: root.implicitHeight + 28
    minimumHeight: root.Layout.minimumHeight + 28
    color: AppTheme.window_background

    // Shown for a request: the keyboard starts in the address field (Return checks it).
    onVisibleChanged: if (visible) address_field.forceActiveFocus()

    onClosing: (close) => {
        close.accepted = false
        dialog.view.close_requested()
    }

    Connections {
        target: dialog.view
        function onRaise_requested() {
            dialog.raise()
            dialog.requestActivate()
        }
    }

    DialogRoot {
        anchors.fill: parent
        default_button: start_button
        cancel_button: cancel_button

        ColumnLayout {
            id: root
            objectName: "root_column"
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 10

            RowLayout {
                objectName: "form_block"
                Layout.fillWidth: true
                spacing: 14

                GridLayout {
                    objectName: "field_grid"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    columns: 2
                    rowSpacing: 8
                    columnSpacing: 8

                    Text {
                        objectName: "url_caption"
                        Layout.fillHeight: true
                        text: dialog.t("URL", "الرابط")
                        color: AppTheme.text
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: Text.AlignLeft
                    }
                    RowLayout {
                        spacing: 6
                        Layout.fillWidth: true
                        MenuTextField {
                            id: address_field
                            objectName: "address_field"
                            Layout.fillWidth: true
                            Layout.minimumWidth: 160
                            Layout.minimumHeight: 32
                            placeholderText: "https://example.com/file"
                            text: dialog.view.address
                            horizontalAlignment: TextInput.AlignLeft
                            // Every change of the text reaches the view, also one an assistive tool makes.
                            onTextChanged: {
                                if (dialog.view.address === text)
                                    return
                                dialog.view.address = text
                                dialog.view.address_edited(text)
                            }
                            onAccepted: dialog.view.check()
                            // Return checks the address and goes no further (not to the default button).
                            Keys.priority: Keys.AfterItem
                            Keys.onReturnPressed: (event) => event.accepted = true
                            Keys.onEnterPressed: (event) => event.accepted = true
                        }
                        Button {
                            objectName: "check_button"
                            // An assistive tool's press does what a click does.
                            Accessible.onPressAction: if (enabled) clicked()
                            Layout.minimumHeight: 32
                            text: dialog.t("Check", "فحص")
                            onClicked: dialog.view.check()
                        }
                        Button {
                            objectName: "torrent_button"
                            Accessible.onPressAction: if (enabled) clicked()
                            Layout.minimumHeight: 32
                            text: "Torrent…"
                            onClicked: dialog.view.pick_torrent()
                        }
                    }

                    Text {
                        objectName: "category_caption"
                        Layout.fillHeight: true
                        text: dialog.t("Category", "التصنيف")
                        color: AppTheme.text
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: Text.AlignLeft
                    }
                    RowLayout {
                        spacing: 0
                        Layout.fillWidth: true
                        ChoiceBox {
                            objectName: "category_box"
                            Layout.preferredWidth: 200
                            Layout.minimumWidth: 200
                            Layout.maximumWidth: 200
                            Layout.minimumHeight: 32
                            model: dialog.view.categories
                            chosen: dialog.view.category_index
                            onChosen_edited: (index) => {
                                dialog.view.category_index = index
                                dialog.view.category_selected(index)
                            }
                        }
                        Item { Layout.fillWidth: true }
                    }

                    Text {
                        objectName: "save_as_caption"
                        Layout.fillHeight: true
                        text: dialog.t("Save As", "حفظ باسم")
                        color: AppTheme.text
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: Text.AlignLeft
                    }
                    RowLayout {
                        spacing: 6
                        Layout.fillWidth: true
                        MenuTextField {
                            objectName: "save_as_field"
                            Layout.fillWidth: true
                            Layout.minimumWidth: 160
                            Layout.minimumHeight: 32
                            text: dialog.view.save_path
                            horizontalAlignment: TextInput.AlignLeft
                            onTextChanged: if (dialog.view.save_path !== text) dialog.view.save_path = text
                        }
                        Button {
                            objectName: "browse_button"
                            Accessible.onPressAction: if (enabled) clicked()
                            Layout.minimumHeight: 32
                            text: "…"
                            onClicked: dialog.view.browse()
                        }
                    }

                    Item { Layout.fillWidth: false; Layout.fillHeight: true }
                    CheckBox {
                        objectName: "remember_path_box"
                        Layout.minimumWidth: implicitWidth
                        Layout.fillWidth: true
                        text: dialog.t("Remember this path for \"%1\" category", "تذكّر هذا المسار لتصنيف \"%1\"")
                              .replace("%1", dialog.view.category_name)
                        checked: dialog.view.remember_path
                        // An assistive tool ticks the box as a click does, so that the change is reported.
                        Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
                        Accessible.onPressAction: if (enabled) { toggle(); toggled() }
                        onToggled: dialog.view.remember_path = checked
                    }

                    Text {
                        objectName: "description_caption"
                        Layout.fillHeight: true
                        text: dialog.t("Description", "الوصف")
                        color: AppTheme.text
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: Text.AlignLeft
                    }
                    MenuTextField {
                        objectName: "description_field"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 160
                        placeholderText: dialog.t("optional note", "ملاحظة اختيارية")
                        text: dialog.view.description
                        horizontalAlignment: TextInput.AlignLeft
                        onTextChanged: if (dialog.view.description !== text) dialog.view.description = text
                    }
                }

                ColumnLayout {
                    objectName: "side_column"
                    Layout.preferredWidth: 110
                    Layout.minimumWidth: 110
                    Layout.maximumWidth: 110
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 4
                    spacing: 6

                    FileIconHeader {
                        objectName: "file_header"
                        Layout.preferredWidth: 110
                        Layout.maximumWidth: 110
                        kind: dialog.view.file_kind
                        text: dialog.view.file_name
                    }
                    Text {
                        objectName: "side_note"
                        Layout.preferredWidth: 110
                        Layout.maximumWidth: 110
                        text: dialog.view.size_text
                        font.pixelSize: 12
                        font.weight: 600
                        color: AppTheme.text
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
            }

            RowLayout {
                objectName: "auth_row"
                Layout.fillWidth: true
                spacing: 8
                CheckBox {
                    objectName: "use_auth_box"
                    // Room for the label as the window system's fonts draw it (an Arabic label came out cut).
                    Layout.minimumWidth: implicitWidth + 16
                    Layout.minimumHeight: 18
                    text: dialog.t("Use authorization", "استخدام تسجيل الدخول")
                    checked: dialog.view.use_auth
                    Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
                    Accessible.onPressAction: if (enabled) { toggle(); toggled() }
                    onToggled: dialog.view.use_auth = checked
                }
                Text {
                    objectName: "login_caption"
                    visible: dialog.view.use_auth
                    Layout.fillHeight: true
                    text: dialog.t("Login", "اسم المستخدم")
                    color: AppTheme.text
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignLeft
                }
                MenuTextField {
                    objectName: "login_field"
                    visible: dialog.view.use_auth
                    Layout.fillWidth: true
                    // Below the usual 160 only where the window is too narrow for both at 160.
                    Layout.minimumWidth: 100
                    Layout.preferredWidth: 160
                    Layout.minimumHeight: 32
                    text: dialog.view.login_user
                    horizontalAlignment: TextInput.AlignLeft
                    onTextChanged: if (dialog.view.login_user !== text) dialog.view.login_user = text
                }
                Text {
                    objectName: "password_caption"
                    visible: dialog.view.use_auth
                    Layout.fillHeight: true
                    text: dialog.t("Password", "كلمة المرور")
                    color: AppTheme.text
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignLeft
                }
                PasswordField {
                    objectName: "password_field"
                    visible: dialog.view.use_auth
                    Layout.fillWidth: true
                    // Below the usual 160 only where the window is too narrow for both at 160.
                    Layout.minimumWidth: 100
                    Layout.preferredWidth: 160
                    Layout.minimumHeight: 32
                    can_reveal: false
                    caption: dialog.t("Password", "كلمة المرور")
                    text: dialog.view.login_password
                    horizontalAlignment: TextInput.AlignLeft
                    onTextChanged: if (dialog.view.login_password !== text) dialog.view.login_password = text
                }
                Item {
                    objectName: "auth_filler"
                    visible: !dialog.view.use_auth
                    Layout.fillWidth: true
                }
            }

            RowLayout {
                objectName: "error_panel"
                visible: dialog.view.notice_text !== ""
                Layout.fillWidth: true
                spacing: 6
                NamedIcon {
                    name: "warn"
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    Layout.alignment: Qt.AlignTop
                }
                Text {
                    objectName: "notice"
                    Layout.fillWidth: true
                    text: dialog.view.notice_text
                    font.pixelSize: 12
                    color: AppTheme.warning
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignLeft
                }
            }

            Rectangle {
                id: strip
                objectName: "status_strip"
                Layout.fillWidth: true
                Layout.preferredHeight: dialog.view.status_is_error ? 88 : 32
                Layout.minimumHeight: Layout.preferredHeight
                Layout.maximumHeight: Layout.preferredHeight
                color: AppTheme.panel_background
                border.width: 1
                border.color: dialog.view.status_is_error ? AppTheme.danger : AppTheme.border

                Text {
                    objectName: "checking_note"
                    x: 10
                    y: dialog.view.status_is_error ? 6 : 0
                    width: strip.width - (dialog.view.status_is_error ? 112 : 20)
                    height: dialog.view.status_is_error ? 76 : 32
                    text: dialog.view.checking ? dialog.t("Checking the address…", "جارٍ فحص الرابط…")
                                               : dialog.view.status_text
                    font.pixelSize: 12
                    color: dialog.view.status_is_error ? AppTheme.danger : AppTheme.text_muted
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.WordWrap
                    elide: Text.ElideRight
                }
                Button {
                    objectName: "copy_error_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    visible: dialog.view.status_is_error
                    x: strip.width - 98
                    y: 4
                    width: 90
                    height: Math.max(implicitHeight, 32)
                    text: dialog.t("Copy error", "نسخ الخطأ")
                    onClicked: dialog.view.copy_error()
                }
            }

            RowLayout {
                objectName: "queue_row"
                Layout.fillWidth: true
                spacing: 8
                Text {
                    objectName: "connections_caption"
                    Layout.fillHeight: true
                    text: dialog.t("Connections", "الاتصالات")
                    color: AppTheme.text
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignLeft
                }
                NumberBox {
                    objectName: "connections_box"
                    Layout.preferredWidth: 110
                    Layout.minimumWidth: 110
                    Layout.maximumWidth: 110
                    Layout.minimumHeight: 30
                    from: 1
                    to: dialog.view.is_torrent ? 250 : 32
                    number: dialog.view.connections
                    onNumber_edited: (value) => dialog.view.connections = value
                }
                Item { Layout.preferredWidth: 10; Layout.minimumWidth: 10; Layout.maximumWidth: 10 }
                Text {
                    objectName: "queue_caption"
                    Layout.fillHeight: true
                    text: dialog.t("Queue", "قائمة الانتظار")
                    color: AppTheme.text
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignLeft
                }
                ChoiceBox {
                    objectName: "queue_box"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 160
                    Layout.minimumHeight: 32
                    model: dialog.view.queues
                    chosen: dialog.view.queue_index
                    onChosen_edited: (index) => dialog.view.queue_index = index
                }
                Item { Layout.fillWidth: true }
            }

            RowLayout {
                objectName: "button_row"
                Layout.alignment: Qt.AlignRight
                spacing: 8
                Button {
                    objectName: "browser_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    visible: dialog.view.offer_browser
                    Layout.minimumHeight: 32
                    text: dialog.t("Download with the browser", "التحميل عبر المتصفح")
                    onClicked: dialog.view.open_in_browser()
                }
                Item {
                    visible: dialog.view.offer_browser
                    Layout.preferredWidth: 0
                }
                Button {
                    objectName: "later_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    Layout.minimumHeight: 32
                    enabled: dialog.view.address !== ""
                    text: dialog.t("Download Later", "تحميل لاحقاً")
                    onClicked: dialog.view.download_later()
                }
                DefaultButton {
                    id: start_button
                    objectName: "start_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    Layout.minimumHeight: 32
                    enabled: dialog.view.address !== ""
                    text: dialog.t("Start Download", "بدء التحميل")
                    onClicked: dialog.view.start_download()
                }
                Button {
                    id: cancel_button
                    objectName: "cancel_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    Layout.minimumHeight: 32
                    text: dialog.t("Cancel", "إلغاء")
                    onClicked: dialog.view.cancel()
                }
            }
        }
    }
}
