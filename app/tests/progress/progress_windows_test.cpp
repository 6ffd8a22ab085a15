// The progress windows without a window: the fill of the view object from a download's view, the
// connection rows, and every callback of a window against a real engine and a local test server.

#include "progress_windows.h"

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "add_ops.h"
#include "download_texts.h"
#include "event_pump.h"
#include "i18n.h"
#include "private_home.h"
#include "remove_ops.h"
#include "runtime.h"
#include "settings.h"
#include "settings_ops.h"
#include "sha256.h"
#include "state_ops.h"
#include "test_processes.h"
#include "test_support.h"

using namespace yorv::app;
namespace eng = yorv::engine;
using namespace std::chrono_literals;

namespace {

using yorv::app::test::core_application;

constexpr std::uint64_t open_end = std::numeric_limits<std::uint64_t>::max();

eng::Segment seg(std::uint64_t start, std::uint64_t pos, std::uint64_t end, bool active = false) {
  eng::Segment s;
  s.start = start;
  s.pos = pos;
  s.end = end;
  s.active = active;
  return s;
}

eng::DownloadView base_view() {
  eng::DownloadView v;
  v.file_name = "movie.mp4";
  v.url = "http://127.0.0.1:9/movie.mp4";
  v.status = eng::DownloadStatus::Downloading;
  return v;
}

// ---- fill ----

TEST(ProgressFill, TextsFromTheView) {
  core_application();
  set_active_language("en");
  struct Case {
    const char *name;
    std::function<void(eng::DownloadView &)> change;
    const char *property;
    QVariant expected;
  };
  const Case cases[] = {
      {"1023 bytes", [](auto &v) { v.total_size = 1023; }, "size_text", "1023 B"},
      {"1024 bytes", [](auto &v) { v.total_size = 1024; }, "size_text", "1.00 KB"},
      {"1536 bytes", [](auto &v) { v.total_size = 1536; }, "size_text", "1.50 KB"},
      {"no total", [](auto &) {}, "size_text", "Unknown"},
      {"no total, percent", [](auto &v) { v.downloaded = 500; }, "percent_text", "0%"},
      {"parts",
       [](auto &v) {
         v.downloaded = 12 << 20;
         v.parts_total = 40;
         v.parts_done = 12;
       },
       "downloaded_text", "12.00 MB (12/40 parts)"},
      {"parts percent",
       [](auto &v) {
         v.parts_total = 40;
         v.parts_done = 12;
       },
       "percent_text", "30%"},
      {"share of the total",
       [](auto &v) {
         v.total_size = 1000;
         v.downloaded = 456;
       },
       "downloaded_text", "456 B (45.60 %)"},
      {"percent is cut, not rounded",
       [](auto &v) {
         v.total_size = 1000;
         v.downloaded = 999;
       },
       "percent_text", "99%"},
      {"complete whatever the counters",
       [](auto &v) {
         v.total_size = 1000;
         v.downloaded = 10;
         v.status = eng::DownloadStatus::Completed;
       },
       "percent_text", "100%"},
      {"speed 0", [](auto &v) { v.speed = 0; }, "transfer_rate_text", "—"},
      {"speed", [](auto &v) { v.speed = 1536.7; }, "transfer_rate_text", "1.50 KB/s"},
      {"upload 0", [](auto &) {}, "upload_rate_text", "0 B/s"},
      {"time 3600", [](auto &v) { v.time_left = 3600; }, "time_left_text", "1h 00m"},
      {"time 61", [](auto &v) { v.time_left = 61; }, "time_left_text", "1m 01s"},
      {"time 59", [](auto &v) { v.time_left = 59; }, "time_left_text", "59s"},
      {"time 0", [](auto &v) { v.time_left = 0; }, "time_left_text", "0s"},
      {"no time", [](auto &) {}, "time_left_text", "—"},
      {"resumable", [](auto &v) { v.resumable = true; }, "resume_capability_text", "Yes"},
      {"not resumable", [](auto &) {}, "resume_capability_text", "No"},
      {"queued", [](auto &v) { v.status = eng::DownloadStatus::Queued; }, "status_code", 0},
      {"connecting", [](auto &v) { v.status = eng::DownloadStatus::Connecting; }, "status_text",
       "Connecting…"},
      {"assembling code", [](auto &v) { v.status = eng::DownloadStatus::Assembling; }, "status_code", 1},
      {"assembling", [](auto &v) { v.status = eng::DownloadStatus::Assembling; }, "status_text",
       "Joining the parts…"},
      {"paused", [](auto &v) { v.status = eng::DownloadStatus::Paused; }, "status_code", 2},
      {"complete", [](auto &v) { v.status = eng::DownloadStatus::Completed; }, "status_code", 3},
      {"failed", [](auto &v) { v.status = eng::DownloadStatus::Failed; }, "status_code", 4},
      {"failed text", [](auto &v) { v.status = eng::DownloadStatus::Failed; }, "status_text", "Error"},
      {"seeding",
       [](auto &v) {
         v.kind = eng::DownloadKind::Torrent;
         v.torrent = true;
       },
       "status_text", "Seeding"},
      {"seeding flag",
       [](auto &v) {
         v.kind = eng::DownloadKind::Torrent;
         v.torrent = true;
       },
       "seeding_text", "Yes"},
      {"torrent peers",
       [](auto &v) {
         v.kind = eng::DownloadKind::Torrent;
         v.peers = 7;
       },
       "peers_text", "7"},
      {"torrent flag", [](auto &v) { v.kind = eng::DownloadKind::Torrent; }, "is_torrent", true},
      {"torrent icon",
       [](auto &v) {
         v.kind = eng::DownloadKind::Torrent;
         v.file_name = "Some.Show";
       },
       "icon_kind", "video"},
      {"file icon", [](auto &v) { v.file_name = "a.zip"; }, "icon_kind", "archive"},
      {"error shown in any status", [](auto &v) { v.error = "HTTP 404"; }, "error_text", "HTTP 404"},
      {"cause only while failed", [](auto &v) { v.error = "HTTP 404"; }, "error_cause", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    eng::DownloadView v = base_view();
    c.change(v);
    ProgressWindow w;
    fill_progress_window(w, v);
    EXPECT_EQ(w.property(c.property), c.expected) << w.property(c.property).toString().toStdString();
  }
  // Title parts and the progress value.
  eng::DownloadView v = base_view();
  v.total_size = 1000;
  v.downloaded = 450;
  ProgressWindow w;
  fill_progress_window(w, v);
  EXPECT_EQ(w.percent_text(), "45%");
  EXPECT_FLOAT_EQ(static_cast<float>(w.progress()), 0.45f);
  EXPECT_EQ(w.file_name(), "movie.mp4");
  EXPECT_EQ(w.address_text(), "http://127.0.0.1:9/movie.mp4");
}

TEST(ProgressFill, FailedDownloadGetsItsCategoryEvenWithoutAMessage) {
  core_application();
  set_active_language("en");
  eng::DownloadView v = base_view();
  v.status = eng::DownloadStatus::Failed;
  ProgressWindow w;
  fill_progress_window(w, v);
  const FailureCategory empty = error_category("");
  EXPECT_EQ(w.error_cause().toStdString(), empty.cause);
  EXPECT_EQ(w.error_advice().toStdString(), empty.advice);
  EXPECT_FALSE(w.error_cause().isEmpty());
  v.error = "HTTP 404 Not Found";
  fill_progress_window(w, v);
  EXPECT_EQ(w.error_cause().toStdString(), error_category("HTTP 404 Not Found").cause);
  // Arabic words come through the translation.
  set_active_language("ar");
  v.status = eng::DownloadStatus::Paused;
  fill_progress_window(w, v);
  EXPECT_EQ(w.status_text().toStdString(), tr("Paused"));
  EXPECT_NE(w.status_text(), "Paused");
  set_active_language("en");
}

// ---- connection rows ----

TEST(ProgressConnections, RowsFromTheSegmentList) {
  core_application();
  set_active_language("en");
  eng::DownloadView v = base_view();
  v.segments = {seg(600, 1000, 1000), seg(0, 300, 300, true), seg(300, 450, 600, true),
                seg(1000, 1000, 1000)};
  auto rows = build_connection_rows(v, nullptr);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].number_text, "1");
  EXPECT_EQ(rows[0].state_text, "Finished"); // position at its end, even while active
  EXPECT_FALSE(rows[0].active);
  EXPECT_EQ(rows[1].state_text, "Receiving data…");
  EXPECT_TRUE(rows[1].active);
  EXPECT_EQ(rows[1].downloaded_text, "150 B");
  EXPECT_FLOAT_EQ(static_cast<float>(rows[1].start_fraction), 0.3f);
  EXPECT_FLOAT_EQ(static_cast<float>(rows[1].end_fraction), 0.45f);
  EXPECT_FLOAT_EQ(static_cast<float>(rows[2].start_fraction), 0.6f);
  EXPECT_EQ(rows[3].number_text, "4");
  EXPECT_EQ(rows[3].end_fraction, 1.0);

