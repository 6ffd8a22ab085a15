// The whole program on an X server: an address handed over through the local API opens its
// progress window, which shows the connections of the running download; Pause, Resume and the
// speed limiter are worked with the keyboard, and the file arrives whole. Runs inside a private
// network namespace with a temporary home.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "private_network.h"
#include "program_setup.h"
#include "sha256.h"
#include "test_processes.h"
#include "test_support.h"
#include "x_display.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string program = std::string(YORV_BINARY_DIR) + "/app/OxelDownload";
const std::string grabber = std::string(YORV_BINARY_DIR) + "/bench/screen_grab";

using yorv::test::read_file;

std::string post_add(int port, const std::string &url) {
  return yorv::test::post_to_api_add(port, "{\"url\":\"" + url + "\"}");
}

// Runs a helper program to its end with the environment given; its exit status, its output in `out`.
int run(const std::vector<std::string> &argv, const std::vector<std::string> &env, const fs::path &out,
        std::chrono::milliseconds limit = 10s) {
  std::vector<std::string> shell = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >'" + out.string() + "' 2>&1"};
  shell.insert(shell.end(), argv.begin(), argv.end());
  yorv::test::ChildProcess c(shell, false, env);
  int status = -1;
  const bool ended = yorv::test::wait_until(
      [&] {
        int s = 0;
        if (::waitpid(c.pid(), &s, WNOHANG) == c.pid()) {
          status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
          return true;
        }
        return false;
      },
      limit, 10ms);
  if (ended)
    c.wait(); // already reaped
  return ended ? status : -1;
}

// Bytes the download has put on disk so far (its files are sparse: allocated blocks count).
std::uint64_t bytes_written(const fs::path &folder) {
  return yorv::app::test::allocated_bytes(
      yorv::app::test::files_where(folder, [](const std::string &) { return true; }));
}

// Columns of the picture holding a vertical run of at least 18 pixels of the marker red.
int marker_columns(const QImage &image, const QColor &red) {
  int columns = 0;
  for (int x = 0; x < image.width(); ++x) {
    int run = 0, best = 0;
    for (int y = 0; y < image.height(); ++y) {
      run = image.pixelColor(x, y) == red ? run + 1 : 0;
      best = std::max(best, run);
    }
    if (best >= 18)
      ++columns;
  }
  return columns;
}

