// The main window with 10,000 downloads in the list, offscreen: start-up to the first painted
// frame, list refreshes with nothing and with 100 rows changed, sorting by each column, scroll
// frames and resident memory. Medians of repeated runs; nothing here is a test.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <malloc.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "add_ops.h"
#include "bench_args.h"
#include "bench_timing.h"
#include "download_list_copy.h"
#include "main_window_host.h"
#include "manager.h"
#include "render_loop.h"
#include "row_records.h"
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
    "usage: main_window_bench\n"
    "Times the main window offscreen with 10,000 downloads in the list: start-up to the first painted\n"
    "frame, refreshes, sorting by each column, scroll frames and resident memory. Works in a new\n"
    "temporary folder. Takes no arguments. With QT_QPA_PLATFORM=xcb (under Xvfb, say) it runs on that\n"
    "display instead, where start-up includes the choice of Qt Quick's render loop.\n";

// A figure of /proc/self/status in KB ("VmRSS", "RssAnon", "RssFile").
long status_kb(const char *name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(name) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0)
      return std::stol(line.substr(prefix.size()));
  return -1;
}
long resident_kb() {
  return status_kb("VmRSS");
}

// Memory at one moment, after handing freed heap back, so that each phase counts what it keeps:
// resident in all, of it anonymous (heap, stacks, the QML engine's own pages) and mapped from files
// (code, fonts), and the heap in use from the allocator's own count.
struct Memory {
  long resident = 0, anonymous = 0, files = 0, heap = 0;
};
Memory memory_now() {
  malloc_trim(0);
  return {resident_kb(), status_kb("RssAnon"), status_kb("RssFile"),
          static_cast<long>(mallinfo2().uordblks / 1024)};
}

// The processor time of the whole process (every thread) in milliseconds.
double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Opens a dialog by its opener and runs the event loop until its window has painted a frame: the time of
// the opener's call and up to that frame, both on the UI thread.
struct Opening {
  double call = 0, painted = 0;
};
template <typename Open, typename Window> Opening time_opening(Open open, Window window) {
  Opening o;
  const auto t = clock_type::now();
  open();
  o.call = ms_since(t);
  QQuickWindow *shown = window();
  if (!shown)
    return {};
  bool painted = false;
  QObject::connect(shown, &QQuickWindow::frameSwapped, shown, [&] { painted = true; });
  while (!painted && ms_since(t) < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  o.painted = ms_since(t);
  return o;
}

constexpr int downloads = 10000;

} // namespace

