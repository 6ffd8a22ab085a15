import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import "TypedInput.js" as TypedInput

// "Add batch download": a list of links or one address with a * for a run of numbers or letters, the queue
// that receives them, the folder and whether the queue starts. Only the shown tab's body exists; every value
// it edits lives on the view object, so switching tabs loses nothing.
Window {
    id: dialog

    required property var view
    readonly property bool dark_theme: AppTheme.dark

    function t(en, ar) { return AppLanguage.pick(en, ar) }
    // A number being typed on the shown tab is taken before the tab goes.
    function show_tab(index) {
        TypedInput.commit_focused(dialog.activeFocusItem)
        dialog.view.current_tab = index
    }

    title: t("Add batch download", "إضافة مجموعة تحميلات")
    flags: Qt.Dialog | (view.keep_on_top ? Qt.WindowStaysOnTopHint : 0)
    width: Math.max(640, column.implicitWidth + 28)
    // As high as its tallest content so far: a shorter tab leaves the room to the links box. Shrunk under a
    // window manager, the window kept its old height with its content drawn lower in it.
    height: 520
    function grow() {
        if (column.implicitHeight + 28 > height)
            height = column.implicitHeight + 28
    }
    Component.onCompleted: grow()
    minimumWidth: column.implicitWidth + 28
    minimumHeight: column.implicitHeight + 28
    color: AppTheme.window_background

    onClosing: (close) => {
        close.accepted = false
        dialog.view.close_requested()
    }

    Connections {
        target: column
        function onImplicitHeightChanged() { dialog.grow() }
    }
    Connections {
        target: dialog.view
        function onRaise_requested() {
            dialog.raise()
            dialog.requestActivate()
        }
    }

    // Esc is Cancel; Enter presses the focused button, else Add (the links box takes Return itself).
    Shortcut {
        sequence: "Esc"
        onActivated: dialog.view.cancel_clicked()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: {
            // A number being typed is taken first.
            TypedInput.commit_focused(dialog.activeFocusItem)
            const item = dialog.activeFocusItem
            if (item && item.hasOwnProperty("checkable") && item.hasOwnProperty("clicked") && !item.checkable)
                item.clicked()
            else
                dialog.view.add_clicked()
        }
    }

    ThemedRoot {
        anchors.fill: parent
        color: dialog.color

        ColumnLayout {
            id: column
            x: 14
            y: 14
            width: parent.width - 28
            height: parent.height - 28
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 26
                spacing: 2
                TabRow {
                    objectName: "links_tab"
                    text: dialog.t("List of links", "قائمة روابط")
                    selected: dialog.view.current_tab === 0
                    onClicked: dialog.show_tab(0)
                }
                TabRow {
                    objectName: "pattern_tab"
                    text: dialog.t("Address with a pattern (*)", "رابط بنمط (*)")
                    selected: dialog.view.current_tab === 1
                    onClicked: {
                        dialog.show_tab(1)
                        dialog.view.preview_requested()
                    }
                }
                Item { Layout.fillWidth: true }
            }

            Loader {
                objectName: "links_page"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: item ? item.implicitHeight : 0
                visible: active
                active: dialog.view.current_tab === 0
                sourceComponent: BatchLinksTab { view: dialog.view }
            }
            Loader {
                objectName: "pattern_page"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: item ? item.implicitHeight : 0
                visible: active
                active: dialog.view.current_tab === 1
                sourceComponent: BatchPatternTab { view: dialog.view }
            }

            GridLayout {
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 8
                rowSpacing: 8
                FieldCaption {
                    Layout.alignment: Qt.AlignVCenter
                    text: dialog.t("Queue", "قائمة الانتظار")
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    ChoiceBox {
                        objectName: "queue_box"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 160
                        Layout.minimumHeight: 32
                        Layout.preferredHeight: 32
                        model: dialog.view.queue_names
                        chosen: dialog.view.queue_index
                        Accessible.name: dialog.t("Queue", "قائمة الانتظار")
                        onChosen_edited: (index) => dialog.view.queue_index = index
                    }
                    Item { Layout.fillWidth: true }
                }
                FieldCaption {
                    Layout.alignment: Qt.AlignVCenter
                    text: dialog.t("Save all to", "حفظ الكل في")
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    MenuTextField {
                        objectName: "save_folder"
                        horizontalAlignment: TextInput.AlignLeft
                        Layout.fillWidth: true
                        Layout.minimumWidth: 160
                        Layout.minimumHeight: 32
                        Layout.preferredHeight: 32
                        text: dialog.view.save_folder
                        placeholderText: dialog.t("automatic (by file type)", "تلقائي (حسب نوع الملف)")
                        Accessible.name: dialog.t("Save all to", "حفظ الكل في")
                        onTextEdited: dialog.view.save_folder = text
                    }
                    Button {
                        objectName: "choose_folder_button"
                        Layout.minimumHeight: 32
                        Layout.preferredHeight: 32
                        text: "…"
                        onClicked: dialog.view.choose_folder_clicked()
                    }
                }
            }

            CheckBox {
                objectName: "start_now"
                Layout.minimumHeight: 18
                Layout.preferredHeight: 28
                Layout.fillWidth: true
                text: dialog.t("Start the queue now", "بدء القائمة الآن")
                checked: dialog.view.start_now
                onToggled: {
                    dialog.view.start_now = checked
                    checked = Qt.binding(() => dialog.view.start_now)
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    horizontalAlignment: Text.AlignLeft
                    objectName: "error_text"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    text: dialog.view.error_text
                    color: AppTheme.danger
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                DefaultButton {
                    objectName: "add_button"
                    Layout.minimumHeight: 32
                    text: dialog.t("Add", "إضافة")
                    onClicked: dialog.view.add_clicked()
                }
                Button {
                    objectName: "cancel_button"
                    Layout.minimumHeight: 32
                    text: dialog.t("Cancel", "إلغاء")
                    onClicked: dialog.view.cancel_clicked()
                }
            }
        }
    }
}
