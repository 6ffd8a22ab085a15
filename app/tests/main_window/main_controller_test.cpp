#include "main_controller.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>

#include "add_ops.h"
#include "download_run.h"
#include "event_pump.h"
#include "held_file.h"
#include "i18n.h"
#include "new_download_flow.h"
#include "private_home.h"
#include "queue_ops.h"
#include "remove_ops.h"
#include "runtime.h"
#include "settings_ops.h"
#include "small_disk.h"
#include "state_ops.h"
#include "test_processes.h"
#include "test_support.h"
#include "workers.h"

using namespace yorv::app;
namespace eng = yorv::engine;
using namespace std::chrono_literals;

namespace {

using yorv::app::test::core_application;

// Transfers that run until stopped, unless the test has set their outcome.
struct FakeRuns {
  std::mutex mutex;
  std::map<std::uint64_t, eng::Status> outcomes;
  std::map<std::uint64_t, int> starts; // how many times each download was started
  std::set<std::uint64_t> unstoppable; // real transfers that finish even when stopped
  void started(std::uint64_t id) {
    std::lock_guard lock(mutex);
    ++starts[id];
  }
  int starts_of(std::uint64_t id) {
    std::lock_guard lock(mutex);
    return starts[id];
  }
  void set(std::uint64_t id, eng::Status s) {
    std::lock_guard lock(mutex);
    outcomes[id] = std::move(s);
  }
  std::optional<eng::Status> take(std::uint64_t id) {
    std::lock_guard lock(mutex);
    auto it = outcomes.find(id);
    if (it == outcomes.end())
      return std::nullopt;
    auto s = it->second;
    outcomes.erase(it);
    return s;
  }
};

asio::awaitable<eng::Status> fake_run(std::shared_ptr<FakeRuns> runs, std::uint64_t id,
                                      eng::CancelToken token) {
  runs->started(id);
  for (;;) {
    if (auto s = runs->take(id))
      co_return *s;
    eng::Status slept = co_await eng::sleep_for(2ms, token);
    if (!slept)
      co_return slept;
  }
}

// Everything the controller asked of the desktop and of other windows.
struct Record {
  std::vector<std::string> messages, opened, sounds, clipboard_set, new_downloads;
  std::vector<std::uint64_t> complete_dialogs, progress_windows;
  std::vector<std::uint8_t> countdowns;
  std::vector<int> themes;
  std::vector<std::string> languages;
  std::vector<std::pair<std::filesystem::path, std::function<void(bool)>>> scans;
  int quits = 0;
  bool box_open = false;
  bool answer = true;
  bool countdown_shown = true;
  std::string clipboard;
  std::optional<std::uint64_t> probe;
  std::string save_to; // the save chooser's answer
  std::vector<std::pair<std::string, std::string>> save_asked;
};

class MainControllerTest : public ::testing::Test {
protected:
  void SetUp() override {
    core_application();
    set_active_language("en");
    dir = yorv::test::make_temp_dir("main-controller");
    runtime = std::make_shared<eng::Runtime>();
    runs = std::make_shared<FakeRuns>();
    eng::EngineHooks hooks;
    auto r = runs;
    hooks.run = [r](eng::EngineHandle e, std::uint64_t id, eng::CancelToken token) {
      bool real = false;
      {
        std::lock_guard lock(r->mutex);
        real = r->unstoppable.count(id) > 0;
      }
      if (!real)
        return fake_run(r, id, std::move(token));
      r->started(id);
      return eng::run_download(std::move(e), id, eng::CancelToken());
    };
    hooks.start_loop = false;
    hooks.delete_first_wait = 1ms;
    hooks.delete_retry_wait = 1ms;
    auto e = eng::engine_new(runtime, dir / "data", hooks);
    ASSERT_TRUE(e) << e.error().error.message;
    engine = *e;
    auto s = eng::engine_settings(*engine);
    s.download_dir = dir / "files";
    s.category_folders = false;
    ASSERT_TRUE(eng::engine_set_settings(engine, s));
    controller = std::make_unique<MainController>(view, engine, ports(), openers());
  }

  void TearDown() override {
    controller.reset();
    if (engine) {
      eng::engine_stop(engine);
      eng::pause_all(*engine);
    }
    engine.reset();
    runtime->shutdown(std::chrono::milliseconds(2000));
    std::filesystem::remove_all(dir);
  }

  MainPorts ports() {
    MainPorts p;
    p.show_message = [this](const std::string &t) { rec.messages.push_back(t); };
    p.ask_ok_cancel = [this](const std::string &, const std::string &) { return rec.answer; };
    p.ask_yes_no = [this](const std::string &) { return rec.answer; };
    p.message_box_open = [this] { return rec.box_open; };
    p.open_path = [this](const std::string &t) { rec.opened.push_back(t); };
    p.open_folder = [this](const std::string &t) { rec.opened.push_back(t); };
    p.play_sound = [this](const std::string &t) { rec.sounds.push_back(t); };
    p.clipboard_text = [this] { return rec.clipboard; };
    p.set_clipboard = [this](const std::string &t) { rec.clipboard_set.push_back(t); };
    p.scan_file = [this](const std::filesystem::path &path, const eng::Settings &,
                         std::function<void(bool)> done) { rec.scans.emplace_back(path, std::move(done)); };
    p.run_later = [](int, std::function<void()> fn) { fn(); };
    p.quit = [this] { ++rec.quits; };
    p.apply_theme = [this](int t) { rec.themes.push_back(t); };
    p.apply_language = [this](const std::string &c) { rec.languages.push_back(c); };
    p.choose_save_path = [this](const std::string &folder, const std::string &name) {
      rec.save_asked.emplace_back(folder, name);
      return rec.save_to;
    };
    return p;
  }

  DialogOpeners openers() {
    DialogOpeners o;
    o.new_download = [this](const std::string &a, const eng::RequestHeaders &, const AddRequest *) {
      rec.new_downloads.push_back(a);
    };
    o.download_complete = [this](std::uint64_t id) { rec.complete_dialogs.push_back(id); };
    o.show_progress_window = [this](std::uint64_t id) { rec.progress_windows.push_back(id); };
    o.countdown = [this](std::uint8_t a) {
      rec.countdowns.push_back(a);
      return rec.countdown_shown;
    };
    o.probe_download_id = [this] { return rec.probe; };
    return o;
  }

  std::uint64_t add(const std::string &name, bool start = false) {
    eng::NewDownloadRequest r;
    r.url = "http://127.0.0.1:9/" + name;
    r.file_name = name;
    r.start = start;
    return eng::add_downloads(engine, std::move(r));
  }

  eng::DownloadStatus status_of(std::uint64_t id) { return eng::get_download_view(*engine, id)->status; }
  bool running_now(std::uint64_t id) {
    const auto s = status_of(id);
    return s == eng::DownloadStatus::Connecting || s == eng::DownloadStatus::Downloading ||
           s == eng::DownloadStatus::Assembling;
  }

  // Lets a download finish with `outcome` and waits for the engine to record it.
  void finish(std::uint64_t id, eng::Status outcome, eng::DownloadStatus expected) {
    runs->set(id, std::move(outcome));
    eng::resume_download(engine, id);
    ASSERT_TRUE(yorv::test::wait_until([&] {
      eng::engine_tick(engine);
      return status_of(id) == expected;
    }));
  }

  std::vector<std::uint64_t> row_ids() {
    std::vector<std::uint64_t> ids;
    for (const auto &row : view.rows()->rows())
      ids.push_back(static_cast<std::uint64_t>(row.id));
    return ids;
  }

