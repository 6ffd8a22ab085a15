// The whole program under Xvfb with a window manager, driven by real mouse and keys through the list's
// dialogs: Find opened with Ctrl+F makes the download typed and sent with Enter current and closes with
// Esc; Columns from the View menu stores a ticked column with Enter; a category added from the side bar's
// menu with Enter is stored, takes its downloads at once and its folder receives the next one; File
// Properties of a finished download gives it a new name, and the file on disk is renamed, then another
// folder, and the file is moved there; Find next (F3) goes on to the next download that matches. Runs inside
// a private network namespace with a temporary home.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

#include <gtest/gtest.h>

#include "desktop_session.h"
#include "private_network.h"
#include "program_setup.h"
#include "settings.h"
#include "test_processes.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using yorv::app::test::any_line_has;
using yorv::app::test::desktop_wait;
using yorv::app::test::DesktopSession;
using yorv::app::test::file_digest;
using yorv::app::test::joined;
using yorv::app::test::quiet_settings;

// Places inside the main window at its first size (1240 x 760), in its own coordinates.
constexpr int row_x = 290, first_row_y = 295;
const QRect details_area(985, 240, 250, 80), list_area(217, 281, 753, 360), header_area(217, 230, 760, 70);
constexpr int view_x = 221, view_y = 19, columns_y = 159;
const QRect view_menu_area(200, 28, 520, 260);
constexpr int compressed_x = 100, compressed_y = 253, add_category_x = 177, add_category_y = 269;
constexpr int all_downloads_x = 96, all_downloads_y = 230;
const QRect sidebar_area(0, 240, 215, 340);
// Inside the dialogs.
constexpr int first_column_box_x = 34, first_column_box_y = 78;
constexpr int save_to_x = 300, save_to_y = 145;

// The category that the list file gives the download named `file_name`.
std::string category_of(const std::string &list, const std::string &file_name) {
  const auto record = list.find("\"file_name\": \"" + file_name + "\"");
  if (record == std::string::npos)
    return {};
  static const std::regex category(R"re("category"\s*:\s*"([^"]*)")re");
  std::smatch m;
  const std::string rest = list.substr(record);
  return std::regex_search(rest, m, category) ? m[1].str() : std::string();
}

std::string compact(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }),
             text.end());
  return text;
}

