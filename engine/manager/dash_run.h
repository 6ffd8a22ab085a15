#pragma once
// The run of a download whose video and audio are two separate files on the server: both streams through the
// segmented transfer into their own part files, then the media converter joins them into the output.

#include <cstdint>

#include <asio/awaitable.hpp>

#include "manager.h"

namespace yorv::engine {

asio::awaitable<Status> run_dash(EngineHandle engine, uint64_t id, DownloadRecord rec, CancelToken token);

} // namespace yorv::engine
