// Downloads one address through the engine's HTTP path (probe, part file, segmented transfer, rename) with no
// window. Exit status 0 only when the file is complete; otherwise the engine's error text goes to stderr.
//
//   fetch_bench URL --out FILE [--connections N] [--limit BYTES_PER_S] [--audio URL] [--quality H]
//
// An HLS playlist, a pair of separate video and audio streams (--audio) and a video page (--quality) run
// through the engine itself, exactly as the program runs them.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include <thread>

#include <unistd.h>

#include "add_ops.h"
#include "http_download.h"
#include "http_probe.h"
#include "manager.h"
#include "settings.h"

using namespace yorv::engine;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: fetch_bench URL --out FILE [--connections N] [--limit BYTES_PER_S] [--audio URL] "
               "[--quality H]\n");
  return 2;
}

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
  std::string templ = (fs::temp_directory_path() / "fetch-bench-XXXXXX").string();
  if (!::mkdtemp(templ.data()))
    return std::fprintf(stderr, "could not make a data folder\n"), 1;
  const fs::path data(templ);
  fs::path folder = fs::absolute(target).parent_path();
  Settings settings = engine_settings_default();
  settings.download_dir = folder;
  settings.category_folders = false;
  settings.proxy_mode = 0;
  settings.speed_limit_kb = limit / 1024;
  settings.speed_limit_on = limit > 0;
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
    req.pick_quality = quality;
    req.source_page = url;
  }
  const uint64_t id = add_downloads(engine, req);
  int rc = 1;
  for (;;) {
    auto view = get_download_view(*engine, id);
    if (!view)
      break;
    if (view->status == DownloadStatus::Completed) {
      std::error_code ec;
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
  engine_stop(engine);
  runtime->shutdown();
  std::error_code ec;
  fs::remove_all(data, ec);
  return rc;
}

} // namespace

int main(int argc, char **argv) {
  std::string url, out;
  std::uint32_t connections = 32;
  std::uint64_t limit = 0;
  std::string audio, quality;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (a == "--connections" && i + 1 < argc)
      connections = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "--limit" && i + 1 < argc)
      limit = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--audio" && i + 1 < argc)
      audio = argv[++i];
    else if (a == "--quality" && i + 1 < argc)
      quality = argv[++i];
    else if (url.empty() && a.rfind("--", 0) != 0)
      url = a;
    else
      return usage();
  }
  if (url.empty() || out.empty())
    return usage();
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

  std::promise<Result<ProbeInfo>> probed;
  start_probe(*client, url, headers, user_agent,
              [&](Result<ProbeInfo> r) { probed.set_value(std::move(r)); });
  auto probe = probed.get_future().get();
  if (!probe) {
    std::fprintf(stderr, "%s\n", chain(probe.error()).c_str());
    return 1;
  }

  if (probe->is_playlist)
    return run_in_engine(url, std::filesystem::path(out), connections, limit, audio, quality);

  TransferSpec spec;
  spec.total_size = probe->total_size;
  spec.video_cdn = is_video_cdn_url(probe->final_url);
  spec.url = probe->final_url;
  spec.headers = probe->headers_used.value_or(headers);
  spec.default_user_agent = user_agent;
  const std::filesystem::path target(out);
  spec.output_path = target.string() + ".tvpart";
  spec.if_range = if_range_value(probe->etag, probe->last_modified);
  spec.etag = probe->etag;
  spec.last_modified = probe->last_modified;
  spec.own_limiter = std::make_shared<SpeedLimiter>(limit);
  spec.min_split = 256 * 1024;
  spec.connections = connections;
  spec.retry_budget = 10;
  spec.resumable = probe->resumable;

  auto segments = std::make_shared<SegmentList>();
  auto progress = std::make_shared<LiveProgress>();
  std::promise<Status> finished;
  start_http_transfer(spec, net, segments, progress, [&](Status s) { finished.set_value(std::move(s)); });
  Status st = finished.get_future().get();
  if (!st) {
    std::fprintf(stderr, "%s\n", chain(st.error()).c_str());
    return 1;
  }
  if (probe->total_size && std::filesystem::file_size(spec.output_path) != *probe->total_size) {
    std::fprintf(stderr, "%s\n", std::string(parts_missing_message).c_str());
    return 1;
  }
  std::error_code ec;
  std::filesystem::rename(spec.output_path, target, ec);
  if (ec) {
    std::fprintf(stderr, "%s\n", ec.message().c_str());
    return 1;
  }
  return 0;
}
