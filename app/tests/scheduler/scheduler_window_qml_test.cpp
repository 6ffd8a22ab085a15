// The scheduler window of the running program, offscreen: opened from the main window's menu and side bar,
// the enable rules of its buttons and fields, the weekday row only while Daily (the rows below close up),
// typing into the editor, the tabs, a click on a queue row, and no QML warning.
#include "main_window_host.h"

#include <functional>

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QQuickItem>
#include <QTest>

#include "hosted_windows.h"
#include "i18n.h"
#include "queue_ops.h"
#include "right_to_left_line.h"
#include "state_ops.h"
#include "test_processes.h"

using namespace yorv::app;

namespace {

class SchedulerWindowQmlTest : public yorv::app::test::HostedWindows {
protected:
  void SetUp() override {
    set_active_language("en");
    // A screen that holds the windows at their full size (a smaller one cuts them to it).
    yorv::app::test::use_offscreen_screen(QSize(1920, 1200));
    ASSERT_NO_FATAL_FAILURE(start_host("scheduler-window-qml"));
    ASSERT_TRUE(host->scheduler_windows().window());
    host->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host->window()));
  }

  SchedulerWindow &view() { return host->scheduler_windows().view(); }
  QQuickWindow *window() { return host->scheduler_windows().window(); }
  QQuickItem *item(const char *name) {
    return yorv::app::test::find_visual(window()->contentItem(), QString::fromLatin1(name));
  }
  // Waits for an item of the current page (pages are made as their tab is chosen).
  QQuickItem *wait_item(const char *name) {
    QQuickItem *found = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (found = item(name)) != nullptr; })) << name;
    return found;
  }
  bool enabled(const char *name) {
    QQuickItem *it = wait_item(name);
    return it && it->isEnabled();
  }
  void click(QQuickItem *it) {
    ASSERT_TRUE(it);
    const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }
  // Runs the pending bindings and lays the window out (a grab polishes every item first).
  void settle() {
    QTest::qWait(0);
    if (window())
      (void)window()->grabWindow();
  }
  bool open() {
    emit host->view().open_scheduler();
    return window()->isVisible() && QTest::qWaitForWindowExposed(window());
  }
};

} // namespace

TEST_F(SchedulerWindowQmlTest, OpensFromMenuAndSideBarWithItsTexts) {
  const auto night = yorv::engine::add_queue(engine, "Night", 1, std::nullopt);
  ASSERT_TRUE(night);
  ASSERT_TRUE(open());
  EXPECT_EQ(window()->title(), "Scheduler");
  EXPECT_GE(window()->width(), 820);
  EXPECT_EQ(host->scheduler_windows().controller().shown_queue(), 1u);
  EXPECT_FALSE(item("delete_queue_button")->isEnabled());
  EXPECT_EQ(item("name_field")->property("text").toString(), view().name());
  EXPECT_TRUE(wait_item("start_enabled"));

  // The side bar's Edit of a queue opens that queue; a click on the main queue's row goes back.
  emit host->view().queue_edit(static_cast<qint64>(*night));
  EXPECT_EQ(host->scheduler_windows().controller().shown_queue(), *night);
  EXPECT_EQ(view().name(), "Night");
  EXPECT_TRUE(item("delete_queue_button")->isEnabled());
  settle();
  QQuickItem *list = item("queue_list");
  ASSERT_TRUE(list);
  QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, list->mapToScene(QPointF(40, 12)).toPoint());
  EXPECT_EQ(host->scheduler_windows().controller().shown_queue(), 1u);
  EXPECT_EQ(view().selected_queue(), 0);

  // Typing changes the name at once, without Apply.
  click(item("name_field"));
  QTest::keyClick(window(), Qt::Key_End);
  QTest::keyClick(window(), '!');
  EXPECT_TRUE(view().name().endsWith("!"));

  // The side bar's "New queue" makes one and shows it.
  emit host->view().queue_new();
  EXPECT_EQ(view().name(), "Queue 2");
  EXPECT_EQ(view().queues().rows().size(), 3u);
  EXPECT_EQ(view().selected_queue(), 2);
  EXPECT_EQ(host->view().sidebar_key().toStdString(),
            "queue:" + std::to_string(*host->scheduler_windows().controller().shown_queue()));

  click(item("close_button"));
  EXPECT_FALSE(window()->isVisible());
  EXPECT_FALSE(view().shown());
}

