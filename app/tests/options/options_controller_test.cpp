// The Options controller over its view object with a real engine: what opening fills, that OK stores onto
// the settings as they are at OK (a queue added meanwhile stays), what a refused OK or a failed store leaves
// (nothing stored, start at log-in unchanged, the reason on the message line), start at log-in changed only
// after a good store and its failure reported, the port notice, Cancel, the pickers, sounds and the lists.
#include "options_controller.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "engine_in_folder.h"
#include "event_pump.h"
#include "i18n.h"
#include "queue_ops.h"
#include "runtime.h"
#include "settings.h"
#include "settings_ops.h"
#include "test_support.h"

using namespace yorv::app;
namespace eng = yorv::engine;
namespace fs = std::filesystem;

namespace {

using yorv::app::test::core_application;

// Stands in for the rest of the program behind the ports. A test sets the plain flags to steer
// what the controller is told, and the lists and counters record what it asked for, in order.
struct FakeProgram {
  bool autostart = false;
  // When false, a change request is still recorded in autostart_changes, but autostart keeps its
  // value and the port returns false.
  bool autostart_works = true;
  std::vector<bool> autostart_changes;
  int stored = 0;
  std::vector<std::string> messages;
  // The one answer that all three pickers give; an empty optional is a picker closed without a
  // choice.
  std::optional<std::string> chosen;
  // The start path handed to the folder and sound pickers. The program picker gets no path, so it
  // records the word "program" instead.
  std::vector<std::string> chosen_from;
  std::vector<std::string> played;
  int browser_opened = 0;
  bool store_fails = false;
};

// Wires a real engine and a real view object to the controller, with the ports faked. Tests write
// view properties as the user would, emit the view's signals as button clicks, then read the view,
// the engine's settings and the fake.
class OptionsControllerTest : public yorv::app::test::EngineInFolder {
protected:
  void SetUp() override {
    core_application();
    set_active_language("en");
    eng::EngineHooks hooks;
    // The hook is asked at each save, so a test can flip store_fails long after the engine has
    // started. With the flag off, the settings really go to disk.
    hooks.save_settings = [this](const eng::Settings &s, const fs::path &p) -> eng::Status {
      if (program.store_fails)
        return tl::unexpected(eng::Error{"the disk is full"});
      return eng::save_settings(s, p);
    };
    // The hooks are moved into the engine here, so they must be complete before this call. The
    // controller is built last because it needs the running engine.
    ASSERT_NO_FATAL_FAILURE(start_engine("options-controller", std::move(hooks)));
    ASSERT_NO_FATAL_FAILURE(save_into(dir / "downloads"));
    controller = std::make_unique<OptionsController>(view, engine, ports());
  }
  void TearDown() override {
    // The controller was given the engine, so it goes before the base class takes the engine down.
    controller.reset();
    EngineInFolder::TearDown();
  }

  // Each port captures the fixture and reads the fake when called, so answers can change between
  // two signals without building the controller again.
  OptionsPorts ports() {
    OptionsPorts p;
    p.autostart_enabled = [this] { return program.autostart; };
    p.set_autostart = [this](bool on) {
      // Recorded before the outcome is decided, so refused requests are counted too.
      program.autostart_changes.push_back(on);
      if (program.autostart_works)
        program.autostart = on;
      return program.autostart_works;
    };
    p.settings_stored = [this] { ++program.stored; };
    p.show_message = [this](const std::string &text) { program.messages.push_back(text); };
    p.choose_folder = [this](const std::string &from) {
      program.chosen_from.push_back(from);
      return program.chosen;
    };
    p.choose_program = [this] {
      program.chosen_from.push_back("program");
      return program.chosen;
    };
    p.choose_sound = [this](const std::string &from) {
      program.chosen_from.push_back(from);
      return program.chosen;
    };
    p.play_sound = [this](const std::string &path) { program.played.push_back(path); };
    p.open_browser_extension = [this] { ++program.browser_opened; };
    return p;
  }

