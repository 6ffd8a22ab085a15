#pragma once
// The view object of the Options window: every value of all nine pages lives here, so a page can be dropped
// and made again without losing what was typed, and OK reads pages that were never shown. A property that
// carries one settings value bears the settings key's name. Properties notify only on change; one signal
// per callback. The pages reach this object as `root` (see OptionsWindow.qml).
//
// Other spellings of these names, each mapped to the one used here:
//   error_message -> message            save_options -> save               cancel_options -> cancel
//   choose_path, browse_clicked -> browse
//   reset_capture_extensions, reset_capture_exts -> default_capture_exts
//   forget_category_dirs -> clear_category_folders    add_to_browser -> open_browser_extension
//   add_login / remove_login / select_login -> add_site_login / remove_site_login / select_site_login
//   language -> language_index          start_with_windows -> launch_at_startup
//   skip_key, force_key (as indexes) -> skip_key_index, force_key_index
//   server_limits -> server_limit_rows  server_limit_row -> server_limit_selected
//   limit_server -> server_limit_host   limit_connections -> server_limit_connections
//   site_login_rows, logins -> login_rows          selected_site_login, login_row -> login_selected
//   download-folder, temp-folder, virus-program, sound-* -> download_dir, temp_dir, virus_program, sound_*

#include <QString>

#include "dialog_view.h"
#include "row_models.h"

