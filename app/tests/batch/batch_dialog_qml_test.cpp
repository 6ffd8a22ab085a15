// The batch dialog of the running program, offscreen: opened from the main window's menu callbacks, its two
// tabs (only the shown one exists, values survive a switch), the preview while typing, Add into the queue
// shown afterwards, Esc and Enter, and no QML warning.
#include "main_window_host.h"

#include <functional>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>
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

// Tab goes through the pattern tab's fields in the order they read, then on to the dialog's own, in both
// languages; Enter in a field is Add.
TEST_F(BatchDialogQmlTest, TabGoesThroughThePatternTabInTheOrderItReads) {
  const std::vector<std::string> order = {
      "range_from", "range_to",    "wildcard_size",        "use_letters", "login_user", "login_password",
      "queue_box",  "save_folder", "choose_folder_button", "start_now",   "add_button", "cancel_button"};
  // The focused item, named by itself or by the nearest field around it.
  const auto focused = [&] {
    for (QQuickItem *it = window()->activeFocusItem(); it; it = it->parentItem())
      if (!it->objectName().isEmpty())
        return it->objectName().toStdString();
    return std::string("(none)");
  };
  for (const char *language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    emit host->view().set_language(QString::fromLatin1(language));
    emit host->view().add_batch_clicked();
    ASSERT_TRUE(exposed());
    click("pattern_tab");
    click("pattern_text");
    ASSERT_EQ(focused(), "pattern_text");
    std::vector<std::string> went;
    for (std::size_t i = 0; i < order.size(); ++i) {
      QTest::keyClick(window(), Qt::Key_Tab);
      went.push_back(focused());
    }
    EXPECT_EQ(went, order);
    QTest::keyClick(window(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), "add_button");
    view().write_pattern_text("http://127.0.0.1:9/t*.bin");
    view().write_range_from("1");
    view().write_range_to("2");
    click("login_user");
    const auto before = eng::list_download_views(*engine).size();
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_FALSE(window()->isVisible()) << view().error_text().toStdString();
    EXPECT_TRUE(
        yorv::app::test::pump_until([&] { return eng::list_download_views(*engine).size() == before + 2; }));
  }
  emit host->view().set_language("en");
}

// A taller tab grows the window and a shorter one leaves it as high (a window manager kept a shrunk window
// at its old height with its content drawn lower in it); Add stays inside on each tab.
TEST_F(BatchDialogQmlTest, BackOnAShorterTabTheWindowKeepsItsHeight) {
  emit host->view().set_language("ar");
  emit host->view().add_batch_clicked();
  ASSERT_TRUE(exposed());
  (void)window()->grabWindow();
  const int links_height = window()->height();
  click("pattern_tab");
  (void)window()->grabWindow();
  const int pattern_height = window()->height();
  EXPECT_GE(pattern_height, links_height);
  for (const char *tab : {"links_tab", "pattern_tab", "links_tab"}) {
    SCOPED_TRACE(tab);
    click(tab);
    (void)window()->grabWindow();
    EXPECT_EQ(window()->height(), pattern_height);
    QQuickItem *add = item("add_button");
    ASSERT_TRUE(add);
    EXPECT_TRUE(QRectF(0, 0, window()->width(), window()->height())
                    .contains(add->mapRectToScene(QRectF(0, 0, add->width(), add->height()))));
  }
  QTest::keyClick(window(), Qt::Key_Escape);
  emit host->view().set_language("en");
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
  EXPECT_EQ(view().error_text().toStdString(), "لا توجد روابط http://\u200e أو https://\u200e صالحة");
  set_active_language("en");
}

