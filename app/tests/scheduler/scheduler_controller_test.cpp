// The scheduler window's controller over its view object with a real engine (no loop, nothing fetched):
// the texts of the file rows, new queue names, the checks and clamps of Apply, new and delete queue, moving
// and removing files with the selection kept on its download, Start now, the when-done entries, and the
// periodic reload that leaves the editor alone.
#include "scheduler_controller.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "add_ops.h"
#include "engine_in_folder.h"
#include "event_pump.h"
#include "i18n.h"
#include "queue_ops.h"
#include "runtime.h"
#include "settings_ops.h"
#include "state_ops.h"
#include "test_support.h"

using namespace yorv::app;
namespace eng = yorv::engine;
namespace fs = std::filesystem;

namespace {

// Fills just the five fields the status cases vary and leaves the rest of the view at its
// defaults. An empty total stands for a size that isn't known. The part counts default to 0 of 0,
// so a case that doesn't name them offers no parts to work out a percentage from.
eng::DownloadView view_of(eng::DownloadStatus status, std::optional<std::uint64_t> total, std::uint64_t done,
                          std::uint32_t parts_done = 0, std::uint32_t parts_total = 0) {
  eng::DownloadView v;
  v.status = status;
  v.total_size = total;
  v.downloaded = done;
  v.parts_done = parts_done;
  v.parts_total = parts_total;
  return v;
}

} // namespace

TEST(SchedulerTexts, FileRowSizes) {
  // Covers both sides of the first unit change: 1023 stays in whole bytes, 1024 becomes KB with
  // two decimals, and 1536 / 1024 gives 1.50. An unknown size gives an empty text while a known
  // size of 0 gives "0 B", so the two must stay apart. The last row needs the ull suffix, because
  // shifting a 32-bit 3 by 40 bits would be undefined.
  struct Case {
    std::optional<std::uint64_t> total;
    const char *text;
  } cases[] = {{std::nullopt, ""},     {0, "0 B"},        {1023, "1023 B"},
               {1024, "1.00 KB"},      {1536, "1.50 KB"}, {5u * 1024 * 1024, "5.00 MB"},
               {3ull << 40, "3.00 TB"}};
  for (const auto &c : cases)
    EXPECT_EQ(queue_file_size_text(c.total), c.text) << (c.total ? *c.total : 0);
}

TEST(SchedulerTexts, FileRowStatuses) {
  using S = eng::DownloadStatus;
  // Percentages appear for downloading and paused files. 50 of 200 gives 25.0%, 250 of 100 is held
  // at 100.0%, and a total of 0 falls back to the parts, so 1 of 4 gives 25.0%; with no parts
  // either, it is 0.0% rather than a division by zero. Without a total the row shows the plain
  // status word. A paused percentage ends in two spaces where the running one has the arrow.
  // Queued, connecting and failed rows show their word even though sizes are given.
  struct Case {
    eng::DownloadView view;
    const char *en, *ar;
  } cases[] = {
      {view_of(S::Queued, 100, 10), "Queued", "في الانتظار"},
      {view_of(S::Connecting, 100, 10), "Connecting…", "جارٍ الاتصال…"},
      {view_of(S::Downloading, std::nullopt, 10), "Downloading", "جارٍ التحميل"},
      {view_of(S::Downloading, 200, 50), "25.0%  ▶", "25.0%  ▶"},
      {view_of(S::Downloading, 100, 250), "100.0%  ▶", "100.0%  ▶"},
      {view_of(S::Downloading, 0, 0, 1, 4), "25.0%  ▶", "25.0%  ▶"},
      {view_of(S::Downloading, 0, 0), "0.0%  ▶", "0.0%  ▶"},
      {view_of(S::Assembling, 100, 100), "Assembling…", "جارٍ التجميع…"},
      {view_of(S::Paused, 3, 1), "33.3%  ", "33.3%  "},
      {view_of(S::Paused, std::nullopt, 5), "Paused", "متوقف مؤقتًا"},
      {view_of(S::Completed, 100, 100), "Complete", "مكتمل"},
      {view_of(S::Failed, 100, 3), "Error", "خطأ"},
  };
  for (const char *lang : {"en", "ar"}) {
    // The text function takes just the view, so the language reaches it through process-wide state
    // that has to be set before each pass over the table.
    set_active_language(lang);
    for (const auto &c : cases)
      EXPECT_EQ(queue_file_status_text(c.view), std::string(lang) == "en" ? c.en : c.ar)
          << lang << " " << static_cast<int>(c.view.status);
  }
  // Puts English back, because tests that run later in the same process compare English texts.
  set_active_language("en");
}

