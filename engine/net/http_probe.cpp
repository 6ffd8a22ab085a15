/*
 * Learns what a URL offers, such as its size, file name, validators and support for byte ranges,
 * from response heads alone. start_probe lists the header variants to try and posts next() to the
 * reactor; next() sends the current variant, and judge() either moves on to the following one or
 * builds the answer. Both end through finish(), which runs the callback a single time.
 * ProbeHandle::cancel reaches a running probe through an atomic flag and a call guarded by a
 * mutex, and probe_url wraps the sequence as an awaitable.
 */
#include "http_probe.h"

#include <array>
#include <atomic>
#include <ctime>

#include <curl/curl.h>

#include "filename.h"
#include "http_await.h"
#include "text_util.h"
#include "url.h"

namespace yorv::engine {
namespace {

bool nonempty(const std::optional<std::string> &s) {
  return s && !s->empty();
}

// These refusals can depend on the cookies, referer, user agent, Origin or Range header sent, so
// judge() tries the next variant on them; other statuses outside 2xx end the probe at once.
bool fallback_status(long s) {
  return s == 403 || s == 404 || s == 406 || s == 410 || s == 416 || s == 429;
}

} // namespace

// The result is in the order of the attempts: the headers as given, then without cookies, then
// also without referer and user agent, and last the given set without Origin. Each set goes first
// with Range and then without, so a cookie plus an Origin give four sets and eight variants, while
// empty headers give two.
std::vector<ProbeVariant> header_fallback_variants(const RequestHeaders &given) {
  std::vector<RequestHeaders> sets{given};
  if (nonempty(given.cookies)) {
    RequestHeaders h = given;
    h.cookies.reset();
    sets.push_back(h);
  }
  if (nonempty(given.cookies) || nonempty(given.referer) || nonempty(given.user_agent)) {
    RequestHeaders h = given;
    h.cookies.reset();
    h.referer.reset();
    h.user_agent.reset();
    sets.push_back(h);
  }
  bool has_origin = false;
  for (const auto &[n, v] : given.extra)
    if (ascii_lower(n) == "origin")
      has_origin = true;
  if (has_origin) {
    RequestHeaders h = given;
    std::erase_if(h.extra, [](const HeaderPair &p) { return ascii_lower(p.first) == "origin"; });
    sets.push_back(h);
  }
  std::vector<ProbeVariant> out;
  for (auto &s : sets) {
    out.push_back({true, s});
    out.push_back({false, s});
  }
  return out;
}

std::optional<ContentRange> parse_content_range(std::string_view value) {
  const size_t sp = value.find(' ');
  if (sp == std::string_view::npos || ascii_lower(value.substr(0, sp)) != "bytes")
    return std::nullopt;
  const std::string_view rest = value.substr(sp + 1);
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos)
    return std::nullopt;
  const std::string_view range = rest.substr(0, slash);
  const size_t dash = range.find('-');
  if (dash == std::string_view::npos)
    return std::nullopt;
  const auto first = parse_u64(range.substr(0, dash));
  const auto last = parse_u64(range.substr(dash + 1));
  const auto total = parse_u64(rest.substr(slash + 1));
  // Positions are inclusive, so the last one must stay below the total; this also refuses a total
  // of zero.
  if (!first || !last || !total || *last < *first || *last >= *total)
    return std::nullopt;
  return ContentRange{*first, *last, *total};
}

std::string http_date(DateTime t) {
  static constexpr std::array<const char *, 7> days = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char *, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Floor rounds towards the past, so half a second before the epoch becomes 23:59:59 on 31
  // December 1969 and not midnight of the next day.
  const std::time_t secs =
      static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[static_cast<size_t>(tm.tm_wday)],
                tm.tm_mday, months[static_cast<size_t>(tm.tm_mon)], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return buf;
}

std::optional<DateTime> parse_http_date(std::string_view text) {
  // curl_getdate needs a terminated string, which a view does not promise.
  const std::string s(text);
  const time_t t = curl_getdate(s.c_str(), nullptr);
  if (t == -1)
    return std::nullopt;
  // A date outside the range of kept instants counts as no date.
  return timestamp_from_unix_seconds(static_cast<std::int64_t>(t));
}

// The entity tag wins over the date, which has a resolution of one second only; without either
// there is nothing to make a range request conditional on.
std::optional<std::string> if_range_value(const std::optional<std::string> &etag,
                                          const std::optional<DateTime> &server_time) {
  if (etag)
    return etag;
  if (server_time)
    return http_date(*server_time);
  return std::nullopt;
}

bool is_video_cdn_url(std::string_view url) {
  const auto host = url_host(url);
  if (!host)
    return false;
  return host->size() >= video_cdn_domain.size() &&
         host->compare(host->size() - video_cdn_domain.size(), video_cdn_domain.size(), video_cdn_domain) ==
             0;
}

