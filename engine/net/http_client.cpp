/*
 * Runs HTTP GET requests on one background thread that drives a libcurl multi handle, and reports
 * through callbacks. HttpReactor::start queues a command; the loop turns it into an easy handle
 * whose callbacks feed on_head and on_body, and the outcome reaches on_end through Impl::end.
 * Other threads reach the loop through the locked command queue and atomic flags, while transfers,
 * timers and call state belong to the loop's thread. Handlers therefore run on that thread, and
 * one that blocks holds up all transfers. Redirects, and heads that libcurl refuses, go through
 * restart, which sends the request again.
 */
#include "http_client.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <queue>
#include <thread>
#include <unordered_map>

#include <curl/curl.h>

#include "http1_reader.h"
#include "text_util.h"
#include "url.h"
#include "web_url.h"

namespace yorv::engine {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Returns a view into s. Line ends are dropped at the back only.
std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Client and request

Result<SharedHttpClient> build_http_client(const ProxyConfig &config, HttpClientOptions options) {
  auto proxy = client_proxy_from_config(config);
  if (!proxy)
    return fail(proxy.error());
  return std::make_shared<const HttpClient>(std::move(*proxy), options);
}

// Accepts the token characters HTTP allows in a name. Spaces, colons and control characters are
// refused, as they would change how the header line is read.
bool valid_header_name(std::string_view name) {
  if (name.empty())
    return false;
  for (unsigned char c : name) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (!ok)
      return false;
  }
  return true;
}

// Refuses control characters except tab, so a CR or LF cannot break the value into a further
// header line. The loop variable is unsigned so that bytes from 128 up pass; as signed char they
// would be negative and fail c < 32.
bool valid_header_value(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 32 && c != '\t') || c == 127)
      return false;
  return true;
}

// Keeps the first error only and adds the header even so, which lets callers build a request
// without checking each step. Impl::begin ends a call whose request has invalid set before it
// connects. The message names the header but leaves out a bad value, which may be a cookie or a
// login.
void HttpRequest::add_header(std::string name, std::string value) {
  if (!invalid) {
    if (!valid_header_name(name))
      invalid = Error("invalid HTTP header name: " + name);
    else if (!valid_header_value(value))
      invalid = Error("invalid value in the HTTP header " + name);
  }
  headers.emplace_back(std::move(name), std::move(value));
}

// Optional fields that are present but empty count as absent. Extra headers are added after the
// fixed ones and replace none of them.
HttpRequest build_request_headers(SharedHttpClient client, std::string_view url,
                                  std::string_view default_user_agent, const RequestHeaders &h) {
  HttpRequest r;
  r.client = std::move(client);
  r.url = std::string(url);
  const bool own_agent = h.user_agent && !h.user_agent->empty();
  r.add_header("User-Agent", own_agent ? *h.user_agent : std::string(default_user_agent));
  r.add_header("Accept", "*/*");
  // Bodies reach the handler just as they were sent, so the server is asked not to compress them.
  r.add_header("Accept-Encoding", "identity");
  if (h.referer && !h.referer->empty())
    r.add_header("Referer", *h.referer);
  if (h.cookies && !h.cookies->empty())
    r.add_header("Cookie", *h.cookies);
  for (const auto &[name, value] : h.extra)
    r.add_header(name, value);
  // A user name is enough: an empty password still gives "name:" before the encoding.
  if (h.auth && !h.auth->first.empty())
    r.add_header("Authorization", "Basic " + base64_encode(h.auth->first + ":" + h.auth->second));
  return r;
}

Error too_many_redirects_error(long limit) {
  return Error(std::string(too_many_redirects_text) + " (more than " + std::to_string(limit) +
                   ") - the address may redirect in a loop",
               ErrorKind::Network);
}

Error proxy_login_error() {
  return Error(std::string(proxy_login_message), ErrorKind::Network, 407);
}

// Picks the code the error carries: the system's number if there is one, or else the library's.
// For example, "Failed to connect" with errno 111 on Linux becomes "Failed to connect: Connection
// refused (os error 111)" with code 111.
Error transport_error(std::string message, int library_code, int os_errno) {
  if (os_errno <= 0)
    return Error(std::move(message), ErrorKind::Network, library_code);
  // The system's error number is what failure categories look for; its text is added only when the
  // library's message does not hold it already.
  const std::string system_text = std::strerror(os_errno);
  if (message.find(system_text) == std::string::npos)
    message += ": " + system_text;
  message += " (os error " + std::to_string(os_errno) + ")";
  return Error(std::move(message), ErrorKind::Network, os_errno);
}

