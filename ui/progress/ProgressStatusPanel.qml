import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The "Download status" page of a progress window: the address with the file-type icon, the
// caption-and-value rows (with the torrent rows for a torrent), and for a failed download its
// cause, advice, message and the three error actions.
Item {
    id: panel

    required property var view

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    implicitWidth: 540
    implicitHeight: column.implicitHeight + 20

    component DetailRow: RowLayout {
        id: detail
        property string caption: ""
        property string value: ""
        property color value_color: AppTheme.text
        Layout.preferredWidth: 520
        spacing: 6
        Text {
            objectName: "caption"
            Layout.preferredWidth: 125
            Layout.minimumWidth: 125
            Layout.maximumWidth: 125
            Layout.alignment: Qt.AlignTop
            text: detail.caption
            color: AppTheme.text_muted
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "value"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            text: detail.value
            color: detail.value_color
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    ColumnLayout {
        id: column
        x: 10
        y: 10
        width: 520
        spacing: 6

        RowLayout {
            objectName: "header_row"
            Layout.preferredWidth: 520
            Layout.minimumHeight: 20
            spacing: 8
            FileTypeIcon {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                Layout.alignment: Qt.AlignTop
                kind: panel.view.icon_kind
            }
            Text {
                objectName: "address"
                Layout.fillWidth: true
                text: panel.view.address_text
                font.pixelSize: 11
                color: AppTheme.accent
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Rectangle {
            Layout.preferredWidth: 520
            Layout.preferredHeight: 1
            color: AppTheme.group_background
        }

        ColumnLayout {
            objectName: "detail_rows"
            Layout.preferredWidth: 520
            spacing: 3
            DetailRow {
                objectName: "status_row"
                caption: panel.t("Status", "الحالة")
                value: panel.view.status_text
                value_color: panel.view.status_code === 4 ? AppTheme.danger : AppTheme.text
            }
            DetailRow {
                objectName: "peers_row"
                visible: panel.view.is_torrent
                caption: panel.t("Peers", "الأقران")
                value: panel.view.peers_text
            }
            DetailRow {
                visible: panel.view.is_torrent
                caption: panel.t("Upload rate", "سرعة الرفع")
                value: panel.view.upload_rate_text
            }
            DetailRow {
                visible: panel.view.is_torrent
                caption: panel.t("Uploaded", "إجمالي المرفوع")
                value: panel.view.uploaded_text
            }
            DetailRow {
                visible: panel.view.is_torrent
                caption: panel.t("Seeding", "مشاركة الملف")
                value: panel.view.seeding_text
            }
            DetailRow {
                caption: panel.t("File size", "حجم الملف")
                value: panel.view.size_text
            }
            DetailRow {
                caption: panel.t("Downloaded", "تم تحميل")
                value: panel.view.downloaded_text
            }
            DetailRow {
                caption: panel.t("Transfer rate", "سرعة النقل")
                value: panel.view.transfer_rate_text
            }
            DetailRow {
                caption: panel.t("Time left", "الوقت المتبقي")
                value: panel.view.time_left_text
            }
            DetailRow {
                objectName: "resume_row"
                caption: panel.t("Resume capability", "إمكانية الاستئناف")
                value: panel.view.resume_capability_text
                value_color: panel.view.resumable ? AppTheme.success : AppTheme.danger
            }
        }

        Text {
            objectName: "failure_cause"
            visible: panel.view.status_code === 4
            Layout.preferredWidth: 520
            text: panel.view.error_cause
            font.weight: 600
            color: AppTheme.danger
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            objectName: "failure_advice"
            visible: panel.view.status_code === 4
            Layout.preferredWidth: 520
            text: panel.view.error_advice
            font.pixelSize: 11
            color: AppTheme.text
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            objectName: "error_message"
            visible: panel.view.error_text !== ""
            Layout.preferredWidth: 520
            text: panel.view.error_text
            font.pixelSize: 11
            color: AppTheme.danger
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        RowLayout {
            objectName: "error_pane"
            visible: panel.view.status_code === 4
            Layout.preferredWidth: 520
            spacing: 6
            Button {
                objectName: "retry_button"
                Layout.fillWidth: true
                Layout.minimumHeight: 32
                text: panel.t("Retry download", "إعادة محاولة التحميل")
                onClicked: panel.view.retry_clicked()
            }
            Button {
                objectName: "open_folder_button"
                Layout.fillWidth: true
                Layout.minimumHeight: 32
                text: panel.t("Open download folder", "فتح مجلد التحميل")
                onClicked: panel.view.open_folder_clicked()
            }
            Button {
                objectName: "copy_error_button"
                Layout.fillWidth: true
                Layout.minimumHeight: 32
                text: panel.t("Copy error details", "نسخ تفاصيل الخطأ")
                onClicked: panel.view.copy_error_clicked()
            }
        }
    }
}
