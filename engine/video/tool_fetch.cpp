/*
 * Installs and updates the two helper programs, yt-dlp and ffmpeg, in the tool folders. A pass
 * takes a process-wide lock, then handles yt-dlp and after it ffmpeg: look for the installed copy,
 * consult a marker file, fetch checksums, download, verify and swap into place. Small texts and
 * large files go through one HTTPS-only GET, and child processes run on the blocking pool. A
 * maintenance loop repeats the pass, a caller can start one at once, and the user's self-update of
 * yt-dlp waits on the same lock.
 */
#include "tool_fetch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <fmt/format.h>
#include <re2/re2.h>

#include "atomic_file.h"
#include "json_tree.h"
#include "os_error.h"
#include "process.h"
#include "sha256.h"
#include "tools.h"
#include "utf8_text.h"
#include "whole_file.h"

namespace fs = std::filesystem;

// GCC 12 reports asio's coroutine frame release as a mismatched delete once these coroutines are inlined
// into one another; the frame is allocated and released by the same class operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace yorv::engine {

ToolSources builtin_tool_sources() {
  ToolSources s;
  s.ytdlp_url = "https://github.com/yt-dlp/yt-dlp/releases/latest/download/yt-dlp";
  s.ytdlp_checksums_url = "https://github.com/yt-dlp/yt-dlp/releases/latest/download/SHA2-256SUMS";
  s.ffmpeg_release_url = "https://api.github.com/repos/BtbN/FFmpeg-Builds/releases/tags/latest";
  s.download_origin = "https://github.com/";
  return s;
}