TEST(SchedulerTexts, NewQueueNames) {
  auto def = [](std::uint64_t id, const char *name) {
    eng::QueueDef d;
    d.id = id;
    d.name = name;
    return d;
  };
  // The number starts at the count of existing queues and goes up until the name is free. With
  // three queues named Queue 2, Queue 3 and Queue 5 it tries 3, finds it taken and settles on 4.
  // No queues gives Queue 0. The comparison is case-sensitive: an existing "queue 2" doesn't block
  // "Queue 2".
  struct Case {
    std::vector<eng::QueueDef> queues;
    const char *name;
  } cases[] = {
      {{}, "Queue 0"},
      {{def(1, "Main download queue")}, "Queue 1"},
      {{def(1, "Main download queue"), def(2, "Queue 2")}, "Queue 3"},
      {{def(1, "Main download queue"), def(2, "Queue 1")}, "Queue 2"},
      {{def(1, "Queue 2"), def(2, "Queue 3"), def(3, "Queue 5")}, "Queue 4"},
      {{def(1, "Main"), def(2, "queue 2")}, "Queue 2"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(new_queue_name(c.queues), c.name);
}

namespace {

// Joins a real engine, the view object and the controller, with lambdas standing in for the
// dialogs and the side bar. The lambdas read the fixture's fields when they are called, so a test
// can change an answer, a picked folder or the side bar's state after SetUp and the controller
// sees it on its next call.
class SchedulerControllerTest : public yorv::app::test::EngineInFolder {
protected:
  void SetUp() override {
    yorv::app::test::core_application();
    set_active_language("en");
    // A fatal failure inside a helper returns from that helper alone. The macro makes SetUp return
    // as well, so no controller is built on an engine that failed to start.
    ASSERT_NO_FATAL_FAILURE(start_engine("scheduler-controller"));
    ASSERT_NO_FATAL_FAILURE(save_into(dir / "downloads"));
    SchedulerPorts p;
    p.ask_yes_no = [this](const std::string &text) {
      questions.push_back(text);
      return answer;
    };
    p.show_message = [this](const std::string &text) { messages.push_back(text); };
    p.choose_folder = [this](const std::string &start) {
      picker_starts.push_back(start);
      return chosen;
    };
    p.sidebar_queue = [this] { return sidebar_queue; };
    p.sidebar_key = [this] { return sidebar_key; };
    // Writes to the same field that sidebar_key reads, so a key the controller sets is the one it
    // gets back later.
    p.write_sidebar_key = [this](const std::string &key) { sidebar_key = key; };
    p.request_refresh = [this] { ++refreshes; };
    // A fixed day keeps the tests independent of the clock; FillShowsStoredValuesClamped expects
    // this date where a queue has none stored.
    p.today = [] { return std::string("2027-01-01"); };
    controller = std::make_unique<SchedulerController>(view, engine, std::move(p));
  }
  void TearDown() override {
    // The controller uses both the engine and the view, so it goes before the base class tears the
    // engine down. The view is a plain member and outlives it.
    controller.reset();
    EngineInFolder::TearDown();
  }

  // A download that is never fetched, in a queue, not started.
  std::uint64_t add(const std::string &name, std::optional<std::uint64_t> queue) {
    eng::NewDownloadRequest r;
    r.url = "http://127.0.0.1:9/" + name;
    r.file_name = name;
    r.queue = queue;
    // StartNowAppliesFirstAndStopStops relies on this: its download must be idle, and not Queued,
    // until the queue itself is started.
    r.start = false;
    return eng::add_downloads(engine, std::move(r));
  }
  std::uint64_t add_queue(const std::string &name) {
    auto id = eng::add_queue(engine, name, 1, std::nullopt);
    // ASSERT macros can't be used in a function that returns a value, so a failure is recorded
    // here and 0 is returned in place of an id.
    EXPECT_TRUE(id);
    return id ? *id : 0;
  }
  // Reads the definition from the engine's settings on each call, so a test compares what was
  // stored and not what the editor shows. An unknown id records a failure and returns a default
  // definition, letting the caller run on.
  eng::QueueDef stored(std::uint64_t id) {
    for (const auto &def : eng::engine_settings(*engine).queues)
      if (def.id == id)
        return def;
    ADD_FAILURE() << "no queue " << id;
    return {};
  }
  bool has_queue(std::uint64_t id) {
    // The list is taken once because both iterators must come from the same vector.
    const auto qs = eng::engine_settings(*engine).queues;
    return std::any_of(qs.begin(), qs.end(), [&](const auto &d) { return d.id == id; });
  }
  // The engine's own order of the queue's downloads, to hold against the controller's file_ids
  // after a move.
  std::vector<std::uint64_t> queue_order(std::uint64_t queue) {
    std::vector<std::uint64_t> ids;
    for (const auto &v : eng::list_queue_views(*engine, queue))
      ids.push_back(v.id);
    return ids;
  }
  QStringList file_names() {
    QStringList names;
    for (const auto &row : view.files().rows())
      names.push_back(row.text1);
    return names;
  }

  std::vector<std::string> questions, messages, picker_starts;
  bool answer = true;
  // Empty stands for a picker closed without a choice; the controller then leaves the folder field
  // as it was.
  std::string chosen;
  std::uint64_t sidebar_queue = 1;
  std::string sidebar_key = "all";
  int refreshes = 0;
  // Declared before the controller so that it is destroyed after it, even if TearDown didn't reset
  // the pointer.
  SchedulerWindow view;
  std::unique_ptr<SchedulerController> controller;
};

} // namespace

TEST_F(SchedulerControllerTest, FreshViewDefaults) {
  // SetUp builds the controller but doesn't open a queue, so these are the values before any fill.
  // Row 0 is the first queue, while -1 means no file is selected.
  EXPECT_EQ(view.selected_queue(), 0);
  EXPECT_EQ(view.selected_file(), -1);
  EXPECT_EQ(view.max_parallel(), 1);
  EXPECT_EQ(view.current_tab(), 0);
  EXPECT_TRUE(view.message().isEmpty());
  EXPECT_FALSE(view.shown());
}

TEST_F(SchedulerControllerTest, ApplyChecksAndClamps) {
  // The cases share this one queue, so whatever an accepted case stores is what the next one
  // starts from. Their order therefore matters when a case is added or moved.
  const std::uint64_t night = add_queue("Night");
  // The message also decides the outcome: empty means apply must succeed and check is run on the
  // stored queue, anything else means it must refuse. Refused cases leave check as an empty
  // function, which would throw if called.
  struct Case {
    const char *what;
    std::function<void(SchedulerWindow &)> edit;
    const char *message; // empty: stored
    std::function<void(const eng::QueueDef &)> check;
  };
  const Case cases[] = {
      {"empty name", [](SchedulerWindow &v) { v.write_name("   "); }, "Give the queue a name", {}},
      {"bad start time",
       [](SchedulerWindow &v) {
         v.write_start_enabled(true);
         // Has the right shape but an hour out of range, so the value is checked as well as the
         // pattern.
         v.write_start_time("25:00");
       },
       "The start time must look like 02:30",
       {}},
      {"start time ignored while off",
       [](SchedulerWindow &v) {
         v.write_start_enabled(false);
         // A time that is switched off is stored exactly as typed, without a check. This text
         // stays in the queue for the following cases.
         v.write_start_time("junk");
       },
       "", [](const eng::QueueDef &d) { EXPECT_EQ(d.schedule.start_time, "junk"); }},
      {"bad stop time",
       [](SchedulerWindow &v) {
         v.write_stop_enabled(true);
         v.write_stop_time("8");
       },
       "The stop time must look like 08:00",
       {}},
      {"stop time ignored while off",
       [](SchedulerWindow &v) {
         v.write_stop_enabled(false);
         v.write_stop_time("8");
       },
       "", [](const eng::QueueDef &d) { EXPECT_FALSE(d.schedule.stop_enabled); }},
      {"bad date for a once start",
       [](SchedulerWindow &v) {
         v.write_start_enabled(true);
         // The stored start time is still "junk" from an earlier case and would be refused once
         // the start is enabled. A valid time leaves the date as the one thing wrong.
         v.write_start_time("02:30");
         v.write_once(true);
         v.write_once_date("2026-13-01");
       },
       "The date must look like 2026-12-31",
       {}},
      {"signed date for a once start",
       [](SchedulerWindow &v) {
         v.write_start_enabled(true);
         v.write_start_time("02:30");
         v.write_once(true);
         // The digits after the sign form a valid date, so this shows that a leading sign is
         // refused in its own right.
         v.write_once_date("-2026-12-31");
       },
       "The date must look like 2026-12-31",
       {}},
      {"plus-signed date for a once start",
       [](SchedulerWindow &v) {
         v.write_start_enabled(true);
         v.write_start_time("02:30");
         v.write_once(true);
         v.write_once_date("+2026-12-31");
       },
       "The date must look like 2026-12-31",
       {}},
      {"short month for a once start",
       [](SchedulerWindow &v) {
         v.write_start_enabled(true);
         v.write_start_time("02:30");
         v.write_once(true);
         // The month lacks its leading zero; both digits are required.
         v.write_once_date("2026-1-31");
       },
       "The date must look like 2026-12-31",
       {}},
      {"date ignored for a daily start",
       [](SchedulerWindow &v) {
         v.write_start_enabled(true);
         v.write_start_time("02:30");
         v.write_once(false);
         // With once off the date isn't used, so it is kept unchecked. The next case reaches the
         // same result by turning the start off while once stays on.
         v.write_once_date("someday");
       },
       "", [](const eng::QueueDef &d) { EXPECT_EQ(d.schedule.once_date, "someday"); }},
      {"date ignored while start is off",
       [](SchedulerWindow &v) {
         v.write_start_enabled(false);
         v.write_once(true);
         v.write_once_date("someday");
       },
       "", [](const eng::QueueDef &d) { EXPECT_TRUE(d.schedule.once); }},
      {"clamps, trims, days",
       [](SchedulerWindow &v) {
         // Name and folder lose their outer spaces, 40 parallel downloads become 32 and 99 retries
         // become 50. Action 3 is Shutdown. Only days 0 and 6 are switched off; the five between
         // stay on because a new queue has every day on and no earlier case touches them.
         v.write_name("  Late night  ");
         v.write_max_parallel(40);
         v.write_retries(99);
         v.write_folder("  /srv/files  ");
         v.write_after_done(3);
         v.write_day(0, false);
         v.write_day(6, false);
         v.write_start_enabled(true);
         v.write_start_time("23:15");
         v.write_once(true);
         v.write_once_date("2027-02-28");
         v.write_on_startup(true);
         v.write_open_when_done(true);
       },
       "",
       [](const eng::QueueDef &d) {
         EXPECT_EQ(d.name, "Late night");
         EXPECT_EQ(d.max_parallel, 32u);
         EXPECT_EQ(d.retries, 50u);
         EXPECT_EQ(d.folder, fs::path("/srv/files"));
         EXPECT_EQ(d.after_done, eng::AfterDoneAction::Shutdown);
         EXPECT_EQ(d.schedule.days, (eng::Days{false, true, true, true, true, true, false}));
         EXPECT_TRUE(d.schedule.start_enabled);
         EXPECT_EQ(d.schedule.start_time, "23:15");
         EXPECT_EQ(d.schedule.once_date, "2027-02-28");
         EXPECT_TRUE(d.schedule.on_startup);
         EXPECT_TRUE(d.open_when_done);
       }},
      {"low clamps, blank folder, unknown action",
       [](SchedulerWindow &v) {
         // The case before left 32, 50, a folder and Shutdown in the queue, so each expected value
         // here is a real change: 0 is raised to 1, -3 to 0, a blank folder becomes no folder, and
         // the unknown action 9 becomes Nothing.
         v.write_max_parallel(0);
         v.write_retries(-3);
         v.write_folder("   ");
         v.write_after_done(9);
       },
       "",
       [](const eng::QueueDef &d) {
         EXPECT_EQ(d.max_parallel, 1u);
         EXPECT_EQ(d.retries, 0u);
         EXPECT_FALSE(d.folder);
         EXPECT_EQ(d.after_done, eng::AfterDoneAction::Nothing);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Refills the editor from the stored queue and clears the message, which drops the edits a
    // refused case left behind.
    controller->open(night);
    const eng::QueueDef before = stored(night);
    const int refreshed = refreshes;
    c.edit(view);
    const bool ok = controller->apply();
    EXPECT_EQ(ok, c.message[0] == '\0');
    EXPECT_EQ(view.message().toStdString(), c.message);
    if (ok) {
      EXPECT_GT(refreshes, refreshed);
      c.check(stored(night));
    } else {
      // Compares the whole definition, so a refused apply may not store even the fields that were
      // valid.
      EXPECT_EQ(stored(night), before);
      EXPECT_EQ(refreshes, refreshed);
    }
  }
  // Refused input is reported in the window's own message line, not in a message box.
  EXPECT_TRUE(messages.empty());
}

TEST_F(SchedulerControllerTest, FillShowsStoredValuesClamped) {
  const std::uint64_t q = add_queue("Wide");
  struct Case {
    std::uint32_t parallel, retries;
    int shown_parallel, shown_retries;
  } cases[] = {{0, 0, 1, 0}, {40, 70, 32, 50}, {5, 7, 5, 7}};
  for (const auto &c : cases) {
    // Goes to the engine directly and so past apply's limits, which lets 0 and 40 reach the fill.
    // The editor must still show them within its ranges, as 1 and 32, with 70 retries shown as 50.
    auto def = stored(q);
    def.max_parallel = c.parallel;
    def.retries = c.retries;
    // With no date stored, the editor offers today's date from the port.
    def.schedule.once_date.clear();
    ASSERT_TRUE(eng::update_queue(engine, def));
    controller->open(q);
    EXPECT_EQ(view.max_parallel(), c.shown_parallel);
    EXPECT_EQ(view.retries(), c.shown_retries);
    EXPECT_EQ(view.once_date(), "2027-01-01");
    EXPECT_FALSE(view.is_main_queue());
    EXPECT_EQ(view.selected_queue(), 1);
  }
  controller->open(1);
  EXPECT_TRUE(view.is_main_queue());
  EXPECT_EQ(view.selected_queue(), 0);
}

TEST_F(SchedulerControllerTest, OpeningPicksTheQueue) {
  const std::uint64_t a = add_queue("A");
  const std::uint64_t b = add_queue("B");
  // An id that is asked for wins over the side bar, and without one the side bar's queue is used.
  // An unknown id from either source leads to the main queue: asking for 999 shows 1, not the side
  // bar's B.
  struct Case {
    std::optional<std::uint64_t> asked;
    std::uint64_t sidebar, shown;
  } cases[] = {{a, 1, a}, {std::nullopt, b, b}, {std::nullopt, 1, 1}, {999, b, 1}, {std::nullopt, 999, 1}};
  for (const auto &c : cases) {
    view.write_message("old");
    sidebar_queue = c.sidebar;
    controller->open(c.asked);
    EXPECT_EQ(controller->shown_queue(), c.shown);
    EXPECT_TRUE(view.shown());
    EXPECT_TRUE(view.message().isEmpty());
    EXPECT_EQ(view.queues().rows().size(), 3u);
  }
  // A queue deleted elsewhere opens the main queue.
  ASSERT_TRUE(eng::delete_queue(engine, a));
  controller->open(a);
  EXPECT_EQ(controller->shown_queue(), 1u);
  EXPECT_EQ(view.name(), QString::fromStdString(stored(1).name));
  // A row past the end of the list changes nothing; below 0 counts as 0.
  controller->open(b);
  // The argument is a row, not a queue id. After the deletion the main queue and B are left, so
  // the valid rows are 0 and 1.
  controller->choose(7);
  EXPECT_EQ(controller->shown_queue(), b);
  controller->choose(-2);
  EXPECT_EQ(controller->shown_queue(), 1u);
}

TEST_F(SchedulerControllerTest, NewQueueIsNamedOpenedAndShownInTheSideBar) {
  // Takes the name the count would suggest: with two queues the search starts at Queue 2 and has
  // to move on to Queue 3.
  add_queue("Queue 2");
  controller->new_queue();
  const auto queues = eng::engine_settings(*engine).queues;
  ASSERT_EQ(queues.size(), 3u);
  EXPECT_EQ(queues.back().name, "Queue 3");
  EXPECT_EQ(queues.back().max_parallel, 1u);
  EXPECT_EQ(controller->shown_queue(), queues.back().id);
  EXPECT_EQ(view.name(), "Queue 3");
  EXPECT_EQ(view.selected_queue(), 2);
  EXPECT_TRUE(view.shown());
  EXPECT_EQ(sidebar_key, "queue:" + std::to_string(queues.back().id));
  EXPECT_GT(refreshes, 0);
  EXPECT_EQ(view.queues().rows().back().name, "Queue 3");
}

TEST_F(SchedulerControllerTest, DeleteQueue) {
  // The braces in a key are replaced by the id of the round's queue, which isn't known until it
  // has been added. In the main queue's row the answer is yes, yet the question must not come up
  // at all.
  struct Case {
    const char *what;
    bool main, yes;
    std::string sidebar_before, sidebar_after;
  } cases[] = {
      {"main refused", true, true, "queue:1", "queue:1"},
      {"answered no", false, false, "queue:{}", "queue:{}"},
      {"deleted, side bar back to all", false, true, "queue:{}", "all"},
      {"deleted, side bar elsewhere", false, true, "category:Music", "category:Music"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    questions.clear();
    messages.clear();
    const std::uint64_t q = add_queue("Doomed");
    const std::uint64_t d1 = add("one.bin", q), d2 = add("two.bin", q);
    const std::uint64_t target = c.main ? 1 : q;
    auto key = [&](std::string k) {
      if (const auto at = k.find("{}"); at != std::string::npos)
        k.replace(at, 2, std::to_string(q));
      return k;
    };
    sidebar_key = key(c.sidebar_before);
    answer = c.yes;
    controller->open(target);
    // Raised as the window's signal, so the connection made by the controller is tested along with
    // the deletion.
    emit view.delete_queue_clicked();
    const bool gone = !c.main && c.yes;
    EXPECT_TRUE(has_queue(1));
    EXPECT_EQ(has_queue(q), !gone);
    EXPECT_EQ(sidebar_key, key(c.sidebar_after));
    if (c.main) {
      EXPECT_TRUE(questions.empty());
      EXPECT_EQ(messages, std::vector<std::string>{"The main download queue can't be deleted."});
    } else {
      EXPECT_EQ(questions, std::vector<std::string>{
                               "Delete the queue “Doomed”?\nIts files move to the main download queue."});
      EXPECT_TRUE(messages.empty());
    }
    // Files follow their queue's fate: in the main queue after a deletion, still in their own
    // queue if it was refused or declined.
    const std::uint64_t home = gone ? 1 : q;
    for (const auto id : {d1, d2}) {
      EXPECT_EQ(eng::get_download_view(*engine, id)->queue, home);
    }
    if (gone) {
      EXPECT_EQ(controller->shown_queue(), 1u);
      EXPECT_TRUE(view.is_main_queue());
      EXPECT_EQ(view.selected_queue(), 0);
      EXPECT_EQ(view.queues().rows().size(), eng::engine_settings(*engine).queues.size());
    }
    // Rounds that kept the queue delete it here through the engine, so the next round again starts
    // with the main queue alone.
    if (has_queue(q)) {
      ASSERT_TRUE(eng::delete_queue(engine, q));
    }
  }
}

TEST_F(SchedulerControllerTest, MoveAndRemoveKeepTheSelectedDownload) {
  const std::uint64_t q = add_queue("Order");
  const std::uint64_t a = add("a.bin", q), b = add("b.bin", q), c = add("c.bin", q);
  controller->open(q);
  ASSERT_EQ(file_names(), (QStringList{"a.bin", "b.bin", "c.bin"}));
  // Each step works on the order and selection left by the one before. The signal is held as a
  // member pointer, since calling a Qt signal function is the same as emitting it.
  struct Step {
    const char *what;
    int select; // -1: keep the selection
    void (SchedulerWindow::*click)();
    std::vector<std::uint64_t> order;
    int selected_after;
  } steps[] = {
      {"down from the top", 0, &SchedulerWindow::move_down_clicked, {b, a, c}, 1},
      {"down again", -1, &SchedulerWindow::move_down_clicked, {b, c, a}, 2},
      {"down at the end", -1, &SchedulerWindow::move_down_clicked, {b, c, a}, 2},
      {"up", -1, &SchedulerWindow::move_up_clicked, {b, a, c}, 1},
      {"up at the top", 0, &SchedulerWindow::move_up_clicked, {b, a, c}, 0},
      {"remove the middle", 1, &SchedulerWindow::remove_file_clicked, {b, c}, -1},
      {"remove with nothing selected", -1, &SchedulerWindow::remove_file_clicked, {b, c}, -1},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.what);
    if (s.select >= 0)
      view.write_selected_file(s.select);
    (view.*s.click)();
    EXPECT_EQ(queue_order(q), s.order);
    // The index into file_ids is the row in the window, so it has to match the engine's order
    // after each click or the next click would act on the wrong download.
    EXPECT_EQ(controller->file_ids(), s.order);
    EXPECT_EQ(view.selected_file(), s.selected_after);
  }
  // Removing takes the download out of the queue but doesn't delete it: its view can still be read
  // and has no queue.
  EXPECT_FALSE(eng::get_download_view(*engine, a)->queue);

  // A download that leaves the queue elsewhere: the selection stays on its download, at its new row.
  view.write_selected_file(1);
  // Makes sure row 1 is c before b leaves. Once b is gone, c moves up to row 0 and the selection
  // has to follow it.
  ASSERT_EQ(controller->file_ids()[1], c);
  eng::set_download_queue(engine, b, 1);
  controller->reload();
  EXPECT_TRUE(view.shown());
  EXPECT_EQ(controller->file_ids(), std::vector<std::uint64_t>{c});
  EXPECT_EQ(view.selected_file(), 0);
  // And when the selected download goes, nothing is selected.
  eng::set_download_queue(engine, c, 1);
  controller->reload();
  EXPECT_EQ(view.selected_file(), -1);
  EXPECT_EQ(view.files().rows().size(), 0u);
}

TEST_F(SchedulerControllerTest, StartNowAppliesFirstAndStopStops) {
  const std::uint64_t q = add_queue("Go");
  const std::uint64_t d = add("go.bin", q);
  controller->open(q);
  EXPECT_FALSE(view.queue_active());

  // One bad field stops everything: the new name isn't stored and the queue isn't started, even
  // though the name alone would have been accepted.
  view.write_start_enabled(true);
  view.write_start_time("7 o'clock");
  view.write_name("Renamed");
  emit view.start_now_clicked();
  EXPECT_EQ(view.message(), "The start time must look like 02:30");
  EXPECT_EQ(stored(q).name, "Go");
  EXPECT_FALSE(eng::queue_has_work(*engine, q));
  EXPECT_NE(eng::get_download_view(*engine, d)->status, eng::DownloadStatus::Queued);
  EXPECT_FALSE(view.queue_active());

  // Only the time is corrected. The new name is still in the editor from the refused attempt, so
  // this click stores it before the run starts.
  view.write_start_time("07:00");
  emit view.start_now_clicked();
  EXPECT_TRUE(view.message().isEmpty());
  EXPECT_EQ(stored(q).name, "Renamed");
  EXPECT_TRUE(eng::queue_has_work(*engine, q));
  EXPECT_TRUE(view.queue_active());
  EXPECT_TRUE(view.queues().rows()[1].running);

  emit view.stop_clicked();
  EXPECT_EQ(eng::get_download_view(*engine, d)->status, eng::DownloadStatus::Paused);
  // The stopped run ends on its own thread; the next reload shows the queue idle.
  ASSERT_TRUE(yorv::app::test::pump_until([&] { return !eng::queue_has_work(*engine, q); }));
  controller->reload();
  EXPECT_FALSE(view.queue_active());
  EXPECT_FALSE(view.queues().rows()[1].running);
}

TEST_F(SchedulerControllerTest, WhenDoneEntriesInTheEnginesOrder) {
  const std::uint64_t q = add_queue("Done");
  // The array index is the entry's row in the when-done list, so this order ties the window's
  // entries to the engine's actions.
  const eng::AfterDoneAction actions[] = {eng::AfterDoneAction::Nothing, eng::AfterDoneAction::Exit,
                                          eng::AfterDoneAction::Sleep, eng::AfterDoneAction::Shutdown,
                                          eng::AfterDoneAction::Hibernate};
  for (int index = 0; index < 5; ++index) {
    controller->open(q);
    view.write_after_done(index);
    ASSERT_TRUE(controller->apply());
    EXPECT_EQ(stored(q).after_done, actions[index]) << index;
    // Spoils the shown value without applying it, so the check after reopening passes only if the
    // fill restores the entry from the stored queue.
    view.write_after_done(-1);
    controller->open(q);
    EXPECT_EQ(view.after_done(), index);
  }
}

TEST_F(SchedulerControllerTest, ChooseFolderStartsAtTheDownloadFolder) {
  controller->open(1);
  view.write_folder("/kept");
  // First click: nothing is picked, and the folder typed above must survive.
  chosen.clear();
  emit view.choose_folder_clicked();
  EXPECT_EQ(view.folder(), "/kept");
  chosen = "/picked/here";
  emit view.choose_folder_clicked();
  EXPECT_EQ(view.folder(), "/picked/here");
  ASSERT_EQ(picker_starts.size(), 2u);
  // The editor held "/kept" at that click, yet the picker opened at the download folder set up by
  // the fixture.
  EXPECT_EQ(picker_starts[0], (dir / "downloads").string());
  emit view.close_clicked();
  EXPECT_FALSE(view.shown());
}

TEST_F(SchedulerControllerTest, ReloadKeepsTypingAndSelectionAndEmitsOnlyTheChangedRow) {
  const std::uint64_t q = add_queue("Evening");
  const std::uint64_t a = add("a.bin", q), b = add("b.bin", q), c = add("c.bin", q);
  (void)a;
  (void)c;
  controller->open(q);
  view.write_selected_file(0);
  // What the user is typing and has not applied.
  view.write_name("Evening, late");
  // Half a time, which apply would refuse. It must survive the reloads unchanged, showing that
  // they don't refill or check the editor.
  view.write_start_time("21:");
  const auto status_before = view.files().rows()[1].text3;

  // The spies are attached after open, so the signals of the first fill aren't counted.
  QSignalSpy file_changes(&view.files(), &QAbstractItemModel::dataChanged);
  QSignalSpy file_resets(&view.files(), &QAbstractItemModel::modelReset);
  QSignalSpy file_inserts(&view.files(), &QAbstractItemModel::rowsInserted);
  QSignalSpy list_changes(&view.queues(), &QAbstractItemModel::dataChanged);
  QSignalSpy selection(&view, &SchedulerWindow::selected_file_changed);
  // Round 0 has no change to show, round 1 follows the resume of b, and round 2 repeats the same
  // state. One change signal in total therefore means that reloads without news emit none.
  for (int round = 0; round < 3; ++round) {
    if (round == 1)
      eng::resume_download(engine, b); // the second download waits to run now
    controller->reload();
    EXPECT_EQ(view.name(), "Evening, late");
    EXPECT_EQ(view.start_time(), "21:");
    EXPECT_EQ(view.selected_file(), 0);
  }
  EXPECT_EQ(selection.count(), 0);
  EXPECT_EQ(file_resets.count(), 0);
  EXPECT_EQ(file_inserts.count(), 0);
  // Asserted because the lines below index the first signal. Its first two arguments are the top
  // left and bottom right cells; both on row 1 means that b's row alone was announced.
  ASSERT_EQ(file_changes.count(), 1);
  EXPECT_EQ(file_changes[0][0].value<QModelIndex>().row(), 1);
  EXPECT_EQ(file_changes[0][1].value<QModelIndex>().row(), 1);
  EXPECT_NE(view.files().rows()[1].text3, status_before);
  // The queue now has work: its row and the Start now / Stop state follow; the other rows are untouched.
  ASSERT_EQ(list_changes.count(), 1);
  EXPECT_EQ(list_changes[0][0].value<QModelIndex>().row(), 1);
  EXPECT_TRUE(view.queue_active());

  // A hidden window is not reloaded.
  emit view.close_clicked();
  // Gives b a new status that a visible window would announce with a second signal, so an
  // unchanged count shows that the reload was skipped.
  eng::pause_download(*engine, b);
  controller->reload();
  EXPECT_EQ(file_changes.count(), 1);
}

TEST_F(SchedulerControllerTest, AFailedStoreIsReportedInAMessageBox) {
  const std::uint64_t q = add_queue("Kept");
  controller->open(q);
  view.write_name("Never stored");
  // The settings file can no longer be replaced: a folder stands in its place.
  const fs::path file = dir / "data" / "settings.json";
  fs::remove(file);
  // The inner folder keeps the blocking one from being empty, so a plain remove couldn't clear it
  // out of the way either.
  fs::create_directories(file / "blocked");
  EXPECT_FALSE(controller->apply());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].starts_with("Could not save: ")) << messages[0];
  // A failed store goes to the message box and leaves the window's message line empty, the reverse
  // of refused input.
  EXPECT_TRUE(view.message().isEmpty());
  // The engine's settings in memory must keep the old name too, or they would differ from what was
  // last saved.
  EXPECT_EQ(stored(q).name, "Kept");
  // Clears the path again before TearDown, so that a later save isn't blocked by the folder.
  fs::remove_all(file);
}
