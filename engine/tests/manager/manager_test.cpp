/*
 * Runs the download manager against fake runs and a hand-moved clock, and checks how downloads are
 * started, retried, paused, finished, shown and saved. A typical test puts settings and records
 * into the engine, calls dispatch_queued or engine_tick itself, then reads back statuses, events
 * and pending actions. A run can end after the call that caused it has returned, so tests wait for
 * the new status before they check results or tick again. take_engine_events and
 * take_pending_power_action empty what they read, so a call made just to drain them matters to the
 * checks after it. Direct access to engine->state is made under state_mutex.
 */
#include "manager.h"

#include <fstream>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "add_ops.h"
#include "engine_fixture.h"
#include "queue_ops.h"
#include "state_ops.h"
#include "store.h"
#include "work_files.h"

using namespace yorv::engine;
using namespace yorv::engine::testing;

namespace {

// Builds a record whose place in the queue falls back to its id when pos is 0, so records made
// without a position line up by id. A position of 0 therefore cannot be asked for.
DownloadRecord rec(uint64_t id, DownloadStatus s = DownloadStatus::Queued, std::optional<uint64_t> queue = {},
                   uint64_t pos = 0) {
  DownloadRecord r;
  r.id = id;
  r.status = s;
  r.queue = queue;
  r.queue_pos = pos ? pos : id;
  r.url = "http://127.0.0.1/f" + std::to_string(id);
  return r;
}

// With retries left at 0 the first failure is final. A parallel of 0 means the queue sets no limit
// of its own, not that nothing may start.
QueueDef queue(uint64_t id, uint32_t parallel, uint32_t retries = 0) {
  QueueDef q = queue_def_new(id, "q" + std::to_string(id), parallel, std::nullopt);
  q.retries = retries;
  return q;
}

} // namespace

class Manager : public EngineFixture {};

// Checks the two limits together: max_active over the whole engine and parallel within one queue,
// with 0 meaning no limit in both. With parallel 1, ids 3 and 5 at positions 2 and 1 start 5,
// because position counts before id. Queue 7 is not in the settings and still gets a limit of one,
// so 3 starts and 4 waits.
TEST_F(Manager, DispatcherLimitsTable) {
  struct Down {
    uint64_t id;
    std::optional<uint64_t> queue;
    uint64_t pos;
  };
  struct Case {
    const char *name;
    uint32_t max_active;
    std::vector<QueueDef> queues;
    std::vector<Down> downs;
    std::vector<uint64_t> started;
  };
  const Case cases[] = {
      {"max_active 2 picks lowest ids", 2, {}, {{4, {}, 0}, {9, {}, 0}, {6, {}, 0}}, {4, 6}},
      {"queue parallel 1 picks lowest position", 0, {queue(1, 1)}, {{3, 1, 2}, {5, 1, 1}}, {5}},
      {"queue parallel 0 starts all", 0, {queue(1, 0)}, {{3, 1, 3}, {4, 1, 4}, {5, 1, 5}}, {3, 4, 5}},
      {"queue parallel 0 still bounded by max_active",
       2,
       {queue(1, 0)},
       {{3, 1, 3}, {4, 1, 4}, {5, 1, 5}},
       {3, 4}},
      {"unknown queue allows one", 0, {queue(1, 1)}, {{3, 7, 3}, {4, 7, 4}}, {3}},
      {"no limit at all", 0, {}, {{1, {}, 0}, {2, {}, 0}, {3, {}, 0}}, {1, 2, 3}},
  };
  for (const auto &c : cases) {
    // Each row gets a fresh engine and fresh fake runs. Without this, downloads still running from
    // the row before would use up the limits of the next one.
    TearDown();
    runs = std::make_shared<FakeRuns>();
    start();
    set_settings([&](Settings &s) {
      s.max_active = c.max_active;
      s.queues = c.queues;
    });
    for (const auto &d : c.downs)
      insert(rec(d.id, DownloadStatus::Queued, d.queue, d.pos ? d.pos : d.id));
    dispatch_queued(engine);
    // Both lists are sorted before they are compared, so the row fixes which downloads start but
    // not the order in which they start.
    std::vector<uint64_t> got;
    for (const auto &d : c.downs)
      if (running(d.id))
        got.push_back(d.id);
    std::sort(got.begin(), got.end());
    auto want = c.started;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.name;
    for (uint64_t id : want)
      EXPECT_EQ(status(id), DownloadStatus::Connecting) << c.name;
  }
}

// The pause doubles from 5 s with each retry and is capped at 120 s. Count 1 waits 5 s and count 3
// waits 5 * 4 = 20 s; count 9 would give 5 * 256 = 1280 s and is held to 120. The bound is
// inclusive, so exactly 20 s after the last try the download starts, and count 0 does not wait.
TEST_F(Manager, RetryBackOffTable) {
  struct Case {
    uint32_t retry_count;
    int seconds_ago;
    bool starts;
  };
  const Case cases[] = {
      {3, 15, false},  {3, 20, true},  {1, 4, false}, {1, 5, true},
      {9, 119, false}, {9, 120, true}, {0, 0, true},
  };
  for (const auto &c : cases) {
    TearDown();
    runs = std::make_shared<FakeRuns>();
    start();
    auto r = rec(1);
    r.retry_count = c.retry_count;
    // The time of the last try comes from the engine's own clock, so the age is exact and rows
    // such as 119 s against 120 s do not depend on how fast the test runs.
    r.last_try = engine->utc_now() - std::chrono::seconds(c.seconds_ago);
    insert(r);
    dispatch_queued(engine);
    EXPECT_EQ(running(1), c.starts) << c.retry_count << " after " << c.seconds_ago << " s";
  }
}

