// The number boxes of every window that has one, offscreen with real keys and clicks: a value typed into the
// box and then confirmed with Enter, left by a click on another tab or field, or followed by a click on the
// window's button is the value that the button stores or uses.
#include "main_window_host.h"

#include <functional>

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "event_pump.h"
#include "hosted_windows.h"
#include "i18n.h"
#include "queue_ops.h"
#include "settings_ops.h"

using namespace yorv::app;
namespace eng = yorv::engine;

namespace {

using yorv::app::test::pump_until;

// A single table drives the whole test: a case names a window, a box, the keys typed and the
// number wanted, and runs once for each way of ending the edit. The fixture opens one main window
// with its engine, so all 24 rounds share the same settings, dialogs and download list. Therefore
// a round closes its window and leaves a value behind that cannot pass for the next round's
// result. The outcome is read from the engine, not from the box. In the options, batch and
// playlist windows Enter alone must also finish the dialog, while the scheduler stays open after
// it.
enum class Ending { Enter, OtherTab, Button };

// Used for the failure trace only. Button falls under the default, so a further ending without its
// own case would be reported as "the button".
const char *ending_name(Ending e) {
  switch (e) {
  case Ending::Enter:
    return "Enter";
  case Ending::OtherTab:
    return "another tab or field, then the button";
  default:
    return "the button";
  }
}

class NumberBoxesQmlTest : public yorv::app::test::HostedWindows {
protected:
  // A fatal assertion only leaves the function it stands in, so the calls to helpers are wrapped
  // to end the set-up as well. The download folder is moved into the test's own folder before a
  // round can add anything.
  void SetUp() override {
    set_active_language("en");
    ASSERT_NO_FATAL_FAILURE(start_host("number-boxes-qml"));
    host->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host->window()));
    auto s = eng::engine_settings(*engine);
    s.download_dir = dir / "downloads";
    ASSERT_TRUE(eng::engine_set_settings(engine, s));
  }

  // Waits for the item, since a page may build it after the window shows. A timeout is recorded as
  // a non-fatal failure and gives null, so the caller has to check the result before using it.
  QQuickItem *item(QQuickWindow *w, const char *name) {
    QQuickItem *found = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
      return (found = yorv::app::test::find_visual(w->contentItem(), QString::fromLatin1(name))) != nullptr;
    })) << name;
    return found;
  }
  void click(QQuickWindow *w, const char *name) {
    QQuickItem *it = item(w, name);
    ASSERT_TRUE(it) << name;
    // Mouse events take window coordinates, so the item's centre is mapped to the scene first.
    const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }
  // Clicks into the box, selects its text and types `digits` (no Enter, no change of focus).
  void type_number(QQuickWindow *w, const char *box, const char *digits) {
    ASSERT_NO_FATAL_FAILURE(click(w, box));
    // With the old number selected, the first digit replaces it; otherwise 777 would be added to
    // the digits already there.
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    for (const char *c = digits; *c; ++c)
      QTest::keyClick(w, *c);
  }
};

struct Case {
  const char *window;
  const char *box;
  const char *typed;
  int want;
};

} // namespace