  std::filesystem::path dir;
  eng::RuntimeHandle runtime;
  eng::EngineHandle engine;
  std::shared_ptr<FakeRuns> runs;
  MainWindow view;
  Record rec;
  std::unique_ptr<MainController> controller;
};

// Each callback of the view object, driven as the window raises it, and its effect.
TEST_F(MainControllerTest, CallbacksReachTheEngineAndTheModel) {
  const auto alpha = add("alpha.zip");
  const auto beta = add("beta.iso");
  const auto gamma = add("gamma.mp4");
  controller->refresh();
  ASSERT_EQ(view.rows()->count(), 3);

  struct Step {
    const char *name;
    std::function<void()> act;
    std::function<void()> check;
  };
  const Step steps[] = {
      {"add with a link on the clipboard",
       [&] {
         rec.clipboard = "http://127.0.0.1:8/file.zip";
         emit view.add_download();
       },
       [&] { EXPECT_EQ(rec.new_downloads.back(), "http://127.0.0.1:8/file.zip"); }},
      {"add with prose on the clipboard",
       [&] {
         rec.clipboard = "just some words";
         emit view.add_download();
       },
       [&] { EXPECT_EQ(rec.new_downloads.back(), ""); }},
      {"paste box", [&] { emit view.paste_box_submitted("http://127.0.0.1:8/p.zip"); },
       [&] { EXPECT_EQ(rec.new_downloads.back(), "http://127.0.0.1:8/p.zip"); }},
      {"row click selects one", [&] { emit view.row_clicked(static_cast<qint64>(beta), false, false); },
       [&] {
         EXPECT_EQ(controller->selection(), std::vector<std::uint64_t>{beta});
         EXPECT_EQ(view.current_row(), static_cast<qint64>(beta));
         EXPECT_EQ(view.selected_count(), 1);
         EXPECT_TRUE(view.can_resume());
         EXPECT_FALSE(view.can_stop());
       }},
      {"resume", [&] { emit view.resume_selected(static_cast<qint64>(beta)); },
       [&] {
         EXPECT_NE(status_of(beta), eng::DownloadStatus::Paused);
         EXPECT_EQ(rec.progress_windows, std::vector<std::uint64_t>{beta});
         EXPECT_TRUE(view.can_stop());
       }},
      {"stop", [&] { emit view.stop_selected(static_cast<qint64>(beta)); },
       [&] { EXPECT_EQ(status_of(beta), eng::DownloadStatus::Paused); }},
      {"ctrl click adds", [&] { emit view.row_clicked(static_cast<qint64>(alpha), true, false); },
       [&] {
         EXPECT_EQ(controller->selection(), (std::vector<std::uint64_t>{beta, alpha}));
       }},
      {"select all", [&] { emit view.select_all(); },
       [&] {
         EXPECT_EQ(view.selected_count(), 3);
         EXPECT_EQ(view.current_row(), static_cast<qint64>(controller->view_ids().back()));
         for (const auto &row : view.rows()->rows())
           EXPECT_TRUE(row.selected);
       }},
      {"resume several opens no progress window",
       [&] {
         rec.progress_windows.clear();
         emit view.resume_selected(static_cast<qint64>(alpha));
       },
       [&] {
         EXPECT_NE(status_of(alpha), eng::DownloadStatus::Paused);
         EXPECT_NE(status_of(gamma), eng::DownloadStatus::Paused);
         EXPECT_TRUE(rec.progress_windows.empty());
       }},
      {"stop all", [&] { emit view.stop_all(); },
       [&] {
         for (auto id : {alpha, beta, gamma})
           EXPECT_EQ(status_of(id), eng::DownloadStatus::Paused);
       }},
      // The list turns at once; the choice is saved beside the window.
      {"sort by name, ascending first", [&] { emit view.sort_by("name"); },
       [&] {
         EXPECT_TRUE(yorv::test::wait_until([&] { return eng::engine_settings(*engine).sort_by == "name"; }));
         EXPECT_FALSE(eng::engine_settings(*engine).sort_desc);
         EXPECT_EQ(view.sort_key(), "name");
         EXPECT_FALSE(view.sort_descending());
         EXPECT_EQ(row_ids(), (std::vector<std::uint64_t>{alpha, beta, gamma}));
       }},
      {"sort by name again turns it round", [&] { emit view.sort_by("name"); },
       [&] {
         EXPECT_TRUE(view.sort_descending());
         EXPECT_EQ(row_ids(), (std::vector<std::uint64_t>{gamma, beta, alpha}));
       }},
      {"sort by size starts descending", [&] { emit view.sort_by("size"); },
       [&] {
         EXPECT_TRUE(view.sort_descending());
         EXPECT_TRUE(yorv::test::wait_until([&] {
           const eng::Settings s = eng::engine_settings(*engine);
           return s.sort_by == "size" && s.sort_desc;
         }));
       }},
      {"filter",
       [&] {
         view.write_filter_text("BETA");
         emit view.filter_edited();
       },
       [&] { EXPECT_EQ(row_ids(), std::vector<std::uint64_t>{beta}); }},
      {"filter cleared",
       [&] {
         view.write_filter_text("");
         emit view.filter_edited();
       },
       [&] { EXPECT_EQ(view.rows()->count(), 3); }},
      {"side bar: finished",
       [&] {
         view.write_sidebar_key("finished");
         emit view.sidebar_selected("finished");
       },
       [&] { EXPECT_EQ(view.rows()->count(), 0); }},
      {"side bar: all",
       [&] {
         view.write_sidebar_key("all");
         emit view.sidebar_selected("all");
       },
       [&] { EXPECT_EQ(view.rows()->count(), 3); }},
      {"theme", [&] { emit view.set_theme(2); },
       [&] {
         EXPECT_EQ(eng::engine_settings(*engine).theme, 2u);
         EXPECT_EQ(view.theme(), 2);
         EXPECT_EQ(rec.themes.back(), 2);
       }},
      {"theme out of range", [&] { emit view.set_theme(9); }, [&] { EXPECT_EQ(view.theme(), 3); }},
      {"language Arabic", [&] { emit view.set_language("ar"); },
       [&] {
         EXPECT_EQ(eng::engine_settings(*engine).language, "ar");
         EXPECT_EQ(view.language(), "ar");
         EXPECT_TRUE(arabic_active());
         EXPECT_EQ(rec.languages.back(), "ar");
       }},
      {"language English", [&] { emit view.set_language("en"); },
       [&] {
         EXPECT_FALSE(arabic_active());
         EXPECT_EQ(view.status_text().toStdString(), "Ready  ·  3 files in the list");
       }},
      {"limiter", [&] { emit view.toggle_limiter(); },
       [&] {
         EXPECT_TRUE(eng::engine_settings(*engine).speed_limit_on);
         EXPECT_EQ(eng::engine_settings(*engine).speed_limit_kb, 500u);
         EXPECT_TRUE(view.limiter_on());
         EXPECT_EQ(view.limiter_text().toStdString(), "Speed limiter: on (500 KB/s)");
       }},
      {"small toolbar", [&] { emit view.set_toolbar_small(true); },
       [&] {
         EXPECT_TRUE(view.toolbar_small());
         EXPECT_TRUE(eng::engine_settings(*engine).toolbar_small);
       }},
      {"hide categories", [&] { emit view.toggle_categories(); },
       [&] {
         EXPECT_TRUE(view.hide_categories());
         EXPECT_TRUE(eng::engine_settings(*engine).hide_categories);
       }},
      {"delete from the list, answered Cancel",
       [&] {
         rec.answer = false;
         emit view.row_clicked(static_cast<qint64>(gamma), false, false);
         emit view.delete_selected(static_cast<qint64>(gamma));
       },
       [&] { EXPECT_TRUE(eng::get_download_view(*engine, gamma).has_value()); }},
      {"delete from the list, answered OK",
       [&] {
         rec.answer = true;
         emit view.delete_selected(static_cast<qint64>(gamma));
       },
       [&] {
         EXPECT_FALSE(eng::get_download_view(*engine, gamma).has_value());
         EXPECT_EQ(view.rows()->count(), 2);
         EXPECT_EQ(view.current_row(), -1);
         EXPECT_TRUE(controller->selection().empty());
       }},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    step.check();
  }
}

// A current download hidden by the filter or the side bar is current no more: the details pane
// empties, and Stop and Delete (which act on the current row) reach nothing the user cannot see.
TEST_F(MainControllerTest, HiddenDownloadIsNotCurrent) {
  struct Hider {
    const char *name;
    std::function<void()> hide, show;
  };
  const Hider hiders[] = {
      {"filter",
       [&] {
         view.write_filter_text("ALPHA");
         emit view.filter_edited();
       },
       [&] {
         view.write_filter_text("");
         emit view.filter_edited();
       }},
      {"side bar",
       [&] {
         view.write_sidebar_key("paused");
         emit view.sidebar_selected("paused");
       },
       [&] {
         view.write_sidebar_key("all");
         emit view.sidebar_selected("all");
       }},
  };
  const auto alpha = add("alpha.zip");
  for (const Hider &h : hiders) {
    for (const bool several : {false, true}) {
      SCOPED_TRACE(std::string(h.name) + (several ? ", two selected" : ", one selected"));
      const auto beta = add("beta.iso", true); // runs until stopped
      ASSERT_TRUE(yorv::test::wait_until([&] { return running_now(beta); }));
      controller->refresh();
      if (several)
        emit view.row_clicked(static_cast<qint64>(alpha), false, false);
      emit view.row_clicked(static_cast<qint64>(beta), several, false);
      ASSERT_EQ(view.current_row(), static_cast<qint64>(beta));
      ASSERT_EQ(view.details()["row_id"].toLongLong(), static_cast<qint64>(beta));
      ASSERT_TRUE(view.can_stop());

      h.hide();
      EXPECT_EQ(row_ids(), std::vector<std::uint64_t>{alpha});
      EXPECT_EQ(view.current_row(), -1);
      EXPECT_TRUE(controller->selection().empty());
      EXPECT_EQ(view.selected_count(), 0);
      EXPECT_FALSE(view.can_stop());
      EXPECT_FALSE(view.can_resume());
      EXPECT_EQ(view.current_status(), -1);
      EXPECT_EQ(view.details()["row_id"].toLongLong(), -1);
      EXPECT_EQ(view.details()["name"].toString(), "");
      for (const auto &row : view.rows()->rows())
        EXPECT_FALSE(row.selected);
      // The toolbar's Stop, the Delete key and the File menu's Remove pass the current row.
      emit view.stop_selected(view.current_row());
      emit view.delete_selected(view.current_row());
      emit view.delete_selected_with_files(view.current_row());
      EXPECT_TRUE(running_now(beta));
      EXPECT_TRUE(eng::get_download_view(*engine, alpha).has_value());

      // Shown again, it stays not current until chosen.
      h.show();
      EXPECT_EQ(view.rows()->count(), 2);
      EXPECT_EQ(view.current_row(), -1);
      EXPECT_EQ(view.details()["row_id"].toLongLong(), -1);
      eng::remove_download(engine, beta, false);
      controller->refresh();
    }
  }
}

// Deleting a finished download keeps or removes its file as asked.
TEST_F(MainControllerTest, DeleteWithAndWithoutFiles) {
  struct Case {
    bool with_files;
    bool file_stays;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    const auto id = add(c.with_files ? "with.bin" : "without.bin");
    finish(id, {}, eng::DownloadStatus::Completed);
    const auto path = eng::get_download_view(*engine, id)->path;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "data";
    controller->refresh();
    if (c.with_files)
      emit view.delete_selected_with_files(static_cast<qint64>(id));
    else
      emit view.delete_selected(static_cast<qint64>(id));
    EXPECT_FALSE(eng::get_download_view(*engine, id).has_value());
    if (c.file_stays) {
      EXPECT_TRUE(std::filesystem::exists(path));
    } else {
      EXPECT_TRUE(yorv::test::wait_until([&] { return !std::filesystem::exists(path); }));
    }
  }
}

// The menu's after-done codes reach the engine as the same action, and come back as the same code.
TEST_F(MainControllerTest, AfterDoneCodes) {
  const std::pair<int, eng::AfterDoneAction> table[] = {
      {0, eng::AfterDoneAction::Nothing},   {1, eng::AfterDoneAction::Shutdown},
      {2, eng::AfterDoneAction::Sleep},     {3, eng::AfterDoneAction::Exit},
      {4, eng::AfterDoneAction::Hibernate},
  };
  for (const auto &[code, action] : table) {
    emit view.set_after_done(code);
    EXPECT_EQ(eng::get_when_done_action(*engine), action) << code;
    view.write_after_done_index(-1);
    controller->refresh();
    EXPECT_EQ(view.after_done_index(), code);
  }
}

// Commands act on download ids, whatever place the rows have.
TEST_F(MainControllerTest, IdsNotPositions) {
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 5; ++i)
    ids.push_back(add("file" + std::to_string(i) + ".zip"));
  controller->refresh(); // newest first
  ASSERT_EQ(row_ids().front(), ids.back());
  emit view.row_clicked(static_cast<qint64>(ids[1]), false, false);
  emit view.row_clicked(static_cast<qint64>(ids[3]), false, true);
  EXPECT_EQ(controller->command_ids(static_cast<qint64>(ids[1])),
            (std::vector<std::uint64_t>{ids[3], ids[2], ids[1]}));
  emit view.row_move_to_queue(static_cast<qint64>(ids[2]), 1);
  for (auto id : {ids[1], ids[2], ids[3]})
    EXPECT_EQ(eng::get_download_view(*engine, id)->queue, std::optional<std::uint64_t>(1));
  // A download outside the selection is acted on alone.
  EXPECT_EQ(controller->command_ids(static_cast<qint64>(ids[0])), std::vector<std::uint64_t>{ids[0]});
}

