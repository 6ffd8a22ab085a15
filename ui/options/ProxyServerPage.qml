import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// Options, "Proxy / Server": no proxy, the system's proxy settings, or a proxy typed in by hand with
// its address, port, login and the addresses that bypass it. The fields can be edited only while
// the manual choice is selected; the other choices keep their values.
Item {
    id: page

    required property var root
    readonly property bool manual: root.proxy_mode === 2

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    implicitWidth: column.implicitWidth + 28
    implicitHeight: column.implicitHeight + 28

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: page.width - 28
        spacing: 8

        RadioOption {
            objectName: "proxy_none"
            Layout.fillWidth: true
            Layout.minimumWidth: implicitWidth + 4
            Layout.preferredHeight: 22
            text: page.t("No proxy", "بدون بروكسي")
            checked: page.root.proxy_mode === 0
            onClicked: page.root.proxy_mode = 0
        }
        RadioOption {
            objectName: "proxy_system"
            Layout.fillWidth: true
            Layout.minimumWidth: implicitWidth + 4
            Layout.preferredHeight: 22
            text: page.t("Use the system settings (like your browser)", "استخدام إعدادات النظام (مثل المتصفح)")
            checked: page.root.proxy_mode === 1
            onClicked: page.root.proxy_mode = 1
        }
        RadioOption {
            objectName: "proxy_manual"
            Layout.fillWidth: true
            Layout.minimumWidth: implicitWidth + 4
            Layout.preferredHeight: 22
            text: page.t("Manual proxy configuration (HTTP / HTTPS)", "إعداد بروكسي يدوي (HTTP / HTTPS)")
            checked: page.manual
            onClicked: page.root.proxy_mode = 2
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 8
            rowSpacing: 8

            FieldCaption {
                Layout.alignment: Qt.AlignVCenter
                text: page.t("Proxy address", "عنوان البروكسي")
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                MenuTextField {
                    objectName: "proxy_host"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 160
                    Layout.minimumHeight: 32
                    Layout.preferredHeight: 32
                    enabled: page.manual
                    text: page.root.proxy_host
                    placeholderText: "proxy.example.com"
                    Accessible.name: page.t("Proxy address", "عنوان البروكسي")
                    onTextEdited: page.root.proxy_host = text
                }
                FieldCaption {
                    Layout.alignment: Qt.AlignVCenter
                    text: page.t("Port", "المنفذ")
                }
                OptionsSpinBox {
                    objectName: "proxy_port"
                    Layout.preferredWidth: 100
                    Layout.minimumWidth: 100
                    Layout.maximumWidth: 100
                    Layout.minimumHeight: 30
                    Layout.fillHeight: true
                    from: 1
                    to: 65535
                    enabled: page.manual
                    number: page.root.proxy_port
                    Accessible.name: page.t("Port", "المنفذ")
                    onNumber_edited: (value) => page.root.proxy_port = value
                }
            }

            FieldCaption {
                Layout.alignment: Qt.AlignVCenter
                text: page.t("User name", "اسم المستخدم")
            }
            MenuTextField {
                objectName: "proxy_user"
                Layout.fillWidth: true
                Layout.minimumWidth: 160
                Layout.minimumHeight: 32
                Layout.preferredHeight: 32
                enabled: page.manual
                text: page.root.proxy_user
                Accessible.name: page.t("User name", "اسم المستخدم")
                onTextEdited: page.root.proxy_user = text
            }

            FieldCaption {
                Layout.alignment: Qt.AlignVCenter
                text: page.t("Password", "كلمة المرور")
            }
            PasswordField {
                objectName: "proxy_password"
                Layout.fillWidth: true
                Layout.minimumWidth: 160
                Layout.minimumHeight: 32
                Layout.preferredHeight: 32
                enabled: page.manual
                text: page.root.proxy_password
                caption: page.t("Password", "كلمة المرور")
                onTextEdited: page.root.proxy_password = text
            }

            FieldCaption {
                Layout.alignment: Qt.AlignVCenter
                text: page.t("Don't use the proxy for", "عدم استخدام البروكسي لـ")
            }
            MenuTextField {
                objectName: "proxy_bypass"
                Layout.fillWidth: true
                Layout.minimumWidth: 160
                Layout.minimumHeight: 32
                Layout.preferredHeight: 32
                enabled: page.manual
                text: page.root.proxy_bypass
                placeholderText: "localhost 127.0.0.1 *.local"
                Accessible.name: page.t("Don't use the proxy for", "عدم استخدام البروكسي لـ")
                onTextEdited: page.root.proxy_bypass = text
            }
        }

        SmallNote {
            Layout.fillWidth: true
            text: page.t("Addresses separated by spaces. SOCKS proxies: use the system settings.",
                         "العناوين بينها مسافات. بروكسي SOCKS: استخدم إعدادات النظام.")
        }
    }
}