  // Not running: every unfinished connection waits.
  for (auto status :
       {eng::DownloadStatus::Paused, eng::DownloadStatus::Queued, eng::DownloadStatus::Failed}) {
    v.status = status;
    rows = build_connection_rows(v, nullptr);
    EXPECT_EQ(rows[1].state_text, "Waiting");
    EXPECT_FALSE(rows[1].active);
  }
  v.status = eng::DownloadStatus::Downloading;
  // An open end does not count for the total; with only open ends there are no rows.
  v.segments = {seg(0, 100, 400, true), seg(400, 500, open_end, true)};
  rows = build_connection_rows(v, nullptr);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].start_fraction, 1.0);
  v.segments = {seg(0, 100, open_end, true)};
  EXPECT_TRUE(build_connection_rows(v, nullptr).empty());
  v.segments.clear();
  EXPECT_TRUE(build_connection_rows(v, nullptr).empty());
  // A position before its start counts as nothing received.
  v.segments = {seg(100, 50, 200)};
  EXPECT_EQ(build_connection_rows(v, nullptr)[0].downloaded_text, "0 B");
  // The speed of a receiving connection only.
  v.segments = {seg(0, 100, 400, true), seg(400, 500, 800, false)};
  const std::unordered_map<std::uint64_t, double> speeds{{0, 2048.0}, {400, 4096.0}};
  rows = build_connection_rows(v, &speeds);
  EXPECT_EQ(rows[0].speed_text, "2.00 KB/s");
  EXPECT_EQ(rows[1].speed_text, "");
}

