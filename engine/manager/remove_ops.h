#pragma once
// Removing downloads from the list, with the delayed deletion of their files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "add_ops.h"
#include "manager.h"

namespace yorv::engine {

void remove_download(const EngineHandle &engine, uint64_t id, bool delete_file);
void remove_downloads(const EngineHandle &engine, const std::vector<uint64_t> &ids, bool delete_files);
void discard_download(const EngineHandle &engine, uint64_t id);
// Removes `old_id` with its files and adds `req` in its place in one step: every list on disk holds one of
// the two. The new download takes the old one's name and starts once the old one's files are gone. Its id.
uint64_t replace_download(const EngineHandle &engine, uint64_t old_id, NewDownloadRequest req);
void clear_completed_downloads(Engine &engine);
// Whether the name of a removed download is still held until its files are deleted.
bool removed_names_held(Engine &engine);
// The messages of a full disk that kept the list without removed downloads from being saved (their files
// went all the same), each once, for the window.
std::vector<std::string> take_removal_notices(Engine &engine);

} // namespace yorv::engine