// Two retries allow three attempts. The first two failures put the download back to Queued with a
// note added to the error, and the third makes it Failed with the plain error. The retries push no
// event, so the one Failed event at the end stands for all three attempts.
TEST_F(Manager, RetryPausesThenFailsWithOneEvent) {
  set_settings([](Settings &s) { s.queues = {queue(1, 1, 2)}; });
  insert(rec(1, DownloadStatus::Queued, 1));
  for (int attempt = 1; attempt <= 3; ++attempt) {
    dispatch_queued(engine);
    ASSERT_TRUE(running(1)) << attempt;
    runs->set(1, fail("HTTP 503"));
    // The fake run ends on its own time after its outcome is set, so the record is read only once
    // the download is no longer running.
    ASSERT_TRUE(wait_until([&] { return !running(1); })) << attempt;
    auto r = record(1);
    if (attempt < 3) {
      EXPECT_EQ(r.status, DownloadStatus::Queued);
      EXPECT_EQ(r.error, "HTTP 503 (trying again)");
      EXPECT_EQ(r.retry_count, static_cast<uint32_t>(attempt));
      // The back-off holds it until its pause has passed.
      dispatch_queued(engine);
      EXPECT_FALSE(running(1));
      // Moves the clock by exactly the pause that is due: 5 << 0 = 5 s after the first failure and
      // 5 << 1 = 10 s after the second. A shorter step would make the next running check fail.
      clock->advance(std::chrono::seconds(5 << (attempt - 1)));
    } else {
      EXPECT_EQ(r.status, DownloadStatus::Failed);
      EXPECT_EQ(r.error, "HTTP 503");
    }
  }
  auto events = take_engine_events(*engine);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (EngineEvent{EngineEventKind::Failed, 1}));
}

// Follows one run from start to end for each way it can finish. A user's pause pushes no event and
// leaves no error, and a wrapped error is stored as one text with the outer message first, as in
// "probe failed: refused".
TEST_F(Manager, OutcomeTable) {
  struct Case {
    const char *name;
    std::optional<uint64_t> queue;
    bool open_when_done;
    std::function<Status()> outcome; // empty: pause it
    DownloadStatus want;
    std::vector<EngineEvent> events;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"success",
       {},
       false,
       [] { return Status{}; },
       DownloadStatus::Completed,
       {{EngineEventKind::Completed, 1}},
       {}},
      {"success opens the file",
       1,
       true,
       [] { return Status{}; },
       DownloadStatus::Completed,
       {{EngineEventKind::Completed, 1}, {EngineEventKind::OpenFile, 1}},
       {}},
      {"failure without retries",
       {},
       false,
       [] { return Status(fail("server answered HTTP 404")); },
       DownloadStatus::Failed,
       {{EngineEventKind::Failed, 1}},
       "server answered HTTP 404"},
      {"failure with a cause",
       {},
       false,
       [] { return Status(tl::unexpected(Error("refused").wrap("probe failed"))); },
       DownloadStatus::Failed,
       {{EngineEventKind::Failed, 1}},
       "probe failed: refused"},
      {"paused", {}, false, nullptr, DownloadStatus::Paused, {}, {}},
  };
  for (const auto &c : cases) {
    TearDown();
    runs = std::make_shared<FakeRuns>();
    start();
    set_settings([&](Settings &s) {
      // Queue 1 exists in every row, but just the second row puts the download in it. Its
      // open_when_done setting is what adds the OpenFile event after Completed.
      auto q = queue(1, 1);
      q.open_when_done = c.open_when_done;
      s.queues = {q};
    });
    auto r = rec(1, DownloadStatus::Queued, c.queue);
    r.total_size = 1000;
    insert(r);
    dispatch_queued(engine);
    ASSERT_TRUE(running(1)) << c.name;
    // An empty function stands for the pause case: the run is given no outcome and is ended by
    // pause_download instead.
    if (c.outcome)
      runs->set(1, c.outcome());
    else
      pause_download(*engine, 1);
    ASSERT_TRUE(wait_until([&] { return !running(1); })) << c.name;
    auto got = record(1);
    EXPECT_EQ(got.status, c.want) << c.name;
    EXPECT_EQ(got.error, c.error) << c.name;
    EXPECT_EQ(take_engine_events(*engine), c.events) << c.name;
    // The second take must find nothing, which shows that the first one emptied the list and that
    // no late event followed.
    EXPECT_TRUE(take_engine_events(*engine).empty()) << c.name;
    if (c.want == DownloadStatus::Completed) {
      EXPECT_TRUE(got.finished_at.has_value());
      EXPECT_EQ(take_finished_ids(*engine), std::vector<uint64_t>{1});
    }
  }
}

// A download's own on_complete action is armed when it completes. Sleep, Shutdown and Hibernate
// arrive as the pending codes 2, 3 and 4, while Exit leaves the power action alone and raises the
// all-done flag.
TEST_F(Manager, CompletionArmsTheDownloadsOwnAction) {
  struct Case {
    AfterDoneAction action;
    uint8_t pending;
    bool exit;
  };
  const Case cases[] = {
      {AfterDoneAction::Nothing, no_power_action, false},
      {AfterDoneAction::Shutdown, 3, false},
      {AfterDoneAction::Sleep, 2, false},
      {AfterDoneAction::Hibernate, 4, false},
      {AfterDoneAction::Exit, no_power_action, true},
  };
  for (const auto &c : cases) {
    TearDown();
    runs = std::make_shared<FakeRuns>();
    start();
    auto r = rec(1);
    r.on_complete = c.action;
    insert(r);
    // The outcome is set before the dispatch, so the run can finish as soon as it starts.
    runs->set(1, Status{});
    dispatch_queued(engine);
    ASSERT_TRUE(wait_status(1, DownloadStatus::Completed));
    // The action is cleared from the record once it has been used, so completing the same record
    // again would not arm it a second time.
    EXPECT_EQ(record(1).on_complete, AfterDoneAction::Nothing);
    EXPECT_EQ(take_pending_power_action(*engine), c.pending);
    EXPECT_EQ(take_all_done_flag(*engine), c.exit);
    EXPECT_EQ(take_pending_power_action(*engine), no_power_action);
  }
}

