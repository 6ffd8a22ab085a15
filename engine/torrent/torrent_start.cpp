#include "torrent_start.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

#include <curl/curl.h>

#include "netproxy.h"
#include "os_error.h"
#include "runtime.h"
#include "text_util.h"
#include "url.h"

namespace fs = std::filesystem;

namespace yorv::engine {

namespace {

constexpr uint64_t max_metainfo_bytes = 32ull * 1024 * 1024;

// Wake-ups from the library's thread for the task that waits on the session; none is lost between two
// waits.
struct Waker {
  std::mutex mutex;
  bool pending = false;
  std::function<void(Status)> waiter;

  void notify() {
    std::function<void(Status)> w;
    {
      std::lock_guard lock(mutex);
      if (!waiter) {
        pending = true;
        return;
      }
      w = std::move(waiter);
      waiter = nullptr;
    }
    w(Status{});
  }
};

// Waits until the session has news, `d` has passed or the token is cancelled.
asio::awaitable<Status> wait_for_news(std::shared_ptr<Waker> waker, std::chrono::nanoseconds d,
                                      const CancelToken &token) {
  auto ex = co_await asio::this_coro::executor;
  auto timer = std::make_shared<asio::steady_timer>(ex);
  timer->expires_after(d);
  auto start = [timer, ex, waker](std::function<void(Status)> complete,
                                  std::function<void(std::function<void()>)> set_stop) {
    bool now = false;
    {
      std::lock_guard lock(waker->mutex);
      if (waker->pending) {
        waker->pending = false;
        now = true;
      } else {
        waker->waiter = complete;
      }
    }
    if (now) {
      complete(Status{});
      return;
    }
    timer->async_wait([complete, timer](const std::error_code &) { complete(Status{}); });
    set_stop([timer, ex] { asio::post(ex, [timer] { timer->cancel(); }); });
  };
  Status st = co_await async_once<void>(token, std::move(start));
  {
    std::lock_guard lock(waker->mutex);
    waker->waiter = nullptr;
  }
  asio::post(ex, [timer] { timer->cancel(); });
  co_return st;
}

std::optional<std::string> normalised_url(std::string_view text) {
  CURLU *u = curl_url();
  if (!u)
    return std::nullopt;
  std::optional<std::string> out;
  const std::string s(text);
  if (curl_url_set(u, CURLUPART_URL, s.c_str(), 0) == CURLUE_OK) {
    char *full = nullptr;
    if (curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK && full) {
      out = full;
      curl_free(full);
    }
  }
  curl_url_cleanup(u);
  return out;
}

// The local path of a "file:" address.
Result<fs::path> file_url_path(const std::string &address) {
  CURLU *u = curl_url();
  if (!u)
    return fail("out of memory");
  Result<fs::path> out = fail("not a local path");
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) {
    out = fail(curl_url_strerror(rc));
  } else {
    char *host = nullptr;
    char *path = nullptr;
    curl_url_get(u, CURLUPART_HOST, &host, 0);
    const std::string h = host ? ascii_lower(host) : std::string();
    if (!h.empty() && h != "localhost")
      out = fail("the address names another computer");
    else if (curl_url_get(u, CURLUPART_PATH, &path, CURLU_URLDECODE) == CURLUE_OK && path && *path == '/')
      out = fs::path(path);
    curl_free(host);
    curl_free(path);
  }
  curl_url_cleanup(u);
  return out;
}

Result<std::string> read_metainfo_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  auto error = [&](int code) {
    return fail(Error("Cannot read torrent file '" + path.string() + "': " + os_error_text(code),
                      ErrorKind::Io, code));
  };
  if (!in)
    return error(errno);
  std::error_code ec;
  if (fs::is_directory(path, ec))
    return error(EISDIR);
  std::stringstream buf;
  buf << in.rdbuf();
  if (in.bad())
    return error(errno ? errno : EIO);
  return buf.str();
}

// The HTTP client of a proxied .torrent fetch: a SOCKS address without a port uses 1080, anything that does
// not read as a proxy address is tried as an HTTP proxy.
SharedHttpClient proxy_client(const std::string &address) {
  std::string url(trim_ascii_space(address));
  std::string lower = ascii_lower(url);
  const bool has_scheme = lower.find("://") != std::string::npos;
  auto parsed = parse_url(url);
  if (!has_scheme || !parsed || parsed->host.empty())
    url = "http://" + url;
  lower = ascii_lower(url);
  if (lower.rfind("socks", 0) == 0) {
    auto p = parse_url(url);
    if (p && p->port == 0) {
      auto host_end = url.find('/', url.find("://") + 3);
      url.insert(host_end == std::string::npos ? url.size() : host_end, ":1080");
    }
  }
  ClientProxy proxy;
  proxy.kind = ClientProxy::Kind::Manual;
  proxy.url = url;
  return std::make_shared<HttpClient>(proxy, HttpClientOptions{});
}

