#pragma once
// Shared by the engine tests that check files and run the engine in a child process: a file's digest,
// the bytes a saved record holds, the child's settings and home, whether a child has ended, and the child's
// own run of one download.

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "sha256.h"

namespace yorv::engine::testing {

// The file's SHA-256, or "unreadable".
inline std::string sha256_of(const fs::path &p) {
  auto r = sha256_file(p);
  return r ? *r : std::string("unreadable");
}

// The bytes a record's saved positions say are in its part file.
inline uint64_t saved_done_bytes(const DownloadRecord &r) {
  uint64_t sum = 0;
  for (const auto &s : r.segments)
    sum += s.done_bytes();
  return sum;
}

// The settings of an engine in a child process: its downloads go into `downloads`, without category folders
// or a proxy.
inline Settings child_engine_settings(const fs::path &downloads) {
  Settings s = engine_settings_default();
  s.download_dir = downloads;
  s.category_folders = false;
  s.proxy_mode = 0;
  return s;
}

// The environment `env` of a child process, with a temporary home under `base`.
inline std::vector<std::string> with_home_under(const fs::path &base, std::vector<std::string> env) {
  env.push_back("HOME=" + (base / "home").string());
  env.push_back("XDG_CONFIG_HOME=" + (base / "home/.config").string());
  env.push_back("XDG_DATA_HOME=" + (base / "home/.local/share").string());
  return env;
}

// Whether a child has ended, without reaping it.
inline bool child_ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// The child's engine over the data folder `dir`: adds the download of `url` when the list is empty, runs
// it until it has ended or SIGTERM comes, then stops in order (the exit save made) and ends the process.
inline void run_download_in_child(const char *dir, const char *url, uint32_t connections) {
  // Blocked before any thread starts, so that only the wait below takes it.
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, nullptr), 0);
  auto rt = std::make_shared<Runtime>();
  EngineHooks hooks;
  hooks.save_interval = 250ms;
  hooks.loop_period = 50ms;
  auto made = engine_new(rt, dir, hooks);
  ASSERT_TRUE(made);
  auto engine = *made;
  if (list_download_views(*engine).empty()) {
    NewDownloadRequest req;
    req.url = url;
    req.connections = connections;
    add_downloads(engine, req);
  }
  resume_all(engine);
  auto done = [&] {
    auto v = list_download_views(*engine);
    return !v.empty() && (v[0].status == DownloadStatus::Completed || v[0].status == DownloadStatus::Failed);
  };
  const timespec step{0, 20000000};
  while (!done())
    if (::sigtimedwait(&term, nullptr, &step) == SIGTERM)
      break;
  engine_stop(engine);
  save_on_exit(*engine);
  rt->shutdown(2000ms);
  std::_Exit(0);
}

} // namespace yorv::engine::testing