TEST_F(MainControllerTest, KeyboardMovesAndDrag) {
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 4; ++i)
    ids.push_back(add("k" + std::to_string(i) + ".zip"));
  controller->refresh();
  const auto order = row_ids();
  emit view.move_current(1, false, false); // no current row: the first
  EXPECT_EQ(view.current_row(), static_cast<qint64>(order[0]));
  emit view.move_current(1, true, false); // Ctrl: focus only
  EXPECT_EQ(view.current_row(), static_cast<qint64>(order[1]));
  EXPECT_EQ(controller->selection(), std::vector<std::uint64_t>{order[0]});
  emit view.move_current(2, false, true); // Shift+End: range from the anchor
  EXPECT_EQ(controller->selection(), (std::vector<std::uint64_t>(order.begin(), order.end())));
  emit view.move_current(-2, false, false);
  EXPECT_EQ(controller->selection(), std::vector<std::uint64_t>{order[0]});
  emit view.row_drag_select(static_cast<qint64>(order[1]), 10); // clamped to the end
  EXPECT_EQ(controller->selection(), (std::vector<std::uint64_t>{order[1], order[2], order[3]}));
  emit view.toggle_current_selection(); // the current row was outside the dragged range
  EXPECT_EQ(view.selected_count(), 4);
  emit view.toggle_current_selection();
  EXPECT_EQ(view.selected_count(), 3);
}

