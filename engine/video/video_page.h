#pragma once
// Video pages through the video downloader: the tool's JSON becomes the downloadable choices of the page, the
// choice for a wanted quality, the request headers a choice carries, and the tool run itself (with a second
// run with the browser's cookies when the site wants a signed-in browser).

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "download_record.h"
#include "error.h"

namespace yorv::engine {

struct VideoFormat {
  std::string format_id, language, url, ext, vcodec, acodec, format_note;
  std::vector<std::pair<std::string, std::string>> http_headers;
  uint64_t height = 0, fps = 0, filesize = 0;
  double abr = 0;
  int32_t language_preference = -1;
  bool is_hls = false;
};

struct VideoOption {
  std::string key, label, sub, quality, video_url;
  std::optional<std::string> audio_url;
  std::string ext;
  uint64_t size = 0;
  std::optional<std::string> audio_track;
  std::vector<std::pair<std::string, std::string>> headers;
  bool operator==(const VideoOption &) const = default;
};

struct VideoPageInfo {
  std::string title, site;
  std::vector<VideoOption> options;
  std::string thumbnail, uploader;
  uint64_t duration = 0;
};

struct BrowserCookie {
  std::string domain, name, value, path;
  bool secure = false;
  std::optional<double> expiration_date;
};

std::optional<VideoFormat> parse_ytdlp_format(const nlohmann::json &value);
VideoPageInfo parse_ytdlp_json(const nlohmann::json &doc);
std::string size_text(uint64_t bytes);
std::optional<std::string> audio_track_name(const VideoFormat &format);

uint64_t quality_height(std::string_view quality);
std::optional<VideoOption> select_stream_formats(const std::vector<VideoOption> &options,
                                                 std::string_view wanted);
void filter_extra_headers(RequestHeaders &headers,
                          const std::vector<std::pair<std::string, std::string>> &pairs);

std::string write_cookie_file(const std::vector<BrowserCookie> &cookies);
// The message of a failed tool run, from its error output.
std::string ytdlp_error_line(std::string_view err);

struct VideoToolOptions {
  std::optional<std::filesystem::path> ytdlp; // none: the tool is missing
  const std::atomic<bool> *cancel = nullptr;  // when it turns true the tool is stopped
  std::filesystem::path temp_dir = std::filesystem::temp_directory_path();
  // A page read's tool run that takes longer is stopped (with its children) and fails; none: no limit.
  std::optional<std::chrono::milliseconds> time_limit;
};

// The failure of a tool run stopped at its time limit carries this code.
inline constexpr int tool_timed_out_code = ETIMEDOUT;

Result<nlohmann::json>
run_ytdlp_page_json(const std::filesystem::path &tool, const std::string &page,
                    const std::optional<std::filesystem::path> &cookie_file, const std::atomic<bool> *cancel,
                    std::optional<std::chrono::milliseconds> time_limit = std::nullopt);
Result<VideoPageInfo> grab_video_page(const std::string &page, const std::vector<BrowserCookie> &cookies,
                                      const VideoToolOptions &options);
Result<VideoOption> find_video_option(const std::string &page, std::string_view key,
                                      const VideoToolOptions &options);

// The videos of a playlist page, as the tool lists them without resolving each one.
struct PlaylistVideo {
  std::string url, title;
  uint64_t duration = 0; // whole seconds, 0 when unknown
  bool operator==(const PlaylistVideo &) const = default;
};
struct PlaylistListing {
  std::string title;
  std::vector<PlaylistVideo> videos;
};

// The host of the watch address made from a bare video id.
inline constexpr std::string_view playlist_watch_host = "www.youtube.com";

PlaylistListing parse_playlist_json(const nlohmann::json &doc);
// Blocking: runs the tool once in its flat-playlist mode.
Result<PlaylistListing> list_playlist_videos(const std::string &address, const VideoToolOptions &options);

// The compact "/resolve" reply: members in byte order of their names.
std::string resolve_reply(const Result<VideoPageInfo> &result);

} // namespace yorv::engine