TEST(InnerProgressProgram, WindowFollowsAndDrivesARunningDownload) {
  if (!yorv::test::in_private_network())
    GTEST_SKIP() << "runs inside its own network namespace";
  const fs::path root = yorv::test::make_temp_dir("progress-program");
  const fs::path files = root / "files", saved = root / "saved", data = root / "data/Oxel/OxelDownload/data";
  fs::create_directories(files);
  fs::create_directories(saved);
  fs::create_directories(data);
  fs::create_directories(root / "runtime");
  fs::permissions(root / "runtime", fs::perms::owner_all);
  const std::string body = yorv::test::pattern_bytes(24 << 20, 11);
  std::ofstream(files / "big.bin", std::ios::binary) << body;
  const int api_port = yorv::test::free_port();
  std::ofstream(data / "settings.json")
      << "{\"version\": 5, \"download_dir\": \"" << saved.string()
      << "\", \"category_folders\": false, \"browser_port\": " << api_port
      << ", \"connections\": 4, \"show_start_dialog\": false, \"show_progress_window\": true, "
      << "\"show_complete_dialog\": false, \"show_tips\": false, \"autostart_set\": true, "
      << "\"extension_prompted\": true}";
  yorv::test::FaultServer web(files);

  yorv::test::XvfbDisplay xvfb("1024x768x24");
  const std::string display = xvfb.name();
  ASSERT_NE(display, "");
  const std::vector<std::string> env = yorv::app::test::program_env(root, display);

  yorv::test::ChildProcess app(
      {"/bin/sh", "-c", "exec '" + program + "' >'" + (root / "app.log").string() + "' 2>&1"}, false, env);
  ASSERT_TRUE(yorv::test::wait_for_port(api_port, 30s)) << read_file(root / "app.log");
  EXPECT_NE(post_add(api_port, web.url("/big.bin?throttle=300000")).find("200"), std::string::npos);

  // The window, titled "<percent>% big.bin".
  std::string window;
  ASSERT_TRUE(yorv::test::wait_until(
      [&] { return !(window = yorv::test::visible_window_id("% big\\.bin$", env)).empty(); }, 30s, 100ms))
      << read_file(root / "app.log");
  const auto keys = [&](const std::vector<std::string> &names) {
    // With no window manager the window takes the keyboard only when given the input focus.
    run({"/usr/bin/xdotool", "windowfocus", "--sync", window}, env, root / "focus.out");
    std::vector<std::string> argv = {"/usr/bin/xdotool", "key", "--window", window, "--delay", "80"};
    argv.insert(argv.end(), names.begin(), names.end());
    EXPECT_EQ(run(argv, env, root / "keys.out"), 0) << read_file(root / "keys.out");
  };
  const auto list = [&] { return read_file(data / "downloads.json"); };
  // A field of the list as saved, blanks left out.
  const auto has = [&](const std::string &field) {
    std::string text = list();
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text.find(field) != std::string::npos;
  };
  const auto status_is = [&](const char *status) {
    return has(std::string("\"status\":\"") + status + "\"");
  };
  const auto rate = [&] {
    const std::uint64_t before = bytes_written(saved);
    std::this_thread::sleep_for(3s);
    return (bytes_written(saved) - before) / 3;
  };

  // Running: the connections show in the strip, one red start mark each.
  ASSERT_TRUE(yorv::test::wait_until([&] { return bytes_written(saved) > (1u << 20); }, 30s, 50ms));
  const fs::path shot = root / "running.png";
  int marks = 0;
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        // Brought forward first: the main window's own raises at start-up may have covered it.
        run({"/usr/bin/xdotool", "windowraise", window}, env, root / "raise.out");
        if (run({grabber, shot.string()}, env, root / "grab.out") != 0)
          return false;
        marks = marker_columns(QImage(QString::fromStdString(shot.string())), QColor("#D23B32"));
        if (const char *keep = std::getenv("YORV_PROGRESS_SHOTS"))
          fs::copy_file(shot, fs::path(keep) / "program-running.png", fs::copy_options::overwrite_existing);
        return marks >= 2;
      },
      20s, 200ms))
      << "start marks seen: " << marks;

  // Pause with the keyboard, then Resume: the focus stays on the button that takes Pause's place.
  keys({"Tab", "Tab", "space"});
  ASSERT_TRUE(yorv::test::wait_until([&] { return status_is("Paused"); }, 15s, 100ms)) << list();
  std::this_thread::sleep_for(500ms);
  const std::uint64_t paused_at = bytes_written(saved);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(bytes_written(saved), paused_at);
  keys({"space"});
  ASSERT_TRUE(yorv::test::wait_until([&] { return !status_is("Paused"); }, 15s, 100ms)) << list();
  ASSERT_TRUE(
      yorv::test::wait_until([&] { return bytes_written(saved) > paused_at + (1u << 20); }, 30s, 50ms));
  const std::uint64_t free_rate = rate();

  // The limiter tab by Ctrl+Tab, back to the 128 KB/s preset: the download slows down to it.
  keys({"ctrl+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab",
        "space"});
  ASSERT_TRUE(yorv::test::wait_until([&] { return has("\"speed_limit_kb\":128"); }, 15s, 100ms)) << list();
  std::this_thread::sleep_for(1500ms); // what was already on its way
  const std::uint64_t limited_rate = rate();
  EXPECT_LT(limited_rate, 3 * 128 * 1024u) << "before the limit: " << free_rate;
  EXPECT_GT(free_rate, 2 * limited_rate);
  if (const char *keep = std::getenv("YORV_PROGRESS_SHOTS")) {
    run({grabber, (fs::path(keep) / "program-limited.png").string()}, env, root / "grab.out");
  }

  // The check box turns the limit off again; the file arrives whole and its window closes.
  keys({"shift+Tab", "shift+Tab", "space"});
  ASSERT_TRUE(yorv::test::wait_until([&] { return status_is("Completed"); }, 120s, 200ms)) << list();
  const auto digest = [](const fs::path &p) { return yorv::engine::sha256_file(p).value_or("unreadable"); };
  EXPECT_EQ(digest(saved / "big.bin"), digest(files / "big.bin"));
  EXPECT_TRUE(yorv::test::wait_until([&] { return yorv::test::visible_window_id("big\\.bin$", env).empty(); },
                                     10s, 100ms));
  app.stop();
  xvfb.stop();
  fs::remove_all(root);
}

TEST(ProgressProgram, RunInPrivateNetwork) {
  yorv::test::expect_passes_in_private_network("InnerProgressProgram.*",
                                               {"/usr/bin/Xvfb", "/usr/bin/xdotool"});
}

} // namespace
