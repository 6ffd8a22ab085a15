import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The Speed Limiter page: the limiter now, its limit in KB/s and whether it is on at every start. Every
// value lives on `root`, the view object.
Item {
    id: page

    required property var root

    implicitHeight: column.implicitHeight + 28

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: page.width - 28
        spacing: 10

        CheckBox {
            Layout.preferredHeight: 28
            objectName: "speed_limit_on_box"
            Layout.minimumHeight: 18
            text: page.t("Turn the speed limiter on", "تشغيل محدد السرعة")
            checked: page.root.speed_limit_on
            onToggled: page.root.speed_limit_on = checked
        }
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            FieldCaption {
                text: page.t("Maximum download speed (KB/s)", "أقصى سرعة تحميل (كيلوبايت/ث)")
                Layout.fillHeight: true
            }
            NumberBox {
                objectName: "speed_limit_box"
                Layout.fillWidth: true
                Layout.minimumWidth: 128
                Layout.maximumWidth: 220
                from: 1
                to: 1000000
                stepSize: 1
                number: page.root.speed_limit_kb
                onNumber_edited: (value) => page.root.speed_limit_kb = value
            }
            Item { Layout.fillWidth: true }
        }
        CheckBox {
            Layout.preferredHeight: 28
            objectName: "limiter_on_startup_box"
            Layout.minimumHeight: 18
            text: page.t("Always turn on the speed limiter when Yorv Download starts",
                         "تشغيل محدد السرعة دائماً عند بدء Yorv Download")
            checked: page.root.limiter_on_startup
            onToggled: page.root.limiter_on_startup = checked
        }
        SmallNote {
            Layout.fillWidth: true
            text: page.t("Every download can also have its own limit: its progress window > Speed Limiter tab.",
                         "يمكن أن يكون لكل تحميل حد خاص: نافذة تقدّمه > تبويب محدد السرعة.")
        }
    }
}
