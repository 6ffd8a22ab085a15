// Every window of the program on a small screen, offscreen with a window manager's frame, in English and
// Arabic: each opens with its frame within the screen's free area, cut to it where it is larger, and its
// default button lies inside it and answers a click; the main window fits too, and File Properties wraps a
// long refusal instead of growing wider.

#include "main_window_host.h"

#include <functional>

#include <gtest/gtest.h>

#include <QPointer>
#include <QQuickItem>
#include <QScreen>
#include <QTest>

#include "event_pump.h"
#include "hosted_windows.h"
#include "i18n.h"
#include "offscreen_app.h"

using namespace yorv::app;
namespace eng = yorv::engine;

namespace {

using yorv::app::test::find_visual;
using yorv::app::test::pump_until;

class WindowFitQmlTest : public yorv::app::test::HostedWindows {
protected:
  void SetUp() override {
    // An 800x600 screen, less what a window manager's title bar takes beyond the platform's frame of 2 px.
    yorv::app::test::use_offscreen_screen(QSize(800, 580), QMargins(2, 2, 2, 2));
    set_active_language("en");
    ASSERT_NO_FATAL_FAILURE(start_host("window-fit"));
    host->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host->window()));
  }
  void TearDown() override {
    HostedWindows::TearDown();
    set_active_language("en");
  }
  static QRect area(QWindow *w) { return w->screen()->availableGeometry(); }
  // The window's frame lies within the screen's free area (the fit follows the showing at once).
  static bool fits(QWindow *w) {
    return pump_until([w] { return area(w).contains(w->frameGeometry()); }, std::chrono::milliseconds(3000));
  }
  // Its smallest size with the frame fits the free area too: the offscreen platform lets a window be smaller
  // than its minimum, a window manager would not.
  static bool minimum_fits(QWindow *w) {
    return pump_until(
        [w] {
          const QSize least = w->minimumSize().grownBy(w->frameMargins());
          return least.width() <= area(w).width() && least.height() <= area(w).height();
        },
        std::chrono::milliseconds(3000));
  }
  static std::string where(QWindow *w) {
    const QRect f = w->frameGeometry();
    return w->title().toStdString() + " at " + std::to_string(f.x()) + "," + std::to_string(f.y()) + " " +
           std::to_string(f.width()) + "x" + std::to_string(f.height()) + ", at least " +
           std::to_string(w->minimumWidth()) + "x" + std::to_string(w->minimumHeight());
  }
  // The item lies whole inside the window, where a click reaches it.
  static bool inside(QQuickWindow *w, QQuickItem *it) {
    return it && it->isVisible() &&
           QRectF(0, 0, w->width(), w->height())
               .contains(it->mapRectToScene(QRectF(0, 0, it->width(), it->height())));
  }
  static QString pick(const char *en, const char *ar) { return QString::fromUtf8(arabic_active() ? ar : en); }
  static QQuickWindow *titled(const QString &title) {
    for (QWindow *w : QGuiApplication::allWindows())
      if (w->isVisible() && w->title().startsWith(title))
        return qobject_cast<QQuickWindow *>(w);
    return nullptr;
  }
};

