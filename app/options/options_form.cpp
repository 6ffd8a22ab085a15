/*
 * Turns stored settings into the values the Options window shows, and turns the edited values back
 * into settings. The fill functions make the form and a working copy of the server limits and
 * logins, which the add and remove functions then edit without touching the settings.
 * apply_options_form trims and clamps the form onto a base Settings, and apply_options_changes
 * uses it to carry over just what the user changed. Neither calls validate_options_form, so a
 * caller that wants missing entries refused must run it first.
 */
#include "options_form.h"

#include <algorithm>

#include <QString>
#include <QStringList>

#include "i18n.h"
#include "theme_index.h"

namespace yorv::app {

namespace eng = yorv::engine;

namespace {

QString q(const std::string &s) {
  return QString::fromStdString(s);
}

// Goes through QString, so white space is cut by Unicode rules from both ends; text inside stays
// as typed.
std::string trimmed(const std::string &s) {
  return q(s).trimmed().toStdString();
}

// The limit is applied in 64 bits before the cast, so a huge value cannot wrap to a negative int:
// 5000000000 with a limit of 100 gives 100. at_most itself must fit in an int.
int shown(std::uint64_t value, std::uint64_t at_most) {
  return static_cast<int>(std::min(value, at_most));
}

// A stored 0 shows as 1.
int shown_at_least_one(std::uint64_t value, std::uint64_t at_most) {
  return std::max(1, shown(value, at_most));
}

// A stored limit of 0 was never set: it shows as the Limiter's own 500 KB/s.
int shown_speed_limit(std::uint64_t stored) {
  return stored == 0 ? 500 : shown_at_least_one(stored, 1000000);
}

// Folds only A to Z; other bytes must match exactly. The size test comes first because std::equal
// would otherwise read past the end of a shorter b.
bool same_ascii_nocase(const std::string &a, const std::string &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

bool starts_with_nocase(const std::string &s, const std::string &prefix) {
  return s.size() >= prefix.size() && same_ascii_nocase(s.substr(0, prefix.size()), prefix);
}

} // namespace

// Reverses options_key_index for 0 to 3. A stored text that is not recognised shows as 3 and is
// therefore written back as "none".
std::string options_key_text(int index) {
  switch (index) {
  case 0:
    return "alt";
  case 1:
    return "ctrl";
  case 2:
    return "shift";
  default:
    return "none";
  }
}

int options_key_index(const std::string &text) {
  if (text == "alt")
    return 0;
  if (text == "ctrl")
    return 1;
  if (text == "shift")
    return 2;
  return 3;
}

// Below 1024 the count is shown as whole bytes; above that it is divided by 1024 per unit, with
// two decimals: 1536 becomes "1.50 KB".
std::string quota_note_text(bool quota_on, std::uint64_t bytes_used) {
  if (!quota_on)
    return tr("When the limit is reached the downloads stop, and go on by themselves later.");
  std::string size;
  if (bytes_used < 1024) {
    size = std::to_string(bytes_used) + " B";
  } else {
    static const char *const units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes_used) / 1024.0;
    int unit = 0;
    // Stopping at unit 3 keeps the index inside the table, so larger amounts stay in TB, such as
    // "2048.00 TB".
    while (value >= 1024.0 && unit < 3) {
      value /= 1024.0;
      ++unit;
    }
    size = QString::number(value, 'f', 2).toStdString() + " " + units[unit];
  }
  return tr_fmt("Downloaded in the current period: {}", size);
}

// The autostart state and the bytes used are passed in because they are not read from Settings.
// launch_at_startup is also not written by apply_options_form, so the caller has to act on it.
OptionsForm fill_options_form(const eng::Settings &s, bool autostart_on, std::uint64_t quota_bytes_used) {
  OptionsForm f;
  // Tests the language pick_language settles on, not the stored text; whatever is not "ar" shows
  // as English.
  f.language_index = std::string(pick_language(s.language)) == "ar" ? 1 : 0;
  f.theme = shown_theme(s.theme);
  f.launch_at_startup = autostart_on;
  f.close_to_tray = s.close_to_tray;
  f.clipboard_monitor = s.clipboard_monitor;
  f.auto_start_clipboard = s.auto_start_clipboard;
  f.double_click = s.double_click != 0 ? 1 : 0;
  f.show_tips = s.show_tips;
  f.browser_port = s.browser_port;
  f.skip_key_index = options_key_index(s.skip_key);
  f.force_key_index = options_key_index(s.force_key);

  f.capture_exts = s.capture_exts;
  f.skip_sites = s.skip_sites;
  for (std::size_t i = 0; i < s.skip_addresses.size(); ++i)
    f.skip_addresses += (i ? "\n" : "") + s.skip_addresses[i];
  f.panel_enabled = s.panel_enabled;
  f.panel_skip_sites = s.panel_skip_sites;
  f.panel_min_video_kb = shown(s.panel_min_video_kb, 100000);
  f.panel_min_audio_kb = shown(s.panel_min_audio_kb, 100000);

  f.download_dir = s.download_dir.string();
  f.category_folders = s.category_folders;
  f.temp_dir = s.temp_dir ? s.temp_dir->string() : std::string();

  f.show_start_dialog = s.show_start_dialog;
  f.start_while_info = s.start_while_info;
  f.show_complete_dialog = s.show_complete_dialog;
  // A stored number above the last choice shows as the last choice: 7 becomes 2 here.
  f.progress_mode = shown(s.progress_mode, 2);
  f.duplicate_action = shown(s.duplicate_action, 3);
  f.set_file_date = s.set_file_date;
  f.virus_scan = s.virus_scan;
  f.virus_program = s.virus_program;
  f.virus_args = s.virus_args;
  f.user_agent = s.user_agent;

  f.connection_type = shown(s.connection_type, 2);
  f.connections = shown_at_least_one(s.connections, 32);
  f.max_active = shown(s.max_active, 100);
  // The cap affects the display only. A stored 250 shows as 100, and apply_options_changes keeps
  // the 250 as long as the field is not edited.
  f.retries = shown(s.retries, 100);
  f.quota_on = s.quota_on;
  f.quota_mb = shown_at_least_one(s.quota_mb, 10000000);
  f.quota_hours = shown_at_least_one(s.quota_hours, 720);
  f.quota_note = quota_note_text(s.quota_on, quota_bytes_used);
  f.server_limit_host.clear();
  f.server_limit_selected = -1;

  f.proxy_mode = shown(s.proxy_mode, 2);
  f.proxy_host = s.proxy_host;
  f.proxy_port = shown_at_least_one(s.proxy_port, 65535);
  f.proxy_user = s.proxy_user;
  f.proxy_password = s.proxy_password;
  f.proxy_bypass = s.proxy_bypass;

  f.login_site.clear();
  f.login_user.clear();
  f.login_password.clear();
  f.login_selected = -1;

  f.sounds_on = s.sounds_on;
  f.sound_complete = s.sound_complete;
  f.sound_failed = s.sound_failed;
  f.sound_queue_start = s.sound_queue_start;
  f.sound_queue_done = s.sound_queue_done;

  f.speed_limit_on = s.speed_limit_on;
  f.speed_limit_kb = shown_speed_limit(s.speed_limit_kb);
  f.limiter_on_startup = s.limiter_on_startup;
  f.message.clear();
  return f;
}

// Returns copies, so edits to the lists reach the settings only through apply_options_form and are
// dropped if it is not called.
OptionsEditState fill_options_edit_state(const eng::Settings &s) {
  return {s.server_limits, s.logins};
}

// A three-way merge: opened is the state the window was filled from, now is the current one. If
// the user changes the theme while max_active goes from 4 to 6 elsewhere, only the theme is copied
// and now keeps its 6.
engine::Settings apply_options_changes(const OptionsForm &form, const OptionsEditState &edit,
                                       const OptionsForm &opened_form, const OptionsEditState &opened_edit,
                                       const engine::Settings &opened, engine::Settings now) {
  // Both through the same form: a value the form only writes in its own way (a language left empty) is no
  // change.
  const eng::Settings shown = apply_options_form(opened_form, opened_edit, opened);
  // Both results start from the same opened settings, so clamping and trimming affect them alike
  // and a difference can come only from the form or the lists.
  const eng::Settings wanted = apply_options_form(form, edit, opened);
  auto before = eng::serialize_settings(shown), after = eng::serialize_settings(wanted),
       into = eng::serialize_settings(now);
  // Without all three serialized forms no comparison is possible, so the whole form is laid over
  // now. Values changed elsewhere in the meantime are then replaced by those on the form.
  if (!before || !after || !into)
    return apply_options_form(form, edit, std::move(now));
  // Compares top-level keys, so a value that is itself a list or object is taken over whole, not
  // merged entry by entry.
  for (auto it = after->begin(); it != after->end(); ++it) {
    const auto was = before->find(it.key());
    if (was == before->end() || *was != it.value())
      (*into)[it.key()] = it.value();
  }
  // The view points into the temporary string from dump(), which lives until the end of this
  // statement. now is still intact here, since only its serialized copy was changed, so the
  // fallback below may move from it.
  auto merged = eng::deserialize_settings(std::string_view(into->dump()));
  return merged ? std::move(*merged) : apply_options_form(form, edit, std::move(now));
}

// Returns the text for the first problem found, or nullopt when both checks pass. The download
// folder is tested first.
std::optional<std::string> validate_options_form(const OptionsForm &form) {
  if (trimmed(form.download_dir).empty())
    return tr("Choose a download folder (Save To)");
  // Clamped the same way as when saving, so a mode of 5 counts as manual (2) and needs a host too.
  if (std::clamp(form.proxy_mode, 0, 2) == 2 && trimmed(form.proxy_host).empty())
    return tr("Type the proxy address (Proxy / Server)");
  return std::nullopt;
}

// s is the base: whatever the form does not cover passes through unchanged. Numbers are brought
// into range here again, so the result does not depend on the limits of the input controls.
eng::Settings apply_options_form(const OptionsForm &f, const OptionsEditState &edit, eng::Settings s) {
  auto u32 = [](int v) { return static_cast<std::uint32_t>(v); };
  s.language = f.language_index == 1 ? "ar" : "en";
  s.theme = u32(std::clamp(f.theme, 0, 3));
  s.close_to_tray = f.close_to_tray;
  s.clipboard_monitor = f.clipboard_monitor;
  s.auto_start_clipboard = f.auto_start_clipboard;
  s.double_click = f.double_click > 0 ? 1 : 0;
  s.show_tips = f.show_tips;
  // The clamp comes before the cast so that the value fits 16 bits; a typed 80 is stored as 1024.
  s.browser_port = static_cast<std::uint16_t>(std::clamp(f.browser_port, 1024, 65535));
  s.skip_key = options_key_text(f.skip_key_index);
  s.force_key = options_key_text(f.force_key_index);

  // simplified() also folds inner white space and line breaks into single spaces, so "zip", a line
  // break and "rar" become "zip rar".
  s.capture_exts = q(f.capture_exts).simplified().toStdString();
  s.skip_sites = trimmed(f.skip_sites);
  s.skip_addresses.clear();
  // Reverses the join in fill_options_form. Blank lines are dropped, and trimming also removes a
  // carriage return left at the end of a line.
  for (const QString &line : q(f.skip_addresses).split(QLatin1Char('\n'))) {
    const QString t = line.trimmed();
    if (!t.isEmpty())
      s.skip_addresses.push_back(t.toStdString());
  }
  s.panel_enabled = f.panel_enabled;
  s.panel_skip_sites = trimmed(f.panel_skip_sites);
  s.panel_min_video_kb = static_cast<std::uint64_t>(std::max(0, f.panel_min_video_kb));
  s.panel_min_audio_kb = static_cast<std::uint64_t>(std::max(0, f.panel_min_audio_kb));

  s.download_dir = trimmed(f.download_dir);
  s.category_folders = f.category_folders;
  const std::string temp = trimmed(f.temp_dir);
  // An empty field is stored as no value rather than an empty path, matching how fill_options_form
  // shows a missing folder.
  s.temp_dir = temp.empty() ? std::nullopt : std::optional<std::filesystem::path>(temp);

  s.show_start_dialog = f.show_start_dialog;
  s.start_while_info = f.start_while_info;
  s.show_complete_dialog = f.show_complete_dialog;
  s.progress_mode = u32(std::clamp(f.progress_mode, 0, 2));
  // Derived from the clamped mode, so it must follow the line above: 0 and 1 give true, 2 gives
  // false.
  s.show_progress_window = s.progress_mode < 2;
  s.duplicate_action = u32(std::clamp(f.duplicate_action, 0, 3));
  s.set_file_date = f.set_file_date;
  s.virus_scan = f.virus_scan;
  s.virus_program = trimmed(f.virus_program);
  s.virus_args = trimmed(f.virus_args);
  // An emptied field keeps the User-Agent that is stored.
  if (const std::string agent = trimmed(f.user_agent); !agent.empty())
    s.user_agent = agent;

  s.connection_type = u32(std::clamp(f.connection_type, 0, 2));
  s.connections = u32(std::clamp(f.connections, 1, 32));
  s.max_active = u32(std::clamp(f.max_active, 0, 100));
  s.retries = u32(std::max(0, f.retries));
  s.quota_on = f.quota_on;
  s.quota_mb = static_cast<std::uint64_t>(std::max(1, f.quota_mb));
  s.quota_hours = u32(std::max(1, f.quota_hours));

  s.proxy_mode = u32(std::clamp(f.proxy_mode, 0, 2));
  s.proxy_host = trimmed(f.proxy_host);
  s.proxy_port = static_cast<std::uint16_t>(std::clamp(f.proxy_port, 1, 65535));
  s.proxy_user = trimmed(f.proxy_user);
  // Not trimmed, unlike the user name, because spaces can be part of a password.
  s.proxy_password = f.proxy_password;
  s.proxy_bypass = trimmed(f.proxy_bypass);
  // The edited lists replace the stored ones whole, which is how removed entries disappear.
  s.server_limits = edit.server_limits;
  s.logins = edit.logins;

  s.sounds_on = f.sounds_on;
  s.sound_complete = trimmed(f.sound_complete);
  s.sound_failed = trimmed(f.sound_failed);
  s.sound_queue_start = trimmed(f.sound_queue_start);
  s.sound_queue_done = trimmed(f.sound_queue_done);

  // A stored limit beyond the shown range survives too: 2000000 shows as 1000000, and while that
  // stays untouched the stored number is kept.
  s.speed_limit_on = f.speed_limit_on;
  // Only a limit the user changed is stored: an unchanged page keeps what was there (0 stays "never set"),
  // unless the limiter is turned on, which then keeps to the limit the page shows.
  if (f.speed_limit_kb != shown_speed_limit(s.speed_limit_kb) || (f.speed_limit_on && s.speed_limit_kb == 0))
    s.speed_limit_kb = static_cast<std::uint64_t>(std::clamp(f.speed_limit_kb, 1, 1000000));
  s.limiter_on_startup = f.limiter_on_startup;
  return s;
}

std::string server_of_entry(const std::string &typed) {
  std::string host = trimmed(typed);
  for (bool cut = true; cut;) {
    cut = false;
    for (const std::string scheme : {"https://", "http://"}) {
      if (starts_with_nocase(host, scheme)) {
        host.erase(0, scheme.size());
        cut = true;
      }
    }
  }
  // Must come after the schemes are removed; otherwise the cut would fall on their own slashes and
  // leave "http:".
  if (const auto slash = host.find('/'); slash != std::string::npos)
    host.erase(slash);
  return host;
}

// On false only the message has changed, so the typed server stays for correction. On success the
// list is updated and the typed server is cleared.
bool options_add_server_limit(OptionsForm &form, OptionsEditState &edit) {
  const std::string host = server_of_entry(form.server_limit_host);
  if (host.empty()) {
    form.message = tr("Type the server, e.g. example.com");
    return false;
  }
  const auto connections = static_cast<std::uint32_t>(std::clamp(form.server_limit_connections, 1, 32));
  // Letter case is ignored, so typing "Example.com" updates an existing "example.com" in place,
  // keeping its spelling and its row.
  auto same = std::find_if(edit.server_limits.begin(), edit.server_limits.end(),
                           [&](const eng::ServerLimit &l) { return same_ascii_nocase(l.host, host); });
  if (same != edit.server_limits.end())
    same->connections = connections;
  else
    edit.server_limits.push_back({host, connections});
  form.server_limit_host.clear();
  form.message.clear();
  return true;
}

// With -1 or a row past the end nothing is erased, yet the result is still true.
bool options_remove_server_limit(OptionsForm &form, OptionsEditState &edit) {
  const int row = form.server_limit_selected;
  if (row >= 0 && row < static_cast<int>(edit.server_limits.size()))
    edit.server_limits.erase(edit.server_limits.begin() + row);
  // After an erase the same index would mean the next entry, so the choice is dropped to keep a
  // second removal from taking it.
  form.server_limit_selected = -1;
  return true;
}

bool options_add_site_login(OptionsForm &form, OptionsEditState &edit) {
  const std::string site = trimmed(form.login_site);
  const std::string user = trimmed(form.login_user);
  if (site.empty() || user.empty()) {
    form.message = tr("Type the site and the user name");
    return false;
  }
  auto same = std::find_if(edit.logins.begin(), edit.logins.end(),
                           [&](const eng::SiteLogin &l) { return same_ascii_nocase(l.site, site); });
  // An update keeps the site as it was first written.
  if (same != edit.logins.end()) {
    same->user = user;
    // The typed password replaces the stored one even when it is empty.
    same->password = form.login_password;
  } else {
    edit.logins.push_back({site, user, form.login_password});
  }
  form.login_site.clear();
  form.login_user.clear();
  form.login_password.clear();
  // The rows are rebuilt: no row stays chosen, so "Remove" cannot take another entry.
  form.login_selected = -1;
  form.message.clear();
  return true;
}

bool options_remove_site_login(OptionsForm &form, OptionsEditState &edit) {
  const int row = form.login_selected;
  // Both bounds are needed: -1 means no choice, and the list may be shorter than when the row was
  // chosen.
  if (row >= 0 && row < static_cast<int>(edit.logins.size()))
    edit.logins.erase(edit.logins.begin() + row);
  form.login_selected = -1;
  return true;
}

// A negative row counts as 0. With an empty list or a row past the end the form stays as it was.
void options_select_site_login(OptionsForm &form, const OptionsEditState &edit, int row) {
  const auto index = static_cast<std::size_t>(std::max(0, row));
  if (index >= edit.logins.size())
    return;
  // Loads the entry into the input fields, password included, so that adding it again with the
  // same site updates that entry.
  form.login_selected = static_cast<int>(index);
  form.login_site = edit.logins[index].site;
  form.login_user = edit.logins[index].user;
  form.login_password = edit.logins[index].password;
}

} // namespace yorv::app