  // Returns a copy taken at the call. A value kept as "before" therefore does not follow later
  // changes in the engine.
  eng::Settings settings() const { return eng::engine_settings(*engine); }

  // The fake and the view are declared before the controller, so they outlive it when members are
  // destroyed in reverse order.
  FakeProgram program;
  OptionsDialog view;
  std::unique_ptr<OptionsController> controller;
};

} // namespace

TEST_F(OptionsControllerTest, OpeningFillsEveryPageAndShowsTheAskedPage) {
  auto s = settings();
  // A theme outside the known range: the view is expected to show 0 for it.
  s.theme = 9;
  s.quota_on = true;
  s.server_limits = {{"files.example", 4}};
  s.logins = {{"example.com", "ann", "secret"}};
  s.skip_key = "shift";
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  program.autostart = true;
  // Leftovers of an earlier visit. Opening must clear the message, the half-typed login and the
  // selected row, while the connections number of 6 stays.
  view.write_message("old");
  view.write_login_site("typed");
  view.write_server_limit_selected(0);
  view.write_server_limit_connections(6);
  controller->open(8);
  EXPECT_TRUE(view.shown());
  EXPECT_EQ(view.current_page(), 8);
  EXPECT_EQ(view.theme(), 0);
  EXPECT_TRUE(view.launch_at_startup());
  EXPECT_EQ(view.skip_key_index(), 2);
  EXPECT_EQ(view.skip_key(), "shift");
  EXPECT_EQ(view.message(), "");
  EXPECT_EQ(view.login_site(), "");
  EXPECT_EQ(view.server_limit_selected(), -1);
  EXPECT_EQ(view.server_limit_connections(), 6);
  EXPECT_EQ(view.download_dir().toStdString(), (dir / "downloads").string());
  EXPECT_EQ(view.quota_note(), "Downloaded in the current period: 0 B");
  ASSERT_EQ(view.server_limit_rows().count(), 1);
  EXPECT_EQ(view.server_limit_rows().rows()[0].text1, "files.example");
  EXPECT_EQ(view.server_limit_rows().rows()[0].text2, "4");
  ASSERT_EQ(view.login_rows().count(), 1);
  EXPECT_EQ(view.login_rows().rows()[0].text1, "example.com");
  EXPECT_EQ(view.login_rows().rows()[0].text2, "ann");
  // The password "secret" is stored with this login, but the row's third text stays empty so that
  // the list does not show it.
  EXPECT_EQ(view.login_rows().rows()[0].text3, "");
}

TEST_F(OptionsControllerTest, OkStoresOntoTheSettingsOfThatMoment) {
  controller->open(0);
  view.write_theme(1);
  // More than is allowed: 40 is stored as 32.
  view.write_connections(40);
  // The spaces around the path are dropped when OK stores it.
  view.write_sound_complete(" /s/done.wav ");
  view.write_skip_key_index(1);
  // Meanwhile, elsewhere: a queue is added and a category folder remembered.
  ASSERT_TRUE(eng::add_queue(engine, "Night", 2, std::nullopt));
  // Read after the queue was added. This copy is stored whole, so an older one would take the
  // queue away again.
  auto elsewhere = settings();
  elsewhere.category_dirs["Video"] = dir / "v";
  elsewhere.tip_index = 4;
  // The language from the menu, the limiter from the toolbar, and the theme, which the window changes too.
  elsewhere.language = "ar";
  elsewhere.speed_limit_on = !elsewhere.speed_limit_on;
  // Both sides change the theme, here to 2 and in the window to 1. The window's value wins at OK,
  // whereas the language and the limiter, not touched in the window, keep the values set
  // elsewhere.
  elsewhere.theme = 2;
  ASSERT_TRUE(eng::engine_set_settings(engine, elsewhere));

  emit view.save();
  const auto s = settings();
  EXPECT_FALSE(view.shown());
  EXPECT_EQ(program.stored, 1);
  EXPECT_EQ(s.theme, 1u);
  EXPECT_EQ(s.connections, 32u);
  EXPECT_EQ(s.sound_complete, "/s/done.wav");
  EXPECT_EQ(s.skip_key, "ctrl");
  ASSERT_EQ(s.queues.size(), 2u);
  EXPECT_EQ(s.queues[1].name, "Night");
  EXPECT_EQ(s.category_dirs.count("Video"), 1u);
  EXPECT_EQ(s.tip_index, 4u);
  EXPECT_EQ(s.language, "ar");
  EXPECT_EQ(s.speed_limit_on, elsewhere.speed_limit_on);
  EXPECT_TRUE(program.messages.empty());
  // The start-at-log-in box still matches the real state, so the port is not called at all.
  EXPECT_TRUE(program.autostart_changes.empty());
}