TEST_F(SchedulerWindowQmlTest, TabsKeepTheirChoiceAcrossClose) {
  ASSERT_TRUE(open());
  click(item("tab_1"));
  EXPECT_EQ(view().current_tab(), 1);
  EXPECT_TRUE(wait_item("file_table"));
  EXPECT_FALSE(item("start_enabled"));
  click(item("tab_2"));
  EXPECT_EQ(view().current_tab(), 2);
  EXPECT_TRUE(wait_item("max_parallel"));
  EXPECT_EQ(item("folder")->property("placeholderText").toString(), "automatic (by file type)");
  emit view().close_clicked();
  ASSERT_TRUE(open());
  EXPECT_EQ(view().current_tab(), 2);
  EXPECT_TRUE(wait_item("max_parallel"));
  view().write_current_tab(3);
  settle();
  EXPECT_FALSE(item("max_parallel"));
  EXPECT_FALSE(item("file_table"));
  EXPECT_FALSE(item("start_enabled"));
}

TEST_F(SchedulerWindowQmlTest, EnableRulesOfTheEditorAndSchedule) {
  ASSERT_TRUE(open());
  struct Case {
    bool main, active, start, once, stop;
  };
  const Case cases[] = {
      {true, false, false, false, false}, {false, true, true, false, false},
      {false, false, true, true, true},   {true, true, false, true, true},
      {false, false, false, false, true},
  };
  const char *days[] = {"day_0", "day_1", "day_2", "day_3", "day_4", "day_5", "day_6"};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.main << c.active << c.start << c.once << c.stop);
    view().write_is_main_queue(c.main);
    view().write_queue_active(c.active);
    view().write_start_enabled(c.start);
    view().write_once(c.once);
    view().write_stop_enabled(c.stop);
    settle();
    EXPECT_EQ(item("delete_queue_button")->isEnabled(), !c.main);
    EXPECT_TRUE(item("new_queue_button")->isEnabled());
    EXPECT_EQ(item("start_now_button")->isEnabled(), !c.active);
    EXPECT_EQ(item("stop_button")->isEnabled(), c.active);
    EXPECT_TRUE(item("apply_button")->isEnabled());
    EXPECT_TRUE(item("close_button")->isEnabled());
    EXPECT_EQ(enabled("start_time"), c.start);
    EXPECT_EQ(enabled("daily"), c.start);
    EXPECT_EQ(enabled("once"), c.start);
    EXPECT_EQ(enabled("once_date"), c.start && c.once);
    EXPECT_EQ(enabled("stop_time"), c.stop);
    EXPECT_TRUE(enabled("start_enabled"));
    EXPECT_TRUE(enabled("on_startup"));
    EXPECT_TRUE(enabled("stop_enabled"));
    EXPECT_TRUE(enabled("after_done"));
    EXPECT_EQ(item("daily")->property("checked").toBool(), !c.once);
    EXPECT_EQ(item("once")->property("checked").toBool(), c.once);
    for (const char *day : days) {
      QQuickItem *box = item(day);
      EXPECT_EQ(box != nullptr, !c.once) << day;
      if (box) {
        EXPECT_TRUE(box->isEnabled()) << day;
      }
    }
  }
}

