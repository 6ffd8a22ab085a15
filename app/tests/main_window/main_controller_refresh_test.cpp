// The controller keeps the list from the engine's changed views: after any run of changes its rows
// are the rows a controller that reads the whole list for the first time shows.

#include <mutex>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "add_ops.h"
#include "event_pump.h"
#include "i18n.h"
#include "main_controller.h"
#include "queue_ops.h"
#include "remove_ops.h"
#include "runtime.h"
#include "settings_ops.h"
#include "state_ops.h"
#include "test_support.h"

using namespace yorv::app;
namespace eng = yorv::engine;
using namespace std::chrono_literals;

namespace {

using yorv::app::test::core_application;

// A transfer that runs until it is stopped, changing nothing meanwhile.
asio::awaitable<eng::Status> idle_run(eng::CancelToken token) {
  for (;;) {
    eng::Status slept = co_await eng::sleep_for(2ms, token);
    if (!slept)
      co_return slept;
  }
}

class ControllerRefresh : public ::testing::Test {
protected:
  void SetUp() override {
    core_application();
    set_active_language("en");
    dir = yorv::test::make_temp_dir("controller-refresh");
    runtime = std::make_shared<eng::Runtime>();
    eng::EngineHooks hooks;
    hooks.run = [](eng::EngineHandle, std::uint64_t, eng::CancelToken token) { return idle_run(token); };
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
  }

  void TearDown() override {
    set_active_language("en");
    if (engine) {
      eng::engine_stop(engine);
      eng::pause_all(*engine);
    }
    engine.reset();
    runtime->shutdown(std::chrono::milliseconds(2000));
    std::filesystem::remove_all(dir);
  }

  // What a new window over the same engine, with the same side-bar node, filter and current row, shows.
  // Returns the number of rows compared.
  std::size_t expect_rows_of_a_first_read(MainWindow &kept_view, MainController &kept) {
    // A sort chosen in the kept window is saved beside it: the new window reads it once it is stored.
    EXPECT_TRUE(yorv::test::wait_until([&] {
      const eng::Settings s = eng::engine_settings(*engine);
      return QString::fromStdString(s.sort_by) == kept_view.sort_key() &&
             s.sort_desc == kept_view.sort_descending();
    }));
    MainWindow fresh_view;
    MainController fresh(fresh_view, engine, {}, {});
    fresh_view.write_sidebar_key(kept_view.sidebar_key());
    fresh_view.write_filter_text(kept_view.filter_text());
    for (auto id : kept.selection())
      fresh.change_selection(static_cast<qint64>(id), true, false);
    fresh_view.write_current_row(kept_view.current_row());
    fresh.refresh();
    EXPECT_EQ(kept.view_ids(), fresh.view_ids());
    const auto &a = kept_view.rows()->rows();
    const auto &b = fresh_view.rows()->rows();
    EXPECT_EQ(a.size(), b.size());
    if (a.size() != b.size())
      return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
      EXPECT_TRUE(a[i] == b[i]) << "row " << i << " id " << a[i].id;
    EXPECT_EQ(kept_view.count_all(), fresh_view.count_all());
    EXPECT_EQ(kept_view.count_paused(), fresh_view.count_paused());
    EXPECT_EQ(kept_view.count_finished(), fresh_view.count_finished());
    EXPECT_EQ(kept_view.details(), fresh_view.details());
    return a.size();
  }

