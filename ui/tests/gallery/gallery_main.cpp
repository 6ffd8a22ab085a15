// Renders every shared component in each theme and language into PNG files, for a person to
// look at: ui_gallery [output folder] (default: gallery/ in the current folder).

#include "row_models.h"
#include "ui_setup.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// With a statically linked QML module nothing else refers to the plugin class, so this reference
// keeps it in the program and `import Yorv.Ui` can be resolved.
Q_IMPORT_QML_PLUGIN(Yorv_UiPlugin)

#ifdef YORV_GALLERY_ICONS
void render_icon_gallery(const QString &out_dir);
#endif

namespace {

// Indexed by the theme number that main() passes to set_look(), and used in the picture file
// names, so the order must follow the theme indices.
const char *const theme_names[] = {"light", "dark", "ocean", "midnight"};

// One page of the gallery: every shared component laid out in a column.
const char *const page_qml = R"qml(
import QtQuick
import QtQuick.Controls.Basic
import Yorv.Ui

ThemedRoot {
    id: page
    width: 900
    height: 1160
    property var table_rows: null
    property var ar: AppLanguage.arabic

    function t(en, a) { return AppLanguage.pick(en, a) }
    function set_look(theme, language) {
        AppTheme.theme_index = theme
        AppLanguage.language = language
    }

    Column {
        objectName: "content"
        x: 12; y: 12
        spacing: 10
        Row {
            spacing: 16
            Column {
                spacing: 4
                SectionHeading { text: t("Captions and notes", "التسميات والملاحظات") }
                FieldCaption { text: t("Save to:", "الحفظ في:") }
                SmallNote { width: 260; text: t("A note under a field wraps at word boundaries when it is longer than its width.", "ملاحظة تحت الحقل تلتف عند حدود الكلمات عندما تكون أطول من عرضها.") }
                DetailsField { width: 260; label: t("Time left", "الوقت المتبقي"); value: "3 min 12 sec" }
                DetailsField { width: 260; label: t("Save to", "الحفظ في"); value: "/home/user/Downloads/a very long folder name that does not fit" }
            }
            Column {
                spacing: 6
                SectionHeading { text: t("Tabs", "علامات التبويب") }
                Row {
                    TabRow { text: t("Download status", "حالة التنزيل"); selected: true }
                    TabRow { text: t("Speed Limiter", "محدد السرعة") }
                    TabRow { text: t("Options on completion", "خيارات عند الاكتمال") }
                }
                ThemedPanel { width: 380; height: 30
                    FieldCaption { x: 8; height: 30; text: t("Panel below the selected tab", "لوحة تحت التبويب المحدد") } }
                Row {
                    SchedulerTab { text: t("Schedule", "الجدولة"); selected: true }
                    SchedulerTab { text: t("Files in the queue", "الملفات في القائمة") }
                    SchedulerTab { text: t("Options", "خيارات") }
                }
            }
        }
        Row {
            spacing: 16
            Column {
                spacing: 2
                SectionHeading { text: t("Choices", "الخيارات") }
                RadioOption { text: t("Add it again with a new name", "إضافته مرة أخرى باسم جديد"); checked: true }
                RadioOption { text: t("Replace the existing download", "استبدال التنزيل الموجود") }
                RadioOption { text: t("Disabled choice", "خيار معطل"); enabled: false }
                RadioOption { text: t("Disabled, checked", "معطل ومحدد"); enabled: false; checked: true }
            }
            Column {
                spacing: 6
                SectionHeading { text: t("Text boxes", "مربعات النص") }
                InputBox { width: 360; placeholder: "Filter the list…  (Ctrl+F)" }
                InputBox { width: 360; text: "https://example.org/file.zip" }
                InputBox { id: focused_box; width: 360; placeholder: "Paste a link, a video page or a magnet link…"; Component.onCompleted: input_item.forceActiveFocus() }
            }
            Column {
                spacing: 6
                SectionHeading { text: t("Standard controls", "عناصر التحكم القياسية") }
                Row { spacing: 6
                    Button { text: t("OK", "موافق") }
                    Button { text: t("Cancel", "إلغاء"); enabled: false } }
                CheckBox { text: t("Start with the system", "البدء مع النظام"); checked: true }
                ComboBox { width: 180; model: [t("Light", "فاتح"), t("Dark", "داكن")] }
                TextField { width: 180; placeholderText: t("User name", "اسم المستخدم") }
                SpinBox { value: 8 }
            }
        }
        SectionHeading { text: t("Column headers", "رؤوس الأعمدة") }
        Row {
            ColumnHeader { width: 200; text: t("File Name", "اسم الملف"); key: "name"; sort_key: "name"; sort_descending: true }
            ColumnHeader { width: 100; text: t("Size", "الحجم"); key: "size"; sort_key: "name"; text_alignment: Text.AlignRight }
            ColumnHeader { width: 100; text: t("Status", "الحالة"); key: "status"; sort_key: "status" }
            ColumnHeader { width: 100; text: "Q" }
        }
        SectionHeading { text: t("Data table", "جدول البيانات") }
        Row {
            spacing: 16
            DataTable { width: 520; height: 140
                title1: t("File name", "اسم الملف"); title2: t("Size", "الحجم"); title3: t("Status", "الحالة")
                width2: 90; width3: 110; rows: page.table_rows; current_row: 1 }
            // Columns wider than the view: both scroll bars.
            DataTable { width: 240; height: 140
                title1: t("File name", "اسم الملف"); title2: t("Size", "الحجم"); title3: t("Status", "الحالة")
                width2: 140; width3: 110; rows: page.table_rows; current_row: 2 }
        }
        SectionHeading { text: t("List rows", "صفوف القوائم") }
        Column {
            width: 860
            ConnectionListRow { width: 400; number_text: "1"; downloaded_text: "12.50 MB"; state_text: t("Receiving data…", "جارٍ استقبال البيانات…"); active: true }
            ConnectionListRow { width: 400; number_text: "2"; downloaded_text: "3.00 MB"; state_text: t("Finished", "انتهى") }
            GrabbedLinkRow { width: 860; row_index: 0; checked: true; kind: "pdf"; name: "report.pdf"; ext: "PDF"; text: t("Annual report", "التقرير السنوي"); url: "https://example.org/files/report.pdf" }
            GrabbedLinkRow { width: 860; row_index: 1; kind: "text"; name: "index.html"; ext: "HTML"; text: t("Home", "الرئيسية"); url: "https://example.org/" }
            PlaylistVideoRow { width: 500; checked: true; text: "1"; name: t("First video of the list", "الفيديو الأول في القائمة"); ext: "4:05" }
            PlaylistVideoRow { width: 500; text: "2"; name: t("Second video", "الفيديو الثاني"); ext: "1:02:03" }
            SchedulerQueueRow { width: 260; name: t("Main queue", "القائمة الرئيسية"); count: 3; running: true; selected: true }
            SchedulerQueueRow { width: 260; name: t("Night queue", "قائمة الليل"); count: 0 }
        }
        Row {
            spacing: 10
            BrowserRow { width: 150; name: "Browser One"; hint: t("Click to add", "انقر للإضافة"); brand_color: "#FF1F6FEB"; installed: true }
            BrowserRow { width: 150; name: "Browser Two"; hint: t("Click to add", "انقر للإضافة"); brand_color: "#FFE8710A"; installed: false }
            Column {
                spacing: 4
                SectionHeading { text: t("Side-bar icons", "أيقونات الشريط الجانبي") }
                Row { spacing: 6
                    Repeater { model: ["folder", "queue", "unfinished", "finished", "running", "paused", "failed", "video", "Folder", ""]
                        SidebarRowIcon { icon_key: modelData } } }
                Row { spacing: 6
                    SidebarExpander { expandable: true }
                    SidebarExpander { expandable: true; expanded: true }
                    SidebarExpander { expandable: false } }
                SectionHeading { text: t("Toolbar and menu icon parts", "أجزاء أيقونات الشريط والقائمة") }
                Row { spacing: 6
                    ToolbarButtonIcon { icon_id: "add" }
                    ToolbarButtonIcon { icon_id: "add"; small_buttons: true }
                    ToolbarButtonIcon { icon_id: "add"; hovered: true }
                    PopupMenuItemIcon { icon_name: "play" }
                    PopupMenuItemIcon { icon_name: "" } }
            }
        }
    }
}
)qml";

} // namespace