TEST(InnerListDialogsProgram, FindColumnsCategoryAndPropertiesByKeys) {
  if (!yorv::test::in_private_network())
    GTEST_SKIP() << "runs inside its own network namespace";
  // Removed after the session ends, since the program saves its list into it as it exits.
  const yorv::test::TempDir temp("list-dialogs-program");
  const fs::path &root = temp.path;
  const fs::path files = root / "files", saved = root / "saved";
  fs::create_directories(files);
  const std::vector<std::string> names = {"alpha.txt", "bravo.txt", "lecture.webm", "report.pdf"};
  for (std::size_t i = 0; i < names.size(); ++i)
    std::ofstream(files / names[i], std::ios::binary) << yorv::test::pattern_bytes(20000 + i, 3 + i);
  yorv::test::FaultServer web(files, nullptr, yorv::app::test::shown_server_options());
  const int api_port = yorv::test::free_port();
  // The settings carry the current version: a file without one is read as an old one, whose migration
  // turns the progress windows on, and four of them flashing up and away take the keyboard from the main
  // window on a slow machine.
  DesktopSession desk(root, fs::path(YORV_BINARY_DIR) / "list_dialogs_program_shots",
                      quiet_settings(saved, api_port,
                                     "\"version\": " + std::to_string(yorv::engine::settings_version) +
                                         ", \"theme\": 0, \"language\": \"en\", \"double_click\": 1, "
                                         "\"columns\": [\"size\", \"status\", \"eta\", \"speed\"]"));
  ASSERT_TRUE(desk.has_display());
  ASSERT_TRUE(desk.start()) << "no main window with the keyboard";
  const std::string main = desk.main_window();
  ASSERT_TRUE(desk.client_area(main));
  ASSERT_TRUE(yorv::test::wait_for_port(api_port, 60s));
  for (const auto &name : names)
    ASSERT_NE(yorv::test::post_to_api_add(api_port, "{\"url\":\"" + web.url("/" + name) + "\"}").find("200"),
              std::string::npos);
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        for (std::size_t i = 0; i < names.size(); ++i) {
          std::error_code ec;
          if (fs::file_size(saved / names[i], ec) != 20000 + i || ec)
            return false;
        }
        return true;
      },
      desktop_wait, 100ms));
  ASSERT_TRUE(desk.bring_up(main));
  // The list settled: every row shows its download complete.
  std::vector<std::string> seen;
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        seen = desk.read_window(main, "list", list_area);
        return std::count_if(seen.begin(), seen.end(), [](const std::string &line) {
                 return line.find("Complete") != std::string::npos;
               }) == static_cast<long>(names.size());
      },
      desktop_wait, 200ms))
      << joined(seen);
  // A row clicked until the details pane shows a download (the list may still take in the last change).
  const auto click_a_row = [&] {
    return yorv::test::wait_until(
        [&] {
          desk.click(main, row_x, first_row_y);
          seen = desk.read_window(main, "clicked", details_area);
          return !seen.empty() && !any_line_has(seen, "Select a download");
        },
        desktop_wait, 500ms);
  };

  // The download that Find makes current, as the details pane names it.
  const auto current_is = [&](const std::string &stem, const std::string &shot) {
    return yorv::test::wait_until(
        [&] {
          seen = desk.read_window(main, shot, details_area);
          return any_line_has(seen, stem);
        },
        desktop_wait, 200ms);
  };
  // Find: Ctrl+F from the list, a name and Enter, then Esc.
  // A key pressed while a busy machine has not yet given the main window the keyboard is lost: it is
  // pressed again, on the main window brought up, until the dialog comes.
  const auto find = [&](const std::string &text) {
    const std::string dialog = desk.open_window("^Find file$", [&] {
      desk.key("ctrl+f");
      return true;
    });
    if (dialog.empty() || !desk.bring_up(dialog)) {
      desk.screenshot("no-find-" + text);
      return false;
    }
    desk.key("ctrl+a");
    desk.type(text);
    desk.key("Return");
    return true;
  };
  ASSERT_TRUE(click_a_row()) << joined(seen);
  ASSERT_TRUE(find("bravo"));
  EXPECT_TRUE(current_is("bravo", "found-bravo")) << joined(seen);
  desk.key("Escape");
  ASSERT_TRUE(desk.wait_gone("^Find file$"));
  ASSERT_TRUE(find("lecture"));
  EXPECT_TRUE(current_is("lecture", "found-lecture")) << joined(seen);
  desk.key("Escape");
  ASSERT_TRUE(desk.wait_gone("^Find file$"));
  // Find next (F3 on the list) goes on from the found download to the next one that matches: of the two
  // text files, the other one.
  ASSERT_TRUE(find("txt"));
  desk.key("Escape");
  ASSERT_TRUE(desk.wait_gone("^Find file$"));
  std::string first_txt;
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        seen = desk.read_window(main, "found-txt", details_area);
        first_txt = any_line_has(seen, "alpha") ? "alpha" : any_line_has(seen, "bravo") ? "bravo" : "";
        return !first_txt.empty();
      },
      desktop_wait, 200ms))
      << joined(seen);
  ASSERT_TRUE(desk.bring_up(main));
  desk.key("F3");
  EXPECT_TRUE(current_is(first_txt == "alpha" ? "bravo" : "alpha", "found-next")) << joined(seen);

  // Columns from the View menu: the first box ("Q") ticked, then Enter.
  desk.click(main, view_x, view_y);
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        seen = desk.read_window(main, "view-menu", view_menu_area);
        return any_line_has(seen, "Columns");
      },
      desktop_wait, 200ms))
      << joined(seen);
  desk.click(main, view_x + 10, columns_y);
  const std::string columns = desk.wait_window("^Columns$");
  ASSERT_FALSE(columns.empty());
  ASSERT_TRUE(desk.bring_up(columns));
  ASSERT_TRUE(desk.client_area(columns));
  desk.screenshot("columns");
  desk.click(columns, first_column_box_x, first_column_box_y);
  desk.key("Return");
  ASSERT_TRUE(desk.wait_gone("^Columns$"));
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        return compact(desk.settings()).find("\"columns\":[\"q\",\"size\",\"status\",\"eta\",\"speed\"]") !=
               std::string::npos;
      },
      desktop_wait, 100ms))
      << desk.settings();

  // A new category from the side bar's menu, stored with Enter: it takes the .webm download at once.
  ASSERT_TRUE(desk.bring_up(main));
  desk.click(main, compressed_x, compressed_y, 3);
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        seen = desk.read_window(main, "category-menu", sidebar_area);
        return any_line_has(seen, "Add category");
      },
      desktop_wait, 200ms))
      << joined(seen);
  desk.click(main, add_category_x, add_category_y);
  const std::string add = desk.wait_window("^Add category$");
  ASSERT_FALSE(add.empty());
  ASSERT_TRUE(desk.bring_up(add));
  desk.type("Lectures");
  desk.key("Tab");
  desk.type("webm mkv");
  // Past the sites to the category's own folder.
  const fs::path lectures = root / "lectures";
  desk.key("Tab");
  desk.key("Tab");
  desk.type(lectures.string());
  desk.screenshot("category-typed");
  desk.key("Return");
  ASSERT_TRUE(desk.wait_gone("^Add category$"));
  ASSERT_TRUE(yorv::test::wait_until(
      [&] { return desk.settings().find("\"Lectures\"") != std::string::npos; }, desktop_wait, 100ms))
      << desk.settings();
  EXPECT_TRUE(yorv::test::wait_until(
      [&] { return category_of(desk.downloads(), "lecture.webm") == "Lectures"; }, desktop_wait, 100ms))
      << desk.downloads();
  // The next download of its type goes into the category's folder.
  std::ofstream(files / "talk.mkv", std::ios::binary) << yorv::test::pattern_bytes(25000, 9);
  ASSERT_NE(yorv::test::post_to_api_add(api_port, "{\"url\":\"" + web.url("/talk.mkv") + "\"}").find("200"),
            std::string::npos);
  EXPECT_TRUE(yorv::test::wait_until(
      [&] { return file_digest(lectures / "talk.mkv") == file_digest(files / "talk.mkv"); }, desktop_wait,
      100ms))
      << desk.downloads();
  EXPECT_FALSE(fs::exists(saved / "talk.mkv"));

  // File Properties of the finished report, opened with Enter on its row: a new name in Save To, then
  // Enter renames the file. The side bar shows all downloads again first.
  ASSERT_TRUE(desk.bring_up(main));
  desk.click(main, all_downloads_x, all_downloads_y);
  ASSERT_TRUE(click_a_row()) << joined(seen);
  ASSERT_TRUE(find("report"));
  ASSERT_TRUE(current_is("report", "found-report")) << joined(seen);
  desk.key("Escape");
  ASSERT_TRUE(desk.wait_gone("^Find file$"));
  ASSERT_TRUE(desk.bring_up(main));
  desk.key("Return");
  const std::string props = desk.wait_window("^File Properties – report.pdf$");
  ASSERT_FALSE(props.empty());
  ASSERT_TRUE(desk.bring_up(props));
  ASSERT_TRUE(desk.client_area(props));
  desk.click(props, save_to_x, save_to_y);
  desk.key("ctrl+a");
  desk.type((saved / "report-final.pdf").string());
  desk.screenshot("properties-renamed");
  desk.key("Return");
  ASSERT_TRUE(desk.wait_gone("^File Properties – report.pdf$"));
  ASSERT_TRUE(
      yorv::test::wait_until([&] { return fs::exists(saved / "report-final.pdf"); }, desktop_wait, 100ms));
  EXPECT_EQ(file_digest(saved / "report-final.pdf"), file_digest(files / "report.pdf"));
  EXPECT_FALSE(fs::exists(saved / "report.pdf"));
  EXPECT_TRUE(yorv::test::wait_until(
      [&] { return desk.downloads().find("report-final.pdf") != std::string::npos; }, desktop_wait, 100ms))
      << desk.downloads();

  // File Properties again: the same name in another folder moves the file there.
  const fs::path elsewhere = root / "elsewhere";
  fs::create_directories(elsewhere);
  ASSERT_TRUE(desk.bring_up(main));
  desk.key("Return");
  const std::string again = desk.wait_window("^File Properties – report-final.pdf$");
  ASSERT_FALSE(again.empty());
  ASSERT_TRUE(desk.bring_up(again));
  ASSERT_TRUE(desk.client_area(again));
  desk.click(again, save_to_x, save_to_y);
  desk.key("ctrl+a");
  desk.type((elsewhere / "report-final.pdf").string());
  desk.key("Return");
  ASSERT_TRUE(desk.wait_gone("^File Properties – report-final.pdf$"));
  ASSERT_TRUE(yorv::test::wait_until([&] { return fs::exists(elsewhere / "report-final.pdf"); }, desktop_wait,
                                     100ms));
  EXPECT_EQ(file_digest(elsewhere / "report-final.pdf"), file_digest(files / "report.pdf"));
  EXPECT_FALSE(fs::exists(saved / "report-final.pdf"));
  EXPECT_TRUE(yorv::test::wait_until(
      [&] { return desk.downloads().find(elsewhere.string()) != std::string::npos; }, desktop_wait, 100ms))
      << desk.downloads();
}

