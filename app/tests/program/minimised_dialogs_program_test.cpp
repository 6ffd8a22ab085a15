// The whole program under Xvfb with a window manager (openbox), driven by real mouse and keys: a window
// opened from the toolbar and minimised from its title bar comes back, whole and with the keyboard, at the
// next click on its toolbar button. openbox minimises a dialog together with the window it belongs to, and
// brings both back when that window is brought up. Runs inside a private network namespace with a
// temporary home.

#include <filesystem>

#include <gtest/gtest.h>

#include "desktop_session.h"
#include "private_network.h"
#include "test_processes.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using yorv::app::test::desktop_wait;
using yorv::app::test::DesktopSession;
using yorv::app::test::main_toolbar;

struct ToolbarWindow {
  std::string button, title;
  // Whether the window manager minimises the main window with it (a dialog of the main window).
  bool takes_main;
};

// Whether window `id` is minimised (iconic), as the window manager tells it.
bool minimised(const std::string &id, const std::vector<std::string> &env) {
  const std::string state = yorv::test::first_line_of({"/usr/bin/xprop", "-id", id, "_NET_WM_STATE"}, env);
  return state.find("_NET_WM_STATE_HIDDEN") != std::string::npos;
}

TEST(InnerMinimisedDialogsProgram, ToolbarButtonBringsBackAMinimisedWindow) {
  if (!yorv::test::in_private_network())
    GTEST_SKIP() << "runs inside its own network namespace";
  const yorv::test::TempDir temp("minimised-dialogs-program");
  const fs::path &root = temp.path;
  DesktopSession desk(root, fs::path(YORV_BINARY_DIR) / "minimised_dialogs_program_shots",
                      "{\"download_dir\": \"" + (root / "saved").string() +
                          "\", \"browser_port\": " + std::to_string(yorv::test::free_port()) +
                          ", \"autostart_set\": true, \"extension_prompted\": true, \"show_tips\": false, "
                          "\"sounds_on\": false, \"clipboard_monitor\": false, \"theme\": 0, "
                          "\"language\": \"en\"}");
  ASSERT_TRUE(desk.has_display());
  ASSERT_TRUE(desk.start()) << "no main window with the keyboard";
  const std::string main = desk.main_window();
  const auto &env = desk.env();

  const std::vector<ToolbarWindow> windows = {
      {"Scheduler", "^Scheduler$", false},
      {"Grabber", "^Site Grabber$", false},
      {"Options", "^Yorv Download – Options$", true},
  };
  for (const auto &w : windows) {
    SCOPED_TRACE(w.title);
    const std::string id = desk.open_from_toolbar(w.button, w.title);
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(yorv::test::wait_until([&] { return desk.active_window() == id; }, desktop_wait, 100ms));

    desk.xdo({"windowminimize", "--sync", id});
    ASSERT_TRUE(yorv::test::wait_until([&] { return minimised(id, env); }, desktop_wait, 100ms));
    ASSERT_TRUE(desk.wait_gone(w.title));
    EXPECT_EQ(minimised(main, env), w.takes_main);

    // The main window brought up brings its dialog back with it, over the toolbar. Another window, at
    // the next click on its toolbar button: shown, not minimised, and with the keyboard.
    const auto shown = [&] {
      return !minimised(id, env) && yorv::test::visible_window_id(w.title, env) == id;
    };
    const auto back = [&] { return shown() && desk.active_window() == id; };
    ASSERT_TRUE(desk.bring_up(main));
    if (w.takes_main) {
      ASSERT_TRUE(yorv::test::wait_until(shown, desktop_wait, 100ms));
      ASSERT_TRUE(desk.bring_up(id));
    } else {
      ASSERT_TRUE(yorv::test::wait_until(
          [&] {
            if (back())
              return true;
            if (!desk.bring_up(main) || !desk.click_text(main, w.button, {}, main_toolbar))
              return false;
            return yorv::test::wait_until(back, 5s, 100ms);
          },
          desktop_wait, 100ms))
          << "minimised: " << minimised(id, env) << ", active: " << desk.active_window();
    }
    desk.screenshot("back-" + w.button);
    EXPECT_FALSE(minimised(main, env));

    // Esc, to the window that has the keyboard, closes it.
    desk.key("Escape");
    ASSERT_TRUE(desk.wait_gone(w.title));
  }
}

TEST(MinimisedDialogsProgram, RunInPrivateNetwork) {
  yorv::test::expect_passes_in_private_network(
      "InnerMinimisedDialogsProgram.*",
      {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xdotool", "/usr/bin/xprop", "/usr/bin/tesseract"});
}

} // namespace
