/*
 * Reads and writes the program's options as a JSON file and answers questions that depend on them,
 * such as a download's category or its number of connections. Loading lays the file over a full
 * set of defaults, opens the secrets, then migrates, repairs and bounds the record in that order;
 * without a usable file the defaults take the same path. Saving seals the secrets in a copy and
 * writes that. The functions share no changing state: each works on the record or path it is
 * given.
 */
#include "settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <system_error>

#include "atomic_file.h"
#include "crypto_dpapi.h"
#include "file_extension.h"
#include "site_match.h"
#include "text_util.h"
#include "url.h"
#include "utf8_text.h"
#include "whole_file.h"

namespace yorv::engine {

const char *const default_user_agent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
    "Gecko) Chrome/130.0 Safari/537.36";

// The words from JPG to TORRENT are the ones append_missing_capture_words adds to older files. The
// two lists must be kept in step, or new and migrated settings will differ.
const char *const default_capture_exts = "3GP 7Z AAC ACE AIF APK ARJ ASF AVI BIN BZ2 DEB DMG EXE GZ GZIP IMG "
                                         "ISO LZH M4A M4V MKA MKV MOV MP3 MP4 MPA "
                                         "MPE MPEG MPG MSI MSU OGG OGV PDF PLJ PPS PPT PPTX QT R0* R1* RA "
                                         "RAR RM RMVB RPM SEA SIT SITX TAR TIF TIFF TGZ "
                                         "WAV WEBM WMA WMV XAPK XZ Z ZIP ZST DOC DOCX XLS XLSX FLAC OPUS JPG "
                                         "JPEG PNG GIF WEBP BMP AVIF ICO SVG PSD HEIC "
                                         "HEIF JFIF RAW CR2 NEF TORRENT";

namespace {

std::vector<std::string> words(std::initializer_list<const char *> list) {
  return {list.begin(), list.end()};
}

CategoryDef builtin_category(const char *name, std::vector<std::string> exts) {
  CategoryDef c;
  c.name = name;
  c.exts = std::move(exts);
  c.builtin = true;
  return c;
}

// The host of an address in ASCII lower case, or "" when it has none.
std::string address_host(std::string_view url) {
  auto host = url_host(url);
  return host ? ascii_lower(*host) : std::string();
}

// Splits valid UTF-8 at runs of Unicode white space.
std::vector<std::string_view> split_unicode_words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0, word_start = 0;
  bool in_word = false;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte tells the length of the sequence. The next lines cut it at the end of the
    // text, so that no byte past the end is read.
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + len > s.size())
      len = s.size() - i;
    char32_t cp = c;
    if (len > 1) {
      // The mask keeps the payload bits of the lead byte, and each further byte adds six. For E3
      // 80 80 the length is 3 and the mask 0x0F, so 3 grows to 0xC0 and then to 0x3000, the
      // ideographic space.
      cp = c & (0xFF >> (len + 1));
      for (std::size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (is_unicode_space(cp)) {
      if (in_word)
        out.push_back(s.substr(word_start, i - word_start));
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      word_start = i;
    }
    i += len;
  }
  if (in_word)
    out.push_back(s.substr(word_start));
  return out;
}

std::optional<std::filesystem::path> home_folder() {
  if (const char *h = std::getenv("HOME"); h && *h == '/')
    return std::filesystem::path(h);
  struct passwd pw, *res = nullptr;
  char buf[4096];
  // A user without an entry gives return value 0 with a null `res`, so both are tested. `pw_dir`
  // points into `buf`, which is why the path is built before returning.
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir && *res->pw_dir)
    return std::filesystem::path(res->pw_dir);
  return std::nullopt;
}

