#pragma once
// The download manager's handle: creating and stopping the engine, the views and events the UI polls, and
// the engine loop's tick. The table itself stays inside the manager (internal/engine_state.h).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <asio/awaitable.hpp>

#include "cancel.h"
#include "download_record.h"
#include "error.h"
#include "http_client.h"
#include "netproxy.h"
#include "runtime.h"
#include "settings.h"
#include "store.h"
#include "tool_fetch.h"
#include "torrent_session.h"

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
  // The trackers added to magnet links and the DHT's first nodes of direct torrent sessions.
  TorrentDefaults torrent = builtin_torrent_defaults();
  // The proxy status read when a torrent starts; the default is the process-wide record.
  std::function<ProxyStatus()> proxy_status;
  // Where the external tools' upkeep looks for releases.
  ToolSources tools = builtin_tool_sources();
  // A run of the video downloader that reads a download's page is stopped (with its children) after this.
  std::chrono::milliseconds video_tool_time_limit = std::chrono::minutes(2);
  // Gives a finished part file its final name as a second name: 0, or the errno of link(2). The default is
  // link(2); tests stand for a file system without hard links with it.
  std::function<int(const std::filesystem::path &, const std::filesystem::path &)> link_file;
  // Called on a network thread once part `part` of the stream download `id` is on disk under its name,
  // before the join takes it (see HlsJob::part_stored).
  std::function<void(uint64_t id, uint64_t part)> stream_part_stored;
  // Whether a no-replace rename to the path takes its name with a placeholder first; the default is
  // renames_by_placeholder.
  std::function<bool(const std::filesystem::path &)> renames_by_placeholder;
  // Deletes the parts folder of a stream, under its clean-up name, once the list holds the stream as
  // finished; called on the file pool. The default is remove_path.
  std::function<void(const std::filesystem::path &)> delete_stream_parts;
  // Called after each save of the list by the running engine has written downloads.json, with the save
  // mutex held: what the file holds then is what a kill at that moment leaves.
  std::function<void()> list_saved;
};

// Creates the engine: loads settings.json and downloads.json from the data folder, starts the
// queues marked to start with the program and spawns the engine loop.
// A failure carries the list store's recovery details when downloads.json did not parse.
using EngineNew = tl::expected<EngineHandle, DownloadListLoadError>;
EngineNew engine_new(RuntimeHandle runtime, std::filesystem::path data_folder, EngineHooks hooks = {});

// Ends the engine loop (the table stays usable).
void engine_stop(const EngineHandle &engine);

Settings engine_settings(const Engine &engine);
// The engine's current HTTP client (its proxy and time limits), for requests of the program's own.
SharedHttpClient engine_http_client(const Engine &engine);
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
  uint64_t torrent_upload_speed = 0; // bytes per second
  uint64_t queue_pos = 0;
  DateTime added_at{};
  std::optional<DateTime> finished_at;
  std::optional<DateTime> last_try;
  uint32_t connections = 0;
  uint32_t peers = 0;
  uint32_t parts_total = 0;
  uint32_t parts_done = 0;
  bool torrent = false; // seeding: a torrent whose bytes are all present, while its session runs
  bool resumable = false;
  DownloadKind kind = DownloadKind::Http;
  AfterDoneAction on_complete = AfterDoneAction::Nothing;
  DownloadStatus status = DownloadStatus::Queued;
};

// The path of a download's file: `save_dir` joined with `torrent_folder` for a torrent that has
// one, else with `file_name`.
std::filesystem::path download_target_path(const DownloadRecord &record);

std::optional<DownloadView> get_download_view(Engine &engine, uint64_t id);
std::vector<DownloadView> list_download_views(Engine &engine);

// What changed in the list after a revision, for a reader that keeps its own copy of the views.
struct DownloadChanges {
  std::vector<DownloadView> changed; // added or changed after `since`, in id order
  std::vector<uint64_t> removed;     // taken out of the list after `since` (ids still in it are left out)
  uint64_t revision = 0;             // the `since` of the next call
  // `changed` holds every download: the reader drops whatever else it holds (a first call with 0, or
  // `since` older than the removals kept).
  bool full = false;
};
DownloadChanges download_changes_since(Engine &engine, uint64_t since);
std::vector<EngineEvent> take_engine_events(Engine &engine);
std::vector<uint64_t> take_finished_ids(Engine &engine);
bool take_all_done_flag(Engine &engine);
uint8_t take_pending_power_action(Engine &engine);
AfterDoneAction get_when_done_action(Engine &engine);
void set_when_done_action(Engine &engine, AfterDoneAction action);
void arm_when_done_action(Engine &engine, AfterDoneAction action);

// One tick of the engine loop; the loop calls it every 200 ms on the blocking pool, and a caller that made
// the engine without its loop calls it itself.
void engine_tick(const EngineHandle &engine);
uint64_t quota_bytes_used(Engine &engine);
// A copy of the list as downloads.json would hold it now.
std::vector<DownloadRecord> download_list_snapshot(Engine &engine);
// `flush_ids`, when given, limits the flush of part files to those downloads (the others did not run
// since the previous save); the lost-part test covers every record. A download whose part file could not
// be flushed is saved without positions; its id goes to `flush_failed` when given.
Status save_list_guarded(const std::filesystem::path &path, std::vector<DownloadRecord> records,
                         const std::unordered_set<uint64_t> *flush_ids = nullptr,
                         std::vector<uint64_t> *flush_failed = nullptr);
// Writes downloads.json from the table now. Saves are serialised, each with a snapshot taken after the
// previous one was written, so a save never lands with an older state than the one before it. Only the part
// files of downloads that ran since the previous save are flushed.
Status save_download_list_now(Engine &engine);
// The final save: stops every download, waits (within a bound) for their outcomes, then saves. Call it after
// engine_stop, so that no loop save can follow it.
void save_on_exit(Engine &engine);

} // namespace yorv::engine
