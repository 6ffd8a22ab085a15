#pragma once
// The settings record with its nested records, defaults and JSON form (settings.json), loading with migration
// and saving, and the category and server-limit rules.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "after_done.h"
#include "error.h"
#include "json_map.h"

namespace yorv::engine {

inline constexpr std::uint32_t settings_version = 5;
inline constexpr const char *main_queue_name = "Main download queue";
inline constexpr const char *general_category = "General";

// Weekdays Monday (0) to Sunday (6).
using Days = std::array<bool, 7>;
inline constexpr Days all_days{true, true, true, true, true, true, true};

// Category name -> remembered folder, in ascending byte order of the names.
using CategoryDirs = std::map<std::string, std::filesystem::path>;

// Platform constants for the default event sounds (the freedesktop sound theme).
inline constexpr const char *sound_folder = "/usr/share/sounds/freedesktop/stereo/";
inline constexpr const char *sound_complete_file = "complete.oga";
inline constexpr const char *sound_failed_file = "dialog-error.oga";
inline constexpr const char *sound_queue_start_file = "dialog-information.oga";
inline constexpr const char *sound_queue_done_file = "bell.oga";

// The global schedule of older files (moved into the main queue on loading).
struct Schedule {
  bool enabled = false;
  std::string start = "02:00";
  std::string stop;
  Days days = all_days;
  AfterDoneAction when_done = AfterDoneAction::Nothing;

  static constexpr std::string_view json_name = "Schedule";
  template <class Self, class F> static void json_fields(Self &s, F &&field) {
    field("enabled", s.enabled);
    field("start", s.start);
    field("stop", s.stop);
    field("days", s.days);
    field("when_done", s.when_done);
  }
  bool operator==(const Schedule &) const = default;
};

struct QueueSchedule {
  bool start_enabled = false;
  std::string start_time = "02:00"; // "HH:MM", local time
  bool once = false;
  std::string once_date; // "YYYY-MM-DD"
  Days days = all_days;
  bool on_startup = false;
  bool stop_enabled = false;
  std::string stop_time = "08:00";

  static constexpr std::string_view json_name = "QueueSchedule";
  template <class Self, class F> static void json_fields(Self &s, F &&field) {
    field("start_enabled", s.start_enabled);
    field("start_time", s.start_time);
    field("once", s.once);
    field("once_date", s.once_date);
    field("days", s.days);
    field("on_startup", s.on_startup);
    field("stop_enabled", s.stop_enabled);
    field("stop_time", s.stop_time);
  }
  bool operator==(const QueueSchedule &) const = default;
};

struct QueueDef {
  std::uint64_t id = 0; // 1 is the main queue
  std::string name;
  std::uint32_t max_parallel = 0;
  std::optional<std::filesystem::path> folder; // none: each file goes to its category's folder
  QueueSchedule schedule;
  std::uint32_t retries = 0;
  AfterDoneAction after_done = AfterDoneAction::Nothing;
  bool open_when_done = false;

  static constexpr std::string_view json_name = "QueueDef";
  template <class Self, class F> static void json_fields(Self &q, F &&field) {
    field("id", q.id, JsonReq::Required);
    field("name", q.name, JsonReq::Required);
    field("max_parallel", q.max_parallel, JsonReq::Required);
    field("folder", q.folder, JsonReq::Positional);
    field("schedule", q.schedule);
    field("retries", q.retries);
    field("after_done", q.after_done);
    field("open_when_done", q.open_when_done);
  }
  bool operator==(const QueueDef &) const = default;
};

struct CategoryDef {
  std::string name;
  std::vector<std::string> exts; // without the dot
  std::vector<std::string> sites;
  bool builtin = false;

  static constexpr std::string_view json_name = "CategoryDef";
  template <class Self, class F> static void json_fields(Self &c, F &&field) {
    field("name", c.name, JsonReq::Required);
    field("exts", c.exts, JsonReq::Required);
    field("sites", c.sites);
    field("builtin", c.builtin);
  }
  bool operator==(const CategoryDef &) const = default;
};

struct ServerLimit {
  std::string host; // a site entry
  std::uint32_t connections = 0;

