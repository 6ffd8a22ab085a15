#pragma once
// The open progress windows, one per download: opening, raising and closing them, the 100 ms
// refresh from the engine, and what each of a window's callbacks does to its download.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>
#include <QPointer>

#include "manager.h"
#include "progress_window.h"

class QThread;

namespace yorv::app {

// A progress window on screen, as the controller drives it. Dropping the handle destroys the window.
class ProgressWindowHandle {
public:
  virtual ~ProgressWindowHandle() = default;
  // Shows the window, restored from the minimised state, and brings it forward.
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void minimize() = 0;
  // Brings a shown window that is not minimised forward, over the main window.
  virtual void raise() = 0;
};

// What the progress windows ask of the desktop; tests replace every entry.
struct ProgressPorts {
  // Makes the window over its view object; null when the window system failed.
  std::function<std::unique_ptr<ProgressWindowHandle>(ProgressWindow &)> make_window;
  // Runs a closure on the UI thread after a delay in milliseconds.
  std::function<void(int, std::function<void()>)> run_later;
  // Puts text on the clipboard; the reason when that failed.
  std::function<std::optional<std::string>(const std::string &)> set_clipboard;
  std::function<void(const std::string &)> show_message;
  std::function<void(const engine::DownloadView &)> open_download_folder;
  std::function<void()> refresh_main_window;
  // The clock of the connections' speeds; the steady clock when empty.
  std::function<std::chrono::steady_clock::time_point()> now;
};

// The text "Copy error details" puts on the clipboard. Logins inside addresses are left out.
std::string error_report(const engine::DownloadView &view);

class ProgressWindows : public QObject {
public:
  ProgressWindows(engine::EngineHandle engine, ProgressPorts ports, QObject *parent = nullptr);
  ~ProgressWindows() override;

  // Opens the download's window, or fills, shows and restores the one already open.
  void open(std::uint64_t id);
  // For a download just added or started: opens its window as the setting `progress_mode` asks
  // (0 normally, 1 minimised, any other value none).
  void show(std::uint64_t id);
  // Hides the download's window at once and drops it a moment later.
  void close(std::uint64_t id);
  // The 100 ms refresh: fills every open window, closes those whose download is gone or complete.
  void poll();
  // Brings the open windows forward again, after the main window was raised over them.
  void raise_shown();

  // The timers of the windows, when they need the object itself as their context.
  void set_run_later(std::function<void(int, std::function<void()>)> run_later) {
    ports_.run_later = std::move(run_later);
  }

  // The view object of an open window (not one that is closing), or null.
  ProgressWindow *view_of(std::uint64_t id) const;
  std::vector<std::uint64_t> open_ids() const;

private:
  struct Entry {
    std::unique_ptr<ProgressWindow> view;
    std::unique_ptr<ProgressWindowHandle> window;
    ConnectionSpeeds speeds;
    bool closing = false;
  };

  void wire(ProgressWindow &view, std::uint64_t id);
  void fill(Entry &entry, const engine::DownloadView &view);
  void remove(std::uint64_t id, const ProgressWindow *view);
  std::chrono::steady_clock::time_point now() const;

  engine::EngineHandle engine_;
  ProgressPorts ports_;
  QThread *ui_thread_ = nullptr;
  std::unordered_map<std::uint64_t, std::unique_ptr<Entry>> windows_;
};

} // namespace yorv::app
