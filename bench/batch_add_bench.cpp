// The batch dialog's Add with a pattern of 10,000 addresses, in the main window offscreen over a real
// engine: the time from Add until all of them are in the main window's list, and the longest gap between
// two frames of the main window meanwhile (it is asked to paint continuously). Medians of repeated runs;
// nothing here is a test. Then the time of the preview of a pattern with 10,000 "*", and the processor time
// of one keystroke in the shown dialog's address field, frame included, with a short and a long pattern.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "bench_args.h"
#include "main_window_host.h"
#include "manager.h"
#include "runtime.h"
#include "test_support.h"

namespace eng = yorv::engine;
namespace app = yorv::app;
using clock_type = std::chrono::steady_clock;

namespace {

// Shown by no_arguments, on stdout for --help and on stderr after the complaint for anything else.
// The figures in it repeat constants in main, so a change there needs one here.
const char *const usage_text =
    "usage: batch_add_bench\n"
    "Adds a pattern of 10,000 addresses with one Add of the batch dialog, in the main window offscreen,\n"
    "three times into a new list each: the time until all are in the list and the longest gap between two\n"
    "frames of the main window meanwhile; then the time of one preview of a pattern with 10,000 \"*\", and\n"
    "the processor time of a keystroke in the shown dialog's address field with a short pattern and with\n"
    "5,000 \"*\" (From 1, To 10).\n"
    "Works in a new temporary folder. Takes no arguments.\n";

double ms(clock_type::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The processor time this process has used, in milliseconds.
double cpu_ms() {
  // The process clock adds up all threads and leaves out time spent waiting, so two readings can
  // differ by more or by less than the wall time between them.
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Depth-first search through the visual children, starting with root itself, which must not be
// null. The first match wins; null means that no item below has the name.
QQuickItem *find_item(QQuickItem *root, const QString &name) {
  if (root->objectName() == name)
    return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *found = find_item(child, name))
      return found;
  return nullptr;
}

} // namespace

int main(int argc, char **argv) {
  // Comes before the folder and the application are made, so that --help or a wrong argument
  // leaves nothing behind.
  if (const auto done = yorv::bench::no_arguments(argc, argv, usage_text, "batch_add_bench"))
    return *done;
  // Has to be set before QApplication is constructed, since that is when Qt picks its platform; it
  // replaces a value from the environment.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::filesystem::path dir = yorv::test::make_temp_dir("batch-add-bench");
  yorv::test::use_home_in(dir);
  QApplication qt(argc, argv);
  auto runtime = std::make_shared<eng::Runtime>();
  eng::EngineHooks hooks;
  hooks.start_loop = false;

  std::vector<double> totals, gaps;
  for (int run = 0; run < 3; ++run) {
    // Each run gets its own folder, data0 to data2, so that the list starts empty and reaching
    // 10,000 entries means this run's own adds.
    auto made = eng::engine_new(runtime, dir / ("data" + std::to_string(run)), hooks);
    if (!made)
      return 1;
    const eng::EngineHandle engine = *made;
    auto host_made = app::MainWindowHost::create(engine);
    if (!host_made) {
      std::fprintf(stderr, "%s\n", host_made.error().message.c_str());
      return 1;
    }
    auto host = std::move(*host_made);
    QQuickWindow *window = host->window();
    window->resize(1240, 760);
    // The default value stands for "no frame yet"; the handler and the wait for the first frame
    // both test for it.
    clock_type::time_point last_frame{};
    double worst_gap = 0;
    bool measuring = false;
    // With the window as context object the handler runs in the window's thread, even where a
    // render thread swaps the frames, so the captured locals need no lock.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
      const auto now = clock_type::now();
      // Frames at 0, 16 and 120 ms give gaps of 16 and 104, and 104 is kept.
      if (measuring && last_frame != clock_type::time_point{})
        worst_gap = std::max(worst_gap, ms(now - last_frame));
      last_frame = now;
      // Asks for the next frame at once. Without it an idle window would stop painting and the
      // pause would look like a long gap.
      window->update();
    });
    window->show();
    // Waits for the first frame, so that the cost of showing the window stays out of the measured
    // time.
    while (last_frame == clock_type::time_point{})
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    host->openers().batch({});
    app::BatchDownloadDialog &view = host->batch_windows().view();
    view.write_current_tab(1);
    view.write_pattern_text("http://127.0.0.1:9/files/item-*.bin");
    // Both ends count: 0 to 9999 makes the 10,000 addresses that the loop below waits for.
    view.write_range_from("0");
    view.write_range_to("9999");
    view.write_wildcard_size(5);
    view.write_start_now(false);
    // Handles what the field changes have queued, so that it is not charged to Add.
    QCoreApplication::processEvents();