// Selected rows that the filter hides are not acted on: they neither enable Stop nor count in the figure.
TEST_F(MainControllerTest, HiddenSelectedRowsNeitherEnableStopNorCount) {
  const auto paused = add("paused.zip");
  const auto running = add("running.txt", true);
  ASSERT_TRUE(yorv::test::wait_until([&] { return running_now(running); }));
  controller->refresh();
  emit view.row_clicked(static_cast<qint64>(running), false, false);
  emit view.row_clicked(static_cast<qint64>(paused), true, false);
  ASSERT_EQ(view.current_row(), static_cast<qint64>(paused));
  EXPECT_EQ(view.selected_count(), 2);
  EXPECT_TRUE(view.can_stop());
  EXPECT_TRUE(view.can_resume());

  view.write_filter_text("zip");
  controller->refresh();
  EXPECT_EQ(controller->view_ids(), std::vector<std::uint64_t>{paused});
  EXPECT_EQ(view.selected_count(), 1);
  EXPECT_FALSE(view.can_stop());
  EXPECT_TRUE(view.can_resume());

  view.write_filter_text("");
  controller->refresh();
  EXPECT_EQ(view.selected_count(), 2);
  EXPECT_TRUE(view.can_stop());

  // The running row alone selected, the paused one current (Ctrl+click on it twice), then the running row
  // hidden by the filter.
  emit view.row_clicked(static_cast<qint64>(running), false, false);
  emit view.row_clicked(static_cast<qint64>(paused), true, false);
  emit view.row_clicked(static_cast<qint64>(paused), true, false);
  ASSERT_EQ(view.current_row(), static_cast<qint64>(paused));
  controller->refresh();
  EXPECT_EQ(view.selected_count(), 1);
  EXPECT_TRUE(view.can_stop());
  EXPECT_FALSE(view.can_resume());
  view.write_filter_text("zip");
  controller->refresh();
  EXPECT_EQ(controller->view_ids(), std::vector<std::uint64_t>{paused});
  EXPECT_EQ(view.selected_count(), 0);
  EXPECT_FALSE(view.can_stop());
  EXPECT_FALSE(view.can_resume());
  view.write_filter_text("");
  controller->refresh();
  EXPECT_EQ(view.selected_count(), 1);
  EXPECT_TRUE(view.can_stop());
}

// A refresh with nothing changed rewrites no row; a changed download rewrites its row only.
TEST_F(MainControllerTest, RefreshTellsChangedRowsOnly) {
  const auto a = add("a.zip");
  add("b.zip");
  controller->refresh();
  int changes = 0, resets = 0;
  QObject::connect(view.rows(), &QAbstractItemModel::dataChanged, [&] { ++changes; });
  QObject::connect(view.rows(), &QAbstractItemModel::modelReset, [&] { ++resets; });
  controller->refresh();
  EXPECT_EQ(changes, 0);
  emit view.row_clicked(static_cast<qint64>(a), false, false);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(resets, 0);
}

// A removal on a full disk frees it, and the window says the disk's message once. Everything runs in a child
// inside a private mount namespace, with a small disk under the data and download folders.
TEST(MainControllerFullDisk, ARemovalSaysTheDisksMessageOnce) {
  const auto dir = yorv::test::make_temp_dir("main-controller-disk");
  auto got = yorv::test::on_small_disk(dir, 2048, [&]() -> std::string {
    core_application();
    set_active_language("en");
    auto runtime = std::make_shared<eng::Runtime>();
    eng::EngineHooks hooks;
    hooks.start_loop = false;
    hooks.delete_first_wait = 1ms;
    hooks.delete_retry_wait = 1ms;
    auto e = eng::engine_new(runtime, dir / "data", hooks);
    if (!e)
      return "no engine";
    auto engine = *e;
    auto s = eng::engine_settings(*engine);
    s.download_dir = dir / "files";
    s.category_folders = false;
    if (!eng::engine_set_settings(engine, s))
      return "no settings";
    std::vector<std::string> messages;
    MainPorts p;
    p.show_message = [&](const std::string &t) { messages.push_back(t); };
    p.message_box_open = [] { return false; };
    MainWindow view;
    std::string out;
    {
      MainController controller(view, engine, p, DialogOpeners{});
      eng::NewDownloadRequest r;
      r.url = "http://127.0.0.1:9/room.bin";
      r.file_name = "room.bin";
      r.start = false;
      const auto id = eng::add_downloads(engine, std::move(r));
      const auto part = dir / "files" / "room.bin.tvpart";
      yorv::test::write_file(part, std::string(512 << 10, 'p'));
      if (!eng::save_download_list_now(*engine))
        out += "the list was not saved first;";
      yorv::test::fill_disk(dir / "files" / ".filler");
      eng::remove_download(engine, id, false);
      const bool gone = yorv::test::wait_until([&] {
        controller.housekeeping_tick();
        return !std::filesystem::exists(part) && !messages.empty() && !eng::removed_names_held(*engine);
      });
      if (!gone)
        out += "the part file stayed or nothing was said;";
      for (int i = 0; i < 3; ++i)
        controller.housekeeping_tick();
      if (messages.size() != 1 || messages[0].find("No space left on device") == std::string::npos) {
        out += "said:";
        for (const auto &m : messages)
          out += " [" + m + "]";
      }
    }
    eng::engine_stop(engine);
    runtime->shutdown(2000ms);
    return out.empty() ? "ok" : out;
  });
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (!got)
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK("no private mount namespace here");
  EXPECT_EQ(*got, "ok");
}

// The housekeeping tick does nothing at all while a message box is open.
TEST_F(MainControllerTest, TickWaitsForMessageBoxes) {
  const auto id = add("done.zip");
  finish(id, {}, eng::DownloadStatus::Completed);
  rec.box_open = true;
  controller->housekeeping_tick();
  EXPECT_EQ(view.rows()->count(), 0);
  EXPECT_TRUE(rec.complete_dialogs.empty());
  rec.box_open = false;
  controller->housekeeping_tick();
  EXPECT_EQ(view.rows()->count(), 1);
  EXPECT_EQ(rec.complete_dialogs, std::vector<std::uint64_t>{id});
  controller->housekeeping_tick();
  EXPECT_EQ(rec.complete_dialogs.size(), 1u);
}

// One complete dialog per tick, for the newest download, never for the provisional one; sounds
// only with sounds on.
TEST_F(MainControllerTest, TickCompleteDialogsAndSounds) {
  struct Case {
    bool sounds_on;
    bool probe_is_newest;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
    rec = {};
    auto s = eng::engine_settings(*engine);
    s.sounds_on = c.sounds_on;
    ASSERT_TRUE(eng::engine_set_settings(engine, s));
    const auto first = add("one.zip");
    const auto second = add("two.zip");
    rec.probe = c.probe_is_newest ? std::optional<std::uint64_t>(second) : std::nullopt;
    finish(first, {}, eng::DownloadStatus::Completed);
    finish(second, {}, eng::DownloadStatus::Completed);
    controller->housekeeping_tick();
    EXPECT_EQ(rec.complete_dialogs, std::vector<std::uint64_t>{c.probe_is_newest ? first : second});
    const std::size_t sounds = !c.sounds_on ? 0 : c.probe_is_newest ? 1 : 2;
    EXPECT_EQ(rec.sounds.size(), sounds);
    if (c.probe_is_newest) {
      for (const auto &row : view.rows()->rows())
        EXPECT_NE(static_cast<std::uint64_t>(row.id), second);
    }
  }
}

