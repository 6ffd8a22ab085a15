#pragma once
// Whole-body GET requests over the shared HTTP client, for playlists, keys and stream segments: one request,
// no retry, a time limit for a stall (no head, or no body bytes, for that long), raced against a cancellation
// token.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "cancel.h"
#include "download_record.h"
#include "error.h"
#include "hls_playlist.h"
#include "http_client.h"
#include "limiter.h"

namespace yorv::engine {

struct FetchRequest {
  SharedHttpClient client;
  std::string url;
  RequestHeaders headers;
  std::string default_user_agent;
  std::optional<ByteRange> range;          // only these bytes
  std::chrono::milliseconds stall{60000};  // the longest wait for the head, and between two pieces of body
  uint64_t max_body = uint64_t(256) << 20; // a longer body fails: a segment is held whole in memory
  // The body is paid for as it comes, in each of these that is set.
  SharedLimiter global_limiter, limiter;
  std::function<void()> on_head; // when set: called on the client's thread once the answer's head has come
};

// The body, or "HTTP {} for {}", "timed out loading {}", the client's failure or the cancelled error.
asio::awaitable<Result<std::string>> fetch_bytes_or_cancel(FetchRequest request, CancelToken token);

// The body as text, bad UTF-8 replaced.
asio::awaitable<Result<std::string>> fetch_playlist_text(FetchRequest request, CancelToken token);

} // namespace yorv::engine
