import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import "TypedInput.js" as TypedInput

// "Download a playlist": the playlist's address, its videos listed by the application (one row each, ticked
// or not), the quality, folder and options of the new queue they go into.
Window {
    id: dialog

    required property var view
    readonly property bool dark_theme: AppTheme.dark
    readonly property int video_count: view.videos ? view.videos.count : 0

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    title: t("Download a playlist", "تحميل قائمة تشغيل")
    flags: Qt.Dialog | (view.keep_on_top ? Qt.WindowStaysOnTopHint : 0)
    width: 780
    height: 600
    minimumWidth: column.implicitWidth + 24
    minimumHeight: column.implicitHeight + 24
    color: AppTheme.window_background

    onClosing: (close) => {
        close.accepted = false
        dialog.view.close_requested()
    }
    onVisibleChanged: if (visible) address_field.forceActiveFocus()

    Connections {
        target: dialog.view
        function onRaise_requested() {
            dialog.raise()
            dialog.requestActivate()
        }
    }

    // Esc is Close; Enter presses the focused button, else Get videos in the address field, else Download.
    Shortcut {
        sequence: "Esc"
        onActivated: dialog.view.close_dialog()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: {
            // A number being typed is taken first.
            TypedInput.commit_focused(dialog.activeFocusItem)
            const item = dialog.activeFocusItem
            if (item && item.hasOwnProperty("checkable") && item.hasOwnProperty("clicked") && !item.checkable)
                item.clicked()
            else if (item === address_field)
                dialog.view.get_videos()
            else if (dialog.video_count > 0)
                dialog.view.download_checked()
        }
    }

    ThemedRoot {
        anchors.fill: parent
        color: dialog.color

        ColumnLayout {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            height: parent.height - 24
            spacing: 8

            FieldCaption {
                text: dialog.t("Paste the address of a playlist:", "الصق رابط قائمة التشغيل:")
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                MenuTextField {
                    id: address_field
                    objectName: "address"
                    horizontalAlignment: TextInput.AlignLeft
                    Layout.fillWidth: true
                    Layout.minimumWidth: 160
                    Layout.minimumHeight: 32
                    text: dialog.view.address
                    placeholderText: "https://…/playlist?list=…"
                    Accessible.name: dialog.t("Paste the address of a playlist:", "الصق رابط قائمة التشغيل:")
                    // Every change of the text reaches the view, also one an assistive tool makes.
                    onTextChanged: if (dialog.view.address !== text) dialog.view.address = text
                    onAccepted: dialog.view.get_videos()
                }
                DefaultButton {
                    objectName: "get_videos_button"
                    // An assistive tool's press does what a click does.
                    Accessible.onPressAction: if (enabled) clicked()
                    Accessible.name: text
                    Layout.minimumHeight: 32
                    enabled: dialog.view.address !== "" && !dialog.view.loading
                    text: dialog.view.loading ? dialog.t("Getting the list…", "جارٍ جلب القائمة…")
                                              : dialog.t("Get videos", "جلب الفيديوهات")
                    onClicked: dialog.view.get_videos()
                }
            }
            Text {
                horizontalAlignment: Text.AlignLeft
                objectName: "status_text"
                Layout.fillWidth: true
                text: dialog.view.status_text
                color: AppTheme.text_muted
                font.pixelSize: 11
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                horizontalAlignment: Text.AlignLeft
                objectName: "playlist_title"
                Layout.fillWidth: true
                visible: dialog.view.playlist_title !== ""
                text: dialog.view.playlist_title
                color: AppTheme.text
                font.pixelSize: 13
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "check_all_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    Accessible.name: text
                    Layout.minimumHeight: 28
                    text: dialog.t("Check all", "تحديد الكل")
                    onClicked: dialog.view.set_all_checked(true)
                }
                Button {
                    objectName: "uncheck_all_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    Accessible.name: text
                    Layout.minimumHeight: 28
                    text: dialog.t("Uncheck all", "إلغاء تحديد الكل")
                    onClicked: dialog.view.set_all_checked(false)
                }
            }
            Rectangle {
                objectName: "list_frame"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 74
                color: AppTheme.panel_background
                border.width: 1
                border.color: AppTheme.border

                ColumnLayout {
                    x: 1
                    y: 1
                    width: parent.width - 2
                    height: parent.height - 2
                    spacing: 0
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 22
                        spacing: 0
                        ColumnHeader { Layout.preferredWidth: 34; text: "" }
                        ColumnHeader { Layout.preferredWidth: 40; text: "#" }
                        ColumnHeader { Layout.fillWidth: true; text: dialog.t("Video", "الفيديو") }
                        ColumnHeader {
                            Layout.preferredWidth: 80
                            text: dialog.t("Length", "المدة")
                            text_alignment: Text.AlignRight
                        }
                    }
                    ListView {
                        id: list
                        objectName: "video_list"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumHeight: 50
                        clip: true
                        model: dialog.view.videos
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}
                        delegate: PlaylistVideoRow {
                            required property int index
                            required property var model
                            width: list.width
                            row_index: index
                            checked: model.checked
                            text: model.text
                            name: model.name
                            ext: model.ext
                            onClicked: (i) => dialog.view.toggle_video(i)
                        }
                    }
                }
                Text {
                    objectName: "empty_text"
                    visible: dialog.video_count === 0
                    // Centred on one line, 70 px below the frame's top edge.
                    x: 0
                    y: 70
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: dialog.view.loading
                          ? dialog.t("Getting the videos of the playlist…", "جارٍ جلب فيديوهات القائمة…")
                          : dialog.t("The videos of the playlist show up here.", "ستظهر فيديوهات القائمة هنا.")
                    color: AppTheme.text_muted
                }
            }
            GridLayout {
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 8
                rowSpacing: 8
                FieldCaption {
                    Layout.alignment: Qt.AlignVCenter
                    text: dialog.t("Quality", "الجودة")
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    ChoiceBox {
                        objectName: "quality_box"
                        Layout.preferredWidth: 240
                        Layout.minimumHeight: 32
                        model: [dialog.t("Best quality (MP4)", "أفضل جودة (MP4)"), "1080p", "720p", "480p", "360p",
                                dialog.t("Audio only (M4A)", "صوت فقط (M4A)")]
                        chosen: dialog.view.quality_index
                        Accessible.name: dialog.t("Quality", "الجودة")
                        onChosen_edited: (index) => dialog.view.quality_index = index
                    }
                    FieldCaption { text: dialog.t("Files at the same time", "ملفات في نفس الوقت") }
                    NumberBox {
                        objectName: "parallel_files"
                        Layout.preferredWidth: 90
                        Layout.minimumHeight: 30
                        from: 1
                        to: 8
                        number: dialog.view.parallel_files
                        Accessible.name: dialog.t("Files at the same time", "ملفات في نفس الوقت")
                        onNumber_edited: (value) => dialog.view.parallel_files = value
                        // A value an assistive tool sets reaches the view too.
                        onValueChanged: if (value !== number) number_edited(value)
                    }
                    Item { Layout.fillWidth: true }
                }
                FieldCaption {
                    Layout.alignment: Qt.AlignVCenter
                    text: dialog.t("Save to", "الحفظ في")
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    MenuTextField {
                        objectName: "save_folder"
                        horizontalAlignment: TextInput.AlignLeft
                        Layout.fillWidth: true
                        Layout.minimumHeight: 32
                        text: dialog.view.save_folder
                        Accessible.name: dialog.t("Save to", "الحفظ في")
                        onTextChanged: if (dialog.view.save_folder !== text) dialog.view.save_folder = text
                    }
                    Button {
                        objectName: "choose_folder_button"
                        Accessible.onPressAction: if (enabled) clicked()
                        Accessible.name: dialog.t("Browse", "استعراض")
                        Layout.minimumHeight: 32
                        text: "…"
                        onClicked: dialog.view.choose_folder()
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                CheckBox {
                    objectName: "number_files"
                    Accessible.name: text
                    text: dialog.t("Number the files", "ترقيم الملفات")
                    checked: dialog.view.number_files
                    // An assistive tool ticks the box as a click does, so that the change is reported.
                    Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
                    Accessible.onPressAction: if (enabled) { toggle(); toggled() }
                    onToggled: {
                        dialog.view.number_files = checked
                        checked = Qt.binding(() => dialog.view.number_files)
                    }
                }
                CheckBox {
                    objectName: "start_now"
                    Accessible.name: text
                    text: dialog.t("Start now", "ابدأ الآن")
                    checked: dialog.view.start_now
                    Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
                    Accessible.onPressAction: if (enabled) { toggle(); toggled() }
                    onToggled: {
                        dialog.view.start_now = checked
                        checked = Qt.binding(() => dialog.view.start_now)
                    }
                }
                Text {
                    horizontalAlignment: Text.AlignLeft
                    objectName: "bottom_status"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    text: dialog.view.error_text !== "" ? dialog.view.error_text : dialog.view.checked_text
                    color: dialog.view.error_text !== "" ? AppTheme.danger : AppTheme.text_muted
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                DefaultButton {
                    objectName: "download_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    Accessible.name: text
                    Layout.minimumHeight: 32
                    enabled: dialog.video_count > 0
                    text: dialog.t("Download", "تحميل")
                    onClicked: dialog.view.download_checked()
                }
                Button {
                    objectName: "close_button"
                    Accessible.onPressAction: if (enabled) clicked()
                    Layout.minimumHeight: 32
                    text: dialog.t("Close", "إغلاق")
                    onClicked: dialog.view.close_dialog()
                }
            }
        }
    }
}