// A whole body, at most `limit` bytes.
asio::awaitable<Result<std::string>> fetch_body(SharedHttpClient client, std::string url,
                                                HttpTimeouts timeouts, uint64_t limit, CancelToken token) {
  auto body = std::make_shared<std::string>();
  auto status = std::make_shared<long>(0);
  auto start = [=](std::function<void(Result<std::string>)> complete,
                   std::function<void(std::function<void()>)> set_stop) {
    HttpRequest req;
    req.client = client;
    req.url = url;
    HttpHandlers h;
    h.on_head = [status](const HttpResponseHead &head) {
      *status = head.status;
      return head.status >= 200 && head.status < 300;
    };
    h.on_body = [body, limit](std::string_view chunk) {
      if (body->size() + chunk.size() > limit)
        return BodyStep::stop();
      body->append(chunk);
      return BodyStep::go();
    };
    h.on_end = [=](Status s) {
      if (!s)
        return complete(tl::unexpected(s.error()));
      if (*status < 200 || *status >= 300)
        return complete(fail("server answered HTTP " + std::to_string(*status), ErrorKind::Network,
                             static_cast<int>(*status)));
      if (body->size() >= limit)
        return complete(fail("the .torrent file is too large"));
      complete(std::move(*body));
    };
    auto call = HttpReactor::instance().start(std::move(req), std::move(h), timeouts);
    set_stop([call]() mutable { call.cancel(); });
  };
  Result<std::string> r = co_await async_once<std::string>(token, std::move(start));
  co_return r;
}

uint64_t whole_rate(uint64_t bytes_per_second) {
  // The library's rate as MiB/s times 1,048,576, cut to a whole number.
  const double mib = static_cast<double>(bytes_per_second) / 1048576.0;
  const double b = std::floor(mib * 1048576.0);
  if (!(b > 0))
    return 0;
  return b >= 18446744073709551615.0 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(b);
}

void write_figures(const TorrentStartSpec &spec, const TorrentPoll &p, bool completed) {
  if (!spec.progress)
    return;
  LiveProgress &lp = *spec.progress;
  lp.downloaded.store(p.downloaded, std::memory_order_relaxed);
  lp.torrent_uploaded.store(p.uploaded, std::memory_order_relaxed);
  lp.total.store(p.total, std::memory_order_relaxed);
  const bool live = p.live && !completed;
  lp.torrent_speed.store(live ? static_cast<double>(whole_rate(p.download_rate)) : 0.0,
                         std::memory_order_relaxed);
  lp.torrent_upload_speed.store(p.live ? whole_rate(p.upload_rate) : 0, std::memory_order_relaxed);
  lp.connections.store(live ? p.peers : 0, std::memory_order_relaxed);
  lp.torrent.store(!completed && p.total > 0 && p.downloaded >= p.total, std::memory_order_relaxed);
}

// The lower of the download's own limit and its share of the global one, in bytes per second; 0 when
// neither is set.
std::uint64_t download_limit(const TorrentStartSpec &spec) {
  std::uint64_t rate = spec.own_limiter ? spec.own_limiter->rate() : 0;
  if (spec.global_limiter)
    if (const std::uint64_t share = spec.global_limiter->member_share(); share != 0)
      rate = rate == 0 ? share : std::min(rate, share);
  return rate;
}

void report_name(const TorrentStartSpec &spec, const TorrentPoll &p) {
  if (spec.name_and_size && !p.name.empty())
    spec.name_and_size(p.name, p.total);
}