// The value of XDG_DOWNLOAD_DIR in a user-dirs.dirs file: "$HOME/..." or an absolute path, in double quotes.
std::optional<std::filesystem::path> user_dirs_download(const std::filesystem::path &file,
                                                        const std::filesystem::path &home) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l(line);
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t'))
      l.remove_prefix(1);
    // The first line that sets this key decides: if its value is unusable, the rest of the file is
    // not searched and the caller falls back to its own default.
    if (!l.starts_with("XDG_DOWNLOAD_DIR="))
      continue;
    l.remove_prefix(std::strlen("XDG_DOWNLOAD_DIR="));
    if (l.size() < 2 || l.front() != '"')
      return std::nullopt;
    auto close = l.find('"', 1);
    if (close == std::string_view::npos)
      return std::nullopt;
    std::string_view v = l.substr(1, close - 1);
    std::string value;
    for (std::size_t i = 0; i < v.size(); ++i) {
      // A backslash stands for the character after it, so `My\$Files` is read as `My$Files`.
      if (v[i] == '\\' && i + 1 < v.size())
        value += v[++i];
      else
        value += v[i];
    }
    // For "$HOME/Files" the rest is "/Files". Its leading slash has to go, because joining an
    // absolute path would replace `home` instead of extending it.
    if (value.starts_with("$HOME"))
      return home / std::filesystem::path(value.substr(5)).relative_path();
    if (!value.empty() && value.front() == '/')
      return std::filesystem::path(value);
    return std::nullopt;
  }
  return std::nullopt;
}

} // namespace

// ---- Defaults ----

QueueSchedule default_queue_schedule() {
  return QueueSchedule{};
}

// The order counts, since category_for_download takes the first category that lists an extension.
// The names also serve as folder names under the download folder.
std::vector<CategoryDef> default_categories() {
  std::vector<CategoryDef> out;
  out.push_back(builtin_category("Compressed", words({"zip", "rar", "7z", "tar", "gz", "tgz", "bz2", "xz",
                                                      "zst", "iso", "img", "cab", "arj", "lzh", "ace"})));
  out.push_back(
      builtin_category("Documents", words({"pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt", "rtf",
                                           "odt", "ods", "odp", "epub", "csv", "md", "pps"})));
  out.push_back(builtin_category(
      "Music", words({"mp3", "wav", "flac", "aac", "ogg", "m4a", "wma", "opus", "mid", "mka", "ra"})));
  out.push_back(builtin_category(
      "Programs", words({"exe", "msi", "msix", "appx", "apk", "xapk", "dmg", "deb", "rpm", "bat", "jar"})));
  out.push_back(
      builtin_category("Video", words({"mp4", "mkv", "avi", "mov", "wmv", "flv", "webm", "m4v", "ts", "3gp",
                                       "mpg", "mpeg", "vob", "rm", "rmvb", "asf", "ogv"})));
  out.push_back(
      builtin_category("Images", words({"jpg", "jpeg", "png", "gif", "webp", "bmp", "svg", "tif", "tiff",
                                        "heic", "heif", "ico", "psd", "jfif", "raw", "cr2", "nef"})));
  return out;
}

std::vector<std::string> default_columns() {
  return {"size", "status", "eta", "speed"};
}

QueueDef queue_def_new(std::uint64_t id, std::string_view name, std::uint32_t max_parallel,
                       std::optional<std::filesystem::path> folder) {
  QueueDef q;
  q.id = id;
  q.name = std::string(name);
  q.max_parallel = max_parallel;
  q.folder = std::move(folder);
  q.schedule = default_queue_schedule();
  q.retries = 0;
  q.after_done = AfterDoneAction::Nothing;
  q.open_when_done = false;
  return q;
}

std::optional<std::filesystem::path> user_downloads_folder() {
  // The home folder is needed first: without one the result is nullopt even when XDG_DOWNLOAD_DIR
  // is set. Relative values of the two XDG variables are passed over.
  auto home = home_folder();
  if (!home)
    return std::nullopt;
  if (const char *env = std::getenv("XDG_DOWNLOAD_DIR"); env && env[0] == '/')
    return std::filesystem::path(env);
  std::filesystem::path config;
  if (const char *c = std::getenv("XDG_CONFIG_HOME"); c && c[0] == '/')
    config = c;
  else
    config = *home / ".config";
  if (auto p = user_dirs_download(config / "user-dirs.dirs", *home))
    return p;
  return *home / "Downloads";
}

Settings engine_settings_default() {
  Settings s;
  s.download_dir = user_downloads_folder().value_or(std::filesystem::path("."));
  return s;
}

// ---- JSON form ----

