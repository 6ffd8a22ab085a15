// The whole program under Xvfb with a window manager, driven by real mouse and keys: addresses typed into
// the paste box open the new-download dialog (which never calls them duplicates), Enter starts them and
// Esc closes the dialog; a click on a row gives the list the keyboard, so Delete asks about that row, the
// arrow keys move the current row and Ctrl+A selects all; a theme or a language chosen from the View menu
// leaves the keyboard with the list; a link on the command line opens its dialog with the keyboard. Runs
// inside a private network namespace with a temporary home.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "desktop_session.h"
#include "private_network.h"
#include "test_processes.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using yorv::app::test::any_line_has;
using yorv::app::test::desktop_wait;
using yorv::app::test::DesktopSession;
using yorv::app::test::joined;

// Places inside the main window at its first size (1240 x 760), in its own coordinates.
constexpr int paste_x = 511, paste_y = 213;
const QRect paste_area(395, 196, 420, 34);
constexpr int filter_x = 822, filter_y = 59;
constexpr int row_x = 290, first_row_y = 295, row_height = 29;
const QRect list_area(217, 281, 753, 360);
// In the new-download dialog.
constexpr int description_x = 211, description_y = 227;
constexpr int view_x = 221, view_y = 19;
const QRect view_menu_area(200, 28, 520, 260);
constexpr int language_y = 191, theme_y = 231, submenu_x = 448;

const std::vector<std::string> names = {"alpha.txt", "bravo.txt", "charlie.txt"};

// What tesseract reads surely of a name: its first four letters, which tell the names apart (inside an
// Arabic sentence it has read "bravo.txt" as "cbrave.txte").
std::string stem(const std::string &name) {
  return name.substr(0, 4);
}

bool setting_is(const std::string &settings, const std::string &key, const std::string &value) {
  return std::regex_search(settings, std::regex("\"" + key + "\"\\s*:\\s*" + value + "[,}\\s]"));
}

// Downloads into `saved`, each link through the new-download dialog, no other window at start.
std::string settings_for(const fs::path &saved, int api_port) {
  return "{\"download_dir\": \"" + saved.string() +
         "\", \"category_folders\": false, \"browser_port\": " + std::to_string(api_port) +
         ", \"show_start_dialog\": true, \"start_while_info\": false, "
         "\"show_progress_window\": false, \"progress_mode\": 2, "
         "\"show_complete_dialog\": false, \"autostart_set\": true, "
         "\"extension_prompted\": true, \"show_tips\": false, "
         "\"clipboard_monitor\": false, \"theme\": 0, \"language\": \"en\"}";
}

