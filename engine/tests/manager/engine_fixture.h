#pragma once
// Shared set-up of the engine tests: a temporary data folder, a manual clock and a fake transfer
// whose outcome each test decides.

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "add_ops.h"
#include "engine_state.h"
#include "finish_ops.h"
#include "manager.h"
#include "queue_ops.h"
#include "remove_ops.h"
#include "settings_ops.h"
#include "small_disk.h"
#include "state_ops.h"
#include "test_support.h"

namespace yorv::engine::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline fs::path make_temp_dir(const std::string &tag) {
  std::random_device rd;
  fs::path p = fs::temp_directory_path() /
               ("yorv-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  fs::create_directories(p);
  return p;
}

// Outcomes of fake transfers: an id with no outcome runs until its token is cancelled.
struct FakeRuns {
  std::mutex mutex;
  std::map<uint64_t, Status> outcomes;
  std::atomic<int> started{0};

  void set(uint64_t id, Status s) {
    std::lock_guard lock(mutex);
    outcomes[id] = std::move(s);
  }
  std::optional<Status> take(uint64_t id) {
    std::lock_guard lock(mutex);
    auto it = outcomes.find(id);
    if (it == outcomes.end())
      return std::nullopt;
    Status s = it->second;
    outcomes.erase(it);
    return s;
  }
};

inline asio::awaitable<Status> fake_run(std::shared_ptr<FakeRuns> runs, uint64_t id, CancelToken token) {
  ++runs->started;
  for (;;) {
    if (auto s = runs->take(id))
      co_return *s;
    Status slept = co_await sleep_for(2ms, token);
    if (!slept)
      co_return slept;
  }
}

using yorv::test::wait_until;

class EngineFixture : public ::testing::Test {
public:
  void SetUp() override { start(); }
  void TearDown() override {
    if (engine) {
      engine_stop(engine);
      pause_all(*engine);
      wait_until([&] { return runtime->live_tasks() == 0; }, 2000ms);
    }
    if (runtime)
      runtime->shutdown(2000ms);
    engine.reset();
    runtime.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Applied to the hooks of every start after it is set.
  std::function<void(EngineHooks &)> more_hooks;

  void start(bool write_dir = true) {
    if (write_dir)
      dir = make_temp_dir("engine");
    // Never the real home: the settings and the protected-text key live in the temp folder.
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "home/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "home/.local/share").c_str(), 1);
    ::setenv("XDG_DOWNLOAD_DIR", (dir / "downloads").c_str(), 1);
    if (!fs::exists(dir / "settings.json")) {
      Settings s = engine_settings_default();
      s.download_dir = dir / "downloads";
      s.category_folders = false;
      s.proxy_mode = 0;
      ASSERT_TRUE(save_settings(s, dir / "settings.json"));
    }
    clock = std::make_shared<ManualClock>();
    Runtime::Options o;
    o.clock = clock;
    runtime = std::make_shared<Runtime>(o);
    EngineHooks hooks;
    hooks.start_loop = false;
    auto r = runs;
    if (use_fake)
      hooks.run = [r](EngineHandle, uint64_t id, CancelToken tok) { return fake_run(r, id, tok); };
    hooks.retry_unit = 20ms;
    hooks.delete_first_wait = delete_first_wait;
    hooks.delete_retry_wait = 10ms;
    if (more_hooks)
      more_hooks(hooks);
    auto made = engine_new(runtime, dir, hooks);
    ASSERT_TRUE(made) << made.error().message();
    engine = *made;
    std::unique_lock lock(engine->settings_mutex);
    engine->settings.download_dir = dir / "downloads";
    engine->settings.category_folders = false;
    fs::create_directories(engine->settings.download_dir);
  }

  // The engine goes as a kill would leave it (no removal at exit, no save of its own); `start(false)` brings
  // it back on the same folders. False when its tasks did not end `within` that time.
  [[nodiscard]] bool stop_as_killed(std::chrono::milliseconds within = 5000ms) {
    engine_stop(engine);
    const bool ended = wait_until([&] { return runtime->live_tasks() == 0; }, within);
    runtime->shutdown(2000ms);
    engine.reset();
    runtime.reset();
    return ended;
  }

  // Runs `body` on an engine whose folder is a tmpfs of `kib` KiB (and, when given, `inodes` files and
  // folders) of its own, in a forked child's mount namespace: what went wrong (its text, "ok" for nothing),
  // or none where this machine allows no mount.
  std::optional<std::string> on_own_small_disk(const std::function<std::string()> &body, unsigned kib = 2048,
                                               unsigned inodes = 0) {
    TearDown();
    dir = make_temp_dir("engine");
    const auto run = [&]() -> std::string {
      start(false);
      if (!engine)
        return "no engine";
      const std::string out = body();
      TearDown();
      return out.empty() ? "ok" : out;
    };
    auto got = yorv::test::on_small_disk_of_inodes(dir, kib, inodes, run);
    // The child's clean-up cannot remove the folder it mounted on: it goes here.
    std::error_code gone;
    fs::remove_all(dir, gone);
    return got;
  }

  // Puts a record straight into the table.
  uint64_t insert(DownloadRecord r) {
    StateLock lock(engine->state_mutex);
    if (r.id == 0)
      r.id = engine->state.next_id;
    if (r.save_dir.empty())
      r.save_dir = dir / "downloads";
    if (r.file_name.empty())
      r.file_name = "file" + std::to_string(r.id) + ".bin";
    if (r.queue_pos == 0)
      r.queue_pos = r.id;
    uint64_t id = r.id;
    engine->state.next_id = std::max(engine->state.next_id, id + 1);
    engine->state.table.insert_or_assign(id, make_entry(std::move(r)));
    return id;
  }

  DownloadRecord record(uint64_t id) {
    StateLock lock(engine->state_mutex);
    return engine->state.table.at(id).record;
  }
  bool running(uint64_t id) {
    StateLock lock(engine->state_mutex);
    auto it = engine->state.table.find(id);
    return it != engine->state.table.end() && it->second.running();
  }
  DownloadStatus status(uint64_t id) { return record(id).status; }
  void set_settings(std::function<void(Settings &)> f) {
    std::unique_lock lock(engine->settings_mutex);
    f(engine->settings);
  }
  bool wait_status(uint64_t id, DownloadStatus s) {
    return wait_until([&] { return status(id) == s && !running(id); });
  }

  bool use_fake = true;
  // How long a removal's clean-up waits before it deletes the files, as the next start() sets it.
  std::chrono::nanoseconds delete_first_wait = 10ms;
  fs::path dir;
  std::shared_ptr<ManualClock> clock;
  RuntimeHandle runtime;
  EngineHandle engine;
  std::shared_ptr<FakeRuns> runs = std::make_shared<FakeRuns>();
};

} // namespace yorv::engine::testing