TEST(ProgressConnections, ARefreshRewritesOnlyChangedRows) {
  core_application();
  eng::DownloadView v = base_view();
  v.segments = {seg(0, 10, 100, true), seg(100, 150, 200, true), seg(200, 200, 300, true)};
  ProgressWindow w;
  auto *model = w.connection_rows();
  QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
  fill_progress_window(w, v);
  EXPECT_EQ(model->count(), 3);
  EXPECT_EQ(inserted.count(), 1);
  fill_progress_window(w, v);
  EXPECT_EQ(changed.count(), 0);
  v.segments[1].pos = 160;
  fill_progress_window(w, v);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
  EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
  EXPECT_EQ(reset.count(), 0);
  v.segments.push_back(seg(300, 300, 400, true));
  fill_progress_window(w, v);
  EXPECT_EQ(model->count(), 4);
}

TEST(ProgressConnections, SpeedOverTheLastSecond) {
  using Clock = ConnectionSpeeds::Clock;
  ConnectionSpeeds speeds;
  const Clock::time_point t0{};
  EXPECT_TRUE(speeds.update({seg(0, 0, 10000)}, t0).empty());
  auto s = speeds.update({seg(0, 1000, 10000)}, t0 + 500ms);
  EXPECT_DOUBLE_EQ(s.at(0), 2000.0);
  s = speeds.update({seg(0, 2000, 10000)}, t0 + 1000ms);
  EXPECT_DOUBLE_EQ(s.at(0), 2000.0);
  // Older samples fall out of the window.
  s = speeds.update({seg(0, 2000, 10000)}, t0 + 2500ms);
  EXPECT_DOUBLE_EQ(s.at(0), 0.0);
  // A range fetched again starts a new history; a segment gone is forgotten.
  s = speeds.update({seg(0, 100, 10000), seg(5000, 5000, 10000)}, t0 + 2600ms);
  EXPECT_EQ(s.count(0), 0u);
  EXPECT_EQ(s.count(5000), 0u);
}

