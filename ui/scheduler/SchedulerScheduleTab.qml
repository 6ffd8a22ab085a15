import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The Schedule tab: when the queue starts and stops by itself, on which days, and what the computer does
// when the queue is done. It keeps nothing of its own: every value is the view object's.
Item {
    id: tab

    required property var view

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    implicitWidth: column.implicitWidth + 24
    implicitHeight: column.implicitHeight + 24

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: tab.width - 24
        spacing: 8

        CheckBox {
            objectName: "start_enabled"
            Layout.fillWidth: true
            text: tab.t("Start the queue automatically", "بدء القائمة تلقائياً")
            checked: tab.view.start_enabled
            // An assistive tool ticks the box as a click does, so that the change is reported.
            Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
            Accessible.onPressAction: if (enabled) { toggle(); toggled() }
            onToggled: {
                tab.view.start_enabled = checked
                checked = Qt.binding(() => tab.view.start_enabled)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            FieldCaption { text: tab.t("Start time (HH:MM)", "وقت البدء (HH:MM)") }
            MenuTextField {
                objectName: "start_time"
                Layout.preferredWidth: 90
                Layout.minimumWidth: 90
                Layout.maximumWidth: 90
                Layout.minimumHeight: 32
                enabled: tab.view.start_enabled
                placeholderText: "02:00"
                text: tab.view.start_time
                Accessible.name: tab.t("Start time (HH:MM)", "وقت البدء (HH:MM)")
                onTextChanged: if (tab.view.start_time !== text) tab.view.start_time = text
            }
            Item { Layout.fillWidth: true }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 14
            RadioOption {
                objectName: "daily"
                Layout.preferredWidth: implicitWidth + 4
                enabled: tab.view.start_enabled
                text: tab.t("Daily", "يومياً")
                checked: !tab.view.once
                onClicked: tab.view.once = false
            }
            RadioOption {
                objectName: "once"
                Layout.preferredWidth: implicitWidth + 4
                enabled: tab.view.start_enabled
                text: tab.t("Once at (YYYY-MM-DD)", "مرة واحدة في (YYYY-MM-DD)")
                checked: tab.view.once
                onClicked: tab.view.once = true
            }
            MenuTextField {
                objectName: "once_date"
                Layout.preferredWidth: 120
                Layout.minimumWidth: 120
                Layout.maximumWidth: 120
                Layout.minimumHeight: 32
                enabled: tab.view.start_enabled && tab.view.once
                placeholderText: "2026-12-31"
                text: tab.view.once_date
                Accessible.name: tab.t("Once at (YYYY-MM-DD)", "مرة واحدة في (YYYY-MM-DD)")
                onTextChanged: if (tab.view.once_date !== text) tab.view.once_date = text
            }
            Item { Layout.fillWidth: true }
        }

        // Only for a daily start; while it is absent the rows below close up.
        Loader {
            objectName: "weekday_row"
            Layout.fillWidth: true
            active: !tab.view.once
            visible: active
            sourceComponent: SchedulerWeekdayRow { view: tab.view }
        }

        CheckBox {
            objectName: "on_startup"
            Layout.fillWidth: true
            text: tab.t("Start the queue when Yorv Download starts", "بدء القائمة عند تشغيل Yorv Download")
            checked: tab.view.on_startup
            Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
            Accessible.onPressAction: if (enabled) { toggle(); toggled() }
            onToggled: {
                tab.view.on_startup = checked
                checked = Qt.binding(() => tab.view.on_startup)
            }
        }

        Rectangle {
            objectName: "divider_1"
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: AppTheme.group_background
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            CheckBox {
                objectName: "stop_enabled"
                text: tab.t("Stop the queue at", "إيقاف القائمة في")
                checked: tab.view.stop_enabled
                Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
                Accessible.onPressAction: if (enabled) { toggle(); toggled() }
                onToggled: {
                    tab.view.stop_enabled = checked
                    checked = Qt.binding(() => tab.view.stop_enabled)
                }
            }
            MenuTextField {
                objectName: "stop_time"
                Layout.preferredWidth: 90
                Layout.minimumWidth: 90
                Layout.maximumWidth: 90
                Layout.minimumHeight: 32
                enabled: tab.view.stop_enabled
                placeholderText: "08:00"
                text: tab.view.stop_time
                Accessible.name: tab.t("Stop the queue at", "إيقاف القائمة في")
                onTextChanged: if (tab.view.stop_time !== text) tab.view.stop_time = text
            }
            Item { Layout.fillWidth: true }
        }

        Rectangle {
            objectName: "divider_2"
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: AppTheme.group_background
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            FieldCaption { text: tab.t("When the queue is done", "عند انتهاء القائمة") }
            // Entries in the engine's order: 0 nothing, 1 exit, 2 sleep, 3 shut down, 4 hibernate. As wide as
            // the longest of them, whichever is shown.
            ChoiceBox {
                objectName: "after_done"
                implicitContentWidthPolicy: ComboBox.WidestText
                Layout.minimumWidth: 160
                Layout.preferredWidth: Math.max(160, implicitWidth)
                Layout.minimumHeight: 32
                model: [tab.t("Do nothing", "لا تفعل شيئاً"), tab.t("Exit Yorv Download", "الخروج من Yorv Download"),
                        tab.t("Sleep", "سكون"), tab.t("Shut down the computer", "إيقاف تشغيل الكمبيوتر"),
                        tab.t("Hibernate", "إسبات")]
                chosen: tab.view.after_done
                Accessible.name: tab.t("When the queue is done", "عند انتهاء القائمة")
                onChosen_edited: (index) => tab.view.after_done = index
            }
            Item { Layout.fillWidth: true }
        }

        SmallNote {
            objectName: "wake_note"
            Layout.fillWidth: true
            // Wrapped to the page: its one-line width must not widen the window.
            Layout.preferredWidth: 200
            text: tab.t("For Sleep you may need to allow wake-ups from sleep in the system's power settings, so the computer can wake up for the next start.",
                        "مع السكون قد تحتاج للسماح بالاستيقاظ من السكون في إعدادات الطاقة في النظام، ليستيقظ الكمبيوتر للبدء التالي.")
        }
    }
}