// Adds the torrent and follows it until it is complete, stopped or failed.
asio::awaitable<Status> follow_torrent(const TorrentStartSpec &spec, TorrentSession &session,
                                       const std::optional<std::string> &link,
                                       const std::optional<std::string> &metainfo,
                                       std::shared_ptr<Waker> waker, CancelToken token) {
  // The session keeps to its share of the global limit, and what it receives is taken from that limit's
  // bucket, so that all downloads together stay within it.
  std::optional<SpeedLimiter::Member> member;
  if (spec.global_limiter)
    member.emplace(*spec.global_limiter);
  std::uint64_t limit = download_limit(spec);
  session.set_download_limit(limit);
  Status added = link ? session.add_magnet(*link, spec.target_folder, spec.peer_limit)
                      : session.add_metainfo(*metainfo, spec.target_folder, spec.peer_limit);
  if (!added)
    co_return added;

  // The add, then the check of files already present.
  TorrentPoll p;
  for (;;) {
    p = session.poll();
    if (p.error)
      co_return fail(*p.error);
    if (p.added && p.initialised)
      break;
    Status w = co_await wait_for_news(waker, spec.tick, token);
    if (!w)
      co_return w;
  }

  auto next = std::chrono::steady_clock::now();
  auto next_save = next + spec.save_every;
  uint64_t charged = p.received; // the bytes received that the global limit has been charged with
  std::deque<std::pair<std::chrono::steady_clock::time_point, uint64_t>> recent; // received, per tick
  double trim = 1.0;
  uint64_t saved_at = p.downloaded; // the bytes present when the state was last asked for
  bool save_asked = false;
  CancelToken own; // a state write always ends: the final save must not meet it half done
  // The library lets bytes it saved up during a lull through at once. What the session received is held
  // against its allowed rate (a bucket of a quarter second): when it is ahead by more than a tenth of a
  // second of that rate, it is held (a tiny limit) until the rate has caught up.
  bool held = false;
  double ahead = 0; // bytes received past the allowed rate; below 0 while it may take more
  auto paid_at = std::chrono::steady_clock::now();
  for (;;) {
    p = session.poll();
    const uint64_t fresh = p.received > charged ? p.received - charged : 0;
    if (spec.global_limiter && fresh > 0)
      spec.global_limiter->charge(static_cast<double>(fresh));
    charged = std::max(charged, p.received);
    {
      const auto at = std::chrono::steady_clock::now();
      const double allowed = static_cast<double>(download_limit(spec));
      const double secs = std::chrono::duration<double>(at - paid_at).count();
      paid_at = at;
      if (allowed > 0) {
        ahead = std::max(ahead - secs * allowed, -0.25 * allowed) + static_cast<double>(fresh);
        if (!held && ahead > 0.1 * allowed) {
          held = true;
          session.set_download_limit(1);
        } else if (held && ahead <= 0) {
          held = false;
          session.set_download_limit(limit);
        }
      } else {
        ahead = 0;
        if (held) {
          held = false;
          session.set_download_limit(limit);
        }
      }
    }
    if (p.error)
      co_return fail(*p.error);
    if (p.finished) {
      write_figures(spec, p, true);
      report_name(spec, p);
      co_return Status{};
    }
    auto now = std::chrono::steady_clock::now();
    if (now >= next) {
      write_figures(spec, p, false);
      report_name(spec, p);
      // The library lets a little more through than its limit: what came in over the last seconds trims the
      // limit it is given until the session keeps to the rate it is allowed.
      recent.emplace_back(now, p.received);
      while (recent.size() > 2 && now - recent.front().first > std::chrono::seconds(3))
        recent.pop_front();
      const std::uint64_t wanted = download_limit(spec);
      const double span = std::chrono::duration<double>(now - recent.front().first).count();
      if (wanted != 0 && span >= 2.0) {
        const double got = static_cast<double>(recent.back().second - recent.front().second) / span;
        if (got > 0)
          trim = std::clamp(trim * std::pow(static_cast<double>(wanted) / got, 0.25), 0.5, 1.0);
      }
      const std::uint64_t now_limit =
          wanted == 0
              ? 0
              : std::max<std::uint64_t>(1, static_cast<std::uint64_t>(static_cast<double>(wanted) * trim));
      if (now_limit != limit) {
        limit = now_limit;
        if (!held)
          session.set_download_limit(limit);
      }
      next = now + spec.tick;
    }
    if (spec.pool) {
      if (save_asked && session.requested_state_ready()) {
        // Written once the library has answered. A failed write waits for the next request.
        save_asked = false;
        std::function<Status()> write = [&session] { return session.write_requested_state(); };
        Status wrote = co_await run_blocking<void>(*spec.pool, own, std::move(write));
        (void)wrote;
      }
      if (now >= next_save) {
        if (p.downloaded != saved_at && session.request_state_save()) {
          saved_at = p.downloaded;
          save_asked = true;
        }
        next_save = now + spec.save_every;
      }
      now = std::chrono::steady_clock::now();
      next = std::min(next, next_save);
    }
    // Under a limit the bytes received are counted often, so that a burst is seen soon.
    auto wait = next - now;
    if (limit != 0)
      wait = std::min<std::chrono::steady_clock::duration>(wait, std::chrono::milliseconds(50));
    Status w =
        co_await wait_for_news(waker, std::chrono::duration_cast<std::chrono::milliseconds>(wait), token);
    if (!w)
      co_return w;
  }
}

} // namespace