int main(int argc, char **argv) {
  if (const auto done = yorv::bench::no_arguments(argc, argv, usage_text, "main_window_bench"))
    return *done;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::filesystem::path dir = yorv::test::make_temp_dir("main-window-bench");
  yorv::test::use_home_in(dir);
  QApplication qt(argc, argv);
  auto runtime = std::make_shared<eng::Runtime>();
  eng::EngineHooks hooks;
  hooks.start_loop = false;

  // The list, written once.
  {
    auto made = eng::engine_new(runtime, dir / "data", hooks);
    if (!made)
      return 1;
    const eng::EngineHandle engine = *made;
    const char *exts[] = {"zip", "mp4", "iso", "pdf", "mp3", "exe", "txt", "png"};
    for (int i = 0; i < downloads; ++i) {
      eng::NewDownloadRequest r;
      r.url = "http://127.0.0.1:9/files/item-" + std::to_string(i) + "." + exts[i % 8];
      r.start = false;
      r.description =
          i % 3 == 0 ? std::optional<std::string>("note " + std::to_string(i % 97)) : std::nullopt;
      eng::add_downloads(engine, std::move(r));
    }
    eng::save_on_exit(*engine);
    eng::engine_stop(engine);
  }

  const Memory before = memory_now();
  // Start-up: the engine reads the list, the window is built, filled and painted once.
  const double cpu0 = process_cpu_ms();
  const auto t0 = clock_type::now();
  // As the program does before its first window (nothing to do offscreen).
  const bool basic_loop = app::choose_render_loop();
  const double loop_ms = ms_since(t0);
  auto made = eng::engine_new(runtime, dir / "data", hooks);
  if (!made)
    return 1;
  const eng::EngineHandle engine = *made;
  const double engine_ms = ms_since(t0) - loop_ms;
  const Memory after_engine = memory_now();
  const auto t_host = clock_type::now();
  auto host_made = app::MainWindowHost::create(engine);
  if (!host_made) {
    std::fprintf(stderr, "%s\n", host_made.error().message.c_str());
    return 1;
  }
  auto host = std::move(*host_made);
  const double host_ms = ms_since(t_host);
  QQuickWindow *window = host->window();
  bool painted = false;
  QObject::connect(window, &QQuickWindow::frameSwapped, [&] { painted = true; });
  window->resize(1240, 760);
  window->show();
  while (!painted)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double startup = ms_since(t0);
  const double startup_cpu = process_cpu_ms() - cpu0;
  // The check again, with OpenGL's driver loaded: the first window loads it in any case, so this is what
  // the check adds.
  const auto t_again = clock_type::now();
  const bool opengl =
      QGuiApplication::platformName() != QLatin1String("offscreen") && !app::opengl_renderer().empty();
  const double loop_again_ms = ms_since(t_again);
  const Memory after_window = memory_now();

  app::MainController &controller = host->controller();
  std::vector<double> idle, changed;
  for (int i = 0; i < 21; ++i) {
    const auto t = clock_type::now();
    controller.refresh();
    idle.push_back(ms_since(t));
  }
  // The ids from the window: a copy of every view here would leave its freed heap in the resident memory
  // below.
  std::vector<std::uint64_t> ids = controller.view_ids();
  std::sort(ids.begin(), ids.end());
  // Many rounds: a refresh runs twice a second while the window is open.
  for (int round = 0; round < 101; ++round) {
    for (int k = 0; k < 100; ++k) {
      eng::DownloadEdit edit;
      edit.description = "changed " + std::to_string(round) + "/" + std::to_string(k);
      (void)eng::change_download_url(*engine, ids[static_cast<size_t>(k * 97 % downloads)], edit);
    }
    const auto t = clock_type::now();
    controller.refresh();
    changed.push_back(ms_since(t));
  }

  std::printf("downloads in the list            %d\n", downloads);
  std::printf("start-up to a painted window     %.1f ms (target <= 300 ms)\n", startup);
  std::printf("  of it: the engine's list %.1f ms, the window made %.1f ms; processor time "
              "%.1f ms\n",
              engine_ms, host_ms, startup_cpu);
  std::printf("  the render loop's choice        %.1f ms on %s: %s\n", loop_ms,
              qPrintable(QGuiApplication::platformName()),
              basic_loop ? "basic, for the software rasterizer" : "left to Qt Quick");
  if (opengl)
    std::printf("    again, OpenGL's driver loaded  %.1f ms (target <= 20 ms): what it adds\n",
                loop_again_ms);
  std::printf("refresh, nothing changed         %.2f ms (median of %zu)\n", median(idle), idle.size());
  std::printf("refresh, 100 rows changed        %.2f ms (median of %zu, target <= 1.5 ms)\n", median(changed),
              changed.size());
  // The first ones after the start run slower: shown apart.
  std::printf("  the first 11 of them              %.2f ms (median)\n",
              median(std::vector<double>(changed.begin(), changed.begin() + 11)));

  const char *keys[] = {"name", "size",  "status", "eta",     "speed", "date",
                        "desc", "added", "saveto", "referer", "parent"};
  // The first sort by a column orders the list anew; a click on the same column again only turns it round.
  for (const char *key : keys) {
    auto t = clock_type::now();
    emit host->view().sort_by(QString::fromLatin1(key));
    const double first = ms_since(t);
    std::vector<double> reversals;
    for (int i = 0; i < 4; ++i) {
      t = clock_type::now();
      emit host->view().sort_by(QString::fromLatin1(key));
      reversals.push_back(ms_since(t));
    }
    std::printf("sort by %-8s first %5.1f ms (target <= 10 ms), reversed %.1f ms (median of 4), refresh "
                "included\n",
                key, first, median(reversals));
  }

  // Changes that move rows under the sort: the list is sorted by description and 100 descriptions change.
  emit host->view().sort_by(QStringLiteral("desc"));
  std::vector<double> moved;
  // Many rounds: a refresh runs twice a second while the window is open.
  for (int round = 0; round < 101; ++round) {
    for (int k = 0; k < 100; ++k) {
      eng::DownloadEdit edit;
      edit.description = "moved " + std::to_string((round * 7 + k * 13) % 101);
      (void)eng::change_download_url(*engine, ids[static_cast<size_t>(k * 89 % downloads)], edit);
    }
    const auto t = clock_type::now();
    controller.refresh();
    moved.push_back(ms_since(t));
  }
  std::printf("refresh, 100 rows moved by sort  %.2f ms (median of %zu)\n", median(moved), moved.size());

  // A filter that hides every row, then cleared: every row is shown again.
  std::vector<double> hidden, shown_again;
  for (int round = 0; round < 5; ++round) {
    host->view().write_filter_text(QStringLiteral("no such name"));
    auto t = clock_type::now();
    controller.refresh();
    hidden.push_back(ms_since(t));
    host->view().write_filter_text(QString());
    t = clock_type::now();
    controller.refresh();
    shown_again.push_back(ms_since(t));
  }
  std::printf("refresh, filter hides every row  %.2f ms (median of %zu)\n", median(hidden), hidden.size());
  std::printf("refresh, filter cleared          %.2f ms (median of %zu)\n", median(shown_again),
              shown_again.size());

  // Scroll frames: move the list by a page and paint.
  auto *list = window->findChild<QQuickItem *>(QStringLiteral("rows"));
  std::vector<double> frames;
  for (int i = 0; i < 60 && list; ++i) {
    const auto t = clock_type::now();
    list->setProperty("contentY", list->property("contentY").toReal() + 29 * 7);
    (void)window->grabWindow();
    frames.push_back(ms_since(t));
  }
  std::printf("scroll frame (7 rows, painted)   %.1f ms median, %.1f ms worst\n", median(frames),
              frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end()));
  // The window at rest: the event loop runs its deferred work (delegates scrolled out are deleted).
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  std::printf("resident memory                  %.1f MB (target <= 136 MB)\n", resident_kb() / 1024.0);
  const auto phase = [](const char *name, const Memory &from, const Memory &to) {
    std::printf("  %-31s %.1f MB (%.2f KB per download): anonymous %.1f MB, files %.1f MB, heap in use "
                "%.1f MB\n",
                name, (to.resident - from.resident) / 1024.0,
                (to.resident - from.resident) / double(downloads), (to.anonymous - from.anonymous) / 1024.0,
                (to.files - from.files) / 1024.0, (to.heap - from.heap) / 1024.0);
  };
  std::printf(
      "  before the engine (Qt, runtime) %.1f MB: anonymous %.1f MB, files %.1f MB, heap in use %.1f MB\n",
      before.resident / 1024.0, before.anonymous / 1024.0, before.files / 1024.0, before.heap / 1024.0);
  phase("the engine's list", before, after_engine);
  phase("the painted window", after_engine, after_window);
  const Memory end = memory_now();
  phase("refreshes, sorts and scrolls", after_window, end);
  std::printf("  at the end, freed heap returned %.1f MB\n", end.resident / 1024.0);
  // The fixed parts of what each download costs (a map node adds three links and a colour); the texts each
  // holds come on top of them.
  constexpr std::size_t map_node = 32;
  std::printf(
      "  fixed size per download: engine record %zu B, the window's list item %zu B, model row %zu B\n",
      sizeof(eng::DownloadRecord),
      sizeof(std::pair<const std::uint64_t, app::DownloadListCopy::Item>) + map_node,
      sizeof(yorv::ui::DownloadRowData));

  // After the memory figures, as these copies are the benchmark's own.
  std::vector<double> snapshot;
  for (int i = 0; i < 21; ++i) {
    const auto t = clock_type::now();
    (void)eng::list_download_views(*engine);
    snapshot.push_back(ms_since(t));
  }
  std::printf("a whole copy of the list         %.2f ms (median of %zu), what a refresh no longer takes\n",
              median(snapshot), snapshot.size());
  std::vector<double> since;
  const std::uint64_t revision = eng::download_changes_since(*engine, 0).revision;
  for (int i = 0; i < 21; ++i) {
    const auto t = clock_type::now();
    (void)eng::download_changes_since(*engine, revision);
    since.push_back(ms_since(t));
  }
  std::printf("  the engine's changes, none       %.2f ms (median of %zu)\n", median(since), since.size());

  // The first opening of the largest dialogs, each by its opener as the menu calls it.
  app::DialogOpeners &open = host->openers();
  const auto opening = [](const char *name, Opening o) {
    std::printf("first opening of %-15s %.1f ms to a painted window (the opener's call %.1f ms)\n", name,
                o.painted, o.call);
  };
  opening("Options",
          time_opening([&] { open.options(0); }, [&] { return host->options_windows().window(); }));
  opening("Site Grabber",
          time_opening([&] { open.site_grabber(); }, [&] { return host->site_grabber_windows().window(); }));
  opening("Scheduler", time_opening([&] { open.scheduler(std::nullopt); },
                                    [&] { return host->scheduler_windows().window(); }));

  host.reset();
  eng::engine_stop(engine);
  runtime->shutdown();
  std::filesystem::remove_all(dir);
  return 0;
}