// Names match without regard to case, and the last match wins: after "X: 1" and "x: 2" the result
// is 2. The value is returned as a copy.
std::optional<std::string> HttpResponseHead::header(std::string_view name) const {
  for (auto it = headers.rbegin(); it != headers.rend(); ++it)
    if (ascii_iequal(it->first, name))
      return it->second;
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------
// Reactor

namespace {

constexpr bool redirect_status(long s) {
  return s == 301 || s == 302 || s == 303 || s == 307 || s == 308;
}

// Where a redirect leads: its Location read against the address that answered, as a browser reads it,
// and only to a scheme the request may use.
Result<std::string> redirect_target(const HttpRequest &request, const std::string &location) {
  auto base = parse_web_url(request.url);
  // If the request's own address does not parse, next takes over that failure, so a single check
  // covers both.
  auto next = base ? parse_web_url(location, &*base) : base;
  if (!next)
    return fail("the server redirected to an address that is not valid", ErrorKind::Network);
  // https passes in either case; http passes only when the request is not limited to https.
  if (next->scheme != "https" && (request.https_only || next->scheme != "http"))
    return fail("the server redirected to an address that is not " +
                    std::string(request.https_only ? "https" : "http or https"),
                ErrorKind::Network, CURLE_UNSUPPORTED_PROTOCOL);
  return next->href();
}

// An address that does not parse has no origin in common with another, so restart then drops the
// login and cookies.
bool same_origin(std::string_view a, std::string_view b) {
  const auto x = parse_url(a), y = parse_url(b);
  return x && y && x->scheme == y->scheme && x->host == y->host && x->port == y->port;
}

// The request as bytes on the wire, for a connection of its own that is closed after the answer.
std::optional<std::string> request_bytes(const HttpRequest &r) {
  const auto u = parse_url(r.url);
  if (!u || (u->scheme != "http" && u->scheme != "https"))
    return std::nullopt;
  // An IPv6 address needs brackets in the Host header, or its colons would read as a port. Host
  // ::1 with port 8080 becomes "[::1]:8080"; a scheme's default port is left out.
  std::string host = u->host.find(':') != std::string::npos ? "[" + u->host + "]" : u->host;
  if (u->port != (u->scheme == "https" ? 443 : 80))
    host += ":" + std::to_string(u->port);
  std::string out =
      "GET " + u->path + (u->query.empty() ? "" : "?" + u->query) + " HTTP/1.1\r\nHost: " + host + "\r\n";
  for (const auto &[name, value] : r.headers)
    out += name + ": " + value + "\r\n";
  // Closing after the answer gives a body without a length a clear end, and the connection is not
  // reused anyway.
  out += "Connection: close\r\n\r\n";
  return out;
}

} // namespace

// All there is to know about one call, shared by the caller's HttpCall, the queued command and the
// active map, and alive until the last of them lets go. Once start has queued it, other threads
// may touch only cancel_requested. The easy handle holds pointers to this object, its error_buffer
// and its lists, so the handle must be cleaned up first.
struct HttpCall::State {
  HttpRequest request;
  HttpHandlers handlers;
  HttpTimeouts timeouts;
  CURL *easy = nullptr;
  curl_slist *header_list = nullptr;
  curl_slist *connect_list = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};
  std::atomic<bool> cancel_requested{false};
  // Reactor-thread state.
  bool started = false;
  bool ended = false;
  bool head_done = false;
  bool stopped = false;
  bool paused = false;
  // Rules the call while it is not paused; during a pause only resume_at counts. It covers the
  // wait for the head first, and then each wait for a further piece of the body.
  SteadyClock::time_point deadline{};
  SteadyClock::time_point resume_at{};
  long status = 0;
  bool saw_location = false;
  // Counted over the whole call: restart leaves it alone, or a redirect loop would never reach the
  // limit.
  long redirects = 0;
  // Redirects are followed here, not by the library: the next address once this answer's body (read and
  // dropped, for the connection to be kept) has ended.
  std::optional<std::string> redirect_to;
  std::uint64_t redirect_body = 0;
  std::vector<HeaderPair> headers;
  std::optional<Error> handler_error;
  // The same request over a connection of our own, with our own reading of the answer: used when the
  // library refuses a response head (a NUL byte in a header, which counts as absent here).
  struct Raw {
    // Set when libcurl reports the connection as made. Until then raw_progress does nothing.
    bool connected = false;
    std::string out; // the request bytes
    std::size_t sent = 0;
    Http1Reader reader;
    curl_socket_t socket = CURL_SOCKET_BAD;
  };
  std::unique_ptr<Raw> raw;
};

struct HttpReactor::Impl {
  using StatePtr = std::shared_ptr<HttpCall::State>;
  struct Timer {
    SteadyClock::time_point at;
    std::uint64_t seq;
    std::function<void()> fn;
    // Used with std::greater, this puts the earliest timer on top of the queue. Timers due at the
    // same instant run in the order of seq, that is, as they were queued.
    bool operator>(const Timer &o) const { return at != o.at ? at > o.at : seq > o.seq; }
  };

