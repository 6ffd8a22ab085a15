#pragma once
// Fetching and updating the external tools: the maintenance pass that downloads the video downloader when
// no copy is installed and runs its self-update at most once in 20 hours, and installs or replaces the media
// converter from its builds' latest release. A downloaded file is taken only when its SHA-256 matches the
// checksum file published with the same release, and only over HTTPS.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

#include "cancel.h"
#include "error.h"
#include "http_client.h"
#include "runtime.h"
#include "settings.h"

namespace re2 {
class RE2;
}

namespace yorv::engine {

// Where the pass looks for releases; tests point these at servers of their own.
struct ToolSources {
  std::string ytdlp_url;           // the video downloader's latest release file
  std::string ytdlp_checksums_url; // the checksum file of the same release
  std::string ffmpeg_release_url;  // the media converter builds' latest-release record (JSON)
  // Accepted addresses of the converter's archive and checksum file begin with this.
  std::string download_origin;
  std::string ffmpeg_checksums_name = "checksums.sha256";
  HttpTimeouts timeouts{};
  std::chrono::milliseconds small_file_limit{60000}; // release record and checksum files, head and body
  std::chrono::seconds tool_run_limit{600};          // a self-update or an unpacking
};

ToolSources builtin_tool_sources();

// One maintenance pass's inputs.
struct ToolsPass {
  SharedHttpClient client;
  std::filesystem::path data_folder;
  ToolSources sources = builtin_tool_sources();
  asio::thread_pool *blocking = nullptr; // tool runs and the unpacking; required
  CancelToken token;
};

inline constexpr std::string_view tools_user_agent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0 "
    "Safari/537.36";
inline constexpr std::string_view ytdlp_marker_name = "yt-dlp-updated";
inline constexpr std::string_view ffmpeg_marker_name = "ffmpeg-checked";
inline constexpr std::string_view ffmpeg_version_file = "ffmpeg-version.txt";

// Downloads `url` into "<target>.download" and puts it in the place of `target`. A body of 1023 bytes or
// less, a body whose SHA-256 is not `sha256` (lower-case hex), or an answer from a plain-HTTP address is
// refused and its work file removed; an executable gets mode 0755 once checked.
asio::awaitable<Status> download_to_file(const ToolsPass &pass, std::string url, std::filesystem::path target,
                                         std::string sha256, bool executable);

// The digest a checksum file ("<hex>  <name>" or "<hex> *<name>" lines) gives for `name`, in lower case.
std::optional<std::string> checksum_for(std::string_view sums, std::string_view name);

// The assets of a release record; the JSON reader's message when it is not one.
Result<std::vector<GhAsset>> read_release_assets(std::string_view json_text);

// The version numbers of a build whose name matches the build-name pattern (its first group, split at ".").
std::optional<std::vector<uint64_t>> match_ffmpeg_asset_name(const re2::RE2 &pattern, const GhAsset &asset);
// The build to take: the greatest version (the later of equals), else the master build.
std::optional<GhAsset> ffmpeg_asset_regex(const std::vector<GhAsset> &assets);

// The video downloader's step of the pass: download when no copy is installed, else the self-update when
// its marker is not fresh.
asio::awaitable<Status> fetch_video_downloader(const ToolsPass &pass);
// The media converter's step: install the release's build when it is not the one installed.
asio::awaitable<Status> fetch_ffmpeg(const ToolsPass &pass);

// One maintenance pass: both steps (failures discarded), then the old copies are removed. Waits for a pass
// or a user's self-update that is running.
asio::awaitable<void> update_tools(ToolsPass pass);

// The user's check: the self-update of the located video downloader, on the calling thread (never the UI's
// or the runtime's); the last non-blank line of its output, or a failure with it. Waits for a running pass.
Result<std::string> update_video_downloader(const std::vector<std::filesystem::path> &dirs,
                                            std::chrono::seconds limit = std::chrono::seconds(600));

// The message of a self-update: the last line of output then error output that holds more than white space,
// trimmed; "done" when there is none.
std::string tool_update_message(std::string_view out, std::string_view err);

// The maintenance task: a pass 20 seconds after it starts, then 6 hours after each pass ended; it ends when
// `stop` is cancelled (at exit, also in the middle of a pass).
void spawn_tools_task(Runtime &runtime, SharedHttpClient client, std::filesystem::path data_folder,
                      ToolSources sources, CancelToken stop);

// A pass started at once (the menu's check), after the converter's marker is removed so that its step asks
// for the release.
void start_tools_pass_now(Runtime &runtime, SharedHttpClient client, std::filesystem::path data_folder,
                          ToolSources sources, CancelToken stop);

} // namespace yorv::engine
