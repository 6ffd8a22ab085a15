#pragma once
// The check of one entry of the new-download dialog before anything is added: a torrent entry (a magnet
// link, a .torrent address or path) is named without any network traffic, and a local .torrent file is read
// for its size; any other entry gets the probe request.

#include <functional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "http_probe.h"
#include "manager.h"

namespace yorv::engine {

// The content type a torrent entry's check reports.
inline constexpr std::string_view torrent_content_type = "application/x-bittorrent";
// The largest .torrent file the check reads.
inline constexpr uint64_t max_torrent_file_bytes = 32ull << 20;

// A magnet link, a text whose part before the first "?" ends in ".torrent", or a path whose last component
// has the extension "torrent" (letter case ignored throughout).
bool is_torrent_entry(std::string_view entry);

// The torrent branch: the name and kind of a torrent entry; an existing local .torrent file is read and its
// files' lengths added up (a sum of 0 leaves the size unknown).
Result<ProbeInfo> check_torrent_entry(std::string_view entry);

// Sorts the entry into the torrent branch or the HTTP branch (the settings' user agent, and the site login
// of the address unless the headers carry a login) and returns that branch's outcome unchanged.
asio::awaitable<Result<ProbeInfo>> probe_item(EngineHandle engine, std::string entry, RequestHeaders headers);

// Runs probe_item as a task of the engine's runtime; `done` is called once, on a runtime thread. Nobody
// waits for the task: a later check outranks it by the caller's own check number.
void start_item_check(const EngineHandle &engine, std::string entry, RequestHeaders headers,
                      std::function<void(Result<ProbeInfo>)> done);

} // namespace yorv::engine