Result<Settings> deserialize_settings(const JsonValue &value) {
  // Reading goes over a complete record, so a key that the file lacks keeps its default, including
  // the user's own Downloads folder.
  Settings base = engine_settings_default();
  base.version = 0; // a file without the key passes through every migration
  if (auto st = json_read_into(value, base); !st)
    return fail(st.error());
  return base;
}

Result<Settings> deserialize_settings(std::string_view text) {
  auto tree = parse_json(text);
  if (!tree)
    return fail(tree.error());
  return deserialize_settings(*tree);
}

Result<nlohmann::ordered_json> serialize_settings(const Settings &settings) {
  return json_write(settings);
}

Result<Schedule> deserialize_schedule(const JsonValue &v) {
  return json_read<Schedule>(v);
}
Result<QueueSchedule> deserialize_queue_schedule(const JsonValue &v) {
  return json_read<QueueSchedule>(v);
}
Result<std::vector<QueueDef>> deserialize_queues(const JsonValue &v) {
  return json_read<std::vector<QueueDef>>(v);
}
Result<std::vector<CategoryDef>> deserialize_categories(const JsonValue &v) {
  return json_read<std::vector<CategoryDef>>(v);
}
Result<std::vector<ServerLimit>> deserialize_server_limits(const JsonValue &v) {
  return json_read<std::vector<ServerLimit>>(v);
}
Result<std::vector<SiteLogin>> deserialize_site_logins(const JsonValue &v) {
  return json_read<std::vector<SiteLogin>>(v);
}
Result<CategoryDirs> deserialize_category_dirs(const JsonValue &v) {
  return json_read<CategoryDirs>(v);
}
Result<Days> deserialize_days(const JsonValue &v) {
  return json_read<Days>(v);
}
Result<AfterDoneAction> deserialize_after_done_action(const JsonValue &v) {
  return json_read<AfterDoneAction>(v);
}

// ---- Loading and saving ----

namespace {

// At most this many damaged files are kept beside settings.json ("settings.json.corrupt", then ".corrupt.1"
// and on).
constexpr int kept_damaged_copies = 100;

// Keeps the bytes of a damaged settings file beside it, never over an earlier copy (the first may be the only
// copy of the user's settings). The name of the new copy; none when an equal copy is already kept or no copy
// could be made.
std::optional<std::filesystem::path> keep_damaged_copy(const std::filesystem::path &path,
                                                       const std::string &bytes) {
  // Tries ".corrupt", then ".corrupt.1" up to ".corrupt.99". An equal copy ends the search; a
  // different one, or one that can't be read, counts as a taken name.
  for (int n = 0; n < kept_damaged_copies; ++n) {
    auto copy = path;
    copy += n == 0 ? std::string(".corrupt") : ".corrupt." + std::to_string(n);
    auto existing = read_whole_file(copy);
    if (existing && *existing == bytes)
      return std::nullopt;
    if (existing || existing.error().code != ENOENT)
      continue;
    // Linked into place, so a copy that appeared meanwhile is never replaced.
    if (auto made = write_file_atomic(copy, bytes, AtomicWrite::never_replace()))
      return copy;
    else if (made.error().code != EEXIST)
      return std::nullopt;
  }
  return std::nullopt;
}

// Error texts may quote a string value; a log line never carries one.
std::string without_quoted_strings(std::string msg) {
  for (std::size_t at = msg.find("string \""); at != std::string::npos; at = msg.find("string \"", at + 1)) {
    // `at + 7` is the opening quote. The end is sought as `", expected` because the value may
    // itself hold quotes: `string "a"b", expected u32` becomes `string "...", expected u32`.
    std::size_t open = at + 7;
    std::size_t close = msg.find("\", expected", open + 1);
    if (close == std::string::npos)
      break;
    msg.replace(open, close - open + 1, "\"...\"");
  }
  return msg;
}

void report_unusable(const std::filesystem::path &path, const std::string &bytes, const std::string &reason) {
  // The line is printed only along with a new copy, so starting again with the same damaged file
  // stays quiet.
  if (auto copy = keep_damaged_copy(path, bytes))
    std::fprintf(stderr, "settings: %s could not be used (%s); using the defaults, the file is kept as %s\n",
                 path.c_str(), without_quoted_strings(reason).c_str(), copy->c_str());
}

void append_missing_capture_words(std::string &exts) {
  static const char *const added[] = {"JPG", "JPEG", "PNG",  "GIF",  "WEBP", "BMP", "AVIF", "ICO",    "SVG",
                                      "PSD", "HEIC", "HEIF", "JFIF", "RAW",  "CR2", "NEF",  "TORRENT"};
  for (const char *w : added) {
    bool present = false;
    // Split afresh for each word, because appending to `exts` may move its bytes and leave earlier
    // views dangling. The comparison ignores case, so "jpg" already counts as JPG.
    for (auto word : split_unicode_words(exts))
      if (ascii_iequal(word, w)) {
        present = true;
        break;
      }
    if (!present) {
      exts += ' ';
      exts += w;
    }
  }
}

bool has_non_space(std::string_view s) {
  for (auto w : split_unicode_words(s))
    if (!w.empty())
      return true;
  return false;
}

} // namespace

