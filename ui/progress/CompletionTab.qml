import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The "Options on completion" page of a progress window: what the computer does when this
// download completes, and the two program-wide settings of that moment. Every change is handed
// over at once through completion_changed, after the view object holds the new values.
Item {
    id: tab

    required property var view

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    implicitWidth: 540
    implicitHeight: column.implicitHeight + 28

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: 512
        spacing: 12

        Text {
            Layout.preferredWidth: 512
            text: tab.t("When this download completes:", "عند اكتمال هذا التحميل:")
            color: AppTheme.text
            horizontalAlignment: Text.AlignLeft
        }

        ChoiceBox {
            id: choice
            objectName: "completion_choice"
            Layout.preferredWidth: 300
            Layout.minimumHeight: 32
            model: [tab.t("Do nothing (keep the computer on)", "لا شيء (يظل الكمبيوتر يعمل)"),
                    tab.t("Shut down the computer", "إيقاف تشغيل الكمبيوتر"),
                    tab.t("Sleep", "سكون"),
                    tab.t("Exit Yorv Download", "الخروج من Yorv Download"),
                    tab.t("Hibernate", "إسبات")]
            chosen: tab.view.on_complete_action
            onChosen_edited: (index) => {
                tab.view.on_complete_action = index
                tab.view.completion_changed()
            }
        }

        CheckBox {
            id: force_box
            objectName: "force_box"
            Layout.preferredWidth: 512
            Layout.minimumHeight: 18
            text: tab.t("Force programs to close when shutting down", "إغلاق البرامج إجبارياً عند الإيقاف")
            enabled: tab.view.on_complete_action === 1
            checked: tab.view.force_shutdown
            onToggled: {
                tab.view.force_shutdown = checked
                checked = Qt.binding(() => tab.view.force_shutdown)
                tab.view.completion_changed()
            }
        }

        CheckBox {
            id: complete_box
            objectName: "complete_box"
            Layout.preferredWidth: 512
            Layout.minimumHeight: 18
            text: tab.t("Show the \"Download complete\" window", "إظهار نافذة \"اكتمل التحميل\"")
            checked: tab.view.show_complete_dialog
            onToggled: {
                tab.view.show_complete_dialog = checked
                checked = Qt.binding(() => tab.view.show_complete_dialog)
                tab.view.completion_changed()
            }
        }

        Text {
            Layout.preferredWidth: 512
            text: tab.t("You get 30 seconds to cancel before the computer shuts down, sleeps or hibernates.",
                        "لديك 30 ثانية للإلغاء قبل إيقاف الكمبيوتر أو السكون أو الإسبات.")
            font.pixelSize: 11
            color: AppTheme.text_muted
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
    }
}