// ---- the windows and their commands, with a real engine ----

struct FakeWindow : ProgressWindowHandle {
  struct Log {
    int shows = 0, hides = 0, minimizes = 0, raises = 0, destroyed = 0;
  };
  std::shared_ptr<Log> log;
  explicit FakeWindow(std::shared_ptr<Log> l) : log(std::move(l)) {}
  ~FakeWindow() override { ++log->destroyed; }
  void show() override { ++log->shows; }
  void hide() override { ++log->hides; }
  void minimize() override { ++log->minimizes; }
  void raise() override { ++log->raises; }
};

class ProgressWindowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    core_application();
    set_active_language("en");
    dir = yorv::test::make_temp_dir("progress-windows");
    std::filesystem::create_directories(dir / "web");
    body = yorv::test::pattern_bytes(4 << 20, 3);
    std::ofstream(dir / "web" / "big.bin", std::ios::binary) << body;
    web = std::make_unique<yorv::test::FaultServer>(dir / "web");
    runtime = std::make_shared<eng::Runtime>();
    eng::EngineHooks hooks;
    hooks.start_loop = false;
    auto saves = settings_saves;
    hooks.save_settings = [saves](const eng::Settings &s, const std::filesystem::path &p) {
      ++*saves;
      return eng::save_settings(s, p);
    };
    auto e = eng::engine_new(runtime, dir / "data", hooks);
    ASSERT_TRUE(e) << e.error().error.message;
    engine = *e;
    auto s = eng::engine_settings(*engine);
    s.download_dir = dir / "files";
    s.category_folders = false;
    ASSERT_TRUE(eng::engine_set_settings(engine, s));
    *settings_saves = 0;
    windows = std::make_unique<ProgressWindows>(engine, ports());
  }
  void TearDown() override {
    windows.reset();
    if (engine) {
      eng::engine_stop(engine);
      eng::pause_all(*engine);
    }
    engine.reset();
    runtime->shutdown(std::chrono::milliseconds(2000));
    web.reset();
    std::filesystem::remove_all(dir);
  }
  ProgressPorts ports() {
    ProgressPorts p;
    p.make_window = [this](ProgressWindow &) -> std::unique_ptr<ProgressWindowHandle> {
      if (window_fails)
        return nullptr;
      return std::make_unique<FakeWindow>(log);
    };
    p.run_later = [this](int ms, std::function<void()> fn) { later.emplace_back(ms, std::move(fn)); };
    p.set_clipboard = [this](const std::string &text) -> std::optional<std::string> {
      clipboard.push_back(text);
      return clipboard_failure;
    };
    p.show_message = [this](const std::string &text) { messages.push_back(text); };
    p.open_download_folder = [this](const eng::DownloadView &v) { folders.push_back(v.id); };
    p.refresh_main_window = [this] { ++refreshes; };
    return p;
  }
  // Runs the timers asked for so far (those of one delay only, when given).
  void run_timers(std::optional<int> only = std::nullopt) {
    auto due = std::move(later);
    later.clear();
    for (auto &[ms, fn] : due) {
      if (only && ms != *only)
        later.emplace_back(ms, std::move(fn));
      else
        fn();
    }
  }
  std::uint64_t add(const std::string &query, bool start = true) {
    eng::NewDownloadRequest r;
    r.url = web->url("/big.bin" + query);
    r.file_name = "big.bin";
    r.start = start;
    return eng::add_downloads(engine, std::move(r));
  }
  eng::DownloadView view(std::uint64_t id) { return *eng::get_download_view(*engine, id); }
  bool wait_status(std::uint64_t id, eng::DownloadStatus status, std::chrono::milliseconds limit = 20s) {
    return yorv::test::wait_until(
        [&] {
          auto v = eng::get_download_view(*engine, id);
          return v && v->status == status;
        },
        limit, 5ms);
  }

  std::filesystem::path dir;
  std::string body;
  std::unique_ptr<yorv::test::FaultServer> web;
  eng::RuntimeHandle runtime;
  eng::EngineHandle engine;
  std::shared_ptr<int> settings_saves = std::make_shared<int>(0);
  std::unique_ptr<ProgressWindows> windows;
  std::shared_ptr<FakeWindow::Log> log = std::make_shared<FakeWindow::Log>();
  std::vector<std::pair<int, std::function<void()>>> later;
  std::vector<std::string> clipboard, messages;
  std::optional<std::string> clipboard_failure;
  std::vector<std::uint64_t> folders;
  int refreshes = 0;
  bool window_fails = false;
};