TEST_F(MainControllerTest, TickFailureSoundAndQuotaNotice) {
  auto s = eng::engine_settings(*engine);
  s.sounds_on = true;
  s.quota_warn = true;
  s.quota_mb = 700;
  s.quota_hours = 5;
  s.queues[0].retries = 0;
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  const auto id = add("broken.zip");
  finish(id, eng::fail("server answered HTTP 404"), eng::DownloadStatus::Failed);
  controller->housekeeping_tick();
  EXPECT_EQ(rec.sounds, std::vector<std::string>{s.sound_failed});
  EXPECT_TRUE(rec.complete_dialogs.empty());
  EXPECT_EQ(view.rows()->rows().front().status.toStdString(), "Not found");

  controller->handle_engine_events({{eng::EngineEventKind::QuotaReached, 0}});
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_NE(rec.messages[0].find("700 MB every 5 hours"), std::string::npos);
  s.quota_warn = false;
  s.sounds_on = false;
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  controller->handle_engine_events({{eng::EngineEventKind::QuotaReached, 0},
                                    {eng::EngineEventKind::QueueStarted, 1},
                                    {eng::EngineEventKind::QueueFinished, 1}});
  EXPECT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.sounds.size(), 1u);
}

// A file of a queue that opens its files is opened when it finished, after its virus scan
// passed when scanning is on.
TEST_F(MainControllerTest, TickOpensFinishedFilesAfterTheScan) {
  struct Case {
    bool scan;
    bool clean;
    bool opened;
  };
  for (const Case c : {Case{false, false, true}, Case{true, false, false}, Case{true, true, true}}) {
    rec = {};
    auto s = eng::engine_settings(*engine);
    s.virus_scan = c.scan;
    s.virus_program = "/bin/true";
    s.queues[0].open_when_done = true;
    ASSERT_TRUE(eng::engine_set_settings(engine, s));
    const auto id = add("open.pdf");
    eng::set_download_queue(engine, id, 1);
    finish(id, {}, eng::DownloadStatus::Completed);
    controller->housekeeping_tick();
    const auto path = eng::get_download_view(*engine, id)->path.string();
    if (c.scan) {
      ASSERT_EQ(rec.scans.size(), 1u);
      EXPECT_TRUE(rec.opened.empty());
      rec.scans[0].second(c.clean);
    } else {
      EXPECT_TRUE(rec.scans.empty());
    }
    EXPECT_EQ(rec.opened, c.opened ? std::vector<std::string>{path} : std::vector<std::string>{});
  }
}

// A power action goes to the countdown, never to the power call; without the countdown it is
// dropped. Exit quits at once.
TEST_F(MainControllerTest, TickPowerActionsAndExit) {
  eng::arm_when_done_action(*engine, eng::AfterDoneAction::Shutdown);
  controller->housekeeping_tick();
  EXPECT_EQ(rec.countdowns,
            std::vector<std::uint8_t>{static_cast<std::uint8_t>(eng::AfterDoneAction::Shutdown)});
  EXPECT_EQ(rec.quits, 0);

  rec.countdown_shown = false;
  eng::arm_when_done_action(*engine, eng::AfterDoneAction::Sleep);
  controller->housekeeping_tick();
  EXPECT_EQ(rec.countdowns.size(), 2u);
  EXPECT_EQ(eng::take_pending_power_action(*engine), eng::no_power_action);
  controller->housekeeping_tick();
  EXPECT_EQ(rec.countdowns.size(), 2u);

  eng::arm_when_done_action(*engine, eng::AfterDoneAction::Exit);
  controller->housekeeping_tick();
  EXPECT_EQ(rec.quits, 1);
  EXPECT_EQ(rec.countdowns.size(), 2u);
}

// "When all downloads finish" after a download that started and ended between two ticks of the engine:
// Exit quits, a power action goes to the countdown.
TEST_F(MainControllerTest, WhenAllDoneAfterADownloadBetweenTicks) {
  struct Case {
    int menu_index;
    int quits;
    std::vector<std::uint8_t> countdowns;
  };
  const Case cases[] = {
      {3, 1, {}},
      {1, 0, {static_cast<std::uint8_t>(eng::AfterDoneAction::Shutdown)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.menu_index);
    rec = {};
    emit view.set_after_done(c.menu_index);
    controller->housekeeping_tick(); // nothing has run yet
    eng::engine_tick(engine);
    const auto id = add("small-" + std::to_string(c.menu_index) + ".bin");
    runs->set(id, {});
    eng::resume_download(engine, id);
    ASSERT_TRUE(yorv::test::wait_until([&] { return status_of(id) == eng::DownloadStatus::Completed; }));
    eng::engine_tick(engine);
    controller->housekeeping_tick();
    EXPECT_EQ(rec.quits, c.quits);
    EXPECT_EQ(rec.countdowns, c.countdowns);
    EXPECT_EQ(view.after_done_index(), 0);
  }
}

// "Redownload" of a running download, answered No and Yes, alone and with another selected: No leaves it
// running; Yes stops it and starts it again from the beginning.
TEST_F(MainControllerTest, RedownloadOfARunningDownload) {
  struct Case {
    const char *name;
    bool several;
    bool yes;
  };
  const Case cases[] = {
      {"one, No", false, false},
      {"one, Yes", false, true},
      {"two, No", true, false},
      {"two, Yes", true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto first = add(std::string("first-") + c.name + ".bin", true);
    const auto second = add(std::string("second-") + c.name + ".bin", true);
    ASSERT_TRUE(yorv::test::wait_until([&] {
      return runs->starts_of(first) == 1 && runs->starts_of(second) == 1 && running_now(first) &&
             running_now(second);
    }));
    controller->refresh();
    emit view.row_clicked(static_cast<qint64>(first), false, false);
    if (c.several)
      emit view.row_clicked(static_cast<qint64>(second), true, false);
    rec.answer = c.yes;
    emit view.list_action(static_cast<qint64>(first), "restart");
    std::vector<std::uint64_t> restarted{first};
    if (c.several)
      restarted.push_back(second);
    if (!c.yes) {
      for (auto id : {first, second}) {
        EXPECT_TRUE(running_now(id));
        EXPECT_EQ(runs->starts_of(id), 1);
      }
    } else {
      for (auto id : restarted) {
        EXPECT_TRUE(yorv::test::wait_until([&] {
          controller->housekeeping_tick();
          return runs->starts_of(id) == 2 && running_now(id);
        })) << id;
      }
      if (!c.several) {
        EXPECT_EQ(runs->starts_of(second), 1);
      }
    }
    eng::pause_download(*engine, first);
    eng::pause_download(*engine, second);
  }
}

// "Redownload" Yes of a running download whose stopped run still ends Completed (its last bytes were on
// the way): it starts again and fetches the file from byte 0, not from where the first run was.
TEST_F(MainControllerTest, RedownloadWhoseStoppedRunCompletesStartsAgainFromTheBeginning) {
  std::filesystem::create_directories(dir / "web");
  const std::string body = yorv::test::pattern_bytes(512 << 10, 7);
  yorv::test::write_file(dir / "web" / "file.bin", body);
  yorv::test::FaultServer web(dir / "web");
  auto s = eng::engine_settings(*engine);
  s.connections = 1;
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  eng::NewDownloadRequest r;
  r.url = web.url("/file.bin?throttle=1048576");
  r.file_name = "file.bin";
  const auto id = eng::add_downloads(engine, std::move(r));
  {
    std::lock_guard lock(runs->mutex);
    runs->unstoppable.insert(id);
  }
  eng::resume_download(engine, id);
  ASSERT_TRUE(yorv::test::wait_until([&] {
    const auto v = eng::get_download_view(*engine, id);
    return running_now(id) && v->downloaded > 0;
  }));
  const auto requests = [&] {
    return nlohmann::json::parse(yorv::test::http_get(web.url("/_stats")))["requests"];
  };
  const std::size_t first_run = requests().size();

  controller->refresh();
  emit view.row_clicked(static_cast<qint64>(id), false, false);
  rec.answer = true;
  emit view.list_action(static_cast<qint64>(id), "restart");
  // The first run goes on to the end, the second runs to the end too.
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        controller->housekeeping_tick();
        return runs->starts_of(id) == 2 && status_of(id) == eng::DownloadStatus::Completed;
      },
      30s))
      << static_cast<int>(status_of(id)) << " after " << runs->starts_of(id) << " starts";
  const auto all = requests();
  bool fetched = false;
  for (std::size_t i = first_run; i < all.size(); ++i) {
    if (!all[i]["path"].get<std::string>().starts_with("/file.bin"))
      continue;
    fetched = true;
    for (const auto &header : all[i]["headers"])
      if (header[0].get<std::string>() == "Range") {
        EXPECT_TRUE(header[1].get<std::string>().starts_with("bytes=0-")) << header[1];
      }
  }
  EXPECT_TRUE(fetched);
  EXPECT_EQ(yorv::test::read_file(eng::get_download_view(*engine, id)->path), body);
}

