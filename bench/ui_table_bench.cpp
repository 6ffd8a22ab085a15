// The data table with 10,000 rows, offscreen: time to the first frame, then the time of each
// frame while the list scrolls, and the cost of a refresh that changes one row.
// ui_table_bench --help tells the arguments.

#include "bench_args.h"
#include "row_models.h"
#include "ui_setup.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

// Pulls the statically linked QML module into the program; without it the import of Yorv.Ui in the
// component text below could not be resolved.
Q_IMPORT_QML_PLUGIN(Yorv_UiPlugin)

namespace {

const char *const usage_text =
    "usage: ui_table_bench [ROWS] [FRAMES]\n"
    "Renders the data table offscreen with ROWS rows (10000): the time to the first frame, then\n"
    "FRAMES (300) frames while the list scrolls, and a refresh that changes one row.\n";

// Runs the event loop until the window has shown one more frame (or a second has passed).
bool wait_for_frame(QQuickWindow &window) {
  QEventLoop loop;
  bool swapped = false;
  // Connected before the update is requested, so the frame cannot be missed. With the loop as
  // context the lambda runs in the loop's thread, even when a render thread sends the signal.
  auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
    swapped = true;
    loop.quit();
  });
  // The timer belongs to the loop as its receiver, so if the frame comes first it cannot fire into
  // a loop that is gone.
  QTimer::singleShot(1000, &loop, &QEventLoop::quit);
  window.requestUpdate();
  loop.exec();
  QObject::disconnect(c);
  return swapped;
}

// Takes its own copy to sort, so the caller's order is kept. The index is p times the count,
// rounded down and capped at the last value: with 300 values, 0.5 gives index 150 and 1.0 gives
// 299. The list must not be empty, as size() - 1 would wrap round.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size())))];
}

} // namespace

int main(int argc, char **argv) {
  using yorv::bench::bad_arguments;
  // Read before Qt sees the command line: Qt's own options are not taken either.
  int counts[2] = {10000, 300};
  for (int i = 1; i < argc; ++i) {
    if (yorv::bench::is_help(argv[i]))
      return yorv::bench::help(usage_text);
    if (yorv::bench::is_option(argv[i]))
      return bad_arguments(usage_text, std::string("unknown option: ") + argv[i]);
  }
  if (argc > 3)
    return bad_arguments(usage_text, "too many arguments");
  for (int i = 1; i < argc; ++i) {
    const auto n = yorv::bench::number<int>(argv[i], 0, 100000000);
    if (!n)
      return bad_arguments(usage_text, std::string("not a number: ") + argv[i]);
    // The check for more than two arguments above keeps this index at 0 or 1.
    counts[i - 1] = *n;
  }
  const int row_count = counts[0];
  const int frames = counts[1];
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // A backend already set in the environment is kept, so another renderer can be measured; the
  // platform is always offscreen.
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
    qputenv("QT_QUICK_BACKEND", "software");
  // Without this, each requested frame waits 5 ms before it starts.
  qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
  // Declared before the application, so it is destroyed after it and the folder lasts as long as
  // Qt may use it.
  QTemporaryDir runtime_dir;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_dir.path()));
  QGuiApplication app(argc, argv);
  yorv::ui::apply_ui_defaults();

  std::vector<yorv::ui::DataTableRowData> rows;
  rows.reserve(static_cast<size_t>(row_count));
  // Sizes repeat after 977 rows and every third row is completed, so neighbouring rows differ in
  // their texts.
  for (int i = 0; i < row_count; ++i)
    rows.push_back({QString("download-file-number-%1.zip").arg(i), QString("%1.00 MB").arg(i % 977),
                    i % 3 ? "Queued" : "Completed"});

  QElapsedTimer clock;
  // Started before the QML engine is made, so the model fill figure includes setting up that
  // engine, and the first frame figure includes everything from here on.
  clock.start();
  QQmlEngine engine;
  yorv::ui::prepare_engine(engine);
  yorv::ui::DataTableRowModel model;
  model.set_rows(rows);
  const double fill_ms = double(clock.nsecsElapsed()) / 1e6;

  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport Yorv.Ui\n"
                    "DataTable { width: 640; height: 480; title1: \"File name\"; title2: \"Size\"; "
                    "title3: \"Status\"; width2: 90; width3: 110 }",
                    QUrl("qrc:/bench/table.qml"));
  std::unique_ptr<QObject> object(component.create());
  auto *table = qobject_cast<QQuickItem *>(object.get());
  // The cast gives null both when creation failed and when the root is not an item, so one test
  // covers both.
  if (!table) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return 1;
  }
  // The model is passed as a plain pointer. It is declared before the table, so it is destroyed
  // later and the pointer stays good.
  table->setProperty("rows", QVariant::fromValue(static_cast<QObject *>(&model)));
  QQuickWindow window;
  window.resize(640, 480);
  // This places the table in the window but does not hand over ownership, which stays with the
  // unique_ptr above.
  table->setParentItem(window.contentItem());
  window.show();
  if (!wait_for_frame(window)) {
    std::fprintf(stderr, "no frame was shown\n");
    return 1;
  }
  const double first_frame_ms = double(clock.nsecsElapsed()) / 1e6;

  auto *list = table->property("list_view").value<QQuickItem *>();
  // The furthest the list can scroll. It is negative when the rows do not fill the view, and then
  // each step below goes back to 0.
  const double max_y = list->property("contentHeight").toDouble() - list->height();
  std::vector<double> frame_ms;
  double y = 0;
  for (int i = 0; i < frames; ++i) {
    y += 63; // three rows a frame, about a fast wheel scroll
    if (y > max_y)
      y = 0;
    clock.restart();
    list->setProperty("contentY", y);
    // A frame that does not come within the second ends the scrolling and is not recorded, so a
    // timeout never counts as a frame time.
    if (!wait_for_frame(window))
      break;
    frame_ms.push_back(double(clock.nsecsElapsed()) / 1e6);
  }

  // One refresh at full size that changes a single row.
  if (!rows.empty())
    rows[rows.size() / 2].text3 = "Downloading";
  clock.restart();
  // The whole list is handed over again with at most one text different: of 10,000 rows, row 5000
  // goes from Queued to Downloading. Only this call is timed, with no wait for a frame.
  const int rewritten = model.set_rows(rows);
  const double refresh_ms = double(clock.nsecsElapsed()) / 1e6;

  std::printf("rows: %d, backend: %s\n", row_count, qgetenv("QT_QUICK_BACKEND").constData());
  std::printf("model fill: %.2f ms\n", fill_ms);
  std::printf("first frame (fill, load, layout, render): %.2f ms\n", first_frame_ms);
  // With no frames asked for, or none shown, the mean would divide by zero and percentile would
  // index an empty list.
  if (frame_ms.empty()) {
    std::printf("scrolled frames: 0\n");
  } else {
    const double mean = std::accumulate(frame_ms.begin(), frame_ms.end(), 0.0) / double(frame_ms.size());
    std::printf("scrolled frames: %zu, mean %.3f ms, median %.3f ms, p95 %.3f ms, max %.3f ms\n",
                frame_ms.size(), mean, percentile(frame_ms, 0.5), percentile(frame_ms, 0.95),
                *std::max_element(frame_ms.begin(), frame_ms.end()));
  }
  std::printf("refresh of %d rows with one change: %.3f ms (%d row rewritten)\n", row_count, refresh_ms,
              rewritten);
  return 0;
}