  CURLM *multi = nullptr;
  std::thread thread;
  std::thread::id thread_id;
  std::mutex mutex;
  std::deque<std::function<void()>> commands;
  std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers;
  std::uint64_t timer_seq = 0;
  // Calls from attach to detach, keyed by the handle that curl_multi_info_read reports. Used on
  // the loop's thread only, so it has no lock.
  std::unordered_map<CURL *, StatePtr> active;
  std::atomic<bool> quit{false};
  std::mutex ended_mutex;
  std::condition_variable ended_cv;
  bool loop_ended = false;
  // std::atexit takes a plain function, so its lambda cannot capture this and finds the object
  // here.
  static inline Impl *at_exit_target = nullptr;

  Impl() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 256L);
    // Started after multi is set, because loop() uses it at once.
    thread = std::thread([this] { loop(); });
    thread_id = thread.get_id();
    // Handlers registered later run first: the loop stops before the TLS library's own clean-up at exit.
    at_exit_target = this;
    std::atexit([] { at_exit_target->stop_loop(std::chrono::seconds(2)); });
  }

  // Ends the loop and detaches every transfer without calling its handlers.
  void stop_loop(std::chrono::milliseconds limit) {
    // The loop's own thread cannot join itself, and a thread already joined or detached needs
    // nothing more.
    if (std::this_thread::get_id() == thread_id || !thread.joinable())
      return;
    quit.store(true);
    curl_multi_wakeup(multi);
    std::unique_lock lock(ended_mutex);
    // The predicate covers a loop that ended before the wait began. If the limit passes, perhaps
    // because a handler is still busy, the thread is detached so that the process can exit.
    if (ended_cv.wait_for(lock, limit, [this] { return loop_ended; })) {
      lock.unlock();
      thread.join();
    } else {
      thread.detach();
    }
  }

  void push(std::function<void()> fn) {
    {
      std::lock_guard lock(mutex);
      commands.push_back(std::move(fn));
    }
    // Wakes the loop from curl_multi_poll; otherwise the command could wait until the sleep runs
    // out.
    curl_multi_wakeup(multi);
  }

  // libcurl calls this once for each header line, with bytes that have no closing NUL and are
  // valid only during the call. Lines collect in the state until the blank line, which decides
  // between an interim head, a redirect and the final head. Returning a count other than len makes
  // libcurl abort the transfer; finished then finds the reason in the call's state.
  static size_t header_cb(char *buf, size_t size, size_t n, void *ud) {
    auto *st = static_cast<HttpCall::State *>(ud);
    const size_t len = size * n;
    std::string_view line(buf, len);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
      line.remove_suffix(1);
    if (st->head_done)
      return len; // trailers
    // Each status line starts a new head, so nothing from an interim answer stays in the final
    // one.
    if (line.substr(0, 5) == "HTTP/") {
      st->headers.clear();
      st->saw_location = false;
      st->status = 0;
      const size_t sp = line.find(' ');
      if (sp != std::string_view::npos) {
        const auto code = parse_u64(line.substr(sp + 1, 3));
        st->status = code ? static_cast<long>(*code) : 0;
      }
      return len;
    }
    if (line.empty()) {
      if (st->status >= 100 && st->status < 200)
        return len;
      // A redirect status without a usable Location is not followed; its head goes to the handler
      // like any other.
      if (st->saw_location && redirect_status(st->status)) {
        std::string location;
        for (auto it = st->headers.rbegin(); it != st->headers.rend() && location.empty(); ++it)
          if (ascii_iequal(it->first, "Location"))
            location = it->second;
        return take_redirect(*st, location) ? len : 0;
      }
      HttpResponseHead head;
      head.status = st->status;
      head.headers = std::move(st->headers);
      st->headers.clear();
      char *eff = nullptr;
      if (curl_easy_getinfo(st->easy, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff)
        head.final_url = eff;
      else
        head.final_url = st->request.url;
      // Bodies are taken as sent (a content coding is never undone), so only chunked framing makes the
      // announced length meaningless.
      const auto te = head.header("Transfer-Encoding");
      if (!(te && ascii_lower(*te).find("chunked") != std::string::npos))
        if (const auto cl = head.header("Content-Length"))
          head.exact_length = parse_u64(trim_ows(*cl));
      return deliver_head(*st, head) ? len : 0;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !st->headers.empty()) {
      st->headers.back().second += ' ';
      st->headers.back().second += trim_ows(line);
      return len;
    }
    // The line is split at its first colon, so a value may hold colons itself, as an address in
    // Location does.
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
      return len;
    std::string name(trim_ows(line.substr(0, colon)));
    std::string value(trim_ows(line.substr(colon + 1)));
    if (ascii_iequal(name, "Location") && !value.empty())
      st->saw_location = true;
    st->headers.emplace_back(std::move(name), std::move(value));
    return len;
  }

  // Notes where a redirect leads, once its head has ended; false: the call ends with the error noted.
  static bool take_redirect(HttpCall::State &st, const std::string &location) {
    const long limit = st.request.client->options().max_redirects;
    // With a limit of 5, the first five redirects find 0 to 4 here and pass; the sixth finds 5 and
    // fails. A limit of 0 refuses the first one.
    if (st.redirects >= limit) {
      st.handler_error = too_many_redirects_error(limit);
      st.stopped = true;
      return false;
    }
    ++st.redirects;
    auto next = redirect_target(st.request, location);
    if (!next) {
      st.handler_error = next.error();
      st.stopped = true;
      return false;
    }
    // head_done stays false, so the deadline for the head still runs while this answer's body is
    // dropped.
    st.redirect_to = std::move(*next);
    st.redirect_body = 0;
    return true;
  }

  // The final head to the handler; false: the response is dropped.
  static bool deliver_head(HttpCall::State &st, const HttpResponseHead &head) {
    // Set before the handler runs. From here on, header lines are taken as trailers and the time
    // limit is the one between pieces.
    st.head_done = true;
    st.deadline = SteadyClock::now() + st.timeouts.chunk;
    bool keep = true;
    try {
      // Exceptions must not unwind through libcurl's C code, which called us, so they become the
      // call's error here.
      keep = st.handlers.on_head ? st.handlers.on_head(head) : true;
    } catch (const std::exception &e) {
      st.handler_error = Error(std::string("worker crashed: ") + e.what());
      keep = false;
    }
    if (!keep)
      st.stopped = true;
    return keep;
  }

  // A piece of the body to the handler; a pause is noted in the call's state.
  static BodyStep deliver_body(HttpCall::State &st, std::string_view piece) {
    // Once the call is stopped or cancelled, its handler gets no further pieces.
    if (st.stopped || st.cancel_requested.load(std::memory_order_relaxed))
      return BodyStep::stop();
    BodyStep step;
    try {
      step = st.handlers.on_body ? st.handlers.on_body(piece) : BodyStep::go();
    } catch (const std::exception &e) {
      st.handler_error = Error(std::string("worker crashed: ") + e.what());
      step = BodyStep::stop();
    }
    const auto now = SteadyClock::now();
    switch (step.kind) {
    case BodyStep::Kind::Continue:
      st.deadline = now + st.timeouts.chunk;
      break;
    case BodyStep::Kind::Stop:
      st.stopped = true;
      break;
    // The deadline is left as it is, since the loop ignores it during a pause and sets a new one
    // on resuming.
    case BodyStep::Kind::Pause:
      st.paused = true;
      st.resume_at = now + step.pause;
      break;
    }
    return step;
  }

  static size_t write_cb(char *buf, size_t size, size_t n, void *ud) {
    auto *st = static_cast<HttpCall::State *>(ud);
    const size_t len = size * n;
    if (st->redirect_to) {
      // A redirect's body is dropped; a long one ends its connection rather than being read through.
      st->redirect_body += len;
      // Going over the limit fails the transfer but not the call: finished sees redirect_to and
      // follows it all the same.
      return st->redirect_body <= 64 * 1024 ? len : CURL_WRITEFUNC_ERROR;
    }
    switch (deliver_body(*st, std::string_view(buf, len)).kind) {
    case BodyStep::Kind::Continue:
      return len;
    case BodyStep::Kind::Stop:
      return CURL_WRITEFUNC_ERROR;
    case BodyStep::Kind::Pause:
      // libcurl keeps the piece and offers it again after the pause, just as Http1Reader does in
      // raw mode.
      return CURL_WRITEFUNC_PAUSE;
    }
    return len;
  }

  // Sets all options on a new handle. Whether st.raw is set chooses the mode, so restart must
  // create it before calling attach. Raw mode installs no callbacks and no header list, because
  // its request is already written out in raw->out.
  void configure(HttpCall::State &st) {
    CURL *e = st.easy;
    const auto &opt = st.request.client->options();
    curl_easy_setopt(e, CURLOPT_URL, st.request.url.c_str());
    const char *protocols = st.request.https_only ? "https" : "http,https";
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols);
    if (st.raw) {
      // Only the connection (through the proxy as a tunnel, TLS checked); the exchange is ours.
      curl_easy_setopt(e, CURLOPT_CONNECT_ONLY, 1L);
      // Without a tunnel, an HTTP proxy would expect requests in its own form; with one it passes
      // our bytes through to the server unchanged.
      curl_easy_setopt(e, CURLOPT_HTTPPROXYTUNNEL, 1L);
    } else {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    }
    curl_easy_setopt(e, CURLOPT_UNRESTRICTED_AUTH, 0L);
    // Raw mode writes and reads HTTP/1.1 text itself, so the TLS handshake must not settle on a
    // newer protocol.
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, static_cast<long>(opt.keep_alive.count()));
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, static_cast<long>(opt.keep_alive.count()));
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, static_cast<long>(opt.idle_pool.count()));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(opt.connect_timeout.count()));
    // libcurl must not use signals for its timeouts in a program with several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, st.request.small_reads ? 16L * 1024L : 256L * 1024L);
    // Keeps the proxy's answer to CONNECT away from header_cb, which would take its status and
    // blank line for the server's final head.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, st.error_buffer);
    if (!opt.ca_file.empty())
      curl_easy_setopt(e, CURLOPT_CAINFO, opt.ca_file.c_str());
    if (!opt.connect_to.empty()) {
      // libcurl does not copy its lists, so they stay in the state until detach frees them.
      for (const auto &entry : opt.connect_to)
        st.connect_list = curl_slist_append(st.connect_list, entry.c_str());
      curl_easy_setopt(e, CURLOPT_CONNECT_TO, st.connect_list);
    }
    if (!st.raw) {
      curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &header_cb);
      curl_easy_setopt(e, CURLOPT_HEADERDATA, &st);
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &write_cb);
      curl_easy_setopt(e, CURLOPT_WRITEDATA, &st);
      for (const auto &[name, value] : st.request.headers) {
        // libcurl's own notation: "Name;" sends the header with no value, while "Name:" would
        // remove it.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        st.header_list = curl_slist_append(st.header_list, line.c_str());
      }
      curl_easy_setopt(e, CURLOPT_HTTPHEADER, st.header_list);
    }
    const ClientProxy &proxy = st.request.client->proxy();
    switch (proxy.kind) {
    case ClientProxy::Kind::Off:
      curl_easy_setopt(e, CURLOPT_PROXY, "");
      break;
    case ClientProxy::Kind::System:
      break; // libcurl reads http_proxy, https_proxy, all_proxy and no_proxy itself
    case ClientProxy::Kind::Manual:
      curl_easy_setopt(e, CURLOPT_PROXY, proxy.url.c_str());
      curl_easy_setopt(e, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
      curl_easy_setopt(e, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
      if (!proxy.user.empty()) {
        curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
      }
      break;
    }
  }

  // First step of a call on the loop's thread. Each refusal goes through end, so on_end is told
  // even if no connection was tried. The client must be checked before attach, because configure
  // reads its options.
  void begin(const StatePtr &st) {
    if (st->cancel_requested.load()) {
      end(st, tl::unexpected(Error::cancelled_error()));
      return;
    }
    if (st->request.invalid) {
      end(st, tl::unexpected(*st->request.invalid));
      return;
    }
    if (!st->request.client) {
      end(st, fail("no HTTP client"));
      return;
    }
    attach(st);
  }

  // A new easy handle for the call's request (a connection only, in raw mode), added to the multi handle.
  void attach(const StatePtr &st) {
    st->easy = curl_easy_init();
    if (!st->easy) {
      end(st, fail("could not create an HTTP request"));
      return;
    }
    st->error_buffer[0] = '\0';
    configure(*st);
    st->started = true;
    // One limit covers connecting, sending and waiting for the head. Each redirect or raw retry
    // passes through here and gets the full time again.
    st->deadline = SteadyClock::now() + st->timeouts.head;
    active.emplace(st->easy, st);
    curl_multi_add_handle(multi, st->easy);
  }

  // Removes the call's easy handle, closing or pooling its connection.
  void detach(HttpCall::State &st) {
    if (st.easy) {
      active.erase(st.easy);
      curl_multi_remove_handle(multi, st.easy);
      curl_easy_cleanup(st.easy);
      st.easy = nullptr;
    }
    if (st.header_list) {
      curl_slist_free_all(st.header_list);
      st.header_list = nullptr;
    }
    if (st.connect_list) {
      curl_slist_free_all(st.connect_list);
      st.connect_list = nullptr;
    }
  }

  // The request again, to `url`: through the library, or in raw mode over a connection of its own.
  // Logins and cookies never go to another origin than the one they were given for.
  void restart(const StatePtr &st, const std::string &url, bool raw) {
    detach(*st);
    // Compared before request.url is replaced. The headers are erased from the request itself, so
    // a later redirect back to the first origin does not bring them back. A move from http to
    // https on the same host also counts as another origin.
    if (!same_origin(st->request.url, url))
      std::erase_if(st->request.headers, [](const HeaderPair &h) {
        return ascii_iequal(h.first, "Authorization") || ascii_iequal(h.first, "Cookie");
      });
    st->request.url = url;
    st->head_done = false;
    st->status = 0;
    st->saw_location = false;
    st->redirect_to.reset();
    st->headers.clear();
    st->raw.reset();
    if (raw) {
      // Built after the new address is set and the login headers are erased, since the bytes
      // contain both.
      auto bytes = request_bytes(st->request);
      if (!bytes)
        return end(st, fail("the address is not valid", ErrorKind::Network));
      st->raw = std::make_unique<HttpCall::State::Raw>();
      st->raw->out = std::move(*bytes);
    }
    attach(st);
  }

  // Moves a raw exchange on: sends what is left of the request, reads what has arrived, and hands it to
  // the reader and the handlers.
  void raw_progress(const StatePtr &st) {
    auto &raw = *st->raw;
    if (st->ended || !raw.connected || st->paused)
      return;
    while (raw.sent < raw.out.size()) {
      std::size_t n = 0;
      const CURLcode rc = curl_easy_send(st->easy, raw.out.data() + raw.sent, raw.out.size() - raw.sent, &n);
      // The socket takes no more for now. raw.sent marks where to go on, and the loop waits until
      // the socket can be written.
      if (rc == CURLE_AGAIN)
        return;
      if (rc != CURLE_OK)
        return end(st, tl::unexpected(transport_error(curl_easy_strerror(rc), static_cast<int>(rc), 0)));
      raw.sent += n;
    }
    std::optional<Error> read_error;
    char buf[64 * 1024];
    // At most 64 reads of 64 KiB, 4 MiB in all, are taken per pass, so a fast server cannot keep
    // the loop from its other calls.
    for (int round = 0; round < 64; ++round) {
      std::size_t n = 0;
      const CURLcode rc = curl_easy_recv(st->easy, buf, sizeof buf, &n);
      if (rc == CURLE_AGAIN)
        break;
      if (rc != CURLE_OK) {
        long os_errno = 0;
        curl_easy_getinfo(st->easy, CURLINFO_OS_ERRNO, &os_errno);
        read_error =
            transport_error(curl_easy_strerror(rc), static_cast<int>(rc), static_cast<int>(os_errno));
        raw.reader.close();
        break;
      }
      // Success with zero bytes means that the server has closed the connection.
      if (n == 0) {
        raw.reader.close();
        break;
      }
      raw.reader.feed(std::string_view(buf, n));
    }
    auto on_head = [&](const HttpResponseHead &h) {
      HttpResponseHead head = h;
      head.final_url = st->request.url;
      const auto location = head.header("Location");
      if (redirect_status(head.status) && location && !location->empty()) {
        // The result is not needed: success leaves redirect_to and failure leaves handler_error,
        // and both are looked at under Stopped below.
        take_redirect(*st, *location);
        return false; // the connection is our own and closed after the answer
      }
      return deliver_head(*st, head);
    };
    auto on_body = [&](std::string_view piece) { return deliver_body(*st, piece); };
    switch (raw.reader.run(on_head, on_body)) {
    case Http1Reader::Outcome::More:
      // The reader wants more bytes, but the connection has failed and none will come.
      if (read_error)
        return end(st, tl::unexpected(*read_error));
      return;
    case Http1Reader::Outcome::Paused:
      return; // deliver_body noted the pause; the loop resumes the call
    case Http1Reader::Outcome::Stopped:
      if (st->cancel_requested.load())
        return end(st, tl::unexpected(Error::cancelled_error()));
      if (st->handler_error)
        return end(st, tl::unexpected(*st->handler_error));
      if (st->redirect_to) {
        // Copied first, because restart resets redirect_to, and raw with it.
        const std::string next = *st->redirect_to;
        return restart(st, next, false);
      }
      return end(st, {});
    case Http1Reader::Outcome::Ended:
      return end(st, {});
    case Http1Reader::Outcome::Failed:
      // Before the head is complete, the transport error says more than the reader's general
      // message. After it, the reader's error is used, which can carry partial_body_code.
      if (read_error && !raw.reader.head_done())
        return end(st, tl::unexpected(*read_error));
      return end(st, tl::unexpected(raw.reader.error()));
    }
  }

  // Ends a call once: detaches its easy handle and calls its end handler.
  void end(const StatePtr &st, Status result) {
    if (st->ended)
      return;
    // Set first, so that a second call does nothing. The handlers are moved out and cleared before
    // on_end runs, which lets go of what they captured; the connection has been given back by then
    // too.
    st->ended = true;
    detach(*st);
    auto on_end = std::move(st->handlers.on_end);
    st->handlers = {};
    if (on_end)
      on_end(std::move(result));
  }

  // Turns libcurl's result into the call's outcome. The order matters: our own callbacks abort a
  // transfer by making it fail, so the state they left must be looked at before the code.
  // Cancelling comes first, then handler errors, redirects and a stop on purpose, and only then
  // libcurl's own verdict.
  void finished(const StatePtr &st, CURLcode code) {
    if (st->cancel_requested.load())
      return end(st, tl::unexpected(Error::cancelled_error()));
    // For a connect-only handle, done means connected. The handle stays in the multi handle, since
    // raw_progress sends and receives through it.
    if (st->raw && !st->raw->connected && code == CURLE_OK) {
      st->raw->connected = true;
      curl_easy_getinfo(st->easy, CURLINFO_ACTIVESOCKET, &st->raw->socket);
      return raw_progress(st);
    }
    // The library refuses a head with a NUL byte in a header; such a header counts as absent, so the
    // request goes again over a connection of its own, whose answer is read here.
    if (!st->raw && code == CURLE_WEIRD_SERVER_REPLY && !st->head_done &&
        std::strstr(st->error_buffer, "Nul byte in header")) {
      // A copy, because restart assigns to request.url. The check on st->raw above limits this
      // retry to calls not already in raw mode.
      const std::string url = st->request.url;
      return restart(st, url, true);
    }
    if (st->handler_error)
      return end(st, tl::unexpected(*st->handler_error));
    if (st->redirect_to && !st->raw) {
      const std::string next = *st->redirect_to;
      return restart(st, next, false);
    }
    if (st->stopped)
      return end(st, {});
    if (code == CURLE_OK && st->head_done)
      return end(st, {});
    if (code == CURLE_PARTIAL_FILE && st->head_done)
      return end(st, fail("connection closed early", ErrorKind::Network, partial_body_code));
    if (code == CURLE_OK)
      return end(st, fail("the server sent no response", ErrorKind::Network));
    // A proxy that refuses the tunnel shows its status only here, because no server head arrived.
    long connect_code = 0;
    if (curl_easy_getinfo(st->easy, CURLINFO_HTTP_CONNECTCODE, &connect_code) == CURLE_OK &&
        connect_code == 407)
      return end(st, tl::unexpected(proxy_login_error()));
    std::string msg = st->error_buffer[0] ? std::string(st->error_buffer) : curl_easy_strerror(code);
    long os_errno = 0;
    curl_easy_getinfo(st->easy, CURLINFO_OS_ERRNO, &os_errno);
    end(st,
        tl::unexpected(transport_error(std::move(msg), static_cast<int>(code), static_cast<int>(os_errno))));
  }

  void loop() {
    while (!quit.load()) {
      std::deque<std::function<void()>> batch;
      {
        std::lock_guard lock(mutex);
        // Commands run outside the lock, so they may push others without a deadlock; those wait
        // for the next pass.
        batch.swap(commands);
      }
      for (auto &fn : batch)
        fn();
      auto now = SteadyClock::now();
      while (!timers.empty() && timers.top().at <= now) {
        // top() gives const access, so the function is copied, and it is taken off the queue
        // before it runs.
        auto fn = timers.top().fn;
        timers.pop();
        fn();
      }
      std::vector<std::pair<StatePtr, int>> expired; // 1 head, 2 chunk
      std::vector<StatePtr> resume;
      for (auto &[easy, st] : active) {
        // Reason 0 stands for a cancelled call. It is tested before the pause, so a paused call
        // can be cancelled without waiting for resume_at.
        if (st->cancel_requested.load())
          expired.emplace_back(st, 0);
        else if (st->paused) {
          if (now >= st->resume_at)
            resume.push_back(st);
        } else if (now >= st->deadline)
          expired.emplace_back(st, st->head_done ? 2 : 1);
      }
      // Calls are gathered first and ended here because end erases from active, which would upset
      // the loop over it.
      for (auto &[st, why] : expired) {
        if (why == 0)
          end(st, tl::unexpected(Error::cancelled_error()));
        else
          end(st,
              fail(std::string(why == 1 ? head_timeout_message : chunk_timeout_message), ErrorKind::Network));
      }
      for (auto &st : resume) {
        if (st->ended || !st->paused)
          continue;
        // Cleared before the transfer goes on, as curl_easy_pause may deliver the kept piece at
        // once and the handler may pause again. Clearing it afterwards would lose that new pause.
        st->paused = false;
        st->deadline = SteadyClock::now() + st->timeouts.chunk;
        if (st->raw)
          raw_progress(st);
        else
          curl_easy_pause(st->easy, CURLPAUSE_CONT);
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg *msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE)
          continue;
        auto it = active.find(msg->easy_handle);
        if (it == active.end())
          continue;
        // Holds the state by a pointer of its own, since finished may erase the entry that it
        // points to.
        StatePtr st = it->second;
        finished(st, msg->data.result);
      }
      // Raw exchanges: their sockets are read and written here, not by the library's transfers.
      std::vector<StatePtr> raws;
      for (auto &[easy, st] : active)
        if (st->raw && st->raw->connected)
          raws.push_back(st);
      for (auto &st : raws)
        raw_progress(st);
      std::vector<curl_waitfd> waits;
      for (auto &[easy, st] : active)
        if (st->raw && st->raw->connected && !st->paused && st->raw->socket != CURL_SOCKET_BAD)
          waits.push_back(curl_waitfd{
              st->raw->socket,
              static_cast<short>(st->raw->sent < st->raw->out.size() ? CURL_WAIT_POLLOUT : CURL_WAIT_POLLIN),
              0});
      // Sleep until curl, a timer, a deadline or a resume needs us.
      now = SteadyClock::now();
      long wait_ms = 1000;
      long curl_ms = -1;
      curl_multi_timeout(multi, &curl_ms);
      if (curl_ms >= 0)
        wait_ms = std::min(wait_ms, curl_ms);
      auto until = [&](SteadyClock::time_point t) {
        // The cast drops the fraction, so 1 is added: 2.7 ms becomes 3, and the loop wakes after
        // the time instead of just before it. A time 5 ms in the past gives -4, which is raised to
        // 0.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count() + 1;
        wait_ms = std::min<long>(wait_ms, std::max<long>(0, static_cast<long>(ms)));
      };
      if (!timers.empty())
        until(timers.top().at);
      for (auto &[easy, st] : active)
        until(st->paused ? st->resume_at : st->deadline);
      {
        std::lock_guard lock(mutex);
        // A handler may have queued a command during this pass; it should not wait for the sleep
        // to end.
        if (!commands.empty())
          wait_ms = 0;
      }
      curl_multi_poll(multi, waits.empty() ? nullptr : waits.data(), static_cast<unsigned>(waits.size()),
                      static_cast<int>(wait_ms), nullptr);
    }
    // The map is cleared after the loop instead of entry by entry, so the iteration stays valid.
    for (auto &[easy, st] : active) {
      curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
      st->easy = nullptr;
    }
    active.clear();
    std::lock_guard lock(ended_mutex);
    loop_ended = true;
    ended_cv.notify_all();
  }
};