namespace {

// Keeps the maintenance pass and the user's self-update apart. Released from any thread.
class ToolsLock {
public:
  static ToolsLock &instance() {
    static ToolsLock lock;
    return lock;
  }
  // For coroutines, which must not block their worker thread: they try, sleep and try again.
  bool try_acquire() {
    std::lock_guard g(mutex_);
    if (busy_)
      return false;
    busy_ = true;
    return true;
  }
  // Blocks the calling thread until the holder releases, so it is meant for threads that may wait.
  void acquire() {
    std::unique_lock g(mutex_);
    free_.wait(g, [this] { return !busy_; });
    busy_ = true;
  }
  void release() {
    {
      std::lock_guard g(mutex_);
      busy_ = false;
    }
    free_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable free_;
  // A flag rather than a mutex held throughout, because a coroutine may resume on another thread
  // and a std::mutex must be unlocked by the thread that locked it.
  bool busy_ = false;
};

bool starts_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

// Shared by the three handlers and the starting code, so it lives as long as any of them holds it.
// The mutex covers the call and the completion.
struct GetState {
  std::mutex mutex;
  HttpCall call;
  long status = 0;
  std::optional<Error> refused; // set by a handler: the answer is not taken
  std::function<Status(const HttpResponseHead &)> on_head;
  std::function<Status(std::string_view)> on_body;
  std::function<void(Result<long>)> complete;
};

// One GET for the tools: the User-Agent (and Accept when given), the reactor's own time limits. Answers of
// 400 to 599 and answers from a plain-HTTP address fail; the handlers' failures end the transfer.
asio::awaitable<Result<long>> tool_get(const ToolsPass &pass, const std::string &url,
                                       const std::string &accept,
                                       const std::function<Status(const HttpResponseHead &)> &on_head,
                                       const std::function<Status(std::string_view)> &on_body) {
  // The pass is captured by reference, which holds because the awaiting coroutine keeps its
  // caller's pass alive while the call is being started.
  auto start = [&pass, url, accept, on_head = std::move(on_head),
                on_body = std::move(on_body)](std::function<void(Result<long>)> complete,
                                              std::function<void(std::function<void()>)> set_stop) mutable {
    auto st = std::make_shared<GetState>();
    st->complete = std::move(complete);
    st->on_head = std::move(on_head);
    st->on_body = std::move(on_body);
    HttpRequest req;
    req.client = pass.client;
    req.url = url;
    req.https_only = true;
    req.add_header("User-Agent", std::string(tools_user_agent));
    if (!accept.empty())
      req.add_header("Accept", accept);
    HttpHandlers h;
    h.on_head = [st, url](const HttpResponseHead &head) {
      st->status = head.status;
      // The address that finally answered is the one tested, so a redirect that ends on plain HTTP
      // is refused too. An empty final address falls back to the one asked for.
      const std::string &where = head.final_url.empty() ? url : head.final_url;
      if (!starts_with(where, "https://")) {
        st->refused = Error(fmt::format("refused {}: tools are fetched over HTTPS only", where));
        return false;
      }
      if (head.status >= 400 && head.status <= 599) {
        st->refused = Error(fmt::format("HTTP {} for {}", head.status, url), ErrorKind::Network,
                            static_cast<int>(head.status));
        return false;
      }
      // The caller's head handler runs only after the scheme and status checks, so a refused
      // answer never gets as far as creating a file. It may be empty, unlike the body handler.
      if (st->on_head) {
        if (Status s = st->on_head(head); !s) {
          st->refused = s.error();
          return false;
        }
      }
      return true;
    };
    h.on_body = [st](std::string_view chunk) {
      if (Status s = st->on_body(chunk); !s) {
        st->refused = s.error();
        return BodyStep::stop();
      }
      return BodyStep::go();
    };
    h.on_end = [st](Status end) {
      Result<long> r = st->status;
      // A handler's own refusal comes first, since it is the reason the transfer was stopped and
      // says more than the end status would.
      if (st->refused)
        r = tl::unexpected(*st->refused);
      else if (!end)
        r = tl::unexpected(end.error());
      std::function<void(Result<long>)> done;
      {
        std::lock_guard lock(st->mutex);
        done = std::move(st->complete);
        st->complete = nullptr;
        st->call = HttpCall{};
      }
      if (done)
        done(std::move(r));
    };
    HttpCall call = HttpReactor::instance().start(std::move(req), std::move(h), pass.sources.timeouts);
    {
      // Kept only while the call runs: its end drops it, and so breaks the cycle through the handlers.
      std::lock_guard lock(st->mutex);
      // If the end has already run, the completion is empty and the call is not stored again.
      if (st->complete)
        st->call = call;
    }
    set_stop([call]() mutable { call.cancel(); });
  };
  Result<long> r = co_await async_once<long>(pass.token, std::move(start));
  co_return r;
}

// A small text (a release record, a checksum file), within the pass's limit for such files.
asio::awaitable<Result<std::string>> get_text(const ToolsPass &pass, const std::string &url,
                                              const std::string &accept) {
  // Held by a shared pointer because the body handler may still be called after a cancelled wait
  // has returned.
  auto body = std::make_shared<std::string>();
  constexpr size_t cap = 16u << 20;
  // The time limit cancels this child token; cancelling the pass's own token would end the whole
  // pass instead of one request.
  CancelToken mine = pass.token.child();
  ToolsPass limited = pass;
  limited.token = mine;
  auto executor = co_await asio::this_coro::executor;
  auto timer = std::make_shared<asio::steady_timer>(executor);
  timer->expires_after(pass.sources.small_file_limit);
  auto timed_out = std::make_shared<std::atomic<bool>>(false);
  // The flag is set before the cancel, so the code that wakes up can tell a timeout from a
  // cancelled pass. A timer cancelled in time arrives with an error code and does nothing.
  timer->async_wait([mine, timed_out](const std::error_code &ec) {
    if (!ec) {
      timed_out->store(true);
      mine.cancel();
    }
  });
  std::function<Status(const HttpResponseHead &)> no_head;
  std::function<Status(std::string_view)> sink = [body, url](std::string_view c) -> Status {
    if (body->size() + c.size() > cap)
      return fail(fmt::format("the answer for {} is too large", url));
    body->append(c);
    return {};
  };
  Result<long> r = co_await tool_get(limited, url, accept, no_head, sink);
  // The request is over, so the timer must not fire later.
  timer->cancel();
  if (!r) {
    // The request reports a cancellation in both cases; only the flag turns it into a network
    // error.
    if (timed_out->load())
      co_return fail(fmt::format("timed out loading {}", url), ErrorKind::Network);
    co_return tl::unexpected(r.error());
  }
  co_return utf8_lossy(*body);
}

// A SHA-256 digest is 32 bytes, so 64 hex digits, in either case.
bool is_hex_digest(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

std::string lower_ascii(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The last path piece of an address, without its query.
std::string last_path_piece(std::string_view url) {
  // Cuts at the first "?" or "#" before looking for the slash, so a slash inside a query does not
  // count. The built-in yt-dlp address gives "yt-dlp", the name looked up in the checksum file.
  url = url.substr(0, url.find_first_of("?#"));
  const size_t slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

// Runs a tool on the blocking pool and waits for it without holding a worker.
asio::awaitable<Result<ProcessResult>> run_tool(const ToolsPass &pass, std::vector<std::string> argv) {
  // The process is given a bare pointer to this flag. The job holds a share of it, so the flag
  // outlives the process even when the waiting coroutine has already returned after a cancel.
  auto cancel_flag = std::make_shared<std::atomic<bool>>(false);
  // Must stay in scope until the wait is over: it ties the pass's token to the flag.
  auto reg = std::make_shared<CancelToken::Registration>(
      pass.token.on_cancel([cancel_flag] { cancel_flag->store(true); }));
  const auto limit = pass.sources.tool_run_limit;
  std::function<Result<ProcessResult>()> job = [argv = std::move(argv), cancel_flag, limit]() {
    ProcessSpec spec;
    spec.argv = argv;
    spec.capture_output = true;
    // At most 1 MiB of output is asked for.
    spec.max_output = 1u << 20;
    spec.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(limit);
    spec.cancel = cancel_flag.get();
    return run_process(spec);
  };
  Result<ProcessResult> r = co_await run_blocking<ProcessResult>(*pass.blocking, pass.token, std::move(job));
  co_return r;
}

// The system's temporary folder.
fs::path temp_root() {
  std::error_code ec;
  fs::path p = fs::temp_directory_path(ec);
  // Falls back to /tmp when the system gives no folder or a relative one, which would depend on
  // the working directory.
  return ec || !p.is_absolute() ? fs::path("/tmp") : p;
}

// A private stage folder made by mkdtemp; removed with everything in it when it goes.
struct StageFolder {
  fs::path path;
  ~StageFolder() {
    if (!path.empty()) {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  }
};

} // namespace

// Finds the digest of one file in sha256sum's format: 64 hex digits, a space, then a space or "*"
// and the name. Lines of another shape are skipped, the name must match exactly, and the first
// match wins. The digest is returned in lower case.
std::optional<std::string> checksum_for(std::string_view sums, std::string_view name) {
  size_t start = 0;
  while (start < sums.size()) {
    size_t nl = sums.find('\n', start);
    std::string_view line =
        sums.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? sums.size() : nl + 1;
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    // The shortest usable line is 64 digits, the space and one more character, 66 in all. Testing
    // the size first keeps the read of line[64] in range.
    if (line.size() < 66 || !is_hex_digest(line.substr(0, 64)) || line[64] != ' ')
      continue;
    std::string_view rest = line.substr(65);
    if (!rest.empty() && (rest.front() == ' ' || rest.front() == '*'))
      rest.remove_prefix(1);
    if (rest == name)
      return lower_ascii(std::string(line.substr(0, 64)));
  }
  return std::nullopt;
}

// Streams the body into a work file and gives it the target's name only as the last step, after
// the size, checksum and mode steps have passed. Whatever fails before that leaves an existing
// target untouched.
asio::awaitable<Status> download_to_file(const ToolsPass &pass, std::string url, fs::path target,
                                         std::string sha256, bool executable) {
  const fs::path work = with_extension(target, "download");
  // Closed when the last holder lets go: after a cancelled wait the reactor may still be writing.
  struct Fd {
    int v = -1;
    ~Fd() {
      if (v >= 0)
        ::close(v);
    }
  };
  auto file = std::make_shared<Fd>();
  auto bytes = std::make_shared<uint64_t>(0);
  const std::string no_accept;
  std::function<Status(const HttpResponseHead &)> on_head = [file, work](const HttpResponseHead &) -> Status {
    // Opened only once a good head has come. O_TRUNC empties what an earlier attempt left,
    // O_NOFOLLOW makes the open fail on a symbolic link instead of writing through it, and the
    // file stays private to the user until it is checked.
    file->v = ::open(work.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file->v < 0)
      return fail(os_error(errno, "could not create " + work.string()));
    return {};
  };
  std::function<Status(std::string_view)> on_body = [file, bytes, work](std::string_view chunk) -> Status {
    while (!chunk.empty()) {
      // A write may take only part of the chunk, so the rest is offered again until nothing is
      // left; an interrupted write is repeated.
      const ssize_t n = ::write(file->v, chunk.data(), chunk.size());
      if (n < 0) {
        if (errno == EINTR)
          continue;
        return fail(os_error(errno, "could not write " + work.string()));
      }
      chunk.remove_prefix(static_cast<size_t>(n));
      *bytes += static_cast<uint64_t>(n);
    }
    return {};
  };
  Result<long> got = co_await tool_get(pass, url, no_accept, on_head, on_body);
  // The reactor has ended the call (or the wait was cancelled, and the call is being stopped).
  if (!got)
    co_return tl::unexpected(got.error());
  // Closed by hand because close can report a late write error. The exchange leaves -1 behind, so
  // the destructor does not close the number a second time.
  if (file->v >= 0 && ::close(std::exchange(file->v, -1)) != 0)
    co_return fail(os_error(errno, "could not write " + work.string()));
  // 1023 bytes are refused and 1024 pass. A stray short answer so gets a clearer message than a
  // checksum mismatch.
  if (*bytes <= 1023) {
    ::unlink(work.c_str());
    co_return fail(fmt::format("the download of {} was too small", url));
  }
  // The digest is taken from the file as written, not from the bytes as received. A file that
  // cannot be read counts as a mismatch, and the case of the published digest does not matter.
  auto digest = sha256_file(work);
  if (!digest || lower_ascii(*digest) != lower_ascii(sha256)) {
    ::unlink(work.c_str());
    co_return fail(fmt::format("the download of {} does not match its published checksum", url));
  }
  if (executable && ::chmod(work.c_str(), 0755) != 0) {
    // Saved first, because unlink may change errno.
    const int err = errno;
    ::unlink(work.c_str());
    co_return fail(os_error(err, "could not make " + work.string() + " executable"));
  }
  co_return replace_file(work, target);
}

Result<std::vector<GhAsset>> read_release_assets(std::string_view json_text) {
  Result<JsonValue> doc = parse_json(json_text);
  if (!doc)
    return tl::unexpected(doc.error());
  if (doc->kind != JsonKind::Object)
    return fail(json_invalid_type(*doc, "struct GhRelease"));
  const JsonValue *assets = doc->find("assets");
  if (!assets)
    return fail(json_error("missing field `assets`", json_before(doc->end)));
  return deserialize_gh_assets(*assets);
}

namespace {

// The captured group is the version: "ffmpeg-n7.1-latest-linux64-gpl-7.1.tar.xz" matches with
// "7.1". A name with "gpl-shared-7.1" does not match, since only digits and dots may follow
// "gpl-".
constexpr const char *ffmpeg_build_pattern = R"(^ffmpeg-n([0-9.]+)-latest-linux64-gpl-[0-9.]+\.tar\.xz$)";
constexpr std::string_view ffmpeg_master_build = "ffmpeg-master-latest-linux64-gpl.tar.xz";

// Reads one piece of a version as a number; an empty piece, a non-digit or an overflow all give 0
// rather than an error.
uint64_t version_piece(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+')
    piece.remove_prefix(1);
  if (piece.empty())
    return 0;
  uint64_t v = 0;
  for (char c : piece) {
    if (c < '0' || c > '9')
      return 0;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so nothing wraps. With v at 1844674407370955161 a next digit of 5
    // just reaches the largest 64-bit value, and a 6 gives 0.
    if (v > (UINT64_MAX - d) / 10)
      return 0;
    v = v * 10 + d;
  }
  return v;
}

} // namespace

// Gives the version as numbers, so that 10 ranks above 9, which a text comparison would reverse:
// "7.1" becomes {7, 1}, and "7." becomes {7, 0}. The pattern needs a capturing group for the
// version.
std::optional<std::vector<uint64_t>> match_ffmpeg_asset_name(const RE2 &pattern, const GhAsset &asset) {
  std::string version;
  if (!RE2::FullMatch(asset.name, pattern, &version))
    return std::nullopt;
  std::vector<uint64_t> out;
  size_t start = 0;
  while (true) {
    const size_t dot = version.find('.', start);
    out.push_back(version_piece(
        std::string_view(version).substr(start, dot == std::string::npos ? std::string::npos : dot - start)));
    if (dot == std::string::npos)
      break;
    start = dot + 1;
  }
  return out;
}

// Picks the highest numbered release build. Versions compare piece by piece, and a longer one wins
// when the shorter is its beginning: {7, 1} lies below {7, 1, 1}, and {6, 1} below {7}.
std::optional<GhAsset> ffmpeg_asset_regex(const std::vector<GhAsset> &assets) {
  RE2 pattern(ffmpeg_build_pattern);
  if (!pattern.ok())
    return std::nullopt;
  std::optional<GhAsset> best;
  std::vector<uint64_t> best_version;
  for (const auto &a : assets) {
    auto v = match_ffmpeg_asset_name(pattern, a);
    if (!v)
      continue;
    // The later of two equal versions is kept.
    if (!best ||
        !std::lexicographical_compare(v->begin(), v->end(), best_version.begin(), best_version.end())) {
      best = a;
      best_version = std::move(*v);
    }
  }
  if (best)
    return best;
  // The master build is only a fallback for a release without a numbered one.
  for (const auto &a : assets)
    if (a.name == ffmpeg_master_build)
      return a;
  return std::nullopt;
}

// Either installs yt-dlp or lets the installed copy update itself, never both in one pass. Having
// no folder to install into counts as success with nothing done.
asio::awaitable<Status> fetch_video_downloader(const ToolsPass &pass) {
  const std::vector<fs::path> dirs = tool_dirs(pass.data_folder);
  const std::optional<fs::path> installed = find_in_tool_dirs(ytdlp_tool_name, dirs);
  if (!installed) {
    const std::optional<fs::path> dir = tools_install_dir(ytdlp_tool_name, dirs);
    if (!dir)
      co_return Status{};
    const std::string sums_url = pass.sources.ytdlp_checksums_url;
    const std::string no_accept;
    Result<std::string> sums = co_await get_text(pass, sums_url, no_accept);
    if (!sums)
      co_return tl::unexpected(sums.error().wrap("could not load the video downloader's checksums"));
    const std::string asset = last_path_piece(pass.sources.ytdlp_url);
    const std::optional<std::string> digest = checksum_for(*sums, asset);
    if (!digest)
      co_return fail(fmt::format("the release publishes no checksum for {}", asset));
    const std::string url = pass.sources.ytdlp_url;
    const fs::path target = *dir / std::string(ytdlp_tool_name);
    // No marker is written after an install; the marker records only a successful self-update.
    Status got = co_await download_to_file(pass, url, target, *digest, true);
    co_return got;
  }
  const fs::path marker = pass.data_folder / std::string(ytdlp_marker_name);
  if (marker_fresh(marker, std::chrono::system_clock::now()))
    co_return Status{};
  const std::optional<fs::path> again = find_in_tool_dirs(ytdlp_tool_name, dirs);
  if (!again)
    co_return Status{};
  std::vector<std::string> argv = {again->string(), "-U"};
  Result<ProcessResult> run = co_await run_tool(pass, std::move(argv));
  if (!run)
    co_return tl::unexpected(run.error());
  // A failed update leaves the marker as it was, so the next pass tries again.
  if (!run->succeeded())
    co_return fail(tool_update_message(run->out, run->err));
  write_marker(marker);
  co_return Status{};
}

// Installs or renews ffmpeg from the release's asset list. The checks run from cheap to costly:
// the marker, the release record, the recorded version, and only then the checksums and the
// archive.
asio::awaitable<Status> fetch_ffmpeg(const ToolsPass &pass) {
  const std::vector<fs::path> dirs = tool_dirs(pass.data_folder);
  const bool installed = find_in_tool_dirs(ffmpeg_tool_name, dirs).has_value();
  const fs::path marker = pass.data_folder / std::string(ffmpeg_marker_name);
  // A fresh marker counts only while the tool is there; a deleted ffmpeg is fetched again at once.
  if (installed && marker_fresh(marker, std::chrono::system_clock::now()))
    co_return Status{};
  const std::string release_url = pass.sources.ffmpeg_release_url;
  const std::string accept = "application/vnd.github+json";
  Result<std::string> body = co_await get_text(pass, release_url, accept);
  if (!body)
    co_return tl::unexpected(body.error());
  Result<std::vector<GhAsset>> assets = read_release_assets(*body);
  if (!assets)
    co_return tl::unexpected(assets.error());
  const std::optional<GhAsset> chosen = ffmpeg_asset_regex(*assets);
  if (!chosen)
    co_return fail("no ffmpeg build in the release");
  // The update time is part of the version because a "latest" build can be replaced under the same
  // name.
  const std::string version = chosen->name + " " + chosen->updated_at;
  // The address comes from the downloaded release record, so it is held to the expected origin.
  // The built-in origin ends in a slash, which makes the whole host name match and not just its
  // beginning.
  if (!starts_with(chosen->browser_download_url, pass.sources.download_origin))
    co_return fail("unexpected ffmpeg download address");
  const std::optional<fs::path> dir = tools_install_dir(ffmpeg_tool_name, dirs);
  if (!dir)
    co_return Status{};
  const fs::path version_path = *dir / std::string(ffmpeg_version_file);
  if (installed) {
    auto text = read_whole_file(version_path);
    if (text && trim_unicode_space(*text) == version) {
      // The same build is already in place: renewing the marker spares later passes the release
      // request until it goes stale.
      write_marker(marker);
      co_return Status{};
    }
  }
  // The checksum file published with the same release.
  const auto sums_asset = std::find_if(assets->begin(), assets->end(), [&](const GhAsset &a) {
    return a.name == pass.sources.ffmpeg_checksums_name;
  });
  if (sums_asset == assets->end())
    co_return fail("the release publishes no checksums for its ffmpeg builds");
  if (!starts_with(sums_asset->browser_download_url, pass.sources.download_origin))
    co_return fail("unexpected ffmpeg download address");
  const std::string sums_url = sums_asset->browser_download_url;
  const std::string no_accept;
  Result<std::string> sums = co_await get_text(pass, sums_url, no_accept);
  if (!sums)
    co_return tl::unexpected(sums.error().wrap("could not load the ffmpeg checksums"));
  const std::optional<std::string> digest = checksum_for(*sums, chosen->name);
  if (!digest)
    co_return fail(fmt::format("the release publishes no checksum for {}", chosen->name));

  // Declared outside the block that fills it, so the folder lasts to the end of the coroutine and
  // goes on every way out.
  StageFolder stage;
  {
    // mkdtemp writes the chosen name over the X's, so it needs this writable string, and the path
    // is stored only after it succeeds.
    std::string tmpl = (temp_root() / "oxel-ffmpeg-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
      co_return fail(os_error(errno, "could not create a folder for the ffmpeg download"));
    stage.path = tmpl;
  }
  const fs::path archive = stage.path / "ffmpeg.tar.xz";
  const std::string archive_url = chosen->browser_download_url;
  Status got = co_await download_to_file(pass, archive_url, archive, *digest, false);
  if (!got)
    co_return got;
  const fs::path unpacked = stage.path / "files";
  std::error_code ec;
  fs::create_directory(unpacked, ec);
  // Only the member named as the tool (letters in either case), wherever it lies in the archive; GNU tar
  // refuses members that would land outside the folder.
  std::vector<std::string> tar_argv = {"/bin/tar",        "-xf",
                                       archive.string(),  "-C",
                                       unpacked.string(), "--no-same-owner",
                                       "--wildcards",     "--no-anchored",
                                       "--ignore-case",   std::string(ffmpeg_tool_name)};
  Result<ProcessResult> tar = co_await run_tool(pass, std::move(tar_argv));
  // Only a cancellation is passed on as itself. Any other tar failure leaves nothing found and
  // ends in the message below.
  if (!tar && tar.error().cancelled())
    co_return tl::unexpected(tar.error());
  std::optional<fs::path> found;
  if (tar && tar->succeeded())
    found = find_file_recursive(unpacked, ffmpeg_tool_name);
  // Only a plain file is taken: a link in the archive could point anywhere.
  if (!found || !fs::is_regular_file(fs::symlink_status(*found, ec)))
    co_return fail("ffmpeg was not found in the download");
  // The temporary folder may be on another file system, where a rename cannot reach. The file is
  // therefore copied next to the target first and swapped in from there, so the installed ffmpeg
  // is not overwritten piece by piece.
  const fs::path fresh = *dir / "ffmpeg.new";
  fs::copy_file(*found, fresh, fs::copy_options::overwrite_existing, ec);
  if (ec)
    co_return fail(os_error(ec.value(), "could not copy ffmpeg to " + fresh.string()));
  if (::chmod(fresh.c_str(), 0755) != 0)
    co_return fail(os_error(errno, "could not make " + fresh.string() + " executable"));
  if (Status put = replace_file(fresh, *dir / std::string(ffmpeg_tool_name)); !put)
    co_return put;
  // The version is recorded after the program is in place, and the marker last. Stopped in
  // between, the next pass sees the old version and fetches again; the other order could record a
  // build that was never installed.
  if (Status wrote = write_file_atomic(version_path, version, AtomicWrite{}); !wrote)
    co_return wrote;
  write_marker(marker);
  co_return Status{};
}

// Takes the pass by value, since the coroutines it awaits only hold references to it.
asio::awaitable<void> update_tools(ToolsPass pass) {
  // One pass at a time, and never beside a user's self-update.
  while (!ToolsLock::instance().try_acquire()) {
    // A cancelled wait returns before the release guard exists, so a lock that was never taken is
    // not released.
    if (!(co_await sleep_for(std::chrono::milliseconds(200), pass.token)))
      co_return;
  }
  struct Release {
    ~Release() { ToolsLock::instance().release(); }
  } release;
  Status video = co_await fetch_video_downloader(pass);
  // Only a cancellation ends the pass. Other failures are dropped here, so a yt-dlp that cannot be
  // updated does not keep ffmpeg from being tried.
  if (!video && video.error().cancelled())
    co_return;
  Status converter = co_await fetch_ffmpeg(pass);
  if (!converter && converter.error().cancelled())
    co_return;
  // Clears files with the "old" extension from each tool folder; it does not matter when there are
  // none.
  for (const auto &d : tool_dirs(pass.data_folder))
    for (std::string_view name : {ytdlp_tool_name, ffmpeg_tool_name})
      ::unlink(with_extension(d / std::string(name), "old").c_str());
}

// Gives the last line that is not blank, or "done" when there is none. Error output is placed
// after normal output, so its last line wins when both have text.
std::string tool_update_message(std::string_view out, std::string_view err) {
  const std::string text = utf8_lossy(out) + "\n" + utf8_lossy(err);
  size_t end = text.size();
  while (true) {
    // At position 0 there is nothing left to search, and end - 1 would wrap round to the largest
    // size and search the whole text again.
    const size_t nl = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
    const size_t begin = nl == std::string::npos ? 0 : nl + 1;
    std::string_view line = std::string_view(text).substr(begin, end - begin);
    if (auto t = trim_unicode_space(line); !t.empty())
      return std::string(t);
    if (nl == std::string::npos)
      return "done";
    end = nl;
  }
}

// Runs yt-dlp's own update for the user and returns its closing message, as the error when the
// tool reports failure. It blocks twice, for the lock and for the process, so it must not run on a
// worker thread.
Result<std::string> update_video_downloader(const std::vector<fs::path> &dirs, std::chrono::seconds limit) {
  // Located only once a running pass has ended: it may be installing the copy that is to be taken.
  ToolsLock::instance().acquire();
  struct Release {
    ~Release() { ToolsLock::instance().release(); }
  } release;
  const std::optional<fs::path> tool = find_tool_exe(ytdlp_tool_name, dirs);
  if (!tool)
    return fail("yt-dlp was not found next to OxelDownload");
  ProcessSpec spec;
  spec.argv = {tool->string(), "-U"};
  spec.capture_output = true;
  spec.max_output = 1u << 20;
  spec.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(limit);
  auto run = run_process(spec);
  if (!run)
    return tl::unexpected(run.error().wrap("could not start yt-dlp"));
  std::string message = tool_update_message(run->out, run->err);
  if (!run->succeeded())
    return fail(std::move(message));
  return message;
}

namespace {

// Waits 20 seconds after the start, then runs a pass and rests 21600 seconds, six hours, counted
// from the end of each pass. A stop during either wait ends the loop. The runtime is held by a
// bare pointer and must outlive it.
asio::awaitable<void> tools_maintenance_loop(Runtime *runtime, SharedHttpClient client, fs::path data_folder,
                                             ToolSources sources, CancelToken stop) {
  if (!(co_await sleep_for(std::chrono::seconds(20), stop)))
    co_return;
  while (true) {
    // Built anew each round, because the pass is moved away into the update.
    ToolsPass pass;
    pass.client = client;
    pass.data_folder = data_folder;
    pass.sources = sources;
    pass.blocking = &runtime->pool();
    pass.token = stop;
    co_await update_tools(std::move(pass));
    if (!(co_await sleep_for(std::chrono::seconds(21600), stop)))
      co_return;
  }
}

} // namespace

void spawn_tools_task(Runtime &runtime, SharedHttpClient client, fs::path data_folder, ToolSources sources,
                      CancelToken stop) {
  Runtime *rt = &runtime;
  // The lambda is no coroutine itself: it copies its captures into the loop's parameters, so the
  // loop does not depend on the lambda staying alive.
  runtime.spawn([rt, client = std::move(client), data_folder = std::move(data_folder),
                 sources = std::move(sources),
                 stop]() { return tools_maintenance_loop(rt, client, data_folder, sources, stop); },
                "tools maintenance");
}

// Starts a pass without waiting for the loop. Removing the ffmpeg marker first makes the pass ask
// for the current release even if it was checked recently; the yt-dlp marker stays in force. If a
// pass is already running, this one waits for the lock.
void start_tools_pass_now(Runtime &runtime, SharedHttpClient client, fs::path data_folder,
                          ToolSources sources, CancelToken stop) {
  ::unlink((data_folder / std::string(ffmpeg_marker_name)).c_str());
  ToolsPass pass;
  pass.client = std::move(client);
  pass.data_folder = std::move(data_folder);
  pass.sources = std::move(sources);
  pass.blocking = &runtime.pool();
  pass.token = stop;
  runtime.spawn([pass]() { return update_tools(pass); }, "tools check");
}

} // namespace yorv::engine
