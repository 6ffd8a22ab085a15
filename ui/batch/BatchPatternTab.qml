import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The batch dialog's "Address with a pattern (*)" tab: the address, the run's bounds, the kind and width of
// the wildcard, an optional login and the preview. Every field lives on the view object; each edit of a
// pattern field asks for a new preview.
ColumnLayout {
    id: tab

    required property var view
    readonly property string example: "https://www.example.com/pictures/img*.jpg"

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    spacing: 8

    Text {
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
        Layout.preferredWidth: 200
        wrapMode: Text.WordWrap
        color: AppTheme.text
        text: tab.t("Type an address with a * where the number (or letter) goes, for example",
                    "اكتب رابطاً فيه * مكان الرقم (أو الحرف)، مثلاً") + "\n" + tab.example
    }
    MenuTextField {
        objectName: "pattern_text"
        Layout.fillWidth: true
        Layout.minimumWidth: 160
        Layout.minimumHeight: 32
        text: tab.view.pattern_text
        placeholderText: tab.example
        Accessible.name: tab.t("Address with a pattern (*)", "رابط بنمط (*)")
        onTextEdited: {
            tab.view.pattern_text = text
            tab.view.preview_requested()
        }
    }
    CheckBox {
        objectName: "use_letters"
        Layout.minimumHeight: 18
        text: tab.t("Letters (a-z) instead of numbers", "حروف (a-z) بدلاً من الأرقام")
        checked: tab.view.use_letters
        onToggled: {
            tab.view.use_letters = checked
            checked = Qt.binding(() => tab.view.use_letters)
            tab.view.preview_requested()
        }
    }
    SentenceRow {
        objectName: "range_row"
        spacing: 8
        FieldCaption { text: tab.t("From", "من") }
        MenuTextField {
            objectName: "range_from"
            Layout.preferredWidth: 80
            Layout.minimumHeight: 32
            text: tab.view.range_from
            Accessible.name: tab.t("From", "من")
            onTextEdited: {
                tab.view.range_from = text
                tab.view.preview_requested()
            }
        }
        FieldCaption { text: tab.t("To", "إلى") }
        MenuTextField {
            objectName: "range_to"
            Layout.preferredWidth: 80
            Layout.minimumHeight: 32
            text: tab.view.range_to
            Accessible.name: tab.t("To", "إلى")
            onTextEdited: {
                tab.view.range_to = text
                tab.view.preview_requested()
            }
        }
        FieldCaption { text: tab.t("Wildcard size", "عدد الخانات") }
        NumberBox {
            objectName: "wildcard_size"
            Layout.preferredWidth: 90
            Layout.minimumHeight: 30
            from: 1
            to: 10
            number: tab.view.wildcard_size
            Accessible.name: tab.t("Wildcard size", "عدد الخانات")
            onNumber_edited: (value) => {
                tab.view.wildcard_size = value
                tab.view.preview_requested()
            }
        }
    }
    SmallNote {
        Layout.fillWidth: true
        Layout.preferredWidth: 200
        text: tab.t("Wildcard size 3 makes 001, 002 … 010.", "عدد الخانات 3 يعطي 001، 002 … 010.")
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        FieldCaption { text: tab.t("Login", "اسم المستخدم") }
        MenuTextField {
            objectName: "login_user"
            Layout.fillWidth: true
            Layout.preferredWidth: 100
            Layout.minimumHeight: 32
            text: tab.view.login_user
            placeholderText: tab.t("optional", "اختياري")
            Accessible.name: tab.t("Login", "اسم المستخدم")
            onTextEdited: tab.view.login_user = text
        }
        FieldCaption { text: tab.t("Password", "كلمة المرور") }
        PasswordField {
            objectName: "login_password"
            Layout.fillWidth: true
            Layout.preferredWidth: 100
            Layout.minimumHeight: 32
            can_reveal: false
            text: tab.view.login_password
            caption: tab.t("Password", "كلمة المرور")
            onTextEdited: tab.view.login_password = text
        }
    }
    Rectangle {
        objectName: "preview_box"
        Layout.fillWidth: true
        Layout.fillHeight: true
        // Tall enough for all its lines (the count, First, Second and Last, each address wrapped).
        Layout.minimumHeight: Math.max(80, preview.implicitHeight + 12)
        color: AppTheme.panel_background
        border.width: 1
        border.color: AppTheme.border
        Text {
            horizontalAlignment: Text.AlignLeft
            id: preview
            objectName: "preview_text"
            x: 8
            y: 6
            width: parent.width - 16
            height: parent.height - 12
            font.pixelSize: 11
            color: AppTheme.text_muted
            wrapMode: Text.WrapAnywhere
            clip: true
            text: tab.view.preview_text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
