/*
 * Carries option values between the window's view, a plain form and the engine's settings. Opening
 * takes a snapshot of the settings, the form and the lists; saving hands that snapshot, the
 * present form and freshly read settings to the merge, then stores the result. The server limits
 * and site logins are edited in `edit_`, with the view's tables as a copy that is rebuilt from it,
 * and they reach the engine only on save. Clearing the category folders is the exception, as it
 * stores at once. The two X-macro lists generate the field-by-field copying in both directions.
 */
#include "options_controller.h"

#include <QFileInfo>

#include "i18n.h"
#include "settings_ops.h"

namespace yorv::app {

namespace eng = yorv::engine;

// The view's properties by kind; the text properties convert to and from std::string.
#define YORV_OPTIONS_NUMBERS(X)                                                                              \
  X(language_index)                                                                                          \
  X(theme) X(launch_at_startup) X(close_to_tray) X(clipboard_monitor) X(auto_start_clipboard)                \
      X(double_click) X(show_tips) X(browser_port) X(skip_key_index) X(force_key_index) X(panel_enabled)     \
          X(panel_min_video_kb) X(panel_min_audio_kb) X(category_folders) X(show_start_dialog)               \
              X(start_while_info) X(show_complete_dialog) X(progress_mode) X(duplicate_action)               \
                  X(set_file_date) X(virus_scan) X(connection_type) X(connections) X(max_active) X(retries)  \
                      X(quota_on) X(quota_mb) X(quota_hours) X(server_limit_connections)                     \
                          X(server_limit_selected) X(proxy_mode) X(proxy_port) X(login_selected)             \
                              X(sounds_on) X(speed_limit_on) X(speed_limit_kb) X(limiter_on_startup)         \
                                  X(current_page)
// A name in either list must exist both as a field of OptionsForm and as a property of
// OptionsDialog with a `write_` method. An option missing from both lists still compiles but is
// copied in neither direction, so a new option has to be added to one of them.
#define YORV_OPTIONS_TEXTS(X)                                                                                \
  X(capture_exts)                                                                                            \
  X(skip_sites) X(skip_addresses) X(panel_skip_sites) X(download_dir) X(temp_dir) X(virus_program)           \
      X(virus_args) X(user_agent) X(quota_note) X(server_limit_host) X(proxy_host) X(proxy_user)             \
          X(proxy_password) X(proxy_bypass) X(login_site) X(login_user) X(login_password) X(sound_complete)  \
              X(sound_failed) X(sound_queue_start) X(sound_queue_done) X(message)

// Each list entry becomes one assignment: X(theme) turns into f.theme = view.theme(), and
// X(temp_dir) into the same with toStdString(). Fields of the form outside the lists keep their
// defaults.
OptionsForm read_options_form(const OptionsDialog &view) {
  OptionsForm f;
#define YORV_READ_NUMBER(name) f.name = view.name();
#define YORV_READ_TEXT(name) f.name = view.name().toStdString();
  YORV_OPTIONS_NUMBERS(YORV_READ_NUMBER)
  YORV_OPTIONS_TEXTS(YORV_READ_TEXT)
#undef YORV_READ_NUMBER
#undef YORV_READ_TEXT
  return f;
}

// The mirror of the reader: X(temp_dir) becomes
// view.write_temp_dir(QString::fromStdString(f.temp_dir)). Writes happen in list order, numbers
// before texts.
void write_options_form(const OptionsForm &f, OptionsDialog &view) {
#define YORV_WRITE_NUMBER(name) view.write_##name(f.name);
#define YORV_WRITE_TEXT(name) view.write_##name(QString::fromStdString(f.name));
  YORV_OPTIONS_NUMBERS(YORV_WRITE_NUMBER)
  YORV_OPTIONS_TEXTS(YORV_WRITE_TEXT)
#undef YORV_WRITE_NUMBER
#undef YORV_WRITE_TEXT
}

// The view is held by reference and must outlive the controller. It is also the context of the
// connections, so they end with the view and not with the controller: the controller has to stay
// alive for as long as the view can emit.
OptionsController::OptionsController(OptionsDialog &view, eng::EngineHandle engine, OptionsPorts ports)
    : view_(view), engine_(std::move(engine)), ports_(std::move(ports)) {
  // The result is dropped here; a refused save shows itself by the message and the window staying
  // open.
  QObject::connect(&view_, &OptionsDialog::save, &view_, [this] { save(); });
  QObject::connect(&view_, &OptionsDialog::cancel, &view_, [this] { cancel(); });
  // The close button acts as Cancel, so it stores nothing.
  QObject::connect(&view_, &DialogView::close_requested, &view_, [this] { cancel(); });
  QObject::connect(&view_, &OptionsDialog::browse, &view_, [this](const QString &field) { browse(field); });
  QObject::connect(&view_, &OptionsDialog::play_sound, &view_, [this](const QString &event) { play(event); });
  QObject::connect(&view_, &OptionsDialog::clear_category_folders, &view_,
                   [this] { clear_category_folders(); });
  QObject::connect(&view_, &OptionsDialog::default_capture_exts, &view_, [this] { default_capture_exts(); });
  QObject::connect(&view_, &OptionsDialog::add_server_limit, &view_, [this] { add_server_limit(); });
  QObject::connect(&view_, &OptionsDialog::remove_server_limit, &view_, [this] { remove_server_limit(); });
  QObject::connect(&view_, &OptionsDialog::select_site_login, &view_,
                   [this](int row) { select_site_login(row); });
  QObject::connect(&view_, &OptionsDialog::add_site_login, &view_, [this] { add_site_login(); });
  QObject::connect(&view_, &OptionsDialog::remove_site_login, &view_, [this] { remove_site_login(); });
  QObject::connect(&view_, &OptionsDialog::open_browser_extension, &view_, [this] {
    if (ports_.open_browser_extension)
      ports_.open_browser_extension();
  });
}

// Calling this while the window is already open refills it and discards the edits made so far.
void OptionsController::open(int page) {
  const eng::Settings s = eng::engine_settings(*engine_);
  // Start at log-in is asked from the system through the port and is not read from the settings;
  // without the port it counts as off.
  const bool autostart = ports_.autostart_enabled && ports_.autostart_enabled();
  edit_ = fill_options_edit_state(s);
  // The used amount is asked from the engine only while the quota is on; otherwise 0 is passed.
  OptionsForm f = fill_options_form(s, autostart, s.quota_on ? eng::quota_bytes_used(*engine_) : 0);
  // An entry field for the next server limit and not a stored setting, so the view's present value
  // is carried over instead of being overwritten by the form's.
  f.server_limit_connections = view_.server_limit_connections();
  f.current_page = page;
  write_options_form(f, view_);
  fill_lists();
  opened_ = s;
  // The baseline is read back from the view, not copied from `f`. A value that the view or the
  // text conversion altered is then the same in the baseline and in the form read on save, and
  // does not look like a change by the user.
  opened_form_ = read_options_form(view_);
  opened_edit_ = edit_;
  view_.write_shown(true);
  view_.request_raise();
}

// The steps run from what can be refused to what cannot be taken back: check, merge, store, start
// at log-in, hide, tell the rest of the program. Both early returns leave the view and `edit_` as
// they are, so the user can correct and try again. A failed change of start at log-in does not
// make the save fail, since the settings are stored by then.
bool OptionsController::save() {
  const OptionsForm form = read_options_form(view_);
  if (const auto refused = validate_options_form(form)) {
    view_.write_message(QString::fromStdString(*refused));
    return false;
  }
  // The copy is taken now, so what changed elsewhere while the window was open stays.
  eng::Settings copy = eng::engine_settings(*engine_);
  // Read before `copy` is moved into the merge; the new port is likewise read before `changed` is
  // moved into the engine.
  const std::uint16_t old_port = copy.browser_port;
  eng::Settings changed =
      apply_options_changes(form, edit_, opened_form_, opened_edit_, opened_, std::move(copy));
  const std::uint16_t new_port = changed.browser_port;
  if (auto stored = eng::engine_set_settings(engine_, std::move(changed)); !stored) {
    view_.write_message(
        QString::fromStdString(tr_fmt("Could not save: {}", eng::message_chain(stored.error()))));
    return false;
  }
  // The wish is compared with the system's state at this moment, not with the state at opening, so
  // nothing is called when they already agree. It comes after the store so that a failed store
  // leaves start at log-in untouched.
  bool autostart_failed = false;
  if (ports_.autostart_enabled && ports_.set_autostart &&
      form.launch_at_startup != ports_.autostart_enabled())
    autostart_failed = !ports_.set_autostart(form.launch_at_startup);
  // Clears the reason left by an earlier refused attempt.
  view_.write_message({});
  view_.write_shown(false);
  // Runs before the messages below, so their texts are looked up after the stored settings have
  // been applied.
  if (ports_.settings_stored)
    ports_.settings_stored();
  // The window is already hidden here, and both messages can appear one after the other.
  if (ports_.show_message) {
    if (new_port != old_port)
      ports_.show_message(
          tr("Restart Yorv Download to use the new port. Set the same port in the browser extension."));
    if (autostart_failed)
      ports_.show_message(tr("Could not change whether Yorv Download starts when you log in."));
  }
  return true;
}

// "ar" gives index 1 and every other code index 0. Writing the same index to the view and to the
// opening form makes the two equal, so the switch does not count as an edit in this window.
void OptionsController::language_switched(const std::string &code) {
  const int index = code == "ar" ? 1 : 0;
  view_.write_language_index(index);
  // The window did not choose it: OK keeps the language as it is then.
  opened_form_.language_index = index;
}

void OptionsController::theme_switched(int theme) {
  view_.write_theme(theme);
  // As with the language: OK keeps the theme as it is then.
  opened_form_.theme = theme;
}

// Only hides the window. The edited values stay in the view and in `edit_` until the next opening
// overwrites them.
void OptionsController::cancel() {
  view_.write_shown(false);
}

// `field` names the target: "download", "temp", "virus", or "sound:" followed by the event. Any
// other key does nothing, as does a key whose picker port is not set.
void OptionsController::browse(const QString &field) {
  const std::string key = field.toStdString();
  // A cancelled picker or an empty choice leaves the field as it was.
  auto put = [](const std::optional<std::string> &chosen, auto write) {
    if (chosen && !chosen->empty())
      write(QString::fromStdString(*chosen));
  };
  // This picker starts in the folder typed in the field, with outer spaces removed, while the one
  // for the temporary folder gets an empty start.
  if (key == "download") {
    if (ports_.choose_folder)
      put(ports_.choose_folder(view_.download_dir().trimmed().toStdString()),
          [this](const QString &v) { view_.write_download_dir(v); });
  } else if (key == "temp") {
    if (ports_.choose_folder)
      put(ports_.choose_folder({}), [this](const QString &v) { view_.write_temp_dir(v); });
  } else if (key == "virus") {
    if (ports_.choose_program)
      put(ports_.choose_program(), [this](const QString &v) { view_.write_virus_program(v); });
  } else if (key.rfind("sound:", 0) == 0) {
    if (!ports_.choose_sound)
      return;
    // Drops the 6 characters of "sound:", so "sound:qstart" leaves "qstart".
    const std::string which = key.substr(6);
    // The picker opens in the folder of the field's sound, else in the default sounds' folder.
    QString current;
    // The last branch takes every other name as the sound for a finished queue. The same chain is
    // repeated when the choice is written back and in play(), so a new event must be added in all
    // three places.
    if (which == "complete")
      current = view_.sound_complete();
    else if (which == "failed")
      current = view_.sound_failed();
    else if (which == "qstart")
      current = view_.sound_queue_start();
    else
      current = view_.sound_queue_done();
    // For "/snd/ding.wav" this is "/snd". For an empty field it would be the program's working
    // directory, which is why the next step tests the text as well as the folder.
    const QString folder = QFileInfo(current.trimmed()).absolutePath();
    const std::string start =
        !current.trimmed().isEmpty() && QFileInfo(folder).isDir() ? folder.toStdString() : eng::sound_folder;
    // The lambda may capture locals by reference because `put` calls it before returning and does
    // not keep it.
    put(ports_.choose_sound(start), [&](const QString &v) {
      if (which == "complete")
        view_.write_sound_complete(v);
      else if (which == "failed")
        view_.write_sound_failed(v);
      else if (which == "qstart")
        view_.write_sound_queue_start(v);
      else
        view_.write_sound_queue_done(v);
    });
  }
}

// Plays what the field holds now, so a sound can be heard before it is saved. An event name that
// is not one of the three tested plays the sound for a finished queue.
void OptionsController::play(const QString &event) {
  if (!ports_.play_sound)
    return;
  const QString path = event == QLatin1String("complete") ? view_.sound_complete()
                       : event == QLatin1String("failed") ? view_.sound_failed()
                       : event == QLatin1String("qstart") ? view_.sound_queue_start()
                                                          : view_.sound_queue_done();
  ports_.play_sound(path.toStdString());
}

// Works on settings read at this moment and changes one member, so unsaved edits in the window are
// not stored along with it. Cancel does not bring the folders back.
void OptionsController::clear_category_folders() {
  eng::Settings s = eng::engine_settings(*engine_);
  s.category_dirs.clear();
  if (auto stored = eng::engine_set_settings(engine_, std::move(s)); !stored) {
    view_.write_message(
        QString::fromStdString(tr_fmt("Could not save: {}", eng::message_chain(stored.error()))));
    return;
  }
  if (ports_.show_message)
    ports_.show_message(tr("The remembered category folders were cleared."));
}

// Fills only the field; the engine gets the list when the window is saved.
void OptionsController::default_capture_exts() {
  view_.write_capture_exts(QString::fromLatin1(eng::default_capture_exts));
}

// The command works on a copy of the form and directly on `edit_`, and its result tells whether
// the tables must be rebuilt. Only the fields written below return to the view: a command that
// changes another form field needs a line added here, or that change is lost. The message is
// written each time, so the text of an earlier command does not linger.
void OptionsController::edit_lists(bool (*command)(OptionsForm &, OptionsEditState &)) {
  OptionsForm f = read_options_form(view_);
  const bool rebuild = command(f, edit_);
  view_.write_message(QString::fromStdString(f.message));
  view_.write_server_limit_host(QString::fromStdString(f.server_limit_host));
  view_.write_server_limit_selected(f.server_limit_selected);
  view_.write_login_site(QString::fromStdString(f.login_site));
  view_.write_login_user(QString::fromStdString(f.login_user));
  view_.write_login_password(QString::fromStdString(f.login_password));
  view_.write_login_selected(f.login_selected);
  if (rebuild)
    fill_lists();
}

// Like the three commands after it, this changes the working lists alone; they are stored by
// save() and dropped by the next opening.
void OptionsController::add_server_limit() {
  edit_lists(&options_add_server_limit);
}

void OptionsController::remove_server_limit() {
  edit_lists(&options_remove_server_limit);
}

void OptionsController::add_site_login() {
  edit_lists(&options_add_site_login);
}

void OptionsController::remove_site_login() {
  edit_lists(&options_remove_site_login);
}

// Not run through edit_lists, because picking a row changes neither the message nor the tables. It
// copies the selection and the three login fields from the form to the view and passes `row` on
// without a check of its own.
void OptionsController::select_site_login(int row) {
  OptionsForm f = read_options_form(view_);
  options_select_site_login(f, edit_, row);
  view_.write_login_selected(f.login_selected);
  view_.write_login_site(QString::fromStdString(f.login_site));
  view_.write_login_user(QString::fromStdString(f.login_user));
  view_.write_login_password(QString::fromStdString(f.login_password));
}

// Rows are built in the order of the lists in `edit_`, so a row number in a table is also the
// index of its entry. Sorting or filtering the rows here would break that match for the select and
// remove commands.
void OptionsController::fill_lists() {
  std::vector<ui::DataTableRowData> servers;
  for (const auto &l : edit_.server_limits)
    servers.push_back({QString::fromStdString(l.host), QString::number(l.connections), QString()});
  view_.server_limit_rows().set_rows(std::move(servers));
  // The table shows the site and the user, never the password.
  std::vector<ui::DataTableRowData> logins;
  // The third cell is left empty, as for the server limits, because both tables show two columns
  // of text.
  for (const auto &l : edit_.logins)
    logins.push_back({QString::fromStdString(l.site), QString::fromStdString(l.user), QString()});
  view_.login_rows().set_rows(std::move(logins));
}

} // namespace yorv::app
