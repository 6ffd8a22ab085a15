// The whole program with its main window under Xvfb: addresses handed over by a second copy and through
// the local API are added and, with the new-download dialog turned off, appear in the list, show their
// progress there and are downloaded whole. Runs inside a private network namespace with a temporary
// home.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "private_network.h"
#include "program_setup.h"
#include "screen_text.h"
#include "sha256.h"
#include "test_processes.h"
#include "test_support.h"
#include "x_display.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string program = std::string(YORV_BINARY_DIR) + "/app/OxelDownload";

using yorv::app::test::grab_screen;
using yorv::app::test::read_lines;
using yorv::app::test::window_geometry;
using yorv::test::read_file;

std::string post_add(int port, const std::string &url) {
  return yorv::test::post_to_api_add(port, "{\"url\":\"" + url + "\"}");
}

TEST(InnerWindowProgram, HandedOverAddressesDownload) {
  if (!yorv::test::in_private_network())
    GTEST_SKIP() << "runs inside its own network namespace";
  const fs::path root = yorv::test::make_temp_dir("window-program");
  const fs::path files = root / "files", saved = root / "saved", data = root / "data/Oxel/OxelDownload/data";
  fs::create_directories(files);
  fs::create_directories(data);
  fs::create_directories(root / "runtime");
  fs::permissions(root / "runtime", fs::perms::owner_all);
  const std::string one = yorv::test::pattern_bytes(3 << 20, 7), two = yorv::test::pattern_bytes(700000, 9);
  std::ofstream(files / "one.bin", std::ios::binary) << one;
  std::ofstream(files / "two.bin", std::ios::binary) << two;
  const int api_port = yorv::test::free_port();
  std::ofstream(data / "settings.json")
      << "{\"download_dir\": \"" << saved.string()
      << "\", \"category_folders\": false, \"browser_port\": " << api_port
      << ", \"show_start_dialog\": false, \"show_progress_window\": false, \"progress_mode\": 2, "
      << "\"show_complete_dialog\": false, \"autostart_set\": true, \"extension_prompted\": true, "
      << "\"show_tips\": false, \"clipboard_monitor\": false, \"connections\": 2}";
  yorv::test::FaultServer web(files, nullptr, yorv::app::test::shown_server_options());

  yorv::test::XvfbDisplay xvfb;
  ASSERT_NE(xvfb.name(), "");
  const std::vector<std::string> env = yorv::app::test::program_env(root, xvfb.name());
  yorv::test::ChildProcess first({program}, false, env, false);
  ASSERT_TRUE(yorv::test::wait_for_port(api_port, 60s));
  std::optional<QRect> window;
  ASSERT_TRUE(yorv::test::wait_until(
      [&] { return (window = window_geometry("^Yorv Download$", env)).has_value(); }, 60000ms, 100ms));

  // A second copy hands its address over and ends; the browser extension's route brings the other. The
  // first comes without ranges (so over one connection), and the server holds it at 1 MB for 25 s: the
  // list shows it part done for that long, however busy the machine.
  {
    yorv::test::ChildProcess second({program, web.url("/one.bin?ignore_range=1&pause_at=1000000:25")}, false,
                                    env);
    // On a busy machine the running copy may answer after the second copy's 2 s limit: the second copy
    // then says in a box of its own that the address was passed all the same, and waits for it to close.
    // The address must still reach the list.
    const auto ended = [&] {
      siginfo_t info{};
      return ::waitid(P_PID, static_cast<id_t>(second.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             info.si_pid == second.pid();
    };
    ASSERT_TRUE(yorv::test::wait_until(
        [&] {
          return ended() ||
                 !yorv::test::search_windows({"--all", "--onlyvisible", "--pid", std::to_string(second.pid()),
                                              "--name", "^Yorv Download$"},
                                             env)
                      .empty();
        },
        60000ms, 100ms));
    if (!ended())
      std::printf("the running copy answered the hand-over late; the second copy's box is closed\n");
    second.stop();
  }
  EXPECT_NE(post_add(api_port, web.url("/two.bin?throttle=200000")).find("200"), std::string::npos);

  // The list as a person reads it: both rows, the first one part done while the server holds it, and later
  // both complete.
  std::vector<std::string> seen, looks;
  // The reader may lose a name's first letter beside the file's icon ("wo.bin" for "two.bin").
  const auto row_of = [&](const char *name) -> std::optional<std::string> {
    for (const auto &line : seen)
      if (line.find(name + 1) != std::string::npos)
        return line;
    return std::nullopt;
  };
  // Whether a line read holds both the name and `text` (the address the paste box may still show holds
  // the name too).
  const auto row_shows = [&](const char *name, const std::string &text) {
    for (const auto &line : seen)
      if (line.find(name + 1) != std::string::npos && line.find(text) != std::string::npos)
        return true;
    return false;
  };
  const auto look = [&] {
    const std::string id = yorv::test::visible_window_id("^Yorv Download$", env);
    yorv::test::ChildProcess({"/usr/bin/xdotool", "windowraise", id}, false, env).wait();
    seen = read_lines(grab_screen(root / "list.png", env), *window, root / "list-text.png");
    looks.push_back(row_of("one.bin").value_or("(no row of one.bin)"));
  };
  const auto dump = [&] {
    std::string all = "one.bin at each look:\n";
    for (const auto &line : looks)
      all += "  " + line + "\n";
    all += "the last look:\n";
    for (const auto &line : seen)
      all += line + "\n";
    return all;
  };
  // Held at 1 MB, the first row shows the same share in every run, which the reader is known to read: a
  // percentage read while it moves may be read wrong and is not compared.
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        look();
        return row_of("two.bin") && row_shows("one.bin", "31.79%");
      },
      60000ms, 100ms))
      << dump();

  const auto done = [&](const char *name, const std::string &bytes) {
    return yorv::test::wait_until(
        [&] {
          std::error_code ec;
          return fs::file_size(saved / name, ec) == bytes.size() && !ec &&
                 read_file(data / "downloads.json").find(name) != std::string::npos;
        },
        60000ms, 50ms);
  };
  ASSERT_TRUE(done("one.bin", one)) << read_file(data / "downloads.json");
  ASSERT_TRUE(done("two.bin", two)) << read_file(data / "downloads.json");
  const auto digest = [](const fs::path &p) { return yorv::engine::sha256_file(p).value_or("unreadable"); };
  ASSERT_TRUE(yorv::test::wait_until([&] { return digest(saved / "one.bin") == digest(files / "one.bin"); },
                                     30000ms, 50ms));
  EXPECT_EQ(digest(saved / "two.bin"), digest(files / "two.bin"));
  // Both rows end complete.
  EXPECT_TRUE(yorv::test::wait_until(
      [&] {
        look();
        return row_shows("one.bin", "Complete") && row_shows("two.bin", "Complete");
      },
      60000ms, 100ms))
      << dump();
  first.stop();
  xvfb.stop();
  fs::remove_all(root);
}

TEST(WindowProgram, RunInPrivateNetwork) {
  yorv::test::expect_passes_in_private_network("InnerWindowProgram.*",
                                               {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/tesseract"});
}

} // namespace