TEST_F(SchedulerWindowQmlTest, WeekdayRowOnlyWhileDailyAndLeavesNoGap) {
  ASSERT_TRUE(open());
  view().write_start_enabled(true);
  view().write_once(false);
  for (int i = 0; i < 7; ++i)
    view().write_day(i, i % 2 == 0);
  settle();
  QQuickItem *row = wait_item("weekday_row");
  ASSERT_TRUE(row);
  const qreal row_height = row->height();
  EXPECT_GT(row_height, 0);
  const qreal daily_y = item("on_startup")->y();
  const char *texts[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  qreal last_x = -1;
  for (int i = 0; i < 7; ++i) {
    QQuickItem *box = item(("day_" + std::to_string(i)).c_str());
    ASSERT_TRUE(box) << i;
    EXPECT_EQ(box->property("text").toString(), texts[i]);
    EXPECT_EQ(box->property("checked").toBool(), i % 2 == 0) << i;
    EXPECT_GT(box->x(), last_x) << "Monday first, left to right";
    last_x = box->x();
  }

  // "Once at": the row goes and the rows below move up by its height and one spacing.
  click(item("once"));
  EXPECT_TRUE(view().once());
  settle();
  EXPECT_FALSE(item("day_0"));
  EXPECT_DOUBLE_EQ(item("on_startup")->y(), daily_y - row_height - 8);
  click(item("once"));
  EXPECT_TRUE(view().once());

  // A click on a day box while Daily changes the view's day; the days survive the switch back.
  click(item("daily"));
  EXPECT_FALSE(view().once());
  settle();
  QQuickItem *tuesday = wait_item("day_1");
  ASSERT_TRUE(tuesday);
  EXPECT_DOUBLE_EQ(item("on_startup")->y(), daily_y);
  click(tuesday);
  EXPECT_TRUE(view().day_1());
  EXPECT_TRUE(view().day_0());
  EXPECT_FALSE(view().day_3());

  // The when-done list in the engine's order.
  QQuickItem *after = item("after_done");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->property("count").toInt(), 5);
  view().write_after_done(3);
  EXPECT_EQ(after->property("currentIndex").toInt(), 3);
  EXPECT_EQ(after->property("currentText").toString(), "Shut down the computer");
}