// There is one slot for the pending action and not a list, so arming Shutdown after Sleep leaves
// Shutdown alone.
TEST_F(Manager, ArmLaterActionReplacesEarlier) {
  arm_when_done_action(*engine, AfterDoneAction::Sleep);
  arm_when_done_action(*engine, AfterDoneAction::Shutdown);
  EXPECT_EQ(take_pending_power_action(*engine), static_cast<uint8_t>(AfterDoneAction::Shutdown));
}

// start_queue turns the Paused and Failed downloads of one queue into Queued ones and leaves
// Completed ones as they are. The event and the entry in started_queues depend on there being
// something to run, so a queue holding just completed downloads gets neither.
TEST_F(Manager, QueueStartAndStopTable) {
  struct Case {
    const char *name;
    std::vector<std::pair<uint64_t, DownloadStatus>> downs; // all in queue 2, plus id 9 in queue 3
    std::vector<DownloadStatus> after_start;
    bool started_event;
  };
  const Case cases[] = {
      {"paused and failed become queued",
       {{1, DownloadStatus::Paused}, {2, DownloadStatus::Failed}, {3, DownloadStatus::Completed}},
       {DownloadStatus::Queued, DownloadStatus::Queued, DownloadStatus::Completed},
       true},
      {"only completed: no event", {{1, DownloadStatus::Completed}}, {DownloadStatus::Completed}, false},
  };
  for (const auto &c : cases) {
    TearDown();
    runs = std::make_shared<FakeRuns>();
    start();
    set_settings([](Settings &s) {
      s.queues = {queue(1, 1), queue(2, 0), queue(3, 0)};
      s.quota_on = false;
    });
    // Keep the dispatcher from starting anything, so the statuses can be read.
    {
      StateLock lock(engine->state_mutex);
      // The block is set by hand and lasts because no tick is made in this test. With the quota
      // switched off, engine_tick would lift it and the downloads would go from Queued to running
      // before they are checked.
      engine->state.quota_blocked = true;
    }
    for (auto &[id, st] : c.downs) {
      auto r = rec(id, st, 2);
      // The old error and the retry count of 4 must be gone after the start. A count left behind
      // would keep the back-off and use up the queue's retries.
      r.error = "old";
      r.retry_count = 4;
      insert(r);
    }
    // Download 9 is in another queue and must stay paused, which shows that the start reaches
    // queue 2 alone.
    insert(rec(9, DownloadStatus::Paused, 3));
    start_queue(engine, 2);
    for (size_t i = 0; i < c.downs.size(); ++i) {
      EXPECT_EQ(status(c.downs[i].first), c.after_start[i]) << c.name;
      if (c.after_start[i] == DownloadStatus::Queued) {
        EXPECT_FALSE(record(c.downs[i].first).error.has_value());
        EXPECT_EQ(record(c.downs[i].first).retry_count, 0u);
      }
    }
    EXPECT_EQ(status(9), DownloadStatus::Paused) << c.name;
    auto ev = take_engine_events(*engine);
    EXPECT_EQ(ev.size(), c.started_event ? 1u : 0u) << c.name;
    {
      StateLock lock(engine->state_mutex);
      EXPECT_EQ(engine->state.started_queues.count(2), c.started_event ? 1u : 0u);
    }
    // A second start pushes the event again.
    start_queue(engine, 2);
    EXPECT_EQ(take_engine_events(*engine).size(), c.started_event ? 1u : 0u) << c.name;
    stop_queue(engine, 2);
    // Stopping pauses what was waiting, even though none of it had started, and takes the queue
    // out of started_queues. Completed downloads keep their status.
    for (auto &[id, st] : c.downs) {
      auto want = st == DownloadStatus::Completed ? DownloadStatus::Completed : DownloadStatus::Paused;
      EXPECT_EQ(status(id), want) << c.name;
    }
    StateLock lock(engine->state_mutex);
    EXPECT_EQ(engine->state.started_queues.count(2), 0u);
  }
}

// start_queue dispatches by itself, so both downloads run without a call to dispatch_queued.
// Stopping has to end live runs here, so the test waits for Paused instead of reading it at once.
// Neither pause pushes an event.
TEST_F(Manager, StopQueueCancelsRunningDownloads) {
  set_settings([](Settings &s) { s.queues = {queue(1, 1), queue(2, 0)}; });
  insert(rec(1, DownloadStatus::Paused, 2));
  insert(rec(2, DownloadStatus::Paused, 2));
  start_queue(engine, 2);
  ASSERT_TRUE(running(1) && running(2));
  stop_queue(engine, 2);
  EXPECT_TRUE(wait_status(1, DownloadStatus::Paused));
  EXPECT_TRUE(wait_status(2, DownloadStatus::Paused));
  EXPECT_TRUE(take_engine_events(*engine).size() == 1); // only QueueStarted
}

