#pragma once
// The shared HTTP client: its options (proxy, time limits, pooling), the slot through which every user
// reaches the current client, the request of a download with its headers, and the transfer reactor that runs
// every request on one thread over libcurl's multi interface.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "download_record.h"
#include "error.h"
#include "limiter.h"
#include "netproxy.h"

namespace yorv::engine {

struct HttpClientOptions {
  std::chrono::milliseconds connect_timeout{20000};
  std::chrono::seconds keep_alive{15};
  std::chrono::seconds idle_pool{90};
  long max_idle_per_host = 64; // libcurl has no per-host cap: the shared pool keeps up to 256 connections
  long max_redirects = 15;
  std::string ca_file; // extra trust anchors (tests); empty uses the system's certificate store
  // "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" pairs: the name stays in the request and in the certificate
  // check, the connection goes elsewhere (tests reach their own servers under real names).
  std::vector<std::string> connect_to;
};

// A client is an immutable configuration; connections are pooled by the reactor and shared by every client.
class HttpClient {
public:
  HttpClient(ClientProxy proxy, HttpClientOptions options) : proxy_(std::move(proxy)), options_(options) {}
  const ClientProxy &proxy() const { return proxy_; }
  const HttpClientOptions &options() const { return options_; }

private:
  ClientProxy proxy_;
  HttpClientOptions options_;
};

using SharedHttpClient = std::shared_ptr<const HttpClient>;

Result<SharedHttpClient> build_http_client(const ProxyConfig &config, HttpClientOptions options = {});

// The engine's slot for the current client: readers copy the handle, the settings operation swaps it.
class HttpClientSlot {
public:
  explicit HttpClientSlot(SharedHttpClient client) : client_(std::move(client)) {}
  SharedHttpClient get() const {
    std::shared_lock lock(mutex_);
    return client_;
  }
  void set(SharedHttpClient client) {
    std::unique_lock lock(mutex_);
    client_.swap(client);
  }

private:
  mutable std::shared_mutex mutex_;
  SharedHttpClient client_;
};

inline SharedHttpClient shared_http_client(const HttpClientSlot &slot) {
  return slot.get();
}
inline void set_shared_http_client(HttpClientSlot &slot, SharedHttpClient client) {
  slot.set(std::move(client));
}

// The engine's shared network record: the client slot and the global speed limiter, handed to every transfer.
struct NetworkRecord {
  explicit NetworkRecord(SharedHttpClient client, SharedLimiter limiter = std::make_shared<SpeedLimiter>(0))
      : client_slot(std::move(client)), global_limiter(std::move(limiter)) {}
  HttpClientSlot client_slot;
  SharedLimiter global_limiter;
};
using SharedNetwork = std::shared_ptr<NetworkRecord>;

// A GET request, not yet sent. A request whose headers are invalid carries the error and fails when sent.
struct HttpRequest {
  SharedHttpClient client;
  std::string url;
  std::vector<HeaderPair> headers; // in sending order
  std::optional<Error> invalid;
  bool https_only = false; // refuse plain HTTP, also as a redirect's target
  // Read from the connection in small pieces: a transfer under a speed limit pays for each piece after it
  // was read, so what it holds unpaid stays small.
  bool small_reads = false;

  void add_header(std::string name, std::string value);
};

// True when a header name is an RFC 9110 token, and when a value holds no control character but tab.
bool valid_header_name(std::string_view name);
bool valid_header_value(std::string_view value);

// User-Agent, Accept, Accept-Encoding, Referer, Cookie, the extra pairs unchanged, then Authorization.
HttpRequest build_request_headers(SharedHttpClient client, std::string_view url,
                                  std::string_view default_user_agent, const RequestHeaders &headers);

struct HttpResponseHead {
  long status = 0;
  std::string final_url;
  std::vector<HeaderPair> headers; // of the final response, names as sent
  // The body length when the response announces it exactly (Content-Length without chunked framing).
  // Bodies are the bytes as sent: a Content-Encoding is never undone.
  std::optional<std::uint64_t> exact_length;

  // The last value of a header, names compared without case.
  std::optional<std::string> header(std::string_view name) const;
};

// What a body handler wants after a chunk.
struct BodyStep {
  enum class Kind { Continue, Stop, Pause } kind = Kind::Continue;
  std::chrono::nanoseconds pause{0}; // Pause: the same bytes come back after this time
  static BodyStep go() { return {}; }
  static BodyStep stop() { return {Kind::Stop, {}}; }
  static BodyStep pause_for(std::chrono::nanoseconds d) { return {Kind::Pause, d}; }
};

// Callbacks of one request; all run on the reactor thread, one at a time.
struct HttpHandlers {
  // The final response's head; false drops the response without reading its body.
  std::function<bool(const HttpResponseHead &)> on_head;
  // A piece of the body. A paused chunk is offered again, possibly cut differently.
  std::function<BodyStep(std::string_view)> on_body;
  // The end: success when the body ended (or was stopped on purpose), else the failure.
  std::function<void(Status)> on_end;
};

struct HttpTimeouts {
  std::chrono::milliseconds head{30000};  // from the start to the final response head
  std::chrono::milliseconds chunk{30000}; // between two body chunks, pauses of the handler left out
};

// The error code of a body that ended before the length its response announced.
inline constexpr int partial_body_code = 18;

inline constexpr std::string_view head_timeout_message = "timed out waiting for response headers";
inline constexpr std::string_view proxy_login_message =
    "the proxy asks for a user name and password (HTTP 407) - check the proxy's login in Options > Proxy / "
    "Server";

// More redirects in a row than the client follows.
inline constexpr std::string_view too_many_redirects_text = "too many redirects";
Error too_many_redirects_error(long limit);
// A 407 from the proxy: its own login, not a site's, is missing or wrong.
Error proxy_login_error();
// A failure of the connection: the library's text, and the system's error (text once, then its number).
Error transport_error(std::string message, int library_code, int os_errno);
inline constexpr std::string_view chunk_timeout_message = "connection timed out";

class HttpReactor;

// A request in flight. Cancelling it ends it with the cancelled error (unless it has ended already).
class HttpCall {
public:
  void cancel();

private:
  friend class HttpReactor;
  struct State;
  std::shared_ptr<State> state_;
};

// One thread owns the multi handle; other threads reach it through a command queue.
class HttpReactor {
public:
  static HttpReactor &instance();

  HttpCall start(HttpRequest request, HttpHandlers handlers, HttpTimeouts timeouts = {});

  // Runs `fn` on the reactor thread, at once or after `delay`.
  void post(std::function<void()> fn, std::chrono::nanoseconds delay = std::chrono::nanoseconds(0));

  bool on_reactor_thread() const;

  struct Impl;

private:
  HttpReactor();
  std::unique_ptr<Impl> impl_;
};

bool is_hls_playlist(std::string_view url, std::optional<std::string_view> content_type);

// The host without leading "www." labels, in lower case; nullopt without a host.
std::optional<std::string> site_host(std::string_view url);
bool same_address(std::string_view a, std::string_view b);

} // namespace yorv::engine