std::string magnet_with_trackers(std::string_view link, const std::vector<std::string> &trackers) {
  std::string added;
  for (const auto &t : trackers) {
    if (link.find(t) != std::string_view::npos)
      continue;
    added += "&tr=";
    for (unsigned char c : t) {
      if (std::isalnum(c) && c < 0x80)
        added += static_cast<char>(c);
      else {
        static const char hex[] = "0123456789ABCDEF";
        added += '%';
        added += hex[c >> 4];
        added += hex[c & 15];
      }
    }
  }
  if (added.empty())
    return std::string(link);
  // A last parameter without "=" would take the first "&tr" into its name: the trackers go before it.
  const size_t last = link.find_last_of("?&");
  if (last != std::string_view::npos && last + 1 < link.size() &&
      link.find('=', last + 1) == std::string_view::npos) {
    std::string out(link.substr(0, last + 1));
    out += std::string_view(added).substr(1);
    out += '&';
    out += link.substr(last + 1);
    return out;
  }
  // After a closing "?" or "&" the first tracker needs no "&" of its own.
  if (last != std::string_view::npos && last + 1 == link.size())
    return std::string(link) + added.substr(1);
  return std::string(link) + added;
}

asio::awaitable<Status> start_torrent(const TorrentStartSpec &spec, TorrentSession &session,
                                      CancelToken token) {
  const std::string lower = ascii_lower(spec.address);
  const bool proxied = spec.torrent_proxy.has_value();
  const bool magnet = lower.rfind("magnet:", 0) == 0;
  const bool web = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;

  std::optional<std::string> link;     // a magnet link to add
  std::optional<std::string> metainfo; // .torrent bytes to add
  if (magnet) {
    link = proxied ? strip_udp_trackers(spec.address)
                   : magnet_with_trackers(spec.address, spec.default_trackers);
  } else if (web) {
    auto url = normalised_url(spec.address);
    if (!url)
      co_return fail("the .torrent address could not be parsed: " + spec.address);
    SharedHttpClient client;
    if (proxied) {
      if (!spec.link_proxy)
        co_return fail("The proxy is not ready, so the .torrent link was not fetched");
      client = proxy_client(*spec.link_proxy);
    } else {
      client = spec.http_client;
    }
    if (!client)
      co_return fail("no HTTP client for the .torrent address");
    HttpTimeouts timeouts = spec.http_timeouts;
    if (proxied)
      timeouts.head = timeouts.chunk = std::chrono::seconds(20);
    auto body = co_await fetch_body(client, *url, timeouts, max_metainfo_bytes, token);
    if (!body)
      co_return tl::unexpected(body.error());
    metainfo = std::move(*body);
  } else {
    fs::path path;
    if (lower.rfind("file:", 0) == 0) {
      auto p = file_url_path(spec.address);
      if (!p)
        co_return fail("Invalid local torrent file URL: " + p.error().message);
      path = *p;
    } else {
      path = spec.address;
    }
    auto bytes = read_metainfo_file(path);
    if (!bytes)
      co_return tl::unexpected(bytes.error());
    metainfo = std::move(*bytes);
  }
  if (metainfo && proxied) {
    auto stripped = strip_torrent_udp_trackers(*metainfo);
    if (!stripped)
      co_return fail("The .torrent file could not be read");
    metainfo = std::move(*stripped);
  }
  if (token.cancelled())
    co_return tl::unexpected(Error::cancelled_error());

  auto waker = std::make_shared<Waker>();
  session.set_wake([waker] { waker->notify(); });
  Status outcome = co_await follow_torrent(spec, session, link, metainfo, waker, token);
  session.set_wake(nullptr);
  co_return outcome;
}

asio::awaitable<Status> run_torrent(TorrentStartSpec spec, TorrentSessionOptions options,
                                    asio::thread_pool &pool, CancelToken token) {
  // The blocking steps finish even when the download is stopped: they hold the state that lets it continue.
  // Named locals for the steps, not temporaries inside co_await: GCC 12 mishandles those.
  CancelToken own;
  std::function<Result<std::shared_ptr<TorrentSession>>()> open = [options] {
    auto s = TorrentSession::start(options);
    if (!s)
      return Result<std::shared_ptr<TorrentSession>>(tl::unexpected(s.error()));
    return Result<std::shared_ptr<TorrentSession>>(std::shared_ptr<TorrentSession>(std::move(*s)));
  };
  auto started = co_await run_blocking<std::shared_ptr<TorrentSession>>(pool, own, std::move(open));
  if (!started)
    co_return tl::unexpected(started.error());
  auto holder = std::make_shared<std::shared_ptr<TorrentSession>>(std::move(*started));
  spec.pool = &pool;
  Status outcome = co_await start_torrent(spec, **holder, token);
  std::function<Status()> save = [holder] {
    (*holder)->pause();
    return (*holder)->save_state();
  };
  Status saved = co_await run_blocking<void>(pool, own, std::move(save));
  // Ending the session closes the torrent's files before the caller moves them.
  std::function<Status()> close = [holder] {
    holder->reset();
    return Status{};
  };
  co_await run_blocking<void>(pool, own, std::move(close));
  if (outcome && !saved)
    co_return saved;
  co_return outcome;
}

} // namespace yorv::engine
