// The batch dialog of the running program, offscreen: opened from the main window's menu callbacks, its two
// tabs (only the shown one exists, values survive a switch), the preview while typing, Add into the queue
// shown afterwards, Esc and Enter, and no QML warning.
#include "main_window_host.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "event_pump.h"
#include "hosted_windows.h"
#include "i18n.h"
#include "queue_ops.h"
#include "settings_ops.h"

using namespace yorv::app;
namespace eng = yorv::engine;

namespace {

class BatchDialogQmlTest : public yorv::app::test::HostedWindows {
protected:
  void SetUp() override {
    set_active_language("en");
    ASSERT_NO_FATAL_FAILURE(start_host("batch-dialog-qml"));
    ASSERT_TRUE(host->batch_windows().window());
    host->window()->resize(1240, 760);
    host->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host->window()));
  }

  BatchDownloadDialog &view() { return host->batch_windows().view(); }
  QQuickWindow *window() { return host->batch_windows().window(); }
  QQuickItem *item(const char *name) {
    return yorv::app::test::find_visual(window()->contentItem(), QString::fromLatin1(name));
  }
  bool exposed() { return window()->isVisible() && QTest::qWaitForWindowExposed(window()); }
  void click(const char *name) {
    QQuickItem *it = item(name);
    ASSERT_TRUE(it) << name;
    ASSERT_TRUE(it->isVisible()) << name;
    const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }
  void type(const char *name, const char *text) {
    click(name);
    for (const char *c = text; *c; ++c)
      QTest::keyClick(window(), *c);
  }
};

} // namespace

TEST_F(BatchDialogQmlTest, TabsPreviewAndAdd) {
  QGuiApplication::clipboard()->setText(
      "junk <http://127.0.0.1:9/c1.bin>, ftp://x/y http://127.0.0.1:9/c2.bin");
  emit host->view().add_batch_from_clipboard();
  ASSERT_TRUE(exposed());
  EXPECT_EQ(window()->title(), "Add batch download");
  EXPECT_GE(window()->width(), 640);
  EXPECT_EQ(view().links_text(), "http://127.0.0.1:9/c1.bin\nhttp://127.0.0.1:9/c2.bin");
  ASSERT_TRUE(item("links_text"));
  EXPECT_EQ(item("links_text")->property("text").toString(), view().links_text());
  EXPECT_FALSE(item("pattern_text"));
  // Return in the links box is a new line, not Add.
  QSignalSpy added(&view(), &yorv::app::BatchDownloadDialog::add_clicked);
  click("links_text");
  QTest::keyClick(window(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(window(), Qt::Key_Return);
  EXPECT_EQ(added.count(), 0);
  EXPECT_TRUE(window()->isVisible());
  EXPECT_EQ(view().links_text(), "http://127.0.0.1:9/c1.bin\nhttp://127.0.0.1:9/c2.bin\n");
  EXPECT_TRUE(eng::list_download_views(*engine).empty());
  EXPECT_EQ(item("save_folder")->property("placeholderText").toString(), "automatic (by file type)");

  // The pattern tab: the links box goes, typing previews at once.
  click("pattern_tab");
  EXPECT_EQ(view().current_tab(), 1);
  EXPECT_FALSE(item("links_text"));
  EXPECT_EQ(view().preview_text(), "The address must start with http:// or https://");
  type("pattern_text", "http://127.0.0.1:9/p*.bin");
  EXPECT_EQ(view().pattern_text(), "http://127.0.0.1:9/p*.bin");
  EXPECT_EQ(item("preview_text")->property("text").toString(),
            "10 files\n\nFirst:  http://127.0.0.1:9/p1.bin\nSecond:  http://127.0.0.1:9/p2.bin\nLast:  "
            "http://127.0.0.1:9/p10.bin");
  click("use_letters");
  EXPECT_TRUE(view().use_letters());
  EXPECT_EQ(view().preview_text(), "From must be a letter");
  click("use_letters");
  EXPECT_FALSE(item("use_letters")->property("checked").toBool());

  // Back and forth: what was typed stays.
  click("links_tab");
  EXPECT_FALSE(item("pattern_text"));
  EXPECT_EQ(item("links_text")->property("text").toString(), view().links_text());
  click("pattern_tab");
  EXPECT_EQ(item("pattern_text")->property("text").toString(), "http://127.0.0.1:9/p*.bin");

  // A bad range: the message, nothing added, the dialog stays.
  item("range_to")->setProperty("text", QString());
  type("range_to", "x");
  EXPECT_EQ(view().range_to(), "x");
  click("add_button");
  EXPECT_EQ(item("error_text")->property("text").toString(), "To must be a number");
  EXPECT_TRUE(window()->isVisible());
  EXPECT_TRUE(eng::list_download_views(*engine).empty());

  // Enter is Add: ten downloads in the main queue, which the side bar then shows.
  view().write_range_to("10");
  click("start_now");
  EXPECT_FALSE(view().start_now());
  QTest::keyClick(window(), Qt::Key_Return);
  EXPECT_FALSE(window()->isVisible());
  ASSERT_TRUE(yorv::app::test::pump_until([&] { return host->view().sidebar_key() == "queue:1"; }));
  EXPECT_EQ(eng::list_download_views(*engine).size(), 10u);

  // Opened again from the menu: the list tab, empty, the pattern kept; Esc is Cancel.
  emit host->view().add_batch_clicked();
  ASSERT_TRUE(exposed());
  EXPECT_EQ(view().current_tab(), 0);
  EXPECT_EQ(view().links_text(), "");
  EXPECT_EQ(view().pattern_text(), "http://127.0.0.1:9/p*.bin");
  EXPECT_TRUE(item("start_now")->property("checked").toBool());
  QTest::keyClick(window(), Qt::Key_Escape);
  EXPECT_FALSE(window()->isVisible());
}

TEST_F(BatchDialogQmlTest, ArabicTexts) {
  set_active_language("ar");
  eng::Settings s = eng::engine_settings(*engine);
  s.language = "ar";
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  host->controller().load_settings();
  emit host->view().add_batch_clicked();
  ASSERT_TRUE(exposed());
  EXPECT_EQ(window()->title().toStdString(), "إضافة مجموعة تحميلات");
  EXPECT_EQ(item("add_button")->property("text").toString().toStdString(), "إضافة");
  click("add_button");
  EXPECT_EQ(view().error_text().toStdString(), "لا توجد روابط http:// أو https:// صالحة");
  set_active_language("en");
}