// True when HTML arrives under a name that does not ask for HTML: "video.mp4" sent as "text/html;
// charset=utf-8" counts, "index.html" does not. The prefix test lets parameters follow the type.
bool is_web_page_response(const ProbeInfo &probe) {
  if (!probe.content_type)
    return false;
  const std::string ct = ascii_lower(*probe.content_type);
  if (ct.rfind("text/html", 0) != 0)
    return false;
  const std::string ext = file_extension(probe.file_name);
  return ext != "htm" && ext != "html" && ext != "mht" && ext != "mhtml";
}

// ---------------------------------------------------------------------------------------------------------

struct ProbeHandle::State : std::enable_shared_from_this<ProbeHandle::State> {
  SharedHttpClient client;
  std::string url;
  RequestHeaders given;
  std::string default_user_agent;
  HttpTimeouts timeouts;
  std::function<void(Result<ProbeInfo>)> done;
  std::vector<ProbeVariant> variants;
  size_t index = 0;
  // The status of the earliest refused attempt, reported when all variants are used up, since
  // later attempts send altered headers.
  std::optional<long> first_fallback;
  std::atomic<bool> cancelled{false};
  // Guards call, which next() replaces for each variant while cancel() may use it from another
  // thread.
  std::mutex call_mutex;
  HttpCall call;
  bool finished = false;

  void finish(Result<ProbeInfo> r) {
    if (finished)
      return;
    finished = true;
    // The callback is moved out before it runs, so the state no longer holds whatever it captured.
    auto fn = std::move(done);
    done = nullptr;
    if (fn)
      fn(std::move(r));
  }

  void next() {
    if (cancelled.load())
      return finish(tl::unexpected(Error::cancelled_error()));
    if (index >= variants.size())
      return finish(fail("server answered HTTP " + std::to_string(first_fallback.value_or(403)),
                         ErrorKind::Network, static_cast<int>(first_fallback.value_or(403))));
    const ProbeVariant &v = variants[index];
    HttpRequest req = build_request_headers(client, url, default_user_agent, v.headers);
    if (v.range)
      req.add_header("Range", "bytes=0-0");
    auto self = shared_from_this();
    // Shared by both handlers: on_head fills it and on_end reads it to tell an answer from a
    // failed connection.
    auto head = std::make_shared<std::optional<HttpResponseHead>>();
    HttpHandlers h;
    h.on_head = [head](const HttpResponseHead &r) {
      *head = r;
      return false; // the body is never read
    };
    // A received head decides, whatever status the call ends with, because on_head itself stops
    // the transfer. An end without a head and without an error counts as a cancellation.
    h.on_end = [self, head](Status st) {
      if (head->has_value())
        return self->judge(**head);
      if (st || st.error().cancelled() || self->cancelled.load())
        return self->finish(tl::unexpected(Error::cancelled_error()));
      // A verdict of the client itself is the probe's answer; anything else means no connection.
      if (st.error().message == head_timeout_message || st.error().code == 407 ||
          st.error().message.starts_with(too_many_redirects_text))
        return self->finish(tl::unexpected(st.error()));
      Error e = st.error().wrap("could not connect to server");
      e.kind = ErrorKind::Network;
      self->finish(tl::unexpected(e));
    };
    std::lock_guard lock(call_mutex);
    call = HttpReactor::instance().start(std::move(req), std::move(h), timeouts);
    // cancel() sets the flag before it takes the lock. If it ran before this call was stored, it
    // cancelled only the earlier one, and this second look at the flag stops the new one.
    if (cancelled.load())
      call.cancel();
  }