TEST_F(OptionsControllerTest, RefusedOrFailedOkStoresNothingAndLeavesStartAtLogIn) {
  struct Case {
    const char *what;
    std::function<void()> make;
    std::string message;
  };
  const Case cases[] = {
      {"no folder", [this] { view.write_download_dir("  "); }, "Choose a download folder (Save To)"},
      {"no proxy host",
       [this] {
         view.write_proxy_mode(2);
         view.write_proxy_host(" ");
       },
       "Type the proxy address (Proxy / Server)"},
      {"store fails", [this] { program.store_fails = true; }, "Could not save: the disk is full"},
  };
  for (const auto &c : cases) {
    program.store_fails = false;
    const auto before = settings();
    // Opening again refills the view, so the blank folder of the first case does not also refuse
    // the second.
    controller->open(2);
    // Asks for a change of start at log-in in each case, so a call made before the store succeeded
    // would show in autostart_changes.
    view.write_launch_at_startup(true);
    view.write_theme(3);
    c.make();
    emit view.save();
    EXPECT_TRUE(view.shown()) << c.what;
    EXPECT_EQ(view.message().toStdString(), c.message) << c.what;
    // The window keeps what was typed, so the user can correct the one field and press OK again.
    EXPECT_EQ(view.theme(), 3) << c.what;
    EXPECT_EQ(settings(), before) << c.what;
    EXPECT_TRUE(program.autostart_changes.empty()) << c.what;
    EXPECT_EQ(program.stored, 0) << c.what;
  }
}

TEST_F(OptionsControllerTest, StartAtLogInChangesAfterTheStoreAndAFailureIsReported) {
  controller->open(0);
  emit view.save();
  EXPECT_TRUE(program.autostart_changes.empty());

  controller->open(0);
  view.write_launch_at_startup(true);
  emit view.save();
  EXPECT_EQ(program.autostart_changes, std::vector<bool>{true});
  EXPECT_TRUE(program.messages.empty());
  EXPECT_FALSE(settings().autostart_set);

  // Changed outside the program while the window was open: compared with a fresh look.
  controller->open(0);
  // The box was filled as on, and the real state is now off. Compared with the state at opening
  // nothing would have changed; compared with the state at OK, a second request for "on" is due.
  program.autostart = false;
  emit view.save();
  EXPECT_EQ(program.autostart_changes, (std::vector<bool>{true, true}));

  program.autostart_works = false;
  controller->open(0);
  view.write_launch_at_startup(false);
  emit view.save();
  // The settings themselves were stored, so the window closes, and the failure goes to the message
  // port instead of the window's own message line.
  EXPECT_FALSE(view.shown());
  EXPECT_EQ(program.autostart_changes, (std::vector<bool>{true, true, false}));
  ASSERT_EQ(program.messages.size(), 1u);
  EXPECT_EQ(program.messages[0], "Could not change whether Yorv Download starts when you log in.");
}