TEST_F(NumberBoxesQmlTest, ATypedNumberReachesTheButton) {
  const Case cases[] = {
      {"options", "speed_limit_box", "777", 777},
      {"scheduler", "max_parallel", "7", 7},
      {"scheduler", "retries", "9", 9},
      // Below the box's least value: typing alone reports nothing, the commit takes the least value.
      {"scheduler", "max_parallel", "0", 1},
      {"batch", "wildcard_size", "3", 3},
      {"batch", "wildcard_size", "0", 1},
      // The playlist's rounds last: each adds a queue, which the scheduler would show first.
      {"playlist", "parallel_files", "5", 5},
      {"playlist", "parallel_files", "0", 1},
  };
  int round = 0;
  for (const Case &c : cases) {
    for (Ending ending : {Ending::Enter, Ending::OtherTab, Ending::Button}) {
      SCOPED_TRACE(std::string(c.window) + " " + c.box + ", " + ending_name(ending));
      ++round;
      // Held as a std::string so that the comparisons below compare text; two const char pointers
      // would compare addresses.
      const std::string w = c.window;
      if (w == "options") {
        host->openers().options(8);
        QQuickWindow *win = host->options_windows().window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win));
        ASSERT_NO_FATAL_FAILURE(type_number(win, c.box, c.typed));
        if (ending == Ending::Enter) {
          QTest::keyClick(win, Qt::Key_Return);
        } else {
          if (ending == Ending::OtherTab) {
            // A click on the first row of the list leaves the page while the number is still
            // unconfirmed. Waiting for page 0 proves that the page did change before OK is
            // pressed.
            QQuickItem *list = item(win, "page_list");
            ASSERT_TRUE(list);
            QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier,
                              list->mapToScene(QPointF(40, 14)).toPoint());
            ASSERT_TRUE(pump_until([&] { return host->options_windows().view().current_page() == 0; }));
          }
          ASSERT_NO_FATAL_FAILURE(click(win, "ok_button"));
        }
        ASSERT_TRUE(pump_until([&] { return !win->isVisible(); }));
        EXPECT_EQ(eng::engine_settings(*engine).speed_limit_kb, static_cast<std::uint64_t>(c.want));
        // Without this reset the 777 stored by one ending would satisfy the check of the next.
        auto s = eng::engine_settings(*engine);
        s.speed_limit_kb = 0;
        ASSERT_TRUE(eng::engine_set_settings(engine, s));
      } else if (w == "scheduler") {
        emit host->view().open_scheduler();
        QQuickWindow *win = host->scheduler_windows().window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win));
        ASSERT_NO_FATAL_FAILURE(click(win, "tab_2"));
        ASSERT_NO_FATAL_FAILURE(type_number(win, c.box, c.typed));
        if (ending == Ending::Enter) {
          QTest::keyClick(win, Qt::Key_Return);
        } else {
          if (ending == Ending::OtherTab) {
            ASSERT_NO_FATAL_FAILURE(click(win, "tab_0"));
          }
          ASSERT_NO_FATAL_FAILURE(click(win, "apply_button"));
        }
        // Reads the settings anew at each call, so a wait built on it sees the change. The queue
        // is returned as a copy and does not depend on the temporary settings.
        const auto def = [&] { return eng::engine_settings(*engine).queues.front(); };
        const auto stored = [&] {
          return std::string(c.box) == "retries" ? int(def().retries) : int(def().max_parallel);
        };
        EXPECT_TRUE(pump_until([&] { return stored() == c.want; })) << stored();
        // The box still follows its value: one step up shows the next number.
        if (ending == Ending::Enter) {
          // The box still has the focus after Enter. For a typed 0 the stored value is 1, so one
          // step up has to show 2; a box that had lost its link to the value would show something
          // else.
          QQuickItem *box = item(win, c.box);
          ASSERT_TRUE(box);
          QTest::keyClick(win, Qt::Key_Up);
          EXPECT_EQ(box->property("contentItem").value<QQuickItem *>()->property("text").toString(),
                    QString::number(c.want + 1));
        }
        // Back to a value other than the next round's.
        auto s = eng::engine_settings(*engine);
        s.queues.front().max_parallel = 2;
        s.queues.front().retries = 0;
        ASSERT_TRUE(eng::engine_set_settings(engine, s));
        ASSERT_NO_FATAL_FAILURE(click(win, "close_button"));
        ASSERT_TRUE(pump_until([&] { return !win->isVisible(); }));
      } else if (w == "batch") {
        emit host->view().add_batch_clicked();
        QQuickWindow *win = host->batch_windows().window();
        BatchDownloadDialog &view = host->batch_windows().view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win));
        ASSERT_NO_FATAL_FAILURE(click(win, "pattern_tab"));
        // Downloads of earlier rounds stay in the list, so the round number keeps the names apart:
        // the batch rounds start at 13, with r13_001.bin.
        const std::string stem = "r" + std::to_string(round) + "_";
        view.write_pattern_text(QString::fromStdString("http://127.0.0.1:9/" + stem + "*.bin"));
        view.write_range_from("1");
        view.write_range_to("2");
        view.write_start_now(false);
        // Starts at 2, which is neither of the wanted sizes 3 and 1, so only the typed number can
        // give the expected name.
        view.write_wildcard_size(2);
        ASSERT_NO_FATAL_FAILURE(type_number(win, c.box, c.typed));
        if (ending == Ending::Enter) {
          QTest::keyClick(win, Qt::Key_Return);
        } else {
          if (ending == Ending::OtherTab) {
            ASSERT_NO_FATAL_FAILURE(click(win, "links_tab"));
            ASSERT_NO_FATAL_FAILURE(click(win, "pattern_tab"));
          }
          ASSERT_NO_FATAL_FAILURE(click(win, "add_button"));
        }
        ASSERT_TRUE(pump_until([&] { return !win->isVisible(); })) << view.error_text().toStdString();
        // The first number with the wildcard size typed: 001 for 3.
        const std::string first = stem + std::string(c.want - 1, '0') + "1.bin ";
        // Each name is followed by a blank and `first` ends in one, so the whole end of the name
        // must match. For size 1 the text looked for is the stem and "1.bin ", which a padded
        // 01.bin does not contain.
        std::string names;
        EXPECT_TRUE(pump_until([&] {
          names.clear();
          for (const auto &d : eng::list_download_views(*engine))
            names += d.file_name + " ";
          return names.find(first) != std::string::npos;
        })) << names;
        view.write_wildcard_size(1);
      } else if (w == "playlist") {
        emit host->view().open_playlist();
        QQuickWindow *win = host->playlist_windows().window();
        PlaylistDialog &view = host->playlist_windows().view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win));
        std::vector<yorv::ui::GrabbedLinkRowData> rows;
        // One ticked row is enough to download; the round number gives it an address not used
        // before.
        rows.push_back(
            {true, "1:00", "video", "Title", "1", "https://127.0.0.1:9/v" + QString::number(round)});
        view.videos().set_rows(std::move(rows));
        view.write_save_folder(QString::fromStdString((dir / "videos").string()));
        view.write_start_now(false);
        // Queues made by earlier rounds remain, so the count is taken now and must grow by exactly
        // one.
        const std::size_t queues = eng::engine_settings(*engine).queues.size();
        ASSERT_NO_FATAL_FAILURE(type_number(win, c.box, c.typed));
        if (ending == Ending::Enter) {
          QTest::keyClick(win, Qt::Key_Return);
        } else {
          if (ending == Ending::OtherTab) {
            ASSERT_NO_FATAL_FAILURE(click(win, "save_folder"));
          }
          ASSERT_NO_FATAL_FAILURE(click(win, "download_button"));
        }
        ASSERT_TRUE(pump_until([&] { return !win->isVisible(); })) << view.error_text().toStdString();
        // Read without a further wait: the queue has to be stored by the time the window is
        // hidden. The size is asserted before the last queue is taken as the new one.
        const auto s = eng::engine_settings(*engine);
        ASSERT_EQ(s.queues.size(), queues + 1);
        EXPECT_EQ(int(s.queues.back().max_parallel), c.want);
        // Back to 2, which differs from both wanted numbers, 5 and 1.
        view.write_parallel_files(2);
      }
    }
  }
}
