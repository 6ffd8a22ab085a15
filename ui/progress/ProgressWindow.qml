import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window

// One download's progress window: three tab pages, the progress bar, the buttons and the
// connections. Every value comes from the view object and every user action raises one of its
// callbacks; the window keeps only the selected tab and the details toggle.
Window {
    id: window

    required property var view

    property int current_tab: 0
    property bool details_shown: true
    readonly property bool is_dark: AppTheme.dark

    // Pause and Resume take each other's place: the keyboard focus goes along with them.
    property bool pause_resume_focused: false

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    Connections {
        target: window.view
        function onStatus_codeChanged() { Qt.callLater(window.keep_pause_resume_focus) }
    }

    function keep_pause_resume_focus() {
        if (!pause_resume_focused)
            return
        if (pause_button.visible)
            pause_button.forceActiveFocus(Qt.TabFocusReason)
        else if (resume_button.visible)
            resume_button.forceActiveFocus(Qt.TabFocusReason)
    }

    title: view.percent_text + " " + view.file_name
    width: 560
    minimumWidth: 560
    maximumWidth: 560
    // The height follows the content; the user resizes neither way.
    readonly property int content_height: frame.implicitHeight + 20
    height: content_height
    minimumHeight: content_height
    maximumHeight: content_height
    onContent_heightChanged: {
        // The limits move first on the side the height moves to, so that neither holds it back.
        if (content_height < height) {
            minimumHeight = content_height
            height = content_height
            maximumHeight = content_height
        } else {
            maximumHeight = content_height
            height = content_height
            minimumHeight = content_height
        }
    }
    color: AppTheme.window_background
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowSystemMenuHint | Qt.WindowMinimizeButtonHint
           | Qt.WindowCloseButtonHint | (view.keep_on_top ? Qt.WindowStaysOnTopHint : 0)

    onClosing: (close) => {
        close.accepted = false
        window.view.close_requested()
    }

    // The tabs by keyboard, as a tab widget has them.
    Shortcut {
        sequences: ["Ctrl+Tab", "Ctrl+PgDown"]
        onActivated: window.current_tab = (window.current_tab + 1) % 3
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Tab", "Ctrl+PgUp"]
        onActivated: window.current_tab = (window.current_tab + 2) % 3
    }

    // Enter: the focused button, else Resume while it shows; Esc: Cancel or Close.
    DialogRoot {
        anchors.fill: parent
        default_button: resume_button
        cancel_button: bottom_button

        ColumnLayout {
            id: frame
            objectName: "frame"
            x: 10
            y: 10
            width: 540
            spacing: 0

            RowLayout {
                objectName: "tab_row"
                Layout.preferredHeight: 26
                Layout.fillWidth: true
                spacing: 2
                Repeater {
                    model: [window.t("Download status", "حالة التحميل"), window.t("Speed Limiter", "محدد السرعة"),
                            window.t("Options on completion", "خيارات عند الاكتمال")]
                    TabRow {
                        objectName: "tab" + index
                        required property int index
                        required property string modelData
                        text: modelData
                        selected: window.current_tab === index
                        onClicked: window.current_tab = index
                    }
                }
                Item { Layout.fillWidth: true }
            }

            Rectangle {
                id: page_box
                objectName: "page_box"
                Layout.preferredWidth: 540
                Layout.preferredHeight: Math.max(176, page.implicitHeight)
                color: AppTheme.panel_background
                border.width: 1
                border.color: AppTheme.border

                Loader {
                    id: page
                    objectName: "page"
                    width: 540
                    sourceComponent: window.current_tab === 1 ? limiter_page
                                   : window.current_tab === 2 ? completion_page : status_page
                }
            }

            Item { Layout.preferredHeight: 8 }

            Rectangle {
                objectName: "progress_bar"
                Layout.preferredWidth: 540
                Layout.preferredHeight: 18
                color: AppTheme.track
                border.width: 1
                border.color: AppTheme.border
                clip: true

                Rectangle {
                    objectName: "progress_fill"
                    x: 1
                    y: 1
                    height: 16
                    width: Math.max(0, Math.min(1, window.view.progress)) * 538
                    gradient: Gradient {
                        GradientStop { position: 0; color: "#4FD06A" }
                        GradientStop { position: 1; color: "#1F9D3E" }
                    }
                    Behavior on width { NumberAnimation { duration: 100 } }
                }
            }

            Item { Layout.preferredHeight: 8 }

            RowLayout {
                objectName: "button_row"
                Layout.fillWidth: true
                spacing: 8

                Button {
                    id: details_button
                    objectName: "details_button"
                    text: window.details_shown ? window.t("<< Hide details", "<< إخفاء التفاصيل")
                                               : window.t("Show details >>", "إظهار التفاصيل >>")
                    Layout.minimumWidth: 32
                    Layout.minimumHeight: 32
                    onClicked: window.details_shown = !window.details_shown
                    onActiveFocusChanged: if (activeFocus) window.pause_resume_focused = false
                }
                Item { Layout.fillWidth: true }
                Button {
                    id: pause_button
                    objectName: "pause_button"
                    visible: window.view.status_code === 0 || window.view.status_code === 1
                    text: window.t("Pause", "إيقاف مؤقت")
                    Layout.minimumWidth: 32
                    Layout.minimumHeight: 32
                    onClicked: window.view.pause_clicked()
                    onActiveFocusChanged: if (activeFocus) window.pause_resume_focused = true
                }
                DefaultButton {
                    id: resume_button
                    objectName: "resume_button"
                    visible: window.view.status_code === 2
                    text: window.t("Resume", "استئناف")
                    Layout.minimumWidth: 32
                    Layout.minimumHeight: 32
                    onClicked: window.view.resume_clicked()
                    onActiveFocusChanged: if (activeFocus) window.pause_resume_focused = true
                }
                Button {
                    id: bottom_button
                    objectName: "bottom_button"
                    onActiveFocusChanged: if (activeFocus) window.pause_resume_focused = false
                    text: window.view.status_code === 3 ? window.t("Close", "إغلاق") : window.t("Cancel", "إلغاء")
                    Layout.minimumWidth: 32
                    Layout.minimumHeight: 32
                    onClicked: {
                        if (window.view.status_code === 3)
                            window.view.close_clicked()
                        else
                            window.view.cancel_clicked()
                    }
                }
            }

            Loader {
                objectName: "connections_loader"
                active: window.details_shown
                visible: active
                Layout.preferredWidth: 540
                Layout.preferredHeight: active && item ? item.implicitHeight : 0
                sourceComponent: ConnectionsView { rows: window.view.connection_rows }
            }
        }
    }

    Component {
        id: status_page
        ProgressStatusPanel { view: window.view }
    }

    Component {
        id: limiter_page
        SpeedLimiterTab { view: window.view }
    }

    Component {
        id: completion_page
        CompletionTab { view: window.view }
    }
}
