#pragma once
// Child processes started from an argument list with posix_spawn: never through a shell, so every argument
// reaches the program exactly as given. Used for the virus scanner, the power actions and the external tools.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "error.h"

namespace yorv::engine {

struct ProcessSpec {
  // argv[0] is the program: a path holding a "/" (use find_on_path for a bare name); no search is made.
  std::vector<std::string> argv;
  std::optional<std::filesystem::path> working_dir;
  std::vector<std::pair<std::string, std::string>> env; // set in the child on top of the inherited ones
  bool capture_output = false; // collect stdout and stderr; otherwise both go to /dev/null
  std::function<void(std::string_view)> on_stdout;  // called with each stdout chunk while capturing
  std::size_t max_output = 64u << 20;               // per stream; further bytes are read and dropped
  std::optional<std::chrono::milliseconds> timeout; // the child's process group is killed when it runs out
  const std::atomic<bool> *cancel = nullptr;        // when it turns true the child is killed
};

struct ProcessResult {
  int exit_code = -1; // the exit status when the child ended normally, else -1
  int signal = 0;     // the signal that ended the child, else 0
  bool timed_out = false;
  std::string out; // captured stdout
  std::string err; // captured stderr
  bool succeeded() const { return exit_code == 0 && signal == 0 && !timed_out; }
};

// Starts the child and waits for it. A child that can't be started is an error ("could not start {}: {}");
// a cancelled run gives a Cancelled error; a timed-out one gives a result with timed_out set.
Result<ProcessResult> run_process(const ProcessSpec &spec);

// Starts the child in a session of its own and returns at once; it is reaped in the background.
// Output is never captured here. Gives the child's process id.
Result<pid_t> start_detached(const ProcessSpec &spec);

// The absolute path of an executable file named `name` in one of the absolute folders of PATH
// (relative entries such as "." are skipped). A name holding "/" is checked as it is.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

} // namespace yorv::engine
