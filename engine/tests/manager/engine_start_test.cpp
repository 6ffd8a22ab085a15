// What the engine's start does with the data folder that earlier runs left: saves cut short by a kill leave
// their temporary files, and the start removes them.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "manager.h"
#include "private_home.h"
#include "store.h"
#include "test_support.h"

namespace yorv::engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<fs::path> temp_files(const fs::path &dir) {
  std::vector<fs::path> out;
  for (const auto &e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".tmp.") != std::string::npos)
      out.push_back(e.path());
  return out;
}

std::vector<DownloadRecord> big_list(std::size_t n, const std::string &tag) {
  std::vector<DownloadRecord> out;
  for (std::size_t i = 1; i <= n; ++i) {
    DownloadRecord r;
    r.id = i;
    r.url = "http://127.0.0.1/" + tag + std::to_string(i);
    r.file_name = tag + std::to_string(i) + ".bin";
    r.save_dir = "/downloads";
    r.status = DownloadStatus::Paused;
    r.description = std::string(500, tag[0]);
    out.push_back(std::move(r));
  }
  return out;
}

TEST(EngineStart, RemovesTemporaryFilesOfKilledSaves) {
  yorv::test::TempDir dir("yorv-start");
  Settings s = engine_settings_default();
  s.download_dir = dir.path / "downloads";
  s.category_folders = false;
  s.proxy_mode = 0;
  ASSERT_TRUE(save_settings(s, dir.path / "settings.json"));
  const auto a = big_list(2000, "a"), b = big_list(2000, "b");
  ASSERT_TRUE(save_download_list(dir.path / "downloads.json", a));

  // Copies of the program saving the list in a loop, each killed at a random moment.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    const pid_t child = ::fork();
    if (child == 0) {
      for (int i = 0;; ++i)
        (void)save_download_list(dir.path / "downloads.json", i % 2 ? a : b);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 40));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  // One left for certain, by a process that has ended.
  const pid_t ended = ::fork();
  if (ended == 0)
    ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  yorv::test::write_file(dir.path / ("downloads.json.tmp." + std::to_string(ended)), std::string(4096, 'x'));
  ASSERT_FALSE(temp_files(dir.path).empty());

  auto runtime = std::make_shared<Runtime>();
  EngineHooks hooks;
  hooks.start_loop = false;
  auto made = engine_new(runtime, dir.path, hooks);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_TRUE(temp_files(dir.path).empty());
  EXPECT_EQ(download_list_snapshot(**made).size(), 2000u);
  engine_stop(*made);
  runtime->shutdown(2000ms);
}

} // namespace
} // namespace yorv::engine
