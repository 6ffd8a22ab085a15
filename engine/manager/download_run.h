#pragma once
// The run of one download on the HTTP path: probe, resume checks, automatic naming, the segmented
// transfer and finishing.

#include <cstdint>
#include <optional>

#include <asio/awaitable.hpp>

#include "manager.h"

namespace yorv::engine {

// Whether the copy on the server may differ from the one whose part is on disk.
bool resume_validator_changed(const std::optional<std::string> &stored_etag,
                              const std::optional<DateTime> &stored_time,
                              const std::optional<std::string> &new_etag,
                              const std::optional<DateTime> &new_time);

// Whether this build has a run for the download (the others stay queued).
bool run_available(const DownloadRecord &record);

asio::awaitable<Status> run_download(EngineHandle engine, uint64_t id, CancelToken token);

} // namespace yorv::engine
