// The scheduler window with a queue of 10,000 downloads, offscreen over a real engine: opening it on the
// queue, the periodic reload with nothing changed (and what it emits) and with 100 rows changed. Medians of
// repeated runs; nothing here is a test.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QQuickWindow>
#include <QSignalSpy>

#include "add_ops.h"
#include "bench_args.h"
#include "bench_timing.h"
#include "main_window_host.h"
#include "manager.h"
#include "queue_ops.h"
#include "runtime.h"
#include "state_ops.h"
#include "test_support.h"

namespace eng = yorv::engine;
namespace app = yorv::app;
using clock_type = std::chrono::steady_clock;

namespace {

using yorv::bench::median;
using yorv::bench::ms_since;

const char *const usage_text =
    "usage: scheduler_bench\n"
    "Times the scheduler window offscreen with a queue of 10,000 downloads: opening it on the queue, the\n"
    "periodic reload with nothing changed and with 100 rows changed. Works in a new temporary folder.\n"
    "Takes no arguments.\n";

// Also the modulus that spreads the busy rounds over the queue, so it must not be larger than the
// number of rows really added.
constexpr int downloads = 10000;

// A transfer that waits, sending nothing, until it is stopped.
asio::awaitable<eng::Status> idle_run(eng::EngineHandle, std::uint64_t, eng::CancelToken token) {
  // The only way out is a sleep that fails, and its status becomes the result of the run. The
  // token goes into each sleep, so a stop need not wait for the loop to come round.
  for (;;) {
    eng::Status slept = co_await eng::sleep_for(std::chrono::milliseconds(50), token);
    if (!slept)
      co_return slept;
  }
}

} // namespace

int main(int argc, char **argv) {
  if (const auto answered = yorv::bench::no_arguments(argc, argv, usage_text, "scheduler_bench"))
    return *answered;
  // Qt reads the platform name when the application object is built, so this has to be set before
  // QApplication below.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QML_DISABLE_DISK_CACHE", "1");
  const std::filesystem::path dir = yorv::test::make_temp_dir("scheduler-bench");
  yorv::test::use_home_in(dir);
  QApplication qt(argc, argv);
  auto runtime = std::make_shared<eng::Runtime>();
  eng::EngineHooks hooks;
  hooks.start_loop = false;
  // Downloads resumed in the busy rounds run this instead of a real transfer, so no network
  // traffic gets into the timings.
  hooks.run = idle_run;
  auto made = eng::engine_new(runtime, dir / "data", hooks);
  if (!made)
    return 1;
  const eng::EngineHandle engine = *made;
  const auto queue = eng::add_queue(engine, "Ten thousand", 32, std::nullopt);
  if (!queue)
    return 1;
  std::vector<eng::NewDownloadRequest> requests;
  for (int i = 0; i < downloads; ++i) {
    eng::NewDownloadRequest r;
    r.url = "http://127.0.0.1:9/files/item-" + std::to_string(i) + ".zip";
    r.queue = *queue;
    // Added without starting, so nothing changes by itself while the reloads with nothing changed
    // are timed.
    r.start = false;
    requests.push_back(std::move(r));
  }
  eng::add_download_list(engine, std::move(requests));

  auto host_made = app::MainWindowHost::create(engine);
  if (!host_made) {
    std::fprintf(stderr, "%s\n", host_made.error().message.c_str());
    return 1;
  }
  auto host = std::move(*host_made);
  app::SchedulerWindows &scheduler = host->scheduler_windows();
  app::SchedulerWindow &view = scheduler.view();
  // Done before the clock starts, so the change of tab is not counted as part of opening.
  view.write_current_tab(1);

  const auto t0 = clock_type::now();
  scheduler.controller().open(*queue);
  const double open_ms = ms_since(t0);
  QQuickWindow *window = scheduler.window();
  // Grabbing the window makes it render, so the time read after it includes a painted frame. That
  // figure also contains open_ms, as both count from t0.
  if (window)
    (void)window->grabWindow();
  const double painted_ms = ms_since(t0);

  auto &files = view.files();
  // The spies are connected after the window is open and filled, so the signals of opening are not
  // counted with those of the reloads.
  QSignalSpy changed(&files, &QAbstractItemModel::dataChanged);
  QSignalSpy inserted(&files, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&files, &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(&files, &QAbstractItemModel::modelReset);
  QSignalSpy list_changed(&view.queues(), &QAbstractItemModel::dataChanged);
  std::vector<double> idle;
  for (int i = 0; i < 21; ++i) {
    const auto t = clock_type::now();
    scheduler.controller().reload();
    idle.push_back(ms_since(t));
  }
  // This is the sum over all 21 reloads, not the count for one, although it is printed beside
  // their median time.
  const auto idle_signals =
      changed.count() + inserted.count() + removed.count() + reset.count() + list_changed.count();

  // 100 downloads spread over the queue start or stop each round: their status texts change.
  const std::vector<std::uint64_t> ids = scheduler.controller().file_ids();
  std::vector<double> busy;
  std::vector<int> rows_changed;
  for (int round = 0; round < 11; ++round) {
    for (int k = 0; k < 100; ++k) {
      // Steps of 97 pick rows 0, 97, 194 and so on up to 99 * 97 = 9603. That stays below 10,000,
      // so the 100 downloads are all different and no two are neighbours.
      const std::uint64_t id = ids[static_cast<std::size_t>(k * 97 % downloads)];
      // Even rounds resume and odd rounds pause the same 100 downloads, so each round has
      // something to change. The eleventh round is a resume, so the engine is stopped with
      // downloads still resumed.
      if (round % 2 == 0)
        eng::resume_download(engine, id);
      else
        eng::pause_download(*engine, id);
    }
    // Drops the signals of earlier rounds, so the rows counted below come from this reload alone.
    changed.clear();
    const auto t = clock_type::now();
    scheduler.controller().reload();
    busy.push_back(ms_since(t));
    int rows = 0;
    // The first two arguments of dataChanged are the top left and bottom right cells, both
    // inclusive, hence the + 1: rows 97 to 97 count as 1, rows 10 to 12 as 3. A row reported in
    // two signals counts twice.
    for (const auto &args : changed)
      rows += args[1].value<QModelIndex>().row() - args[0].value<QModelIndex>().row() + 1;
    rows_changed.push_back(rows);
  }

  std::printf("downloads in the queue           %d\n", downloads);
  std::printf("open on the queue                %.1f ms (%.1f ms painted)\n", open_ms, painted_ms);
  std::printf("reload, nothing changed          %.2f ms (median of %zu), %lld model signals\n", median(idle),
              idle.size(), static_cast<long long>(idle_signals));
  std::sort(rows_changed.begin(), rows_changed.end());
  std::printf("reload, 100 rows changed         %.2f ms (median of %zu), %d rows reported (median)\n",
              median(busy), busy.size(), rows_changed[rows_changed.size() / 2]);

  // Taken down from the top: the windows use the engine and the engine uses the runtime. The
  // folder goes last, when both have been shut down.
  host.reset();
  eng::engine_stop(engine);
  runtime->shutdown(std::chrono::milliseconds(2000));
  std::filesystem::remove_all(dir);
  return 0;
}
