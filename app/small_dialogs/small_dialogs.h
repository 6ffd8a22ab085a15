#pragma once
// The controllers of the five small windows. They fill their view objects from the engine and the
// settings, decide when each window shows, and answer the windows' callbacks through ports that the
// program fills with the desktop and tests replace.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "after_done.h"
#include "download_texts.h"
#include "manager.h"
#include "small_dialog_views.h"

namespace yorv::app {

// What the small windows ask of the desktop and the rest of the program.
struct SmallDialogPorts {
  // The shell opener: http and https addresses and local paths that exist.
  std::function<void(const std::string &)> open_path;
  // The desktop's "Open with" chooser for a file.
  std::function<void(const std::string &)> open_with;
  // Opens the folder that holds a download, or says why it cannot.
  std::function<void(const engine::DownloadView &)> open_download_folder;
  std::function<void(const std::string &)> set_clipboard;
  // Starts a program with an argument list without waiting; false when it could not be started.
  std::function<bool(const std::string &, const std::vector<std::string> &)> launch;
  // Runs a closure on the UI thread after a delay in milliseconds.
  std::function<void(int, std::function<void()>)> run_later;
  // The system's power action (sleep, shut down, hibernate) with the force flag.
  std::function<void(engine::AfterDoneAction, bool)> power_action;
  // Saves the download list before a power action.
  std::function<void()> save_list;
  // Seconds since 1970-01-01 UTC.
  std::function<std::int64_t()> now_seconds;
  // A settings write that failed, with its text.
  std::function<void(const std::string &)> report;
};

// Copies the settings, changes them and stores the whole record; a failed write is reported.
bool store_settings_change(const engine::EngineHandle &engine, const SmallDialogPorts &ports,
                           const std::function<void(engine::Settings &)> &change);

// ---- Download complete -----------------------------------------------------------------------------------

class DownloadCompleteController {
public:
  DownloadCompleteController(DownloadCompleteView &view, engine::EngineHandle engine, SmallDialogPorts ports);

  // Fills the dialog from a download and shows it; nothing when the download is gone.
  void show(std::uint64_t id);
  // Applies "Don't show this again" and hides the dialog.
  void close();
  std::optional<std::uint64_t> current() const { return current_; }

private:
  std::optional<engine::DownloadView> current_view() const;

  DownloadCompleteView &view_;
  engine::EngineHandle engine_;
  SmallDialogPorts ports_;
  std::optional<std::uint64_t> current_;
};

// ---- Countdown before a power action ---------------------------------------------------------------------

class CountdownController {
public:
  static constexpr int seconds = 30;

  CountdownController(CountdownView &view, engine::EngineHandle engine, SmallDialogPorts ports);

