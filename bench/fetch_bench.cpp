// Downloads one address through the engine's HTTP path (probe, part file, segmented transfer, rename) with no
// window. Exit status 0 only when the file is complete; otherwise the engine's error text goes to stderr.
//
//   fetch_bench URL --out FILE [--connections N] [--limit BYTES_PER_S]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "http_download.h"
#include "http_probe.h"

using namespace yorv::engine;

namespace {

int usage() {
  std::fprintf(stderr, "usage: fetch_bench URL --out FILE [--connections N] [--limit BYTES_PER_S]\n");
  return 2;
}

std::string chain(const Error &e) {
  std::string s = e.message;
  for (auto c = e.cause; c; c = c->cause)
    s += ": " + c->message;
  return s;
}

} // namespace

int main(int argc, char **argv) {
  std::string url, out;
  std::uint32_t connections = 32;
  std::uint64_t limit = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (a == "--connections" && i + 1 < argc)
      connections = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "--limit" && i + 1 < argc)
      limit = std::strtoull(argv[++i], nullptr, 10);
    else if (url.empty() && a.rfind("--", 0) != 0)
      url = a;
    else
      return usage();
  }
  if (url.empty() || out.empty())
    return usage();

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