HttpReactor &HttpReactor::instance() {
  static HttpReactor *reactor = new HttpReactor(); // lives until the process ends
  return *reactor;
}

HttpReactor::HttpReactor() : impl_(std::make_unique<Impl>()) {}

bool HttpReactor::on_reactor_thread() const {
  return std::this_thread::get_id() == impl_->thread_id;
}

// Returns at once. The state is filled in before it is queued, and the queue's lock makes it
// visible to the loop's thread. Even a bad request is reported through on_end, not from here.
HttpCall HttpReactor::start(HttpRequest request, HttpHandlers handlers, HttpTimeouts timeouts) {
  HttpCall call;
  call.state_ = std::make_shared<HttpCall::State>();
  call.state_->request = std::move(request);
  call.state_->handlers = std::move(handlers);
  call.state_->timeouts = timeouts;
  auto st = call.state_;
  Impl *impl = impl_.get();
  impl->push([impl, st] { impl->begin(st); });
  return call;
}

// Runs fn on the loop's thread. The due time is fixed here, so time spent in the command queue
// counts towards the delay. The timer itself is added by a command, which keeps timers and
// timer_seq on one thread and without a lock.
void HttpReactor::post(std::function<void()> fn, std::chrono::nanoseconds delay) {
  Impl *impl = impl_.get();
  if (delay.count() <= 0) {
    impl->push(std::move(fn));
    return;
  }
  const auto at = SteadyClock::now() + delay;
  impl->push([impl, at, fn = std::move(fn)]() mutable {
    impl->timers.push(Impl::Timer{at, impl->timer_seq++, std::move(fn)});
  });
}