TEST_F(OptionsControllerTest, PortNoticeOnlyWhenThePortChanged) {
  controller->open(0);
  view.write_show_tips(!view.show_tips());
  emit view.save();
  EXPECT_TRUE(program.messages.empty());
  controller->open(0);
  // Below the lowest port accepted: 80 is stored as 1024. That still differs from the port before,
  // so the notice appears.
  view.write_browser_port(80);
  emit view.save();
  EXPECT_EQ(settings().browser_port, 1024);
  ASSERT_EQ(program.messages.size(), 1u);
  EXPECT_EQ(program.messages[0],
            "Restart Yorv Download to use the new port. Set the same port in the browser extension.");
}

TEST_F(OptionsControllerTest, CancelStoresNothingAndTheNextOpeningRefills) {
  const auto before = settings();
  controller->open(0);
  view.write_theme(2);
  view.write_login_site("typed");
  emit view.cancel();
  EXPECT_FALSE(view.shown());
  EXPECT_EQ(settings(), before);
  controller->open(0);
  EXPECT_EQ(view.theme(), static_cast<int>(before.theme));
  EXPECT_EQ(view.login_site(), "");
  // Closing the window by its frame hides it just as Cancel does.
  emit view.close_requested();
  EXPECT_FALSE(view.shown());
}

TEST_F(OptionsControllerTest, ListCommandsEditTheWorkingCopiesUntilOk) {
  controller->open(4);
  // The entry is cut down to the host: spaces, scheme and path go, the capitals stay, which leaves
  // "Dl.Example".
  view.write_server_limit_host(" https://Dl.Example/path ");
  view.write_server_limit_connections(5);
  emit view.add_server_limit();
  ASSERT_EQ(view.server_limit_rows().count(), 1);
  EXPECT_EQ(view.server_limit_rows().rows()[0].text1, "Dl.Example");
  EXPECT_EQ(view.server_limit_host(), "");
  // Hosts are matched without regard to case, so this changes the existing row from 5 to 7 instead
  // of adding one. The first spelling is kept, as the stored value below shows.
  view.write_server_limit_host("DL.EXAMPLE");
  view.write_server_limit_connections(7);
  emit view.add_server_limit();
  ASSERT_EQ(view.server_limit_rows().count(), 1);
  EXPECT_EQ(view.server_limit_rows().rows()[0].text2, "7");
  view.write_server_limit_host("  ");
  emit view.add_server_limit();
  EXPECT_EQ(view.message(), "Type the server, e.g. example.com");

  view.write_login_site("example.com");
  view.write_login_user("ann");
  view.write_login_password("pw");
  emit view.add_site_login();
  // A command that succeeds also clears the message left by the refused one before it.
  EXPECT_EQ(view.message(), "");
  EXPECT_EQ(view.login_password(), "");
  ASSERT_EQ(view.login_rows().count(), 1);
  EXPECT_EQ(view.login_rows().rows()[0].text3, "");
  // Selecting a row brings the login back into the fields, password included, although the row
  // itself does not carry it.
  emit view.select_site_login(0);
  EXPECT_EQ(view.login_selected(), 0);
  EXPECT_EQ(view.login_password(), "pw");
  EXPECT_TRUE(settings().logins.empty());

  emit view.save();
  EXPECT_EQ(settings().server_limits, (std::vector<eng::ServerLimit>{{"Dl.Example", 7}}));
  EXPECT_EQ(settings().logins, (std::vector<eng::SiteLogin>{{"example.com", "ann", "pw"}}));

  controller->open(6);
  // There is one row, so 3 points past the end: nothing is removed and the selection falls back to
  // -1.
  view.write_login_selected(3);
  emit view.remove_site_login();
  EXPECT_EQ(view.login_rows().count(), 1);
  EXPECT_EQ(view.login_selected(), -1);
  view.write_login_selected(0);
  emit view.remove_site_login();
  EXPECT_EQ(view.login_rows().count(), 0);
  view.write_server_limit_selected(0);
  emit view.remove_server_limit();
  EXPECT_EQ(view.server_limit_rows().count(), 0);
  emit view.cancel();
  // The removals were made in the working copy alone, so the login stored by the earlier OK is
  // still there after Cancel.
  EXPECT_EQ(settings().logins.size(), 1u);
}