TEST_F(SchedulerWindowQmlTest, FileButtonsFollowTheSelection) {
  ASSERT_TRUE(open());
  view().write_current_tab(1);
  struct Case {
    int rows, selected;
    bool up, down, remove;
  } cases[] = {{0, -1, false, false, false}, {1, 0, false, false, true}, {3, -1, false, false, false},
               {3, 0, false, true, true},    {3, 1, true, true, true},   {3, 2, true, false, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, selected " << c.selected);
    std::vector<yorv::ui::DataTableRowData> rows;
    for (int i = 0; i < c.rows; ++i)
      rows.push_back({QString("file%1.bin").arg(i), "1.00 KB", "Queued"});
    view().files().set_rows(std::move(rows));
    view().write_selected_file(c.selected);
    settle();
    EXPECT_EQ(enabled("move_up_button"), c.up);
    EXPECT_EQ(enabled("move_down_button"), c.down);
    EXPECT_EQ(enabled("remove_file_button"), c.remove);
  }
}

TEST_F(SchedulerWindowQmlTest, ArabicTexts) {
  set_active_language("ar");
  host->view().write_language("ar");
  ASSERT_TRUE(open());
  EXPECT_EQ(window()->title(), "المجدول");
  EXPECT_EQ(item("new_queue_button")->property("text").toString(), "قائمة جديدة");
  EXPECT_EQ(item("delete_queue_button")->property("text").toString(), "حذف");
  EXPECT_EQ(item("start_now_button")->property("text").toString(), "ابدأ الآن");
  EXPECT_EQ(wait_item("day_0") ? item("day_0")->property("text").toString() : QString(), "الإثنين");
  view().write_after_done(4);
  EXPECT_EQ(item("after_done")->property("currentText").toString(), "إسبات");
  host->view().write_language("en");
  set_active_language("en");
}

TEST_F(SchedulerWindowQmlTest, LongMessageWrapsWithoutWideningTheWindow) {
  ASSERT_TRUE(open());
  settle();
  const int width = window()->width();
  QQuickItem *line = item("message_line");
  ASSERT_TRUE(line);
  for (const char *language : {"en", "ar"}) {
    set_active_language(language);
    view().write_message(QString::fromStdString(yorv::app::tr("The date must look like 2026-12-31")));
    settle();
    EXPECT_EQ(window()->width(), width) << language;
    EXPECT_GT(line->property("lineCount").toInt(), 1) << language;
    QQuickItem *close = item("close_button");
    ASSERT_TRUE(close);
    EXPECT_LE(close->mapToScene(QPointF(close->width(), 0)).x(), window()->width()) << language;
  }
  set_active_language("en");
}

// The Arabic message shows the date as it is to be typed, year first, not turned round by the sentence's
// right-to-left order.
TEST_F(SchedulerWindowQmlTest, ArabicDateMessageKeepsTheDateInOrder) {
  set_active_language("ar");
  const QString text = QString::fromStdString(yorv::app::tr("The date must look like 2026-12-31"));
  set_active_language("en");
  const yorv::app::test::RightToLeftLine row(text);
  const int year = text.indexOf(QStringLiteral("2026")), day = text.lastIndexOf(QStringLiteral("31"));
  ASSERT_GE(year, 0);
  ASSERT_GT(day, year);
  EXPECT_LT(row.cursor_x(year + 1), row.cursor_x(day + 1));
}

TEST_F(SchedulerWindowQmlTest, HousekeepingTickReloadsTheShownWindowOnly) {
  const auto q = yorv::engine::add_queue(engine, "Tick", 1, std::nullopt);
  ASSERT_TRUE(q);
  // The server holds back its answer, so the download still runs at the tick however late the tick
  // comes (a closed port would end it in an error first, and the queue with it).
  yorv::test::write_file(dir / "web/tick.bin", std::string(1000, 't'));
  const yorv::test::FaultServer web(dir / "web");
  yorv::engine::NewDownloadRequest r;
  r.url = web.url("/tick.bin?stall_head=120");
  r.file_name = "tick.bin";
  r.start = false;
  const std::uint64_t d = yorv::engine::add_downloads(engine, std::move(r));
  yorv::engine::set_download_queue(engine, d, *q);
  emit host->view().queue_edit(static_cast<qint64>(*q));
  ASSERT_TRUE(window()->isVisible());
  view().write_current_tab(1);
  ASSERT_EQ(view().files().rows().size(), 1u);
  EXPECT_EQ(view().files().rows()[0].text3, "Paused");
  view().write_name("Tick, typed");

  yorv::engine::resume_download(engine, d);
  host->controller().housekeeping_tick();
  EXPECT_NE(view().files().rows()[0].text3, "Paused");
  EXPECT_TRUE(view().queue_active());
  EXPECT_EQ(view().name(), "Tick, typed");
  EXPECT_EQ(item("name_field")->property("text").toString(), "Tick, typed");

  // Hidden, the window is left as it is.
  emit view().close_clicked();
  yorv::engine::stop_queue(engine, *q);
  host->controller().housekeeping_tick();
  EXPECT_TRUE(view().queue_active());
}

TEST_F(SchedulerWindowQmlTest, LanguageChangesWhileTheWindowIsOpen) {
  ASSERT_TRUE(open());
  ASSERT_TRUE(wait_item("day_0"));
  for (const char *lang : {"ar", "en", "ar", "en"}) {
    host->view().write_language(lang);
    settle();
    const bool arabic = std::string(lang) == "ar";
    EXPECT_EQ(item("tab_1")->property("text").toString(),
              arabic ? "الملفات في القائمة" : "Files in the queue");
    EXPECT_EQ(item("day_6")->property("text").toString(), arabic ? "الأحد" : "Sun");
    EXPECT_EQ(item("after_done")->property("currentIndex").toInt(), view().after_done());
  }
  set_active_language("en");
}

// View > Language reaches the rows the controller writes and the tray's menu, not only the markup's texts.
TEST_F(SchedulerWindowQmlTest, ALanguageSwitchReachesTheFileRowsAndTheTray) {
  yorv::engine::set_download_queue(engine, add("queued.bin"), 1);
  TrayRecord tray = build_tray_menu(TrayChannel::create());
  host->set_tray(&tray);
  ASSERT_TRUE(open());
  view().write_current_tab(1);
  ASSERT_EQ(view().files().rows().size(), 1u);
  EXPECT_EQ(view().files().rows()[0].text3, "Paused");
  for (const char *lang : {"ar", "en"}) {
    SCOPED_TRACE(lang);
    emit host->view().set_language(lang);
    host->controller().housekeeping_tick();
    settle();
    const bool arabic = std::string(lang) == "ar";
    ASSERT_EQ(view().files().rows().size(), 1u);
    EXPECT_EQ(view().files().rows()[0].text3.toStdString(), arabic ? "متوقف مؤقتًا" : "Paused");
    EXPECT_EQ(tray.menu->actions()[0]->text().toStdString(),
              arabic ? tr("Restore Yorv Download") : "Restore Yorv Download");
    EXPECT_EQ(tray.menu->actions()[10]->text().toStdString(), arabic ? "خروج" : "Exit");
  }
  host->set_tray(nullptr);
  destroy_tray(tray);
  set_active_language("en");
}

// The message line and the file rows, which the controller wrote, take a new language from View > Language at
// once, before any reload, and go back with it; the name typed stays as typed.
TEST_F(SchedulerWindowQmlTest, ALanguageSwitchRewritesTheMessageLineAtOnce) {
  yorv::engine::set_download_queue(engine, add("queued.bin"), 1);
  ASSERT_TRUE(open());
  view().write_current_tab(1);
  ASSERT_EQ(view().files().rows().size(), 1u);
  view().write_name(" ");
  emit view().apply_clicked();
  QQuickItem *line = item("message_line");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->property("text").toString().toStdString(), "Give the queue a name");
  for (const char *lang : {"ar", "en"}) {
    SCOPED_TRACE(lang);
    emit host->view().set_language(lang);
    settle();
    const bool arabic = std::string(lang) == "ar";
    EXPECT_EQ(line->property("text").toString().toStdString(),
              arabic ? tr("Give the queue a name") : "Give the queue a name");
    EXPECT_EQ(QString::fromStdString(tr("Give the queue a name")).isRightToLeft(), arabic);
    ASSERT_EQ(view().files().rows().size(), 1u);
    EXPECT_EQ(view().files().rows()[0].text3.toStdString(), arabic ? "متوقف مؤقتًا" : "Paused");
    EXPECT_EQ(view().name(), " ");
  }
  // A stored queue clears the line, and a later switch leaves it empty.
  view().write_name("Main download queue");
  emit view().apply_clicked();
  emit host->view().set_language("ar");
  EXPECT_EQ(line->property("text").toString(), "");
  emit host->view().set_language("en");
}

