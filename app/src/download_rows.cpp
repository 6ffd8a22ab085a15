/*
 * Turns the engine's record of a download into the texts and numbers of one list row.
 * build_download_row does the assembly and calls the smaller functions here for progress, file
 * kind, times and status group. For a failed download, error_category sorts the raw error text
 * into a category whose title and cause fill the row. Nothing is kept between calls except
 * constant tables, and their English texts are translated at each call, so a row built after a
 * change of language comes out in the new one.
 */
#include "download_rows.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

#include <fmt/format.h>

#include "i18n.h"
#include "size_text.h"
#include "text_util.h"

namespace yorv::app {

namespace eng = yorv::engine;

namespace {

// Holds the English texts, which are also the keys for tr(). Text added here needs matching
// translations, or it may show untranslated.
struct Category {
  std::string_view title, cause, advice;
};

FailureCategory translated(const Category &c) {
  return {tr(c.title), tr(c.cause), tr(c.advice)};
}

constexpr Category access_denied{"Access denied", "The server denied access",
                                 "Check the link, sign-in or access permissions, then retry."};
constexpr Category not_found{"Not found", "The file was not found",
                             "Check that the address is current and points to a file, then retry."};
constexpr Category rate_limited{"Rate limited", "The server is temporarily limiting requests",
                                "Wait a little before retrying, or use a different download address."};
constexpr Category server_error{"Server error", "The server reported an error",
                                "The server may be temporarily unavailable. Retry in a little while."};
constexpr Category http_error{"HTTP error", "The server rejected the request",
                              "Check the address and request permissions, then retry."};
constexpr Category other_failure{"Download failed", "The download failed",
                                 "Review the error details, then retry or copy them for support."};

// A keyword group, with the system error numbers that mean the same.
struct KeywordGroup {
  Category category;
  // Must be lower case: they are searched for as plain substrings of the lower-cased error text.
  std::initializer_list<std::string_view> words;
  std::initializer_list<int> os_errors;
};

// Order matters, as the first group that matches wins. "backup timed out" has words of both the
// third and the fourth group and is reported as a network error.
const std::array<KeywordGroup, 4> &keyword_groups() {
  static const std::array<KeywordGroup, 4> groups{{
      {{"Disk full", "The destination disk is full",
        "Free disk space or choose another save location, then retry."},
       {"no space left", "disk full", "not enough space", "there is not enough space"},
       {28 /* ENOSPC */, 122 /* EDQUOT */}},
      {{"No write access", "The app cannot write to the destination",
        "Check folder permissions or choose another save location, then retry."},
       {"permission denied", "access is denied", "access denied", "read-only file system"},
       {13 /* EACCES */, 1 /* EPERM */, 30 /* EROFS */}},
      {{"Network error", "The network connection failed", "Check your internet connection and try again."},
       {"timed out", "timeout", "deadline has elapsed", "connection reset", "connection refused",
        "network is unreachable", "temporary failure in name resolution", "failed to lookup address"},
       {110 /* ETIMEDOUT */, 104 /* ECONNRESET */, 111 /* ECONNREFUSED */, 101 /* ENETUNREACH */,
        113 /* EHOSTUNREACH */, 100 /* ENETDOWN */, 112 /* EHOSTDOWN */}},
      {{"Data damaged", "The saved download data may be damaged",
        "Keep the existing files. Retry only after checking the download details or restoring a validated "
        "backup."},
       {"corrupt", "checksum", "invalid data", "resume data", "backup"},
       {}},
  }};
  return groups;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The whole run of digits that starts at `at`, as a number; none above 65535.
std::optional<int> digit_run(std::string_view text, size_t at) {
  std::uint64_t value = 0;
  size_t i = at;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    // Checked after each digit, so the value cannot overflow however long the run is. "65536"
    // gives none rather than a shortened number.
    if (value > 65535)
      return std::nullopt;
  }
  // No digit at `at`, or `at` is the end of the text.
  if (i == at)
    return std::nullopt;
  return static_cast<int>(value);
}

// Finds an HTTP error status in lower-cased text. For each marker it takes the first occurrence
// and reads the next number after it; one outside 400 to 599 only moves on to the next marker. In
// "http status 200, status code 404" the first marker gives 200, which is rejected, and the second
// gives 404.
std::optional<int> http_failure_code(std::string_view lower) {
  static constexpr std::array<std::string_view, 6> markers{"http status", "status code", "http/1.1 ",
                                                           "http/2 ",     "http ",       "status:"};
  for (std::string_view marker : markers) {
    const size_t at = lower.find(marker);
    if (at == std::string_view::npos)
      continue;
    size_t d = at + marker.size();
    // Skips what stands between marker and number, such as the ": " in "http status: 404". If no
    // digit follows, digit_run returns none.
    while (d < lower.size() && !is_digit(lower[d]))
      ++d;
    const auto code = digit_run(lower, d);
    if (code && *code >= 400 && *code <= 599)
      return code;
  }
  return std::nullopt;
}

// Every number written as "os error N" in the text.
std::vector<int> os_error_numbers(std::string_view lower) {
  std::vector<int> numbers;
  constexpr std::string_view marker = "os error ";
  // "permission denied (os error 13)" gives 13. A marker without digits after it, or with a number
  // above 65535, adds nothing.
  for (size_t at = lower.find(marker); at != std::string_view::npos; at = lower.find(marker, at + 1))
    if (auto n = digit_run(lower, at + marker.size()))
      numbers.push_back(*n);
  return numbers;
}

std::string size_text(std::uint64_t bytes) {
  return eng::format_size(bytes);
}

// The states in which a row may show a speed; status_group puts the same three into group 1, so
// keep the two in step.
bool is_active(eng::DownloadStatus s) {
  return s == eng::DownloadStatus::Connecting || s == eng::DownloadStatus::Downloading ||
         s == eng::DownloadStatus::Assembling;
}

QString q(const std::string &s) {
  return QString::fromStdString(s);
}

} // namespace

// An HTTP status is decisive and is tried before the keywords. "http status 403: access denied"
// thus becomes "Access denied" by the server, although "access denied" is also a keyword of the
// local "No write access" group.
FailureCategory error_category(std::string_view error_text) {
  const std::string lower = eng::ascii_lower(error_text);
  if (const auto code = http_failure_code(lower)) {
    if (*code == 401 || *code == 403)
      return translated(access_denied);
    if (*code == 404)
      return translated(not_found);
    if (*code == 429)
      return translated(rate_limited);
    if (*code >= 500)
      return translated(server_error);
    // What remains are the other codes from 400 to 499, for example 410.
    return translated(http_error);
  }
  // System messages may be worded differently or translated while the number stays the same, so
  // "os error 28" alone is enough for "Disk full".
  const std::vector<int> numbers = os_error_numbers(lower);
  for (const KeywordGroup &group : keyword_groups()) {
    const bool word = std::any_of(group.words.begin(), group.words.end(),
                                  [&](std::string_view w) { return lower.find(w) != std::string::npos; });
    const bool number = std::any_of(numbers.begin(), numbers.end(), [&](int n) {
      return std::find(group.os_errors.begin(), group.os_errors.end(), n) != group.os_errors.end();
    });
    if (word || number)
      return translated(group.category);
  }
  return translated(other_failure);
}

std::string file_category_key(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  // No usable extension: "README" has no dot, ".profile" has only the leading one, and "file." has
  // nothing after it.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == file_name.size())
    return "general";
  // Only the part after the last dot counts, without regard to case: "backup.tar.GZ" is looked up
  // as "gz" and gives "archive".
  const std::string ext = eng::ascii_lower(file_name.substr(dot + 1));
  struct Kind {
    std::string_view key;
    std::initializer_list<std::string_view> exts;
  };
  // Extensions are written in lower case and without the dot, to match `ext`. A key added here
  // must also be known to whatever uses the row's `kind`.
  static const std::array<Kind, 12> kinds{{
      {"video", {"ts",  "rm",  "mp4", "mkv", "avi", "mov", "wmv", "flv",  "m4v",  "3gp",  "mpg",  "vob",
                 "ogv", "asf", "m2v", "mpe", "mts", "f4v", "mxf", "webm", "mpeg", "rmvb", "m2ts", "divx"}},
      {"archive",
       {"7z", "gz", "xz", "zip", "rar", "tar", "tgz", "bz2", "zst", "cab", "arj", "lzh", "torrent"}},
      {"text", {"md", "txt", "log", "xml", "json"}},
      {"audio", {"mp3", "wav", "aac", "ogg", "m4a", "wma", "mid", "mka", "flac", "opus"}},
      {"disc", {"iso", "img", "dmg"}},
      {"pdf", {"pdf"}},
      {"doc", {"doc", "odt", "rtf", "docx", "epub"}},
      {"sheet", {"xls", "csv", "ods", "xlsx"}},
      {"slides", {"ppt", "odp", "pps", "pptx"}},
      {"exe", {"exe", "msi", "bat", "jar", "deb", "rpm", "msix", "appx"}},
      {"apk", {"apk", "xapk"}},
      {"image", {"jpg", "png", "gif", "bmp", "svg", "tif", "ico", "psd", "jpeg", "webp", "tiff", "heic"}},
  }};
  for (const Kind &kind : kinds)
    if (std::find(kind.exts.begin(), kind.exts.end(), ext) != kind.exts.end())
      return std::string(kind.key);
  return "general";
}

// Shows the two largest units and drops the rest: 3725 gives "1h 02m", 125 gives "2m 05s", and 45
// gives "45s". Hours are not turned into days, so 90000 gives "25h 00m".
std::string time_left_text(std::uint64_t s) {
  if (s >= 3600)
    return fmt::format("{}h {:02}m", s / 3600, (s % 3600) / 60);
  if (s >= 60)
    return fmt::format("{}m {:02}s", s / 60, s % 60);
  return fmt::format("{}s", s);
}

std::string format_timestamp(const eng::DateTime &at) {
  // to_time_t takes only the system clock's own duration, hence the cast.
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(at));
  std::tm local{};
  // localtime_r fills the caller's struct instead of a shared static one. If the time cannot be
  // converted, the text is empty.
  if (!localtime_r(&t, &local))
    return {};
  // tm counts years from 1900 and months from 0, so 124 and 0 are written as 2024 and 01. Seconds
  // are left out.
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min);
}

