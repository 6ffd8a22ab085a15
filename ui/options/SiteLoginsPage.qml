import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// Options, "Site Logins": the user names and passwords sent to sites that ask for them. The table
// shows the site and the user name only, never a password; choosing a row puts the entry into the
// three fields, and the view object adds, updates and removes entries.
Item {
    id: page

    required property var root

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    implicitWidth: column.implicitWidth + 28
    implicitHeight: column.implicitHeight + 28

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: page.width - 28
        height: page.height - 28
        spacing: 8

        FieldCaption {
            Layout.fillWidth: true
            text: page.t("User names and passwords for sites that ask for them:",
                         "أسماء المستخدمين وكلمات المرور للمواقع التي تطلبها:")
        }

        DataTable {
            objectName: "login_table"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 74
            title1: page.t("Site / path", "الموقع / المسار")
            title2: page.t("User name", "اسم المستخدم")
            width2: 180
            rows: page.root.login_rows
            current_row: page.root.login_selected
            Accessible.role: Accessible.Table
            Accessible.name: page.t("User names and passwords for sites that ask for them:",
                                    "أسماء المستخدمين وكلمات المرور للمواقع التي تطلبها:")
            onRow_clicked: (index) => {
                page.root.login_selected = index
                page.root.select_site_login(index)
            }
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 8
            rowSpacing: 8

            FieldCaption {
                Layout.alignment: Qt.AlignVCenter
                text: page.t("Site / path", "الموقع / المسار")
            }
            MenuTextField {
                objectName: "login_site"
                Layout.fillWidth: true
                Layout.minimumWidth: 160
                Layout.minimumHeight: 32
                Layout.preferredHeight: 32
                text: page.root.login_site
                placeholderText: "www.example.com/members"
                Accessible.name: page.t("Site / path", "الموقع / المسار")
                onTextEdited: page.root.login_site = text
            }

            FieldCaption {
                Layout.alignment: Qt.AlignVCenter
                text: page.t("User name", "اسم المستخدم")
            }
            MenuTextField {
                objectName: "login_user"
                Layout.fillWidth: true
                Layout.minimumWidth: 160
                Layout.minimumHeight: 32
                Layout.preferredHeight: 32
                text: page.root.login_user
                Accessible.name: page.t("User name", "اسم المستخدم")
                onTextEdited: page.root.login_user = text
            }

            FieldCaption {
                Layout.alignment: Qt.AlignVCenter
                text: page.t("Password", "كلمة المرور")
            }
            PasswordField {
                objectName: "login_password"
                Layout.fillWidth: true
                Layout.minimumWidth: 160
                Layout.minimumHeight: 32
                Layout.preferredHeight: 32
                text: page.root.login_password
                caption: page.t("Password", "كلمة المرور")
                onTextEdited: page.root.login_password = text
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 6
            Button {
                objectName: "add_site_login"
                Layout.minimumWidth: 32
                Layout.minimumHeight: 32
                Layout.preferredHeight: 32
                text: page.t("Add / Update", "إضافة / تحديث")
                onClicked: page.root.add_site_login()
            }
            Button {
                objectName: "remove_site_login"
                Layout.minimumWidth: 32
                Layout.minimumHeight: 32
                Layout.preferredHeight: 32
                enabled: page.root.login_selected >= 0
                text: page.t("Remove", "حذف")
                onClicked: page.root.remove_site_login()
            }
        }

        SmallNote {
            Layout.fillWidth: true
            text: page.t("Saved in the settings file of your user account on this computer.",
                         "تُحفظ في ملف إعدادات حساب المستخدم الخاص بك على هذا الجهاز.")
        }
    }
}
