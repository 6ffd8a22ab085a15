import QtQuick

// The "Speed Limiter" page of the Options window (to be filled in): its values live on `root`, the view object.
Item {
    id: page

    required property var root

    Text {
        x: 14
        y: 14
        text: AppLanguage.pick("Speed Limiter", "محدد السرعة")
        color: AppTheme.text
        font.pixelSize: 14
    }
}
