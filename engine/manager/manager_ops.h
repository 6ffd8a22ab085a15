#pragma once
// The engine's public operations on queues, settings, adding, state changes, removal and moves.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http_probe.h"
#include "manager.h"

namespace yorv::engine {

// ---- queues ----
void start_queue(const EngineHandle &engine, uint64_t queue);
void stop_queue(const EngineHandle &engine, uint64_t queue);
bool queue_has_work(Engine &engine, uint64_t queue);
std::vector<DownloadView> list_queue_views(Engine &engine, uint64_t queue);
void move_in_queue(Engine &engine, uint64_t id, int step);
void set_download_queue(const EngineHandle &engine, uint64_t id, std::optional<uint64_t> queue);
Result<uint64_t> add_queue(const EngineHandle &engine, const std::string &name, uint32_t parallel,
                           std::optional<std::filesystem::path> folder);
Status update_queue(const EngineHandle &engine, const QueueDef &def);
Status delete_queue(const EngineHandle &engine, uint64_t queue);
std::optional<std::pair<unsigned, unsigned>> parse_hhmm(std::string_view text);

// ---- settings ----
Status engine_set_settings(const EngineHandle &engine, Settings settings);
void recategorize_downloads(Engine &engine);

// ---- adding ----
struct NewDownloadRequest {
  std::optional<uint64_t> queue;
  std::optional<ProbeInfo> probe; // present when the address was probed first
  std::string url;
  RequestHeaders headers;
  std::optional<std::string> file_name;
  std::optional<std::filesystem::path> folder;
  std::optional<std::string> audio_url;
  std::optional<std::string> source_page;
  std::optional<std::string> source_key;
  std::optional<std::string> description;
  std::optional<std::string> pick_quality;
  std::optional<std::string> checksum;
  std::optional<uint32_t> connections;
  bool provisional = false;
  bool start = true;
};
// File name, category and save folder that a new download gets by default.
struct DefaultTarget {
  std::string file_name;
  std::string category;
  std::filesystem::path save_folder;
};
DefaultTarget default_target_for_url(const Settings &settings, const NewDownloadRequest &request);

DownloadKind download_kind_for_address(std::string_view url);
uint32_t connection_count_for(std::optional<uint32_t> requested, uint32_t setting, DownloadKind kind);
uint64_t add_downloads(const EngineHandle &engine, NewDownloadRequest request);

// Whether the request's file was downloaded already, or already lies on disk with the expected size.
struct ExistingFile {
  enum class Kind { Downloaded, OnDisk } kind = Kind::OnDisk;
  uint64_t id = 0; // Downloaded only
  std::filesystem::path path;
};
std::optional<ExistingFile> plan_new_download(Engine &engine, const NewDownloadRequest &request);
std::optional<uint64_t> find_download_by_url(Engine &engine, std::string_view url);
std::vector<std::string> list_download_addresses(Engine &engine);

// ---- state ----
struct DownloadEdit {
  std::optional<std::string> url;
  std::optional<std::string> referer;
  std::optional<std::string> description;
  std::optional<std::pair<std::string, std::string>> login;
};
void pause_download(Engine &engine, uint64_t id);
void resume_download(const EngineHandle &engine, uint64_t id);
void restart_download(const EngineHandle &engine, uint64_t id);
void refresh_download_address(Engine &engine, uint64_t id, const std::string &url,
                              std::optional<RequestHeaders> headers);
Status change_download_url(Engine &engine, uint64_t id, const DownloadEdit &edit);
void set_on_complete_action(Engine &engine, uint64_t id, AfterDoneAction action);
void set_download_speed_limit(Engine &engine, uint64_t id, bool on, uint64_t kb);
void pause_all(Engine &engine);
void resume_all(const EngineHandle &engine);

// ---- removal ----
void remove_download(const EngineHandle &engine, uint64_t id, bool delete_file);
void remove_downloads(const EngineHandle &engine, const std::vector<uint64_t> &ids, bool delete_files);
void discard_download(const EngineHandle &engine, uint64_t id);
void clear_completed_downloads(Engine &engine);

// ---- moves and finishing ----
Status rename_unfinished_download(Engine &engine, uint64_t id, const std::filesystem::path &folder,
                                  const std::string &name);
Status move_finished_download(Engine &engine, uint64_t id, const std::filesystem::path &destination);
Status apply_new_download_choices(Engine &engine, uint64_t id, const std::filesystem::path &folder,
                                  const std::string &name, const std::optional<std::string> &description,
                                  const std::optional<std::pair<std::string, std::string>> &login);
// Renames a completed torrent's output to a free name made from the download's name.
Status place_finished_torrent(Engine &engine, uint64_t id);
// Moves a completed transfer's part file to its final name, checks its checksum and file time.
Status finish_download(Engine &engine, uint64_t id, const DownloadRecord &record);

} // namespace yorv::engine
