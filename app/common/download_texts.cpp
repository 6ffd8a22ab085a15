/*
 * Turns what the engine reports about a download into short texts, icon keys and numbers for
 * display. An error text is lower-cased once, searched for an HTTP status, then for the keywords
 * and system error numbers of the groups in table order, and ends in a general category if nothing
 * matches. File names are judged by their last extension alone. The functions share nothing but
 * constant tables, so they can be called in any order.
 */
#include "download_texts.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

#include <fmt/format.h>

#include "i18n.h"
#include "text_util.h"

namespace yorv::app {

namespace eng = yorv::engine;

namespace {

// Holds the English texts, which double as the lookup keys for tr. The views point to string
// literals, so a Category can be copied freely.
struct Category {
  std::string_view title, cause, advice;
};

// Translation happens at each call and not when the tables are built, so the tables stay in
// English whatever language is in use.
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
  // The result for the whole group, whether a word or an error number matched.
  Category category;
  // Compared with lower-cased text, so an entry with a capital letter would never match.
  std::initializer_list<std::string_view> words;
  std::initializer_list<int> os_errors;
};

// An initializer_list only refers to its array, so the table is a function-local static and the
// arrays live as long as it does. The order of the groups matters: error_category takes the first
// that matches, so a text with both "permission denied" and "checksum" gives "No write access".
const std::array<KeywordGroup, 4> &keyword_groups() {
  static const std::array<KeywordGroup, 4> groups{{
      {{"Disk full", "The destination disk is full",
        "Free disk space or choose another save location, then retry."},
       {"no space left", "disk full", "not enough space", "there is not enough space",
        "not enough free space"},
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
  // The limit is tested after each digit, so the value never gets past 655359 and a long run of
  // digits cannot overflow it.
  std::uint64_t value = 0;
  size_t i = at;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (value > 65535)
      return std::nullopt;
  }
  // No digit at the start, or a start at the end of the text, gives no number and not 0.
  if (i == at)
    return std::nullopt;
  return static_cast<int>(value);
}

// Expects lower-cased text. For "http/1.1 404 not found" the marker "http/1.1 " matches, the
// digits after it give 404, and 404 is returned. The version is part of the marker, so its own
// digits are not read as the status.
std::optional<int> http_failure_code(std::string_view lower) {
  static constexpr std::array<std::string_view, 6> markers{"http status", "status code", "http/1.1 ",
                                                           "http/2 ",     "http ",       "status:"};
  for (std::string_view marker : markers) {
    const size_t at = lower.find(marker);
    if (at == std::string_view::npos)
      continue;
    size_t d = at + marker.size();
    // Steps over whatever stands between marker and number, such as the space in "http status 503"
    // or the colon in "status code: 503".
    while (d < lower.size() && !is_digit(lower[d]))
      ++d;
    const auto code = digit_run(lower, d);
    // A number outside 400 to 599 does not end the search; the next marker gets its turn.
    if (code && *code >= 400 && *code <= 599)
      return code;
  }
  return std::nullopt;
}

// Every number written as "os error N" in the text.
std::vector<int> os_error_numbers(std::string_view lower) {
  std::vector<int> numbers;
  constexpr std::string_view marker = "os error ";
  // Goes on one character after the last match, so a text that carries several nested system
  // errors yields each of their numbers, in order of appearance.
  for (size_t at = lower.find(marker); at != std::string_view::npos; at = lower.find(marker, at + 1))
    if (auto n = digit_run(lower, at + marker.size()))
      numbers.push_back(*n);
  return numbers;
}

} // namespace

FailureCategory error_category(std::string_view error_text) {
  const std::string lower = eng::ascii_lower(error_text);
  // The HTTP status is tested before the keywords because they overlap: "http 403 access denied"
  // is a refusal by the server, while "access denied" without a status means that the destination
  // cannot be written.
  if (const auto code = http_failure_code(lower)) {
    if (*code == 401 || *code == 403)
      return translated(access_denied);
    if (*code == 404)
      return translated(not_found);
    if (*code == 429)
      return translated(rate_limited);
    // http_failure_code returns nothing above 599, so this covers 500 to 599. The codes left for
    // the line below are the other 4xx ones, such as 410.
    if (*code >= 500)
      return translated(server_error);
    return translated(http_error);
  }
  const std::vector<int> numbers = os_error_numbers(lower);
  for (const KeywordGroup &group : keyword_groups()) {
    const bool word = std::any_of(group.words.begin(), group.words.end(),
                                  [&](std::string_view w) { return lower.find(w) != std::string::npos; });
    // Whole numbers are compared because a text search for "os error 13" would also hit "os error
    // 113", which belongs to the network group.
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
  // A name without a dot, with its only dot in front (".profile") or with a dot at the end
  // ("notes.") has no usable extension.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == file_name.size())
    return "general";
  // Only the part after the last dot counts: "backup.tar.GZ" gives "gz" and so "archive". The
  // lists below must therefore be in lower case and hold no compound extensions.
  const std::string ext = eng::ascii_lower(file_name.substr(dot + 1));
  struct Kind {
    std::string_view key;
    std::initializer_list<std::string_view> exts;
  };
  // No extension stands in two lists, so the order of the kinds does not affect the result. The
  // array size has to grow with each kind added.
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

std::string time_left_text(std::uint64_t s) {
  // Only the two largest units are shown and the rest is cut off, not rounded: 3900 s gives 3900 /
  // 3600 = 1 and 300 / 60 = 5, so "1h 05m".
  if (s >= 3600)
    return fmt::format("{}h {:02}m", s / 3600, (s % 3600) / 60);
  if (s >= 60)
    return fmt::format("{}m {:02}s", s / 60, s % 60);
  return fmt::format("{}s", s);
}

std::string format_timestamp(const eng::DateTime &at) {
  // to_time_t takes only the system clock's own duration, hence the cast from the engine's time
  // type.
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(at));
  std::tm local{};
  // localtime_r fills the caller's own struct, unlike localtime with its shared one. A time it
  // cannot convert gives an empty text.
  if (!localtime_r(&t, &local))
    return {};
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min);
}

int status_group(eng::DownloadStatus status) {
  // There is no default label, so a compiler that warns about switches can point out a newly added
  // status. A value outside the named ones ends in group 0.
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

float download_progress(const eng::DownloadView &v) {
  return download_progress(v.status, v.total_size, v.downloaded, v.parts_done, v.parts_total);
}

float download_progress(eng::DownloadStatus status, std::optional<std::uint64_t> total_size,
                        std::uint64_t downloaded, std::uint32_t parts_done, std::uint32_t parts_total) {
  // Tested first, so a finished download shows as full even when its size is unknown or 0.
  if (status == eng::DownloadStatus::Completed)
    return 1.0f;
  // A size of 0 is treated like an unknown one, which avoids dividing by zero. With 150 of 600
  // bytes the result is 0.25; more bytes than the stated size are held at 1.
  if (total_size && *total_size > 0)
    return static_cast<float>(
        std::min(1.0, static_cast<double>(downloaded) / static_cast<double>(*total_size)));
  // Without a size the finished parts stand in for bytes: 3 of 12 parts give 0.25.
  if (parts_total > 0)
    return static_cast<float>(static_cast<double>(parts_done) / static_cast<double>(parts_total));
  return 0.0f;
}

// The views point to string literals and stay valid for the whole run. The words are also
// translation keys, so a changed word needs the same change in the translation table.
std::string_view status_word(eng::DownloadStatus status) {
  switch (status) {
  case eng::DownloadStatus::Queued:
    return "Queued";
  case eng::DownloadStatus::Connecting:
    return "Connecting…";
  case eng::DownloadStatus::Downloading:
    return "Downloading";
  case eng::DownloadStatus::Assembling:
    return "Assembling…";
  case eng::DownloadStatus::Paused:
    return "Paused";
  case eng::DownloadStatus::Completed:
    return "Complete";
  case eng::DownloadStatus::Failed:
    return "Error";
  }
  return {};
}

std::string complete_icon_kind(const std::string &file_name, eng::DownloadKind kind) {
  std::string key = file_category_key(file_name);
  // Only the fallback key is replaced: a torrent named "system.iso" keeps "disc", while one whose
  // name has no known extension becomes "video".
  if (key == "general" && kind == eng::DownloadKind::Torrent)
    key = "video";
  return key;
}

} // namespace yorv::app