TEST(InnerWindowKeysProgram, ListTakesTheKeyboardAndDialogsAnswerKeys) {
  if (!yorv::test::in_private_network())
    GTEST_SKIP() << "runs inside its own network namespace";
  // Removed after the session ends, since the program saves its list into it as it exits.
  const yorv::test::TempDir temp("window-keys-program");
  const fs::path &root = temp.path;
  const fs::path files = root / "files", saved = root / "saved";
  fs::create_directories(files);
  for (const auto &name : names)
    std::ofstream(files / name, std::ios::binary) << yorv::test::pattern_bytes(3000, name.size());
  std::ofstream(files / "delta.txt", std::ios::binary) << yorv::test::pattern_bytes(3000, 1);
  yorv::test::FaultServer web(files, nullptr, yorv::app::test::shown_server_options());
  const int api_port = yorv::test::free_port();
  DesktopSession desk(root, fs::path(YORV_BINARY_DIR) / "window_keys_program_shots",
                      settings_for(saved, api_port));
  ASSERT_TRUE(desk.has_display());
  ASSERT_TRUE(desk.start()) << "no main window with the keyboard";
  const std::string main = desk.main_window();
  ASSERT_TRUE(desk.client_area(main));

  // The address of `name` typed into the paste box, until the box shows it (the box is emptied once the
  // download before has been taken in, which on a busy machine can come after the typing began).
  const auto paste = [&](const std::string &name) {
    std::vector<std::string> box;
    const bool shown = yorv::test::wait_until(
        [&] {
          if (!desk.bring_up(main))
            return false;
          desk.click(main, paste_x, paste_y);
          desk.key("ctrl+a");
          desk.type(web.url("/" + name));
          box = desk.read_window(main, "paste-" + name, paste_area);
          return any_line_has(box, stem(name));
        },
        desktop_wait, 500ms);
    EXPECT_TRUE(shown) << joined(box);
    return shown;
  };
  // Each address typed into the paste box and sent with Enter: the dialog shows the server's size and no
  // duplicate notice, Enter starts the download.
  for (const auto &name : names) {
    ASSERT_TRUE(paste(name));
    desk.key("Return");
    const std::string dialog = desk.wait_window("^Download File Info$");
    if (dialog.empty())
      desk.screenshot("no-dialog-" + name);
    ASSERT_FALSE(dialog.empty()) << name;
    std::vector<std::string> seen;
    ASSERT_TRUE(yorv::test::wait_until(
        [&] {
          desk.bring_up(dialog);
          seen = desk.read_window(dialog, "new-" + name);
          return any_line_has(seen, name) && any_line_has(seen, "2.93 KB");
        },
        desktop_wait, 200ms))
        << joined(seen);
    EXPECT_FALSE(any_line_has(seen, "already in the download list")) << joined(seen);
    // Return in the address field checks it again; from the description field it presses Start.
    ASSERT_TRUE(desk.bring_up(dialog));
    desk.click(dialog, description_x, description_y);
    desk.key("Return");
    ASSERT_TRUE(desk.wait_gone("^Download File Info$")) << name;
    ASSERT_TRUE(yorv::test::wait_until(
        [&] {
          std::error_code ec;
          return fs::file_size(saved / name, ec) == 3000 && !ec &&
                 desk.downloads().find(name) != std::string::npos;
        },
        desktop_wait, 100ms))
        << name << "\n"
        << desk.downloads();
  }
  // Esc closes the dialog and adds nothing.
  ASSERT_TRUE(paste("delta.txt"));
  desk.key("Return");
  ASSERT_FALSE(desk.wait_window("^Download File Info$").empty());
  desk.key("Escape");
  ASSERT_TRUE(desk.wait_gone("^Download File Info$"));

  // The rows as the list shows them, top to bottom.
  std::vector<std::string> order, seen;
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        seen = desk.read_window(main, "list", list_area);
        order.clear();
        for (const auto &line : seen)
          for (const auto &name : names)
            if (line.find(stem(name)) != std::string::npos)
              order.push_back(name);
        return order.size() == names.size();
      },
      desktop_wait, 200ms))
      << joined(seen);

  // The question Delete brings up, its text read; Esc (or `answer`) closes it.
  const auto delete_question = [&](const std::string &title, const std::string &shot,
                                   const std::string &answer = "Escape") {
    desk.key("Delete");
    const std::string box = desk.wait_window(title);
    if (box.empty())
      return std::string("(no question)");
    std::vector<std::string> text;
    yorv::test::wait_until(
        [&] {
          text = desk.read_window(box, shot);
          return !text.empty();
        },
        desktop_wait, 200ms);
    desk.key(answer);
    if (!desk.wait_gone(title))
      return std::string("(the question stayed open)");
    return joined(text);
  };
  const auto about = [&](const std::string &text) {
    std::string found;
    for (const auto &name : names)
      if (text.find(stem(name)) != std::string::npos)
        found += name;
    return found;
  };

  // From the filter box to the middle row: the keys go to the list.
  desk.click(main, filter_x, filter_y);
  desk.click(main, row_x, first_row_y + row_height);
  std::string asked = delete_question("^Delete download$", "delete-clicked");
  EXPECT_EQ(about(asked), order[1]) << asked;
  desk.key("Down");
  asked = delete_question("^Delete download$", "delete-after-down");
  EXPECT_EQ(about(asked), order[2]) << asked;
  desk.key("Up");
  desk.key("Up");
  asked = delete_question("^Delete download$", "delete-after-up");
  EXPECT_EQ(about(asked), order[0]) << asked;
  desk.key("ctrl+a");
  asked = delete_question("^Delete downloads$", "delete-all");
  EXPECT_NE(asked.find("these 3 downloads"), std::string::npos) << asked;

  // A theme and a language chosen from the View menu: the list keeps the keyboard.
  desk.click(main, row_x, first_row_y + row_height);
  const auto choose = [&](int entry_y, const std::string &entry_text, const std::string &choice_text,
                          int choice_y) {
    desk.click(main, view_x, view_y);
    std::vector<std::string> menu;
    if (!yorv::test::wait_until(
            [&] {
              menu = desk.read_window(main, "view-menu", view_menu_area);
              return any_line_has(menu, entry_text);
            },
            desktop_wait, 200ms))
      return "no View menu:\n" + joined(menu);
    desk.xdo({"mousemove", "--window", main, std::to_string(view_x), std::to_string(entry_y)});
    if (!yorv::test::wait_until(
            [&] {
              menu = desk.read_window(main, "view-submenu", view_menu_area);
              return any_line_has(menu, choice_text);
            },
            desktop_wait, 200ms))
      return "no submenu:\n" + joined(menu);
    desk.xdo({"mousemove", "--window", main, std::to_string(submenu_x), std::to_string(entry_y)});
    desk.click(main, submenu_x, choice_y);
    return std::string();
  };
  ASSERT_EQ(choose(theme_y, "Theme", "Dark", theme_y + 19), "");
  ASSERT_TRUE(
      yorv::test::wait_until([&] { return setting_is(desk.settings(), "theme", "1"); }, desktop_wait, 100ms))
      << desk.settings();
  asked = delete_question("^Delete download$", "delete-after-theme");
  EXPECT_EQ(about(asked), order[1]) << asked;

  ASSERT_EQ(choose(language_y, "Language", "English", language_y + 20), "");
  ASSERT_TRUE(yorv::test::wait_until([&] { return setting_is(desk.settings(), "language", "\"ar\""); },
                                     desktop_wait, 100ms))
      << desk.settings();
  // Enter answers the question with its default button, which for a delete is Cancel.
  asked = delete_question("^حذف التحميل$", "delete-after-language", "Return");
  EXPECT_EQ(about(asked), order[1]) << asked;

  // Nothing was deleted, and the download whose dialog was closed with Esc was never added.
  const std::string list = desk.downloads();
  for (const auto &name : names) {
    EXPECT_NE(list.find(name), std::string::npos) << name << "\n" << list;
    EXPECT_TRUE(fs::exists(saved / name)) << name;
  }
  EXPECT_EQ(list.find("delta.txt"), std::string::npos) << list;
  EXPECT_FALSE(fs::exists(saved / "delta.txt"));
}

