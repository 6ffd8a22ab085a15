#pragma once
// The UI side's shared context, the repeating UI timers that drain the other threads' channels,
// and the small rules of start-up's single-shot timers and the main window's close.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "api.h"
#include "manager.h"
#include "tray.h"

namespace yorv::app {

// A window as other code may hold it: the UI thread's identity and a weak handle.
template <class W> struct WindowRef {
  QThread *thread = nullptr;
  QPointer<W> window;

  // The window, only on its own thread and while it exists.
  W *get() const {
    if (thread != QThread::currentThread())
      return nullptr;
    return window.data();
  }
};

struct AppContext {
  engine::RuntimeHandle runtime;
  engine::EngineHandle engine;
  QThread *ui_thread = nullptr;
  WindowRef<QWindow> main_window;
  std::shared_ptr<TrayChannel> tray_commands;
  bool tray_exists = false;
};

// What background threads get: the shared handles, and the main window only to post work near it.
struct WorkerContext {
  engine::RuntimeHandle runtime;
  engine::EngineHandle engine;
  WindowRef<QWindow> main_window;
};
inline WorkerContext worker_context(const AppContext &ctx) {
  return {ctx.runtime, ctx.engine, ctx.main_window};
}

// What the main window's close request does.
enum class CloseAnswer { Hide, HideAndQuit };
CloseAnswer on_main_window_close(bool tray_exists, bool close_to_tray);

// Whether the tip of the day is due: tips on, and never shown or shown at least a day ago.
bool tip_of_the_day_due(bool show_tips, std::int64_t tips_last_shown, std::int64_t now_seconds);

// Ends the event loop (and any modal loop inside it) so that the shut-down runs in order: the
// tray's Exit, the signals, and a close of the main window that the tray does not keep. No window
// is asked to close on the way, so a window kept in the tray cannot refuse it.
void quit_program();
// Whether quit_program has been called in this process.
bool quitting();

// SIGTERM, SIGINT and SIGHUP call quit_program from the event loop.
void quit_event_loop_on_signals();

// Shows a window, restores it from minimised and brings it to the front (nothing once quitting).
void raise_window(QWidget *w);

// The four repeating timers of the UI thread. The 50 ms timer runs only with the local API.
class UiTimers : public QObject {
public:
  struct Bodies {
    std::function<void()> api_requests; // 50 ms
    std::function<void()> progress;     // 100 ms
    std::function<void()> housekeeping; // 250 ms
    std::function<void()> countdown;    // 1 s
  };

  explicit UiTimers(QObject *parent = nullptr);
  void start(Bodies bodies, bool with_api);
  // After the event loop: stops the 100 ms, 250 ms and 1 s timers (the 50 ms one ends with the process).
  void stop();

  bool api_timer_active() const { return api_.isActive(); }
  const QTimer &timer_50ms() const { return api_; }
  const QTimer &timer_100ms() const { return progress_; }
  const QTimer &timer_250ms() const { return housekeeping_; }
  const QTimer &timer_1s() const { return countdown_; }

private:
  Bodies bodies_;
  QTimer api_, progress_, housekeeping_, countdown_;
};

} // namespace yorv::app
