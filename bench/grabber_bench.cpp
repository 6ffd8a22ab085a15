// The site grabber window offscreen while a crawl brings 50,000 found links, 100 at each step: the 100 ms
// step with 100 new links and with none, a filter change, and scroll frames of the painted list. Medians
// of repeated runs; nothing here is a test.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include "bench_args.h"
#include "bench_timing.h"
#include "manager.h"
#include "runtime.h"
#include "settings_ops.h"
#include "site_grabber_host.h"
#include "test_support.h"
#include "ui_setup.h"

// A QML plugin linked in statically is registered by this macro; without it the QML engine could
// not find the module's types.
Q_IMPORT_QML_PLUGIN(Yorv_UiPlugin)

namespace eng = yorv::engine;
namespace app = yorv::app;
using clock_type = std::chrono::steady_clock;

namespace {

using yorv::bench::median;
using yorv::bench::ms_since;

const char *const usage_text =
    "usage: grabber_bench\n"
    "Times the site grabber window offscreen while 50,000 found links arrive, 100 at each step: the\n"
    "100 ms step with 100 new links and with none, a filter change and scroll frames. Works in a new\n"
    "temporary folder. Takes no arguments.\n";

// Depth-first search through the visual children, the item itself first; gives null when no item
// has the name. It follows childItems rather than QObject parents, so it also finds items that are
// merely placed inside another.
QQuickItem *find_item(QQuickItem *root, const QString &name) {
  if (!root)
    return nullptr;
  if (root->objectName() == name)
    return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *found = find_item(child, name))
      return found;
  return nullptr;
}

constexpr int links = 50000;
// 50,000 links at 100 a step make 500 steps in all.
constexpr int per_step = 100;

} // namespace

int main(int argc, char **argv) {
  if (const auto answered = yorv::bench::no_arguments(argc, argv, usage_text, "grabber_bench"))
    return *answered;
  // Both variables must be set before the QApplication below, which picks its platform when it is
  // made. Without the disk cache, QML compiled by an earlier run is not reused.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QML_DISABLE_DISK_CACHE", "1");
  const std::filesystem::path dir = yorv::test::make_temp_dir("grabber-bench");
  // Before the application and the engine exist, so that both see the temporary home from the
  // start.
  yorv::test::use_home_in(dir);
  QApplication qt(argc, argv);
  auto runtime = std::make_shared<eng::Runtime>();
  eng::EngineHooks hooks;
  hooks.start_loop = false;
  auto made = eng::engine_new(runtime, dir / "data", hooks);
  if (!made)
    return 1;
  const eng::EngineHandle engine = *made;

  yorv::ui::apply_ui_defaults();
  QQmlEngine qml;
  yorv::ui::prepare_engine(qml);
  // The crawl is played by the bench: its sink gets the links.
  eng::CrawlSink sink;
  app::GrabberPorts ports;
  // Stands in for the real crawler: keeps the sink the window hands over and returns an empty
  // handle, so no page is fetched.
  ports.start_crawl = [&sink](eng::GrabConfig, eng::CrawlSink given) {
    sink = std::move(given);
    return eng::SiteCrawlHandle();
  };
  app::SiteGrabberWindows grabber(qml, nullptr, engine, runtime, std::move(ports));
  QQuickWindow *window = grabber.window();
  if (!window)
    return 1;
  app::SiteGrabberWindow &view = grabber.view();
  grabber.controller().open();
  window->resize(860, 600);
  view.write_start_page("http://127.0.0.1:9/gallery/");
  // Makes the window start its crawl, which fills the sink through the port above; send must not
  // be called before this.
  emit view.start_exploring();
  const char *exts[] = {"zip", "mp4", "iso", "pdf", "mp3", "exe", "txt", "png"};
  int sent = 0;
  // Delivers n links through the sink, numbered on from the last call. 40 links share a page:
  // number 85 is file-85.exe on page p2, as 85 / 40 is 2 and 85 % 8 is 5.
  const auto send = [&](int n) {
    std::vector<eng::FoundFile> files;
    for (int i = 0; i < n; ++i, ++sent)
      files.push_back({"http://127.0.0.1:9/gallery/p" + std::to_string(sent / 40) + "/file-" +
                           std::to_string(sent) + "." + exts[sent % 8],
                       "Link number " + std::to_string(sent),
                       "http://127.0.0.1:9/gallery/p" + std::to_string(sent / 40)});
    sink.on_files(std::move(files));
  };
  std::vector<double> growing, at_full, idle;
  // Stops at 47,900 links, after 479 steps, leaving 21 steps for the figure near the full list.
  while (sent < links - 21 * per_step) {
    send(per_step);
    const auto t = clock_type::now();
    // Only the window's step is timed: making the links comes before the clock starts and the
    // event loop runs after it is read.
    grabber.poll();
    growing.push_back(ms_since(t));
    QCoreApplication::processEvents();
  }
  // The last 2,100 links, which bring the list to exactly 50,000.
  for (int i = 0; i < 21; ++i) {
    send(per_step);
    const auto t = clock_type::now();
    grabber.poll();
    at_full.push_back(ms_since(t));
    QCoreApplication::processEvents();
  }
  // Nothing is sent between these steps, so they show what polling a full list costs by itself.
  for (int i = 0; i < 21; ++i) {
    const auto t = clock_type::now();
    grabber.poll();
    idle.push_back(ms_since(t));
  }
  // Counted from the controller's results, so that links which did not arrive show up here.
  std::printf("found links                      %d\n",
              static_cast<int>(grabber.controller().results().size()));
  std::printf("step, 100 new links (growing)    %.2f ms median, %.2f ms worst\n", median(growing),
              *std::max_element(growing.begin(), growing.end()));
  std::printf("step, 100 new links at 50,000    %.2f ms (median of %zu)\n", median(at_full), at_full.size());
  std::printf("step, nothing new                %.3f ms (median of %zu)\n", median(idle), idle.size());

  std::vector<double> filters;
  // Each filter is followed by an empty one, so the median covers both narrowing the list and
  // bringing every row back.
  for (const char *f : {"file-1", "", ".zip", "", "9", ""}) {
    view.write_filter_text(f);
    const auto t = clock_type::now();
    // Slots connected directly run inside the emit, so the time covers their work.
    emit view.filter_changed();
    filters.push_back(ms_since(t));
  }
  std::printf("filter change (type or clear)    %.1f ms median\n", median(filters));

  // Shown and painted once before the frames are timed, so that the first paint's set-up is not
  // counted as scrolling.
  window->show();
  (void)window->grabWindow();
  QQuickItem *list = find_item(window->contentItem(), QStringLiteral("found_list"));
  std::vector<double> frames;
  // Does nothing if the list was not found; the worst time is then printed as 0.
  for (int i = 0; list && i < 60; ++i) {
    const auto t = clock_type::now();
    // Moves on by 374 pixels, 17 rows of 22, so each frame has new rows to bring in; the grab that
    // follows forces the paint within the measured time.
    list->setProperty("contentY", list->property("contentY").toReal() + 22 * 17);
    (void)window->grabWindow();
    frames.push_back(ms_since(t));
  }
  std::printf("scroll frame (17 rows, painted)  %.1f ms median, %.1f ms worst\n", median(frames),
              frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end()));
  // The crawl is ended and one more step taken while the engine is still running; the engine, the
  // runtime and the folder follow in that order.
  emit view.stop_exploring();
  grabber.poll();
  eng::engine_stop(engine);
  runtime->shutdown(std::chrono::milliseconds(2000));
  std::filesystem::remove_all(dir);
  return 0;
}