// Only asks for the end: the loop does the work, and on_end gets the cancelled error on its
// thread. A call that has already ended is no longer in active, so the flag then has no effect.
void HttpCall::cancel() {
  if (!state_)
    return;
  state_->cancel_requested.store(true);
  HttpReactor::instance().post([] {}); // wakes the loop, which ends cancelled calls
}

// ---------------------------------------------------------------------------------------------------------
// Address tests

bool is_hls_playlist(std::string_view url, std::optional<std::string_view> content_type) {
  if (content_type && ascii_lower(*content_type).find("mpegurl") != std::string::npos)
    return true;
  const auto p = parse_url(url);
  if (!p)
    return false;
  const std::string path = ascii_lower(p->path);
  // The size test keeps path.size() - 5 from wrapping around on a short path.
  return path.size() > 4 && path.compare(path.size() - 5, 5, ".m3u8") == 0;
}

std::optional<std::string> site_host(std::string_view url) {
  auto host = url_host(url);
  if (!host)
    return std::nullopt;
  std::string_view h = *host;
  while (h.substr(0, 4) == "www.")
    h.remove_prefix(4);
  return ascii_lower(h);
}

// Compares hosts only, so scheme, port and path may differ. Hosts match if they are equal or one
// is a subdomain of the other; an address without a host matches nothing.
bool same_address(std::string_view a, std::string_view b) {
  const auto ha = site_host(a), hb = site_host(b);
  if (!ha || !hb)
    return false;
  if (*ha == *hb)
    return true;
  // True if x ends in y with a dot just before it. For y "example.com", "cdn.example.com" has '.'
  // at index 15 - 11 - 1 = 3 and matches, while "notexample.com" has 't' at index 2 and does not.
  auto sub = [](const std::string &x, const std::string &y) {
    return x.size() > y.size() + 1 && x.compare(x.size() - y.size(), y.size(), y) == 0 &&
           x[x.size() - y.size() - 1] == '.';
  };
  return sub(*ha, *hb) || sub(*hb, *ha);
}

} // namespace yorv::engine
