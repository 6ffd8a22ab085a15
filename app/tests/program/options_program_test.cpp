// The whole program under Xvfb with a window manager, driven by real mouse and keys through the Options
// window: opened from the Downloads menu, the toolbar, the limiter menu and the tray icon's menu; Cancel
// and a refused OK store nothing; one change on each of the nine pages and OK store all nine; after a
// restart the window shows them and they hold: the browser API answers on the new port only, a site login
// is sent to its site and path only, and the speed limit slows a download. Runs inside a private network
// namespace with a temporary home.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "desktop_session.h"
#include "private_network.h"
#include "program_setup.h"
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

const std::string options_title = "^Yorv Download – Options$";
const std::vector<std::string> pages = {"General",     "File Types", "Save To",
                                        "Downloads",   "Connection", "Proxy / Server",
                                        "Site Logins", "Sounds",     "Speed Limiter"};

bool setting_is(const std::string &settings, const std::string &key, const std::string &value) {
  return std::regex_search(settings, std::regex("\"" + key + "\"\\s*:\\s*" + value + "[,}\\s]"));
}

TEST(InnerOptionsProgram, OpenedThreeWaysNinePagesStoredAndKeptAfterARestart) {
  if (!yorv::test::in_private_network())
    GTEST_SKIP() << "runs inside its own network namespace";
  const yorv::test::TempDir temp("options-program");
  const fs::path &root = temp.path;
  const fs::path files = root / "files", saved = root / "saved";
  fs::create_directories(files);
  yorv::test::FaultServer web(files, nullptr, yorv::app::test::shown_server_options());
  const int api_port = yorv::test::free_port();
  auto desk = std::make_unique<DesktopSession>(
      root, fs::path(YORV_BINARY_DIR) / "options_program_shots",
      yorv::app::test::quiet_settings(saved, api_port,
                                      "\"theme\": 0, \"language\": \"en\", \"sounds_on\": false"));
  ASSERT_TRUE(desk->has_display());
  ASSERT_TRUE(desk->start()) << "no main window with the keyboard";
  std::string main = desk->main_window();

  // From the Downloads menu: Options…
  std::string options;
  const auto open_from_menu = [&](const std::string &entry) {
    options = desk->open_window(options_title, [&] {
      return desk->click_text(main, "Downloads", {}, QRect(0, 0, 500, 30)) &&
             desk->click_text(main, entry, {}, QRect(100, 25, 420, 560));
    });
    return !options.empty();
  };
  const auto page = [&](const std::string &name) {
    return desk->click_text(options, name, {}, QRect(0, 0, 200, 400));
  };
  // OK and Cancel in the window's bottom right corner (read apart from the message line beside them).
  const auto press = [&](const std::string &button) {
    const auto area = desk->client_area(options);
    return area && desk->click_text(options, button, {},
                                    QRect(area->width() / 2, area->height() - 200, area->width() / 2, 200));
  };
  const auto closed = [&] { return desk->wait_gone(options_title); };

  // Cancel after a change stores nothing.
  ASSERT_TRUE(open_from_menu("Options"));
  ASSERT_TRUE(desk->bring_up(options));
  const std::string before = desk->settings();
  ASSERT_TRUE(page("Sounds"));
  ASSERT_TRUE(desk->click_text(options, "Play sounds"));
  ASSERT_TRUE(press("Cancel"));
  ASSERT_TRUE(closed());
  EXPECT_EQ(desk->settings(), before);

  // From the toolbar: a manual proxy without an address is refused, the window stays, nothing stored.
  const auto open_from_toolbar = [&] {
    return !(options = desk->open_from_toolbar("Options", options_title)).empty();
  };
  ASSERT_TRUE(open_from_toolbar());
  ASSERT_TRUE(desk->bring_up(options));
  ASSERT_TRUE(page("Proxy / Server"));
  ASSERT_TRUE(desk->click_text(options, "Manual proxy configuration"));
  ASSERT_TRUE(press("OK"));
  std::vector<std::string> seen;
  EXPECT_TRUE(yorv::test::wait_until(
      [&] {
        seen = desk->read_window(options, "refused");
        return any_line_has(seen, "Type the proxy address");
      },
      desktop_wait, 300ms));
  EXPECT_FALSE(yorv::test::visible_window_id(options_title, desk->env()).empty());
  EXPECT_EQ(desk->settings(), before);
  ASSERT_TRUE(press("Cancel"));
  ASSERT_TRUE(closed());
  EXPECT_EQ(desk->settings(), before);

  // From the limiter menu: the window opens at the Speed Limiter page.
  options = desk->open_window(options_title, [&] {
    return desk->click_text(main, "Downloads", {}, QRect(0, 0, 500, 30)) &&
           desk->click_text(main, "Speed Limiter", {}, QRect(100, 25, 420, 560)) &&
           desk->click_text(main, "Settings", {}, QRect(100, 25, 900, 600));
  });
  ASSERT_FALSE(options.empty());
  ASSERT_TRUE(desk->wait_text(options, "Turn the speed limiter on"));

  // One change on each page, then OK. The new port is a fixed one, free inside the namespace and below the
  // range that free_port and the test servers take: after the restart the window is read for its digits,
  // and tesseract misreads some runs of digits every time they show.
  constexpr int new_port = 24680;
  const auto retype = [&](const std::string &keys) {
    desk->key("ctrl+a");
    desk->type(keys);
    desk->key("Tab");
  };
  // Speed Limiter: on, 100 KB/s (the box follows the check box).
  ASSERT_TRUE(desk->click_text(options, "Turn the speed limiter on"));
  desk->key("Tab");
  retype("100");
  // General: the browser extension port, typed over the shown one. Its box is found by its caption: the
  // digits of the random port it shows are not always read right.
  ASSERT_TRUE(page("General"));
  ASSERT_TRUE(desk->click_text(options, "Browser extension port", QPoint(120, 0)));
  retype(std::to_string(new_port));
  // File Types: a site whose links are not taken.
  ASSERT_TRUE(page("File Types"));
  ASSERT_TRUE(desk->click_text(options, "downloading automatically from these sites", QPoint(0, 37)));
  retype("ads.test");
  // Save To: files sorted into category folders.
  ASSERT_TRUE(page("Save To"));
  ASSERT_TRUE(desk->click_text(options, "Sort files into folders by category"));
  // Downloads: the server's date on finished files.
  ASSERT_TRUE(page("Downloads"));
  ASSERT_TRUE(desk->click_text(options, "Give finished files the date from the server"));
  // Connection: four retries.
  ASSERT_TRUE(page("Connection"));
  ASSERT_TRUE(desk->click_text(options, "10", {}, QRect(150, 0, 2000, 200)));
  retype("4");
  // Proxy / Server: no proxy.
  ASSERT_TRUE(page("Proxy / Server"));
  ASSERT_TRUE(desk->click_text(options, "No proxy"));
  // Site Logins: a login for the private part of the test server.
  const std::string site = "127.0.0.1:" + std::to_string(web.port()) + "/private";
  ASSERT_TRUE(page("Site Logins"));
  ASSERT_TRUE(desk->click_text(options, "Site / path", QPoint(140, 0), QRect(150, 300, 2000, 400)));
  retype(site);
  retype("ann");
  desk->type("word");
  ASSERT_TRUE(desk->click_text(options, "Add / Update"));
  ASSERT_TRUE(desk->wait_text(options, "ann", QRect(150, 0, 2000, 300)));
  // Sounds: on.
  ASSERT_TRUE(page("Sounds"));
  ASSERT_TRUE(desk->click_text(options, "Play sounds"));
  desk->screenshot("before-ok");
  ASSERT_TRUE(press("OK"));
  ASSERT_TRUE(closed());

  const auto all_nine = [&] {
    const std::string t = desk->settings();
    return setting_is(t, "speed_limit_on", "true") && setting_is(t, "speed_limit_kb", "100") &&
           setting_is(t, "browser_port", std::to_string(new_port)) &&
           setting_is(t, "skip_sites", "\"ads.test\"") && setting_is(t, "category_folders", "true") &&
           setting_is(t, "set_file_date", "true") && setting_is(t, "retries", "4") &&
           setting_is(t, "proxy_mode", "0") && t.find(site) != std::string::npos &&
           t.find("\"ann\"") != std::string::npos && setting_is(t, "sounds_on", "true");
  };
  ASSERT_TRUE(yorv::test::wait_until(all_nine, desktop_wait, 100ms)) << desk->settings();
  EXPECT_EQ(desk->settings().find("\"word\""), std::string::npos) << "the password in clear";

  // A restart: the window shows them, and they hold.
  desk.reset();
  desk = std::make_unique<DesktopSession>(root, fs::path(YORV_BINARY_DIR) / "options_program_shots", "");
  ASSERT_TRUE(desk->has_display());
  ASSERT_TRUE(desk->start(true)) << "no notification area or no main window after the restart";
  main = desk->main_window();
  ASSERT_TRUE(all_nine()) << desk->settings();
  ASSERT_TRUE(yorv::test::wait_for_port(new_port, desktop_wait));
  EXPECT_FALSE(yorv::test::port_open(api_port));
  ASSERT_TRUE(open_from_toolbar());
  ASSERT_TRUE(desk->bring_up(options));
  EXPECT_TRUE(desk->wait_text(options, std::to_string(new_port)));
  ASSERT_TRUE(page("Site Logins"));
  EXPECT_TRUE(desk->wait_text(options, "ann", QRect(150, 0, 2000, 300)));
  ASSERT_TRUE(page("Speed Limiter"));
  EXPECT_TRUE(desk->wait_text(options, "100", QRect(150, 0, 2000, 200)));
  ASSERT_TRUE(press("Cancel"));
  ASSERT_TRUE(closed());

  // From the tray icon's menu (a right click on the icon): Options…; a change there and OK are stored.
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        const std::string menu = desk->open_tray_menu();
        const auto entry = menu.empty() ? std::nullopt : desk->wait_text(menu, "Options", {}, 10s);
        if (!entry) {
          desk->key("Escape");
          return false;
        }
        desk->click(menu, entry->center().x(), entry->center().y());
        return !(options = desk->wait_window(options_title, 10s)).empty();
      },
      desktop_wait, 100ms));
  ASSERT_TRUE(desk->bring_up(options));
  ASSERT_TRUE(page("Sounds"));
  ASSERT_TRUE(desk->click_text(options, "Play sounds"));
  ASSERT_TRUE(press("OK"));
  ASSERT_TRUE(closed());
  ASSERT_TRUE(yorv::test::wait_until([&] { return setting_is(desk->settings(), "sounds_on", "false"); },
                                     desktop_wait, 100ms))
      << desk->settings();

  // The login goes to its site and path only: the private file is given, the public one asks again.
  const auto found = [&](const std::string &name) { return yorv::app::test::files_named(saved, name); };
  fs::create_directories(files / "private");
  fs::create_directories(files / "public");
  std::ofstream(files / "private/inside.bin", std::ios::binary) << yorv::test::pattern_bytes(30000, 5);
  std::ofstream(files / "public/outside.bin", std::ios::binary) << yorv::test::pattern_bytes(30000, 6);
  ASSERT_NE(yorv::test::post_to_api_add(new_port,
                                        "{\"url\":\"" + web.url("/private/inside.bin?auth=ann:word") + "\"}")
                .find("200"),
            std::string::npos);
  ASSERT_NE(yorv::test::post_to_api_add(new_port,
                                        "{\"url\":\"" + web.url("/public/outside.bin?auth=ann:word") + "\"}")
                .find("200"),
            std::string::npos);
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        const auto f = found("inside.bin");
        return f.size() == 1 && file_digest(f[0]) == file_digest(files / "private/inside.bin");
      },
      desktop_wait, 100ms))
      << desk->downloads();
  EXPECT_TRUE(yorv::test::wait_until(
      [&] {
        return std::regex_search(desk->downloads(),
                                 std::regex("outside\\.bin[^}]*\"status\"\\s*:\\s*\"(Failed|Error)\""));
      },
      desktop_wait, 100ms))
      << desk->downloads();
  EXPECT_TRUE(found("outside.bin").empty());

  // The speed limit slows a download: 600 KB at 100 KB/s takes some seconds (only a lower bound).
  std::ofstream(files / "big.bin", std::ios::binary) << yorv::test::pattern_bytes(600000, 7);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_NE(yorv::test::post_to_api_add(new_port, "{\"url\":\"" + web.url("/big.bin") + "\"}").find("200"),
            std::string::npos);
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        const auto f = found("big.bin");
        return f.size() == 1 && file_digest(f[0]) == file_digest(files / "big.bin");
      },
      desktop_wait, 50ms))
      << desk->downloads();
  EXPECT_GE(std::chrono::steady_clock::now() - started, 3s);
}

TEST(OptionsProgram, RunInPrivateNetwork) {
  yorv::test::expect_passes_in_private_network(
      "InnerOptionsProgram.*", {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xdotool", "/usr/bin/tesseract",
                                "/usr/bin/trayer", "/usr/bin/xwininfo"});
}

} // namespace
