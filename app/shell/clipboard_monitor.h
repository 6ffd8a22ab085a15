#pragma once
// Download links copied to the clipboard: the rule that tells a link from other text, and the
// once-a-second watcher, which runs on the UI thread (the clipboard may be read only there).

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>
#include <QTimer>

namespace yorv::app {

// True when the extension equals one of the listed ones exactly (letter case counts).
bool is_known_download_ext(std::string_view ext);

// The link to use for a pasted or copied text, or none when it is no download link.
std::optional<std::string> normalize_pasted_link(std::string_view text);

class ClipboardMonitor : public QObject {
  Q_OBJECT
public:
  struct Hooks {
    // The clipboard_monitor setting, read at each poll; while it is off the clipboard is only looked at, so
    // that what it held when the watch is turned on counts as seen.
    std::function<bool()> enabled;
    std::function<std::optional<std::string>()> read_text; // none: unreadable or not text
    std::function<void(const std::string &)> on_link;
  };

  // Without read_text the system clipboard is read.
  explicit ClipboardMonitor(Hooks hooks, std::chrono::milliseconds period = std::chrono::seconds(1),
                            QObject *parent = nullptr);

  void start();
  void stop();
  // One poll, as the timer runs it.
  void poll();

private:
  Hooks hooks_;
  QTimer timer_;
  std::optional<std::string> last_;
  bool primed_ = false;
};

} // namespace yorv::app
