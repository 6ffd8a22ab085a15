import QtQuick
import QtQuick.Controls.Basic

// The card at the right of the body that shows the current download: icon, size and status,
// name, a centred progress fill, the labelled facts and Resume, Stop and Folder.
Rectangle {
    id: pane

    required property var view
    readonly property var details: view.details
    readonly property bool has_current: view.current_row >= 0
    readonly property color header_start: AppTheme.pick("#FFDBE8FF", "#FF16305F", "#FFCFE4FF", "#FF2B2260")

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    width: 252
    radius: 14
    border.width: 1
    border.color: AppTheme.surface_border
    gradient: Gradient {
        GradientStop { position: 0; color: AppTheme.surface_alt }
        GradientStop { position: 1; color: AppTheme.surface }
    }
    clip: true

    Column {
        x: 12
        y: 12
        width: 228
        spacing: 10

        Rectangle {
            objectName: "details_header"
            width: 228
            height: 74
            radius: 12
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: pane.header_start }
                GradientStop { position: 1; color: AppTheme.surface }
            }
            FileTypeIcon {
                x: 0
                y: 16
                width: 42
                height: 42
                kind: pane.details.kind || "general"
            }
            Column {
                x: 52
                width: 176
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: 176
                    text: pane.details.size || ""
                    font.pixelSize: 16
                    font.weight: 700
                    color: AppTheme.text
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                }
                Text {
                    width: 176
                    text: pane.details.status || ""
                    font.pixelSize: 11
                    color: AppTheme.text_muted
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                }
            }
        }

        Text {
            objectName: "details_name"
            width: 228
            height: Math.min(46, implicitHeight)
            // The hint reads in English in both languages.
            text: pane.has_current ? (pane.details.name || "") : "Select a download"
            font.pixelSize: 13
            font.weight: 600
            color: AppTheme.text
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            clip: true
        }

        Rectangle {
            width: 228
            height: 8
            radius: 4
            color: AppTheme.track
            Rectangle {
                objectName: "details_fill"
                width: Math.max(0, Math.min(1, pane.details.progress || 0)) * 228
                height: 8
                x: (228 - width) / 2
                radius: 4
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: AppTheme.accent }
                    GradientStop { position: 1; color: AppTheme.accent_end }
                }
            }
        }

        ScrollView {
            id: facts
            width: 228
            height: Math.max(0, pane.height - 12 - 74 - 10 - 46 - 10 - 8 - 10 - 10 - 32 - 12)
            clip: true
            Column {
                width: 228
                spacing: 2
                Repeater {
                    model: [
                        { en: "Loaded", ar: "Loaded", value: Math.round((pane.details.progress || 0) * 100) + "%" },
                        { en: "Transfer rate", ar: "سرعة النقل", value: pane.details.speed || "" },
                        { en: "Time left", ar: "الوقت المتبقي", value: pane.details.eta || "" },
                        { en: "Category", ar: "التصنيف", value: pane.details.category || "" },
                        { en: "Save to", ar: "الحفظ في", value: pane.details.save_to || "" },
                        { en: "Date Added", ar: "تاريخ الإضافة", value: pane.details.added || "" },
                        { en: "Last Try Date", ar: "آخر محاولة", value: pane.details.last_try || "" },
                        { en: "Description", ar: "الوصف", value: pane.details.description || "" }
                    ].concat(pane.details.torrent ? [{ en: "Torrent", ar: "Torrent", value: pane.details.torrent }] : [])
                    delegate: DetailsField {
                        required property var modelData
                        width: 228
                        height: 26
                        label: pane.t(modelData.en, modelData.ar)
                        value: modelData.value
                    }
                }
            }
        }

        Row {
            width: 228
            height: 32
            spacing: 6
            Repeater {
                model: [
                    { en: "Resume", ar: "استئناف", action: "resume" },
                    { en: "Stop", ar: "إيقاف", action: "stop" },
                    { en: "Folder", ar: "Folder", action: "folder" }
                ]
                delegate: Rectangle {
                    id: action_button
                    required property var modelData
                    required property int index
                    objectName: "details_" + modelData.action
                    Accessible.role: Accessible.Button
                    Accessible.name: pane.t(modelData.en, modelData.ar)
                    Accessible.onPressAction: action_button.run()
                    function run() {
                        if (!pane.has_current)
                            return
                        const row = pane.view.current_row
                        if (modelData.action === "resume")
                            pane.view.resume_selected(row)
                        else if (modelData.action === "stop")
                            pane.view.stop_selected(row)
                        else
                            pane.view.list_action(row, "folder")
                    }
                    width: (228 - 12) / 3
                    height: 32
                    radius: 9
                    color: index === 0 ? pane.header_start : AppTheme.surface_alt
                    border.width: index === 0 ? 0 : 1
                    border.color: AppTheme.surface_border
                    Text {
                        anchors.centerIn: parent
                        text: pane.t(modelData.en, modelData.ar)
                        horizontalAlignment: Text.AlignHCenter
                        font.pixelSize: 11
                        font.weight: index === 0 ? 700 : 600
                        color: index === 0 ? AppTheme.accent : AppTheme.text
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: action_button.run()
                    }
                }
            }
        }
    }
}
