#pragma once
// The torrent path of a download's run: its session folder, output folder and proxy check, the session's
// run, and placing the finished output; with the table update the session reports the name and size by.

#include <cstdint>
#include <filesystem>
#include <string>

#include <asio/awaitable.hpp>

#include "manager.h"

namespace yorv::engine {

// The data folder's "torrent-sessions" folder, then "<id>-<microseconds of added_at>".
std::filesystem::path torrent_session_folder(const Engine &engine, const DownloadRecord &record);

// Stores a torrent's size (when not 0) and replaces an empty or "torrent-" placeholder file name with the
// torrent's name (cleaned as every written name is).
void set_torrent_name_and_size(Engine &engine, uint64_t id, const std::string &name, uint64_t size);

asio::awaitable<Status> run_torrent_download(EngineHandle engine, uint64_t id, CancelToken token);

} // namespace yorv::engine
