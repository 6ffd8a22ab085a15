import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The days of a daily start, Monday first: seven boxes over the row's width, each the view object's day; in
// two rows of four where one row of them would widen the window (longer names, in Arabic).
// Written out one by one: a Repeater inside a layout can leave the layout a deleted item when its model is
// rebuilt (the language changes) in Qt 6.4.
GridLayout {
    id: row

    required property var view
    // The widest the seven boxes may take in one row.
    readonly property real one_row_room: 540
    readonly property real one_row_width: {
        let sum = 6 * columnSpacing
        for (let i = 0; i < children.length; ++i)
            sum += children[i].implicitWidth
        return sum
    }

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    columns: one_row_width <= one_row_room ? 7 : 4
    columnSpacing: 4
    rowSpacing: 4

    CheckBox {
        objectName: "day_0"
        Layout.fillWidth: true
        text: row.t("Mon", "الإثنين")
        checked: row.view.day_0
        // An assistive tool ticks the box as a click does, so that the change is reported.
        Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
        Accessible.onPressAction: if (enabled) { toggle(); toggled() }
        onToggled: {
            row.view.day_0 = checked
            checked = Qt.binding(() => row.view.day_0)
        }
    }
    CheckBox {
        objectName: "day_1"
        Layout.fillWidth: true
        text: row.t("Tue", "الثلاثاء")
        checked: row.view.day_1
        Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
        Accessible.onPressAction: if (enabled) { toggle(); toggled() }
        onToggled: {
            row.view.day_1 = checked
            checked = Qt.binding(() => row.view.day_1)
        }
    }
    CheckBox {
        objectName: "day_2"
        Layout.fillWidth: true
        text: row.t("Wed", "الأربعاء")
        checked: row.view.day_2
        Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
        Accessible.onPressAction: if (enabled) { toggle(); toggled() }
        onToggled: {
            row.view.day_2 = checked
            checked = Qt.binding(() => row.view.day_2)
        }
    }
    CheckBox {
        objectName: "day_3"
        Layout.fillWidth: true
        text: row.t("Thu", "الخميس")
        checked: row.view.day_3
        Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
        Accessible.onPressAction: if (enabled) { toggle(); toggled() }
        onToggled: {
            row.view.day_3 = checked
            checked = Qt.binding(() => row.view.day_3)
        }
    }
    CheckBox {
        objectName: "day_4"
        Layout.fillWidth: true
        text: row.t("Fri", "الجمعة")
        checked: row.view.day_4
        Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
        Accessible.onPressAction: if (enabled) { toggle(); toggled() }
        onToggled: {
            row.view.day_4 = checked
            checked = Qt.binding(() => row.view.day_4)
        }
    }
    CheckBox {
        objectName: "day_5"
        Layout.fillWidth: true
        text: row.t("Sat", "السبت")
        checked: row.view.day_5
        Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
        Accessible.onPressAction: if (enabled) { toggle(); toggled() }
        onToggled: {
            row.view.day_5 = checked
            checked = Qt.binding(() => row.view.day_5)
        }
    }
    CheckBox {
        objectName: "day_6"
        Layout.fillWidth: true
        text: row.t("Sun", "الأحد")
        checked: row.view.day_6
        Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
        Accessible.onPressAction: if (enabled) { toggle(); toggled() }
        onToggled: {
            row.view.day_6 = checked
            checked = Qt.binding(() => row.view.day_6)
        }
    }
}