// Sets the local time by hand and ticks once to see whether a schedule starts or stops its queue.
// The start needs the exact minute and either a chosen weekday or, with once set, the given date.
// The stop looks at its time alone, so it fires with no days chosen and with a once date long
// past.
TEST_F(Manager, SchedulesFireAtTheirMinute) {
  struct Case {
    const char *name;
    QueueSchedule sched;
    LocalTime now;
    bool starts;
    bool stops;
  };
  // The stop time has blanks around it and a one-digit hour on purpose; the engine must still read
  // " 8:00 " as 08:00.
  auto sched = [](bool start, bool once, std::string date, std::array<bool, 7> days, bool stop) {
    QueueSchedule s = default_queue_schedule();
    s.start_enabled = start;
    s.start_time = "02:00";
    s.once = once;
    s.once_date = date;
    for (int i = 0; i < 7; ++i)
      s.days[i] = days[i];
    s.stop_enabled = stop;
    s.stop_time = " 8:00 ";
    return s;
  };
  // Weekdays count from Monday as 0, to match the index into days. Saturday 2026-03-07 is
  // therefore 5 and Monday 2026-03-09 is 0.
  auto at = [](int y, unsigned m, unsigned d, unsigned wd, unsigned h, unsigned mi) {
    LocalTime t;
    t.year = y;
    t.month = m;
    t.day = d;
    t.yday = d;
    t.weekday = wd;
    t.hour = h;
    t.minute = mi;
    return t;
  };
  // monday sets element 0 and leaves the other six false, because missing initialisers of an array
  // become false.
  std::array<bool, 7> all{true, true, true, true, true, true, true}, none{}, monday{true};
  const Case cases[] = {
      {"start at 02:00 every day", sched(true, false, "", all, false), at(2026, 3, 7, 5, 2, 0), true, false},
      {"not at 02:01", sched(true, false, "", all, false), at(2026, 3, 7, 5, 2, 1), false, false},
      {"start disabled", sched(false, false, "", all, false), at(2026, 3, 7, 5, 2, 0), false, false},
      {"monday only, on saturday", sched(true, false, "", monday, false), at(2026, 3, 7, 5, 2, 0), false,
       false},
      {"monday only, on monday", sched(true, false, "", monday, false), at(2026, 3, 9, 0, 2, 0), true, false},
      {"once on its date with blanks", sched(true, true, " 2026-03-07 ", none, false),
       at(2026, 3, 7, 5, 2, 0), true, false},
      {"once on another date", sched(true, true, "2026-03-07", all, false), at(2026, 3, 8, 6, 2, 0), false,
       false},
      {"no days still stops", sched(true, false, "", none, true), at(2026, 3, 7, 5, 8, 0), false, true},
      {"stop ignores once date", sched(false, true, "2020-01-01", none, true), at(2026, 3, 7, 5, 8, 0), false,
       true},
  };
  for (const auto &c : cases) {
    TearDown();
    runs = std::make_shared<FakeRuns>();
    start();
    set_settings([&](Settings &s) {
      auto q = queue(2, 0);
      q.schedule = c.sched;
      s.queues = {queue(1, 1), q};
    });
    // The starting status is the opposite of what the row should cause. A row that stops begins
    // with Queued so there is something to pause, and the others begin with Paused so that a start
    // shows.
    insert(rec(1, c.stops ? DownloadStatus::Queued : DownloadStatus::Paused, 2));
    clock->set_local(c.now);
    engine_tick(engine);
    if (c.starts) {
      EXPECT_TRUE(running(1)) << c.name;
    } else if (c.stops) {
      EXPECT_TRUE(wait_status(1, DownloadStatus::Paused)) << c.name;
    } else {
      EXPECT_FALSE(running(1)) << c.name;
      EXPECT_EQ(status(1), DownloadStatus::Paused) << c.name;
    }
    // The same minute is applied once only.
    if (c.starts) {
      // Pausing first makes a repeat visible: if the second tick in the same minute applied the
      // start again, the download would be running.
      pause_download(*engine, 1);
      ASSERT_TRUE(wait_status(1, DownloadStatus::Paused));
      engine_tick(engine);
      EXPECT_FALSE(running(1)) << c.name;
    }
  }
}

// Two running downloads add 600000 bytes each, so neither passes the 1 MB quota alone but their
// sum of 1200000 does. Both are then paused with the quota's error, while download 3, paused
// before, gets no error.
TEST_F(Manager, QuotaPausesAndRequeues) {
  set_settings([](Settings &s) {
    s.quota_on = true;
    s.quota_mb = 1;
    s.quota_hours = 0; // one hour
  });
  insert(rec(1));
  insert(rec(2));
  insert(rec(3, DownloadStatus::Paused));
  dispatch_queued(engine);
  ASSERT_TRUE(running(1) && running(2));
  // One tick is made before the bytes are added and one after, so that the growth falls between
  // two ticks and is counted as new traffic.
  engine_tick(engine);
  {
    StateLock lock(engine->state_mutex);
    engine->state.table.at(1).progress->downloaded += 600000;
    engine->state.table.at(2).progress->downloaded += 600000;
  }
  clock->advance(200ms);
  engine_tick(engine);
  EXPECT_EQ(quota_bytes_used(*engine), 1200000u);
  ASSERT_TRUE(wait_status(1, DownloadStatus::Paused));
  ASSERT_TRUE(wait_status(2, DownloadStatus::Paused));
  EXPECT_EQ(record(1).error, "download limit reached (Options > Connection)");
  EXPECT_EQ(status(3), DownloadStatus::Paused);
  EXPECT_FALSE(record(3).error.has_value());
  auto ev = take_engine_events(*engine);
  // The quota pushes one event for the whole engine, not one for each download it pauses.
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, EngineEventKind::QuotaReached);
  // While blocked, nothing starts.
  resume_download(engine, 3);
  EXPECT_FALSE(running(3));
  // The user's own download is left alone when the window empties.
  clock->advance(std::chrono::hours(1) + std::chrono::seconds(1));
  // One second past the hour the bytes have left the window. The use drops to 0, the block ends
  // and the same tick starts downloads again.
  engine_tick(engine);
  EXPECT_EQ(quota_bytes_used(*engine), 0u);
  // Downloads 1 and 2 are requeued because the quota paused them. Download 3 runs too, since
  // resume_download asked for it during the block and it was waiting for the block to end.
  EXPECT_TRUE(wait_until([&] { return running(1) && running(2) && running(3); }));
  EXPECT_FALSE(record(1).error.has_value());
}

