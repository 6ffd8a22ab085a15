// The whole program losing its X server while a download runs: it ends by itself with status 1, not by a
// signal, and the list it leaves holds the download paused with its progress (the exit save was made).
// Runs inside a private network namespace with a temporary home.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "private_network.h"
#include "program_setup.h"
#include "test_processes.h"
#include "test_support.h"
#include "x_display.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string program = std::string(YORV_BINARY_DIR) + "/app/OxelDownload";

using yorv::test::read_file;

// Bytes the download has put on disk so far (its file is sparse: allocated blocks count).
std::uint64_t bytes_written(const fs::path &folder) {
  // The filter accepts every name, so the bytes count whatever the file is called while its
  // download is unfinished.
  return yorv::app::test::allocated_bytes(
      yorv::app::test::files_where(folder, [](const std::string &) { return true; }));
}

struct LossCase {
  const char *name;
  bool progress_window; // a window of the running download keeps the render thread drawing
};

// Each case gets its own folder, port, file server, display and program, so nothing carries over
// from one to the next. A failed ASSERT_ leaves the whole test, and the cases after it do not run.
TEST(InnerDisplayLossProgram, LostDisplayEndsTheProgramWithTheListSaved) {
  if (!yorv::test::in_private_network())
    GTEST_SKIP() << "runs inside its own network namespace";
  const LossCase cases[] = {
      {"with the progress window", true},
      {"main window only", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = yorv::test::make_temp_dir("display-loss-program");
    const fs::path files = root / "files", saved = root / "saved",
                   data = root / "data/Oxel/OxelDownload/data";
    fs::create_directories(files);
    fs::create_directories(saved);
    // Made before the settings are written, since an ofstream creates the file but not the folders
    // above it.
    fs::create_directories(data);
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);
    std::ofstream(files / "big.bin", std::ios::binary) << yorv::test::pattern_bytes(16 << 20, 5);
    const int api_port = yorv::test::free_port();
    // The two cases differ only in show_progress_window. browser_port is the port on which the
    // test later waits for the program and posts the address.
    std::ofstream(data / "settings.json")
        << "{\"download_dir\": \"" << saved.string()
        << "\", \"category_folders\": false, \"browser_port\": " << api_port
        << ", \"connections\": 4, \"show_start_dialog\": false, \"show_progress_window\": "
        << (c.progress_window ? "true" : "false")
        << ", \"show_complete_dialog\": false, \"show_tips\": false, \"autostart_set\": true, "
        << "\"extension_prompted\": true, \"clipboard_monitor\": false}";
    yorv::test::FaultServer web(files);

    yorv::test::XvfbDisplay xvfb("1024x768x24");
    const std::string display = xvfb.name();
    ASSERT_NE(display, "");
    const std::vector<std::string> env = yorv::app::test::program_env(root, display);
    const fs::path log = root / "app.log";
    // With exec the program takes the shell's place and its process id, so the status collected
    // below is the program's own. A shell in between would turn a death by signal into a plain
    // exit status, such as 139 for signal 11.
    yorv::test::ChildProcess app({"/bin/sh", "-c", "exec '" + program + "' >'" + log.string() + "' 2>&1"},
                                 false, env);
    ASSERT_TRUE(yorv::test::wait_for_port(api_port, 60s)) << read_file(log);
    const std::string url = web.url("/big.bin?throttle=200000");
    EXPECT_NE(yorv::test::post_to_api_add(api_port, "{\"url\":\"" + url + "\"}").find("200"),
              std::string::npos);
    // More than 1 MiB of the 16 MiB has to be on disk first, so the download is under way, with
    // progress to save, when the display goes.
    ASSERT_TRUE(yorv::test::wait_until([&] { return bytes_written(saved) > (1u << 20); }, 60s, 50ms))
        << read_file(log);
    // The window must be on the screen before the display stops, or this case would test no more
    // than the second one.
    if (c.progress_window) {
      ASSERT_TRUE(yorv::test::wait_until(
          [&] { return !yorv::test::visible_window_id("big\\.bin$", env).empty(); }, 30s, 100ms));
    }

    xvfb.stop();
    int status = 0;
    // With WNOHANG the call returns 0 while the program runs and its process id once it has ended;
    // only then is status filled in.
    const bool ended = yorv::test::wait_until(
        [&] { return ::waitpid(app.pid(), &status, WNOHANG) == app.pid(); }, 60s, 10ms);
    ASSERT_TRUE(ended) << read_file(log);
    app.wait(); // already reaped
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                : "exit status " + std::to_string(WEXITSTATUS(status)))
        << "\n"
        << read_file(log);

    // With exceptions off, text that is not valid JSON gives a discarded value, which is no array:
    // the next check fails and prints the file.
    const auto list = nlohmann::json::parse(read_file(data / "downloads.json"), nullptr, false);
    ASSERT_TRUE(list.is_array() && list.size() == 1) << read_file(data / "downloads.json");
    EXPECT_EQ(list[0].value("url", ""), url);
    EXPECT_EQ(list[0].value("status", ""), "Paused") << read_file(log);
    EXPECT_GT(list[0].value("downloaded", std::uint64_t{0}), 0u);
    // Reached only when no ASSERT_ has failed; after such a failure the folder stays with its log
    // and list.
    fs::remove_all(root);
  }
}

TEST(DisplayLossProgram, RunInPrivateNetwork) {
  yorv::test::expect_passes_in_private_network("InnerDisplayLossProgram.*", {"/usr/bin/Xvfb"});
}

} // namespace
