/*
 * Converts a download record's enums and times to text and back, and mends records after loading.
 * The word lookups go both ways through shared word tables, where a word's index is the enum
 * value. parse_rfc3339 steps through the text with DateScanner, checking shape first and ranges
 * afterwards; format_rfc3339 writes a form that it accepts for the years 1678 to 2261.
 * repair_loaded_records judges both segment lists of a record with segments_consistent and changes
 * the records in place.
 */
#include "download_record.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

namespace yorv::engine {

// The array's size is download_record_field_count: one name too many does not compile, but one too
// few leaves an empty key at the end without a complaint.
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

// A value beyond the table gives the first word instead of reading past the end; a negative one
// becomes huge in the cast and is caught too.
std::string_view download_kind_word(DownloadKind kind) {
  auto i = static_cast<std::size_t>(kind);
  return i < download_kind_words.size() ? download_kind_words[i] : download_kind_words[0];
}

std::string_view download_status_word(DownloadStatus status) {
  auto i = static_cast<std::size_t>(status);
  return i < download_status_words.size() ? download_status_words[i] : download_status_words[0];
}

// The match is exact, including case. The index found becomes the enum value, so the table must
// keep the enum's order.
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
  return std::nullopt;
}

// ---- date-times ----

std::string format_rfc3339(DateTime t) {
  using namespace std::chrono;
  // floor rounds towards the past, which keeps the time of day non-negative before 1970: one
  // second before the epoch becomes 1969-12-31 plus 86399 s, so 23:59:59.
  const sys_days day = floor<days>(t);
  const year_month_day ymd(day);
  const nanoseconds in_day = t - day;
  const auto secs = duration_cast<seconds>(in_day).count();
  const auto nanos = (in_day - seconds(secs)).count();
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                 static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                 secs / 3600, secs / 60 % 60, secs % 60);
  // The fraction takes the shortest of 3, 6 or 9 digits that loses nothing: 500000000 ns gives
  // ".500", 120000 ns gives ".000120", and 1500 ns needs ".000001500". Whole seconds get no
  // fraction.
  if (nanos != 0) {
    if (nanos % 1000000 == 0)
      text += fmt::format(".{:03}", nanos / 1000000);
    else if (nanos % 1000 == 0)
      text += fmt::format(".{:06}", nanos / 1000);
    else
      text += fmt::format(".{:09}", nanos);
  }
  text += 'Z';
  return text;
}

namespace {

// A cursor over a text it views but does not own, so the text must outlive it. A failed read stops
// at the character that did not fit.
class DateScanner {
public:
  explicit DateScanner(std::string_view text) : text_(text) {}

  bool at_end() const { return i_ >= text_.size(); }
  // The '\0' at the end matches no expected character, so callers can compare without an end check
  // of their own.
  char peek() const { return at_end() ? '\0' : text_[i_]; }
  void skip() { ++i_; }
  // The clamp matters because skip() checks no bound and substr throws when the start lies past
  // the end.
  std::string_view rest() const { return text_.substr(std::min(i_, text_.size())); }

  // Exactly `count` decimal digits.
  Result<int> digits(int count) {
    int value = 0;
    for (int k = 0; k < count; ++k) {
      if (at_end())
        return fail("premature end of input", ErrorKind::Parse);
      char c = text_[i_];
      if (c < '0' || c > '9')
        return fail("input contains invalid characters", ErrorKind::Parse);
      value = value * 10 + (c - '0');
      ++i_;
    }
    return value;
  }

  Status literal(char expected) {
    if (at_end())
      return fail("premature end of input", ErrorKind::Parse);
    if (text_[i_] != expected)
      return fail("input contains invalid characters", ErrorKind::Parse);
    ++i_;
    return {};
  }

private:
  std::string_view text_;
  std::size_t i_ = 0;
};

// Folds only A to Z, so the result does not depend on the locale.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

} // namespace