// Switching the quota off is not the same as its window running empty. The next tick lifts the
// block, so the new download 2 starts, but download 1 stays paused until something resumes it.
TEST_F(Manager, QuotaOffUnblocksButKeepsQuotaPaused) {
  set_settings([](Settings &s) {
    s.quota_on = true;
    s.quota_mb = 1;
  });
  insert(rec(1));
  dispatch_queued(engine);
  engine_tick(engine);
  {
    StateLock lock(engine->state_mutex);
    engine->state.table.at(1).progress->downloaded += 2000000;
  }
  clock->advance(200ms);
  engine_tick(engine);
  ASSERT_TRUE(wait_status(1, DownloadStatus::Paused));
  set_settings([](Settings &s) { s.quota_on = false; });
  insert(rec(2));
  engine_tick(engine);
  EXPECT_TRUE(running(2));
  EXPECT_EQ(status(1), DownloadStatus::Paused);
}

// Speed is measured over the samples that ticks take, and a span of 0.1 s is too short to give a
// figure. After 0.2 s the count has gone from 0 to 200000, which gives 200000 / 0.2 = 1000000
// bytes per second.
TEST_F(Manager, SpeedNeedsTwoSamplesApart) {
  insert(rec(1));
  dispatch_queued(engine);
  engine_tick(engine);
  EXPECT_EQ(get_download_view(*engine, 1)->speed, 0.0);
  {
    StateLock lock(engine->state_mutex);
    engine->state.table.at(1).progress->downloaded = 100000;
    // The status is set by hand because the fake run leaves the download at Connecting.
    engine->state.table.at(1).record.status = DownloadStatus::Downloading;
  }
  clock->advance(100ms);
  engine_tick(engine);
  EXPECT_EQ(get_download_view(*engine, 1)->speed, 0.0); // span 0.1 s
  {
    StateLock lock(engine->state_mutex);
    engine->state.table.at(1).progress->downloaded = 200000;
  }
  clock->advance(100ms);
  engine_tick(engine);
  EXPECT_NEAR(get_download_view(*engine, 1)->speed, 1000000.0, 1.0);
}

// Both a queue and the whole engine can have an action for when the work is done. An idle engine
// that has run nothing must not count as done, or choosing Shutdown would fire it at the next
// tick.
TEST_F(Manager, FinishedQueueAndGlobalWhenDone) {
  set_settings([](Settings &s) {
    auto q = queue(2, 0);
    q.after_done = AfterDoneAction::Sleep;
    s.queues = {queue(1, 1), q};
  });
  set_when_done_action(*engine, AfterDoneAction::Shutdown);
  engine_tick(engine); // nothing has run: no action
  EXPECT_EQ(take_pending_power_action(*engine), no_power_action);
  insert(rec(1, DownloadStatus::Paused, 2));
  start_queue(engine, 2);
  take_engine_events(*engine);
  // This tick happens while download 1 is running, so the engine sees that there was work. The
  // next tick, with nothing left to run, can then tell that the work has ended.
  engine_tick(engine); // work seen
  runs->set(1, Status{});
  ASSERT_TRUE(wait_status(1, DownloadStatus::Completed));
  // Drops the events of the run itself, so that QueueFinished is the one event left to count after
  // the tick.
  take_engine_events(*engine);
  engine_tick(engine);
  auto ev = take_engine_events(*engine);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0], (EngineEvent{EngineEventKind::QueueFinished, 2}));
  // The global action fires after the queue's, so it is the one left pending.
  EXPECT_EQ(take_pending_power_action(*engine), static_cast<uint8_t>(AfterDoneAction::Shutdown));
  // The global action is spent once it fires and goes back to Nothing, so later work does not
  // trigger it again.
  EXPECT_EQ(get_when_done_action(*engine), AfterDoneAction::Nothing);
}