// Columns: a column unticked is stored with Enter, leaves the list's header, and stays out after a restart.
TEST(InnerListDialogsProgram, AHiddenColumnStaysHiddenAfterARestart) {
  if (!yorv::test::in_private_network())
    GTEST_SKIP() << "runs inside its own network namespace";
  const yorv::test::TempDir temp("columns-program");
  const fs::path &root = temp.path;
  const fs::path shots = fs::path(YORV_BINARY_DIR) / "columns_program_shots";
  const int api_port = yorv::test::free_port();
  auto desk = std::make_unique<DesktopSession>(
      root, shots,
      quiet_settings(
          root / "saved", api_port,
          "\"theme\": 0, \"language\": \"en\", \"columns\": [\"size\", \"status\", \"eta\", \"speed\"]"));
  ASSERT_TRUE(desk->has_display());
  ASSERT_TRUE(desk->start()) << "no main window with the keyboard";
  std::string main = desk->main_window();
  ASSERT_TRUE(desk->client_area(main));
  std::vector<std::string> seen;
  const auto header = [&](const std::string &shot) { return desk->read_window(main, shot, header_area); };
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        seen = header("header-before");
        return any_line_has(seen, "Time left") && any_line_has(seen, "Transfer rate");
      },
      desktop_wait, 200ms))
      << joined(seen);

  desk->click(main, view_x, view_y);
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        seen = desk->read_window(main, "view-menu", view_menu_area);
        return any_line_has(seen, "Columns");
      },
      desktop_wait, 200ms))
      << joined(seen);
  desk->click(main, view_x + 10, columns_y);
  const std::string columns = desk->wait_window("^Columns$");
  ASSERT_FALSE(columns.empty());
  ASSERT_TRUE(desk->bring_up(columns));
  ASSERT_TRUE(desk->click_text(columns, "Transfer rate"));
  desk->key("Return");
  ASSERT_TRUE(desk->wait_gone("^Columns$"));
  const auto stored = [&] {
    return compact(desk->settings()).find("\"columns\":[\"size\",\"status\",\"eta\"]") != std::string::npos;
  };
  ASSERT_TRUE(yorv::test::wait_until(stored, desktop_wait, 100ms)) << desk->settings();
  const auto without_rate = [&](const std::string &shot) {
    return yorv::test::wait_until(
        [&] {
          seen = header(shot);
          return any_line_has(seen, "Time left") && !any_line_has(seen, "Transfer rate");
        },
        desktop_wait, 200ms);
  };
  EXPECT_TRUE(without_rate("header-after")) << joined(seen);

  desk.reset();
  desk = std::make_unique<DesktopSession>(root, shots, "");
  ASSERT_TRUE(desk->has_display());
  ASSERT_TRUE(desk->start()) << "no main window after the restart";
  main = desk->main_window();
  ASSERT_TRUE(desk->client_area(main));
  EXPECT_TRUE(without_rate("header-restarted")) << joined(seen);
  EXPECT_TRUE(stored()) << desk->settings();
}

const std::vector<std::string> desktop_tools = {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xdotool",
                                                "/usr/bin/tesseract"};

TEST(ListDialogsProgram, RunInPrivateNetwork) {
  yorv::test::expect_passes_in_private_network(
      "InnerListDialogsProgram.FindColumnsCategoryAndPropertiesByKeys", desktop_tools);
}

TEST(ColumnsProgram, RunInPrivateNetwork) {
  yorv::test::expect_passes_in_private_network(
      "InnerListDialogsProgram.AHiddenColumnStaysHiddenAfterARestart", desktop_tools);
}

} // namespace