  static constexpr std::string_view json_name = "ServerLimit";
  template <class Self, class F> static void json_fields(Self &s, F &&field) {
    field("host", s.host, JsonReq::Required);
    field("connections", s.connections, JsonReq::Required);
  }
  bool operator==(const ServerLimit &) const = default;
};

// The password is plain in memory and protected in the file.
struct SiteLogin {
  std::string site;
  std::string user;
  std::string password;

  static constexpr std::string_view json_name = "SiteLogin";
  template <class Self, class F> static void json_fields(Self &s, F &&field) {
    field("site", s.site, JsonReq::Required);
    field("user", s.user, JsonReq::Required);
    field("password", s.password, JsonReq::Required);
  }
  bool operator==(const SiteLogin &) const = default;
};

// A queue with the default schedule, no retries, nothing after it is done and files not opened.
QueueDef queue_def_new(std::uint64_t id, std::string_view name, std::uint32_t max_parallel,
                       std::optional<std::filesystem::path> folder);
std::vector<CategoryDef> default_categories();
std::vector<std::string> default_columns();
extern const char *const default_user_agent;
extern const char *const default_capture_exts;

// Every option of the program, with its default; `engine_settings_default` adds the user's Downloads folder.
struct Settings {
  std::uint32_t version = settings_version;
  std::filesystem::path download_dir = ".";
  bool category_folders = true;
  std::uint32_t connections = 32;
  std::uint32_t max_active = 0;
  std::uint64_t speed_limit_kb = 0;
  std::uint32_t retries = 10;
  std::string user_agent = default_user_agent;
  bool clipboard_monitor = true;
  bool show_complete_dialog = true;
  std::uint16_t browser_port = 9614;
  std::uint64_t min_split_kb = 256;
  Schedule schedule;
  bool show_progress_window = true;
  std::vector<QueueDef> queues{queue_def_new(1, main_queue_name, 1, std::nullopt)};
  std::uint32_t theme = 0;
  bool speed_limit_on = false;
  CategoryDirs category_dirs;
  bool hide_categories = false;
  std::string sort_by = "date";
  bool sort_desc = true;
  bool close_to_tray = true;
  bool autostart_set = false;
  std::vector<CategoryDef> categories = default_categories();
  bool auto_start_clipboard = false;
  std::uint32_t double_click = 0;
  bool limiter_on_startup = false;
  bool show_tips = true;
  std::uint32_t tip_index = 0;
  std::uint64_t tips_last_shown = 0;
  std::string capture_exts = default_capture_exts;
  std::string skip_sites;
  std::vector<std::string> skip_addresses;
  std::string skip_key = "alt";
  std::string force_key = "none";
  bool panel_enabled = true;
  std::string panel_skip_sites;
  std::uint64_t panel_min_video_kb = 0;
  std::uint64_t panel_min_audio_kb = 0;
  std::optional<std::filesystem::path> temp_dir;
  bool show_start_dialog = true;
  std::uint32_t progress_mode = 0;
  std::uint32_t duplicate_action = 0;
  bool set_file_date = false;
  bool virus_scan = false;
  std::string virus_program;
  std::string virus_args = "[File]";
  std::uint32_t connection_type = 2;
  std::vector<ServerLimit> server_limits;
  bool quota_on = false;
  std::uint64_t quota_mb = 2000;
  std::uint32_t quota_hours = 24;
  bool quota_warn = true;
  std::uint32_t proxy_mode = 1;
  std::string proxy_host;
  std::uint16_t proxy_port = 8080;
  std::string proxy_user;
  std::string proxy_password; // plain in memory, protected in the file
  std::string proxy_bypass = "localhost 127.0.0.1";
  std::vector<SiteLogin> logins;
  bool sounds_on = false;
  std::string sound_complete = std::string(sound_folder) + sound_complete_file;
  std::string sound_failed = std::string(sound_folder) + sound_failed_file;
  std::string sound_queue_start = std::string(sound_folder) + sound_queue_start_file;
  std::string sound_queue_done = std::string(sound_folder) + sound_queue_done_file;
  std::vector<std::string> columns = default_columns();
  bool toolbar_small = false;
  bool force_shutdown = false;
  bool extension_prompted = false;
  bool start_while_info = true;
  std::string language; // "en", "ar" or empty