// A download that starts and ends between two ticks counts as work for the when-done action, whether it
// completed or failed; one that ended before the action was chosen does not.
TEST_F(Manager, WhenDoneCountsARunBetweenTwoTicks) {
  struct Case {
    const char *name;
    Status outcome;
    DownloadStatus ends;
    bool chosen_first;
    bool fires;
  };
  const Case cases[] = {
      {"completed", Status{}, DownloadStatus::Completed, true, true},
      {"failed", fail("server answered HTTP 404"), DownloadStatus::Failed, true, true},
      {"completed before the action was chosen", Status{}, DownloadStatus::Completed, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one engine, unlike most tables here. Clearing the action and ticking while
    // idle removes any work or choice left by the row before; the last row, for one, ends with
    // Shutdown still chosen.
    set_when_done_action(*engine, AfterDoneAction::Nothing);
    engine_tick(engine); // nothing runs: the slate is clean
    const uint64_t id = insert(rec(0, DownloadStatus::Paused));
    if (c.chosen_first)
      set_when_done_action(*engine, AfterDoneAction::Shutdown);
    // The outcome is set before the resume, so the run can end at once and no tick sees it
    // running.
    runs->set(id, c.outcome);
    resume_download(engine, id);
    ASSERT_TRUE(wait_status(id, c.ends)); // no tick in between
    if (!c.chosen_first)
      set_when_done_action(*engine, AfterDoneAction::Shutdown);
    engine_tick(engine);
    EXPECT_EQ(take_pending_power_action(*engine),
              c.fires ? static_cast<uint8_t>(AfterDoneAction::Shutdown) : no_power_action);
    // An action that did not fire stays chosen and waits for later work; one that fired is reset.
    EXPECT_EQ(get_when_done_action(*engine), c.fires ? AfterDoneAction::Nothing : AfterDoneAction::Shutdown);
  }
}

// Works on a single entry that is not in the engine's table, so no run or tick can change the
// figures. Time left is the missing bytes divided by the speed: (1000 - 400) / 100 = 6 s and (1000
// - 500) / 100 = 5 s. A speed of 1 byte per second gives no time at all rather than 600 s.
TEST_F(Manager, ViewTable) {
  struct Case {
    const char *name;
    DownloadStatus status;
    std::optional<uint64_t> total;
    // stored is the count in the record and live the one in the progress. A completed download
    // shows its total when that is known, here 1000, and otherwise the larger of the two, here 70
    // over 50.
    uint64_t stored, live;
    double speed;
    bool joining;
    DownloadStatus shown;
    uint64_t downloaded;
    std::optional<uint64_t> left;
  };
  const Case cases[] = {
      {"completed without total takes the larger",
       DownloadStatus::Completed,
       {},
       50,
       70,
       0,
       false,
       DownloadStatus::Completed,
       70,
       {}},
      {"completed with total",
       DownloadStatus::Completed,
       1000,
       50,
       70,
       0,
       false,
       DownloadStatus::Completed,
       1000,
       {}},
      {"joining shows assembling", DownloadStatus::Downloading, 1000, 0, 400, 100, true,
       DownloadStatus::Assembling, 400, 6},
      {"paused shows no speed",
       DownloadStatus::Paused,
       1000,
       0,
       400,
       100,
       false,
       DownloadStatus::Paused,
       400,
       {}},
      {"one byte per second gives no time",
       DownloadStatus::Downloading,
       1000,
       0,
       400,
       1.0,
       false,
       DownloadStatus::Downloading,
       400,
       {}},
      {"downloading", DownloadStatus::Downloading, 1000, 0, 500, 100, false, DownloadStatus::Downloading, 500,
       5},
  };
  for (const auto &c : cases) {
    DownloadEntry e = make_entry(rec(1, c.status));
    e.record.total_size = c.total;
    e.record.downloaded = c.stored;
    e.progress->downloaded = c.live;
    // The joining flag changes just what is shown: the record stays Downloading while the view
    // says Assembling.
    e.progress->joining = c.joining;
    e.speed = c.speed;
    auto v = download_view(e);
    EXPECT_EQ(v.status, c.shown) << c.name;
    EXPECT_EQ(v.downloaded, c.downloaded) << c.name;
    EXPECT_EQ(v.time_left, c.left) << c.name;
    if (c.shown == DownloadStatus::Paused || c.shown == DownloadStatus::Completed) {
      EXPECT_EQ(v.speed, 0.0) << c.name;
    }
  }
}

// A save needs both a changed list and 3 s since the last one. Before writing, the part file of
// each unfinished download is looked for; where it is gone, the saved copy loses its positions and
// gets an error that explains the restart.
TEST_F(Manager, SavesEveryThreeSecondsAndMarksLostParts) {
  auto r = rec(1, DownloadStatus::Paused);
  r.segments = {{0, 100, 1000, false}};
  r.total_size = 1000;
  insert(r);
  auto r2 = rec(2, DownloadStatus::Paused);
  r2.segments = {{0, 100, 1000, false}};
  r2.total_size = 1000;
  uint64_t id2 = insert(r2);
  {
    // Download 2 has its part file; download 1 lost it.
    std::ofstream(part_file_path(record(id2))) << std::string(1000, 'x');
    // Marks the list as changed, without which a tick would have nothing to save. The first tick
    // comes too early and must leave the mark standing for the later one.
    StateLock lock(engine->state_mutex);
    engine->state.dirty = true;
  }
  engine_tick(engine);
  EXPECT_FALSE(fs::exists(dir / "downloads.json")); // within 3 s of the start
  clock->advance(3001ms);
  engine_tick(engine);
  ASSERT_TRUE(fs::exists(dir / "downloads.json"));
  auto loaded = load_download_list(dir / "downloads.json");
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 2u);
  EXPECT_EQ((*loaded)[0].error,
            "the partial file was deleted; this download will start again from the beginning");
  EXPECT_TRUE((*loaded)[0].segments.empty());
  EXPECT_EQ((*loaded)[0].downloaded, 0u);
  EXPECT_EQ((*loaded)[1].segments.size(), 1u);
  // The table keeps its figures.
  EXPECT_EQ(record(1).segments.size(), 1u);
  // Nothing dirty and nothing running: no further save.
  fs::remove(dir / "downloads.json");
  // Enough time has passed again, so a missing file here shows that the first save cleared the
  // mark.
  clock->advance(3001ms);
  engine_tick(engine);
  EXPECT_FALSE(fs::exists(dir / "downloads.json"));
}

// A part file that cannot be flushed may have lost any byte: its download is saved without positions, with
// the reason, and its positions are never saved again.
TEST_F(Manager, APartFileThatCannotBeFlushedKeepsNoPositions) {
  // Only the regular file counts as flushed. The link is refused even though it points to a
  // regular file of the full 1000 bytes, and so is a folder in the part file's place.
  struct Case {
    const char *name;
    std::function<void(const fs::path &part)> make;
    bool flushed;
  };
  const Case cases[] = {
      {"a regular file", [](const fs::path &p) { std::ofstream(p) << std::string(1000, 'x'); }, true},
      {"a link to a file",
       [this](const fs::path &p) {
         std::ofstream(dir / "elsewhere") << std::string(1000, 'x');
         fs::create_symlink(dir / "elsewhere", p);
       },
       false},
      {"a folder", [](const fs::path &p) { fs::create_directories(p); }, false},
  };
  uint64_t id = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto r = rec(++id, DownloadStatus::Paused);
    r.segments = {{0, 100, 1000, false}};
    r.total_size = 1000;
    insert(r);
    const fs::path part = part_file_path(record(id));
    // No run has been made that could have created the folder, so the test creates it before it
    // puts something at the part file's path.
    fs::create_directories(part.parent_path());
    c.make(part);
    std::vector<uint64_t> failed;
    // The save as a whole succeeds even when a part file cannot be flushed. The ids concerned come
    // back through the last argument, and the status in the saved record stays as it was.
    ASSERT_TRUE(save_list_guarded(dir / "list.json", {record(id)}, nullptr, &failed));
    auto loaded = load_download_list(dir / "list.json");
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 1u);
    const auto &saved = (*loaded)[0];
    if (c.flushed) {
      EXPECT_TRUE(failed.empty());
      EXPECT_EQ(saved.segments.size(), 1u);
      EXPECT_FALSE(saved.error);
      continue;
    }
    EXPECT_EQ(failed, std::vector<uint64_t>{id});
    EXPECT_TRUE(saved.segments.empty());
    EXPECT_EQ(saved.downloaded, 0u);
    EXPECT_EQ(saved.status, DownloadStatus::Paused);
    const std::string error = saved.error.value_or("");
    EXPECT_NE(error.find("could not write " + part.string() + " to the disk"), std::string::npos) << error;
    EXPECT_NE(error.find("will start again from the beginning"), std::string::npos) << error;
  }
  // Once its flush failed, a download's positions stay out of every list.
  StateLock lock(engine->state_mutex);
  // Download 1 had the regular file and saved well above, and is marked by hand here. Downloads 2
  // and 3 keep their positions in the snapshot, because the saves above worked on copies and
  // reported the failures without marking the entries.
  engine->state.table.at(1).video->mark_flush_failed();
  const auto snap = snapshot_download_list(engine->state);
  for (const auto &r : snap) {
    EXPECT_EQ(r.segments.empty(), r.id == 1) << r.id;
    EXPECT_EQ(r.downloaded == 0, r.id == 1) << r.id;
  }
}