TEST_F(WindowFitQmlTest, EveryWindowOpensWithinTheScreenWithItsButtonsReachable) {
  const auto id = add("report.zip");
  struct Case {
    const char *what;
    std::function<QQuickWindow *()> open;
    const char *button;
    std::function<bool()> done; // what the click did, besides hiding the window
    const char *also_whole = nullptr; // another button that must lie whole inside the window
  };
  const Case cases[] = {
      {"Options",
       [&] {
         host->openers().options(0);
         return host->options_windows().window();
       },
       "ok_button", nullptr},
      {"Site Grabber",
       [&] {
         emit host->view().open_site_grabber();
         return host->site_grabber_windows().window();
       },
       "close_button", nullptr},
      {"Playlist",
       [&] {
         emit host->view().open_playlist();
         return host->playlist_windows().window();
       },
       "close_button", nullptr},
      {"Scheduler",
       [&] {
         emit host->view().open_scheduler();
         return host->scheduler_windows().window();
       },
       "close_button", nullptr},
      {"Columns",
       [&] {
         host->openers().columns();
         return titled(pick("Columns", "الأعمدة"));
       },
       "ok_button", nullptr},
      {"Batch",
       [&] {
         host->openers().batch("http://127.0.0.1:9/one.bin");
         return host->batch_windows().window();
       },
       "add_button", [&] { return eng::list_download_views(*engine).size() >= 2u; }},
      {"Batch, pattern tab",
       [&]() -> QQuickWindow * {
         host->openers().batch("http://127.0.0.1:9/one.bin");
         QQuickWindow *w = host->batch_windows().window();
         if (!w || !w->isVisible() || !QTest::qWaitForWindowExposed(w))
           return nullptr;
         if (host->batch_windows().view().current_tab() != 1) {
           QQuickItem *tab = find_visual(w->contentItem(), QStringLiteral("pattern_tab"));
           if (!tab)
             return nullptr;
           QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier,
                             tab->mapToScene(QPointF(tab->width() / 2, tab->height() / 2)).toPoint());
         }
         return host->batch_windows().view().current_tab() == 1 ? w : nullptr;
       },
       "cancel_button", nullptr, "add_button"},
      {"File Properties",
       [&] {
         host->openers().file_properties(id);
         return titled(pick("File Properties", "خصائص الملف"));
       },
       "ok_button", nullptr},
  };
  for (const char *language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    emit host->view().set_language(QString::fromLatin1(language));
    EXPECT_TRUE(fits(host->window())) << where(host->window());
    EXPECT_TRUE(minimum_fits(host->window())) << where(host->window());
    for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      QPointer<QQuickWindow> w;
      ASSERT_TRUE(pump_until([&] { return (w = c.open()) && w->isVisible(); }));
      ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
      EXPECT_TRUE(fits(w)) << where(w);
      EXPECT_LE(w->minimumWidth() + 4, area(w).width()) << where(w);
      EXPECT_TRUE(minimum_fits(w)) << where(w);
      QQuickItem *button = find_visual(w->contentItem(), QString::fromLatin1(c.button));
      ASSERT_TRUE(button) << c.button;
      (void)w->grabWindow();
      ASSERT_TRUE(inside(w, button)) << where(w);
      if (c.also_whole) {
        EXPECT_TRUE(inside(w, find_visual(w->contentItem(), QString::fromLatin1(c.also_whole))))
            << c.also_whole << " in " << where(w);
      }
      QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier,
                        button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
      EXPECT_TRUE(pump_until([&] { return !w->isVisible(); })) << where(w);
      if (c.done) {
        EXPECT_TRUE(pump_until(c.done));
      }
    }
  }
}

// A long refusal in File Properties wraps beside its buttons; the window keeps its width.
TEST_F(WindowFitQmlTest, FilePropertiesWrapsALongRefusal) {
  const auto id = add("report.zip");
  host->openers().file_properties(id);
  QQuickWindow *w = nullptr;
  ASSERT_TRUE(pump_until([&] { return (w = titled("File Properties")) != nullptr; }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  (void)w->grabWindow();
  const int width = w->width();
  host->properties_dialogs().file_properties_view().write_error_text(
      "The file could not be moved to /home/user/Downloads/a/very/long/folder/name/that/goes/on: there is "
      "no room left on that disk, so it stays where it was");
  QQuickItem *error = find_visual(w->contentItem(), QStringLiteral("error_text"));
  ASSERT_TRUE(error);
  ASSERT_TRUE(pump_until([&] { return error->property("lineCount").toInt() > 1; }));
  (void)w->grabWindow();
  EXPECT_EQ(w->width(), width);
  EXPECT_TRUE(area(w).contains(w->frameGeometry())) << where(w);
  EXPECT_TRUE(inside(w, error));
  EXPECT_TRUE(inside(w, find_visual(w->contentItem(), QStringLiteral("ok_button"))));
}

} // namespace
