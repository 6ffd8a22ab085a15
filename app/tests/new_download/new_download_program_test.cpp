// The whole program under Xvfb: an address handed over through the local API opens "Download File Info",
// the dialog checks it against a local test server and shows the name and size the server gave, and a
// click on "Start Download" downloads the file whole under that name. Runs inside a private network
// namespace with a temporary home; the screenshots stay in the build folder for a look.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <QImage>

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

std::string post_add(int port, const std::string &url) {
  return yorv::test::post_to_api_add(port,
                                     "{\"url\":\"" + url + "\",\"referrer\":\"http://127.0.0.1/page\"}");
}

// The centre of the accent-filled button in the bottom band of the window on the screenshot.
std::optional<std::pair<int, int>> primary_button(const QImage &shot, const QRect &g) {
  long sx = 0, sy = 0, n = 0;
  for (int y = std::max(0, g.y() + g.height() - 60); y < std::min(shot.height(), g.y() + g.height()); ++y)
    for (int x = std::max(0, g.x()); x < std::min(shot.width(), g.x() + g.width()); ++x)
      if ((shot.pixel(x, y) & 0xFFFFFF) == 0x1F6FEB) {
        sx += x;
        sy += y;
        ++n;
      }
  if (n < 50)
    return std::nullopt;
  return std::make_pair(static_cast<int>(sx / n), static_cast<int>(sy / n));
}

TEST(InnerNewDownloadProgram, AddOpensTheDialogWhichChecksAndStarts) {
  if (!yorv::test::in_private_network())
    GTEST_SKIP() << "runs inside its own network namespace";
  const fs::path root = yorv::test::make_temp_dir("new-download-program");
  const fs::path files = root / "files", saved = root / "saved", data = root / "data/Oxel/OxelDownload/data";
  const fs::path shots = fs::path(YORV_BINARY_DIR) / "new_download_program_shots";
  fs::create_directories(files);
  fs::create_directories(data);
  fs::create_directories(shots);
  fs::create_directories(root / "runtime");
  fs::permissions(root / "runtime", fs::perms::owner_all);
  const std::string bytes = yorv::test::pattern_bytes(2 << 20, 11);
  std::ofstream(files / "report.zip", std::ios::binary) << bytes;
  const int api_port = yorv::test::free_port();
  std::ofstream(data / "settings.json")
      << "{\"download_dir\": \"" << saved.string()
      << "\", \"category_folders\": false, \"browser_port\": " << api_port
      << ", \"show_start_dialog\": true, \"start_while_info\": false, "
      << "\"show_progress_window\": false, \"progress_mode\": 2, "
         "\"show_complete_dialog\": false, \"autostart_set\": true, "
      << "\"extension_prompted\": true, \"show_tips\": false, \"clipboard_monitor\": false}";
  yorv::test::FaultServer web(files, nullptr, yorv::app::test::shown_server_options());

  yorv::test::XvfbDisplay xvfb;
  const std::string display = xvfb.name();
  ASSERT_NE(display, "");
  const std::vector<std::string> env = yorv::app::test::program_env(root, display);
  // The program's own messages go to the test log, to tell a slow start from a failed one.
  yorv::test::ChildProcess app({program}, false, env, false);
  ASSERT_TRUE(yorv::test::wait_until([&] { return window_geometry("Yorv Download", env).has_value(); },
                                     60000ms, 100ms));
  ASSERT_TRUE(yorv::test::wait_for_port(api_port, 60s));
  // The server names the file itself ("Q" written as %51 in the address): the dialog can only show that
  // name from the check's answer.
  const std::string address = web.url("/report.zip?cd=attachment%3B%20filename%3D%22%51uarterly.zip%22");
  EXPECT_NE(post_add(api_port, address).find("200"), std::string::npos);
  std::optional<QRect> dialog;
  ASSERT_TRUE(yorv::test::wait_until(
      [&] { return (dialog = window_geometry("Download File Info", env)).has_value(); }, 60000ms, 100ms));
  // The check asked the server for the first byte.
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        const std::string stats = yorv::test::http_get(web.url("/_stats"));
        return stats.find("/report.zip") != std::string::npos && stats.find("bytes=0-0") != std::string::npos;
      },
      60000ms, 100ms));
  // The main window raises itself again shortly after the start: the dialog is brought up before each
  // look, and the click is repeated until the dialog has gone.
  // Looked up at each raise: every window of that title the display shows.
  const auto raise_dialog = [&] {
    yorv::test::ChildProcess(
        {"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "Download File Info", "windowraise", "%@"},
        false, env)
        .wait();
  };
  const fs::path shot = shots / "checked.png";
  // What the dialog shows once the answer is in: the server's name, in the file header and in "Save As",
  // and the size.
  std::vector<std::string> seen;
  const auto shows = [&](const std::string &text) {
    return std::any_of(seen.begin(), seen.end(),
                       [&](const std::string &line) { return line.find(text) != std::string::npos; });
  };
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        raise_dialog();
        const QImage image = grab_screen(shot, env);
        seen = read_lines(image, *dialog, shots / "checked-text.png");
        return shows("Quarterly.zip") && shows("2.00 MB");
      },
      60000ms, 100ms))
      << [&] {
           std::string all;
           for (const auto &line : seen)
             all += line + "\n";
           return all;
         }();
  EXPECT_FALSE(shows("report.zip"));
  bool clicked = false;
  for (int attempt = 0; attempt < 20 && !clicked; ++attempt) {
    std::optional<std::pair<int, int>> start;
    ASSERT_TRUE(yorv::test::wait_until(
        [&] {
          raise_dialog();
          const QImage image = grab_screen(shot, env);
          return !image.isNull() && (start = primary_button(image, *dialog)).has_value();
        },
        60000ms, 100ms));
    if (attempt == 0) {
      std::error_code ec;
      EXPECT_TRUE(!fs::exists(saved, ec) || fs::is_empty(saved, ec)); // nothing is added before Start
    }
    yorv::test::ChildProcess({"/usr/bin/xdotool", "mousemove", std::to_string(start->first),
                              std::to_string(start->second), "click", "1"},
                             false, env)
        .wait();
    clicked = yorv::test::wait_until([&] { return !window_geometry("Download File Info", env).has_value(); },
                                     2000ms, 100ms);
  }
  ASSERT_TRUE(clicked);
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        std::error_code ec;
        return fs::file_size(saved / "Quarterly.zip", ec) == bytes.size() && !ec;
      },
      60000ms, 50ms));
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        return yorv::engine::sha256_file(saved / "Quarterly.zip").value_or("") ==
               yorv::engine::sha256_file(files / "report.zip").value_or("-");
      },
      30000ms, 50ms));
  app.stop();
  xvfb.stop();
  fs::remove_all(root);
}

TEST(NewDownloadProgram, RunInPrivateNetwork) {
  yorv::test::expect_passes_in_private_network("InnerNewDownloadProgram.*",
                                               {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/tesseract"});
}

} // namespace