// The group number becomes the row's `status_class`. The switch has no default, so compilers can
// warn about a status added without a group; the return after it covers values outside the enum.
int status_group(eng::DownloadStatus status) {
  switch (status) {
  case eng::DownloadStatus::Queued:
    return 0;
  case eng::DownloadStatus::Connecting:
  case eng::DownloadStatus::Downloading:
  case eng::DownloadStatus::Assembling:
    return 1;
  case eng::DownloadStatus::Paused:
    return 2;
  case eng::DownloadStatus::Completed:
    return 3;
  case eng::DownloadStatus::Failed:
    return 4;
  }
  return 0;
}

// Share done, from 0 to 1, by the best measure there is. Bytes come first: 300 of 1200 gives 0.25.
// Without a usable total, parts count: 7 of 20 gives 0.35. With neither it is 0.
float download_progress(const eng::DownloadView &v) {
  // Comes first so that a finished download without a known size still shows as full.
  if (v.status == eng::DownloadStatus::Completed)
    return 1.0f;
  if (v.total_size && *v.total_size > 0)
    return static_cast<float>(
        std::min(1.0, static_cast<double>(v.downloaded) / static_cast<double>(*v.total_size)));
  if (v.parts_total > 0)
    return static_cast<float>(static_cast<double>(v.parts_done) / static_cast<double>(v.parts_total));
  return 0.0f;
}