TEST_F(ProgressWindowsTest, OpensOnceWithTheDownloadsValues) {
  const auto id = add("", false);
  eng::set_download_speed_limit(*engine, id, true, 2000000);
  eng::set_on_complete_action(*engine, id, eng::AfterDoneAction::Shutdown);
  auto s = eng::engine_settings(*engine);
  s.show_complete_dialog = false;
  s.force_shutdown = true;
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  windows->open(id);
  ProgressWindow *w = windows->view_of(id);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->speed_limit_on());
  EXPECT_EQ(w->speed_limit_kbps(), 1000000);
  EXPECT_EQ(w->on_complete_action(), 1);
  EXPECT_FALSE(w->show_complete_dialog());
  EXPECT_TRUE(w->force_shutdown());
  EXPECT_EQ(w->file_name(), "big.bin");
  EXPECT_EQ(w->status_code(), 2); // added without starting: paused
  EXPECT_EQ(log->shows, 1);
  EXPECT_TRUE(w->keep_on_top());
  // A second open fills and shows the same window and does not set keep-on-top again.
  run_timers(800);
  EXPECT_FALSE(w->keep_on_top());
  windows->open(id);
  EXPECT_EQ(windows->view_of(id), w);
  EXPECT_EQ(log->shows, 2);
  EXPECT_FALSE(w->keep_on_top());
  EXPECT_EQ(windows->open_ids(), std::vector<std::uint64_t>{id});

  // A download without its own limit opens with 500 and the box off; each action by the one table.
  const auto other = add("?other=1", false);
  const std::pair<eng::AfterDoneAction, int> actions[] = {{eng::AfterDoneAction::Nothing, 0},
                                                          {eng::AfterDoneAction::Exit, 3},
                                                          {eng::AfterDoneAction::Sleep, 2},
                                                          {eng::AfterDoneAction::Shutdown, 1},
                                                          {eng::AfterDoneAction::Hibernate, 4}};
  for (const auto &[action, index] : actions) {
    eng::set_on_complete_action(*engine, other, action);
    windows->open(other);
    EXPECT_EQ(windows->view_of(other)->on_complete_action(), index);
    EXPECT_FALSE(windows->view_of(other)->speed_limit_on());
    EXPECT_EQ(windows->view_of(other)->speed_limit_kbps(), 500);
    windows->close(other);
    run_timers();
  }
  // Unknown downloads open nothing; a failed window system leaves nothing in the table.
  windows->open(999999);
  EXPECT_EQ(windows->open_ids(), std::vector<std::uint64_t>{id});
  window_fails = true;
  windows->open(other);
  EXPECT_EQ(windows->view_of(other), nullptr);
}

TEST_F(ProgressWindowsTest, LimitFloorAndSwitch) {
  const auto id = add("", false);
  windows->open(id);
  ProgressWindow *w = windows->view_of(id);
  ASSERT_TRUE(w);
  struct Case {
    bool on;
    int kb;
    std::optional<std::uint64_t> stored;
  };
  for (const Case c : {Case{true, 0, 1}, Case{true, 1, 1}, Case{true, -5, 1}, Case{true, 2, 2},
                       Case{true, 1024, 1024}, Case{false, 1024, std::nullopt}}) {
    SCOPED_TRACE(std::to_string(c.kb) + (c.on ? " on" : " off"));
    w->write_speed_limit_on(c.on);
    w->write_speed_limit_kbps(c.kb);
    emit w->limit_changed();
    EXPECT_EQ(view(id).speed_limit_kb, c.stored);
  }
}