  static constexpr std::string_view json_name = "Settings";
  template <class Self, class F> static void json_fields(Self &s, F &&field) {
    field("version", s.version);
    field("download_dir", s.download_dir);
    field("category_folders", s.category_folders);
    field("connections", s.connections);
    field("max_active", s.max_active);
    field("speed_limit_kb", s.speed_limit_kb);
    field("retries", s.retries);
    field("user_agent", s.user_agent);
    field("clipboard_monitor", s.clipboard_monitor);
    field("show_complete_dialog", s.show_complete_dialog);
    field("browser_port", s.browser_port);
    field("min_split_kb", s.min_split_kb);
    field("schedule", s.schedule);
    field("show_progress_window", s.show_progress_window);
    field("queues", s.queues);
    field("theme", s.theme);
    field("speed_limit_on", s.speed_limit_on);
    field("category_dirs", s.category_dirs);
    field("hide_categories", s.hide_categories);
    field("sort_by", s.sort_by);
    field("sort_desc", s.sort_desc);
    field("close_to_tray", s.close_to_tray);
    field("autostart_set", s.autostart_set);
    field("categories", s.categories);
    field("auto_start_clipboard", s.auto_start_clipboard);
    field("double_click", s.double_click);
    field("limiter_on_startup", s.limiter_on_startup);
    field("show_tips", s.show_tips);
    field("tip_index", s.tip_index);
    field("tips_last_shown", s.tips_last_shown);
    field("capture_exts", s.capture_exts);
    field("skip_sites", s.skip_sites);
    field("skip_addresses", s.skip_addresses);
    field("skip_key", s.skip_key);
    field("force_key", s.force_key);
    field("panel_enabled", s.panel_enabled);
    field("panel_skip_sites", s.panel_skip_sites);
    field("panel_min_video_kb", s.panel_min_video_kb);
    field("panel_min_audio_kb", s.panel_min_audio_kb);
    field("temp_dir", s.temp_dir);
    field("show_start_dialog", s.show_start_dialog);
    field("progress_mode", s.progress_mode);
    field("duplicate_action", s.duplicate_action);
    field("set_file_date", s.set_file_date);
    field("virus_scan", s.virus_scan);
    field("virus_program", s.virus_program);
    field("virus_args", s.virus_args);
    field("connection_type", s.connection_type);
    field("server_limits", s.server_limits);
    field("quota_on", s.quota_on);
    field("quota_mb", s.quota_mb);
    field("quota_hours", s.quota_hours);
    field("quota_warn", s.quota_warn);
    field("proxy_mode", s.proxy_mode);
    field("proxy_host", s.proxy_host);
    field("proxy_port", s.proxy_port);
    field("proxy_user", s.proxy_user);
    field("proxy_password", s.proxy_password);
    field("proxy_bypass", s.proxy_bypass);
    field("logins", s.logins);
    field("sounds_on", s.sounds_on);
    field("sound_complete", s.sound_complete);
    field("sound_failed", s.sound_failed);
    field("sound_queue_start", s.sound_queue_start);
    field("sound_queue_done", s.sound_queue_done);
    field("columns", s.columns);
    field("toolbar_small", s.toolbar_small);
    field("force_shutdown", s.force_shutdown);
    field("extension_prompted", s.extension_prompted);
    field("start_while_info", s.start_while_info);
    field("language", s.language);
  }
  bool operator==(const Settings &) const = default;
};

// ---- Defaults ----

QueueSchedule default_queue_schedule();

// The user's Downloads folder ($XDG_DOWNLOAD_DIR, user-dirs.dirs, else ~/Downloads); nullopt without a home.
std::optional<std::filesystem::path> user_downloads_folder();

Settings engine_settings_default();
// A deep copy: every member is a value.
inline Settings clone_settings(const Settings &s) {
  return s;
}

// ---- JSON form ----

// Reads settings.json text: the object or the positional form; missing keys take the defaults, a missing
// `version` reads as 0. No migration, no fix-ups, secrets as stored.
Result<Settings> deserialize_settings(std::string_view text);
Result<Settings> deserialize_settings(const JsonValue &value);
// The object with all keys in order, secrets as they are in the record.
Result<nlohmann::ordered_json> serialize_settings(const Settings &settings);

Result<Schedule> deserialize_schedule(const JsonValue &value);
Result<QueueSchedule> deserialize_queue_schedule(const JsonValue &value);
Result<std::vector<QueueDef>> deserialize_queues(const JsonValue &value);
Result<std::vector<CategoryDef>> deserialize_categories(const JsonValue &value);
Result<std::vector<ServerLimit>> deserialize_server_limits(const JsonValue &value);
Result<std::vector<SiteLogin>> deserialize_site_logins(const JsonValue &value);
Result<CategoryDirs> deserialize_category_dirs(const JsonValue &value);
Result<Days> deserialize_days(const JsonValue &value);
Result<AfterDoneAction> deserialize_after_done_action(const JsonValue &value);

// ---- Loading and saving ----

// Never fails and never writes settings.json: a missing or unusable file gives the defaults. Secrets are
// unprotected, older versions migrated and the fix-ups applied. A file that exists but can't be used is kept
// once beside it as "settings.json.corrupt" (a later, different one as ".corrupt.1" and on; a kept copy is
// never replaced), with one line on standard error.
Settings load_settings(const std::filesystem::path &path);

// The migration steps and the fix-ups that loading applies.
void migrate_settings(Settings &s);
void fix_up_settings(Settings &s);

// The longest quota period: a hundred years.
inline constexpr std::uint32_t max_quota_hours = 876000;

// Holds every number the program turns into bytes, times or counts inside what those can hold: connections
// 1 to 32, KB and MB values whose byte counts fit 64 bits, the quota period at most max_quota_hours, the
// tip time a signed 64-bit count. Loading applies it after the fix-ups, and the engine before it saves.
void bound_settings(Settings &s);

// Writes the record atomically with its secrets protected; the caller's value is unchanged.
Status save_settings(const Settings &settings, const std::filesystem::path &path);

// ---- Categories and server limits ----

// Site entries of every category first, then extensions, else "General".
std::string category_for_download(const Settings &s, std::string_view file_name, std::string_view url);
// The names of the category table, then "General".
std::vector<std::string> category_names(const Settings &s);
// Creates the download folder and, with category folders on, the folder of each category that has no
// remembered folder; failures are ignored.
void ensure_download_folders(const Settings &s);
// `wanted` capped by the first matching server limit (0 counting as 1).
std::uint32_t connections_for_host(const Settings &s, std::string_view url, std::uint32_t wanted);

// ---- Update state and tool releases ----

struct MainKey {
  std::uint64_t seq = 0;
  std::string key;

  static constexpr std::string_view json_name = "MainKey";
  template <class Self, class F> static void json_fields(Self &m, F &&field) {
    field("seq", m.seq, JsonReq::Required);
    field("key", m.key, JsonReq::Required);
  }
  bool operator==(const MainKey &) const = default;
};

struct GhAsset {
  std::string name;
  std::string browser_download_url;
  std::string updated_at;

  static constexpr std::string_view json_name = "GhAsset";
  template <class Self, class F> static void json_fields(Self &a, F &&field) {
    field("name", a.name, JsonReq::Required);
    field("browser_download_url", a.browser_download_url, JsonReq::Required);
    field("updated_at", a.updated_at);
  }
  bool operator==(const GhAsset &) const = default;
};

// null gives no key.
Result<std::optional<MainKey>> deserialize_main_key(const JsonValue &value);
Result<std::vector<GhAsset>> deserialize_gh_assets(const JsonValue &value);

} // namespace yorv::engine
