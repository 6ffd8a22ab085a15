// Downloads one address through the engine's HTTP path (probe, part file, segmented transfer, rename) with no
// window, or a magnet link or .torrent file (path, file: or http(s) address) through the engine's torrent run
// into an output folder. Exit status 0 only when the download is complete; otherwise the engine's error text
// goes to stderr.
//
// fetch_bench --help tells the arguments. An HLS playlist, a pair of separate video and audio streams
// (--audio) and a video page (--quality) run through the engine itself, exactly as the program runs them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <limits>
#include <string>
#include <thread>

#include <unistd.h>

#include "add_ops.h"
#include "bench_args.h"
#include "bench_timing.h"
#include "http_download.h"
#include "http_probe.h"
#include "manager.h"
#include "runtime.h"
#include "settings.h"
#include "text_util.h"
#include "torrent_start.h"

using namespace yorv::engine;

namespace {

const char *const usage_text =
    "usage: fetch_bench URL --out FILE [--connections N] [--limit BYTES_PER_S] [--audio URL] [--quality H]\n"
    "       fetch_bench MAGNET|TORRENT --out FOLDER [--connections N] [--isolated] [--listen-port N]\n"
    "Downloads URL into FILE (through FILE.tvpart) with N connections (32), at most BYTES_PER_S bytes a\n"
    "second in all (0, the default: no limit). An HLS playlist, a video with its separate audio (--audio)\n"
    "and a video page (--quality: a height, best, or one of the page's choices) run through the engine\n"
    "as the program runs them. A magnet link or a .torrent file (a path, a file: or an http(s) address)\n"
    "downloads into FOLDER; --isolated leaves out the default trackers and DHT nodes, --listen-port fixes\n"
    "the port that peers may connect to. --times tells on stderr when the probe ended, the first and the\n"
    "last byte came, the transfer ended and the file was renamed (milliseconds from the start). Ends with\n"
    "0 only when the download is complete.\n";

// Joins an error with its causes, outermost first: a message "transfer failed" whose cause says
// "timed out" gives "transfer failed: timed out". The loop ends at the first empty cause pointer.
std::string chain(const Error &e) {
  std::string s = e.message;
  for (auto c = e.cause; c; c = c->cause)
    s += ": " + c->message;
  return s;
}

// A stream or a video page: one download of a fresh engine in a temporary data folder.
int run_in_engine(const std::string &url, const std::filesystem::path &target, std::uint32_t connections,
                  std::uint64_t limit, const std::string &audio, const std::string &quality) {
  namespace fs = std::filesystem;
  // mkdtemp writes the chosen name over the six X's, so it needs a string of its own that it can
  // change; the path in data is made from it afterwards.
  std::string templ = (fs::temp_directory_path() / "fetch-bench-XXXXXX").string();
  if (!::mkdtemp(templ.data()))
    return std::fprintf(stderr, "could not make a data folder\n"), 1;
  const fs::path data(templ);
  // Made absolute before the parent is taken: a bare name such as clip.mp4 has an empty parent
  // path, and the engine would get no folder.
  fs::path folder = fs::absolute(target).parent_path();
  Settings settings = engine_settings_default();
  settings.download_dir = folder;
  settings.category_folders = false;
  settings.proxy_mode = 0;
  settings.speed_limit_kb = limit / 1024;
  // A limit of 0 stands for no limit, so the switch stays off then.
  settings.speed_limit_on = limit > 0;
  // The settings reach the engine through its data folder, so they must be on disk before
  // engine_new is called with that folder.
  if (!save_settings(settings, data / "settings.json"))
    return std::fprintf(stderr, "could not write settings\n"), 1;
  auto runtime = std::make_shared<Runtime>();
  EngineHooks hooks;
  hooks.loop_period = std::chrono::milliseconds(20); // so that the tool ends soon after the download
  auto made = engine_new(runtime, data, hooks);
  if (!made)
    return std::fprintf(stderr, "%s\n", made.error().message().c_str()), 1;
  EngineHandle engine = *made;
  NewDownloadRequest req;
  req.url = url;
  req.file_name = target.filename().string();
  req.folder = folder;
  req.connections = connections;
  if (!audio.empty())
    req.audio_url = audio;
  if (!quality.empty()) {
    // For a page, the same address serves as the download's address and as its source page.
    req.pick_quality = quality;
    req.source_page = url;
  }
  const uint64_t id = add_downloads(engine, req);
  // Stays 1 unless the download completes: a failed one and one whose view is gone both leave the
  // loop with it.
  int rc = 1;
  // Polls the download's view every 20 ms until it has completed, failed or gone from the list.
  // There is no time limit here.
  for (;;) {
    auto view = get_download_view(*engine, id);
    if (!view)
      break;
    if (view->status == DownloadStatus::Completed) {
      std::error_code ec;
      // The engine settles the final path itself, so a file that ended up under another path is
      // moved to the one asked for. A failed move turns the exit status into 1.
      if (view->path != target)
        fs::rename(view->path, target, ec);
      rc = ec ? (std::fprintf(stderr, "%s\n", ec.message().c_str()), 1) : 0;
      break;
    }
    if (view->status == DownloadStatus::Failed) {
      std::fprintf(stderr, "%s\n", view->error.value_or("failed").c_str());
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The data folder goes last, after the engine and the runtime have been stopped, so that it is
  // not deleted under a running engine.
  engine_stop(engine);
  runtime->shutdown();
  std::error_code ec;
  fs::remove_all(data, ec);
  return rc;
}

// Decides by the address alone, without a request, whether it goes to the torrent run: a magnet
// link, a name ending in .torrent, or an existing local file of any name.
bool torrent_address(const std::string &address) {
  const std::string lower = ascii_lower(address);
  if (lower.rfind("magnet:", 0) == 0)
    return true;
  const std::string before_query = lower.substr(0, lower.find('?'));
  // The length check comes first because size() - 8 would wrap round for a shorter text and
  // compare would throw.
  if (before_query.size() >= 8 && before_query.compare(before_query.size() - 8, 8, ".torrent") == 0)
    return true;
  std::error_code ec;
  // The file is looked up under the address as typed, not the lower-case copy, since file names
  // can differ by case. The error code keeps a failed lookup from throwing; it counts as no file.
  return lower.find("://") == std::string::npos && std::filesystem::is_regular_file(address, ec);
}

// One torrent through the engine's torrent run, with a session folder of its own that goes afterwards.
int fetch_torrent(const std::string &address, const std::filesystem::path &folder, std::uint32_t connections,
                  bool isolated, std::uint16_t listen_port) {
  TorrentDefaults defaults = builtin_torrent_defaults();
  if (isolated) {
    // Empties just the built-in lists; trackers named by the magnet link or torrent file are not
    // touched here.
    defaults.trackers.clear();
    defaults.dht_bootstrap.clear();
    defaults.port_mapping = false;
  }
  std::string tmpl = (std::filesystem::temp_directory_path() / "fetch-bench-session-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path session_folder = tmpl;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  auto client = build_http_client(ProxyConfig{});
  if (!client) {
    std::fprintf(stderr, "%s\n", chain(client.error()).c_str());
    return 1;
  }
  const unsigned peers = torrent_peer_limit(connections);
  TorrentStartSpec spec;
  spec.address = address;
  spec.target_folder = folder;
  spec.peer_limit = peers;
  spec.default_trackers = defaults.trackers;
  spec.http_client = *client;
  spec.progress = std::make_shared<LiveProgress>();
  auto runtime = std::make_shared<Runtime>();
  std::promise<Status> finished;
  // The coroutine uses this function's locals by reference. They stay alive for it because the
  // wait on the promise below does not return before the run has handed over its status.
  runtime->spawn(
      [&]() -> asio::awaitable<void> {
        TorrentSessionOptions options =
            torrent_session_options(session_folder, peers, std::nullopt, defaults);
        // Still 0 when --listen-port was not given, as main accepts no 0 from the user.
        options.listen_port = listen_port;
        // The token is made on the spot and nobody keeps a copy to cancel with, so the run ends by
        // completing or failing.
        Status s = co_await run_torrent(spec, options, runtime->pool(), CancelToken{});
        finished.set_value(std::move(s));
      },
      "torrent");
  Status st = finished.get_future().get();
  // Shut down before the session folder is removed, so that the torrent work has ended when its
  // files go.
  runtime->shutdown();
  std::filesystem::remove_all(session_folder, ec);
  if (!st) {
    std::fprintf(stderr, "%s\n", chain(st.error()).c_str());
    return 1;
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  std::string url, out;
  std::uint32_t connections = 32;
  std::uint64_t limit = 0;
  std::string audio, quality;
  bool isolated = false;
  bool times = false;
  std::uint16_t listen_port = 0;
  // Taken before the arguments are read, so every time printed by --times counts from here. The
  // steady clock measures the spans; the system clock below gives the start as Unix time, to set
  // beside other programs' logs.
  const auto started = std::chrono::steady_clock::now();
  const double started_unix =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  using yorv::bench::bad_arguments;
  // A pass of its own before the parsing, so that a help option wins even when an earlier argument
  // is wrong.
  for (int i = 1; i < argc; ++i)
    if (yorv::bench::is_help(argv[i]))
      return yorv::bench::help(usage_text);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--isolated") {
      isolated = true;
    } else if (a == "--times") {
      times = true;
    } else if (a == "--out" || a == "--connections" || a == "--limit" || a == "--audio" || a == "--quality" ||
               a == "--listen-port") {
      if (i + 1 >= argc)
        return bad_arguments(usage_text, a + " needs a value");
      // Steps over the value as well, so the loop does not take it for an option or an address.
      const std::string v = argv[++i];
      // Empty values are refused because an empty out, audio or quality means "not given" further
      // down.
      if (v.empty())
        return bad_arguments(usage_text, a + " needs a value");
      if (a == "--out") {
        out = v;
      } else if (a == "--connections") {
        const auto n = yorv::bench::number<std::uint32_t>(v, 1, std::numeric_limits<std::uint32_t>::max());
        if (!n)
          return bad_arguments(usage_text, "--connections takes a number of 1 or more, not " + v);
        connections = *n;
      } else if (a == "--limit") {
        // Unlike the other numbers, 0 is accepted here: it asks for no limit.
        const auto n = yorv::bench::number<std::uint64_t>(v, 0, std::numeric_limits<std::uint64_t>::max());
        if (!n)
          return bad_arguments(usage_text, "--limit takes a number of bytes a second, not " + v);
        limit = *n;
      } else if (a == "--listen-port") {
        const auto n = yorv::bench::number<std::uint16_t>(v, 1, std::numeric_limits<std::uint16_t>::max());
        if (!n)
          return bad_arguments(usage_text, "--listen-port takes a port from 1 to 65535, not " + v);
        listen_port = *n;
      } else if (a == "--audio") {
        audio = v;
      } else {
        quality = v;
      }
    } else if (yorv::bench::is_option(a)) {
      return bad_arguments(usage_text, "unknown option: " + a);
    } else if (url.empty()) {
      url = a;
    } else {
      return bad_arguments(usage_text, "more than one address: " + a);
    }
  }
  if (url.empty())
    return bad_arguments(usage_text, "no address");
  if (out.empty())
    return bad_arguments(usage_text, "no --out");
  // Checked before the other kinds, as --out means a folder for a torrent and a file for
  // everything below.
  if (torrent_address(url))
    return fetch_torrent(url, out, connections, isolated, listen_port);
  // Before any request a playlist can be told just by its address; one that shows itself only in
  // the server's answer is caught after the probe.
  if (!audio.empty() || !quality.empty() || is_hls_playlist(url, std::nullopt))
    return run_in_engine(url, std::filesystem::path(out), connections, limit, audio, quality);

  auto client = build_http_client(ProxyConfig{});
  if (!client) {
    std::fprintf(stderr, "%s\n", chain(client.error()).c_str());
    return 1;
  }
  auto net = std::make_shared<NetworkRecord>(*client);
  const std::string user_agent = "Mozilla/5.0 (X11; Linux x86_64) YorvDownload/1.1.4";
  RequestHeaders headers;

  // Turns the probe's callback into a plain wait: the callback fills the promise and this thread
  // blocks on its future, which also keeps the captured reference valid.
  std::promise<Result<ProbeInfo>> probed;
  start_probe(*client, url, headers, user_agent,
              [&](Result<ProbeInfo> r) { probed.set_value(std::move(r)); });
  auto probe = probed.get_future().get();
  const double probe_ms = yorv::bench::ms_since(started);
  if (!probe) {
    std::fprintf(stderr, "%s\n", chain(probe.error()).c_str());
    return 1;
  }

  // The address did not look like a playlist but the answer is one, so the engine takes over and
  // starts from the original address.
  if (probe->is_playlist)
    return run_in_engine(url, std::filesystem::path(out), connections, limit, audio, quality);

  TransferSpec spec;
  spec.total_size = probe->total_size;
  spec.video_cdn = is_video_cdn_url(probe->final_url);
  // Transfers from the address the probe ended at, together with the headers it used there, or the
  // empty ones when it reports none.
  spec.url = probe->final_url;
  spec.headers = probe->headers_used.value_or(headers);
  spec.default_user_agent = user_agent;
  const std::filesystem::path target(out);
  // The part file sits beside the target, a.iso.tvpart for a.iso, so the rename at the end stays
  // within one folder.
  spec.output_path = target.string() + ".tvpart";
  // An If-Range value lets the server send a requested range only while the file is unchanged, so
  // pieces of two versions are not joined.
  spec.if_range = if_range_value(probe->etag, probe->last_modified);
  spec.etag = probe->etag;
  spec.last_modified = probe->last_modified;
  spec.own_limiter = std::make_shared<SpeedLimiter>(limit);
  // 262144 bytes.
  spec.min_split = 256 * 1024;
  spec.connections = connections;
  spec.retry_budget = 10;
  spec.resumable = probe->resumable;

  auto segments = std::make_shared<SegmentList>();
  auto progress = std::make_shared<LiveProgress>();
  std::promise<Status> finished;
  // The first and the last byte, as seen by a watcher of the progress every half millisecond.
  std::atomic<bool> done{false};
  // Plain doubles, though the watcher thread writes them: this thread reads them only after join,
  // which orders the accesses. 0 means not seen yet.
  double first_ms = 0, last_ms = 0;
  std::thread watcher;
  if (times)
    watcher = std::thread([&] {
      while (!done.load()) {
        const std::uint64_t got = progress->downloaded.load();
        // The test for 0 keeps the first sighting; later rounds do not overwrite it. With a sleep
        // of half a millisecond between looks, the figure can be late by about that much.
        if (got > 0 && first_ms == 0)
          first_ms = yorv::bench::ms_since(started);
        // Without a known total size there is nothing to compare with, and the last-byte time is
        // printed as 0.
        if (probe->total_size && got >= *probe->total_size && last_ms == 0)
          last_ms = yorv::bench::ms_since(started);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
  start_http_transfer(spec, net, segments, progress, [&](Status s) { finished.set_value(std::move(s)); });
  Status st = finished.get_future().get();
  const double finished_ms = yorv::bench::ms_since(started);
  // Done before the status is looked at, because leaving main by an error return with a joinable
  // thread would terminate the program. Without --times the thread was never started and is not
  // joinable.
  if (watcher.joinable()) {
    done.store(true);
    watcher.join();
  }
  if (!st) {
    std::fprintf(stderr, "%s\n", chain(st.error()).c_str());
    return 1;
  }
  // A second check after a successful status: the part file must have exactly the size the probe
  // gave, or it keeps its .tvpart name. An unknown size skips the check.
  if (probe->total_size && std::filesystem::file_size(spec.output_path) != *probe->total_size) {
    std::fprintf(stderr, "%s\n", std::string(parts_missing_message).c_str());
    return 1;
  }
  std::error_code ec;
  // Comes last, so that the target name appears once the transfer has succeeded and the size has
  // been checked. A file already there is replaced.
  std::filesystem::rename(spec.output_path, target, ec);
  if (ec) {
    std::fprintf(stderr, "%s\n", ec.message().c_str());
    return 1;
  }
  if (times)
    std::fprintf(stderr,
                 "started at %.3f s (Unix time); then probe %.1f ms, first byte %.1f, last byte %.1f, transfer "
                 "ended %.1f, renamed %.1f\n",
                 started_unix, probe_ms, first_ms, last_ms, finished_ms, yorv::bench::ms_since(started));
  return 0;
}