// The result is in UTC: "2024-01-01T00:30:00+01:00" gives 2023-12-31T23:30:00Z. The first part
// that does not fit ends the parse with its error.
Result<DateTime> parse_rfc3339(std::string_view text) {
  using namespace std::chrono;
  DateScanner s(text);
// Both macros return from the enclosing function on failure. YORV_TRY also declares two variables
// in the current scope, so it needs a new name each time and cannot be the body of an if without
// braces.
#define YORV_TRY(var, expr)                                                                                  \
  auto var##_r = (expr);                                                                                     \
  if (!var##_r)                                                                                              \
    return fail(var##_r.error());                                                                            \
  auto var = *var##_r;
#define YORV_LIT(ch)                                                                                         \
  if (auto lit = s.literal(ch); !lit)                                                                        \
    return fail(lit.error());

  YORV_TRY(y, s.digits(4));
  YORV_LIT('-');
  YORV_TRY(mo, s.digits(2));
  YORV_LIT('-');
  YORV_TRY(d, s.digits(2));
  if (s.at_end())
    return fail("premature end of input", ErrorKind::Parse);
  if (char sep = s.peek(); sep == 'T' || sep == 't' || sep == ' ')
    s.skip();
  else
    return fail("input contains invalid characters", ErrorKind::Parse);
  YORV_TRY(h, s.digits(2));
  YORV_LIT(':');
  YORV_TRY(mi, s.digits(2));
  YORV_LIT(':');
  YORV_TRY(sec, s.digits(2));
  std::int64_t nanos = 0;
  if (s.peek() == '.') {
    s.skip();
    int count = 0;
    // The scale is the worth of the next digit in nanoseconds: ".25" adds 2 * 100000000 and 5 *
    // 10000000, giving 250000000. Digits after the ninth are read but dropped, so the value is cut
    // off, not rounded.
    std::int64_t scale = 100000000;
    while (!s.at_end() && s.peek() >= '0' && s.peek() <= '9') {
      if (count < 9) {
        nanos += (s.peek() - '0') * scale;
        scale /= 10;
      }
      ++count;
      s.skip();
    }
    // A dot must be followed by at least one digit.
    if (count == 0)
      return fail(s.at_end() ? "premature end of input" : "input contains invalid characters",
                  ErrorKind::Parse);
  }
  // The offset is required; a text that ends after the seconds is refused rather than taken as UTC
  // or local time.
  std::int64_t offset_minutes = 0;
  if (s.at_end())
    return fail("premature end of input", ErrorKind::Parse);
  if (char c = s.peek(); c == 'Z' || c == 'z') {
    s.skip();
  } else if (c == '+' || c == '-') {
    s.skip();
    YORV_TRY(oh, s.digits(2));
    YORV_LIT(':');
    YORV_TRY(om, s.digits(2));
    if (oh > 23 || om > 59)
      return fail("input is out of range", ErrorKind::Parse);
    // Minutes ahead of UTC, negative when behind: "-05:30" gives -330. It is subtracted below,
    // which moves such a time forward to UTC.
    offset_minutes = (oh * 60 + om) * (c == '-' ? -1 : 1);
  } else if (ascii_iequals(s.rest().substr(0, 3), "UTC")) {
    for (int k = 0; k < 3; ++k)
      s.skip();
  } else {
    return fail("input contains invalid characters", ErrorKind::Parse);
  }
  if (!s.at_end())
    return fail("trailing input", ErrorKind::Parse);
#undef YORV_TRY
#undef YORV_LIT

  const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  // ok() knows the length of each month, leap years included, so February 30 fails here. Second 60
  // passes in any minute, while hour 24 does not.
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 60)
    return fail("input is out of range", ErrorKind::Parse);
  // Nanoseconds since 1970 in 64 bits reach from 1677 to 2262.
  if (y < 1678 || y > 2261)
    return fail("input is out of range", ErrorKind::Parse);
  // A leap second counts as the start of the next second.
  const std::int64_t secs = static_cast<std::int64_t>(sys_days(ymd).time_since_epoch().count()) * 86400 +
                            h * 3600 + mi * 60 + sec - offset_minutes * 60;
  // The year limits above keep this product within 64 bits, even after an offset of almost a day,
  // so they must be checked before it.
  return DateTime(nanoseconds(secs * 1000000000 + nanos));
}

// ---- segment checks ----

bool segments_consistent(const std::vector<Segment> &segments, std::optional<std::uint64_t> expected_end) {
  // An empty list passes whatever end is expected, as it claims no progress that could be wrong.
  if (segments.empty())
    return true;
  std::uint64_t next = 0;
  for (const Segment &s : segments) {
    // Ranges must start at 0 and follow each other in list order without gap or overlap. As
    // start/pos/end, 0/40/100 then 100/100/250 passes and leaves next at 250; a second start of 90
    // or 110 fails.
    if (s.start != next || s.start > s.pos || s.pos > s.end)
      return false;
    next = s.end;
  }
  // Without an expected end only the chain counts. A last end of the largest 64-bit value is
  // accepted against any expected size.
  if (expected_end && next != *expected_end && next != std::numeric_limits<std::uint64_t>::max())
    return false;
  return true;
}

namespace {

std::uint64_t done_bytes(const std::vector<Segment> &segments) {
  std::uint64_t sum = 0;
  for (const Segment &s : segments)
    sum += s.done_bytes();
  return sum;
}

} // namespace

std::size_t repair_loaded_records(std::vector<DownloadRecord> &records) {
  // The highest id is taken over all records before any is changed, so a newly given id cannot
  // collide with a record further on.
  std::size_t changed = 0;
  std::uint64_t max_id = 0;
  for (const DownloadRecord &r : records)
    max_id = std::max(max_id, r.id);
  std::unordered_set<std::uint64_t> seen;
  for (DownloadRecord &r : records) {
    bool touched = false;
    // The ends stay unset for the other kinds, whose lists are then checked for their chain alone.
    std::optional<std::uint64_t> video_end, audio_end;
    if (r.kind == DownloadKind::Http) {
      video_end = r.total_size;
    } else if (r.kind == DownloadKind::Dash) {
      video_end = r.video_size;
      // The audio stream is what the total leaves after the video: 1000 and 700 give 300. The
      // comparison keeps the unsigned subtraction from wrapping when the total is the smaller.
      if (r.total_size && r.video_size && *r.total_size >= *r.video_size)
        audio_end = *r.total_size - *r.video_size;
    }
    if (!segments_consistent(r.segments, video_end)) {
      r.segments.clear();
      touched = true;
    }
    // The two lists are judged apart, so a bad audio list does not cost the video its progress.
    if (!segments_consistent(r.audio_segments, audio_end)) {
      r.audio_segments.clear();
      touched = true;
    }
    // Dropped segments no longer count, so the figure is summed again from what is left; an Http
    // record that lost its list goes to 0. This comes before the id step, so a new id alone leaves
    // the figure as it was. Hls records keep theirs.
    if (touched && r.kind != DownloadKind::Hls)
      r.downloaded = done_bytes(r.segments) + done_bytes(r.audio_segments);
    // The first holder of an id keeps it and later ones get fresh ids: 3, 5, 3 becomes 3, 5, 6.
    // With the highest id already at the 64-bit limit, a duplicate keeps its id, since counting on
    // would wrap to 0.
    if (!seen.insert(r.id).second && max_id < std::numeric_limits<std::uint64_t>::max()) {
      r.id = ++max_id;
      seen.insert(r.id);
      touched = true;
    }
    // Counts records, not repairs: one with a cleared list and a new id adds 1.
    if (touched)
      ++changed;
  }
  return changed;
}

} // namespace yorv::engine
