// The dialogs' windows are not made with the main window but at their first opening: a dialog first opened
// after a language and theme switch comes up once, over the main window and with the keyboard, in the
// language and theme then in use.

#include "main_window_host.h"

#include <functional>
#include <set>

#include <gtest/gtest.h>

#include <QTest>

#include "event_pump.h"
#include "hosted_windows.h"
#include "i18n.h"
#include "offscreen_app.h"

using namespace yorv::app;

namespace {

using yorv::app::test::pump_until;

class DialogWindowsQmlTest : public yorv::app::test::HostedWindows {
protected:
  void SetUp() override {
    set_active_language("en");
    ASSERT_NO_FATAL_FAILURE(start_host("dialog-windows"));
  }
  void TearDown() override {
    HostedWindows::TearDown();
    set_active_language("en");
  }
  static std::set<QWindow *> all_windows() {
    const auto list = QGuiApplication::allWindows();
    return {list.begin(), list.end()};
  }
  static QQuickWindow *titled(const QString &title) {
    for (QWindow *w : QGuiApplication::allWindows())
      if (w->title() == title)
        return qobject_cast<QQuickWindow *>(w);
    return nullptr;
  }
  // The colour of the main window's theme now in use.
  QColor theme_colour(const char *name) {
    QObject *theme = host->window()->property("theme_colours").value<QObject *>();
    return theme ? theme->property(name).value<QColor>() : QColor();
  }

  struct Case {
    const char *what;
    std::function<void()> open;
    std::function<DialogView &()> view;
    const char *english, *arabic; // the window's title
    const char *dark;             // its colour in the dark theme, when not the theme's window background
  };
  std::vector<Case> cases() {
    MainWindowHost &h = *host;
    return {
        {"Options", [&h] { emit h.view().open_options(0); },
         [&h]() -> DialogView & { return h.options_windows().view(); }, "Yorv Download – Options",
         "Yorv Download – الخيارات", nullptr},
        {"Scheduler", [&h] { emit h.view().open_scheduler(); },
         [&h]() -> DialogView & { return h.scheduler_windows().view(); }, "Scheduler", "المجدول", nullptr},
        {"Site Grabber", [&h] { emit h.view().open_site_grabber(); },
         [&h]() -> DialogView & { return h.site_grabber_windows().view(); }, "Site Grabber", "جامع المواقع",
         nullptr},
        {"batch", [&h] { emit h.view().add_batch_clicked(); },
         [&h]() -> DialogView & { return h.batch_windows().view(); }, "Add batch download",
         "إضافة مجموعة تحميلات", nullptr},
        {"playlist", [&h] { emit h.view().open_playlist(); },
         [&h]() -> DialogView & { return h.playlist_windows().view(); }, "Download a playlist",
         "تحميل قائمة تشغيل", nullptr},
        {"About", [&h] { emit h.view().show_about(); },
         [&h]() -> DialogView & { return h.small_dialogs().about_view(); }, "About Yorv Download",
         "حول Yorv Download", "#050a18"},
        {"Find", [&h] { h.openers().find(); },
         [&h]() -> DialogView & { return h.properties_dialogs().find_view(); }, "Find file", "بحث عن ملف",
         "#050a18"},
    };
  }
};

TEST_F(DialogWindowsQmlTest, FirstOpenedAfterALanguageAndThemeSwitchTheyShowBoth) {
  for (const Case &c : cases())
    EXPECT_FALSE(titled(QString::fromUtf8(c.english))) << c.what << " was made with the main window";
  emit host->view().set_language(QStringLiteral("ar"));
  emit host->view().set_theme(1);
  const QColor dark = theme_colour("window_background");
  ASSERT_TRUE(dark.isValid());
  ASSERT_NE(dark, QColor(Qt::white));

  for (const Case &c : cases()) {
    SCOPED_TRACE(c.what);
    const std::set<QWindow *> before = all_windows();
    c.open();
    QQuickWindow *w = titled(QString::fromUtf8(c.arabic));
    ASSERT_TRUE(w) << "no window titled in Arabic";
    EXPECT_FALSE(before.count(w)) << "made before its first opening";
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(c.view().shown());
    EXPECT_EQ(w->transientParent(), host->window());
    EXPECT_EQ(w->color(), c.dark ? QColor(QString::fromLatin1(c.dark)) : dark);
    EXPECT_TRUE(QTest::qWaitForWindowActive(w)) << "it did not take the keyboard";
    // Closed from its title bar and opened again: the same window, not one more.
    emit c.view().close_requested();
    ASSERT_TRUE(pump_until([w] { return !w->isVisible(); }, std::chrono::milliseconds(3000)));
    const std::set<QWindow *> closed = all_windows();
    c.open();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(all_windows(), closed);
  }
}

} // namespace