// Browser hand-overs through the new-download flow, as the program passes them: repeated addresses
// within 2.5 s are dropped; with the dialog setting off a new address is added and starts with the
// browser's request data, and an address already in the list opens the dialog.
TEST_F(MainControllerTest, ApiRequests) {
  auto s = eng::engine_settings(*engine);
  s.show_start_dialog = false;
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  NewDownloadDialog dialog;
  AlreadyDownloadedDialog already;
  DuplicateLinkDialog duplicate;
  RefreshAddressDialog refresh;
  NewDownloadPorts flow_ports;
  flow_ports.post_to_ui = [](std::function<void()> fn) { post_to_ui(std::move(fn)); };
  flow_ports.progress_window = [this](std::uint64_t id) { controller->openers().show_progress_window(id); };
  flow_ports.refresh_main = [this] { controller->request_refresh(); };
  NewDownloadFlow flow(engine, dialog, already, duplicate, refresh, flow_ports);
  fill_new_download_openers(flow, controller->openers());
  ASSERT_TRUE(controller->openers().api_add);

  AddRequest add_request;
  add_request.url = "http://127.0.0.1:9/api.zip";
  add_request.referrer = "https://127.0.0.1:8443/page?x=1";
  add_request.cookies = "k=v";
  add_request.file_name = "named.zip";
  // The repeat is answered as not added, the first once the list on disk holds it.
  std::mutex answered_mutex;
  std::vector<AddOutcome> answered;
  auto answer = [&] {
    return std::make_shared<AddAnswer>([&](AddOutcome o) {
      std::lock_guard lock(answered_mutex);
      answered.push_back(o);
    });
  };
  {
    AddRequest first = add_request, repeat = add_request;
    first.answer = answer();
    repeat.answer = answer();
    controller->pump_api_requests({first, repeat});
  }
  ASSERT_TRUE(yorv::test::wait_until([&] {
    std::lock_guard lock(answered_mutex);
    return answered.size() == 2;
  }));
  EXPECT_EQ(std::count(answered.begin(), answered.end(), AddOutcome::Taken), 1);
  EXPECT_EQ(std::count(answered.begin(), answered.end(), AddOutcome::JustAdded), 1);
  EXPECT_FALSE(dialog.shown());
  controller->refresh();
  ASSERT_EQ(view.rows()->count(), 1);
  const auto id = static_cast<std::uint64_t>(view.rows()->rows().front().id);
  EXPECT_EQ(rec.progress_windows, std::vector<std::uint64_t>{id});
  const auto added = eng::get_download_view(*engine, id);
  EXPECT_NE(added->status, eng::DownloadStatus::Paused);
  EXPECT_EQ(added->url, "http://127.0.0.1:9/api.zip");
  EXPECT_EQ(added->file_name, "named.zip");
  EXPECT_EQ(added->headers.referer.value_or(""), "https://127.0.0.1:8443/page?x=1");
  EXPECT_EQ(added->headers.cookies.value_or(""), "k=v");
  ASSERT_FALSE(added->headers.extra.empty());
  EXPECT_EQ(added->headers.extra.front(), (eng::HeaderPair{"Origin", "https://127.0.0.1:8443"}));
  // An address already in the list goes to the dialog; nothing is added.
  add_request.url = "http://127.0.0.1:9/other.zip";
  controller->pump_api_requests({add_request});
  EXPECT_FALSE(dialog.shown());
  AddRequest again;
  again.url = "http://127.0.0.1:9/api.zip";
  controller->pump_api_requests({again});
  ASSERT_TRUE(dialog.shown());
  EXPECT_EQ(dialog.address().toStdString(), "http://127.0.0.1:9/api.zip");
  EXPECT_EQ(eng::list_download_views(*engine).size(), 2u);
  emit dialog.cancel();
  controller->openers() = openers(); // the flow goes before the controller
}

} // namespace

namespace {

TEST(SidebarKeys, WhichDownloadsEachKeyKeeps) {
  eng::DownloadView done, running, paused, failed, queued;
  done.status = eng::DownloadStatus::Completed;
  done.category = "Video";
  running.status = eng::DownloadStatus::Downloading;
  running.category = "Video";
  running.queue = 12;
  paused.status = eng::DownloadStatus::Paused;
  failed.status = eng::DownloadStatus::Failed;
  queued.status = eng::DownloadStatus::Queued;
  queued.queue = 1;
  const eng::DownloadView *all[] = {&done, &running, &paused, &failed, &queued};
  struct Case {
    const char *key;
    std::vector<const eng::DownloadView *> kept;
  };
  const Case cases[] = {
      {"all", {&done, &running, &paused, &failed, &queued}},
      {"xyz", {&done, &running, &paused, &failed, &queued}},
      {"cat", {&done, &running, &paused, &failed, &queued}},
      {"other", {&done, &running, &paused, &failed, &queued}},
      {"finished", {&done}},
      {"unfinished", {&running, &paused, &failed, &queued}},
      {"running", {&running}},
      {"paused", {&paused}},
      {"failed", {&failed}},
      {"cat:Video", {&done, &running}},
      {"unf:Video", {&running}},
      {"fin:Video", {&done}},
      {"queue:12", {&running}},
      {"queue:1", {&queued}},
      {"queue:x", {}},
  };
  for (const auto &c : cases) {
    std::vector<const eng::DownloadView *> kept;
    for (const auto *v : all)
      if (sidebar_keeps(c.key, *v))
        kept.push_back(v);
    EXPECT_EQ(kept, c.kept) << c.key;
  }
}

TEST(FilterText, NameAddressOrDescription) {
  eng::DownloadView v;
  v.file_name = "Report.PDF";
  v.url = "http://127.0.0.1/files/annual";
  v.description = "Quarterly Numbers";
  for (const char *kept : {"", "report", ".pdf", "annual", "quarterly"})
    EXPECT_TRUE(filter_keeps(kept, v)) << kept;
  EXPECT_FALSE(filter_keeps("missing", v));
}

// Help > Check for updates reaches the self-update's opener, once per click.
TEST_F(MainControllerTest, CheckForUpdatesReachesItsOpener) {
  int checks = 0;
  controller->openers().check_for_updates = [&] { ++checks; };
  emit view.check_for_updates();
  emit view.check_for_updates();
  EXPECT_EQ(checks, 2);
}

} // namespace