    measuring = true;
    // Starts the first gap at Add itself and not at an earlier frame, so a handler that blocks
    // right after the click is counted in full.
    last_frame = clock_type::now();
    const auto t0 = clock_type::now();
    emit view.add_clicked();
    // Runs the event loop in slices of at most about 5 ms, since the adds and the frames both need
    // it; the limit of 60 s ends a run that never fills the list.
    while (host->controller().view_ids().size() < 10000 && clock_type::now() - t0 < std::chrono::seconds(60))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double total = ms(clock_type::now() - t0);
    measuring = false;
    // The loop also ends on the time limit, so the count decides whether the run has a figure at
    // all.
    if (host->controller().view_ids().size() < 10000) {
      std::fprintf(stderr, "only %zu of 10000 in the list after 60 s\n",
                   host->controller().view_ids().size());
      return 1;
    }
    totals.push_back(total);
    gaps.push_back(worst_gap);
    std::printf("run %d: 10,000 addresses in the list after %.0f ms; longest frame gap %.1f ms\n", run + 1,
                total, worst_gap);
    // The host was created over this engine, so it goes first and the engine is stopped after it.
    host.reset();
    eng::engine_stop(engine);
  }
  std::sort(totals.begin(), totals.end());
  std::sort(gaps.begin(), gaps.end());
  // Index 1 is the middle of three. The two lists were sorted separately, so the two medians may
  // come from different runs.
  std::printf("median: all in the list after %.0f ms (target 1000), longest frame gap %.1f ms (target 100)\n",
              totals[1], gaps[1]);

  // The preview of a pattern with 10,000 "*" over 0..9999 (400 MB of addresses if built in full): the time of
  // one keystroke's preview.
  {
    auto made = eng::engine_new(runtime, dir / "data-preview", hooks);
    if (!made)
      return 1;
    auto host_made = app::MainWindowHost::create(*made);
    if (!host_made)
      return 1;
    auto host = std::move(*host_made);
    host->openers().batch({});
    app::BatchDownloadDialog &view = host->batch_windows().view();
    view.write_current_tab(1);
    view.write_pattern_text(QString::fromStdString("http://127.0.0.1:9/" + std::string(10000, '*')));
    view.write_range_from("0");
    view.write_range_to("9999");
    view.write_wildcard_size(4);
    std::vector<double> previews;
    for (int i = 0; i < 5; ++i) {
      const auto t0 = clock_type::now();
      // The clock stops when the emit returns, so it covers the handlers that run directly within
      // it and nothing they leave to the event loop.
      emit view.preview_requested();
      previews.push_back(ms(clock_type::now() - t0));
    }
    std::sort(previews.begin(), previews.end());
    std::printf("median: preview of 10,000 \"*\" over 0..9999 in %.1f ms (target 50), %lld characters\n",
                previews[2], static_cast<long long>(view.preview_text().size()));
    host.reset();
    eng::engine_stop(*made);
  }
  // A keystroke in the address field of the shown dialog: its preview and the frame that shows it.
  {
    auto made = eng::engine_new(runtime, dir / "data-keys", hooks);
    if (!made)
      return 1;
    auto host_made = app::MainWindowHost::create(*made);
    if (!host_made)
      return 1;
    auto host = std::move(*host_made);
    host->openers().batch({});
    app::BatchDownloadDialog &view = host->batch_windows().view();
    QQuickWindow *window = host->batch_windows().window();
    view.write_current_tab(1);
    view.write_range_from("1");
    view.write_range_to("10");
    QCoreApplication::processEvents();
    // Both lengths use the same window and range, so the difference between the two lines comes
    // from the pattern.
    for (const int stars : {1, 5000}) {
      view.write_pattern_text(QString::fromStdString("http://127.0.0.1:9/img" + std::string(stars, '*')));
      QCoreApplication::processEvents();
      QQuickItem *field = find_item(window->contentItem(), QStringLiteral("pattern_text"));
      if (!field)
        return 1;
      field->forceActiveFocus();
      // Moves the cursor behind the last "*", so that the keys below edit the end of the address.
      QTest::keyClick(window, Qt::Key_End);
      (void)window->grabWindow();
      std::vector<double> keys;
      for (int i = 0; i < 9; ++i) {
        const double t0 = cpu_ms();
        // Even rounds type a letter and odd ones delete it, so the text is never more than one
        // character longer than at the start.
        QTest::keyClick(window, i % 2 ? Qt::Key_Backspace : Qt::Key_A);
        QCoreApplication::processEvents();
        (void)window->grabWindow();
        // Grabbing the window renders it before returning, which puts the frame's cost inside this
        // reading.
        keys.push_back(cpu_ms() - t0);
      }
      std::sort(keys.begin(), keys.end());
      std::printf("median: one keystroke with %d \"*\" in the address takes %.1f ms of processor time, "
                  "frame included; window %dx%d\n",
                  stars, keys[4], window->width(), window->height());
    }
    host.reset();
    eng::engine_stop(*made);
  }
  // The engines of all parts share this runtime, so it is shut down after the last of them has
  // stopped, and the folder with their data goes last.
  runtime->shutdown();
  std::filesystem::remove_all(dir);
  return 0;
}
