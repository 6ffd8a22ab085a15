#pragma once
// The download manager: the engine handle with its download table, the views and events the UI
// polls, the dispatcher, the download task and the 200 ms engine loop.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include <asio/awaitable.hpp>

#include "cancel.h"
#include "download_record.h"
#include "error.h"
#include "http_client.h"
#include "limiter.h"
#include "live_progress.h"
#include "runtime.h"
#include "settings.h"
#include "store.h"

namespace yorv::engine {

class Engine;
using EngineHandle = std::shared_ptr<Engine>;

enum class EngineEventKind : uint64_t {
  Completed = 0,
  Failed = 1,
  QueueStarted = 2,
  QueueFinished = 3,
  QuotaReached = 4,
  OpenFile = 5,
};

struct EngineEvent {
  EngineEventKind kind = EngineEventKind::Completed;
  uint64_t id = 0;
  bool operator==(const EngineEvent &) const = default;
};

inline constexpr uint8_t no_power_action = 255;

struct SpeedSample {
  SteadyTime time;
  uint64_t bytes = 0;
};

// One table row: the stored record and its run-time companions (never saved).
struct DownloadEntry {
  DownloadRecord record;
  std::deque<SpeedSample> speed_samples;
  double speed = 0.0;
  SharedSegments video = std::make_shared<SegmentList>();
  SharedSegments audio = std::make_shared<SegmentList>();
  SharedLimiter limiter = std::make_shared<SpeedLimiter>(0); // the download's own limit
  SharedProgress progress = std::make_shared<LiveProgress>();
  std::optional<CancelToken> token; // present exactly while a task runs for the download
  uint64_t counted_mark = 0;
  bool ran_since_save = false; // its part files may hold data that was not flushed yet

  bool running() const { return token.has_value(); }
};

struct EngineState {
  std::vector<uint64_t> finished_ids;
  std::vector<EngineEvent> events;
  std::deque<SpeedSample> quota_samples;
  std::vector<uint64_t> quota_paused_ids;
  std::optional<std::array<unsigned, 3>> schedule_memo; // day of the year, hour, minute
  SteadyTime last_save;
  std::unordered_set<uint64_t> started_queues;
  std::map<uint64_t, DownloadEntry> table;
  uint64_t next_id = 1;
  bool dirty = false;
  bool exit_request = false;
  bool work_seen = false;
  bool quota_blocked = false;
  AfterDoneAction when_done = AfterDoneAction::Nothing;
  uint8_t pending_power_action = no_power_action;
};

// The transfer of one download, awaited by the download task. Injected so that the queue logic is
// tested without a network; the default is the HTTP run.
using RunDownloadFn = std::function<asio::awaitable<Status>(EngineHandle, uint64_t, CancelToken)>;

// Things the engine calls out to that tests replace, and its timings.
struct EngineHooks {
  RunDownloadFn run;
  // Starts the virus scanner on a finished path; called on its own thread.
  std::function<void(const std::filesystem::path &, const Settings &)> virus_scan;
  // Writes settings.json; the default is the settings store.
  std::function<Status(const Settings &, const std::filesystem::path &)> save_settings;
  std::chrono::nanoseconds loop_period = std::chrono::milliseconds(200);
  std::chrono::nanoseconds save_interval = std::chrono::seconds(3);
  std::chrono::nanoseconds delete_first_wait = std::chrono::milliseconds(800);
  std::chrono::nanoseconds delete_retry_wait = std::chrono::seconds(1);
  bool start_loop = true; // tests drive engine_tick themselves
  HttpTimeouts http_timeouts{};
  std::chrono::milliseconds retry_unit{1000};
};

// Holds the state mutex and counts its depth on this thread (checked by every wait).
class StateLock {
public:
  explicit StateLock(std::mutex &m) : lock_(m) { ++state_lock_depth(); }
  ~StateLock() {
    if (lock_.owns_lock())
      --state_lock_depth();
  }
  void unlock() {
    lock_.unlock();
    --state_lock_depth();
  }
  StateLock(const StateLock &) = delete;
  StateLock &operator=(const StateLock &) = delete;

private:
  std::unique_lock<std::mutex> lock_;
};

class Engine : public std::enable_shared_from_this<Engine> {
public:
  RuntimeHandle runtime;
  std::filesystem::path data_folder;
  EngineHooks hooks;

  std::mutex state_mutex;
  EngineState state; // only with state_mutex held

  mutable std::shared_mutex settings_mutex;
  Settings settings;
  std::mutex settings_write_mutex;

