import QtQuick
import QtQuick.Controls.Basic
import Yorv.Ui

// The main window's menus: Tasks, File, Downloads, View and Help. Every entry raises one
// callback of the window's view object; marks and enabled states are bindings on its values.
// Each menu shows in a popup window of its own, above every window of the program, and opens
// through the window's menu keeper, which hands it the keys; Left and Right at a menu of the bar
// go to the menu beside it.
Rectangle {
    id: bar
    objectName: "main_menu_bar"

    required property var view
    // The window's MenuKeeper.
    required property var keeper
    readonly property bool has_current: view.current_row >= 0
    readonly property var menus: [tasks_menu, file_menu, downloads_menu, view_menu, help_menu]
    // The menu of the bar shown now, or null.
    readonly property var open_menu: menus.indexOf(keeper.open_menu) >= 0 ? keeper.open_menu : null

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    // Shows `menu` below its title instead of the open one; `keyboard` makes its first entry current.
    function show_menu(menu, keyboard) {
        const title = titles.itemAt(menus.indexOf(menu))
        if (!title)
            return
        keeper.take(menu)
        keeper.spare_key = bar.side_key
        menu.open_below(title, keyboard)
    }
    function close_menus() { keeper.close_menus() }
    // Left and Right that the open menu leaves go to the menu beside it.
    function side_key(code) {
        const step = code === Qt.Key_Right ? 1 : code === Qt.Key_Left ? -1 : 0
        if (step !== 0 && open_menu)
            show_menu(menus[(menus.indexOf(open_menu) + step + menus.length) % menus.length], true)
    }

    color: AppTheme.panel_background
    implicitWidth: title_row.implicitWidth
    implicitHeight: Math.max(24, title_row.implicitHeight)

    Row {
        id: title_row
        Repeater {
            id: titles
            model: bar.menus
            delegate: MenuBarItem {
                required property var modelData
                text: modelData.title
                font.pixelSize: 12
                highlighted: bar.open_menu === modelData || (hovered && bar.open_menu === null)
                onPressed: {
                    if (bar.open_menu === modelData)
                        bar.close_menus()
                    else
                        bar.show_menu(modelData, false)
                }
                // With a menu open, the pointer on another title opens that title's menu.
                onHoveredChanged: {
                    if (hovered && bar.open_menu !== null && bar.open_menu !== modelData)
                        bar.show_menu(modelData, false)
                }
            }
        }
    }

    MainMenu {
        id: tasks_menu
        objectName: "tasks_menu"
        title: bar.t("Tasks", "المهام")
        MainMenuItem { text: bar.t("Add new download…", "إضافة تحميل جديد…"); onActivated: bar.view.add_download() }
        MainMenuItem { text: "Add torrent file…"; onActivated: bar.view.add_torrent_file() }
        MainMenuItem { text: bar.t("Add batch download…", "إضافة مجموعة تحميلات…"); onActivated: bar.view.add_batch_clicked() }
        MainMenuItem { text: bar.t("Add batch download from clipboard", "إضافة مجموعة تحميلات من الحافظة"); onActivated: bar.view.add_batch_from_clipboard() }
        MainMenuItem { text: bar.t("Run site grabber…", "تشغيل جامع المواقع…"); onActivated: bar.view.open_site_grabber() }
        MainMenuItem { text: bar.t("Download a playlist…", "تحميل قائمة تشغيل…"); onActivated: bar.view.open_playlist() }
        MainMenuSeparator {}
        MainSubMenu {
            title: bar.t("Export", "تصدير")
            MainMenuItem { text: bar.t("To download list file (.ef2)…", "إلى ملف قائمة تحميل (.ef2)…"); onActivated: bar.view.export_list("ef2") }
            MainMenuItem { text: bar.t("To text file…", "إلى ملف نصي…"); onActivated: bar.view.export_list("txt") }
        }
        MainSubMenu {
            title: bar.t("Import", "استيراد")
            MainMenuItem { text: bar.t("From download list file (.ef2)…", "من ملف قائمة تحميل (.ef2)…"); onActivated: bar.view.import_list("ef2") }
            MainMenuItem { text: bar.t("From text file…", "من ملف نصي…"); onActivated: bar.view.import_list("txt") }
        }
        MainMenuSeparator {}
        MainMenuItem { text: bar.t("Open download folder", "فتح مجلد التحميل"); onActivated: bar.view.open_download_folder() }
        MainMenuItem { text: bar.t("Exit", "خروج"); onActivated: bar.view.exit_app() }
    }

    MainMenu {
        id: file_menu
        objectName: "file_menu"
        title: bar.t("File", "ملف")
        MainMenuItem { objectName: "file_resume"; text: bar.t("Download now", "تحميل الآن"); enabled: bar.view.can_resume; onActivated: bar.view.resume_selected(bar.view.current_row) }
        MainMenuItem { objectName: "file_stop"; text: bar.t("Stop download", "إيقاف التحميل"); enabled: bar.view.can_stop; onActivated: bar.view.stop_selected(bar.view.current_row) }
        MainMenuItem { text: bar.t("Remove", "حذف"); enabled: bar.has_current; onActivated: bar.view.delete_selected(bar.view.current_row) }
        MainMenuItem { text: bar.t("Redownload", "إعادة التحميل"); enabled: bar.has_current; onActivated: bar.view.list_action(bar.view.current_row, "restart") }
        MainMenuItem { text: bar.t("Refresh download address…", "تحديث رابط التحميل…"); enabled: bar.has_current && bar.view.current_status !== 3; onActivated: bar.view.list_action(bar.view.current_row, "refresh") }
        MainMenuSeparator {}
        MainMenuItem { text: bar.t("Open", "فتح"); enabled: bar.view.current_status === 3; onActivated: bar.view.list_action(bar.view.current_row, "open") }
        MainMenuItem { text: bar.t("Open with…", "فتح باستخدام…"); enabled: bar.view.current_status === 3; onActivated: bar.view.list_action(bar.view.current_row, "openwith") }
        MainMenuItem { text: bar.t("Open folder", "فتح المجلد"); enabled: bar.has_current; onActivated: bar.view.list_action(bar.view.current_row, "folder") }
        MainMenuItem { text: bar.t("Move / Rename…", "نقل / إعادة تسمية…"); enabled: bar.has_current; onActivated: bar.view.list_action(bar.view.current_row, "move") }
        MainMenuItem { text: bar.t("Copy address", "نسخ الرابط"); enabled: bar.has_current; onActivated: bar.view.list_action(bar.view.current_row, "copy") }
        MainMenuSeparator {}
        MainMenuItem { text: bar.t("Select all   Ctrl+A", "تحديد الكل   Ctrl+A"); onActivated: bar.view.select_all() }
        MainMenuItem { text: bar.t("Properties", "الخصائص"); enabled: bar.has_current; onActivated: bar.view.list_action(bar.view.current_row, "properties") }
    }

    MainMenu {
        id: downloads_menu
        objectName: "downloads_menu"
        title: bar.t("Downloads", "التحميلات")
        MainMenuItem { text: bar.t("Resume all", "استئناف الكل"); onActivated: bar.view.resume_all() }
        MainMenuItem { text: bar.t("Stop all", "إيقاف الكل"); onActivated: bar.view.stop_all() }
        MainMenuItem { text: bar.t("Delete all completed", "حذف كل المكتمل"); onActivated: bar.view.delete_completed() }
        MainMenuSeparator {}
        MainMenuItem { text: bar.t("Find…   Ctrl+F", "بحث…   Ctrl+F"); onActivated: bar.view.open_find() }
        MainMenuItem { text: bar.t("Find next   F3", "البحث عن التالي   F3"); onActivated: bar.view.find_next() }
        MainMenuSeparator {}
        MainSubMenu {
            id: start_menu
            title: bar.t("Start queue", "بدء قائمة الانتظار")
            Repeater {
                model: bar.view.queues
                delegate: MainMenuItem {
                    required property string name
                    required property var row_id
                    text: name
                    onActivated: bar.view.queue_start(row_id)
                }
            }
        }
        MainSubMenu {
            id: stop_menu
            title: bar.t("Stop queue", "إيقاف قائمة الانتظار")
            Repeater {
                model: bar.view.queues
                delegate: MainMenuItem {
                    required property string name
                    required property var row_id
                    text: name
                    onActivated: bar.view.queue_stop(row_id)
                }
            }
        }
        MainSubMenu {
            title: bar.t("Speed Limiter", "محدد السرعة")
            MainMenuItem { objectName: "limiter_on"; text: bar.t("Turn on", "تشغيل"); check_entry: true; mark: bar.view.limiter_on; onActivated: if (!bar.view.limiter_on) bar.view.toggle_limiter() }
            MainMenuItem { objectName: "limiter_off"; text: bar.t("Turn off", "إيقاف"); check_entry: true; mark: !bar.view.limiter_on; onActivated: if (bar.view.limiter_on) bar.view.toggle_limiter() }
            MainMenuSeparator {}
            MainMenuItem { text: bar.t("Settings…", "الإعدادات…"); onActivated: bar.view.open_limiter_settings() }
        }
        MainSubMenu {
            id: after_done_menu
            title: bar.t("When all downloads finish", "عند انتهاء كل التحميلات")
            Repeater {
                model: [
                    { code: 0, en: "Do nothing", ar: "لا تفعل شيئاً" },
                    { code: 1, en: "Shut down the computer", ar: "إيقاف تشغيل الكمبيوتر" },
                    { code: 2, en: "Sleep", ar: "سكون" },
                    { code: 4, en: "Hibernate", ar: "إسبات" },
                    { code: 3, en: "Exit Yorv Download", ar: "الخروج من Yorv Download" }
                ]
                delegate: MainMenuItem {
                    required property var modelData
                    text: bar.t(modelData.en, modelData.ar)
                    check_entry: true
                    mark: bar.view.after_done_index === modelData.code
                    onActivated: bar.view.set_after_done(modelData.code)
                }
            }
        }
        MainMenuSeparator {}
        MainMenuItem { text: bar.t("Scheduler…", "المجدول…"); onActivated: bar.view.open_scheduler() }
        MainMenuItem { text: bar.t("Options…", "الخيارات…"); onActivated: bar.view.open_options(0) }
    }

    MainMenu {
        id: view_menu
        objectName: "view_menu"
        title: bar.t("View", "عرض")
        MainMenuItem { text: bar.t("Show categories", "إظهار التصنيفات"); check_entry: true; mark: !bar.view.hide_categories; onActivated: bar.view.toggle_categories() }
        MainSubMenu {
            id: arrange_menu
            title: bar.t("Arrange files", "ترتيب الملفات")
            Repeater {
                model: ListColumns.sort_choices(AppLanguage.language)
                delegate: MainMenuItem {
                    required property var modelData
                    text: modelData.label
                    check_entry: true
                    mark: bar.view.sort_key === modelData.key
                    onActivated: bar.view.sort_by(modelData.key)
                }
            }
        }
        MainSubMenu {
            title: bar.t("Toolbar", "شريط الأدوات")
            MainMenuItem { text: bar.t("Large buttons", "أزرار كبيرة"); check_entry: true; mark: !bar.view.toolbar_small; onActivated: bar.view.set_toolbar_small(false) }
            MainMenuItem { text: bar.t("Small buttons", "أزرار صغيرة"); check_entry: true; mark: bar.view.toolbar_small; onActivated: bar.view.set_toolbar_small(true) }
        }
        MainMenuItem { text: bar.t("Columns…", "الأعمدة…"); onActivated: bar.view.open_columns_dialog() }
        MainSubMenu {
            title: bar.t("Language", "اللغة")
            MainMenuItem { text: "English"; check_entry: true; mark: bar.view.language === "en"; onActivated: bar.view.set_language("en") }
            MainMenuItem { text: "العربية"; check_entry: true; mark: bar.view.language === "ar"; onActivated: bar.view.set_language("ar") }
        }
        MainSubMenu {
            id: theme_menu
            title: bar.t("Theme", "المظهر")
            Repeater {
                model: [
                    { en: "Light", ar: "فاتح" }, { en: "Dark", ar: "داكن" },
                    { en: "Ocean blue", ar: "أزرق المحيط" }, { en: "Midnight purple", ar: "بنفسجي ليلي" }
                ]
                delegate: MainMenuItem {
                    required property var modelData
                    required property int index
                    text: bar.t(modelData.en, modelData.ar)
                    check_entry: true
                    mark: AppTheme.is_index(index)
                    onActivated: bar.view.set_theme(index)
                }
            }
        }
    }

    MainMenu {
        id: help_menu
        objectName: "help_menu"
        title: bar.t("Help", "مساعدة")
        MainMenuItem { text: bar.t("Add Yorv Download to my browser…", "إضافة Yorv Download إلى متصفحي…"); onActivated: bar.view.add_to_browser() }
        MainMenuItem { text: bar.t("Tip of the day…", "نصيحة اليوم…"); onActivated: bar.view.show_tip_of_the_day() }
        MainMenuItem { text: bar.t("Check for updates", "البحث عن تحديثات"); onActivated: bar.view.check_for_updates() }
        MainMenuItem { text: bar.t("Check for updates (video downloader)", "البحث عن تحديثات (أداة الفيديو)"); onActivated: bar.view.check_video_tool_updates() }
        MainMenuItem { text: bar.t("Tell a friend", "أخبر صديقاً"); onActivated: bar.view.tell_a_friend() }
        MainMenuSeparator {}
        MainMenuItem { text: bar.t("About Yorv Download", "حول Yorv Download"); onActivated: bar.view.show_about() }
    }
}