TEST_F(OptionsControllerTest, ClearCategoryFoldersStoresAtOnce) {
  auto s = settings();
  s.category_dirs["Music"] = dir / "m";
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  controller->open(2);
  // An edit not yet confirmed. Clearing the folders must not store it along with them, yet it must
  // survive in the view until OK.
  view.write_theme(3);
  emit view.clear_category_folders();
  EXPECT_TRUE(settings().category_dirs.empty());
  EXPECT_EQ(settings().theme, s.theme);
  ASSERT_EQ(program.messages.size(), 1u);
  EXPECT_EQ(program.messages[0], "The remembered category folders were cleared.");
  // OK afterwards does not bring the folders back.
  emit view.save();
  EXPECT_TRUE(settings().category_dirs.empty());
  EXPECT_EQ(settings().theme, 3u);
}

TEST_F(OptionsControllerTest, PickersSoundsAndDefaults) {
  controller->open(2);
  const QString folder = view.download_dir();
  // A picker closed without a choice leaves the field as it was.
  program.chosen.reset();
  emit view.browse("download");
  EXPECT_EQ(view.download_dir(), folder);
  EXPECT_EQ(program.chosen_from.back(), folder.toStdString());
  program.chosen = "/picked";
  struct Case {
    const char *field;
    std::function<QString()> value;
  };
  const Case cases[] = {
      {"download", [this] { return view.download_dir(); }},
      {"temp", [this] { return view.temp_dir(); }},
      {"virus", [this] { return view.virus_program(); }},
      {"sound:complete", [this] { return view.sound_complete(); }},
      {"sound:failed", [this] { return view.sound_failed(); }},
      {"sound:qstart", [this] { return view.sound_queue_start(); }},
      {"sound:qdone", [this] { return view.sound_queue_done(); }},
  };
  for (const auto &c : cases) {
    emit view.browse(c.field);
    EXPECT_EQ(c.value(), "/picked") << c.field;
  }
  // The sound picker opens in the folder of the field's sound, else in the default sounds' folder.
  view.write_sound_failed(QString::fromStdString(dir.string() + "/x.wav"));
  emit view.browse("sound:failed");
  EXPECT_EQ(program.chosen_from.back(), dir.string());
  view.write_sound_queue_done("");
  // With no known sound named after the colon, the choice lands in the queue-done field. That
  // field is empty, so the picker opens in the default folder.
  emit view.browse("sound:");
  EXPECT_EQ(program.chosen_from.back(), eng::sound_folder);
  EXPECT_EQ(view.sound_queue_done(), "/picked");

  // Playing from this page works even with sounds switched off, so a sound can be tried before
  // they are turned on.
  view.write_sounds_on(false);
  // Played exactly as it stands in the field, spaces included; trimming happens at OK.
  view.write_sound_queue_start(" /typed.wav ");
  emit view.play_sound("qstart");
  // An unknown name falls back to the queue-done sound, which the picker set to "/picked" above.
  emit view.play_sound("other");
  EXPECT_EQ(program.played, (std::vector<std::string>{" /typed.wav ", "/picked"}));

  view.write_capture_exts("ZIP");
  emit view.default_capture_exts();
  EXPECT_TRUE(view.capture_exts().startsWith(
      "3GP 7Z AAC ACE AIF APK ARJ ASF AVI BIN BZ2 DEB DMG EXE GZ GZIP IMG ISO"));
  // The typed "ZIP" and the restored list lived in the view only, as no OK was given.
  EXPECT_NE(settings().capture_exts, "ZIP");

  emit view.open_browser_extension();
  EXPECT_EQ(program.browser_opened, 1);
}