  void judge(const HttpResponseHead &r) {
    const long status = r.status;
    if (fallback_status(status)) {
      if (!first_fallback)
        first_fallback = status;
      ++index;
      return next();
    }
    if (status == 401)
      return finish(fail(std::string(auth_required_message), ErrorKind::Network, 401));
    if (status == 407)
      return finish(tl::unexpected(proxy_login_error()));
    if (status < 200 || status > 299)
      return finish(fail("server answered HTTP " + std::to_string(status), ErrorKind::Network,
                         static_cast<int>(status)));
    const ProbeVariant &v = variants[index];
    ProbeInfo info;
    // Left unset when the given headers worked, so a value here means that a reduced set was
    // needed.
    if (!(v.headers == given))
      info.headers_used = v.headers;
    info.final_url = r.final_url;
    // A header with a value that is not visible text is treated as absent.
    auto text = [&](std::string_view name) -> std::optional<std::string> {
      auto value = r.header(name);
      if (!value || !visible_text(*value))
        return std::nullopt;
      return value;
    };
    info.content_type = text("Content-Type");
    if (auto lm = text("Last-Modified"))
      info.last_modified = parse_http_date(*lm);
    // Keeps strong tags only: quotes at both ends and no quote, space or control character between
    // them. W/"abc" is dropped because it starts with W, and the date remains as validator.
    if (auto tag = text("ETag")) {
      bool strong = tag->size() >= 2 && tag->front() == '"' && tag->back() == '"';
      for (size_t i = 1; strong && i + 1 < tag->size(); ++i) {
        const char c = (*tag)[i];
        if (!(c == '!' || (c >= '#' && c <= '~')))
          strong = false;
      }
      if (strong)
        info.etag = tag;
    }
    if (status == 206) {
      const auto cr_text = text("Content-Range");
      const auto cr = cr_text ? parse_content_range(*cr_text) : std::nullopt;
      if (!cr)
        return finish(fail("server returned an invalid Content-Range", ErrorKind::Network));
      // The request asked for bytes=0-0, so a partial answer must describe exactly that byte; its
      // total is then the size of the whole resource.
      if (cr->first != 0 || cr->last != 0)
        return finish(fail("server returned an unexpected Content-Range for the probe", ErrorKind::Network));
      info.total_size = cr->total;
      // Read directly and not through text(), so that an unreadable length is an error and not a
      // missing header. When present it must be 1, the length of the single byte.
      if (auto cl = r.header("Content-Length")) {
        if (!visible_text(*cl))
          return finish(fail("invalid HTTP header value for Content-Length", ErrorKind::Network));
        const auto n = parse_u64(*cl);
        if (!n)
          return finish(fail("invalid digit found in string", ErrorKind::Network));
        if (*n != 1)
          return finish(
              fail("server returned an unexpected Content-Length for the range probe", ErrorKind::Network));
      }
    } else {
      info.total_size = r.exact_length;
    }
    // Name sources in falling order: Content-Disposition, the address after redirects, the address
    // asked for, then "download".
    std::optional<std::string> name;
    if (auto cd = text("Content-Disposition"))
      name = name_from_content_disposition(*cd);
    if (!name)
      name = name_from_address(info.final_url);
    if (!name)
      name = name_from_address(url);
    info.file_name = sanitize_file_name(name.value_or("download"));
    info.is_playlist = is_hls_playlist(info.final_url, info.content_type.value_or(""));
    if (!info.is_playlist) {
      info.file_name = ext_from_content_type(info.file_name, info.content_type);
    } else {
      // A playlist is saved as the stream it leads to: "live.m3u8" and "live" both become
      // "live.ts", while another extension stays.
      const std::string ext = file_extension(info.file_name);
      if (ext == "m3u8")
        info.file_name = file_stem(info.file_name) + ".ts";
      else if (ext.empty())
        info.file_name += ".ts";
      // The length received is that of the playlist text, not of the media.
      info.total_size.reset();
    }
    // A 206 proves range support only if this variant sent the Range header.
    info.resumable = status == 206 && v.range && !info.is_playlist;
    finish(std::move(info));
  }
};

void ProbeHandle::cancel() {
  if (!state)
    return;
  state->cancelled.store(true);
  std::lock_guard lock(state->call_mutex);
  state->call.cancel();
}

ProbeHandle start_probe(SharedHttpClient client, std::string url, RequestHeaders headers,
                        std::string default_user_agent, std::function<void(Result<ProbeInfo>)> done,
                        HttpTimeouts timeouts) {
  ProbeHandle handle;
  handle.state = std::make_shared<ProbeHandle::State>();
  auto &st = *handle.state;
  st.client = std::move(client);
  st.url = std::move(url);
  st.given = std::move(headers);
  st.default_user_agent = std::move(default_user_agent);
  st.timeouts = timeouts;
  st.done = std::move(done);
  st.variants = header_fallback_variants(st.given);
  // The posted function holds its own reference, so the probe goes on even if the caller drops the
  // handle. All fields are set before the post, as the reactor works on them from then on.
  auto s = handle.state;
  HttpReactor::instance().post([s] { s->next(); });
  return handle;
}

// An asio awaitable starts only when awaited, and headers is a reference until start_probe copies
// it, so the caller's object must live until then.
asio::awaitable<Result<ProbeInfo>> probe_url(SharedHttpClient client, std::string url,
                                             const RequestHeaders &headers, std::string default_user_agent,
                                             HttpTimeouts timeouts) {
  co_return co_await await_reactor<ProbeInfo>([&](std::function<void(Result<ProbeInfo>)> complete) {
    return start_probe(std::move(client), std::move(url), headers, std::move(default_user_agent),
                       std::move(complete), timeouts);
  });
}

} // namespace yorv::engine
