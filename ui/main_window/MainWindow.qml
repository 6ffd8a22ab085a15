import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The program's main window. Everything it shows comes from its view object, and every user
// action raises one of the view object's callbacks; the window decides nothing about downloads.
ApplicationWindow {
    id: window

    required property var view

    // Markup-private state.
    property bool queue_menu_for_start: true
    // Which side-bar sections are unfolded; they outlive the side bar.
    property bool all_expanded: true
    property bool unfinished_expanded: false
    property bool finished_expanded: false
    property bool queues_expanded: true
    readonly property var shown_columns: column_table.shown(view.visible_columns)
    readonly property real optional_width: column_table.total_width(view.visible_columns)
    readonly property alias key_scope: content
    readonly property alias list_view: list
    readonly property alias row_menu: row_menu
    // Opens the window's popup menus and hands them its keys.
    readonly property alias menu_keeper: menu_keeper
    // The theme's colours, for the program's message boxes and file choosers.
    readonly property QtObject theme_colours: AppTheme

    function t(en, ar) { return AppLanguage.pick(en, ar) }
    // Opens a drop-down of the toolbar below `button`.
    function open_toolbar_menu(menu, button) {
        menu_keeper.take(menu)
        menu.open_below(button, false)
    }
    function figure(text) { return AppLanguage.figure(text) }

    title: "Yorv Download"
    width: 1240
    height: 760
    // At least 900 px and never less than the content needs: the toolbar's buttons and the top bar's
    // fixed controls all stay in the window.
    minimumWidth: Math.max(900, toolbar_row.implicitWidth + 12, top_bar_row.implicitWidth + 24)
    minimumHeight: 60 + 74 + 86 + 22 + 200
    color: AppTheme.window_background
    // The menus are drawn outside the content: they take the theme's colours from here.
    // Only the active and inactive groups take the text colour: disabled entries keep the muted one.
    palette.window: AppTheme.panel_background
    palette.active.windowText: AppTheme.text
    palette.inactive.windowText: AppTheme.text
    palette.base: AppTheme.panel_background
    palette.active.text: AppTheme.text
    palette.inactive.text: AppTheme.text
    palette.button: AppTheme.panel_background
    palette.active.buttonText: AppTheme.text
    palette.inactive.buttonText: AppTheme.text
    palette.highlight: AppTheme.accent
    palette.highlightedText: "#FFFFFFFF"
    palette.light: AppTheme.hover
    palette.midlight: AppTheme.hover
    palette.mid: AppTheme.border
    palette.dark: AppTheme.text_muted
    palette.disabled.text: AppTheme.text_muted
    palette.disabled.buttonText: AppTheme.text_muted
    palette.disabled.windowText: AppTheme.text_muted
    menuBar: MainMenuBar { view: window.view; keeper: menu_keeper }

    onClosing: (close) => {
        close.accepted = false
        window.view.close_requested()
    }

    Binding { target: AppTheme; property: "theme_index"; value: window.view.theme }
    Binding { target: AppLanguage; property: "language"; value: window.view.language === "ar" ? 1 : 0 }

    ListColumnTable { id: column_table }

    ThemedRoot {
        anchors.fill: parent

        FocusScope {
            id: content
            objectName: "key_scope"
            anchors.fill: parent
            focus: true

            // The list's keyboard (the key table of the main window).
            Keys.onPressed: (event) => {
                const ctrl = (event.modifiers & Qt.ControlModifier) !== 0
                const shift = (event.modifiers & Qt.ShiftModifier) !== 0
                const row = window.view.current_row
                const k = event.key
                event.accepted = true
                if (ctrl && k === Qt.Key_A)
                    window.view.select_all()
                else if (k === Qt.Key_Delete && row >= 0)
                    window.view.delete_selected(row)
                else if (k === Qt.Key_Up || k === Qt.Key_Down || k === Qt.Key_Home || k === Qt.Key_End)
                    window.view.move_current(k === Qt.Key_Up ? -1 : k === Qt.Key_Down ? 1 : k === Qt.Key_Home ? -2 : 2,
                                             ctrl, shift)
                else if (k === Qt.Key_Space && row >= 0)
                    window.view.toggle_current_selection()
                else if ((k === Qt.Key_Return || k === Qt.Key_Enter) && row >= 0)
                    window.view.row_double_clicked(row)
                else if (k === Qt.Key_F3)
                    window.view.find_next()
                else if (ctrl && k === Qt.Key_F)
                    window.view.open_find()
                else if (ctrl && k === Qt.Key_N)
                    window.view.add_download()
                else if (ctrl && k === Qt.Key_B)
                    window.view.add_batch_clicked()
                else
                    event.accepted = false
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                // Top bar.
                Rectangle {
                    objectName: "top_bar"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 60
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: AppTheme.surface_alt }
                        GradientStop { position: 1; color: AppTheme.surface }
                    }
                    RowLayout {
                        id: top_bar_row
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 10
                        spacing: 10
                        Item {
                            Layout.preferredWidth: 30
                            Layout.fillHeight: true
                            Rectangle {
                                objectName: "logo"
                                y: 15
                                width: 30
                                height: 30
                                radius: 8
                                gradient: Gradient {
                                    GradientStop { position: 0; color: AppTheme.accent }
                                    GradientStop { position: 1; color: AppTheme.accent_end }
                                }
                                ToolbarIcon {
                                    anchors.centerIn: parent
                                    width: 18
                                    height: 18
                                    icon_id: "add"
                                    icon_color: "#FFFFFFFF"
                                    visible: false
                                }
                                Text {
                                    anchors.centerIn: parent
                                    text: "↓"
                                    font.pixelSize: 18
                                    font.weight: 800
                                    color: "#FFFFFFFF"
                                }
                            }
                        }
                        Column {
                            Layout.alignment: Qt.AlignVCenter
                            spacing: 0
                            Text {
                                text: "Yorv Download"
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                horizontalAlignment: Text.AlignLeft
                                font.pixelSize: 17
                                font.weight: 800
                                color: AppTheme.text
                            }
                            Text {
                                text: "Download Manager"
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                horizontalAlignment: Text.AlignLeft
                                font.pixelSize: 10
                                color: AppTheme.text_muted
                            }
                        }
                        Item { Layout.fillWidth: true }
                        HeaderTextBox {
                            id: filter_box
                            objectName: "filter_box"
                            Layout.alignment: Qt.AlignTop
                            Layout.preferredWidth: 360
                            Layout.preferredHeight: 38
                            placeholder: "Filter the list…"
                            onEdited: (text) => {
                                window.view.filter_text = text
                                window.view.filter_edited()
                            }
                        }
                        Rectangle {
                            objectName: "theme_switch"
                            Accessible.role: Accessible.Button
                            Accessible.name: AppTheme.dark ? window.t("Light theme", "المظهر الفاتح") : window.t("Dark theme", "المظهر الداكن")
                            Accessible.onPressAction: window.view.set_theme(AppTheme.dark ? 0 : 1)
                            Layout.alignment: Qt.AlignTop
                            Layout.preferredWidth: 38
                            Layout.preferredHeight: 38
                            radius: 10
                            border.width: 1
                            border.color: AppTheme.surface_border
                            color: theme_touch.containsMouse ? AppTheme.button_hover : AppTheme.surface
                            NamedIcon {
                                x: 10
                                y: 10
                                width: 18
                                height: 18
                                name: AppTheme.dark ? "sun" : "moon"
                                icon_color: AppTheme.pick("#FF1F6FEB", "#FFEAF0FF", "#FF1565C0", "#FFECE9F6")
                            }
                            MouseArea {
                                id: theme_touch
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: window.view.set_theme(AppTheme.dark ? 0 : 1)
                            }
                        }
                        Rectangle {
                            objectName: "options_button"
                            Accessible.role: Accessible.Button
                            Accessible.name: window.t("Options", "الخيارات")
                            Accessible.onPressAction: window.view.open_options(0)
                            Layout.alignment: Qt.AlignTop
                            Layout.preferredWidth: 38
                            Layout.preferredHeight: 38
                            radius: 10
                            border.width: 1
                            border.color: AppTheme.surface_border
                            color: options_touch.containsMouse ? AppTheme.button_hover : AppTheme.surface
                            ToolbarIcon {
                                x: 8
                                y: 8
                                width: 22
                                height: 22
                                icon_id: "options"
                                icon_color: AppTheme.text
                            }
                            MouseArea {
                                id: options_touch
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: window.view.open_options(0)
                            }
                        }
                        Rectangle {
                            objectName: "add_url_button"
                            Accessible.role: Accessible.Button
                            Accessible.name: "＋  Add URL"
                            Accessible.onPressAction: window.view.add_download()
                            Layout.alignment: Qt.AlignTop
                            Layout.preferredWidth: 118
                            Layout.preferredHeight: 38
                            radius: 10
                            color: AppTheme.accent
                            // "＋  Add URL": the full-width plus is drawn (the program's fonts lack it),
                            // one em wide, before the two spaces and the words.
                            Row {
                                objectName: "add_url_label"
                                anchors.centerIn: parent
                                Item {
                                    objectName: "add_url_plus"
                                    width: 13
                                    height: add_url_words.height
                                    Rectangle { x: 2; y: (parent.height - 2) / 2; width: 9; height: 2; radius: 1; color: "#FFFFFFFF" }
                                    Rectangle { x: 5.5; y: (parent.height - 9) / 2; width: 2; height: 9; radius: 1; color: "#FFFFFFFF" }
                                }
                                Text {
                                    id: add_url_words
                                    text: "  Add URL"
                                    horizontalAlignment: Text.AlignLeft
                                    font.pixelSize: 13
                                    font.weight: 700
                                    color: "#FFFFFFFF"
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: window.view.add_download()
                            }
                        }
                    }
                    Rectangle { y: 59; width: parent.width; height: 1; color: AppTheme.border }
                }

                // Toolbar.
                Rectangle {
                    id: toolbar
                    objectName: "toolbar"
                    Layout.fillWidth: true
                    Layout.preferredHeight: window.view.toolbar_small ? 46 : 74
                    gradient: Gradient {
                        GradientStop { position: 0; color: AppTheme.header_top }
                        GradientStop { position: 1; color: AppTheme.header_bottom }
                    }
                    readonly property bool small: window.view.toolbar_small
                    Row {
                        id: toolbar_row
                        objectName: "toolbar_row"
                        x: 4 + 2
                        y: 4
                        height: toolbar.small ? 42 : 70
                        spacing: 1
                        ToolbarButton { objectName: "tb_add"; icon_id: "add"; label: window.t("Add URL", "إضافة رابط"); small_buttons: toolbar.small; onClicked: window.view.add_download() }
                        ToolbarButton { objectName: "tb_torrent"; icon_id: "torrent"; label: "Torrent"; small_buttons: toolbar.small; onClicked: window.view.add_torrent_file() }
                        ToolbarButton { objectName: "tb_batch"; icon_id: "batch"; label: window.t("Add Batch", "إضافة مجموعة"); small_buttons: toolbar.small; onClicked: window.view.add_batch_clicked() }
                        ToolbarSeparator { height: parent.height }
                        ToolbarButton { objectName: "tb_resume"; icon_id: "resume"; label: window.t("Resume", "استئناف"); small_buttons: toolbar.small; enabled: window.view.can_resume; onClicked: window.view.resume_selected(window.view.current_row) }
                        ToolbarButton { objectName: "tb_stop"; icon_id: "stop"; label: window.t("Stop", "إيقاف"); small_buttons: toolbar.small; enabled: window.view.can_stop; onClicked: window.view.stop_selected(window.view.current_row) }
                        ToolbarButton { objectName: "tb_stopall"; icon_id: "stopall"; label: window.t("Stop All", "إيقاف الكل"); small_buttons: toolbar.small; onClicked: window.view.stop_all() }
                        ToolbarSeparator { height: parent.height }
                        ToolbarButton {
                            id: delete_button
                            objectName: "tb_delete"
                            icon_id: "delete"
                            label: window.t("Delete", "حذف")
                            small_buttons: toolbar.small
                            enabled: window.view.current_row >= 0
                            onClicked: window.open_toolbar_menu(delete_menu, delete_button)
                        }
                        ToolbarButton { objectName: "tb_deletedone"; icon_id: "deletedone"; label: window.t("Delete Done", "حذف المكتمل"); small_buttons: toolbar.small; onClicked: window.view.delete_completed() }
                        ToolbarSeparator { height: parent.height }
                        ToolbarButton { objectName: "tb_options"; icon_id: "options"; label: window.t("Options", "الخيارات"); small_buttons: toolbar.small; onClicked: window.view.open_options(0) }
                        ToolbarButton { objectName: "tb_scheduler"; icon_id: "scheduler"; label: window.t("Scheduler", "المجدول"); small_buttons: toolbar.small; onClicked: window.view.open_scheduler() }
                        ToolbarButton {
                            objectName: "tb_limiter"
                            icon_id: "limiter"
                            label: window.view.limiter_on ? window.t("Limiter: On", "المحدد: يعمل") : window.t("Limiter: Off", "المحدد: متوقف")
                            small_buttons: toolbar.small
                            onClicked: window.view.toggle_limiter()
                        }
                        ToolbarSeparator { height: parent.height }
                        ToolbarButton {
                            id: start_queue_button
                            objectName: "tb_startqueue"
                            icon_id: "startqueue"
                            label: window.t("Start Queue", "بدء القائمة")
                            small_buttons: toolbar.small
                            width: toolbar.small ? 34 : 84
                            onClicked: {
                                window.queue_menu_for_start = true
                                window.open_toolbar_menu(queue_menu, start_queue_button)
                            }
                        }
                        ToolbarButton {
                            id: stop_queue_button
                            objectName: "tb_stopqueue"
                            icon_id: "stopqueue"
                            label: window.t("Stop Queue", "إيقاف القائمة")
                            small_buttons: toolbar.small
                            width: toolbar.small ? 34 : 84
                            onClicked: {
                                window.queue_menu_for_start = false
                                window.open_toolbar_menu(queue_menu, stop_queue_button)
                            }
                        }
                        ToolbarSeparator { height: parent.height }
                        ToolbarButton { objectName: "tb_grabber"; icon_id: "grabber"; label: window.t("Grabber", "الجامع"); small_buttons: toolbar.small; onClicked: window.view.open_site_grabber() }
                        ToolbarButton { objectName: "tb_playlist"; icon_id: "playlist"; label: window.t("Playlist", "قائمة تشغيل"); small_buttons: toolbar.small; onClicked: window.view.open_playlist() }
                    }
                    Rectangle { y: parent.height - 1; width: parent.width; height: 1; color: AppTheme.border }

                    MainMenu {
                        id: delete_menu
                        objectName: "delete_menu"
                        width: 290
                        inset: 4
                        frame_border: AppTheme.border
                        press_passes: true
                        PopupMenuItem {
                            objectName: "delete_list_only"
                            width: 282
                            text: window.t("Delete from list only", "حذف من القائمة فقط")
                            icon_name: "close"
                            icon_color: "#FFE0443B"
                            onClicked: {
                                delete_menu.close_all()
                                window.view.delete_selected(window.view.current_row)
                            }
                        }
                        PopupMenuItem {
                            objectName: "delete_with_file"
                            width: 282
                            text: window.t("Delete from list and file", "حذف من القائمة والملف")
                            icon_name: "close"
                            icon_color: "#FFE0443B"
                            onClicked: {
                                delete_menu.close_all()
                                window.view.delete_selected_with_files(window.view.current_row)
                            }
                        }
                    }

                    MainMenu {
                        id: queue_menu
                        objectName: "queue_menu"
                        width: 220
                        inset: 4
                        frame_border: AppTheme.border
                        press_passes: true
                        PopupMenuCaption {
                            width: 212
                            text: window.queue_menu_for_start ? window.t("Start queue", "بدء قائمة الانتظار")
                                                              : window.t("Stop queue", "إيقاف قائمة الانتظار")
                        }
                        Repeater {
                            model: window.view.queues
                            delegate: PopupMenuItem {
                                required property string name
                                required property var row_id
                                required property bool running
                                width: 212
                                text: name
                                icon_name: running ? "play" : ""
                                onClicked: {
                                    queue_menu.close_all()
                                    if (window.queue_menu_for_start)
                                        window.view.queue_start(row_id)
                                    else
                                        window.view.queue_stop(row_id)
                                }
                            }
                        }
                    }
                }

                // Body: side bar, list area, details pane.
                RowLayout {
                    objectName: "body"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.margins: 8
                    spacing: 8

                    SideBar {
                        objectName: "side_bar"
                        view: window.view
                        shell: window
                        visible: !window.view.hide_categories
                        Layout.preferredWidth: 200
                        Layout.fillHeight: true
                    }

                    ColumnLayout {
                        objectName: "list_area"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        spacing: 8

                        // Paste box.
                        Rectangle {
                            objectName: "paste_box"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 62
                            radius: 14
                            border.width: 1
                            border.color: AppTheme.surface_border
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0; color: AppTheme.surface_alt }
                                GradientStop { position: 1; color: AppTheme.surface }
                            }
                            function submit() {
                                const text = link_input.text
                                if (text.length === 0)
                                    return
                                window.view.paste_box_submitted(text)
                                link_input.text = ""
                            }
                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 12
                                anchors.rightMargin: 10
                                anchors.topMargin: 12
                                spacing: 8
                                Rectangle {
                                    Layout.alignment: Qt.AlignTop
                                    Layout.preferredWidth: 34
                                    Layout.preferredHeight: 34
                                    radius: 10
                                    color: AppTheme.selection
                                    Text {
                                        anchors.centerIn: parent
                                        text: "⇣"
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                        font.pixelSize: 17
                                        color: AppTheme.accent
                                    }
                                }
                                HeaderTextBox {
                                    id: link_input
                                    objectName: "link_input"
                                    Layout.alignment: Qt.AlignTop
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: 38
                                    placeholder: "Paste a link, a video page or a magnet link…"
                                    onAccepted: parent.parent.submit()
                                }
                                Rectangle {
                                    objectName: "paste_download"
                                    Accessible.role: Accessible.Button
                                    Accessible.name: window.t("Download", "تحميل")
                                    Accessible.onPressAction: parent.parent.submit()
                                    Layout.alignment: Qt.AlignTop
                                    Layout.preferredWidth: 104
                                    Layout.preferredHeight: 38
                                    radius: 10
                                    color: AppTheme.accent
                                    Text {
                                        anchors.centerIn: parent
                                        text: window.t("Download", "تحميل")
                                        horizontalAlignment: Text.AlignHCenter
                                        font.pixelSize: 13
                                        font.weight: 700
                                        color: "#FFFFFFFF"
                                    }
                                    MouseArea {
                                        anchors.fill: parent
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: parent.parent.parent.submit()
                                    }
                                }
                                Rectangle {
                                    objectName: "paste_torrent"
                                    Accessible.role: Accessible.Button
                                    Accessible.name: "Torrent"
                                    Accessible.onPressAction: window.view.add_torrent_file()
                                    Layout.alignment: Qt.AlignTop
                                    Layout.preferredWidth: 92
                                    Layout.preferredHeight: 38
                                    radius: 10
                                    border.width: 1
                                    border.color: AppTheme.surface_border
                                    color: AppTheme.surface_alt
                                    Text {
                                        anchors.centerIn: parent
                                        text: "Torrent"
                                        horizontalAlignment: Text.AlignHCenter
                                        font.pixelSize: 12
                                        font.weight: 600
                                        color: AppTheme.text
                                    }
                                    MouseArea {
                                        anchors.fill: parent
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: window.view.add_torrent_file()
                                    }
                                }
                            }
                        }

                        // List frame: header, rows, empty panel.
                        Rectangle {
                            id: frame
                            objectName: "list_frame"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            radius: 14
                            border.width: 1
                            // The accent border shows that the list has the keyboard.
                            border.color: list.activeFocus ? AppTheme.accent : AppTheme.surface_border
                            color: AppTheme.surface
                            clip: true

                            readonly property real body_width: Math.max(50, width - 2)
                            readonly property bool bar_shown: list.contentHeight > list.height
                            // Rows: 6 px of padding, the 32 px icon cell, the name, an 8 px gap and
                            // the optional cells; the name takes what the others leave, at least 120.
                            readonly property real list_row_width: Math.max(50, body_width - (bar_shown ? 14 : 0))
                            readonly property real name_width: Math.max(120, list_row_width - 46 - window.optional_width)
                            readonly property real row_width: 46 + name_width + window.optional_width

                            Rectangle {
                                objectName: "list_header"
                                x: 1
                                y: 1
                                width: frame.width - 2
                                height: 28
                                gradient: Gradient {
                                    GradientStop { position: 0; color: AppTheme.gradient_top }
                                    GradientStop { position: 1; color: AppTheme.gradient_bottom }
                                }
                                Item {
                                    width: parent.width
                                    height: 28
                                    clip: true
                                    Row {
                                        x: 6 - list.contentX
                                        ColumnHeader { width: 32; height: 24 }
                                        ColumnHeader {
                                            objectName: "header_name"
                                            width: frame.name_width
                                            height: 24
                                            text: window.t("File Name", "اسم الملف")
                                            key: "name"
                                            sort_key: window.view.sort_key
                                            sort_descending: window.view.sort_descending
                                            onClicked: (key) => window.view.sort_by(key)
                                        }
                                        Item { width: 8; height: 28 }
                                        Repeater {
                                            model: window.shown_columns
                                            delegate: ColumnHeader {
                                                required property var modelData
                                                objectName: "header_" + modelData.field
                                                width: modelData.width
                                                height: 24
                                                text: window.t(modelData.en, modelData.ar)
                                                key: modelData.key
                                                text_alignment: modelData.align
                                                sort_key: modelData.key === "" ? "" : window.view.sort_key
                                                sort_descending: window.view.sort_descending
                                                onClicked: (key) => window.view.sort_by(key)
                                            }
                                        }
                                    }
                                }
                                Rectangle { y: 27; width: parent.width; height: 1; color: AppTheme.border }
                            }

                            ListView {
                                id: list
                                objectName: "rows"
                                x: 1
                                y: 29
                                width: frame.body_width
                                height: Math.max(50, frame.height - 30)
                                contentWidth: frame.row_width
                                flickableDirection: Flickable.HorizontalAndVerticalFlick
                                clip: true
                                interactive: false
                                keyNavigationEnabled: false
                                activeFocusOnTab: true
                                boundsBehavior: Flickable.StopAtBounds
                                spacing: 0
                                reuseItems: true
                                cacheBuffer: 200
                                model: window.view.rows
                                // The last row stays above the horizontal bar.
                                bottomMargin: list_horizontal_bar.visible ? 14 : 0
                                delegate: DownloadListRow {
                                    width: frame.row_width
                                    columns: window.shown_columns
                                    is_current: model.row_id === window.view.current_row
                                    in_view: y + height > list.contentY && y < list.contentY + list.height
                                    // The list takes the keyboard from the filter and paste boxes;
                                    // its keys go on to the window's key table.
                                    onPressed_row: (row_id, ctrl, shift) => {
                                        window.view.row_clicked(row_id, ctrl, shift)
                                        list.forceActiveFocus(Qt.MouseFocusReason)
                                    }
                                    onDouble_clicked: (row_id) => window.view.row_double_clicked(row_id)
                                    onDragged: (row_id, offset) => window.view.row_drag_select(row_id, offset)
                                    // The menu opens where the row was when it was clicked, for the
                                    // id it showed then, after the window has selected that download.
                                    onMenu_requested: (row_id, px, py) => {
                                        const at = mapToGlobal(px, py)
                                        window.view.row_context_requested(row_id)
                                        row_menu.open_for(row_id, at.x, at.y)
                                    }
                                }

                                function scroll_by(dx, dy) {
                                    const last_x = originX + Math.max(0, contentWidth - width)
                                    const last_y = originY + Math.max(0, contentHeight - height)
                                    contentX = Math.max(originX, Math.min(last_x, contentX + dx))
                                    contentY = Math.max(originY, Math.min(last_y, contentY + dy))
                                }
                            }

                            // The wheel moves the rows three rows a notch; clicks go through.
                            MouseArea {
                                x: list.x
                                y: list.y
                                width: list.width
                                height: list.height
                                acceptedButtons: Qt.NoButton
                                onWheel: (wheel) => {
                                    const notch = 29 * Math.max(1, Qt.styleHints.wheelScrollLines)
                                    const pixels = wheel.pixelDelta.x !== 0 || wheel.pixelDelta.y !== 0
                                    let dx = pixels ? wheel.pixelDelta.x : wheel.angleDelta.x / 120 * notch
                                    let dy = pixels ? wheel.pixelDelta.y : wheel.angleDelta.y / 120 * notch
                                    if ((wheel.modifiers & Qt.ShiftModifier) && dx === 0) {
                                        dx = dy
                                        dy = 0
                                    }
                                    list.scroll_by(-dx, -dy)
                                }
                            }

                            ListScrollBar {
                                id: list_vertical_bar
                                objectName: "list_vertical_bar"
                                view: list
                                orientation: Qt.Vertical
                                x: list.x + list.width - width
                                y: list.y
                                width: 14
                                height: Math.max(0, list.height - (list_horizontal_bar.visible ? 14 : 0))
                            }

                            ListScrollBar {
                                id: list_horizontal_bar
                                objectName: "list_horizontal_bar"
                                view: list
                                orientation: Qt.Horizontal
                                x: list.x
                                y: list.y + list.height - height
                                width: Math.max(0, list.width - (list_vertical_bar.visible ? 14 : 0))
                                height: 14
                            }

                            Loader {
                                objectName: "empty_panel"
                                active: list.count === 0
                                y: 104
                                width: Math.max(0, frame.width)
                                height: 164
                                sourceComponent: Item {
                                    readonly property bool filtered: filter_box.text.length > 0
                                    Column {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: parent.width
                                        spacing: 7
                                        Rectangle {
                                            objectName: "empty_badge"
                                            anchors.horizontalCenter: parent.horizontalCenter
                                            width: 46
                                            height: 46
                                            radius: 15
                                            border.width: 1
                                            border.color: AppTheme.selection_border
                                            color: AppTheme.selection
                                            Text {
                                                anchors.centerIn: parent
                                                text: parent.parent.parent.filtered ? "⌕" : "↓"
                                                font.pixelSize: 25
                                                font.weight: 700
                                                color: AppTheme.accent
                                            }
                                        }
                                        Text {
                                            objectName: "empty_title"
                                            width: parent.width
                                            text: parent.parent.filtered ? window.t("No results found", "لم يتم العثور على نتائج")
                                                                         : window.t("Your downloads will appear here", "ستظهر التحميلات هنا")
                                            Accessible.role: Accessible.StaticText
                                            Accessible.name: text
                                            font.pixelSize: 15
                                            font.weight: 700
                                            color: AppTheme.text
                                            horizontalAlignment: Text.AlignHCenter
                                        }
                                        Text {
                                            width: parent.width
                                            text: parent.parent.filtered ? window.t("Try a different file name.", "جرّب البحث باسم ملف آخر.")
                                                                         : window.t("Add a link above or copy one from your browser.", "أضف رابطاً أعلاه أو انسخه من المتصفح.")
                                            Accessible.role: Accessible.StaticText
                                            Accessible.name: text
                                            font.pixelSize: 11
                                            color: AppTheme.text_muted
                                            horizontalAlignment: Text.AlignHCenter
                                        }
                                    }
                                }
                            }
                        }
                    }

                    DetailsPane {
                        objectName: "details_pane"
                        view: window.view
                        visible: window.view.details_enabled && window.width >= 1120
                        Layout.preferredWidth: 252
                        Layout.fillHeight: true
                    }
                }

                // Speed band.
                Rectangle {
                    objectName: "speed_band"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 86
                    gradient: Gradient {
                        GradientStop { position: 0; color: AppTheme.surface }
                        GradientStop { position: 1; color: AppTheme.window_background }
                    }
                    Rectangle { width: parent.width; height: 1; color: AppTheme.border }
                    RowLayout {
                        x: 14
                        y: 12
                        width: parent.width - 28
                        height: 62
                        spacing: 16
                        Column {
                            Layout.preferredWidth: 190
                            Layout.maximumHeight: 62
                            Layout.alignment: Qt.AlignVCenter
                            Text {
                                text: "Current download speed"
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                horizontalAlignment: Text.AlignLeft
                                font.pixelSize: 10
                                color: AppTheme.text_muted
                            }
                            Text {
                                objectName: "speed_now"
                                text: window.view.speed_now_text
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                horizontalAlignment: Text.AlignLeft
                                font.pixelSize: 24
                                font.weight: 800
                                color: AppTheme.text
                            }
                        }
                        Rectangle {
                            objectName: "speed_graph"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 62
                            radius: 10
                            border.width: 1
                            border.color: AppTheme.surface_border
                            color: AppTheme.surface_alt
                            clip: true
                            Rectangle { x: 6; y: 55; width: parent.width - 12; height: 1; color: AppTheme.border }
                            Row {
                                x: 6
                                y: 6
                                height: 49
                                spacing: 2
                                readonly property real bar_width: Math.max(1, (parent.width - 12 - 39 * 2) / 40)
                                Repeater {
                                    model: window.view.speed_history
                                    delegate: Item {
                                        required property var modelData
                                        width: parent.bar_width
                                        height: 49
                                        Rectangle {
                                            width: parent.width
                                            height: 47 * Math.max(0, Math.min(1, modelData))
                                            y: 49 - height
                                            radius: 2
                                            gradient: Gradient {
                                                GradientStop { position: 0; color: AppTheme.accent_end }
                                                GradientStop { position: 1; color: AppTheme.accent }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                        Column {
                            id: figures
                            objectName: "speed_figures"
                            Layout.preferredWidth: 170
                            Layout.maximumHeight: 62
                            Layout.alignment: Qt.AlignVCenter
                            spacing: 2
                            // The Arabic face's taller lines would make the three figures higher than the band.
                            readonly property int line_mode: AppLanguage.arabic ? Text.FixedHeight : Text.ProportionalHeight
                            readonly property real line_height: AppLanguage.arabic ? 19 : 1
                            Text { objectName: "speed_peak"; horizontalAlignment: Text.AlignLeft; lineHeightMode: figures.line_mode; lineHeight: figures.line_height; text: "Peak  " + window.figure(window.view.speed_peak_text); font.pixelSize: 11; font.weight: 600; color: AppTheme.text ; Accessible.role: Accessible.StaticText; Accessible.name: text }
                            Text { objectName: "speed_average"; horizontalAlignment: Text.AlignLeft; lineHeightMode: figures.line_mode; lineHeight: figures.line_height; text: "Average  " + window.figure(window.view.speed_average_text); font.pixelSize: 11; color: AppTheme.text_muted ; Accessible.role: Accessible.StaticText; Accessible.name: text }
                            Text { objectName: "downloaded"; horizontalAlignment: Text.AlignLeft; lineHeightMode: figures.line_mode; lineHeight: figures.line_height; text: window.t("Downloaded", "تم تحميل") + "  " + window.figure(window.view.downloaded_text); font.pixelSize: 11; color: AppTheme.text_muted ; Accessible.role: Accessible.StaticText; Accessible.name: text }
                        }
                    }
                }

                // Status line.
                Rectangle {
                    objectName: "status_line"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 22
                    color: AppTheme.window_background
                    Rectangle { width: parent.width; height: 1; color: AppTheme.border }
                    Text {
                        objectName: "status_text"
                        x: 14
                        height: 22
                        text: window.view.status_text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font.pixelSize: 11
                        color: AppTheme.text_muted
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: Text.AlignLeft
                    }
                    Text {
                        objectName: "limiter_text"
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        height: 22
                        text: window.view.limiter_text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font.pixelSize: 11
                        color: window.view.limiter_on ? AppTheme.warning : AppTheme.text_muted
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: Text.AlignRight
                    }
                }
            }

            // The download list's context menu: one for the window, opened for one download id.
            RowContextMenu {
                id: row_menu
                objectName: "row_menu"
                view: window.view
                keeper: menu_keeper
            }
            MenuKeeper { id: menu_keeper }
        }
    }
}
