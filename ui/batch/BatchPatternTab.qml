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
        Layout.preferredHeight: 32
        text: tab.view.pattern_text
        placeholderText: tab.example
        Accessible.name: tab.t("Address with a pattern (*)", "رابط بنمط (*)")
        onTextEdited: {
            tab.view.pattern_text = text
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
            Layout.preferredHeight: 32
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
            Layout.preferredHeight: 32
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
    // Letters or numbers, and beside it what the wildcard size makes: one line under the range.
    RowLayout {
        objectName: "letters_row"
        Layout.fillWidth: true
        spacing: 16
        CheckBox {
            objectName: "use_letters"
            Layout.minimumHeight: 18
            Layout.preferredHeight: 28
            text: tab.t("Letters (a-z) instead of numbers", "حروف (a-z) بدلاً من الأرقام")
            checked: tab.view.use_letters
            onToggled: {
                tab.view.use_letters = checked
                checked = Qt.binding(() => tab.view.use_letters)
                tab.view.preview_requested()
            }
        }
        SmallNote {
            Layout.fillWidth: true
            Layout.preferredWidth: 200
            Layout.alignment: Qt.AlignVCenter
            text: tab.t("Wildcard size 3 makes 001, 002 … 010.", "عدد الخانات 3 يعطي 001، 002 … 010.")
        }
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
            Layout.preferredHeight: 32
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
            Layout.preferredHeight: 32
            can_reveal: false
            text: tab.view.login_password
            caption: tab.t("Password", "كلمة المرور")
            onTextEdited: tab.view.login_password = text
        }
    }
    // The preview: the count, First, Second and Last, one line each at a fixed height, a long address
    // elided in its middle. Only what the lines show is laid out, so a keystroke in a long address stays
    // cheap.
    FontMetrics {
        id: preview_font
        font.pixelSize: 11
    }
    // Five lines of the preview in the language shown, for the box's height.
    Text {
        id: five_lines
        visible: false
        font: preview_font.font
        text: Array(5).fill(tab.t("Second:", "الثاني:") + "  http://").join("\n")
    }
    Rectangle {
        objectName: "preview_box"
        Layout.fillWidth: true
        Layout.preferredHeight: five_lines.implicitHeight + 12
        Layout.minimumHeight: Layout.preferredHeight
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
            font: preview_font.font
            color: AppTheme.text_muted
            clip: true
            text: {
                // Far more than a line shows: the ends of a long line are what its elision keeps.
                const most = 400
                const room = width
                return tab.view.preview_text.split("\n").map(line => {
                    if (line.length > 2 * most)
                        line = line.slice(0, most) + "\u2026" + line.slice(line.length - most)
                    return preview_font.elidedText(line, Qt.ElideMiddle, room)
                }).join("\n")
            }
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
