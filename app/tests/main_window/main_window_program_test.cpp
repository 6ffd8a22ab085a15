// The whole program with its main window: addresses handed over by a second copy and through the
// local API are added and, with the new-download dialog turned off, downloaded whole. Runs inside
// a private network namespace with a temporary home.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "private_network.h"
#include "sha256.h"
#include "test_processes.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string program = std::string(YORV_BINARY_DIR) + "/app/OxelDownload";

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
      << "\"show_complete_dialog\": false, \"autostart_set\": true, \"extension_prompted\": true}";
  yorv::test::FaultServer web(files);

  const std::vector<std::string> env = {"HOME=" + (root / "home").string(),
                                        "XDG_CONFIG_HOME=" + (root / "config").string(),
                                        "XDG_DATA_HOME=" + (root / "data").string(),
                                        "XDG_CACHE_HOME=" + (root / "cache").string(),
                                        "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
                                        "QT_QPA_PLATFORM=offscreen"};
  yorv::test::ChildProcess first({program}, false, env);
  ASSERT_TRUE(yorv::test::wait_for_port(api_port, 20s));

  // A second copy hands its address over and ends.
  const std::string first_url = web.url("/one.bin");
  {
    yorv::test::ChildProcess second({program, first_url}, false, env);
    second.wait();
  }
  // The browser extension's route.
  EXPECT_NE(post_add(api_port, web.url("/two.bin")).find("200"), std::string::npos);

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
  first.stop();
  fs::remove_all(root);
}

TEST(WindowProgram, RunInPrivateNetwork) {
  yorv::test::expect_passes_in_private_network("InnerWindowProgram.*");
}

} // namespace