namespace {

bool is_running(eng::DownloadStatus s) {
  return s == eng::DownloadStatus::Connecting || s == eng::DownloadStatus::Downloading ||
         s == eng::DownloadStatus::Assembling;
}

// The side bar's filters over a few hundred downloads of every state, category and queue: each
// key keeps exactly the downloads it names, and the counts of the status nodes, the categories
// and the queues agree with the list.
TEST_F(MainControllerTest, SidebarFiltersOnAMixedList) {
  auto s = eng::engine_settings(*engine);
  for (const char *name : {"Night", "Day"}) {
    eng::QueueDef def;
    def.id = s.queues.back().id + 1;
    def.name = name;
    s.queues.push_back(def);
  }
  s.max_active = 4;
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  const std::uint64_t night = s.queues[s.queues.size() - 2].id, day = s.queues.back().id;
  const char *exts[] = {"mp4", "mp3", "zip", "pdf", "png", "exe", "dat"};
  constexpr int total = 320;
  std::vector<std::uint64_t> ids, to_finish, to_fail, to_run;
  for (int i = 0; i < total; ++i) {
    const auto id = add("file-" + std::to_string(i) + "." + exts[i % 7]);
    ids.push_back(id);
    const int q = i % 4;
    eng::set_download_queue(engine, id,
                            q == 0   ? std::optional<std::uint64_t>(night)
                            : q == 1 ? std::optional<std::uint64_t>(day)
                            : q == 2 ? std::optional<std::uint64_t>(1)
                                     : std::nullopt);
    const int state = i % 5;
    if (state == 0)
      to_finish.push_back(id);
    else if (state == 1)
      to_fail.push_back(id);
    else if (state == 2 && i % 3 == 0)
      to_run.push_back(id);
  }
  for (auto id : to_finish)
    runs->set(id, {});
  for (auto id : to_fail)
    runs->set(id, eng::fail("server answered HTTP 404"));
  for (auto id : to_finish)
    eng::resume_download(engine, id);
  for (auto id : to_fail)
    eng::resume_download(engine, id);
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        eng::engine_tick(engine);
        for (auto id : to_finish)
          if (status_of(id) != eng::DownloadStatus::Completed)
            return false;
        for (auto id : to_fail)
          if (status_of(id) != eng::DownloadStatus::Failed)
            return false;
        return true;
      },
      std::chrono::seconds(60)));
  // Some run (as many as the active limit lets), the rest of these wait queued.
  for (auto id : to_run)
    eng::resume_download(engine, id);
  ASSERT_TRUE(yorv::test::wait_until([&] {
    eng::engine_tick(engine);
    int running = 0;
    for (auto id : to_run)
      running += is_running(status_of(id)) ? 1 : 0;
    return running > 0;
  }));

  // The expected rows, from each download's own record.
  struct Truth {
    std::uint64_t id;
    eng::DownloadStatus status;
    std::string category;
    std::optional<std::uint64_t> queue;
  };
  std::vector<Truth> truth;
  std::map<eng::DownloadStatus, int> by_status;
  for (auto id : ids) {
    const auto v = eng::get_download_view(*engine, id);
    ASSERT_TRUE(v);
    truth.push_back({id, v->status, v->category, v->queue});
    ++by_status[v->status];
  }
  for (auto st : {eng::DownloadStatus::Completed, eng::DownloadStatus::Failed, eng::DownloadStatus::Paused,
                  eng::DownloadStatus::Queued})
    EXPECT_GT(by_status[st], 0) << static_cast<int>(st);
  const auto done = [](const Truth &t) { return t.status == eng::DownloadStatus::Completed; };
  const std::vector<std::string> categories = {"Video",  "Music",    "Compressed", "Documents",
                                               "Images", "Programs", "General"};
  std::set<std::string> seen_categories;
  for (const auto &t : truth)
    seen_categories.insert(t.category);
  EXPECT_EQ(seen_categories, std::set<std::string>(categories.begin(), categories.end()));

  struct Key {
    std::string key;
    std::function<bool(const Truth &)> keeps;
  };
  std::vector<Key> keys = {
      {"all", [](const Truth &) { return true; }},
      {"unfinished", [&](const Truth &t) { return !done(t); }},
      {"finished", done},
      {"running", [](const Truth &t) { return is_running(t.status); }},
      {"paused", [](const Truth &t) { return t.status == eng::DownloadStatus::Paused; }},
      {"failed", [](const Truth &t) { return t.status == eng::DownloadStatus::Failed; }},
      {"queue:1", [](const Truth &t) { return t.queue == std::optional<std::uint64_t>(1); }},
      {"queue:" + std::to_string(night), [&](const Truth &t) { return t.queue == night; }},
      {"queue:" + std::to_string(day), [&](const Truth &t) { return t.queue == day; }},
      {"queue:99", [](const Truth &) { return false; }},
  };
  for (const auto &c : categories) {
    keys.push_back({"cat:" + c, [c](const Truth &t) { return t.category == c; }});
    keys.push_back({"unf:" + c, [c, done](const Truth &t) { return t.category == c && !done(t); }});
    keys.push_back({"fin:" + c, [c, done](const Truth &t) { return t.category == c && done(t); }});
  }
  for (const auto &k : keys) {
    SCOPED_TRACE(k.key);
    view.write_sidebar_key(QString::fromStdString(k.key));
    emit view.sidebar_selected(view.sidebar_key());
    std::set<std::uint64_t> expected;
    for (const auto &t : truth)
      if (k.keeps(t))
        expected.insert(t.id);
    const auto shown = row_ids();
    EXPECT_EQ(shown.size(), expected.size());
    EXPECT_EQ(std::set<std::uint64_t>(shown.begin(), shown.end()), expected);
    const bool queue_key = k.key.rfind("queue:", 0) == 0;
    EXPECT_EQ(view.selected_queue_id(), queue_key && k.key != "queue:99" ? std::stoll(k.key.substr(6)) : 1);
  }

  // The counts, which do not depend on the chosen node.
  auto count_of = [&](auto keeps) {
    int n = 0;
    for (const auto &t : truth)
      n += keeps(t) ? 1 : 0;
    return n == 0 ? QString() : QString::number(n);
  };
  EXPECT_EQ(view.count_all(), QString::number(total));
  EXPECT_EQ(view.count_finished(), count_of(done));
  EXPECT_EQ(view.count_unfinished(), count_of([&](const Truth &t) { return !done(t); }));
  EXPECT_EQ(view.count_running(), count_of([](const Truth &t) { return is_running(t.status); }));
  EXPECT_NE(view.count_running(), "");
  EXPECT_EQ(view.count_paused(),
            count_of([](const Truth &t) { return t.status == eng::DownloadStatus::Paused; }));
  EXPECT_EQ(view.count_failed(),
            count_of([](const Truth &t) { return t.status == eng::DownloadStatus::Failed; }));
  for (const auto &row : view.categories()->rows()) {
    const std::string name = row.name.toStdString();
    SCOPED_TRACE(name);
    EXPECT_EQ(row.total, count_of([&](const Truth &t) { return t.category == name; }));
    EXPECT_EQ(row.finished, count_of([&](const Truth &t) { return t.category == name && done(t); }));
    EXPECT_EQ(row.unfinished, count_of([&](const Truth &t) { return t.category == name && !done(t); }));
  }
  ASSERT_EQ(view.queues()->rows().size(), 3u);
  for (const auto &row : view.queues()->rows()) {
    SCOPED_TRACE(row.name.toStdString());
    int unfinished = 0;
    bool running = false;
    for (const auto &t : truth)
      if (t.queue == std::optional<std::uint64_t>(static_cast<std::uint64_t>(row.id))) {
        unfinished += done(t) ? 0 : 1;
        running = running || is_running(t.status);
      }
    EXPECT_EQ(row.count, unfinished);
    EXPECT_EQ(row.running, running);
  }
}

} // namespace

