import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The "Speed Limiter" page of a progress window: this download's own limit, on or off, typed,
// stepped or picked from the presets. Every change is handed over at once through limit_changed,
// after the view object holds the new values.
Item {
    id: tab

    required property var view
    readonly property var presets: [128, 256, 512, 1024, 2048, 5120]

    function t(en, ar) { return AppLanguage.pick(en, ar) }
    function preset_text(v) {
        return v >= 1024 ? t("{} MB/s", "{} ميجا/ث").replace("{}", String(v / 1024))
                         : t("{} KB/s", "{} كيلو/ث").replace("{}", String(v))
    }

    implicitWidth: 540
    implicitHeight: column.implicitHeight + 28

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: 512
        spacing: 12

        RowLayout {
            Layout.preferredWidth: 512
            spacing: 8
            Text {
                objectName: "rate_caption"
                text: tab.t("Transfer rate", "سرعة النقل")
                color: AppTheme.text_muted
                horizontalAlignment: Text.AlignLeft
                Layout.alignment: Qt.AlignVCenter
            }
            Text {
                objectName: "rate_value"
                Layout.fillWidth: true
                text: tab.view.transfer_rate_text
                color: AppTheme.text
                font.weight: 600
                horizontalAlignment: Text.AlignLeft
                Layout.alignment: Qt.AlignVCenter
            }
        }

        CheckBox {
            id: limit_box
            objectName: "limit_box"
            Layout.preferredWidth: 512
            Layout.minimumHeight: 18
            text: tab.t("Use speed limiter for this download", "استخدام محدد السرعة لهذا التحميل")
            checked: tab.view.speed_limit_on
            onToggled: {
                tab.view.speed_limit_on = checked
                checked = Qt.binding(() => tab.view.speed_limit_on)
                tab.view.limit_changed()
            }
        }

        RowLayout {
            Layout.preferredWidth: 512
            Layout.minimumHeight: 30
            spacing: 8
            Text {
                objectName: "limit_caption"
                text: tab.t("Maximum download speed (KB/s)", "أقصى سرعة تحميل (كيلوبايت/ث)")
                color: tab.view.speed_limit_on ? AppTheme.text : AppTheme.text_muted
                horizontalAlignment: Text.AlignLeft
                Layout.alignment: Qt.AlignVCenter
            }
            // A typed limit applies on Enter or when the box loses the keyboard.
            NumberBox {
                id: limit_spin
                objectName: "limit_spin"
                Layout.preferredWidth: 140
                Layout.minimumWidth: 140
                Layout.maximumWidth: 140
                Layout.minimumHeight: 30
                Layout.fillHeight: true
                from: 1
                to: 1000000
                stepSize: 50
                live_typing: false
                enabled: tab.view.speed_limit_on
                number: tab.view.speed_limit_kbps
                onNumber_edited: (value) => {
                    tab.view.speed_limit_kbps = value
                    tab.view.limit_changed()
                }
            }
            Item { Layout.fillWidth: true }
        }

        RowLayout {
            objectName: "preset_row"
            Layout.preferredWidth: 512
            Layout.minimumHeight: 32
            spacing: 6
            Repeater {
                model: tab.presets
                Button {
                    required property int modelData
                    objectName: "preset_" + modelData
                    text: tab.preset_text(modelData)
                    // As wide as its text asks (the style's own box would not fit six in a row).
                    Layout.preferredWidth: Math.max(32, implicitContentWidth + leftPadding + rightPadding + 6)
                    Layout.minimumWidth: 32
                    Layout.minimumHeight: 32
                    onClicked: {
                        tab.view.speed_limit_on = true
                        tab.view.speed_limit_kbps = modelData
                        tab.view.limit_changed()
                    }
                }
            }
            Item { Layout.fillWidth: true }
        }

        Text {
            Layout.preferredWidth: 512
            text: tab.t("Changes apply right away, even while downloading.",
                        "التغييرات تُطبَّق فوراً حتى أثناء التحميل.")
            font.pixelSize: 11
            color: AppTheme.text_muted
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
    }
}