// The error line and the preview, which the controller wrote, follow View > Language while the dialog is open
// and go back with it; what was typed stays as typed.
TEST_F(BatchDialogQmlTest, ALanguageSwitchRewritesTheErrorAndThePreview) {
  emit host->view().add_batch_clicked();
  ASSERT_TRUE(exposed());
  click("add_button");
  click("pattern_tab");
  const char *pattern = "http://127.0.0.1:9/p*.bin";
  type("pattern_text", pattern);
  // A text in English and, with Arabic on, in Arabic.
  const auto both = [](const std::function<std::string()> &make) {
    set_active_language("ar");
    const std::string arabic = make();
    set_active_language("en");
    return std::pair{make(), arabic};
  };
  const auto error = both([] { return tr("No valid http:// or https:// links"); });
  const auto preview = both([] {
    return tr_fmt("{} files\n\nFirst:  {}", 10, "http://127.0.0.1:9/p1.bin") +
           tr_fmt("\nSecond:  {}", "http://127.0.0.1:9/p2.bin") +
           tr_fmt("\nLast:  {}", "http://127.0.0.1:9/p10.bin");
  });
  ASSERT_NE(error.first, error.second);
  ASSERT_NE(preview.first, preview.second);
  const auto shown = [&](const char *name) { return item(name)->property("text").toString().toStdString(); };
  EXPECT_EQ(shown("error_text"), error.first);
  EXPECT_EQ(shown("preview_text"), preview.first);
  for (const char *language : {"ar", "en"}) {
    SCOPED_TRACE(language);
    emit host->view().set_language(QString::fromLatin1(language));
    QTest::qWait(0);
    const bool arabic = std::string(language) == "ar";
    EXPECT_EQ(shown("error_text"), arabic ? error.second : error.first);
    EXPECT_EQ(shown("preview_text"), arabic ? preview.second : preview.first);
    EXPECT_EQ(view().pattern_text().toStdString(), pattern);
    EXPECT_EQ(shown("pattern_text"), pattern);
  }
  // A pattern's own refusal, given by Add, follows too.
  view().write_range_to("x");
  click("add_button");
  const auto refusal = both([] { return tr("To must be a number"); });
  EXPECT_EQ(shown("error_text"), refusal.first);
  emit host->view().set_language("ar");
  EXPECT_EQ(shown("error_text"), refusal.second);
  emit host->view().set_language("en");
  EXPECT_EQ(shown("error_text"), refusal.first);
}

// The preview shows its every line, the last address too, in both languages and at the window's smallest.
TEST_F(BatchDialogQmlTest, ThePreviewShowsItsLastLine) {
  for (const char *language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    emit host->view().set_language(QString::fromLatin1(language));
    emit host->view().add_batch_clicked();
    ASSERT_TRUE(exposed());
    click("pattern_tab");
    view().write_pattern_text("http://127.0.0.1:9/pictures/holiday-2026/img*.jpg");
    view().write_range_from("1");
    view().write_range_to("250");
    emit view().preview_requested();
    window()->resize(window()->minimumWidth(), window()->minimumHeight());
    QQuickItem *text = nullptr;
    ASSERT_TRUE(yorv::app::test::pump_until([&] {
      text = item("preview_text");
      return text && text->property("text").toString().contains("img250.jpg");
    }));
    (void)window()->grabWindow();
    EXPECT_LE(text->property("contentHeight").toReal(), text->height())
        << text->property("text").toString().toStdString();
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(yorv::app::test::pump_until([&] { return !window()->isVisible(); }));
  }
}

TEST_F(BatchDialogQmlTest, AHugePatternPreviewsItsCountAndAddRefusesIt) {
  emit host->view().add_batch_clicked();
  ASSERT_TRUE(exposed());
  click("pattern_tab");
  // 9000 addresses of 4000 digits each: 36 MB of addresses in all.
  const QString pattern = "http://127.0.0.1:9/" + QString(1000, '*');
  view().write_pattern_text(pattern);
  item("range_from")->setProperty("text", QString());
  type("range_from", "1000");
  item("range_to")->setProperty("text", QString());
  type("range_to", "9999");
  EXPECT_EQ(view().pattern_text(), pattern);
  const auto with = [&](const char *digits) {
    QString stars = pattern;
    return stars.replace('*', QLatin1String(digits));
  };
  EXPECT_EQ(view().preview_text(), "9000 files\n\nFirst:  " + with("1000") + "\nSecond:  " + with("1001") +
                                       "\nLast:  " + with("9999"));
  // Each address shows on one line, elided in its middle.
  QQuickItem *shown = item("preview_text");
  const QStringList lines = shown->property("text").toString().split('\n');
  ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[0], "9000 files");
  const std::pair<const char *, const char *> ends[] = {
      {"First:  ", "1000"}, {"Second:  ", "1001"}, {"Last:  ", "9999"}};
  for (int i = 0; i < 3; ++i) {
    const QString line = lines[i + 2];
    EXPECT_TRUE(line.startsWith(QLatin1String(ends[i].first) + "http://127.0.0.1:9/" + ends[i].second))
        << line.toStdString();
    EXPECT_TRUE(line.endsWith(QLatin1String(ends[i].second))) << line.toStdString();
    EXPECT_TRUE(line.contains(QChar(0x2026))) << line.toStdString();
  }
  EXPECT_LE(shown->property("contentWidth").toReal(), shown->width());
  click("add_button");
  EXPECT_EQ(item("error_text")->property("text").toString(),
            "These addresses are too long to add together: make the address shorter or the range smaller");
  EXPECT_TRUE(window()->isVisible());
  QCoreApplication::processEvents();
  EXPECT_TRUE(eng::list_download_views(*engine).empty());

  // Within the bound the same pattern adds.
  item("range_to")->setProperty("text", QString());
  type("range_to", "1002");
  click("add_button");
  EXPECT_FALSE(window()->isVisible()) << view().error_text().toStdString();
  ASSERT_TRUE(yorv::app::test::pump_until([&] { return eng::list_download_views(*engine).size() == 3u; }));
}

