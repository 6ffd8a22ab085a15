import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import "TypedInput.js" as TypedInput

// The scheduler: the list of queues at the left with "New queue" and "Delete" under it, and the editor of
// the chosen queue at the right: its name, the Schedule, "Files in the queue" and Options tabs (one page
// at a time), the message line and Start now, Stop, Apply and Close. Every value lives in the view object.
Window {
    id: win

    required property var view
    // The standard controls take the dark palette in Dark and Midnight purple (ThemedRoot follows it).
    readonly property bool dark_scheme: AppTheme.dark

    function t(en, ar) { return AppLanguage.pick(en, ar) }
    // A number being typed on the shown tab is taken before the tab goes.
    function show_tab(index) {
        TypedInput.commit_focused(win.activeFocusItem)
        win.view.current_tab = index
    }

    title: t("Scheduler", "المجدول")
    flags: Qt.Window | (view.keep_on_top ? Qt.WindowStaysOnTopHint : 0)
    width: Math.max(820, root_row.implicitWidth + 20)
    height: Math.max(560, root_row.implicitHeight + 20)
    minimumWidth: root_row.implicitWidth + 20
    // The page scrolls in a lower window.
    minimumHeight: root_row.implicitHeight + 20 - page_frame.Layout.preferredHeight + page_frame.Layout.minimumHeight
    color: AppTheme.window_background

    onClosing: (close) => {
        close.accepted = false
        win.view.close_requested()
    }

    Connections {
        target: win.view
        function onRaise_requested() {
            win.raise()
            win.requestActivate()
        }
    }

    DialogRoot {
        anchors.fill: parent
        color: win.color
        default_button: apply_button
        cancel_button: close_button

        RowLayout {
            id: root_row
            x: 10
            y: 10
            width: parent.width - 20
            height: parent.height - 20
            spacing: 10

            ColumnLayout {
                Layout.preferredWidth: 210
                Layout.minimumWidth: 210
                Layout.maximumWidth: 210
                Layout.fillHeight: true
                spacing: 6

                Rectangle {
                    objectName: "queue_frame"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 50
                    color: AppTheme.panel_background
                    border.width: 1
                    border.color: AppTheme.border

                    ListView {
                        id: queue_list
                        objectName: "queue_list"
                        x: 1
                        y: 1
                        width: parent.width - 2
                        height: parent.height - 2
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: win.view.queues
                        ScrollBar.vertical: ScrollBar {}
                        Accessible.role: Accessible.List
                        Accessible.name: win.t("Queues", "القوائم")

                        delegate: SchedulerQueueRow {
                            required property int index
                            required property var model
                            width: queue_list.width
                            row_index: index
                            name: model.name
                            count: model.count
                            running: model.running
                            selected: index === win.view.selected_queue
                            onClicked: (i) => win.view.queue_chosen(i)
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Button {
                        objectName: "new_queue_button"
                        // An assistive tool's press does what a click does.
                        Accessible.onPressAction: if (enabled) clicked()
                        Layout.fillWidth: true
                        Layout.minimumWidth: 32
                        Layout.minimumHeight: 32
                        text: win.t("New queue", "قائمة جديدة")
                        onClicked: win.view.new_queue_clicked()
                    }
                    Button {
                        objectName: "delete_queue_button"
                        Accessible.onPressAction: if (enabled) clicked()
                        Layout.minimumWidth: 32
                        Layout.minimumHeight: 32
                        enabled: !win.view.is_main_queue
                        text: win.t("Delete", "حذف")
                        onClicked: win.view.delete_queue_clicked()
                    }
                }
            }

            ColumnLayout {
                objectName: "editor"
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    FieldCaption {
                        objectName: "name_caption"
                        text: win.t("Queue name", "اسم القائمة")
                    }
                    MenuTextField {
                        id: name_field
                        objectName: "name_field"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 160
                        Layout.minimumHeight: 32
                        text: win.view.name
                        Accessible.name: win.t("Queue name", "اسم القائمة")
                        onTextChanged: if (win.view.name !== text) win.view.name = text
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 26
                    Layout.minimumHeight: 26
                    Layout.maximumHeight: 26
                    spacing: 2
                    // Written out one by one: a Repeater inside a layout can leave the layout a deleted item
                    // when its model is rebuilt (the language changes) in Qt 6.4.
                    SchedulerTab {
                        objectName: "tab_0"
                        Layout.preferredWidth: implicitWidth
                        Layout.fillHeight: true
                        text: win.t("Schedule", "الجدولة")
                        selected: win.view.current_tab === 0
                        onClicked: win.show_tab(0)
                    }
                    SchedulerTab {
                        objectName: "tab_1"
                        Layout.preferredWidth: implicitWidth
                        Layout.fillHeight: true
                        text: win.t("Files in the queue", "الملفات في القائمة")
                        selected: win.view.current_tab === 1
                        onClicked: win.show_tab(1)
                    }
                    SchedulerTab {
                        objectName: "tab_2"
                        Layout.preferredWidth: implicitWidth
                        Layout.fillHeight: true
                        text: win.t("Options", "الخيارات")
                        selected: win.view.current_tab === 2
                        onClicked: win.show_tab(2)
                    }
                    Item { Layout.fillWidth: true }
                }

                Rectangle {
                    id: page_frame
                    objectName: "page_frame"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    // As high as its page where the screen has room; lower, the page scrolls.
                    Layout.preferredHeight: page.implicitHeight + 2
                    Layout.minimumHeight: Math.min(Layout.preferredHeight, 160)
                    Layout.minimumWidth: page.item ? page.item.implicitWidth + 2 : 0
                    color: AppTheme.panel_background
                    border.width: 1
                    border.color: AppTheme.border

                    ScrollingPane {
                        objectName: "page_pane"
                        anchors.fill: parent
                        anchors.margins: 1

                        Loader {
                            id: page
                            objectName: "page"
                            height: parent ? parent.height : 0
                            sourceComponent: win.view.current_tab === 0 ? schedule_page
                                           : win.view.current_tab === 1 ? files_page
                                           : win.view.current_tab === 2 ? options_page : null
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        objectName: "message_line"
                        Layout.fillWidth: true
                        // Wraps in the free width instead of widening the window.
                        Layout.preferredWidth: 0
                        Layout.alignment: Qt.AlignVCenter
                        text: win.view.message
                        color: AppTheme.danger
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                        verticalAlignment: Text.AlignVCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Button {
                        objectName: "start_now_button"
                        Accessible.onPressAction: if (enabled) clicked()
                        Layout.minimumWidth: 32
                        Layout.minimumHeight: 32
                        enabled: !win.view.queue_active
                        text: win.t("Start now", "ابدأ الآن")
                        onClicked: win.view.start_now_clicked()
                    }
                    Button {
                        objectName: "stop_button"
                        Accessible.onPressAction: if (enabled) clicked()
                        Layout.minimumWidth: 32
                        Layout.minimumHeight: 32
                        enabled: win.view.queue_active
                        text: win.t("Stop", "إيقاف")
                        onClicked: win.view.stop_clicked()
                    }
                    DefaultButton {
                        id: apply_button
                        objectName: "apply_button"
                        Accessible.onPressAction: if (enabled) clicked()
                        Layout.minimumWidth: 32
                        Layout.minimumHeight: 32
                        text: win.t("Apply", "تطبيق")
                        onClicked: win.view.apply_clicked()
                    }
                    Button {
                        id: close_button
                        objectName: "close_button"
                        Accessible.onPressAction: if (enabled) clicked()
                        Layout.minimumWidth: 32
                        Layout.minimumHeight: 32
                        text: win.t("Close", "إغلاق")
                        onClicked: win.view.close_clicked()
                    }
                }
            }
        }
    }

    Component {
        id: schedule_page
        SchedulerScheduleTab { view: win.view }
    }
    Component {
        id: files_page
        SchedulerFilesTab { view: win.view }
    }
    Component {
        id: options_page
        SchedulerOptionsTab { view: win.view }
    }
}