ui::DownloadRowData build_download_row(const eng::DownloadView &v) {
  ui::DownloadRowData row;
  const float progress = download_progress(v);
  // The same test as in download_progress, so a percentage is shown only when it comes from bytes,
  // not from parts. A total of 0 counts as unknown.
  const bool known_total = v.total_size.has_value() && *v.total_size > 0;
  const std::string percent = fmt::format("{:.2f}%", 100.0 * static_cast<double>(progress));

  std::string status;
  switch (v.status) {
  case eng::DownloadStatus::Queued:
    status = tr("Queued");
    break;
  case eng::DownloadStatus::Connecting:
    status = tr("Connecting…");
    break;
  case eng::DownloadStatus::Downloading:
    // The most telling text available: "25.00%" with a total, "7/20 parts" with only a part count,
    // and otherwise the bytes so far.
    if (known_total)
      status = percent;
    else if (v.parts_total > 0)
      status = tr_fmt("{}/{} parts", v.parts_done, v.parts_total);
    else
      status = size_text(v.downloaded);
    break;
  case eng::DownloadStatus::Assembling:
    status = tr("Merging…");
    break;
  case eng::DownloadStatus::Paused:
    // Without a total the status text stays empty; `status_class` still marks the row as paused.
    if (known_total)
      status = percent;
    break;
  case eng::DownloadStatus::Completed:
    status = tr("Complete");
    break;
  case eng::DownloadStatus::Failed:
    // Title here and cause below come from the same category. The fallbacks repeat the texts of
    // `other_failure`, so change them together.
    status = v.error ? error_category(*v.error).title : tr("Download failed");
    break;
  }

  std::string desc;
  // A failure's cause takes precedence over the download's own description.
  if (v.status == eng::DownloadStatus::Failed) {
    desc = v.error ? error_category(*v.error).cause : tr("The download failed");
  } else if (v.description) {
    desc = *v.description;
  } else {
    const std::string c = tr(v.category);
    switch (v.kind) {
    case eng::DownloadKind::Http:
      desc = c;
      break;
    case eng::DownloadKind::Hls:
      desc = tr_fmt("{}: stream", c);
      break;
    case eng::DownloadKind::Dash:
      desc = tr_fmt("{}: video + audio", c);
      break;
    case eng::DownloadKind::Torrent:
      desc = tr_fmt("{}: BitTorrent", c);
      break;
    }
  }

  std::string kind = file_category_key(v.file_name);
  // A torrent's name may be a folder or lack a known extension; it is then shown as video instead
  // of general.
  if (v.kind == eng::DownloadKind::Torrent && kind == "general")
    kind = "video";

  std::string size;
  // Unlike `known_total`, this accepts a total of 0 and shows it. With no total it gives the bytes
  // so far, or nothing before the first byte.
  if (v.total_size)
    size = size_text(*v.total_size);
  else if (v.downloaded > 0)
    size = size_text(v.downloaded);

  std::string speed;
  // Outside the active states the field stays empty, whatever `speed` still holds.
  if (is_active(v.status) && v.speed > 0.0)
    speed = eng::format_speed(v.speed);

  std::string save_to;
  // A torrent gives its whole path, other kinds the folder: "/d/a.zip" gives "/d", and a bare
  // "a.zip" leaves the field empty.
  if (v.kind == eng::DownloadKind::Torrent)
    save_to = v.path.string();
  else if (v.path.has_parent_path())
    save_to = v.path.parent_path().string();

  std::string torrent;
  if (v.kind == eng::DownloadKind::Torrent) {
    torrent = tr_fmt("{} peers · ↑{}/s · {} uploaded", v.peers, size_text(v.torrent_upload_speed),
                     size_text(v.torrent_uploaded));
  }

  const std::string referer = v.headers.referer.value_or("");
  row.added = q(format_timestamp(v.added_at));
  // The stored name goes in untranslated; only the description uses the translated one.
  row.category = q(v.category);
  row.description = q(desc);
  row.eta = v.time_left ? q(time_left_text(*v.time_left)) : QString();
  row.id = static_cast<qint64>(v.id);
  row.kind = q(kind);
  // Falls back from the finish to the last try and then to the time of adding, so a download not
  // yet tried shows when it was added.
  row.last_try = q(format_timestamp(v.finished_at ? *v.finished_at : v.last_try ? *v.last_try : v.added_at));
  row.name = q(v.file_name);
  // The page address if there is one, otherwise the referer, which may be empty.
  row.parent = q(v.page ? *v.page : referer);
  row.progress = progress;
  // Queue 0 is shown as "0"; only a download without a queue leaves the field empty.
  row.q = v.queue ? QString::number(*v.queue) : QString();
  row.referer = q(referer);
  row.save_to = q(save_to);
  row.size = q(size);
  row.speed = q(speed);
  row.status_class = status_group(v.status);
  row.status = q(status);
  row.torrent = q(torrent);
  return row;
}

} // namespace yorv::app
