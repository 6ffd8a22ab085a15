// A disk whose write-back fails (a preloaded library makes one flush of the part file fail with EIO and drops
// the file's data, as the kernel drops the failed pages): no list saved afterwards holds positions in bytes
// that may be lost, and the download, run again on a sound disk, ends with the right file.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "child_engine.h"
#include "engine_fixture.h"
#include "sha256.h"
#include "store.h"
#include "test_processes.h"

using namespace yorv::engine;
using namespace yorv::engine::testing;

// The engine of the test below, in a child process: runs the download until it ends.
TEST(InnerFlushFailure, EngineProcess) {
  const char *dir = std::getenv("YORV_FLUSH_DATA");
  const char *url = std::getenv("YORV_FLUSH_URL");
  if (!dir || !url)
    GTEST_SKIP() << "runs only as the child of the flush test";
  run_download_in_child(dir, url, 4);
}

TEST(FlushFailure, NoSavedPositionDescribesLostBytes) {
  struct Case {
    const char *name;
    const char *flusher; // whose flush fails: the list's save ("list") or the transfer's ("transfer")
    int good_flushes;    // of that kind, before the one that fails
    size_t size;
    const char *query;
    bool crash; // the engine is killed once a list was saved after the failure
  };
  const Case cases[] = {
      {"the flush before a save of the list, then a crash", "list", 2, 4 << 20, "?throttle=300000", true},
      {"a flush while the transfer runs", "transfer", 0, 40 << 20, "?throttle=4000000", false},
      {"the final flush", "transfer", 0, 4 << 20, "?throttle=1000000", false},
  };
  fs::path base = make_temp_dir("flush");
  fs::path www = base / "www";
  fs::create_directories(www);
  yorv::test::FaultServer server(www);
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path run = base / std::to_string(++n), data = run / "data", log = run / "flush.log";
    fs::create_directories(data);
    const std::string file = "file" + std::to_string(n) + ".bin";
    yorv::test::write_file(www / file, yorv::test::pattern_bytes(c.size, n + 20));
    {
      Settings s = child_engine_settings(run / "downloads");
      for (auto &q : s.queues)
        q.retries = 0;
      ASSERT_TRUE(save_settings(s, data / "settings.json"));
    }
    const std::vector<std::string> env = with_home_under(
        run, {"YORV_FLUSH_DATA=" + data.string(), "YORV_FLUSH_URL=" + server.url("/" + file + c.query)});
    const std::vector<std::string> argv = {yorv::test::own_program(),
                                           "--gtest_filter=InnerFlushFailure.EngineProcess"};
    const char *asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> failing = env;
    failing.insert(
        failing.end(),
        {std::string("LD_PRELOAD=") + YORV_FAILING_FLUSH_SHIM, "YORV_FAIL_FLUSH_NAME=" + file + ".tvpart",
         std::string("YORV_FAIL_FLUSH_OF=") + c.flusher,
         "YORV_FAIL_FLUSH_AFTER=" + std::to_string(c.good_flushes), "YORV_FAIL_FLUSH_LOG=" + log.string(),
         std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"});
    const fs::path list_path = data / "downloads.json";
    {
      yorv::test::ChildProcess child(argv, false, failing);
      const auto end = std::chrono::steady_clock::now() + 120s;
      auto saved_after_failure = [&] {
        std::error_code e1, e2;
        const auto failed_at = fs::last_write_time(log, e1);
        const auto saved_at = fs::last_write_time(list_path, e2);
        return !e1 && !e2 && saved_at > failed_at;
      };
      while (!child_ended(child.pid()) && std::chrono::steady_clock::now() < end) {
        if (c.crash && saved_after_failure()) {
          ::kill(child.pid(), SIGKILL);
          break;
        }
        std::this_thread::sleep_for(5ms);
      }
      while (!child_ended(child.pid()) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
      ASSERT_TRUE(child_ended(child.pid()));
    }
    std::string failures;
    {
      std::ifstream in(log);
      std::getline(in, failures);
    }
    ASSERT_EQ(failures, "failed") << "the flush did not fail";
    auto list = load_download_list(list_path);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    {
      const auto &r = (*list)[0];
      if (r.status == DownloadStatus::Completed) {
        EXPECT_EQ(sha256_of(download_target_path(r)), sha256_of(www / file));
      } else {
        EXPECT_EQ(saved_done_bytes(r), 0u) << "positions saved after a failed flush";
        EXPECT_EQ(r.downloaded, 0u);
      }
      if (!c.crash) {
        EXPECT_EQ(r.status, DownloadStatus::Failed);
        EXPECT_NE(r.error.value_or("").find("Input/output error"), std::string::npos) << r.error.value_or("");
      }
    }
    // Run again on a sound disk.
    {
      yorv::test::ChildProcess child(argv, false, env);
      const auto end = std::chrono::steady_clock::now() + 120s;
      while (!child_ended(child.pid()) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
      ASSERT_TRUE(child_ended(child.pid()));
    }
    list = load_download_list(list_path);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    const auto &r = (*list)[0];
    ASSERT_EQ(r.status, DownloadStatus::Completed) << r.error.value_or("");
    EXPECT_EQ(sha256_of(download_target_path(r)), sha256_of(www / file));
  }
  std::error_code ec;
  fs::remove_all(base, ec);
}
