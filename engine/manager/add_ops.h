#pragma once
// Adding downloads: default names, folders and kinds, and the checks before a download is added.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http_probe.h"
#include "manager.h"

namespace yorv::engine {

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
// Adds many downloads as add_downloads would one by one, in order, with one look at the table per slice of
// them. With `skip_known_addresses` a request whose address is already a download's address or page (or was
// added earlier in the list; the new-download dialog's unconfirmed download does not count) is skipped: its
// place in the result is empty. `progress` (done, total) is called after each slice, outside the state lock.
std::vector<std::optional<uint64_t>>
add_download_list(const EngineHandle &engine, std::vector<NewDownloadRequest> requests,
                  bool skip_known_addresses = false,
                  const std::function<void(size_t, size_t)> &progress = {});

// Whether the request's file was downloaded already, or already lies on disk with the expected size.
struct ExistingFile {
  enum class Kind { Downloaded, OnDisk } kind = Kind::OnDisk;
  uint64_t id = 0; // Downloaded only
  std::filesystem::path path;
};
std::optional<ExistingFile> plan_new_download(Engine &engine, const NewDownloadRequest &request);
// The first download whose address or page is `url`, leaving out the download `except` and the new-download
// dialog's unconfirmed download.
std::optional<uint64_t> find_download_by_url(Engine &engine, std::string_view url,
                                             std::optional<uint64_t> except = std::nullopt);
std::vector<std::string> list_download_addresses(Engine &engine);
// Calls `then` on a worker once the list on disk holds the download `id` (at once when it does already).
// When the save fails the download is discarded with its files and `then` gets the save's error.
void when_listed_on_disk(const EngineHandle &engine, uint64_t id, std::function<void(Status)> then);

} // namespace yorv::engine
