import QtQuick

// The side bar's panel with the six status nodes and their counts; choosing a node writes the
// window's sidebar key and reports it.
Rectangle {
    id: bar

    required property var view

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    width: 200
    radius: 14
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.surface_border
    clip: true

    Text {
        x: 14
        y: 10
        text: bar.t("Categories", "التصنيفات")
        font.pixelSize: 12
        font.weight: 700
        color: AppTheme.text_muted
        horizontalAlignment: Text.AlignLeft
    }

    Column {
        x: 8
        y: 34
        width: 184
        Repeater {
            model: [
                { key: "all", en: "All Downloads", ar: "كل التحميلات", count: "count_all", icon: "" },
                { key: "unfinished", en: "Unfinished", ar: "غير مكتملة", count: "count_unfinished", icon: "" },
                { key: "finished", en: "Finished", ar: "مكتملة", count: "count_finished", icon: "" },
                { key: "running", en: "Running", ar: "قيد التشغيل", count: "count_running", icon: "" },
                { key: "paused", en: "Paused", ar: "متوقفة مؤقتاً", count: "count_paused", icon: "" },
                { key: "failed", en: "Failed", ar: "فشلت", count: "count_failed", icon: "" }
            ]
            delegate: Rectangle {
                required property var modelData
                readonly property bool chosen: bar.view.sidebar_key === modelData.key
                objectName: "node_" + modelData.key
                width: 184
                height: 23
                radius: 4
                color: chosen ? AppTheme.selection : (touch.containsMouse ? AppTheme.hover : "#00000000")
                Text {
                    x: 8
                    width: 130
                    height: 23
                    text: bar.t(modelData.en, modelData.ar)
                    font.pixelSize: 12
                    font.weight: parent.chosen ? 600 : 400
                    color: AppTheme.text
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                }
                Text {
                    x: 140
                    width: 36
                    height: 23
                    text: bar.view[modelData.count] || ""
                    font.pixelSize: 11
                    color: AppTheme.text_muted
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignRight
                }
                MouseArea {
                    id: touch
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        bar.view.sidebar_key = modelData.key
                        bar.view.sidebar_selected(modelData.key)
                    }
                }
            }
        }
    }
}