// The when-done list is as wide as its longest entry in both languages, whichever entry it shows, so no
// entry is cut in the box or in its open list.
TEST_F(SchedulerWindowQmlTest, TheWhenDoneListShowsItsLongestEntryWhole) {
  ASSERT_TRUE(open());
  for (const char *lang : {"en", "ar"}) {
    host->view().write_language(lang);
    for (const int shown : {0, 3}) {
      SCOPED_TRACE(std::string(lang) + " showing entry " + std::to_string(shown));
      view().write_after_done(shown);
      settle();
      QQuickItem *box = wait_item("after_done");
      ASSERT_TRUE(box);
      QQuickItem *text = box->property("contentItem").value<QQuickItem *>();
      ASSERT_TRUE(text);
      const QFontMetricsF metrics(text->property("font").value<QFont>());
      const double room = text->width() - text->property("leftPadding").toDouble() -
                          text->property("rightPadding").toDouble();
      const QStringList entries = box->property("model").toStringList();
      ASSERT_EQ(entries.size(), 5);
      for (const QString &entry : entries)
        EXPECT_LE(metrics.horizontalAdvance(entry), room) << entry.toStdString();
    }
    // The open list's entries.
    click(item("after_done"));
    QObject *popup = item("after_done")->property("popup").value<QObject *>();
    ASSERT_TRUE(popup);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }));
    QList<QQuickItem *> rows;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
      if (at->inherits("QQuickItemDelegate"))
        rows << at;
      for (QQuickItem *child : at->childItems())
        walk(child);
    };
    walk(item("after_done")->property("list_view").value<QQuickItem *>());
    EXPECT_EQ(rows.size(), 5);
    for (QQuickItem *row : rows)
      EXPECT_LE(row->property("implicitContentWidth").toDouble(), row->property("availableWidth").toDouble())
          << row->property("text").toString().toStdString();
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->property("visible").toBool(); }));
  }
  host->view().write_language("en");
  set_active_language("en");
}
