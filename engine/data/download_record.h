#pragma once
// The persisted description of one download, its request data and byte ranges, and the checks applied to
// them when a list is loaded. Their JSON form is in record_writer.h and record_reader.h.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "after_done.h"
#include "error.h"
#include "json_map.h"

namespace yorv::engine {

// An instant in UTC with nanosecond precision, inside the kept range (rfc3339.h); stored as RFC 3339 text
// with "Z".
using DateTime = JsonTimestamp;

inline DateTime utc_now() {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

// One byte range of a download; end is exclusive.
struct Segment {
  std::uint64_t start = 0;
  std::uint64_t pos = 0;
  std::uint64_t end = 0;
  bool active = false; // a worker is transferring this range; run time only, never stored

  bool finished() const { return pos == end; }
  std::uint64_t done_bytes() const { return pos > start ? pos - start : 0; }
  bool operator==(const Segment &) const = default;

  static constexpr std::string_view json_name = "Segment";
  template <class Self, class F> static void json_fields(Self &self, F &&field) {
    field("start", self.start, JsonReq::Required);
    field("pos", self.pos, JsonReq::Required);
    field("end", self.end, JsonReq::Required);
  }
};

using HeaderPair = std::pair<std::string, std::string>;

struct RequestHeaders {
  std::optional<std::string> referer;
  std::optional<std::string> cookies; // plain in memory, protected on disk
  std::optional<std::string> user_agent;
  std::vector<HeaderPair> extra;
  std::optional<std::pair<std::string, std::string>> auth; // (user, password); the password protected on disk
  // Stored secrets that could not be opened (the key missing, damaged or another one): never used, and
  // written back as they were stored while no plain value takes their place.
  std::optional<std::string> sealed_cookies;
  std::optional<std::pair<std::string, std::string>> sealed_auth; // (user, stored password)

  bool operator==(const RequestHeaders &) const = default;
};

enum class DownloadKind { Http = 0, Hls = 1, Dash = 2, Torrent = 3 };

enum class DownloadStatus {
  Queued = 0,
  Connecting = 1,
  Downloading = 2,
  Assembling = 3,
  Paused = 4,
  Completed = 5,
  Failed = 6,
};

inline constexpr std::array<std::string_view, 4> download_kind_words = {"Http", "Hls", "Dash", "Torrent"};
inline constexpr std::array<std::string_view, 7> download_status_words = {
    "Queued", "Connecting", "Downloading", "Assembling", "Paused", "Completed", "Failed"};

std::string_view download_kind_word(DownloadKind kind);
std::string_view download_status_word(DownloadStatus status);
std::optional<DownloadKind> download_kind_from_word(std::string_view word);
std::optional<DownloadStatus> download_status_from_word(std::string_view word);

// Fields in their stored order; the key of each is its name.
struct DownloadRecord {
  std::uint64_t id = 0;
  std::string url;
  std::optional<std::string> final_url;
  std::string file_name;
  std::filesystem::path save_dir;
  std::optional<std::string> torrent_folder;
  DownloadKind kind = DownloadKind::Http;
  std::optional<std::uint64_t> total_size;
  bool resumable = false;
  std::vector<Segment> segments;
  std::optional<std::string> audio_url;
  std::vector<Segment> audio_segments;
  std::optional<std::uint64_t> video_size;
  std::optional<std::string> source_page;
  std::optional<std::string> source_key;
  std::optional<std::uint64_t> queue;
  bool auto_name = false;
  std::optional<std::string> description;
  std::optional<std::uint64_t> speed_limit_kb;
  AfterDoneAction on_complete = AfterDoneAction::Nothing;
  std::uint64_t downloaded = 0;
  std::uint32_t parts_total = 0;
  std::uint32_t parts_done = 0;
  DownloadStatus status = DownloadStatus::Queued;
  std::optional<std::string> error;
  RequestHeaders headers;
  std::uint32_t connections = 0;
  std::string category;
  DateTime added_at{};
  std::optional<DateTime> finished_at;
  std::optional<std::filesystem::path> temp_dir;
  std::uint64_t queue_pos = 0;
  std::optional<DateTime> last_try;
  std::optional<DateTime> server_time;
  std::optional<std::string> etag;
  std::optional<DateTime> audio_server_time;
  std::optional<std::string> audio_etag;
  std::uint32_t retry_count = 0;
  std::optional<std::string> pick_quality;
  std::optional<std::string> checksum;
  std::optional<std::string> work_stem;

  bool operator==(const DownloadRecord &) const = default;
};

inline constexpr std::size_t download_record_field_count = 41;
extern const std::array<std::string_view, download_record_field_count> download_record_keys;

// Copies that share nothing with their source (every text, path and list is owned by value).
inline RequestHeaders clone_request_headers(const RequestHeaders &headers) {
  return headers;
}
inline DownloadRecord clone_download_record(const DownloadRecord &record) {
  return record;
}

// Segment list checks applied when a list is loaded: sorted, contiguous from 0, start <= pos <= end, and
// ending at the expected size when it is known (the largest u64 value marks a transfer of unknown length).
bool segments_consistent(const std::vector<Segment> &segments, std::optional<std::uint64_t> expected_end);

// Puts ranges in the file's order: by start, an empty range before the one that starts where it lies. A split
// appends its new range at the end of the list; saved and loaded lists are in this order.
void sort_segments(std::vector<Segment> &segments);

// Sorts every segment list, resets those that then fail the checks (the download starts again from zero) and
// gives a fresh id to every record whose id an earlier record already holds. Returns the number of records
// changed.
std::size_t repair_loaded_records(std::vector<DownloadRecord> &records);

} // namespace yorv::engine
