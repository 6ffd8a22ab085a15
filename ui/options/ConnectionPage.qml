import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// Options, "Connection": the connection type, the number of connections, downloads at the same
// time and retries, the servers with their own number of connections, and the download quota.
// The exception rows come from the view object, which also handles Add and Delete.
Item {
    id: page

    required property var root
    // The same example as the message that asks for a server.
    readonly property string example_server: "example.com"

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    implicitWidth: column.implicitWidth + 28
    implicitHeight: column.implicitHeight + 28

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: page.width - 28
        spacing: 8

        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 8
            rowSpacing: 8

            FieldCaption {
                Layout.alignment: Qt.AlignVCenter
                text: page.t("Connection type / speed", "نوع / سرعة الاتصال")
            }
            ChoiceBox {
                id: type_box
                objectName: "connection_type"
                Layout.minimumWidth: 160
                Layout.preferredWidth: 260
                Layout.minimumHeight: 32
                Layout.preferredHeight: 32
                model: [page.t("Low speed (modem, mobile)", "سرعة منخفضة (مودم، موبايل)"),
                        page.t("Medium speed (DSL)", "سرعة متوسطة (DSL)"),
                        page.t("High speed (fiber, cable, LAN)", "سرعة عالية (ألياف، كابل، شبكة محلية)")]
                chosen: page.root.connection_type
                Accessible.name: page.t("Connection type / speed", "نوع / سرعة الاتصال")
                onChosen_edited: (index) => page.root.connection_type = index
            }

            FieldCaption {
                Layout.alignment: Qt.AlignVCenter
                text: page.t("Default max. connections number", "أقصى عدد اتصالات افتراضي")
            }
            Spin {
                objectName: "connections"
                from: 1
                to: 32
                number: page.root.connections
                Accessible.name: page.t("Default max. connections number", "أقصى عدد اتصالات افتراضي")
                onNumber_edited: (value) => page.root.connections = value
            }

            FieldCaption {
                Layout.alignment: Qt.AlignVCenter
                text: page.t("Downloads at the same time (0 = no limit)", "تحميلات في نفس الوقت (0 = بلا حد)")
            }
            Spin {
                objectName: "max_active"
                from: 0
                to: 100
                number: page.root.max_active
                Accessible.name: page.t("Downloads at the same time (0 = no limit)",
                                        "تحميلات في نفس الوقت (0 = بلا حد)")
                onNumber_edited: (value) => page.root.max_active = value
            }

            FieldCaption {
                Layout.alignment: Qt.AlignVCenter
                text: page.t("Retries on error", "المحاولات عند الخطأ")
            }
            Spin {
                objectName: "retries"
                from: 0
                to: 100
                number: page.root.retries
                Accessible.name: page.t("Retries on error", "المحاولات عند الخطأ")
                onNumber_edited: (value) => page.root.retries = value
            }
        }

        SectionHeading {
            Layout.fillWidth: true
            text: page.t("Exceptions: servers with their own number of connections",
                         "استثناءات: خوادم بعدد اتصالات خاص بها")
        }

        DataTable {
            objectName: "server_limit_table"
            Layout.fillWidth: true
            Layout.preferredHeight: 110
            Layout.minimumHeight: 110
            Layout.maximumHeight: 110
            title1: page.t("Server", "الخادم")
            title2: page.t("Connections", "الاتصالات")
            width2: 110
            rows: page.root.server_limit_rows
            current_row: page.root.server_limit_selected
            Accessible.role: Accessible.Table
            Accessible.name: page.t("Exceptions: servers with their own number of connections",
                                    "استثناءات: خوادم بعدد اتصالات خاص بها")
            onRow_clicked: (index) => page.root.server_limit_selected = index
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            MenuTextField {
                objectName: "server_limit_host"
                Layout.fillWidth: true
                Layout.minimumWidth: 160
                Layout.minimumHeight: 32
                Layout.preferredHeight: 32
                text: page.root.server_limit_host
                placeholderText: page.example_server
                Accessible.name: page.t("Server", "الخادم")
                onTextEdited: page.root.server_limit_host = text
            }
            Spin {
                objectName: "server_limit_connections"
                Layout.preferredWidth: 90
                Layout.minimumWidth: 90
                Layout.maximumWidth: 90
                from: 1
                to: 32
                number: page.root.server_limit_connections
                Accessible.name: page.t("Connections", "الاتصالات")
                onNumber_edited: (value) => page.root.server_limit_connections = value
            }
            Button {
                objectName: "add_server_limit"
                Layout.minimumWidth: 32
                Layout.minimumHeight: 32
                Layout.preferredHeight: 32
                text: page.t("Add", "إضافة")
                onClicked: page.root.add_server_limit()
            }
            Button {
                objectName: "remove_server_limit"
                Layout.minimumWidth: 32
                Layout.minimumHeight: 32
                Layout.preferredHeight: 32
                enabled: page.root.server_limit_selected >= 0
                text: page.t("Delete", "حذف")
                onClicked: page.root.remove_server_limit()
            }
        }

        SectionHeading {
            Layout.fillWidth: true
            text: page.t("Download limits", "حدود التحميل")
        }

        SentenceRow {
            objectName: "quota_row"
            spacing: 6
            OptionsCheckBox {
                objectName: "quota_on"
                LayoutMirroring.enabled: AppLanguage.arabic
                Layout.minimumHeight: 18
                text: page.t("Download no more than", "لا تحمّل أكثر من")
                checked: page.root.quota_on
                onToggled: {
                    page.root.quota_on = checked
                    checked = Qt.binding(() => page.root.quota_on)
                }
            }
            Spin {
                objectName: "quota_mb"
                Layout.preferredWidth: 110
                Layout.minimumWidth: 110
                Layout.maximumWidth: 110
                from: 1
                to: 10000000
                enabled: page.root.quota_on
                number: page.root.quota_mb
                Accessible.name: page.t("MB", "ميجابايت")
                onNumber_edited: (value) => page.root.quota_mb = value
            }
            FieldCaption {
                Layout.alignment: Qt.AlignVCenter
                text: page.t("MB every", "ميجابايت كل")
            }
            Spin {
                objectName: "quota_hours"
                Layout.preferredWidth: 80
                Layout.minimumWidth: 80
                Layout.maximumWidth: 80
                from: 1
                to: 720
                enabled: page.root.quota_on
                number: page.root.quota_hours
                Accessible.name: page.t("hours", "ساعة")
                onNumber_edited: (value) => page.root.quota_hours = value
            }
            FieldCaption {
                Layout.alignment: Qt.AlignVCenter
                text: page.t("hours", "ساعة")
            }
        }

        SmallNote {
            objectName: "quota_note"
            Layout.fillWidth: true
            text: page.root.quota_note
        }
    }

    component Spin: OptionsSpinBox {
        Layout.minimumWidth: 128
        Layout.minimumHeight: 30
    }
}
