#pragma once
// Test helpers around the real media tools: making sources and streams with ffmpeg, reading them back with
// ffprobe, and comparing decoded frames.

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.h"
#include "test_support.h"

namespace yorv::test {

inline std::string tool_output(std::vector<std::string> argv) {
  engine::ProcessSpec spec;
  spec.argv = std::move(argv);
  spec.capture_output = true;
  auto r = engine::run_process(spec);
  if (!r || !r->succeeded()) {
    ADD_FAILURE() << "tool failed: " << spec.argv[0] << " " << (r ? r->err : r.error().message);
    return {};
  }
  return r->out;
}

inline bool run_tool(std::vector<std::string> argv) {
  engine::ProcessSpec spec;
  spec.argv = std::move(argv);
  spec.capture_output = true;
  auto r = engine::run_process(spec);
  if (r && !r->succeeded())
    ADD_FAILURE() << r->err;
  return r && r->succeeded();
}

// An 8-second clip: a test picture at 25 frames per second (one key frame a second) and a tone.
inline void make_source(const std::filesystem::path &out, int seconds = 8) {
  ASSERT_TRUE(run_tool({"/usr/bin/ffmpeg",
                        "-hide_banner",
                        "-loglevel",
                        "error",
                        "-y",
                        "-f",
                        "lavfi",
                        "-i",
                        "testsrc2=size=320x240:rate=25",
                        "-f",
                        "lavfi",
                        "-i",
                        "sine=frequency=440:sample_rate=44100",
                        "-t",
                        std::to_string(seconds),
                        "-c:v",
                        "libx264",
                        "-preset",
                        "ultrafast",
                        "-g",
                        "25",
                        "-keyint_min",
                        "25",
                        "-sc_threshold",
                        "0",
                        "-pix_fmt",
                        "yuv420p",
                        "-c:a",
                        "aac",
                        "-b:a",
                        "64k",
                        out.string()}));
}

// The decoded frames of a stream kind ("v" or "a"): one "size md5" line per frame, timestamps left out.
inline std::vector<std::string> decoded_frames(const std::string &input, const std::string &kind) {
  std::string text = tool_output({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-i", input,
                                  "-map", "0:" + kind, "-f", "framemd5", "-"});
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    // stream, dts, pts, duration, size, hash
    std::vector<std::string> f;
    std::istringstream ls(line);
    std::string part;
    while (std::getline(ls, part, ','))
      f.push_back(part);
    if (f.size() == 6)
      out.push_back(f[4] + f[5]);
  }
  return out;
}

// "video,audio" style list of the stream kinds, and the duration in seconds.
inline std::string probe_streams(const std::filesystem::path &file) {
  // Streams of a program are listed twice: keep each index once.
  std::string text = tool_output({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                  "stream=index,codec_type", "-of", "csv=p=0", file.string()});
  std::map<int, std::string> kinds;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    auto comma = line.find(',');
    if (comma != std::string::npos)
      kinds[std::stoi(line.substr(0, comma))] = line.substr(comma + 1);
  }
  std::string out;
  for (const auto &[i, k] : kinds)
    out += (out.empty() ? "" : ",") + k;
  return out;
}

inline double probe_duration(const std::filesystem::path &file) {
  std::string text = tool_output({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "format=duration",
                                  "-of", "csv=p=0", file.string()});
  return text.empty() ? 0.0 : std::stod(text);
}

// A clip, an HLS master playlist of two variants made from it, and two pages whose <video> sources are the
// clip and the playlist ("page.html", "hls.html"), in `r`.
inline bool make_video_pages(const std::filesystem::path &r) {
  make_source(r / "clip.mp4", 3);
  std::filesystem::create_directories(r / "hls");
  if (!run_tool({"/usr/bin/ffmpeg",
                 "-hide_banner",
                 "-loglevel",
                 "error",
                 "-y",
                 "-i",
                 (r / "clip.mp4").string(),
                 "-map",
                 "0:v",
                 "-map",
                 "0:a",
                 "-map",
                 "0:v",
                 "-map",
                 "0:a",
                 "-c:v",
                 "libx264",
                 "-preset",
                 "ultrafast",
                 "-b:v:0",
                 "500k",
                 "-b:v:1",
                 "120k",
                 "-s:v:1",
                 "160x120",
                 "-c:a",
                 "aac",
                 "-f",
                 "hls",
                 "-hls_time",
                 "1",
                 "-hls_playlist_type",
                 "vod",
                 "-master_pl_name",
                 "master.m3u8",
                 "-var_stream_map",
                 "v:0,a:0 v:1,a:1",
                 (r / "hls/v%v.m3u8").string()}))
    return false;
  write_file(r / "page.html", "<html><head><title>Clip page</title></head><body><video controls>"
                              "<source src=\"/clip.mp4\" type=\"video/mp4\"></video></body></html>");
  write_file(r / "hls.html", "<html><head><title>Stream page</title></head><body><video controls>"
                             "<source src=\"/hls/master.m3u8\" type=\"application/x-mpegURL\"></video>"
                             "</body></html>");
  return true;
}

} // namespace yorv::test