// Wherever the window manager puts it, the window opens whole within the screen's free area.
TEST_F(BatchDialogQmlTest, OpensWholeWithinTheScreen) {
  const QRect area = window()->screen()->availableGeometry();
  struct Case {
    const char *what;
    QPoint at; // where the window would open
  };
  const Case cases[] = {
      {"below and right", area.bottomRight() - QPoint(200, 150)},
      {"past the right edge", QPoint(area.right() - 100, area.top() + 10)},
      {"above and left", area.topLeft() - QPoint(300, 200)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    window()->setFramePosition(c.at);
    emit host->view().add_batch_clicked();
    ASSERT_TRUE(exposed());
    const QRect placed = window()->frameGeometry();
    EXPECT_TRUE(area.contains(placed))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    // Moved only as far as needed.
    EXPECT_TRUE(placed.left() == area.left() || placed.right() == area.right() || placed.left() == c.at.x());
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_FALSE(window()->isVisible());
  }
  // One that fits stays where it was put.
  const QPoint inside = area.topLeft() + QPoint(10, 10);
  window()->setFramePosition(inside);
  emit host->view().add_batch_clicked();
  ASSERT_TRUE(exposed());
  EXPECT_EQ(window()->frameGeometry().topLeft(), inside);
}

// However long the typed address, the window keeps its size: its preview shows one line per address,
// and Add, Cancel and a refusal stay inside the window and the screen.
TEST_F(BatchDialogQmlTest, ALongAddressNeitherGrowsTheWindowNorHidesItsButtons) {
  const QString query = "?X-Sig=" + QString(1200, 'a');
  struct Case {
    const char *what;
    QString address; // typed but for its last key
    const char *from, *to;
    const char *refusal; // after Add, or null when it adds
  };
  const Case cases[] = {
      {"a signed image address", "http://127.0.0.1:9/photos/img*.jpg" + query, "1", "10", nullptr},
      {"5,000 stars", "http://127.0.0.1:9/" + QString(4999, '*'), "1000", "9999",
       "These addresses are too long to add together: make the address shorter or the range smaller"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    emit host->view().add_batch_clicked();
    ASSERT_TRUE(exposed());
    click("pattern_tab");
    view().write_range_from(c.from);
    view().write_range_to(c.to);
    view().write_pattern_text("http://127.0.0.1:9/a*.jpg");
    emit view().preview_requested();
    QCoreApplication::processEvents();
    (void)window()->grabWindow();
    const QSize before = window()->size();
    // The last key typed in the field, as a user ends the address.
    view().write_pattern_text(c.address.chopped(1));
    click("pattern_text");
    QTest::keyClick(window(), Qt::Key_End);
    QTest::keyClick(window(), c.address.back().toLatin1());
    ASSERT_EQ(view().pattern_text(), c.address);
    QCoreApplication::processEvents();
    (void)window()->grabWindow();
    EXPECT_EQ(window()->size(), before);
    const QRect area = window()->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(window()->frameGeometry()));
    const QRectF inside(0, 0, window()->width(), window()->height());
    for (const char *name : {"add_button", "cancel_button", "preview_box"}) {
      QQuickItem *it = item(name);
      ASSERT_TRUE(it) << name;
      EXPECT_TRUE(inside.contains(it->mapRectToScene(QRectF(0, 0, it->width(), it->height())))) << name;
    }
    click("add_button");
    if (c.refusal) {
      QQuickItem *error = item("error_text");
      EXPECT_EQ(error->property("text").toString(), c.refusal);
      EXPECT_TRUE(inside.contains(error->mapRectToScene(QRectF(0, 0, error->width(), error->height()))));
      EXPECT_TRUE(window()->isVisible());
      QTest::keyClick(window(), Qt::Key_Escape);
    } else {
      ASSERT_TRUE(
          yorv::app::test::pump_until([&] { return eng::list_download_views(*engine).size() == 10u; }));
      for (const auto &added : eng::list_download_views(*engine))
        EXPECT_TRUE(added.url.ends_with(query.toStdString())) << added.url;
    }
    ASSERT_TRUE(yorv::app::test::pump_until([&] { return !window()->isVisible(); }));
  }
}
