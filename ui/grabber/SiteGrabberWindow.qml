import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window

// The site grabber: in crawl mode the explore panel, then in both modes the found links with their filters,
// where the checked ones go and the buttons that add them or close the window. Every action is a callback
// of the view; the application writes the results back.
Window {
    id: window

    required property var view
    readonly property bool dark_theme: AppTheme.dark
    readonly property int link_count: view.found_links ? view.found_links.count : 0

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    title: view.links_mode ? t("Download all links", "تحميل كل الروابط") : t("Site Grabber", "جامع المواقع")
    flags: Qt.Window | (view.keep_on_top ? Qt.WindowStaysOnTopHint : 0)
    width: 860
    height: 600
    minimumWidth: Math.max(570, column.Layout.minimumWidth + 24)
    minimumHeight: column.implicitMinimumHeight + 24
    color: AppTheme.window_background

    onClosing: (close) => {
        close.accepted = false
        window.view.close_requested()
    }

    Connections {
        target: window.view
        function onRaise_requested() {
            window.raise()
            window.requestActivate()
        }
    }

    // Esc is Close; Enter presses the button that has the keyboard.
    DialogRoot {
        anchors.fill: parent
        color: window.color
        cancel_button: close_button

        ColumnLayout {
            id: column
            // The sum of the regions' minimum heights and the gaps between them.
            readonly property real implicitMinimumHeight: (panel_loader.active ? panel_loader.implicitHeight + 8 : 0)
                                                          + toolbar.implicitHeight + 8 + 74 + 8
                                                          + options1.implicitHeight + 8 + options2.implicitHeight
            x: 12
            y: 12
            width: parent.width - 24
            height: parent.height - 24
            spacing: 8

            Loader {
                id: panel_loader
                objectName: "explore_panel_loader"
                Layout.fillWidth: true
                active: !window.view.links_mode
                visible: active
                sourceComponent: GrabberExplorePanel {
                    objectName: "explore_panel"
                    view: window.view
                }
            }

            RowLayout {
                id: toolbar
                Layout.fillWidth: true
                Layout.fillHeight: false
                spacing: 8
                FieldCaption {
                    Layout.fillHeight: true
                    text: window.t("Show", "عرض")
                }
                ChoiceBox {
                    objectName: "kind_box"
                    Layout.preferredWidth: 150
                    Layout.minimumWidth: 150
                    Layout.maximumWidth: 150
                    Layout.minimumHeight: 32
                    model: [window.t("All types", "كل الأنواع"), window.t("Images", "الصور"),
                            window.t("Videos", "الفيديوهات"), window.t("Music", "الموسيقى"),
                            window.t("Archives / programs", "مضغوطة / برامج"), window.t("Documents", "المستندات"),
                            window.t("Web pages", "صفحات الويب")]
                    chosen: window.view.kind_filter
                    Accessible.name: window.t("Show", "عرض")
                    onChosen_edited: (index) => {
                        window.view.kind_filter = index
                        window.view.filter_changed()
                    }
                }
                MenuTextField {
                    objectName: "filter_text"
                    horizontalAlignment: TextInput.AlignLeft
                    Layout.fillWidth: true
                    Layout.minimumWidth: 160
                    Layout.minimumHeight: 32
                    text: window.view.filter_text
                    placeholderText: window.t("Filter by name or address…", "تصفية بالاسم أو الرابط…")
                    Accessible.name: placeholderText
                    onTextEdited: {
                        window.view.filter_text = text
                        window.view.filter_changed()
                    }
                }
                Button {
                    objectName: "check_all_button"
                    // An assistive tool's press does what a click does.
                    Accessible.onPressAction: if (enabled) clicked()
                    Layout.minimumHeight: 32
                    text: window.t("Check all", "تحديد الكل")
                    onClicked: window.view.check_all(true)
                }
                Button {
                    objectName: "uncheck_all_button"
                    // An assistive tool's press does what a click does.
                    Accessible.onPressAction: if (enabled) clicked()
                    Layout.minimumHeight: 32
                    text: window.t("Uncheck all", "إلغاء تحديد الكل")
                    onClicked: window.view.check_all(false)
                }
            }

            Rectangle {
                id: list_box
                objectName: "list_box"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 546
                Layout.minimumHeight: 74
                color: AppTheme.panel_background
                border.width: 1
                border.color: AppTheme.border

                ListView {
                    id: list
                    objectName: "found_list"
                    x: 1
                    y: 23
                    width: list_box.width - 2
                    height: list_box.height - 24
                    clip: true
                    model: window.view.found_links
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds
                    flickableDirection: Flickable.AutoFlickIfNeeded
                    contentWidth: Math.max(width, 548 + 12)
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }
                    onCountChanged: if (count === 0) contentY = 0
                    delegate: GrabbedLinkRow {
                        required property int index
                        required property var model
                        width: Math.max(list.width, 548 + 12)
                        row_index: index
                        checked: model.checked
                        kind: model.kind
                        name: model.name
                        ext: model.ext
                        text: model.text
                        url: model.url
                        onClicked: (i) => window.view.toggle_link(i)
                    }
                }

                Rectangle {
                    objectName: "header_row"
                    x: 1
                    y: 1
                    width: list_box.width - 2
                    height: 22
                    gradient: Gradient {
                        GradientStop { position: 0; color: AppTheme.gradient_top }
                        GradientStop { position: 1; color: AppTheme.gradient_bottom }
                    }
                    Row {
                        ColumnHeader { width: 54; text: "" }
                        ColumnHeader { width: 260; text: window.t("File name", "اسم الملف") }
                        ColumnHeader { width: 60; text: window.t("Type", "النوع") }
                        ColumnHeader { width: 170; text: window.t("Link text", "نص الرابط") }
                        ColumnHeader {
                            width: Math.max(0, list_box.width - 2 - 544)
                            text: window.t("Address", "الرابط")
                        }
                    }
                }

                Text {
                    objectName: "empty_text"
                    visible: window.link_count === 0
                    x: 0
                    y: 80
                    width: list_box.width
                    horizontalAlignment: Text.AlignHCenter
                    color: AppTheme.text_muted
                    text: window.view.links_mode ? window.t("No links on this page.", "لا توجد روابط في هذه الصفحة.")
                        : window.view.exploring ? window.t("Exploring…", "جارٍ الاستكشاف…")
                        : window.t("Type a start page and click \"Start exploring\".",
                                   "اكتب صفحة البداية واضغط \"بدء الاستكشاف\".")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            RowLayout {
                id: options1
                Layout.fillWidth: true
                Layout.fillHeight: false
                spacing: 8
                FieldCaption {
                    Layout.fillHeight: true
                    text: window.t("Save to", "الحفظ في")
                }
                MenuTextField {
                    objectName: "save_folder"
                    horizontalAlignment: TextInput.AlignLeft
                    Layout.fillWidth: true
                    Layout.minimumWidth: 160
                    Layout.minimumHeight: 32
                    text: window.view.save_folder
                    placeholderText: window.t("automatic (by file type)", "تلقائي (حسب نوع الملف)")
                    Accessible.name: window.t("Save to", "الحفظ في")
                    onTextEdited: window.view.save_folder = text
                }
                Button {
                    objectName: "choose_folder_button"
                    // An assistive tool's press does what a click does.
                    Accessible.onPressAction: if (enabled) clicked()
                    Layout.minimumWidth: 32
                    Layout.minimumHeight: 32
                    text: "…"
                    onClicked: window.view.choose_folder()
                }
                FieldCaption {
                    Layout.fillHeight: true
                    text: window.t("Queue", "قائمة الانتظار")
                }
                ChoiceBox {
                    objectName: "queue_box"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 160
                    Layout.minimumHeight: 32
                    model: window.view.queue_names
                    chosen: window.view.queue_index
                    Accessible.name: window.t("Queue", "قائمة الانتظار")
                    onChosen_edited: (index) => window.view.queue_index = index
                }
            }

            RowLayout {
                id: options2
                Layout.fillWidth: true
                Layout.fillHeight: false
                spacing: 8
                CheckBox {
                    objectName: "use_link_texts"
                    text: window.t("Use link texts as descriptions", "استخدام نص الرابط كوصف")
                    checked: window.view.use_link_texts
                    onToggled: {
                        window.view.use_link_texts = checked
                        checked = Qt.binding(() => window.view.use_link_texts)
                    }
                }
                CheckBox {
                    objectName: "start_queue_now"
                    text: window.t("Start the queue now", "بدء القائمة الآن")
                    checked: window.view.start_queue_now
                    onToggled: {
                        window.view.start_queue_now = checked
                        checked = Qt.binding(() => window.view.start_queue_now)
                    }
                }
                Text {
                    objectName: "status_text"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    horizontalAlignment: Text.AlignRight
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    text: window.view.message_text !== "" ? window.view.message_text : window.view.count_text
                    color: window.view.message_text !== "" ? AppTheme.danger : AppTheme.text_muted
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                DefaultButton {
                    objectName: "download_button"
                    // An assistive tool's press does what a click does.
                    Accessible.onPressAction: if (enabled) clicked()
                    Layout.minimumWidth: 32
                    Layout.minimumHeight: 32
                    text: window.t("Download checked", "تحميل المحدد")
                    onClicked: window.view.download_checked()
                }
                Button {
                    id: close_button
                    objectName: "close_button"
                    // An assistive tool's press does what a click does.
                    Accessible.onPressAction: if (enabled) clicked()
                    Layout.minimumWidth: 32
                    Layout.minimumHeight: 32
                    text: window.t("Close", "إغلاق")
                    onClicked: window.view.close()
                }
            }
        }
    }
}
