#pragma once
// What every window shows of a download: the failure category of its error, the file-type key of its
// icon, time and date texts, its status group and its progress.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "manager.h"

namespace yorv::app {

// Title, cause and advice for a failed download, already translated.
struct FailureCategory {
  std::string title;
  std::string cause;
  std::string advice;
  bool operator==(const FailureCategory &) const = default;
};

// The failure category of an engine error text: an HTTP status of 400 to 599 after a status
// marker, else the keyword groups (system error numbers are compared as whole numbers).
FailureCategory error_category(std::string_view error_text);

// One of "video", "archive", "text", "audio", "doc", "pdf", "sheet", "slides", "disc", "exe",
// "apk", "image" or "general", from the file name's extension.
std::string file_category_key(std::string_view file_name);

// "9s", "4m 07s", "1h 05m".
std::string time_left_text(std::uint64_t seconds);

// Local date and time, "2026-12-31 15:04".
std::string format_timestamp(const engine::DateTime &at);

// Status group: Queued 0; Connecting, Downloading, Assembling 1; Paused 2; Completed 3; Failed 4.
int status_group(engine::DownloadStatus status);

// The progress fraction 0..1 of a download.
float download_progress(const engine::DownloadView &view);
float download_progress(engine::DownloadStatus status, std::optional<std::uint64_t> total_size,
                        std::uint64_t downloaded, std::uint32_t parts_done, std::uint32_t parts_total);

// The status word of a download in English ("Queued", "Connecting…", "Downloading", "Assembling…",
// "Paused", "Complete", "Error"); the translation table has each.
std::string_view status_word(engine::DownloadStatus status);

// The icon key of a download: the file-type key, with a torrent whose key is "general" shown as video.
std::string complete_icon_kind(const std::string &file_name, engine::DownloadKind kind);

} // namespace yorv::app