namespace yorv::app {

class OptionsDialog : public DialogView {
  Q_OBJECT
  Q_PROPERTY(int current_page READ current_page WRITE write_current_page NOTIFY current_page_changed)
  Q_PROPERTY(QString message READ message WRITE write_message NOTIFY message_changed)
  Q_PROPERTY(int language_index READ language_index WRITE write_language_index NOTIFY language_index_changed)
  Q_PROPERTY(int theme READ theme WRITE write_theme NOTIFY theme_changed)
  Q_PROPERTY(bool launch_at_startup READ launch_at_startup WRITE write_launch_at_startup NOTIFY
                 launch_at_startup_changed)
  Q_PROPERTY(bool close_to_tray READ close_to_tray WRITE write_close_to_tray NOTIFY close_to_tray_changed)
  Q_PROPERTY(bool clipboard_monitor READ clipboard_monitor WRITE write_clipboard_monitor NOTIFY
                 clipboard_monitor_changed)
  Q_PROPERTY(bool auto_start_clipboard READ auto_start_clipboard WRITE write_auto_start_clipboard NOTIFY
                 auto_start_clipboard_changed)
  Q_PROPERTY(int double_click READ double_click WRITE write_double_click NOTIFY double_click_changed)
  Q_PROPERTY(bool show_tips READ show_tips WRITE write_show_tips NOTIFY show_tips_changed)
  Q_PROPERTY(int browser_port READ browser_port WRITE write_browser_port NOTIFY browser_port_changed)
  Q_PROPERTY(int skip_key_index READ skip_key_index WRITE write_skip_key_index NOTIFY skip_key_index_changed)
  Q_PROPERTY(QString skip_key READ skip_key WRITE write_skip_key NOTIFY skip_key_changed)
  Q_PROPERTY(
      int force_key_index READ force_key_index WRITE write_force_key_index NOTIFY force_key_index_changed)
  Q_PROPERTY(QString force_key READ force_key WRITE write_force_key NOTIFY force_key_changed)
  Q_PROPERTY(QString capture_exts READ capture_exts WRITE write_capture_exts NOTIFY capture_exts_changed)
  Q_PROPERTY(QString skip_sites READ skip_sites WRITE write_skip_sites NOTIFY skip_sites_changed)
  Q_PROPERTY(
      QString skip_addresses READ skip_addresses WRITE write_skip_addresses NOTIFY skip_addresses_changed)
  Q_PROPERTY(bool panel_enabled READ panel_enabled WRITE write_panel_enabled NOTIFY panel_enabled_changed)
  Q_PROPERTY(QString panel_skip_sites READ panel_skip_sites WRITE write_panel_skip_sites NOTIFY
                 panel_skip_sites_changed)
  Q_PROPERTY(int panel_min_video_kb READ panel_min_video_kb WRITE write_panel_min_video_kb NOTIFY
                 panel_min_video_kb_changed)
  Q_PROPERTY(int panel_min_audio_kb READ panel_min_audio_kb WRITE write_panel_min_audio_kb NOTIFY
                 panel_min_audio_kb_changed)
  Q_PROPERTY(QString download_dir READ download_dir WRITE write_download_dir NOTIFY download_dir_changed)
  Q_PROPERTY(bool category_folders READ category_folders WRITE write_category_folders NOTIFY
                 category_folders_changed)
  Q_PROPERTY(QString temp_dir READ temp_dir WRITE write_temp_dir NOTIFY temp_dir_changed)
  Q_PROPERTY(bool show_start_dialog READ show_start_dialog WRITE write_show_start_dialog NOTIFY
                 show_start_dialog_changed)
  Q_PROPERTY(bool start_while_info READ start_while_info WRITE write_start_while_info NOTIFY
                 start_while_info_changed)
  Q_PROPERTY(bool show_complete_dialog READ show_complete_dialog WRITE write_show_complete_dialog NOTIFY
                 show_complete_dialog_changed)
  Q_PROPERTY(int progress_mode READ progress_mode WRITE write_progress_mode NOTIFY progress_mode_changed)
  Q_PROPERTY(
      int duplicate_action READ duplicate_action WRITE write_duplicate_action NOTIFY duplicate_action_changed)
  Q_PROPERTY(bool set_file_date READ set_file_date WRITE write_set_file_date NOTIFY set_file_date_changed)
  Q_PROPERTY(bool virus_scan READ virus_scan WRITE write_virus_scan NOTIFY virus_scan_changed)
  Q_PROPERTY(QString virus_program READ virus_program WRITE write_virus_program NOTIFY virus_program_changed)
  Q_PROPERTY(QString virus_args READ virus_args WRITE write_virus_args NOTIFY virus_args_changed)
  Q_PROPERTY(QString user_agent READ user_agent WRITE write_user_agent NOTIFY user_agent_changed)
  Q_PROPERTY(
      int connection_type READ connection_type WRITE write_connection_type NOTIFY connection_type_changed)
  Q_PROPERTY(int connections READ connections WRITE write_connections NOTIFY connections_changed)
  Q_PROPERTY(int max_active READ max_active WRITE write_max_active NOTIFY max_active_changed)
  Q_PROPERTY(int retries READ retries WRITE write_retries NOTIFY retries_changed)
  Q_PROPERTY(bool quota_on READ quota_on WRITE write_quota_on NOTIFY quota_on_changed)
  Q_PROPERTY(int quota_mb READ quota_mb WRITE write_quota_mb NOTIFY quota_mb_changed)
  Q_PROPERTY(int quota_hours READ quota_hours WRITE write_quota_hours NOTIFY quota_hours_changed)
  Q_PROPERTY(QString quota_note READ quota_note WRITE write_quota_note NOTIFY quota_note_changed)
  Q_PROPERTY(QString server_limit_host READ server_limit_host WRITE write_server_limit_host NOTIFY
                 server_limit_host_changed)
  Q_PROPERTY(int server_limit_connections READ server_limit_connections WRITE write_server_limit_connections
                 NOTIFY server_limit_connections_changed)
  Q_PROPERTY(int server_limit_selected READ server_limit_selected WRITE write_server_limit_selected NOTIFY
                 server_limit_selected_changed)
  Q_PROPERTY(int proxy_mode READ proxy_mode WRITE write_proxy_mode NOTIFY proxy_mode_changed)
  Q_PROPERTY(QString proxy_host READ proxy_host WRITE write_proxy_host NOTIFY proxy_host_changed)
  Q_PROPERTY(int proxy_port READ proxy_port WRITE write_proxy_port NOTIFY proxy_port_changed)
  Q_PROPERTY(QString proxy_user READ proxy_user WRITE write_proxy_user NOTIFY proxy_user_changed)
  Q_PROPERTY(
      QString proxy_password READ proxy_password WRITE write_proxy_password NOTIFY proxy_password_changed)
  Q_PROPERTY(QString proxy_bypass READ proxy_bypass WRITE write_proxy_bypass NOTIFY proxy_bypass_changed)
  Q_PROPERTY(QString login_site READ login_site WRITE write_login_site NOTIFY login_site_changed)
  Q_PROPERTY(QString login_user READ login_user WRITE write_login_user NOTIFY login_user_changed)
  Q_PROPERTY(
      QString login_password READ login_password WRITE write_login_password NOTIFY login_password_changed)
  Q_PROPERTY(int login_selected READ login_selected WRITE write_login_selected NOTIFY login_selected_changed)
  Q_PROPERTY(bool sounds_on READ sounds_on WRITE write_sounds_on NOTIFY sounds_on_changed)
  Q_PROPERTY(
      QString sound_complete READ sound_complete WRITE write_sound_complete NOTIFY sound_complete_changed)
  Q_PROPERTY(QString sound_failed READ sound_failed WRITE write_sound_failed NOTIFY sound_failed_changed)
  Q_PROPERTY(QString sound_queue_start READ sound_queue_start WRITE write_sound_queue_start NOTIFY
                 sound_queue_start_changed)
  Q_PROPERTY(QString sound_queue_done READ sound_queue_done WRITE write_sound_queue_done NOTIFY
                 sound_queue_done_changed)
  Q_PROPERTY(bool speed_limit_on READ speed_limit_on WRITE write_speed_limit_on NOTIFY speed_limit_on_changed)
  Q_PROPERTY(int speed_limit_kb READ speed_limit_kb WRITE write_speed_limit_kb NOTIFY speed_limit_kb_changed)
  Q_PROPERTY(bool limiter_on_startup READ limiter_on_startup WRITE write_limiter_on_startup NOTIFY
                 limiter_on_startup_changed)
  // Rows {text1 server, text2 connections, text3 ""} and {text1 site, text2 user, text3 ""}: never a
  // password.
  Q_PROPERTY(QObject *server_limit_rows READ server_limit_rows_object CONSTANT)
  Q_PROPERTY(QObject *login_rows READ login_rows_object CONSTANT)
  // frame: the page shown, 0..8
  YORV_DIALOG_VIEW_PROPERTY(int, current_page) = 0;
  // frame: the error or notice line
  YORV_DIALOG_VIEW_PROPERTY(QString, message);
  // General: 0 English, 1 Arabic
  YORV_DIALOG_VIEW_PROPERTY(int, language_index) = 0;
  // General: 0 Light, 1 Dark, 2 Ocean blue, 3 Midnight purple
  YORV_DIALOG_VIEW_PROPERTY(int, theme) = 0;
  // General: start at log-in
  YORV_DIALOG_VIEW_PROPERTY(bool, launch_at_startup) = false;
  YORV_DIALOG_VIEW_PROPERTY(bool, close_to_tray) = false;
  YORV_DIALOG_VIEW_PROPERTY(bool, clipboard_monitor) = false;
  YORV_DIALOG_VIEW_PROPERTY(bool, auto_start_clipboard) = false;
  // General: 0 open the file / progress window, 1 show properties
  YORV_DIALOG_VIEW_PROPERTY(int, double_click) = 0;
  YORV_DIALOG_VIEW_PROPERTY(bool, show_tips) = false;
  YORV_DIALOG_VIEW_PROPERTY(int, browser_port) = 9614;
  // General: 0 Alt, 1 Ctrl, 2 Shift, 3 None; `skip_key` follows it
  YORV_DIALOG_VIEW_PROPERTY(int, skip_key_index) = 0;
  YORV_DIALOG_VIEW_PROPERTY(QString, skip_key) = QStringLiteral("alt");
  // General: same indexes; `force_key` follows it
  YORV_DIALOG_VIEW_PROPERTY(int, force_key_index) = 1;
  YORV_DIALOG_VIEW_PROPERTY(QString, force_key) = QStringLiteral("ctrl");
  // File Types
  YORV_DIALOG_VIEW_PROPERTY(QString, capture_exts);
  YORV_DIALOG_VIEW_PROPERTY(QString, skip_sites);
  // one address pattern per line
  YORV_DIALOG_VIEW_PROPERTY(QString, skip_addresses);
  YORV_DIALOG_VIEW_PROPERTY(bool, panel_enabled) = false;
  YORV_DIALOG_VIEW_PROPERTY(QString, panel_skip_sites);
  YORV_DIALOG_VIEW_PROPERTY(int, panel_min_video_kb) = 0;
  YORV_DIALOG_VIEW_PROPERTY(int, panel_min_audio_kb) = 0;
  // Save To
  YORV_DIALOG_VIEW_PROPERTY(QString, download_dir);
  YORV_DIALOG_VIEW_PROPERTY(bool, category_folders) = false;
  // empty: parts next to the file
  YORV_DIALOG_VIEW_PROPERTY(QString, temp_dir);
  // Downloads
  YORV_DIALOG_VIEW_PROPERTY(bool, show_start_dialog) = false;
  YORV_DIALOG_VIEW_PROPERTY(bool, start_while_info) = false;
  YORV_DIALOG_VIEW_PROPERTY(bool, show_complete_dialog) = false;
  // 0..2
  YORV_DIALOG_VIEW_PROPERTY(int, progress_mode) = 0;
  // 0..3
  YORV_DIALOG_VIEW_PROPERTY(int, duplicate_action) = 0;
  YORV_DIALOG_VIEW_PROPERTY(bool, set_file_date) = false;
  YORV_DIALOG_VIEW_PROPERTY(bool, virus_scan) = false;
  YORV_DIALOG_VIEW_PROPERTY(QString, virus_program);
  YORV_DIALOG_VIEW_PROPERTY(QString, virus_args);
  // empty keeps the stored one
  YORV_DIALOG_VIEW_PROPERTY(QString, user_agent);
  // Connection: 0..2
  YORV_DIALOG_VIEW_PROPERTY(int, connection_type) = 0;
  // 1..32
  YORV_DIALOG_VIEW_PROPERTY(int, connections) = 1;
  // 0..100
  YORV_DIALOG_VIEW_PROPERTY(int, max_active) = 0;
  YORV_DIALOG_VIEW_PROPERTY(int, retries) = 0;
  YORV_DIALOG_VIEW_PROPERTY(bool, quota_on) = false;
  YORV_DIALOG_VIEW_PROPERTY(int, quota_mb) = 1;
  YORV_DIALOG_VIEW_PROPERTY(int, quota_hours) = 1;
  // shown under the quota row, set at fill
  YORV_DIALOG_VIEW_PROPERTY(QString, quota_note);
  // the server typed for a new limit
  YORV_DIALOG_VIEW_PROPERTY(QString, server_limit_host);
  YORV_DIALOG_VIEW_PROPERTY(int, server_limit_connections) = 2;
  // row of server_limit_rows, -1 none
  YORV_DIALOG_VIEW_PROPERTY(int, server_limit_selected) = -1;
  // Proxy / Server: 0 none, 1 system, 2 manual
  YORV_DIALOG_VIEW_PROPERTY(int, proxy_mode) = 0;
  YORV_DIALOG_VIEW_PROPERTY(QString, proxy_host);
  YORV_DIALOG_VIEW_PROPERTY(int, proxy_port) = 8080;
  YORV_DIALOG_VIEW_PROPERTY(QString, proxy_user);
  // as typed; never shown in clear
  YORV_DIALOG_VIEW_PROPERTY(QString, proxy_password);
  YORV_DIALOG_VIEW_PROPERTY(QString, proxy_bypass);
  // Site Logins: the entry being typed
  YORV_DIALOG_VIEW_PROPERTY(QString, login_site);
  YORV_DIALOG_VIEW_PROPERTY(QString, login_user);
  YORV_DIALOG_VIEW_PROPERTY(QString, login_password);
  // row of login_rows, -1 none
  YORV_DIALOG_VIEW_PROPERTY(int, login_selected) = -1;
  // Sounds
  YORV_DIALOG_VIEW_PROPERTY(bool, sounds_on) = false;
  YORV_DIALOG_VIEW_PROPERTY(QString, sound_complete);
  YORV_DIALOG_VIEW_PROPERTY(QString, sound_failed);
  YORV_DIALOG_VIEW_PROPERTY(QString, sound_queue_start);
  YORV_DIALOG_VIEW_PROPERTY(QString, sound_queue_done);
  // Speed Limiter
  YORV_DIALOG_VIEW_PROPERTY(bool, speed_limit_on) = false;
  // 1..1000000
  YORV_DIALOG_VIEW_PROPERTY(int, speed_limit_kb) = 1;
  YORV_DIALOG_VIEW_PROPERTY(bool, limiter_on_startup) = false;

public:
  explicit OptionsDialog(QObject *parent = nullptr);