  CancelToken life;      // cancelled when the engine stops; ends the loop
  SharedNetwork network; // the shared HTTP client and the global limiter
  ProxyConfig proxy;     // what the client was built from

  const Clock &clock() const { return runtime->clock(); }
  DateTime utc_now() const;
  std::filesystem::path downloads_path() const { return data_folder / "downloads.json"; }
  std::filesystem::path settings_path() const { return data_folder / "settings.json"; }
};

// Creates the engine: loads settings.json and downloads.json from the data folder, starts the
// queues marked to start with the program and spawns the engine loop.
// A failure carries the list store's recovery details when downloads.json did not parse.
using EngineNew = tl::expected<EngineHandle, DownloadListLoadError>;
EngineNew engine_new(RuntimeHandle runtime, std::filesystem::path data_folder, EngineHooks hooks = {});

// Ends the engine loop (the table stays usable).
void engine_stop(const EngineHandle &engine);

Settings engine_settings(const Engine &engine);
ProxyConfig proxy_config_from_settings(const Settings &s);

// Raises the soft open-file limit as far as the hard limit allows; returns the new soft limit.
uint64_t raise_open_file_limit();

// The UI's copy of one download.
struct DownloadView {
  std::optional<uint64_t> total_size;
  std::optional<uint64_t> time_left;
  std::optional<uint64_t> queue;
  std::optional<uint64_t> speed_limit_kb;
  std::string url;
  std::string file_name;
  std::filesystem::path path;
  std::string category;
  std::vector<Segment> segments;
  RequestHeaders headers;
  std::optional<std::string> error;
  std::optional<std::string> description;
  std::optional<std::string> page;
  uint64_t id = 0;
  uint64_t downloaded = 0;
  double speed = 0.0;
  uint64_t torrent_uploaded = 0;
  uint64_t torrent_second = 0;
  uint64_t queue_pos = 0;
  DateTime added_at{};
  std::optional<DateTime> finished_at;
  std::optional<DateTime> last_try;
  uint32_t connections = 0;
  uint32_t peers = 0;
  uint32_t parts_total = 0;
  uint32_t parts_done = 0;
  bool torrent = false;
  bool resumable = false;
  DownloadKind kind = DownloadKind::Http;
  AfterDoneAction on_complete = AfterDoneAction::Nothing;
  DownloadStatus status = DownloadStatus::Queued;
};

// The path of a download's file: `save_dir` joined with `torrent_folder` for a torrent that has
// one, else with `file_name`.
std::filesystem::path download_target_path(const DownloadRecord &record);

DownloadView download_view(const DownloadEntry &entry); // state mutex held
std::optional<DownloadView> get_download_view(Engine &engine, uint64_t id);
std::vector<DownloadView> list_download_views(Engine &engine);
std::vector<EngineEvent> take_engine_events(Engine &engine);
std::vector<uint64_t> take_finished_ids(Engine &engine);
bool take_all_done_flag(Engine &engine);
uint8_t take_pending_power_action(Engine &engine);
AfterDoneAction get_when_done_action(Engine &engine);
void set_when_done_action(Engine &engine, AfterDoneAction action);
void arm_when_done_action(Engine &engine, AfterDoneAction action);

// Starts waiting downloads within the limits; never waits for a task.
void dispatch_queued(const EngineHandle &engine);

// The body of one download's task: runs the transfer, then records its outcome.
asio::awaitable<void> download_task(EngineHandle engine, uint64_t id, CancelToken token);
// The outcome write-back of the download task (after the transfer has ended).
void record_download_outcome(const EngineHandle &engine, uint64_t id, const Status &outcome);

// One tick of the engine loop; the loop calls it every 200 ms on the blocking pool.
void engine_tick(const EngineHandle &engine);
asio::awaitable<void> engine_loop(EngineHandle engine);

uint64_t quota_bytes_used(Engine &engine);
std::vector<DownloadRecord> snapshot_download_list(EngineState &state); // state mutex held
// `flush_ids`, when given, limits the flush of part files to those downloads (the others did not run
// since the previous save); the lost-part test covers every record.
Status save_list_guarded(const std::filesystem::path &path, std::vector<DownloadRecord> records,
                         const std::unordered_set<uint64_t> *flush_ids = nullptr);
void save_on_exit(Engine &engine);

// Builds a table entry for a record: live counters from its segments, segment lists copied.
DownloadEntry make_entry(DownloadRecord record);
// Connecting, downloading or assembling.
bool status_active(DownloadStatus s);
// Cancels the entry's task and marks it paused when it was queued or active (state mutex held).
void pause_entry(DownloadEntry &entry);

} // namespace yorv::engine