// The steps run from old to new and test the version the record came with, so `version` is set
// last. A step may use the result of an earlier one: below version 2 the progress window is
// switched on, which later gives progress_mode 0. Fresh defaults carry the current version and
// pass through unchanged.
void migrate_settings(Settings &s) {
  if (s.version < 2) {
    s.connections = 32;
    s.max_active = 0;
    s.min_split_kb = 256;
    s.show_progress_window = true;
  }
  if (s.version <= 2) {
    // Files up to version 2 get the switch from the number: 500 turns the limit on, 0 leaves it
    // off.
    s.speed_limit_on = s.speed_limit_kb != 0;
    if (s.sort_by.empty()) {
      s.sort_by = "date";
      s.sort_desc = true;
    }
  }
  if (s.version < 4) {
    s.progress_mode = s.show_progress_window ? 0 : 2;
    for (auto &q : s.queues) {
      if (q.id != 1)
        continue;
      // Only the old default name is replaced; a name chosen by the user stays.
      if (q.name == "Main queue")
        q.name = main_queue_name;
      if (s.schedule.enabled) {
        q.schedule.start_enabled = true;
        q.schedule.start_time = s.schedule.start;
        q.schedule.days = s.schedule.days;
        // A blank stop text meant no stop time. The queue then keeps its own stop_time with the
        // stop switched off.
        q.schedule.stop_enabled = has_non_space(s.schedule.stop);
        if (q.schedule.stop_enabled)
          q.schedule.stop_time = s.schedule.stop;
        q.after_done = s.schedule.when_done;
      }
      break;
    }
    // Switched off once it has been moved, so that the schedule is not active in two places.
    s.schedule.enabled = false;
  }
  if (s.version < 5)
    append_missing_capture_words(s.capture_exts);
  s.version = settings_version;
}

// Later code can count on a queue with id 1, at least one category and at least one column. An
// emptied list therefore comes back as the defaults on the next load.
void fix_up_settings(Settings &s) {
  bool has_main = false;
  for (const auto &q : s.queues)
    has_main = has_main || q.id == 1;
  if (!has_main)
    s.queues.insert(s.queues.begin(), queue_def_new(1, main_queue_name, 1, std::nullopt));
  if (s.categories.empty())
    s.categories = default_categories();
  if (s.columns.empty())
    s.columns = default_columns();
  // Comes after the migration, which may have just set speed_limit_on from the stored number.
  if (s.limiter_on_startup)
    s.speed_limit_on = true;
}

