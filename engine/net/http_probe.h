#pragma once
// The probe: one request for the first byte of a resource, which tells its size, whether byte ranges work,
// the final address, the validators, the content type and a file name. Header sets the server refuses are
// retried with fewer of the download's own headers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "download_record.h"
#include "error.h"
#include "http_client.h"

namespace yorv::engine {

struct ProbeInfo {
  std::optional<std::uint64_t> total_size;
  std::string final_url;
  std::string file_name;
  std::optional<std::string> content_type;
  std::optional<std::string> etag;
  std::optional<RequestHeaders> headers_used;
  std::optional<DateTime> last_modified;
  bool resumable = false;
  bool is_playlist = false;
};

struct ProbeVariant {
  bool range = true;
  RequestHeaders headers;
};

inline constexpr std::string_view auth_required_message =
    "the server asks for a user name and password (HTTP 401) - use \"Use authorization\" or Options > Site "
    "Logins";

std::vector<ProbeVariant> header_fallback_variants(const RequestHeaders &headers);

struct ContentRange {
  std::uint64_t first = 0, last = 0, total = 0;
  bool operator==(const ContentRange &) const = default;
};
std::optional<ContentRange> parse_content_range(std::string_view value);

// "%a, %d %b %Y %H:%M:%S GMT" with English names, whatever the locale.
std::string http_date(DateTime t);
std::optional<DateTime> parse_http_date(std::string_view text);

std::optional<std::string> if_range_value(const std::optional<std::string> &etag,
                                          const std::optional<DateTime> &server_time);

// Stream servers of a large video platform, whose range requests are capped at the request step.
inline constexpr std::string_view video_cdn_domain = "googlevideo.com";
bool is_video_cdn_url(std::string_view url);

bool is_web_page_response(const ProbeInfo &probe);

// A running probe; cancel() ends it with the cancelled error.
class ProbeHandle {
public:
  void cancel();
  struct State;
  std::shared_ptr<State> state;
};

// Starts the probe; `done` runs once, on the reactor thread.
ProbeHandle start_probe(SharedHttpClient client, std::string url, RequestHeaders headers,
                        std::string default_user_agent, std::function<void(Result<ProbeInfo>)> done,
                        HttpTimeouts timeouts = {});

// The probe as an awaitable; cancelling the awaiting operation cancels the probe.
asio::awaitable<Result<ProbeInfo>> probe_url(SharedHttpClient client, std::string url,
                                             const RequestHeaders &headers, std::string default_user_agent,
                                             HttpTimeouts timeouts = {});

} // namespace yorv::engine