// The row's Move of a finished download: the window gets its answer while the file is copied to another
// file system, and the list then shows the new place; a refused move says why; a window closed while the
// move runs is left alone when the result comes.
TEST_F(MainControllerTest, MoveRunsWhileTheWindowAnswers) {
  const yorv::test::TempDir other("/dev/shm/main-move");
  if (!yorv::test::HeldFile::other_file_system(dir, other.path))
    GTEST_SKIP() << "no second file system at /dev/shm";
  auto finished = [&](const std::string &name) {
    const auto id = add(name);
    finish(id, {}, eng::DownloadStatus::Completed);
    const auto path = eng::get_download_view(*engine, id)->path;
    std::filesystem::create_directories(path.parent_path());
    yorv::test::write_file(path, "the bytes of " + name);
    return id;
  };
  auto path_of = [&](std::uint64_t id) { return eng::get_download_view(*engine, id)->path; };
  auto row_name = [&](std::uint64_t id) {
    for (const auto &row : view.rows()->rows())
      if (static_cast<std::uint64_t>(row.id) == id)
        return row.name.toStdString();
    return std::string();
  };

  const auto id = finished("big.bin");
  const std::filesystem::path before = path_of(id);
  controller->refresh();
  yorv::test::HeldFile held(before);
  if (!held.held())
    GTEST_SKIP() << "no file leases here";
  rec.save_to = (other.path / "moved.bin").string();
  emit view.list_action(static_cast<qint64>(id), "move");
  // Back on the UI thread while the copy waits: nothing moved or said yet.
  ASSERT_EQ(rec.save_asked.size(), 1u);
  EXPECT_EQ(rec.save_asked[0], std::pair(before.parent_path().string(), std::string("big.bin")));
  EXPECT_EQ(path_of(id), before);
  EXPECT_EQ(row_name(id), "big.bin");
  EXPECT_TRUE(rec.messages.empty());
  // A second Move of the busy download, once the copy has begun, is refused by the engine, and said.
  ASSERT_TRUE(yorv::test::wait_until([&] { return held.waited_on(); }));
  rec.save_to = (other.path / "again.bin").string();
  emit view.list_action(static_cast<qint64>(id), "move");
  ASSERT_TRUE(yorv::app::test::pump_until([&] { return !rec.messages.empty(); }));
  EXPECT_EQ(rec.messages[0], "Could not move the file:\n\nthe download's files are being moved");
  held.release();
  ASSERT_TRUE(yorv::app::test::pump_until([&] { return row_name(id) == "moved.bin"; }));
  EXPECT_EQ(path_of(id), other.path / "moved.bin");
  EXPECT_EQ(yorv::test::read_file(other.path / "moved.bin"), "the bytes of big.bin");
  EXPECT_FALSE(std::filesystem::exists(before));
  EXPECT_FALSE(std::filesystem::exists(other.path / "again.bin"));
  EXPECT_EQ(rec.messages.size(), 1u);

  // Onto a file that is there: refused, the message says why and nothing moves.
  rec.messages.clear();
  const auto kept = finished("kept.bin");
  yorv::test::write_file(other.path / "taken.bin", "another file");
  rec.save_to = (other.path / "taken.bin").string();
  emit view.list_action(static_cast<qint64>(kept), "move");
  ASSERT_TRUE(yorv::app::test::pump_until([&] { return !rec.messages.empty(); }));
  EXPECT_EQ(rec.messages,
            std::vector<std::string>{"Could not move the file:\n\nthe destination already exists"});
  EXPECT_EQ(yorv::test::read_file(other.path / "taken.bin"), "another file");
  EXPECT_EQ(yorv::test::read_file(path_of(kept)), "the bytes of kept.bin");

  // The window goes while the copy waits: the move ends all the same, and its result touches nothing.
  const auto last = finished("last.bin");
  yorv::test::HeldFile held_last(path_of(last));
  ASSERT_TRUE(held_last.held());
  rec.save_to = (other.path / "last.bin").string();
  emit view.list_action(static_cast<qint64>(last), "move");
  controller.reset();
  held_last.release();
  ASSERT_TRUE(yorv::app::test::pump_until([&] {
    return path_of(last) == other.path / "last.bin" &&
           yorv::test::read_file(dir / "data" / "moves.json") == "[]";
  }));
  QCoreApplication::processEvents();
  EXPECT_EQ(yorv::test::read_file(other.path / "last.bin"), "the bytes of last.bin");
  EXPECT_TRUE(rec.messages.size() == 1u);
}

// The row menu's SHA-256 reads the file off the UI thread: its digits go to the clipboard and a message,
// and a window gone meanwhile is never called.
TEST_F(MainControllerTest, ChecksumOutlivesTheWindow) {
  const auto id = add("abc.txt");
  finish(id, {}, eng::DownloadStatus::Completed);
  const auto path = eng::get_download_view(*engine, id)->path;
  std::filesystem::create_directories(path.parent_path());
  yorv::test::write_file(path, "abc");
  const std::string digits = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const auto threads_now = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator());
  };
  const auto threads_before = threads_now();
  emit view.list_action(static_cast<qint64>(id), "sha256");
  ASSERT_TRUE(yorv::app::test::pump_until([&] { return !rec.messages.empty(); }));
  EXPECT_EQ(rec.messages,
            std::vector<std::string>{"SHA-256 of abc.txt:\n\n" + digits + "\n\n(copied to the clipboard)"});
  EXPECT_EQ(rec.clipboard_set, std::vector<std::string>{digits});

  // A file that cannot be read: the message says so and the clipboard keeps what it had.
  rec.messages.clear();
  std::filesystem::remove(path);
  emit view.list_action(static_cast<qint64>(id), "sha256");
  ASSERT_TRUE(yorv::app::test::pump_until([&] { return !rec.messages.empty(); }));
  EXPECT_EQ(rec.clipboard_set.size(), 1u);

  rec.messages.clear();
  yorv::test::write_file(path, "abc");
  yorv::test::HeldFile held(path);
  if (!held.held())
    GTEST_SKIP() << "no file leases here";
  emit view.list_action(static_cast<qint64>(id), "sha256");
  ASSERT_TRUE(yorv::test::wait_until([&] { return held.waited_on(); }));
  controller.reset();
  held.release();
  // The worker posts its result as it ends; what is posted after that comes after it.
  ASSERT_TRUE(yorv::test::wait_until([&] { return threads_now() <= threads_before; }));
  bool after = false;
  yorv::app::post_to_ui([&] { after = true; });
  ASSERT_TRUE(yorv::app::test::pump_until([&] { return after; }));
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_EQ(rec.clipboard_set.size(), 1u);
}