TEST_F(ProgressWindowsTest, CompletionOptionsStoredOnlyWhenChanged) {
  const auto id = add("", false);
  windows->open(id);
  ProgressWindow *w = windows->view_of(id);
  ASSERT_TRUE(w);
  const eng::AfterDoneAction expected[] = {eng::AfterDoneAction::Nothing, eng::AfterDoneAction::Shutdown,
                                           eng::AfterDoneAction::Sleep, eng::AfterDoneAction::Exit,
                                           eng::AfterDoneAction::Hibernate};
  for (int index = 0; index < 5; ++index) {
    w->write_on_complete_action(index);
    emit w->completion_changed();
    EXPECT_EQ(view(id).on_complete, expected[index]) << index;
  }
  w->write_on_complete_action(7);
  emit w->completion_changed();
  EXPECT_EQ(view(id).on_complete, eng::AfterDoneAction::Nothing);
  // The choice alone leaves the settings file untouched.
  EXPECT_EQ(*settings_saves, 0);
  // A box that differs from the settings stores both.
  w->write_show_complete_dialog(false);
  emit w->completion_changed();
  EXPECT_EQ(*settings_saves, 1);
  EXPECT_FALSE(eng::engine_settings(*engine).show_complete_dialog);
  w->write_force_shutdown(true);
  emit w->completion_changed();
  EXPECT_EQ(*settings_saves, 2);
  EXPECT_TRUE(eng::engine_settings(*engine).force_shutdown);
  emit w->completion_changed();
  EXPECT_EQ(*settings_saves, 2);
  EXPECT_TRUE(messages.empty());
}

TEST_F(ProgressWindowsTest, ErrorReport) {
  // A failed download against the test server.
  eng::NewDownloadRequest r;
  r.url = web->url("/missing.bin?status=404");
  r.file_name = "missing.bin";
  const auto id = eng::add_downloads(engine, std::move(r));
  ASSERT_TRUE(wait_status(id, eng::DownloadStatus::Failed));
  windows->open(id);
  ProgressWindow *w = windows->view_of(id);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->status_code(), 4);
  const eng::DownloadView v = view(id);
  ASSERT_TRUE(v.error);
  emit w->copy_error_clicked();
  ASSERT_EQ(clipboard.size(), 1u);
  const FailureCategory c = error_category(*v.error);
  EXPECT_EQ(clipboard[0], "Yorv Download error\n" + c.cause + "\n" + c.advice +
                              "\n\nFile: missing.bin\nURL: " + v.url + "\nSave path: " + v.path.string() +
                              "\n\nDetails:\n" + *v.error);
  EXPECT_EQ(messages, std::vector<std::string>{"Error details copied to the clipboard."});
  // A clipboard that fails is reported with its reason.
  clipboard_failure = "held by another party";
  emit w->copy_error_clicked();
  EXPECT_EQ(messages.back(), "Could not copy the error details:\n\nheld by another party");

  // Without an error text, and a login in the address that never reaches the clipboard.
  eng::DownloadView bare = base_view();
  bare.url = "https://user:secret@files.example:8443/a.zip?x=1";
  bare.file_name = "a.zip";
  bare.path = "/tmp/a.zip";
  const FailureCategory none = error_category("No error details were provided.");
  EXPECT_EQ(error_report(bare), "Yorv Download error\n" + none.cause + "\n" + none.advice +
                                    "\n\nFile: a.zip\nURL: https://files.example:8443/a.zip?x=1\nSave path: "
                                    "/tmp/a.zip\n\nDetails:\nNo error details were provided.");
  bare.error = "could not reach http://me:pw@host/x";
  EXPECT_EQ(error_report(bare).find("pw@"), std::string::npos);

  // Retry resumes and refreshes the list; the folder opens for a download that still exists.
  emit w->open_folder_clicked();
  EXPECT_EQ(folders, std::vector<std::uint64_t>{id});
  emit w->retry_clicked();
  EXPECT_EQ(refreshes, 1);
  EXPECT_NE(view(id).status, eng::DownloadStatus::Failed);
}