void bound_settings(Settings &s) {
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  s.connections = std::clamp<std::uint32_t>(s.connections, 1, 32);
  for (std::uint64_t *kib :
       {&s.speed_limit_kb, &s.min_split_kb, &s.panel_min_video_kb, &s.panel_min_audio_kb})
    *kib = std::min(*kib, most / 1024);
  s.quota_mb = std::min(s.quota_mb, most / 1048576);
  s.quota_hours = std::min(s.quota_hours, max_quota_hours);
  s.tips_last_shown = std::min<std::uint64_t>(
      s.tips_last_shown, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

Settings load_settings(const std::filesystem::path &path) {
  Settings s;
  auto file = read_whole_file(path);
  bool usable = false;
  if (file) {
    // Tested before parsing, since split_unicode_words later relies on valid UTF-8 when the
    // migration reads the texts.
    if (!valid_utf8(*file)) {
      report_unusable(path, *file, "stream did not contain valid UTF-8");
    } else if (auto parsed = deserialize_settings(std::string_view(*file)); parsed) {
      s = std::move(*parsed);
      usable = true;
    } else {
      report_unusable(path, *file, parsed.error().message);
    }
  } else if (file.error().code != ENOENT) {
    std::fprintf(stderr, "settings: %s could not be read (%s); using the defaults\n", path.c_str(),
                 file.error().message.c_str());
  }
  // A plain Settings has "." as its download folder; this puts the user's Downloads folder there.
  if (!usable)
    s = engine_settings_default();
  s.proxy_password = unprotect_settings_secret(s.proxy_password);
  for (auto &login : s.logins)
    login.password = unprotect_settings_secret(login.password);
  // The order matters: the migration needs the stored version, the fix-ups build on its result,
  // and the bounds come last so that they hold for whatever the earlier steps left.
  migrate_settings(s);
  fix_up_settings(s);
  bound_settings(s);
  return s;
}

Status save_settings(const Settings &settings, const std::filesystem::path &path) {
  // Sealing replaces the passwords in place, so it is done on a copy and the caller keeps the
  // plain ones. All secrets are sealed before anything is written, so a failure leaves the file on
  // disk as it was.
  Settings copy = clone_settings(settings);
  // A secret that can't be sealed fails the save: writing "" would lose it without a word.
  auto seal = [&](std::string &secret) -> Status {
    auto sealed = seal_settings_secret(secret);
    if (!sealed)
      return fail(Error("could not store the passwords in " + path.string() + ": " + sealed.error().message,
                        sealed.error().kind, sealed.error().code));
    secret = std::move(*sealed);
    return {};
  };
  if (auto st = seal(copy.proxy_password); !st)
    return st;
  for (auto &login : copy.logins)
    if (auto st = seal(login.password); !st)
      return st;
  auto json = serialize_settings(copy);
  if (!json)
    return fail(json.error());
  return write_json_atomic(path, *json);
}

// ---- Categories and server limits ----

std::string category_for_download(const Settings &s, std::string_view file_name, std::string_view url) {
  std::string host = address_host(url);
  // Sites of all categories go before any extension: an mp3 from a host listed under Video is
  // filed under Video, not Music. An address without a host goes straight to the extensions.
  if (!host.empty())
    for (const auto &c : s.categories)
      for (const auto &site : c.sites)
        if (host_matches_site(host, site))
          return c.name;
  std::string ext = file_extension(file_name);
  if (!ext.empty())
    for (const auto &c : s.categories)
      for (const auto &e : c.exts)
        if (ascii_iequal(e, ext))
          return c.name;
  return general_category;
}

std::vector<std::string> category_names(const Settings &s) {
  std::vector<std::string> out;
  out.reserve(s.categories.size() + 1);
  for (const auto &c : s.categories)
    out.push_back(c.name);
  out.push_back(general_category);
  return out;
}

void ensure_download_folders(const Settings &s) {
  std::error_code ec;
  // The error_code form is used so that a folder that can't be made doesn't throw; the loop below
  // still goes on to the other categories.
  std::filesystem::create_directories(s.download_dir, ec);
  if (!s.category_folders)
    return;
  for (const auto &c : s.categories) {
    if (s.category_dirs.count(c.name))
      continue;
    std::error_code ec2;
    std::filesystem::create_directories(s.download_dir / c.name, ec2);
  }
}

std::uint32_t connections_for_host(const Settings &s, std::string_view url, std::uint32_t wanted) {
  std::string host = address_host(url);
  for (const auto &limit : s.server_limits)
    if (host_matches_site(host, limit.host))
      return std::min(std::max<std::uint32_t>(limit.connections, 1), wanted);
  return wanted;
}

// ---- Update state and tool releases ----

Result<std::optional<MainKey>> deserialize_main_key(const JsonValue &v) {
  // A failure means a malformed value, while null is a success that holds nullopt, so callers have
  // to test both layers.
  return json_read<std::optional<MainKey>>(v);
}

Result<std::vector<GhAsset>> deserialize_gh_assets(const JsonValue &v) {
  return json_read<std::vector<GhAsset>>(v);
}

} // namespace yorv::engine
