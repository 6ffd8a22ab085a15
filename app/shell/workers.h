#pragma once
// One-off background jobs whose result is posted to the UI thread's event loop.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "error.h"
#include "sha256.h"

namespace yorv::app {

// Runs `fn` once on the UI thread; dropped when no event loop is there.
void post_to_ui(std::function<void()> fn);

// SHA-256 of a file as 64 lower-case hex digits; any read error fails.
using engine::sha256_file;

// The message of the checksum command, and the digits for the clipboard (empty on failure).
struct ChecksumOutcome {
  std::string message;
  std::string hex;
};
ChecksumOutcome sha256_check(const std::filesystem::path &path, const std::string &display_name);

// The message of the video downloader's update from its result.
std::string ytdlp_update_message(const engine::Result<std::string> &result);

// Starts a detached thread for the checksum; `done` gets its outcome on the UI thread.
void start_sha256_check_worker(std::filesystem::path path, std::string display_name,
                               std::function<void(const ChecksumOutcome &)> done);

// Runs `job` on a new detached thread and hands its result to `on_ui` on the UI thread (for example
// the listing of a playlist's videos for the playlist dialog).
template <class T> void run_job_and_post(std::function<T()> job, std::function<void(T)> on_ui) {
  std::thread([job = std::move(job), on_ui = std::move(on_ui)] {
    auto result = std::make_shared<T>(job());
    post_to_ui([result, on_ui] { on_ui(std::move(*result)); });
  }).detach();
}

// Starts a detached thread that runs `update` and hands its message to `show` on the UI thread.
void start_ytdlp_update_worker(std::function<engine::Result<std::string>()> update,
                               std::function<void(const std::string &)> show);

} // namespace yorv::app
