import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window

// "Options": the list of the nine pages beside the shown page, the message line, OK and Cancel. Every value
// lives on the view object; only the shown page exists (one Loader), made with the view object as its
// `root`, so a page dropped and made again shows what was typed.
Window {
    id: dialog

    required property var view
    readonly property bool dark_theme: AppTheme.dark
    // The page files in list order.
    property var page_files: ["GeneralPage.qml", "FileTypesPage.qml", "SaveToPage.qml",
        "DownloadsPage.qml", "ConnectionPage.qml", "ProxyServerPage.qml", "SiteLoginsPage.qml",
        "SoundsPage.qml", "SpeedLimiterPage.qml"]
    readonly property var page_names: [t("General", "عام"), t("File Types", "أنواع الملفات"),
        t("Save To", "الحفظ في"), t("Downloads", "التحميلات"), t("Connection", "الاتصال"),
        t("Proxy / Server", "البروكسي / الخادم"), t("Site Logins", "حسابات المواقع"), t("Sounds", "الأصوات"),
        t("Speed Limiter", "محدد السرعة")]
    readonly property alias page_item: page_loader.item

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    // Shows page `index`; the control being edited gives up the keyboard first, so a typed value is
    // committed before its page goes.
    function choose_page(index) {
        page_list.forceActiveFocus()
        dialog.view.current_page = index
    }

    title: t("Yorv Download – Options", "Yorv Download – الخيارات")
    flags: Qt.Dialog | (view.keep_on_top ? Qt.WindowStaysOnTopHint : 0)
    width: 820
    height: 640
    minimumWidth: 640
    minimumHeight: 480
    color: AppTheme.window_background

    onClosing: (close) => {
        close.accepted = false
        dialog.view.close_requested()
    }

    Connections {
        target: dialog.view
        function onRaise_requested() {
            dialog.raise()
            dialog.requestActivate()
        }
    }

    DialogRoot {
        anchors.fill: parent
        color: dialog.color
        default_button: ok_button
        cancel_button: cancel_button

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 8

                // The page list.
                Rectangle {
                    Layout.preferredWidth: 150
                    Layout.fillHeight: true
                    color: AppTheme.panel_background
                    border.color: AppTheme.border
                    border.width: 1

                    ListView {
                        id: page_list
                        objectName: "page_list"
                        anchors.fill: parent
                        anchors.margins: 3
                        focus: true
                        activeFocusOnTab: true
                        interactive: false
                        model: dialog.page_names
                        currentIndex: dialog.view.current_page
                        Keys.onUpPressed: if (dialog.view.current_page > 0)
                                              dialog.choose_page(dialog.view.current_page - 1)
                        Keys.onDownPressed: if (dialog.view.current_page < 8)
                                                dialog.choose_page(dialog.view.current_page + 1)
                        Accessible.role: Accessible.List
                        Accessible.name: dialog.t("Pages", "الصفحات")

                        delegate: Rectangle {
                            id: page_row
                            required property int index
                            required property string modelData
                            readonly property bool selected: dialog.view.current_page === index
                            width: 144
                            height: 28
                            radius: 4
                            color: selected ? AppTheme.selection : (row_mouse.containsMouse ? AppTheme.hover
                                                                                              : "transparent")
                            border.width: selected ? 1 : 0
                            border.color: AppTheme.selection_border
                            Accessible.role: Accessible.ListItem
                            Accessible.name: modelData
                            Accessible.selected: selected

                            Text {
                                x: 10
                                width: parent.width - 14
                                anchors.verticalCenter: parent.verticalCenter
                                text: page_row.modelData
                                color: AppTheme.text
                                font.pixelSize: 12
                                font.weight: page_row.selected ? Font.DemiBold : Font.Normal
                                elide: Text.ElideRight
                                horizontalAlignment: AppLanguage.arabic ? Text.AlignRight : Text.AlignLeft
                            }
                            MouseArea {
                                id: row_mouse
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: dialog.choose_page(page_row.index)
                            }
                        }
                    }
                }

                // The shown page.
                Rectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    color: AppTheme.panel_background
                    border.color: AppTheme.border
                    border.width: 1
                    clip: true

                    // A page taller than the area scrolls; a shorter one is as high as the area.
                    Flickable {
                        id: page_scroll
                        objectName: "page_scroll"
                        anchors.fill: parent
                        anchors.margins: 1
                        clip: true
                        contentWidth: width
                        contentHeight: Math.max(height, page_loader.item ? page_loader.item.implicitHeight : 0)
                        boundsBehavior: Flickable.StopAtBounds
                        interactive: contentHeight > height

                        Loader {
                            id: page_loader
                            objectName: "page_loader"
                            width: page_scroll.width - (page_bar.visible ? page_bar.width : 0)
                            height: page_scroll.contentHeight
                            readonly property int page: dialog.view.current_page
                            onPageChanged: load_page()
                            Component.onCompleted: load_page()
                            function load_page() {
                                if (page < 0 || page >= dialog.page_files.length) {
                                    source = ""
                                    return
                                }
                                page_scroll.contentY = 0
                                setSource(dialog.page_files[page], { "root": dialog.view })
                            }
                            // A page that fails to load shows nothing; the reason is logged.
                            onStatusChanged: if (status === Loader.Error)
                                                 console.warn("Options: the page", dialog.page_files[page],
                                                              "did not load")
                        }
                    }
                    ListScrollBar {
                        id: page_bar
                        objectName: "page_bar"
                        view: page_scroll
                        orientation: Qt.Vertical
                        x: parent.width - width - 1
                        y: 1
                        width: 14
                        height: parent.height - 2
                    }
                }
            }

            // The message line, OK and Cancel.
            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Text {
                    horizontalAlignment: Text.AlignLeft
                    objectName: "message_line"
                    Layout.fillWidth: true
                    text: dialog.view.message
                    color: AppTheme.danger
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                DefaultButton {
                    id: ok_button
                    objectName: "ok_button"
                    text: dialog.t("OK", "موافق")
                    Layout.minimumWidth: 90
                    onClicked: {
                        forceActiveFocus()
                        dialog.view.save()
                    }
                }
                Button {
                    id: cancel_button
                    objectName: "cancel_button"
                    text: dialog.t("Cancel", "إلغاء")
                    Layout.minimumWidth: 90
                    onClicked: dialog.view.cancel()
                }
            }
        }
    }
}
