#pragma once
// Moving and renaming downloads, and finishing a completed transfer.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "filename.h"
#include "manager.h"

namespace yorv::engine {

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
// A finished download whose whole file still has its part name (a finish where the part file could have no
// second name, cut short by a crash after the list was saved): the file takes its final name. At start. What
// the final name holds goes only when it is this file's own copy (its bytes the file's first ones); anything
// else stays, and the file takes a free name, which `r` takes and `save_list` puts on disk before the file
// moves (a failed save leaves the file and `r` as they are). `table` holds the names already taken. An empty
// file there is the placeholder of the move the crash cut short where `by_placeholder` says the move takes
// one, and the file takes its place.
void place_unmoved_finish(DownloadRecord &r, RecordTable table, const std::function<bool()> &save_list,
                          const std::function<bool(const std::filesystem::path &)> &by_placeholder);
// The same on the file pool (hashing and a copy to another file system take long); a pause does not cut it
// off halfway.
asio::awaitable<Status> finish_download_on_file_pool(EngineHandle engine, uint64_t id, DownloadRecord record);

} // namespace yorv::engine