// A run moves its position forward before the bytes reach the disk. The snapshot therefore takes
// the 200 unwritten bytes off position 600 and saves 400, for the total as well. Saving 600 would
// leave a gap of 200 bytes that a resumed download never fetches.
TEST_F(Manager, SavedPositionsNeverAheadOfWrittenBytes) {
  auto r = rec(1, DownloadStatus::Paused);
  r.total_size = 1000;
  insert(r);
  {
    StateLock lock(engine->state_mutex);
    auto &e = engine->state.table.at(1);
    // The segments have a mutex of their own, taken after state_mutex. Code that needs both should
    // keep this order, as the opposite order could deadlock.
    std::lock_guard seg(e.video->mutex);
    e.video->segments = {{0, 600, 1000, true}};
    e.video->unwritten = {200}; // 200 bytes reserved, write not done
    e.progress->downloaded = 600;
  }
  StateLock lock(engine->state_mutex);
  auto snap = snapshot_download_list(engine->state);
  ASSERT_EQ(snap[0].segments.size(), 1u);
  EXPECT_EQ(snap[0].segments[0].pos, 400u);
  // A segment in a saved list has no run behind it, so it is stored as not active even if it was
  // when the snapshot was taken.
  EXPECT_FALSE(snap[0].segments[0].active);
  EXPECT_EQ(snap[0].downloaded, 400u);
}

// No run survives a restart, so Downloading and Queued records load as Paused, while a Failed one
// keeps its status and error. The next id is one above the highest in the list, 7 + 1 = 8,
// although id 7 is not the last entry.
TEST_F(Manager, LoadingNormalisesTheList) {
  TearDown();
  dir = make_temp_dir("engine-load");
  std::vector<DownloadRecord> list;
  auto a = rec(3, DownloadStatus::Downloading);
  a.segments = {{0, 100, 1000, false}};
  a.audio_segments = {{0, 50, 500, false}};
  a.total_size = 1000;
  // The stored count is wrong on purpose. Loading works it out from the segments instead: 100
  // bytes of video and 50 of audio make 150.
  a.downloaded = 7;
  auto b = rec(7, DownloadStatus::Failed);
  b.error = "HTTP 404";
  auto c = rec(5, DownloadStatus::Queued);
  c.kind = DownloadKind::Hls;
  c.segments = {{0, 100, 1000, false}};
  // For this kind the stored count wins: 42 is kept even though the segment would give 100.
  c.downloaded = 42;
  auto d = rec(6, DownloadStatus::Paused, 2);
  list = {a, b, c, d};
  for (auto &r : list)
    r.save_dir = dir;
  ASSERT_TRUE(save_download_list(dir / "downloads.json", list));
  // The list has to be on disk before the engine starts, because it is read during the start.
  start(false);
  EXPECT_EQ(status(3), DownloadStatus::Paused);
  EXPECT_EQ(status(7), DownloadStatus::Failed);
  EXPECT_EQ(record(7).error, "HTTP 404");
  EXPECT_EQ(status(5), DownloadStatus::Paused);
  EXPECT_EQ(get_download_view(*engine, 3)->downloaded, 150u);
  EXPECT_EQ(get_download_view(*engine, 5)->downloaded, 42u);
  StateLock lock(engine->state_mutex);
  EXPECT_EQ(engine->state.next_id, 8u);
}

// The save on exit does not wait for a tick or for the 3 s interval. A download that is still
// running is written as Paused, so the next start finds it ready to resume, and a completed one
// stays Completed.
TEST_F(Manager, SaveOnExitPausesAndWrites) {
  insert(rec(1));
  insert(rec(2, DownloadStatus::Completed));
  dispatch_queued(engine);
  ASSERT_TRUE(running(1));
  save_on_exit(*engine);
  auto loaded = load_download_list(dir / "downloads.json");
  ASSERT_TRUE(loaded);
  EXPECT_EQ((*loaded)[0].status, DownloadStatus::Paused);
  EXPECT_EQ((*loaded)[1].status, DownloadStatus::Completed);
}

// A process may raise its soft limit up to the hard limit without extra rights, so the result is
// compared with rlim_max read beforehand. The limit belongs to the whole process and stays raised
// for the tests that follow.
TEST(ManagerStandalone, OpenFileLimitIsRaised) {
  rlimit before{};
  getrlimit(RLIMIT_NOFILE, &before);
  uint64_t now = raise_open_file_limit();
  EXPECT_EQ(now, before.rlim_max);
}