// Builds the page once, then switches theme and language in place and grabs the window after each
// switch, which gives 4 x 2 = 8 pictures. Returns 1 when the page does not compile or a picture
// cannot be saved, and 0 otherwise; a page that is too tall only gives a message.
int main(int argc, char **argv) {
  // Qt picks its platform plugin while the application object is constructed, so these variables
  // must be set before it. They replace values from the caller's environment: the pictures need
  // neither a display nor a graphics card.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  // Declared before the application object, so the folder outlives it and is deleted when main()
  // returns. It is used only when the environment names no runtime folder.
  QTemporaryDir runtime_dir;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_dir.path()));
  QGuiApplication app(argc, argv);
  yorv::ui::apply_ui_defaults();
  // The argument arrives in the system's 8-bit encoding. Without one the pictures go to a folder
  // under the current directory.
  const QString out_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::current().filePath("gallery");
  // Creates missing parent folders too and accepts a folder that exists. The result is not looked
  // at here; a folder that could not be made shows up at the first save.
  QDir().mkpath(out_dir);

  QQmlEngine engine;
  yorv::ui::prepare_engine(engine);
  // Declared before the page, which refers to it, so the model is destroyed after the page on the
  // early returns as well.
  yorv::ui::DataTableRowModel rows;
  std::vector<yorv::ui::DataTableRowData> data;
  // Thirty rows do not fit in the 140 px tables, so the vertical scroll bar gets into the picture.
  // Sizes and states vary by row: row 4 reads "12.00 MB" and "Completed", row 5 "15.00 MB" and
  // "Queued".
  for (int i = 0; i < 30; ++i)
    data.push_back(
        {QString("file-%1.zip").arg(i), QString("%1.00 MB").arg(i * 3), i % 2 ? "Queued" : "Completed"});
  rows.set_rows(data);

  QQmlComponent component(&engine);
  // The source is the string itself; the URL serves as the page's name in error messages and as
  // the base for relative references.
  component.setData(page_qml, QUrl("qrc:/gallery/page.qml"));
  // create() gives null when the markup has errors, and the component then holds the text printed
  // below. The pointer owns the page, because create() leaves ownership with the caller.
  std::unique_ptr<QObject> page(component.create());
  if (!page) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return 1;
  }
  // The page starts with `table_rows` null. Setting it now updates the bindings of both data
  // tables, which share this one model and differ in column widths and current row.
  page->setProperty("table_rows", QVariant::fromValue(static_cast<QObject *>(&rows)));
  auto *item = qobject_cast<QQuickItem *>(page.get());
  QQuickWindow window;
  // The window takes the page's own size, 900 x 1160, so that a grab covers the whole page.
  window.resize(int(item->width()), int(item->height()));
  // This sets only the visual parent. The page still belongs to the unique_ptr and is not deleted
  // by the window.
  item->setParentItem(window.contentItem());
  window.show();

  int written = 0;
  // `lang` serves both as the language number given to the page and as the choice between "en" and
  // "ar" in file names.
  for (int lang = 0; lang < 2; ++lang) {
    for (int t = 0; t < 4; ++t) {
      // Functions written in QML with untyped parameters take QVariant arguments, so the integers
      // are passed in that form. The page is not rebuilt: its bindings on theme and language
      // change the existing items.
      QMetaObject::invokeMethod(page.get(), "set_look", Q_ARG(QVariant, t), Q_ARG(QVariant, lang));
      // Canvas items paint asynchronously: let them finish before the grab.
      QEventLoop wait;
      // A local event loop runs for 100 ms, because queued painting proceeds only while events are
      // handled; a plain sleep would block it.
      QTimer::singleShot(100, &wait, &QEventLoop::quit);
      wait.exec();
      // Every component must be on the picture: Arabic texts are taller than English ones.
      const QQuickItem *content = item->findChild<QQuickItem *>("content");
      // The column starts at y 12 on a page 1160 px high, so the message appears once it is taller
      // than 1148 px. The picture is still written and the exit code stays the same.
      if (content && content->y() + content->height() > item->height())
        std::fprintf(stderr, "page %s-%s: content %g px high does not fit\n", theme_names[t],
                     lang ? "ar" : "en", content->y() + content->height());
      // Renders the current state and returns it as an image, so it has to come after the wait
      // above.
      const QImage image = window.grabWindow();
      // Theme 1 with language 1 gives "components-dark-ar.png". The suffix also selects the PNG
      // format when the image is saved.
      const QString path =
          QDir(out_dir).filePath(QString("components-%1-%2.png").arg(theme_names[t], lang ? "ar" : "en"));
      // The first picture that cannot be written ends the run; pictures saved before it remain in
      // the folder.
      if (!image.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return 1;
      }
      ++written;
    }
  }
#ifdef YORV_GALLERY_ICONS
  // Runs after the component pages and gets the same folder. What it writes is not part of the
  // `written` count printed below.
  render_icon_gallery(out_dir);
#endif
  std::printf("%d pages written to %s\n", written, qPrintable(out_dir));
  // The page goes while the window is still there. Qt's software scene graph frees the texture of an image
  // item that went only at the end of a frame's sync, never when its last window goes, so one more frame
  // must follow. A grab renders it at once; the window's own update would come on a timer.
  page.reset();
  // The returned image is dropped: the call is made for the frame it renders.
  window.grabWindow();
  return 0;
}
