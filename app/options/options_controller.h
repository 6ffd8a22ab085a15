#pragma once
// The Options window's controller: opening fills the view from the engine's settings, OK checks the pages,
// stores them onto the settings as they are at that moment, then changes start at log-in; the list,
// picker, sound and reset commands of the pages.

#include <functional>
#include <optional>
#include <string>

#include "manager.h"
#include "options_dialog.h"
#include "options_form.h"

namespace yorv::app {

// What the controller needs from the program.
struct OptionsPorts {
  // Start at log-in: whether it is on now, and the change (true when it succeeded).
  std::function<bool()> autostart_enabled;
  std::function<bool(bool)> set_autostart;
  // After a good store: theme, language, columns, sort, toolbar and side bar are applied again.
  std::function<void()> settings_stored;
  std::function<void(const std::string &)> show_message;
  // Pickers, each modal; none when cancelled. The folder picker starts in the given folder (may be empty).
  std::function<std::optional<std::string>(const std::string &)> choose_folder;
  std::function<std::optional<std::string>()> choose_program;
  std::function<std::optional<std::string>(const std::string &)> choose_sound;
  std::function<void(const std::string &)> play_sound;
  std::function<void()> open_browser_extension;
};

// The view's values as a form, and a form written into the view.
OptionsForm read_options_form(const OptionsDialog &view);
void write_options_form(const OptionsForm &form, OptionsDialog &view);

class OptionsController {
public:
  OptionsController(OptionsDialog &view, engine::EngineHandle engine, OptionsPorts ports);

  // Fills every page from the settings and shows the window at `page`.
  void open(int page);
  // OK: false when a check failed or the store failed (the window stays, with the reason).
  bool save();
  void cancel();
  // The program's language changed elsewhere (View > Language): the Language drop-down shows it.
  void language_switched(const std::string &code);
  // The theme changed elsewhere (View > Theme): the Theme drop-down shows it.
  void theme_switched(int theme);

  void browse(const QString &field);
  void play(const QString &event);
  void clear_category_folders();
  void default_capture_exts();
  void add_server_limit();
  void remove_server_limit();
  void select_site_login(int row);
  void add_site_login();
  void remove_site_login();

  const OptionsEditState &edit_state() const { return edit_; }

private:
  void fill_lists();
  // Runs a list command on the view's form and writes back what it changed.
  void edit_lists(bool (*command)(OptionsForm &, OptionsEditState &));

  OptionsDialog &view_;
  engine::EngineHandle engine_;
  OptionsPorts ports_;
  OptionsEditState edit_;
  // The settings the window was filled from, and the form and lists it showed of them: OK stores only what
  // the window changed.
  engine::Settings opened_;
  OptionsForm opened_form_;
  OptionsEditState opened_edit_;
};

} // namespace yorv::app