// A link on the command line opens its dialog over the main window, and the main window's later raises
// at start (the last at 1.2 s) leave it the keyboard: what the user types there goes to it.
TEST(InnerWindowKeysProgram, ALinkOnTheCommandLineOpensItsDialogWithTheKeyboard) {
  if (!yorv::test::in_private_network())
    GTEST_SKIP() << "runs inside its own network namespace";
  const yorv::test::TempDir temp("command-line-link-program");
  const fs::path &root = temp.path;
  const fs::path files = root / "files", saved = root / "saved";
  fs::create_directories(files);
  std::ofstream(files / "alpha.txt", std::ios::binary) << yorv::test::pattern_bytes(3000, 1);
  yorv::test::FaultServer web(files, nullptr, yorv::app::test::shown_server_options());
  DesktopSession desk(root, fs::path(YORV_BINARY_DIR) / "command_line_link_program_shots",
                      settings_for(saved, yorv::test::free_port()));
  ASSERT_TRUE(desk.has_display());
  ASSERT_TRUE(desk.start_with({web.url("/alpha.txt")})) << "no main window";
  const std::string dialog = desk.wait_window("^Download File Info$");
  ASSERT_FALSE(dialog.empty());
  EXPECT_TRUE(yorv::test::wait_until([&] { return desk.active_window() == dialog; }, desktop_wait, 100ms))
      << desk.active_window() << " has the keyboard, not " << dialog;
  // The raises were due within 1.2 s of the dialog's coming.
  EXPECT_FALSE(yorv::test::wait_until([&] { return desk.active_window() != dialog; }, 3s, 100ms))
      << desk.active_window() << " took the keyboard from " << dialog;
  desk.screenshot("dialog-kept");
  // Esc reaches the dialog without a click on it: it closes and adds nothing.
  desk.key("Escape");
  ASSERT_TRUE(desk.wait_gone("^Download File Info$"));
  EXPECT_EQ(desk.downloads().find("alpha.txt"), std::string::npos) << desk.downloads();
}

const std::vector<std::string> desktop_tools = {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xdotool",
                                                "/usr/bin/tesseract"};

TEST(WindowKeysProgram, RunInPrivateNetwork) {
  yorv::test::expect_passes_in_private_network(
      "InnerWindowKeysProgram.ListTakesTheKeyboardAndDialogsAnswerKeys", desktop_tools);
}

TEST(CommandLineLinkProgram, RunInPrivateNetwork) {
  yorv::test::expect_passes_in_private_network(
      "InnerWindowKeysProgram.ALinkOnTheCommandLineOpensItsDialogWithTheKeyboard", desktop_tools);
}

} // namespace