TEST_F(ProgressWindowsTest, PauseResumeCancelAndClose) {
  // Throttled so that it runs while the window works on it.
  const auto id = add("?throttle=200000");
  ASSERT_TRUE(wait_status(id, eng::DownloadStatus::Downloading));
  windows->open(id);
  ProgressWindow *w = windows->view_of(id);
  ASSERT_TRUE(w);
  // The live segment list shows in the rows once the transfer has split the file.
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        windows->poll();
        return w->connection_rows()->count() >= 2 && w->status_code() == 1;
      },
      20s, 20ms));
  emit w->pause_clicked();
  EXPECT_EQ(view(id).status, eng::DownloadStatus::Paused);
  windows->poll();
  EXPECT_EQ(w->status_code(), 2);
  for (const auto &row : w->connection_rows()->rows())
    EXPECT_FALSE(row.active);
  emit w->resume_clicked();
  EXPECT_NE(view(id).status, eng::DownloadStatus::Paused);
  ASSERT_TRUE(wait_status(id, eng::DownloadStatus::Downloading));

  // Close leaves the download running; the window goes after its 1 ms timer.
  emit w->close_clicked();
  EXPECT_EQ(log->hides, 1);
  EXPECT_EQ(windows->view_of(id), nullptr);
  run_timers(1);
  EXPECT_EQ(log->destroyed, 1);
  EXPECT_TRUE(windows->open_ids().empty());
  EXPECT_EQ(view(id).status, eng::DownloadStatus::Downloading);

  // Cancel pauses before the window goes.
  windows->open(id);
  w = windows->view_of(id);
  ASSERT_TRUE(w);
  emit w->cancel_clicked();
  EXPECT_EQ(view(id).status, eng::DownloadStatus::Paused);
  EXPECT_EQ(windows->view_of(id), nullptr);
  // Opened again before the removal: a new window, and the old removal leaves it alone.
  windows->open(id);
  ProgressWindow *again = windows->view_of(id);
  ASSERT_TRUE(again);
  run_timers();
  EXPECT_EQ(windows->view_of(id), again);

  // The title bar's close request goes the same way.
  emit again->close_requested();
  run_timers(1);
  EXPECT_TRUE(windows->open_ids().empty());
}

TEST_F(ProgressWindowsTest, PollClosesGoneAndCompletedDownloads) {
  const auto done = add("");
  const auto gone = add("?gone=1", false);
  windows->open(done);
  windows->open(gone);
  ASSERT_EQ(windows->open_ids().size(), 2u);
  eng::remove_download(engine, gone, false);
  ASSERT_TRUE(wait_status(done, eng::DownloadStatus::Completed, 30s));
  windows->poll();
  run_timers(1);
  EXPECT_TRUE(windows->open_ids().empty());
  EXPECT_EQ(eng::sha256_file(dir / "files" / "big.bin").value_or("none"),
            eng::sha256_file(dir / "web" / "big.bin").value_or("other"));
}

// Raising the main window puts it over the progress windows; they are brought back over it, all but
// one that is closing.
TEST_F(ProgressWindowsTest, OpenWindowsComeBackForward) {
  const auto kept = add("", false);
  const auto closing = add("?other=1", false);
  windows->open(kept);
  windows->open(closing);
  windows->close(closing);
  windows->raise_shown();
  EXPECT_EQ(log->raises, 1);
  run_timers();
  windows->raise_shown();
  EXPECT_EQ(log->raises, 2);
}

TEST_F(ProgressWindowsTest, ProgressModeOfNewDownloads) {
  const auto id = add("", false);
  struct Case {
    std::uint32_t mode;
    bool opened;
    int minimizes;
  };
  for (const Case c : {Case{0, true, 0}, Case{1, true, 1}, Case{2, false, 0}, Case{9, false, 0}}) {
    SCOPED_TRACE(c.mode);
    auto s = eng::engine_settings(*engine);
    s.progress_mode = c.mode;
    ASSERT_TRUE(eng::engine_set_settings(engine, s));
    log->minimizes = 0;
    windows->show(id);
    EXPECT_EQ(windows->view_of(id) != nullptr, c.opened);
    EXPECT_EQ(log->minimizes, c.minimizes);
    windows->close(id);
    run_timers();
  }
  // An explicit open ignores the mode.
  windows->open(id);
  EXPECT_TRUE(windows->view_of(id));
}

} // namespace
