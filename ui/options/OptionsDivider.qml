import QtQuick
import QtQuick.Layouts

// The 1-px line between two groups of an Options page.
Rectangle {
    Layout.fillWidth: true
    Layout.preferredHeight: 1
    Layout.minimumHeight: 1
    Layout.maximumHeight: 1
    implicitHeight: 1
    color: AppTheme.group_background
}
