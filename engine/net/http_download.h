#pragma once
// One HTTP or HTTPS resource into one output file over one or more connections: the file is prepared, split
// into byte ranges, and one segment worker per connection claims ranges, splits the largest one still running
// when nothing is left to claim, writes every chunk at its offset and retries failed requests.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "cancel.h"
#include "download_record.h"
#include "error.h"
#include "fileio.h"
#include "http_client.h"
#include "limiter.h"
#include "live_progress.h"

namespace yorv::engine {

inline constexpr std::uint64_t video_cdn_request_step = 10485760;

struct TransferSpec {
  std::optional<std::uint64_t> total_size;
  bool video_cdn = false;
  std::uint64_t request_step = video_cdn_request_step;
  std::string url;
  RequestHeaders headers;
  std::string default_user_agent;
  std::filesystem::path output_path;
  std::optional<std::string> if_range;
  // The validators of the copy the transfer started with: an answer that shows another copy (or another
  // size) ends the transfer without landing its bytes.
  std::optional<std::string> etag;
  std::optional<DateTime> last_modified;
  SharedLimiter own_limiter;
  std::uint64_t min_split = 256 * 1024;
  std::uint64_t base_count = 0;
  std::uint32_t connections = 1;
  std::uint32_t retry_budget = 10;
  bool resumable = false;
  // Time limits and the unit of the retry pauses (2, 4, 8, 16, then 30 units); tests shorten them.
  HttpTimeouts timeouts{};
  std::chrono::milliseconds retry_unit{1000};
  // When given, receives the device and inode of the output file once it is open, so that the finish can
  // tell the file at the output's name (which a relocation may have changed) is the one written.
  std::shared_ptr<FileIdentity> written;
  // How often a free worker looks for a body gone quiet whose rest it may take over.
  std::chrono::milliseconds takeover_check{60};
};

// The longest pause a Retry-After answer gets, in retry units (seconds outside tests).
inline constexpr std::uint64_t retry_after_limit = 300;

// Attempts in a row whose bodies end at the same byte before the end they announced, after which the
// transfer gives up on that server.
inline constexpr std::uint32_t same_cut_limit = 3;

inline TransferSpec clone_transfer_spec(const TransferSpec &spec) {
  return spec;
}

inline constexpr std::string_view parts_missing_message = "download ended before all parts were received";

// A running transfer; cancel() stops it as a cancellation of the download does.
class TransferHandle {
public:
  void cancel();
  struct State;
  std::shared_ptr<State> state;
};

// Starts the transfer; `done` runs once, on the reactor thread, after every worker has ended and the file has
// been flushed.
TransferHandle start_http_transfer(TransferSpec spec, SharedNetwork net, SharedSegments segments,
                                   SharedProgress progress, std::function<void(Status)> done);

// The transfer as an awaitable that ends with "cancelled" when the token is cancelled.
asio::awaitable<Status> download_http_file(TransferSpec spec, SharedNetwork net, SharedSegments segments,
                                           SharedProgress progress, CancelToken token);

} // namespace yorv::engine