  std::filesystem::path dir;
  eng::RuntimeHandle runtime;
  eng::EngineHandle engine;
};

// Each column's order is the order of its keys, equal keys in id order, whichever downloads share a text:
// names alike in their first eight bytes, texts that are one another's start, letters beyond ASCII at the
// start or after ASCII ones ("café" before "cb"), folders whose parts differ where a space meets a slash,
// equal descriptions far apart in the list.
TEST_F(ControllerRefresh, EachColumnSortsAsItsKeysCompare) {
  struct Made {
    const char *name, *folder, *description, *referer;
  } made[] = {
      {"item-0001-b.bin", "a b", "note", nullptr},
      {"item-0001-a.bin", "a/b", nullptr, "http://r/x"},
      {"item-0001", "a", "note", "http://r/x"},
      {"Item-0001-a.bin", "a/b", "Note 2", nullptr},
      {"\xc3\xa9t\xc3\xa9.txt", "a b", nullptr, "http://r/"},
      {"item-0001-a.bin", "a", "", nullptr},
      {"item-0001-a.bin.zip", "a/b/c", "note", "http://r/x"},
      {"zz", "a b", nullptr, nullptr},
      {"caf\xc3\xa9.txt", "caf\xc3\xa9", "caf\xc3\xa9", nullptr},
      {"Cb.txt", "cb", "cb", "http://r/cb"},
  };
  for (const Made &m : made) {
    eng::NewDownloadRequest r;
    r.url = "http://127.0.0.1:9/file";
    r.file_name = m.name;
    r.folder = dir / "files" / m.folder;
    r.start = false;
    if (m.description)
      r.description = m.description;
    if (m.referer)
      r.headers.referer = m.referer;
    eng::add_downloads(engine, std::move(r));
  }
  MainWindow view;
  MainController controller(view, engine, {}, {});
  controller.refresh();
  for (const char *key :
       {"name", "size", "status", "eta", "speed", "date", "desc", "added", "saveto", "referer", "parent"}) {
    SCOPED_TRACE(key);
    for (int turn = 0; turn < 2; ++turn) {
      emit view.sort_by(QString::fromLatin1(key));
      std::vector<eng::DownloadView> views = eng::list_download_views(*engine);
      sort_views(views, key, view.sort_descending());
      std::vector<std::uint64_t> want;
      for (const auto &v : views)
        want.push_back(v.id);
      EXPECT_EQ(controller.view_ids(), want) << (turn == 0 ? "first sort" : "reversed");
    }
  }
}

// A click on a column sorts the list on the window's thread and leaves the settings file to another one, and
// every choice ends up saved, the last one last.
TEST_F(ControllerRefresh, ASortIsSavedOffTheWindowsThread) {
  struct Saves {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
  };
  auto saves = std::make_shared<Saves>();
  eng::EngineHooks hooks;
  hooks.start_loop = false;
  hooks.save_settings = [saves](const eng::Settings &s, const std::filesystem::path &p) {
    {
      std::lock_guard lock(saves->mutex);
      saves->threads.push_back(std::this_thread::get_id());
    }
    return eng::save_settings(s, p);
  };
  auto made = eng::engine_new(runtime, dir / "other", hooks);
  ASSERT_TRUE(made) << made.error().error.message;
  const eng::EngineHandle other = *made;
  for (const char *name : {"b.bin", "a.bin", "c.bin"}) {
    eng::NewDownloadRequest r;
    r.url = std::string("http://127.0.0.1:9/") + name;
    r.start = false;
    eng::add_downloads(other, std::move(r));
  }
  {
    MainWindow view;
    MainController controller(view, other, {}, {});
    controller.refresh();
    {
      std::lock_guard lock(saves->mutex);
      saves->threads.clear();
    }
    emit view.sort_by("name");
    std::vector<eng::DownloadView> views = eng::list_download_views(*other);
    sort_views(views, "name", false);
    std::vector<std::uint64_t> want;
    for (const auto &v : views)
      want.push_back(v.id);
    EXPECT_EQ(controller.view_ids(), want);
    emit view.sort_by("name");
    emit view.sort_by("size");
  }
  const eng::Settings stored = eng::engine_settings(*other);
  EXPECT_EQ(stored.sort_by, "size");
  EXPECT_TRUE(stored.sort_desc);
  std::lock_guard lock(saves->mutex);
  EXPECT_FALSE(saves->threads.empty());
  for (const auto &thread : saves->threads)
    EXPECT_NE(thread, std::this_thread::get_id()) << "the settings were written on the window's thread";
  eng::engine_stop(other);
}

TEST_F(ControllerRefresh, RowsEqualAFirstReadAfterRandomChanges) {
  MainWindow view;
  MainController controller(view, engine, {}, {});
  std::mt19937 random(20261231);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  std::vector<std::uint64_t> ids;
  auto add = [&] {
    eng::NewDownloadRequest r;
    const std::size_t n = ids.size() + pick(1000);
    r.url = "http://127.0.0.1:9/" + std::string(n % 3 == 0 ? "Folder" : "item") + "-" + std::to_string(n) +
            (n % 2 == 0 ? ".zip" : ".mp4");
    r.start = false;
    if (n % 4 == 0)
      r.description = "note " + std::to_string(n % 7);
    ids.push_back(eng::add_downloads(engine, std::move(r)));
  };
  for (int i = 0; i < 40; ++i)
    add();
  controller.refresh();
  const std::vector<std::string> sorts = {"name", "size",  "status", "eta",     "speed", "date",
                                          "desc", "added", "saveto", "referer", "parent"};
  const std::vector<QString> nodes = {"all", "unfinished", "finished", "paused", "running", "queue:1"};
  std::size_t compared = 0;
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE(step);
    const std::uint64_t id = ids[pick(ids.size())];
    switch (pick(13)) {
    case 0:
      add();
      break;
    case 1:
      eng::remove_download(engine, id, false);
      std::erase(ids, id);
      if (ids.empty())
        add();
      break;
    case 2:
      eng::resume_download(engine, id);
      break;
    case 3:
      eng::pause_download(*engine, id);
      break;
    case 4: {
      eng::DownloadEdit edit;
      edit.description = "changed " + std::to_string(pick(5));
      (void)eng::change_download_url(*engine, id, edit);
      break;
    }
    case 5:
      eng::set_download_queue(engine, id, pick(2) == 0 ? std::optional<std::uint64_t>(1) : std::nullopt);
      break;
    case 6:
      emit view.sort_by(QString::fromStdString(sorts[pick(sorts.size())]));
      break;
    case 7:
      view.write_sidebar_key(nodes[pick(nodes.size())]);
      break;
    case 8:
      view.write_filter_text(pick(3) == 0 ? QStringLiteral("FOLDER") : QString());
      break;
    case 9:
      controller.change_selection(static_cast<qint64>(id), pick(2) == 0, false);
      break;
    case 10:
      eng::clear_completed_downloads(*engine);
      break;
    case 11:
      emit view.set_language(pick(2) == 0 ? QStringLiteral("ar") : QStringLiteral("en"));
      break;
    default:
      eng::set_download_speed_limit(*engine, id, pick(2) == 0, 50);
      break;
    }
    if (pick(3) != 0)
      controller.refresh();
    if (step % 25 == 24) {
      controller.refresh();
      compared += expect_rows_of_a_first_read(view, controller);
    }
  }
  controller.refresh();
  compared += expect_rows_of_a_first_read(view, controller);
  EXPECT_GT(compared, 100u);
}

