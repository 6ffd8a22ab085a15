#pragma once
// The Options window as a plain record: what opening fills from the settings, the checks of OK, what OK
// writes into a settings copy, and the editing of the server-limit and site-login lists. No window here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings.h"

namespace yorv::app {

// One value per field of the nine pages, named as the view object's properties.
struct OptionsForm {
  // General
  int language_index = 0;
  int theme = 0;
  bool launch_at_startup = false;
  bool close_to_tray = false;
  bool clipboard_monitor = false;
  bool auto_start_clipboard = false;
  int double_click = 0;
  bool show_tips = false;
  int browser_port = 9614;
  int skip_key_index = 0;
  int force_key_index = 3;
  // File Types
  std::string capture_exts;
  std::string skip_sites;
  std::string skip_addresses;
  bool panel_enabled = false;
  std::string panel_skip_sites;
  int panel_min_video_kb = 0;
  int panel_min_audio_kb = 0;
  // Save To
  std::string download_dir;
  bool category_folders = false;
  std::string temp_dir;
  // Downloads
  bool show_start_dialog = false;
  bool start_while_info = false;
  bool show_complete_dialog = false;
  int progress_mode = 0;
  int duplicate_action = 0;
  bool set_file_date = false;
  bool virus_scan = false;
  std::string virus_program;
  std::string virus_args;
  std::string user_agent;
  // Connection
  int connection_type = 0;
  int connections = 1;
  int max_active = 0;
  int retries = 0;
  bool quota_on = false;
  int quota_mb = 1;
  int quota_hours = 1;
  std::string quota_note;
  std::string server_limit_host;
  int server_limit_connections = 2;
  int server_limit_selected = -1;
  // Proxy / Server
  int proxy_mode = 0;
  std::string proxy_host;
  int proxy_port = 1;
  std::string proxy_user;
  std::string proxy_password;
  std::string proxy_bypass;
  // Site Logins
  std::string login_site;
  std::string login_user;
  std::string login_password;
  int login_selected = -1;
  // Sounds
  bool sounds_on = false;
  std::string sound_complete;
  std::string sound_failed;
  std::string sound_queue_start;
  std::string sound_queue_done;
  // Speed Limiter
  bool speed_limit_on = false;
  int speed_limit_kb = 1;
  bool limiter_on_startup = false;
  // Frame
  int current_page = 0;
  std::string message;
};

// The working copies of the two lists that the Connection and Site Logins pages edit.
struct OptionsEditState {
  std::vector<engine::ServerLimit> server_limits;
  std::vector<engine::SiteLogin> logins;
};

// The settings' key text of a key choice ("alt", "ctrl", "shift", "none") and back (unknown: 3, none).
std::string options_key_text(int index);
int options_key_index(const std::string &text);

// "Downloaded in the current period: …" while the quota is on, else the note on what the limit does.
std::string quota_note_text(bool quota_on, std::uint64_t bytes_used);

// The form for the settings; `autostart_on` is whether the program starts at log-in now.
OptionsForm fill_options_form(const engine::Settings &s, bool autostart_on, std::uint64_t quota_bytes_used);
OptionsEditState fill_options_edit_state(const engine::Settings &s);

// The text of the first check that OK fails (the download folder before the proxy host), or none.
std::optional<std::string> validate_options_form(const OptionsForm &form);

// The settings copy with the form's values and the two lists written into it; every key the form does not
// show stays as it is in `copy`. Call after validate_options_form passed.
engine::Settings apply_options_form(const OptionsForm &form, const OptionsEditState &edit,
                                    engine::Settings copy);

// What the window changed, onto the settings of now. `opened` is what the window was filled from, with the
// form and lists it showed then (`opened_form`, `opened_edit`). The keys whose values the window's form
// and lists give differently from those it showed at first are written into `now`; every other key stays as
// it is in `now`. So a key changed elsewhere while the window was open (the language from the menu, the
// theme or the limiter from the toolbar) keeps its new value unless the window changed it too.
engine::Settings apply_options_changes(const OptionsForm &form, const OptionsEditState &edit,
                                       const OptionsForm &opened_form, const OptionsEditState &opened_edit,
                                       const engine::Settings &opened, engine::Settings now);

// The list commands: each changes the lists and the form's editing fields and returns true when the rows
// of its table must be built again.
bool options_add_server_limit(OptionsForm &form, OptionsEditState &edit);
bool options_remove_server_limit(OptionsForm &form, OptionsEditState &edit);
bool options_add_site_login(OptionsForm &form, OptionsEditState &edit);
bool options_remove_site_login(OptionsForm &form, OptionsEditState &edit);
// Selects a table row and copies its login into the editing fields (below 0 counts as 0; past the end:
// nothing).
void options_select_site_login(OptionsForm &form, const OptionsEditState &edit, int row);

// The bare server of a typed entry: blanks trimmed, every leading "http://" or "https://" removed, cut at
// the first "/".
std::string server_of_entry(const std::string &typed);

} // namespace yorv::app
