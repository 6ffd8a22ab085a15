import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The days of a daily start, Monday first: seven boxes over the row's width, each the view object's day.
RowLayout {
    id: row

    required property var view

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    spacing: 4

    Repeater {
        model: [row.t("Mon", "الإثنين"), row.t("Tue", "الثلاثاء"), row.t("Wed", "الأربعاء"), row.t("Thu", "الخميس"),
                row.t("Fri", "الجمعة"), row.t("Sat", "السبت"), row.t("Sun", "الأحد")]
        delegate: CheckBox {
            required property int index
            required property string modelData
            readonly property string day: "day_" + index
            objectName: day
            Layout.fillWidth: true
            text: modelData
            checked: row.view[day]
            onToggled: {
                row.view[day] = checked
                checked = Qt.binding(() => row.view[day])
            }
        }
    }
}
