#pragma once
// Test support for the program on a real X server: an Xvfb of the test's own and xdotool's answers.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "test_processes.h"

namespace yorv::test {

// Xvfb on a display number it picks itself (one no other server holds), stopped with this object. It does
// not reset when its last client leaves, so a program started at that moment still finds it.
class XvfbDisplay {
public:
  explicit XvfbDisplay(const std::string &screen = "1280x800x24") {
    // The number comes once the server takes connections. On a busy machine the server now and then ends
    // at once (its keyboard map fails to compile): it is started again.
    for (int attempt = 0; attempt < 3 && name_.empty(); ++attempt) {
      proc_ = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1",
                                                                      "-noreset", "-screen", "0", screen,
                                                                      "-nolisten", "tcp"},
                                             true);
      const std::string number = proc_->read_line(std::chrono::seconds(60));
      if (!number.empty())
        name_ = ":" + number;
    }
  }
  // ":N", or an empty text when the server did not start.
  const std::string &name() const { return name_; }
  void stop() { proc_->stop(); }

private:
  std::unique_ptr<ChildProcess> proc_;
  std::string name_;
};

// The first line a command prints, or an empty text.
inline std::string first_line_of(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
  ChildProcess p(argv, true, env);
  std::string line = p.read_line(std::chrono::seconds(5));
  p.wait();
  return line;
}

// The ids `xdotool search` prints for these criteria. xdotool ends at the X error of a window that goes while
// it walks the tree (Qt makes and drops short-lived windows at its start and after it shows a window), having
// printed no id: such a search is made again, so that no id means no such window.
inline std::vector<std::string> search_windows(const std::vector<std::string> &criteria,
                                               const std::vector<std::string> &env) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec /usr/bin/xdotool search \"$@\" 2>&1", "xdotool"};
  argv.insert(argv.end(), criteria.begin(), criteria.end());
  std::vector<std::string> ids;
  bool cut = true;
  for (int tries = 0; cut && tries < 100; ++tries) {
    ChildProcess search(argv, true, env);
    ids.clear();
    cut = false;
    for (std::string line; !(line = search.read_line(std::chrono::seconds(30))).empty();) {
      if (line.rfind("X Error", 0) == 0)
        cut = true;
      else if (line.find_first_not_of("0123456789") == std::string::npos)
        ids.push_back(line);
    }
    search.wait();
  }
  return ids;
}

// The id of the first visible window whose title matches `title` (a regular expression), or an empty text.
inline std::string visible_window_id(const std::string &title, const std::vector<std::string> &env) {
  const auto ids = search_windows({"--onlyvisible", "--name", title}, env);
  return ids.empty() ? std::string() : ids.front();
}

// Whether the display of `env` has a notification area ready for icons: its selection owned (what a program
// asks at start) and the panel's window on screen.
inline bool notification_area_ready(const std::vector<std::string> &env) {
  static const std::string owned = R"(
import ctypes
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
d = x.XOpenDisplay(None)
print("owned" if d and x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0)) else "free")
)";
  return first_line_of({"/usr/bin/python3", "-c", owned}, env) == "owned" &&
         !visible_window_id("^panel$", env).empty();
}

// A notification area (trayer, a panel at the top edge) on the display of `env`, stopped with this object.
class TrayPanel {
public:
  explicit TrayPanel(const std::vector<std::string> &env) {
    // On a busy machine the panel now and then fails to reach a new server and ends at once: it is started
    // again.
    for (int attempt = 0; attempt < 3 && !ready_; ++attempt) {
      proc_ = std::make_unique<ChildProcess>(
          std::vector<std::string>{"/usr/bin/trayer", "--edge", "top", "--widthtype", "request"}, false, env);
      wait_until([&] { return notification_area_ready(env) || ended(); }, std::chrono::seconds(60),
                 std::chrono::milliseconds(100));
      ready_ = !ended() && notification_area_ready(env);
    }
  }
  bool ready() const { return ready_; }

private:
  // Whether the panel has ended (left unreaped, for its object to stop).
  bool ended() const {
    siginfo_t info{};
    return ::waitid(P_PID, proc_->pid(), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
  }
  std::unique_ptr<ChildProcess> proc_;
  bool ready_ = false;
};

} // namespace yorv::test
