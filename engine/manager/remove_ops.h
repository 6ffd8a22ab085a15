#pragma once
// Removing downloads from the list, with the delayed deletion of their files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "manager.h"

namespace yorv::engine {

void remove_download(const EngineHandle &engine, uint64_t id, bool delete_file);
void remove_downloads(const EngineHandle &engine, const std::vector<uint64_t> &ids, bool delete_files);
void discard_download(const EngineHandle &engine, uint64_t id);
void clear_completed_downloads(Engine &engine);
// Whether the name of a removed download is still held until its files are deleted.
bool removed_names_held(Engine &engine);
// The messages of a full disk that kept the list without removed downloads from being saved (their files
// went all the same), each once, for the window.
std::vector<std::string> take_removal_notices(Engine &engine);

} // namespace yorv::engine