// Rows hidden by the filter or the side bar come back with what changed meanwhile, and unchanged ones as
// they were.
TEST_F(ControllerRefresh, RowsShownAgainCarryTheChangesMadeWhileHidden) {
  MainWindow view;
  MainController controller(view, engine, {}, {});
  std::vector<std::uint64_t> ids;
  for (const char *name : {"alpha.zip", "beta.zip", "gamma.zip"}) {
    eng::NewDownloadRequest r;
    r.url = std::string("http://127.0.0.1:9/") + name;
    r.start = false;
    ids.push_back(eng::add_downloads(engine, std::move(r)));
  }
  controller.refresh();
  const auto description_of = [&](std::uint64_t id) {
    for (const auto &row : view.rows()->rows())
      if (row.id == static_cast<qint64>(id))
        return row.description.toStdString();
    return std::string("(not shown)");
  };
  struct Case {
    const char *name;
    void (*hide)(MainWindow &);
    void (*show)(MainWindow &);
  };
  const Case cases[] = {
      {"filter", [](MainWindow &v) { v.write_filter_text(QStringLiteral("alpha")); },
       [](MainWindow &v) { v.write_filter_text(QString()); }},
      {"side bar", [](MainWindow &v) { v.write_sidebar_key(QStringLiteral("finished")); },
       [](MainWindow &v) { v.write_sidebar_key(QStringLiteral("all")); }},
  };
  int round = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.hide(view);
    controller.refresh();
    ASSERT_EQ(description_of(ids[1]), "(not shown)");
    eng::DownloadEdit edit;
    const std::string text = "changed while hidden " + std::to_string(++round);
    edit.description = text;
    ASSERT_TRUE(eng::change_download_url(*engine, ids[1], edit));
    controller.refresh();
    c.show(view);
    controller.refresh();
    EXPECT_EQ(description_of(ids[1]), text);
    EXPECT_EQ(expect_rows_of_a_first_read(view, controller), 3u);
  }
}

TEST_F(ControllerRefresh, ARefreshWithNothingChangedWritesNoRow) {
  MainWindow view;
  MainController controller(view, engine, {}, {});
  for (int i = 0; i < 5; ++i) {
    eng::NewDownloadRequest r;
    r.url = "http://127.0.0.1:9/f" + std::to_string(i);
    r.start = false;
    eng::add_downloads(engine, std::move(r));
  }
  controller.refresh();
  int changed = 0, moved = 0, reset = 0;
  QObject::connect(view.rows(), &QAbstractItemModel::dataChanged, [&] { ++changed; });
  QObject::connect(view.rows(), &QAbstractItemModel::rowsMoved, [&] { ++moved; });
  QObject::connect(view.rows(), &QAbstractItemModel::layoutChanged, [&] { ++reset; });
  controller.refresh();
  EXPECT_EQ(changed, 0);
  const std::uint64_t second = controller.view_ids()[1];
  eng::DownloadEdit edit;
  edit.description = "one";
  ASSERT_TRUE(eng::change_download_url(*engine, second, edit));
  controller.refresh();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(moved + reset, 0);
}

} // namespace
