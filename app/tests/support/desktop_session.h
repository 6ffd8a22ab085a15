#pragma once

// Shared by the program tests that drive the real program as a desktop user does: an Xvfb display with
// openbox as its window manager, the program on it with a temporary home, and real X input through
// xdotool (clicks at places inside a window, keys to the window that has the keyboard).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QRect>

#include "program_setup.h"
#include "screen_text.h"
#include "settings.h"
#include "test_processes.h"
#include "test_support.h"
#include "x_display.h"

namespace yorv::app::test {

using namespace std::chrono_literals;

// How long a step that should happen may take on a busy machine; reached only when it fails.
inline constexpr std::chrono::milliseconds desktop_wait = 60000ms;

// The main window's toolbar at its first size (1240 x 760), in the window's own coordinates.
inline const QRect main_toolbar(0, 90, 1240, 110);

class DesktopSession {
public:
  // `root` holds the home and the XDG folders, `shots` the screenshots (kept for a look after a failure);
  // `settings` is written as the program's settings file before it starts (when not empty), with the
  // current version when it names none: a file without one is read as an old one and migrated (which turns
  // the progress windows on).
  DesktopSession(const std::filesystem::path &root, const std::filesystem::path &shots,
                 const std::string &settings)
      : root_(shots) {
    std::filesystem::create_directories(shots);
    data_ = root / "data/Oxel/OxelDownload/data";
    std::filesystem::create_directories(data_);
    std::filesystem::create_directories(root / "runtime");
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    std::string text = settings;
    if (text.rfind('{', 0) == 0 && text.find("\"version\"") == std::string::npos)
      text.insert(1, "\"version\": " + std::to_string(yorv::engine::settings_version) + ", ");
    // An empty text keeps the file a session before left (a restart).
    if (!text.empty())
      std::ofstream(data_ / "settings.json") << text;
    xvfb_ = std::make_unique<yorv::test::XvfbDisplay>("1600x1000x24");
    env_ = program_env(root, xvfb_->name());
    std::ofstream(program_log()).close();
  }
  ~DesktopSession() {
    // What the program said goes into the output of a test that failed.
    if (::testing::Test::HasFailure())
      std::printf("--- the program's output (%s):\n%s--- end of the program's output\n",
                  program_log().c_str(), yorv::test::read_file(program_log()).c_str());
    std::fflush(stdout);
    program_.reset();
    tray_.reset();
    window_manager_.reset();
    xvfb_->stop();
  }

  bool has_display() const { return !xvfb_->name().empty(); }
  const std::vector<std::string> &env() const { return env_; }
  const std::filesystem::path &data() const { return data_; }
  std::string settings() const { return yorv::test::read_file(data_ / "settings.json"); }
  std::string downloads() const { return yorv::test::read_file(data_ / "downloads.json"); }

