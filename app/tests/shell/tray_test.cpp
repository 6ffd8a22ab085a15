/*
 * Builds the tray menu in English and Arabic and checks its texts, its order and the command each
 * entry puts into the TrayChannel, then samples pixels of the drawn icon. The last test covers a
 * desktop without a notification area, where no tray is built. All of it runs on one offscreen
 * QApplication that is created on first use and shared by the tests.
 */
#include "tray.h"

#include <gtest/gtest.h>

#include <string_view>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "i18n.h"

using namespace yorv::app;

namespace {

// QApplication keeps references to argc and argv for its whole life, so they are static too. The
// platform has to be set before the object is constructed, as it is read at that point.
QApplication &app() {
  static int argc = 1;
  static char name[] = "tray_test";
  static char *argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication a(argc, argv);
  return a;
}

TEST(Tray, MenuEntriesCodesAndOrder) {
  app();
  for (const char *lang : {"en", "ar"}) {
    SCOPED_TRACE(lang);
    set_active_language(lang);
    auto commands = TrayChannel::create();
    TrayRecord t = build_tray_menu(commands);
    const auto actions = t.menu->actions();
    const char *expected[] = {"Restore Yorv Download",
                              "Add new download…",
                              "Resume all downloads",
                              "Stop all downloads",
                              nullptr,
                              "Speed Limiter",
                              "Scheduler…",
                              "Options…",
                              nullptr,
                              "About",
                              "Exit"};
    ASSERT_EQ(actions.size(), 11);
    // A null entry stands for a separator: 11 actions less 2 separators leave the 9 commands
    // counted below.
    for (int i = 0; i < 11; ++i) {
      if (!expected[i]) {
        EXPECT_TRUE(actions[i]->isSeparator());
        continue;
      }
      EXPECT_EQ(actions[i]->text().toStdString(), tr(expected[i]));
    }
    if (std::string_view(lang) == "ar") {
      EXPECT_EQ(actions[10]->text().toStdString(), "خروج");
      EXPECT_EQ(actions[9]->text().toStdString(), "حول البرنامج");
    }
    EXPECT_TRUE(t.speed_limiter->isCheckable());
    EXPECT_FALSE(t.speed_limiter->isChecked());
    EXPECT_TRUE(t.speed_limiter->isEnabled());
    ASSERT_EQ(t.entries.size(), 9u);
    // An entry's code equals its place among the commands, 0 for the first and 8 for the last.
    // Triggering them in turn must therefore drain as the same run of numbers.
    for (std::size_t i = 0; i < t.entries.size(); ++i) {
      EXPECT_EQ(static_cast<int>(t.entries[i].second), static_cast<int>(i));
      t.entries[i].first->trigger();
    }
    const auto sent = commands->drain();
    ASSERT_EQ(sent.size(), 9u);
    for (std::size_t i = 0; i < sent.size(); ++i)
      EXPECT_EQ(static_cast<int>(sent[i]), static_cast<int>(i));
    destroy_tray(t);
  }
  set_active_language("en");
  EXPECT_EQ(tr("Restore Yorv Download"), "Restore Yorv Download");
}

TEST(Tray, IconPicture) {
  app();
  const QImage img = tray_icon_image();
  ASSERT_EQ(img.width(), 32);
  ASSERT_EQ(img.height(), 32);
  EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);                     // rounded corner
  EXPECT_EQ(img.pixel(3, 16), qRgba(0x1F, 0x6F, 0xEB, 255)); // the blue tile
  EXPECT_EQ(img.pixel(16, 10), qRgba(255, 255, 255, 255));   // the arrow
}

TEST(Tray, NoNotificationAreaMeansNoTray) {
  app();
  // Confirms the precondition first, since with a notification area the next check would prove
  // nothing.
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()); // offscreen has none
  EXPECT_FALSE(build_tray(TrayChannel::create()).has_value());
}

} // namespace