  ui::DataTableRowModel &server_limit_rows() { return server_limit_rows_; }
  ui::DataTableRowModel &login_rows() { return login_rows_; }
  QObject *server_limit_rows_object() { return &server_limit_rows_; }
  QObject *login_rows_object() { return &login_rows_; }

  // The settings text of a key choice: "alt", "ctrl", "shift", "none" for 0..3 (anything else "none").
  static QString key_text(int index);
  // The index of a key text: "alt" 0, "ctrl" 1, "shift" 2, anything else 3.
  static int key_index(const QString &text);

signals:
  void current_page_changed();
  void message_changed();
  void language_index_changed();
  void theme_changed();
  void launch_at_startup_changed();
  void close_to_tray_changed();
  void clipboard_monitor_changed();
  void auto_start_clipboard_changed();
  void double_click_changed();
  void show_tips_changed();
  void browser_port_changed();
  void skip_key_index_changed();
  void skip_key_changed();
  void force_key_index_changed();
  void force_key_changed();
  void capture_exts_changed();
  void skip_sites_changed();
  void skip_addresses_changed();
  void panel_enabled_changed();
  void panel_skip_sites_changed();
  void panel_min_video_kb_changed();
  void panel_min_audio_kb_changed();
  void download_dir_changed();
  void category_folders_changed();
  void temp_dir_changed();
  void show_start_dialog_changed();
  void start_while_info_changed();
  void show_complete_dialog_changed();
  void progress_mode_changed();
  void duplicate_action_changed();
  void set_file_date_changed();
  void virus_scan_changed();
  void virus_program_changed();
  void virus_args_changed();
  void user_agent_changed();
  void connection_type_changed();
  void connections_changed();
  void max_active_changed();
  void retries_changed();
  void quota_on_changed();
  void quota_mb_changed();
  void quota_hours_changed();
  void quota_note_changed();
  void server_limit_host_changed();
  void server_limit_connections_changed();
  void server_limit_selected_changed();
  void proxy_mode_changed();
  void proxy_host_changed();
  void proxy_port_changed();
  void proxy_user_changed();
  void proxy_password_changed();
  void proxy_bypass_changed();
  void login_site_changed();
  void login_user_changed();
  void login_password_changed();
  void login_selected_changed();
  void sounds_on_changed();
  void sound_complete_changed();
  void sound_failed_changed();
  void sound_queue_start_changed();
  void sound_queue_done_changed();
  void speed_limit_on_changed();
  void speed_limit_kb_changed();
  void limiter_on_startup_changed();

  // OK
  void save();
  // Cancel
  void cancel();
  // "download", "temp", "virus" or "sound:complete" / "sound:failed" / "sound:qstart" / "sound:qdone"
  void browse(const QString &field);
  // "complete", "failed", "qstart" or "qdone"
  void play_sound(const QString &event);
  void clear_category_folders();
  void default_capture_exts();
  void add_server_limit();
  void remove_server_limit();
  void select_site_login(int row);
  void add_site_login();
  void remove_site_login();
  void open_browser_extension();

private:
  ui::DataTableRowModel server_limit_rows_;
  ui::DataTableRowModel login_rows_;
};

} // namespace yorv::app