  // openbox, a notification area when `with_tray`, then the program; true once the main window is up and
  // has the keyboard (which only a running window manager gives it).
  bool start(bool with_tray = false) { return start_with({}, with_tray, true); }
  // As start, with `args` on the program's command line; with `main_active` false it is enough that the
  // main window is up.
  bool start_with(const std::vector<std::string> &args, bool with_tray = false, bool main_active = false) {
    window_manager_ = std::make_unique<yorv::test::ChildProcess>(
        std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"}, false, env_);
    if (with_tray && !(tray_ = std::make_unique<yorv::test::TrayPanel>(env_))->ready()) {
      report_failed_start();
      return false;
    }
    // The program's output is kept in the session's folder (the shell gives its own process to the program).
    std::vector<std::string> argv{"/bin/sh", "-c",
                                  "exec \"$0\" \"$@\" >>'" + program_log().string() + "' 2>&1",
                                  std::string(YORV_BINARY_DIR) + "/app/OxelDownload"};
    argv.insert(argv.end(), args.begin(), args.end());
    program_ = std::make_unique<yorv::test::ChildProcess>(argv, false, env_);
    const bool up = yorv::test::wait_until(
        [&] {
          main_ = yorv::test::visible_window_id("^Yorv Download$", env_);
          return !main_.empty() && (!main_active || active_window() == main_);
        },
        desktop_wait, 100ms);
    if (!up)
      report_failed_start();
    return up;
  }
  const std::string &main_window() const { return main_; }

  // xdotool with these arguments, to its end.
  void xdo(const std::vector<std::string> &args) const {
    std::vector<std::string> argv = {"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    yorv::test::ChildProcess(argv, false, env_).wait();
  }
  // A click of `button` at x, y inside the window `id` (its own coordinates, without the frame).
  void click(const std::string &id, int x, int y, int button = 1) const {
    xdo({"mousemove", "--window", id, std::to_string(x), std::to_string(y)});
    xdo({"click", std::to_string(button)});
  }
  // Keys to whichever window has the keyboard, as a person types them ("ctrl+a", "Delete").
  void key(const std::string &keys) const { xdo({"key", keys}); }
  void type(const std::string &text) const { xdo({"type", "--delay", "40", text}); }

  std::string active_window() const {
    return yorv::test::first_line_of({"/usr/bin/xdotool", "getactivewindow"}, env_);
  }
  // The id of a visible window whose title matches `title`, once there is one; empty when none came
  // `within` that time.
  std::string wait_window(const std::string &title, std::chrono::milliseconds within = desktop_wait) const {
    std::string id;
    yorv::test::wait_until([&] { return !(id = yorv::test::visible_window_id(title, env_)).empty(); }, within,
                           100ms);
    areas_.erase(id);
    return id;
  }
  // Window `id` raised and given the keyboard, as a click on it does; true once it has it. (For a short
  // while after its start the main window keeps itself above the others.)
  bool bring_up(const std::string &id) const {
    return yorv::test::wait_until(
        [&] {
          xdo({"windowactivate", id});
          return yorv::test::wait_until([&] { return active_window() == id; }, 1000ms, 50ms);
        },
        desktop_wait, 100ms);
  }
  // The window titled `title` that `open` (clicks or keys on the main window; false when a click found
  // nothing to click) brings up. The main window is brought up and `open` done again while the window does
  // not come: a click or a key a busy machine's window has not yet taken is lost. The window's id, or an
  // empty text when it never came.
  std::string open_window(const std::string &title, const std::function<bool()> &open) const {
    std::string id;
    yorv::test::wait_until(
        [&] {
          if (!bring_up(main_) || !open())
            return false;
          return !(id = wait_window(title, 10s)).empty();
        },
        desktop_wait, 100ms);
    return id;
  }
  // The window titled `title` that the main window's toolbar button `button` opens (as open_window).
  std::string open_from_toolbar(const std::string &button, const std::string &title) const {
    return open_window(title, [&] { return click_text(main_, button, {}, main_toolbar); });
  }
  bool wait_gone(const std::string &title) const {
    return yorv::test::wait_until([&] { return yorv::test::visible_window_id(title, env_).empty(); },
                                  desktop_wait, 100ms);
  }

  // Where the inside of window `id` lies on the screen (xdotool's own geometry counts the frame in). It
  // is found with the pointer, once for each time the window comes up (wait_window), so that no later
  // look moves the pointer over an open menu.
  std::optional<QRect> client_area(const std::string &id) const {
    const auto known = areas_.find(id);
    if (known != areas_.end())
      return known->second;
    xdo({"mousemove", "--window", id, "0", "0"});
    yorv::test::ChildProcess where({"/usr/bin/xdotool", "getmouselocation", "--shell"}, true, env_);
    int x = -1, y = -1;
    for (std::string line; !(line = where.read_line(3s)).empty();) {
      if (line.rfind("X=", 0) == 0)
        x = std::atoi(line.c_str() + 2);
      else if (line.rfind("Y=", 0) == 0)
        y = std::atoi(line.c_str() + 2);
    }
    where.wait();
    yorv::test::ChildProcess size({"/usr/bin/xdotool", "getwindowgeometry", "--shell", id}, true, env_);
    int width = 0, height = 0;
    for (std::string line; !(line = size.read_line(3s)).empty();) {
      if (line.rfind("WIDTH=", 0) == 0)
        width = std::atoi(line.c_str() + 6);
      else if (line.rfind("HEIGHT=", 0) == 0)
        height = std::atoi(line.c_str() + 7);
    }
    size.wait();
    if (x < 0 || y < 0 || width <= 0)
      return std::nullopt;
    return areas_[id] = QRect(x, y, width, height);
  }

  // The lines a person reads in `part` of window `id` (the whole window when `part` is empty); the
  // screenshot is kept as `name`.png in the session's folder.
  std::vector<std::string> read_window(const std::string &id, const std::string &name,
                                       const QRect &part = {}) const {
    const auto area = client_area(id);
    if (!area)
      return {};
    const QRect where = part.isEmpty() ? *area : part.translated(area->topLeft()).intersected(*area);
    const QImage shot = grab_screen(root_ / (name + ".png"), env_);
    return read_lines(shot, where, root_ / (name + "-text.png"));
  }
  // Where window `id` shows `phrase` (inside `part` of it, the whole window when `part` is empty), in the
  // window's own coordinates; nothing when tesseract does not read it there.
  std::optional<QRect> find_text(const std::string &id, const std::string &phrase,
                                 const QRect &part = {}) const {
    const auto area = client_area(id);
    if (!area)
      return std::nullopt;
    const QRect where = part.isEmpty() ? *area : part.translated(area->topLeft()).intersected(*area);
    const QImage shot = grab_screen(root_ / "find.png", env_);
    const auto box = find_phrase(shot, where, phrase, root_ / "find-text.png");
    if (!box)
      return std::nullopt;
    return box->translated(-area->topLeft());
  }
  // The box of `phrase` in window `id` once the window shows it (raised first), or nothing after
  // `within`.
  std::optional<QRect> wait_text(const std::string &id, const std::string &phrase, const QRect &part = {},
                                 std::chrono::milliseconds within = desktop_wait) const {
    std::optional<QRect> box;
    yorv::test::wait_until(
        [&] {
          xdo({"windowraise", id});
          return (box = find_text(id, phrase, part)).has_value();
        },
        within, 200ms);
    return box;
  }
  // A click on `phrase` in window `id` once it shows it, moved by `offset` from the phrase's centre (a
  // field right of its caption); false when the window never showed it.
  bool click_text(const std::string &id, const std::string &phrase, QPoint offset = {},
                  const QRect &part = {}, int button = 1) const {
    const auto box = wait_text(id, phrase, part);
    if (!box)
      return false;
    const QPoint at = box->center() + offset;
    click(id, at.x(), at.y(), button);
    return true;
  }
  // The program's visible windows, its menus included.
  std::vector<std::string> program_windows() const {
    return yorv::test::search_windows({"--onlyvisible", "--pid", std::to_string(program_->pid())}, env_);
  }
  // The window of the program's icon in the notification area (the panel's embedded one), or an empty
  // text.
  std::string tray_icon() const {
    const std::string panel = yorv::test::visible_window_id("^panel$", env_);
    if (panel.empty())
      return {};
    const std::string hex = yorv::test::first_line_of(
        {"/bin/sh", "-c",
         "/usr/bin/xwininfo -tree -id " + panel + " | grep -m1 -o '0x[0-9a-f]* \"OxelDownload\"'"},
        env_);
    return hex.empty() ? std::string() : std::to_string(std::strtoul(hex.c_str(), nullptr, 16));
  }
  // The menu a right click on the tray icon opens (a new window of the program), or an empty text when
  // none came `within` that time.
  std::string open_tray_menu(std::chrono::milliseconds within = 10000ms) const {
    const std::string icon = tray_icon();
    if (icon.empty())
      return {};
    const auto before = program_windows();
    click(icon, 8, 8, 3);
    std::string menu;
    yorv::test::wait_until(
        [&] {
          for (const auto &id : program_windows())
            if (std::find(before.begin(), before.end(), id) == before.end())
              menu = id;
          return !menu.empty();
        },
        within, 100ms);
    areas_.erase(menu);
    return menu;
  }
  void screenshot(const std::string &name) const { grab_screen(root_ / (name + ".png"), env_); }

private:
  std::filesystem::path program_log() const { return root_ / "program.log"; }

  // Into the test's output: whether the program still runs, the windows on the display and which has the
  // keyboard, and a screenshot (kept in the session's folder); the program's output follows at the end.
  void report_failed_start() const {
    std::string report = "--- the start failed: ";
    siginfo_t info{};
    if (!program_)
      report += "no notification area came, the program was not started\n";
    else if (::waitid(P_PID, static_cast<id_t>(program_->pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             info.si_pid == program_->pid())
      report += "the program has ended (" +
                std::string(info.si_code == CLD_EXITED ? "exit status " : "signal ") +
                std::to_string(info.si_status) + ")\n";
    else
      report += "the program runs\n";
    yorv::test::ChildProcess tree(
        {"/bin/sh", "-c", "/usr/bin/xwininfo -root -tree | grep -v 'has no name' | grep '\"'"}, true, env_);
    report += "windows:\n";
    for (std::string line; !(line = tree.read_line(5s)).empty();)
      report += line + "\n";
    tree.wait();
    const std::string active = active_window();
    char hex[32] = "";
    std::snprintf(hex, sizeof hex, " (0x%lx)", std::strtoul(active.c_str(), nullptr, 10));
    report += "with the keyboard: " + active + (active.empty() ? "none" : hex) + "\n";
    const std::filesystem::path shot = root_ / "start-failed.png";
    report +=
        "screenshot: " + shot.string() + (grab_screen(shot, env_).isNull() ? " (none taken)" : "") + "\n";
    std::printf("%s", report.c_str());
    std::fflush(stdout);
  }

  std::filesystem::path root_, data_;
  std::unique_ptr<yorv::test::XvfbDisplay> xvfb_;
  std::vector<std::string> env_;
  std::unique_ptr<yorv::test::ChildProcess> window_manager_, program_;
  std::unique_ptr<yorv::test::TrayPanel> tray_;
  std::string main_;
  mutable std::map<std::string, QRect> areas_;
};

// Whether any of `lines` holds `text`.
inline bool any_line_has(const std::vector<std::string> &lines, const std::string &text) {
  for (const auto &line : lines)
    if (line.find(text) != std::string::npos)
      return true;
  return false;
}
inline std::string joined(const std::vector<std::string> &lines) {
  std::string all;
  for (const auto &line : lines)
    all += line + "\n";
  return all;
}

} // namespace yorv::app::test
