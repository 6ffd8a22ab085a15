#pragma once
// Test support for the program on a real X server: an Xvfb of the test's own and xdotool's answers.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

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

// The id of the first visible window whose title matches `title` (a regular expression), or an empty text.
inline std::string visible_window_id(const std::string &title, const std::vector<std::string> &env) {
  return first_line_of({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", title}, env);
}

} // namespace yorv::test