  // Starts the countdown for the engine's pending action; false (nothing shown) unless it is Sleep,
  // Shutdown or Hibernate. A new action while counting starts again at 30.
  bool start(std::uint8_t action);
  // The 1 s tick: counts down and carries the action out on the 30th tick.
  void tick();
  // "Now" and the end of the count: hides the window, saves the list, runs the power action.
  void perform();
  // "Stop" and the title bar's close: forgets the action and hides the window.
  void cancel();
  bool counting() const { return action_ != none; }
  int seconds_left() const { return seconds_; }
  // The action's line, in the language now in use.
  void write_action_text();

private:
  static constexpr std::uint8_t none = 255;
  CountdownView &view_;
  engine::EngineHandle engine_;
  SmallDialogPorts ports_;
  std::uint8_t action_ = none;
  int seconds_ = 0;
};

// ---- Browser-extension set-up ----------------------------------------------------------------------------

struct KnownBrowser {
  std::string name;
  std::vector<std::string> programs;      // names looked up on PATH, in order
  std::vector<std::string> install_paths; // usual install places, absolute, tried after PATH
  std::string extensions_page;
  std::string store_page; // empty: load the unpacked folder
  std::string colour;     // #RRGGBB
  bool firefox = false;
};

struct DetectedBrowser {
  std::optional<std::filesystem::path> exe_path;
  std::string name;
  std::string extensions_page;
  std::string store_page;
  std::string colour;
  bool firefox = false;
};

// The five browsers in their fixed order: Chrome, Edge, Firefox, Opera, Brave.
const std::vector<KnownBrowser> &known_browsers();

// Where browsers are looked for: the PATH list and a root that the install places sit under ("/").
struct BrowserSearch {
  std::string path_list;
  std::filesystem::path root = "/";
};
BrowserSearch system_browser_search();

// The first candidate that exists as an executable file; none when none does.
std::optional<std::filesystem::path>
first_existing_program(const std::vector<std::filesystem::path> &candidates);
std::vector<DetectedBrowser> detect_browsers(const BrowserSearch &search);

// The extension folder ("extension", or "extension-firefox") next to the program's folder, or one
// level up; none when neither exists.
std::optional<std::filesystem::path> extension_folder(bool firefox,
                                                      const std::filesystem::path &program_folder);
// The running program's folder.
std::filesystem::path program_folder();

class BrowserExtensionController {
public:
  BrowserExtensionController(BrowserExtensionView &view, SmallDialogPorts ports,
                             std::function<BrowserSearch()> search = system_browser_search,
                             std::function<std::filesystem::path()> folder = program_folder);

  // Detects the browsers, fills the window and shows it.
  void open();
  void browser_clicked(int index);
  void copy_folder_path();
  void open_folder();
  void close();
  const std::vector<DetectedBrowser> &browsers() const { return browsers_; }
  // The status line, again in the language now in use.
  void retranslate();

private:
  // The status line from its text's maker (none: empty), kept so that a change of language writes it again.
  void show_status(std::function<std::string()> text);

  BrowserExtensionView &view_;
  SmallDialogPorts ports_;
  std::function<BrowserSearch()> search_;
  std::function<std::filesystem::path()> folder_;
  std::vector<DetectedBrowser> browsers_;
  std::function<std::string()> status_;
};

// The set-up prompt at the first start: shown once, and marked as shown in the settings only when the
// window really is on screen. True when it was shown.
bool prompt_extension_setup_once(const engine::EngineHandle &engine, BrowserExtensionController &controller,
                                 const BrowserExtensionView &view, const SmallDialogPorts &ports);

// ---- Tip of the day --------------------------------------------------------------------------------------

inline constexpr int tip_count = 14;
// The English tips, in order; each is translated when shown.
const std::vector<std::string> &tips();

class TipController {
public:
  TipController(TipView &view, engine::EngineHandle engine, SmallDialogPorts ports);

  // Shows the tip that `tip_index` names. At the start-up showing the stored number moves on to the next
  // tip and `tips_last_shown` is set; from the menu nothing is stored.
  void show(bool at_startup);
  // Shows the tip after the one on screen and stores the number of the one after that.
  void next();
  // The check box: stores `show_tips` when it differs.
  void set_show_tips(bool on);
  void close();
  // The tip on screen (0-based), none before the first showing.
  std::optional<int> on_screen() const { return on_screen_; }
  // The tip on screen and its number, in the language now in use.
  void write_tip();

private:
  void fill(int index);
  void present();

  TipView &view_;
  engine::EngineHandle engine_;
  SmallDialogPorts ports_;
  std::optional<int> on_screen_;
};

// ---- About -----------------------------------------------------------------------------------------------

// The channel addresses of the About window: neutral addresses of this project.
inline constexpr const char *about_channel_address = "https://example.org/yorv-download/videos";
inline constexpr const char *about_social_address = "https://example.org/yorv-download/community";

class AboutController {
public:
  AboutController(AboutView &view, SmallDialogPorts ports);
  void open();
  void open_link(const std::string &address);
  void close();

private:
  AboutView &view_;
  SmallDialogPorts ports_;
};

} // namespace yorv::app