// The scan gets the path of the finished item, which is the file for a plain download and the
// torrent's folder, not its file name, for a torrent.
TEST_F(Manager, VirusScanRunsOnTheFinishedPath) {
  struct Case {
    bool scan_on;
    DownloadKind kind;
    std::optional<std::string> torrent_folder;
    std::string want_leaf;
  };
  const Case cases[] = {{false, DownloadKind::Http, {}, ""},
                        {true, DownloadKind::Http, {}, "file1.bin"},
                        {true, DownloadKind::Torrent, "tfolder", "tfolder"}};
  for (const auto &c : cases) {
    TearDown();
    runs = std::make_shared<FakeRuns>();
    start();
    // The hook may be called from another thread while the test reads the list, so both sides take
    // this mutex.
    std::mutex m;
    std::vector<fs::path> scanned;
    engine->hooks.virus_scan = [&](const fs::path &p, const Settings &) {
      std::lock_guard lock(m);
      scanned.push_back(p);
    };
    set_settings([&](Settings &s) { s.virus_scan = c.scan_on; });
    auto r = rec(1);
    r.kind = c.kind;
    r.torrent_folder = c.torrent_folder;
    {
      // Torrents have no run in this build; the fake run still completes this one.
      StateLock lock(engine->state_mutex);
      r.file_name = "file1.bin";
      r.save_dir = dir / "downloads";
      engine->state.table.insert_or_assign(1, make_entry(r));
    }
    CancelToken tok;
    {
      StateLock lock(engine->state_mutex);
      // No dispatch is made in this test, so the entry is given its token by hand before the
      // outcome is recorded directly.
      engine->state.table.at(1).token = tok;
    }
    record_download_outcome(engine, 1, Status{});
    if (c.scan_on) {
      ASSERT_TRUE(wait_until([&] {
        std::lock_guard lock(m);
        return !scanned.empty();
      }));
      std::lock_guard lock(m);
      EXPECT_EQ(scanned[0].filename(), c.want_leaf);
    } else {
      // That something does not happen cannot be waited for, so a short pause gives an unwanted
      // scan time to show up.
      std::this_thread::sleep_for(20ms);
      std::lock_guard lock(m);
      EXPECT_TRUE(scanned.empty());
    }
  }
}

TEST(ManagerLoop, RunningLoopSavesTheList) {
  // Works in a temporary folder, and the home and config variables are pointed into it before the
  // default settings are made, so that paths built from them stay out of the user's real folders.
  auto dir = make_temp_dir("loop");
  ::setenv("HOME", (dir / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "home/.config").c_str(), 1);
  Settings s = engine_settings_default();
  s.download_dir = dir / "downloads";
  s.category_folders = false;
  s.proxy_mode = 0;
  // The settings are written before engine_new is called on the same folder, so that the engine
  // can pick them up as it starts.
  ASSERT_TRUE(save_settings(s, dir / "settings.json"));
  auto rt = std::make_shared<Runtime>();
  EngineHooks hooks;
  // The short interval and loop period let the engine's own loop save within milliseconds. No tick
  // is called here: the file can appear only if the loop is running.
  hooks.save_interval = 50ms;
  hooks.loop_period = 10ms;
  auto made = engine_new(rt, dir, hooks);
  ASSERT_TRUE(made);
  auto engine = *made;
  NewDownloadRequest req;
  req.url = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
  // The download is added without being started, so the test needs no network; the new entry alone
  // is what makes the list worth saving.
  req.start = false;
  add_downloads(engine, req);
  EXPECT_TRUE(wait_until([&] { return fs::exists(dir / "downloads.json"); }, 5000ms));
  auto list = load_download_list(dir / "downloads.json");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 1u);
  // The order matters: the engine is stopped, its tasks run out, the runtime shuts down, and then
  // the folder goes. If the folder were removed earlier, a last save by the loop could write into
  // it again.
  engine_stop(engine);
  EXPECT_TRUE(wait_until([&] { return rt->live_tasks() == 0; }, 2000ms));
  rt->shutdown();
  fs::remove_all(dir);
}

// The loop's periodic save and the final save can run at once; the list on disk stays whole.
TEST(ManagerSave, ConcurrentSavesNeverMixTheirFiles) {
  const fs::path dir = make_temp_dir("concurrent-save");
  const fs::path path = dir / "downloads.json";
  // The two lists differ in tag and greatly in size, so a file mixed from both would fail to load
  // or show a count other than 3 or 300.
  auto list_of = [&](size_t n, const std::string &tag) {
    std::vector<DownloadRecord> out;
    for (size_t i = 1; i <= n; ++i) {
      DownloadRecord r;
      r.id = i;
      r.url = "http://127.0.0.1/" + tag + std::to_string(i);
      r.file_name = tag + std::to_string(i) + ".bin";
      r.save_dir = dir;
      r.status = DownloadStatus::Completed;
      // The long text makes the big list at least 300 * 200 = 60000 bytes, which gives the two
      // saves time to overlap.
      r.description = std::string(200, tag[0]);
      out.push_back(r);
    }
    return out;
  };
  const auto small = list_of(3, "s"), big = list_of(300, "b");
  // How the threads interleave is up to the scheduler, so the race is repeated to give a clash
  // many chances to appear.
  for (int round = 0; round < 40; ++round) {
    Status sa, sb;
    std::thread a([&] { sa = save_list_guarded(path, small); });
    std::thread b([&] { sb = save_list_guarded(path, big); });
    // Both threads are joined before sa and sb are read; until then the threads may still be
    // writing to them.
    a.join();
    b.join();
    // The text after the check is evaluated only when the check fails, so error() is not called on
    // a successful status.
    EXPECT_TRUE(sa) << "round " << round << ": " << message_chain(sa.error());
    EXPECT_TRUE(sb) << "round " << round << ": " << message_chain(sb.error());
    auto loaded = load_download_list(path);
    ASSERT_TRUE(loaded) << "round " << round;
    // Either save may finish last, so both sizes are right; what counts is that the file is one
    // whole list.
    ASSERT_TRUE(loaded->size() == small.size() || loaded->size() == big.size()) << "round " << round;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
