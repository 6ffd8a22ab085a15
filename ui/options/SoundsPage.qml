import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The Sounds page: whether event sounds play, and a sound file for each of four events, to choose and to
// try. Every value lives on `root`, the view object.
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
            objectName: "sounds_on_box"
            Layout.minimumHeight: 18
            text: page.t("Play sounds", "تشغيل الأصوات")
            checked: page.root.sounds_on
            onToggled: page.root.sounds_on = checked
        }
        SoundEventRow {
            objectName: "sound_complete_row"
            Layout.fillWidth: true
            event_name: page.t("Download complete", "اكتمل التحميل")
            caption_color: AppTheme.text
            path: page.root.sound_complete
            onPath_edited: (text) => page.root.sound_complete = text
            onChoose: page.root.browse("sound:complete")
            onPlay: page.root.play_sound("complete")
        }
        SoundEventRow {
            objectName: "sound_failed_row"
            Layout.fillWidth: true
            event_name: page.t("Download failed", "فشل التحميل")
            caption_color: AppTheme.text
            path: page.root.sound_failed
            onPath_edited: (text) => page.root.sound_failed = text
            onChoose: page.root.browse("sound:failed")
            onPlay: page.root.play_sound("failed")
        }
        SoundEventRow {
            objectName: "sound_queue_start_row"
            Layout.fillWidth: true
            event_name: page.t("Queue started", "بدأت القائمة")
            caption_color: AppTheme.text
            path: page.root.sound_queue_start
            onPath_edited: (text) => page.root.sound_queue_start = text
            onChoose: page.root.browse("sound:qstart")
            onPlay: page.root.play_sound("qstart")
        }
        SoundEventRow {
            objectName: "sound_queue_done_row"
            Layout.fillWidth: true
            event_name: page.t("Queue finished", "انتهت القائمة")
            caption_color: AppTheme.text
            path: page.root.sound_queue_done
            onPath_edited: (text) => page.root.sound_queue_done = text
            onChoose: page.root.browse("sound:qdone")
            onPlay: page.root.play_sound("qdone")
        }
        SmallNote {
            Layout.fillWidth: true
            text: page.t("Sound files (.wav, .oga). Empty = no sound for that event.",
                         "ملفات الصوت (\u200E.wav\u200E، \u200E.oga\u200E). فارغ = بلا صوت لهذا الحدث.")
        }
    }
}
