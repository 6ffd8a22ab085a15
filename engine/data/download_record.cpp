/*
 * Maps download kinds and statuses to their stored words and back, and repairs records after
 * loading. The repair puts each segment list in file order, drops a list that does not cover its
 * stream without gaps, recounts the downloaded bytes where a list changed, and gives repeated ids
 * new values. The checks build on each other: the consistency test assumes sorted segments, and
 * the recount assumes that bad lists are already gone.
 */
#include "download_record.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace yorv::engine {

// A std::array accepts fewer initializers than its size and leaves the rest empty, so raising the
// field count without adding a key here still compiles and yields an empty key.
const std::array<std::string_view, download_record_field_count> download_record_keys = {"id",
                                                                                        "url",
                                                                                        "final_url",
                                                                                        "file_name",
                                                                                        "save_dir",
                                                                                        "torrent_folder",
                                                                                        "kind",
                                                                                        "total_size",
                                                                                        "resumable",
                                                                                        "segments",
                                                                                        "audio_url",
                                                                                        "audio_segments",
                                                                                        "video_size",
                                                                                        "source_page",
                                                                                        "source_key",
                                                                                        "queue",
                                                                                        "auto_name",
                                                                                        "description",
                                                                                        "speed_limit_kb",
                                                                                        "on_complete",
                                                                                        "downloaded",
                                                                                        "parts_total",
                                                                                        "parts_done",
                                                                                        "status",
                                                                                        "error",
                                                                                        "headers",
                                                                                        "connections",
                                                                                        "category",
                                                                                        "added_at",
                                                                                        "finished_at",
                                                                                        "temp_dir",
                                                                                        "queue_pos",
                                                                                        "last_try",
                                                                                        "server_time",
                                                                                        "etag",
                                                                                        "audio_server_time",
                                                                                        "audio_etag",
                                                                                        "retry_count",
                                                                                        "pick_quality",
                                                                                        "checksum",
                                                                                        "work_stem"};

std::string_view download_kind_word(DownloadKind kind) {
  auto i = static_cast<std::size_t>(kind);
  // A value outside the table, even a negative one, becomes a large index and falls back to the
  // first word instead of reading past the end.
  return i < download_kind_words.size() ? download_kind_words[i] : download_kind_words[0];
}

std::string_view download_status_word(DownloadStatus status) {
  auto i = static_cast<std::size_t>(status);
  return i < download_status_words.size() ? download_status_words[i] : download_status_words[0];
}

// The index found is cast straight to the enum, so the word table must keep the order of the
// enumerators.
std::optional<DownloadKind> download_kind_from_word(std::string_view word) {
  for (std::size_t i = 0; i < download_kind_words.size(); ++i)
    if (download_kind_words[i] == word)
      return static_cast<DownloadKind>(i);
  return std::nullopt;
}

std::optional<DownloadStatus> download_status_from_word(std::string_view word) {
  for (std::size_t i = 0; i < download_status_words.size(); ++i)
    if (download_status_words[i] == word)
      return static_cast<DownloadStatus>(i);
  // Unlike the way out, which falls back to the first word, an unknown word gives no value here
  // and leaves the choice to the caller.
  return std::nullopt;
}

// ---- segment checks ----

bool segments_consistent(const std::vector<Segment> &segments, std::optional<std::uint64_t> expected_end) {
  // No segments means nothing to contradict, whatever end is expected.
  if (segments.empty())
    return true;
  // `next` is where the following segment must start. Segments 0 to 100 and 100 to 250 move it
  // from 0 to 100 to 250, which must then equal the expected end; a second segment starting at 90
  // or 110 would fail as an overlap or a gap.
  std::uint64_t next = 0;
  for (const Segment &s : segments) {
    if (s.start != next || s.start > s.pos || s.pos > s.end)
      return false;
    next = s.end;
  }
  // A last end of the largest 64-bit value passes against any expected end.
  if (expected_end && next != *expected_end && next != std::numeric_limits<std::uint64_t>::max())
    return false;
  return true;
}

namespace {

// The end breaks ties so that an empty segment comes before a longer one at the same start: 100 to
// 100, then 100 to 200 passes the consistency check, while the reverse order fails it.
bool file_order(const Segment &a, const Segment &b) {
  return a.start != b.start ? a.start < b.start : a.end < b.end;
}

} // namespace

void sort_segments(std::vector<Segment> &segments) {
  std::stable_sort(segments.begin(), segments.end(), file_order);
}

namespace {

std::uint64_t done_bytes(const std::vector<Segment> &segments) {
  std::uint64_t sum = 0;
  for (const Segment &s : segments)
    sum += s.done_bytes();
  return sum;
}

} // namespace

// Returns how many records were changed, each counted once however many repairs it needed.
std::size_t repair_loaded_records(std::vector<DownloadRecord> &records) {
  std::size_t changed = 0;
  std::uint64_t max_id = 0;
  // The highest id is found over all records beforehand, so a new id cannot collide with a record
  // further down the list.
  for (const DownloadRecord &r : records)
    max_id = std::max(max_id, r.id);
  std::unordered_set<std::uint64_t> seen;
  for (DownloadRecord &r : records) {
    bool touched = false;
    // An end left unset means the list is checked only for its start at 0, its gaps and its
    // positions, not for its length.
    std::optional<std::uint64_t> video_end, audio_end;
    if (r.kind == DownloadKind::Http) {
      video_end = r.total_size;
    } else if (r.kind == DownloadKind::Dash) {
      video_end = r.video_size;
      // A total of 1000 with 700 of video leaves 300 for the audio. A total below the video size
      // would wrap around in unsigned arithmetic, so the audio end then stays unset.
      if (r.total_size && r.video_size && *r.total_size >= *r.video_size)
        audio_end = *r.total_size - *r.video_size;
    }
    for (auto *list : {&r.segments, &r.audio_segments}) {
      if (!std::is_sorted(list->begin(), list->end(), file_order)) {
        sort_segments(*list);
        touched = true;
      }
    }
    // A broken list is dropped whole, but the other stream's list is kept if it passes its own
    // check.
    if (!segments_consistent(r.segments, video_end)) {
      r.segments.clear();
      touched = true;
    }
    if (!segments_consistent(r.audio_segments, audio_end)) {
      r.audio_segments.clear();
      touched = true;
    }
    // Counted from the lists that survived, so it is 0 when both were dropped. Hls records keep
    // their stored count, and so does a record that only gets a new id below.
    if (touched && r.kind != DownloadKind::Hls)
      r.downloaded = done_bytes(r.segments) + done_bytes(r.audio_segments);
    // The first record with an id keeps it: ids 3, 5, 3 become 3, 5, 6. When the highest id is
    // already the largest 64-bit value, adding one would wrap to 0, so the duplicate is left as it
    // is.
    if (!seen.insert(r.id).second && max_id < std::numeric_limits<std::uint64_t>::max()) {
      r.id = ++max_id;
      seen.insert(r.id);
      touched = true;
    }
    if (touched)
      ++changed;
  }
  return changed;
}

} // namespace yorv::engine
