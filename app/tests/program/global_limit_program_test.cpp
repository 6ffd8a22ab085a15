// The whole program with its window under Xvfb and a window manager, set to a global speed limit in its
// settings file: two torrents from local seeders and one HTTP download from the test server, handed over
// through the local API, keep together to the limit, and each of them moves. The bytes are read from
// outside the program: what the downloaded files hold on disk. Runs inside a private network namespace
// with a temporary home.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "desktop_session.h"
#include "private_network.h"
#include "program_setup.h"
#include "test_processes.h"
#include "test_support.h"
#include "torrent_peers.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using yorv::app::test::desktop_wait;
using yorv::app::test::DesktopSession;
using yorv::app::test::quiet_settings;

// The bytes on disk (allocated blocks) of the files under `folder` whose names hold `name`.
std::uint64_t on_disk(const fs::path &folder, const std::string &name) {
  return yorv::app::test::allocated_bytes(yorv::app::test::files_where(
      folder, [&](const std::string &n) { return n.find(name) != std::string::npos; }));
}

TEST(InnerGlobalLimitProgram, TwoTorrentsAndAnHttpDownloadKeepTogetherToTheLimit) {
  if (!yorv::test::in_private_network())
    GTEST_SKIP() << "runs inside its own network namespace";
  const yorv::test::TempDir temp("global-limit-program");
  const fs::path &root = temp.path;
  const fs::path www = root / "www", seed = root / "seed", saved = root / "saved";
  for (const auto &d : {www, seed, saved})
    fs::create_directories(d);
  constexpr std::uint64_t kib = 1024, limit = kib * 1024;
  constexpr auto counted = 12s;
  // None of them could end within the count even alone at the whole limit.
  constexpr std::uint64_t size = 40u << 20;
  yorv::test::write_random_file(www / "web.bin", size, 61);
  std::vector<std::string> addresses;
  std::vector<std::unique_ptr<yorv::test::Seeder>> seeders;
  for (const std::string name : {"one", "two"}) {
    yorv::test::write_random_file(seed / (name + ".bin"), size, name == "one" ? 62 : 63);
    const fs::path torrent = root / (name + ".torrent");
    ASSERT_TRUE(yorv::test::make_torrent(seed / (name + ".bin"), torrent, "http://127.0.0.1:1/announce", 18));
    seeders.push_back(std::make_unique<yorv::test::Seeder>(torrent, seed));
    ASSERT_TRUE(seeders.back()->ready());
    addresses.push_back("magnet:?xt=urn:btih:" + seeders.back()->infohash() +
                        "&x.pe=127.0.0.1:" + std::to_string(seeders.back()->port()));
  }
  yorv::test::FaultServer web(www);
  addresses.push_back(web.url("/web.bin"));

  const int api_port = yorv::test::free_port();
  DesktopSession desk(root, fs::path(YORV_BINARY_DIR) / "global_limit_program_shots",
                      quiet_settings(saved, api_port,
                                     "\"speed_limit_on\": true, \"speed_limit_kb\": " + std::to_string(kib)));
  ASSERT_TRUE(desk.has_display());
  ASSERT_TRUE(desk.start()) << "no main window";
  for (const auto &address : addresses)
    ASSERT_NE(yorv::test::post_to_api_add(api_port, "{\"url\":\"" + address + "\"}").find("200"),
              std::string::npos);

  const std::vector<std::string> names = {"one", "two", "web"};
  auto each = [&] {
    std::vector<std::uint64_t> bytes;
    for (const auto &n : names)
      bytes.push_back(on_disk(saved, n));
    return bytes;
  };
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        const auto bytes = each();
        return std::all_of(bytes.begin(), bytes.end(), [](std::uint64_t b) { return b > 0; });
      },
      desktop_wait, 50ms))
      << desk.downloads();
  // Counted from here on: what the files gain while the three run together.
  using clock = std::chrono::steady_clock;
  const auto first = each();
  const auto from = clock::now();
  std::vector<std::uint64_t> last;
  yorv::test::wait_until(
      [&] {
        last = each();
        return clock::now() - from >= counted;
      },
      counted + 10s, 100ms);
  const double secs = std::chrono::duration<double>(clock::now() - from).count();
  std::uint64_t gained = 0;
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::printf("%s: %.0f KiB/s\n", names[k].c_str(), static_cast<double>(last[k] - first[k]) / secs / 1024);
    // Every one of them moves: a third of the limit for the count would be more than 4 MiB.
    EXPECT_GT(last[k], first[k] + (256u << 10)) << names[k] << "\n" << desk.downloads();
    gained += last[k] - first[k];
  }
  const double mean = static_cast<double>(gained) / secs;
  std::printf("all together: %.0f KiB/s, limit %llu KiB/s\n", mean / 1024, (unsigned long long)kib);
  // Loose enough for a busy machine and for the limit's first second, which passes at once; each of them
  // taking the whole limit would be three times the limit.
  EXPECT_LE(mean, 1.5 * static_cast<double>(limit)) << desk.downloads();
}

TEST(GlobalLimitProgram, RunInPrivateNetwork) {
  yorv::test::expect_passes_in_private_network(
      "InnerGlobalLimitProgram.*",
      {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xdotool", "/usr/bin/mktorrent", "/usr/bin/python3"});
}

} // namespace
