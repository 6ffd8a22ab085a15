// The controllers of the small windows over their view objects, with the desktop replaced: the
// after-completion table, the countdown and its power call, the download-complete dialog, the
// browser-extension set-up, the tip of the day and the About window.
#include "small_dialogs.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "add_ops.h"
#include "after_done_table.h"
#include "engine_in_folder.h"
#include "event_pump.h"
#include "filename.h"
#include "i18n.h"
#include "power.h"
#include "remove_ops.h"
#include "runtime.h"
#include "settings.h"
#include "settings_ops.h"
#include "size_text.h"
#include "test_support.h"

using namespace yorv::app;
namespace eng = yorv::engine;
namespace fs = std::filesystem;
using eng::AfterDoneAction;

namespace {

using yorv::app::test::core_application;

// The system's power operations as a recorder: nothing reaches the machine.
struct RecordedPower : eng::PowerActions {
  // Holds the operation's name with its force flag, in call order. Hibernation has no flag to pass
  // on, so it is stored as false, and the countdown table expects false for it even when forcing
  // is on.
  std::vector<std::pair<std::string, bool>> calls;
  void suspend(bool force) override { calls.emplace_back("suspend", force); }
  void hibernate() override { calls.emplace_back("hibernate", false); }
  void power_off(bool force) override { calls.emplace_back("power_off", force); }
};

// What the controllers asked of the desktop, kept in call order. Assigning an empty Record brings
// back the defaults below as well, so a loop round starts with zero saves and working launches;
// the power recorder is a separate member and must be cleared by itself.
struct Record {
  std::vector<std::string> opened, opened_with, folders, clipboard, reports;
  std::vector<std::pair<std::string, std::vector<std::string>>> launched;
  // The delay in milliseconds with its callback. Nothing runs until a test calls run_timers(),
  // which lets it check the state before and after the timer.
  std::vector<std::pair<int, std::function<void()>>> later;
  int saves = 0;
  bool launch_works = true;
  // A clock that stands still, so the tip tests can compare the stored time with an exact number.
  std::int64_t now = 1'800'000'000;
};

// Gives each test a running engine in its own folder and the two recorders. View and controller
// are locals of the test body, so they are gone before the recorders that their ports write to.
class SmallDialogsTest : public yorv::app::test::EngineInFolder {
protected:
  // The expected texts are English literals, so the language is set before anything is shown. A
  // fatal failure while the engine starts ends the set-up here, and the test body is then not run.
  void SetUp() override {
    core_application();
    set_active_language("en");
    ASSERT_NO_FATAL_FAILURE(start_engine("small-dialogs"));
  }
  // The language is set by a free function and not held by the fixture, so a test that leaves
  // Arabic on, perhaps through a failed assertion, would pass it on to the next one.
  void TearDown() override {
    set_active_language("en");
    EngineInFolder::TearDown();
  }

  // The callbacks hold the fixture's address and not the recorder's contents. Resetting rec
  // therefore leaves them valid, and two sets made in one test write to the same record.
  SmallDialogPorts ports() {
    SmallDialogPorts p;
    p.open_path = [this](const std::string &t) { rec.opened.push_back(t); };
    p.open_with = [this](const std::string &t) { rec.opened_with.push_back(t); };
    // The file name is enough to tell which download was meant, and it compares easily.
    p.open_download_folder = [this](const eng::DownloadView &v) { rec.folders.push_back(v.file_name); };
    p.set_clipboard = [this](const std::string &t) { rec.clipboard.push_back(t); };
    p.launch = [this](const std::string &program, const std::vector<std::string> &args) {
      rec.launched.emplace_back(program, args);
      return rec.launch_works;
    };
    p.run_later = [this](int ms, std::function<void()> fn) { rec.later.emplace_back(ms, std::move(fn)); };
    // Goes through the engine's real dispatcher with the recorder as its target, so the step from
    // action to operation is tested together with the controller.
    p.power_action = [this](AfterDoneAction a, bool force) { eng::power_action(a, force, power); };
    p.save_list = [this] { ++rec.saves; };
    p.now_seconds = [this] { return rec.now; };
    p.report = [this](const std::string &t) { rec.reports.push_back(t); };
    return p;
  }

  // Works on a copy of the present settings and stores it whole, so fields that f leaves alone
  // keep their values. The assertion ends only this helper on failure; the calling test goes on.
  void change_settings(const std::function<void(eng::Settings &)> &f) {
    auto s = eng::engine_settings(*engine);
    f(s);
    ASSERT_TRUE(eng::engine_set_settings(engine, s));
  }
  eng::Settings settings() { return eng::engine_settings(*engine); }
  // The stored copy, as against settings(), which asks the engine. Tests read both to see that a
  // change also reached the disk, or delete this file to catch a write that should not happen.
  fs::path settings_file() { return dir / "data" / "settings.json"; }

  // Adds a download without starting it, so it stays unfinished and its total size is unknown. For
  // the HTTP kind the name is also the end of the address, which the complete dialog's test relies
  // on.
  std::uint64_t add(const std::string &name, eng::DownloadKind kind = eng::DownloadKind::Http) {
    eng::NewDownloadRequest r;
    r.url = kind == eng::DownloadKind::Torrent
                ? "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"
                : "http://127.0.0.1:9/" + name;
    r.file_name = name;
    r.start = false;
    return eng::add_downloads(engine, std::move(r));
  }

  void run_timers() {
    // The list is taken out first because a callback may call run_later again, and growing the
    // vector during the loop would invalidate the iteration. Anything queued that way waits for
    // the next call. The delays are ignored.
    auto later = std::move(rec.later);
    rec.later.clear();
    for (auto &[ms, fn] : later)
      fn();
  }

  RecordedPower power;
  Record rec;
};

} // namespace

// ---- The after-completion table ------------------------------------------------------------------------

TEST(AfterDoneTable, EveryNumberingBothWaysForAllFiveActions) {
  // The menu and the scheduler number the same actions differently: Shutdown is 1 in the menu and
  // 3 in the scheduler, Exit is 3 and 1. The other three have the same number in both.
  struct Row {
    int menu;
    int scheduler;
    AfterDoneAction action;
    bool power;
  };
  const Row rows[] = {
      {0, 0, AfterDoneAction::Nothing, false},  {1, 3, AfterDoneAction::Shutdown, true},
      {2, 2, AfterDoneAction::Sleep, true},     {3, 1, AfterDoneAction::Exit, false},
      {4, 4, AfterDoneAction::Hibernate, true},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.menu);
    EXPECT_EQ(after_done_from_menu(r.menu), r.action);
    EXPECT_EQ(menu_index_of(r.action), r.menu);
    EXPECT_EQ(after_done_from_scheduler(r.scheduler), r.action);
    EXPECT_EQ(scheduler_index_of(r.action), r.scheduler);
    // The scheduler's list is in the engine's order.
    EXPECT_EQ(r.scheduler, static_cast<int>(r.action));
    // Takes the raw engine number, not the menu's: 3 is Shutdown and gives true, while 1 is Exit
    // and gives false.
    EXPECT_EQ(is_power_action(static_cast<std::uint8_t>(r.action)), r.power);
    EXPECT_EQ(menu_index_of(after_done_from_menu(r.menu)), r.menu);
    EXPECT_EQ(after_done_from_menu(menu_index_of(r.action)), r.action);
  }
  // One below the range, the first past its end, and the largest byte. A number without an action
  // must fall back to Nothing, so that a bad stored value cannot switch the machine off.
  for (int out : {-1, 5, 255}) {
    EXPECT_EQ(after_done_from_menu(out), AfterDoneAction::Nothing);
    EXPECT_EQ(after_done_from_scheduler(out), AfterDoneAction::Nothing);
  }
  EXPECT_FALSE(is_power_action(255));
}

// ---- Countdown -----------------------------------------------------------------------------------------

TEST_F(SmallDialogsTest, ThirtyTicksGiveOnePowerCallWithTheForceFlag) {
  // One round of the countdown: the action and the setting that go in, then the recorded call and
  // the wording that must come out.
  struct Case {
    AfterDoneAction action;
    bool force;
    std::string call;
    bool forced; // the flag the call carries: hibernation takes none
    std::string phrase;
  };
  const Case cases[] = {
      {AfterDoneAction::Shutdown, true, "power_off", true, "shut down the computer"},
      {AfterDoneAction::Shutdown, false, "power_off", false, "shut down the computer"},
      {AfterDoneAction::Sleep, true, "suspend", true, "put the computer to sleep"},
      {AfterDoneAction::Sleep, false, "suspend", false, "put the computer to sleep"},
      {AfterDoneAction::Hibernate, true, "hibernate", false, "hibernate the computer"},
      {AfterDoneAction::Hibernate, false, "hibernate", false, "hibernate the computer"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.call + (c.force ? " forced" : ""));
    power.calls.clear();
    rec = {};
    // The force flag is not an argument of start(). The controller has to take it from the
    // engine's settings, so it is stored before the countdown begins.
    change_settings([&](eng::Settings &s) { s.force_shutdown = c.force; });
    CountdownView view;
    CountdownController countdown(view, engine, ports());
    ASSERT_TRUE(countdown.start(static_cast<std::uint8_t>(c.action)));
    EXPECT_TRUE(view.shown());
    EXPECT_TRUE(view.keep_on_top());
    EXPECT_EQ(view.action_text().toStdString(), c.phrase);
    EXPECT_EQ(view.total_seconds(), 30);
    EXPECT_EQ(view.seconds_left(), 30);
    // Ticks are called by hand, so no real time passes. After tick 1 there are 29 seconds left and
    // after tick 29 there is 1, still without a power call; the thirtieth tick below reaches zero
    // and makes it.
    for (int tick = 1; tick <= 29; ++tick) {
      countdown.tick();
      EXPECT_EQ(view.seconds_left(), 30 - tick);
      EXPECT_TRUE(power.calls.empty());
    }
    countdown.tick();
    EXPECT_EQ(view.seconds_left(), 0);
    EXPECT_FALSE(view.shown());
    EXPECT_EQ(rec.saves, 1);
    ASSERT_EQ(power.calls.size(), 1u);
    EXPECT_EQ(power.calls[0].first, c.call);
    EXPECT_EQ(power.calls[0].second, c.forced);
    // Ticks that arrive after zero must not repeat the call or count below zero into a second one.
    for (int more = 0; more < 5; ++more)
      countdown.tick();
    EXPECT_EQ(power.calls.size(), 1u);
  }
}

// The three ways to end a countdown early, tried at the last moment before it would fire by
// itself. Only Now saves the list and makes the power call; Stop and the title bar's close do
// neither.
TEST_F(SmallDialogsTest, CountdownNowStopAtOneSecondAndTitleBarClose) {
  change_settings([](eng::Settings &s) { s.force_shutdown = true; });
  enum class End { Now, Stop, Close };
  for (const End end : {End::Now, End::Stop, End::Close}) {
    SCOPED_TRACE(static_cast<int>(end));
    power.calls.clear();
    rec = {};
    CountdownView view;
    CountdownController countdown(view, engine, ports());
    ASSERT_TRUE(countdown.start(static_cast<std::uint8_t>(AfterDoneAction::Shutdown)));
    for (int tick = 0; tick < 29; ++tick)
      countdown.tick();
    ASSERT_EQ(view.seconds_left(), 1); // one second left
    if (end == End::Now)
      emit view.now_clicked();
    else if (end == End::Stop)
      emit view.stop_clicked();
    else
      emit view.close_requested();
    EXPECT_FALSE(view.shown());
    EXPECT_FALSE(countdown.counting());
    // Forty ticks are more than a full countdown of thirty, so one that was only hidden, or had
    // quietly begun again, would show itself by a power call.
    for (int more = 0; more < 40; ++more)
      countdown.tick();
    if (end == End::Now) {
      ASSERT_EQ(power.calls.size(), 1u);
      EXPECT_EQ(power.calls[0], std::make_pair(std::string("power_off"), true));
      EXPECT_EQ(rec.saves, 1);
    } else {
      EXPECT_TRUE(power.calls.empty());
      EXPECT_EQ(rec.saves, 0);
    }
  }
}

TEST_F(SmallDialogsTest, CountdownOnlyForPowerActionsAndRestartsOnANewOne) {
  CountdownView view;
  CountdownController countdown(view, engine, ports());
  for (auto a : {AfterDoneAction::Nothing, AfterDoneAction::Exit}) {
    EXPECT_FALSE(countdown.start(static_cast<std::uint8_t>(a)));
    EXPECT_FALSE(view.shown());
  }
  // Neither 255 nor 7 is the number of an action, as these run from 0 to 4. Such a value is
  // refused like Nothing and Exit.
  EXPECT_FALSE(countdown.start(255));
  EXPECT_FALSE(countdown.start(7));
  ASSERT_TRUE(countdown.start(static_cast<std::uint8_t>(AfterDoneAction::Sleep)));
  for (int tick = 0; tick < 10; ++tick)
    countdown.tick();
  // Starts over while Sleep still has 20 seconds left. The thirty ticks that follow would be
  // enough for both, so the single recorded call proves that the new action replaced the old one.
  ASSERT_TRUE(countdown.start(static_cast<std::uint8_t>(AfterDoneAction::Hibernate)));
  EXPECT_EQ(view.seconds_left(), 30);
  EXPECT_EQ(view.action_text(), "hibernate the computer");
  for (int tick = 0; tick < 30; ++tick)
    countdown.tick();
  ASSERT_EQ(power.calls.size(), 1u);
  EXPECT_EQ(power.calls[0].first, "hibernate");
  // "Now" with nothing pending does nothing.
  emit view.now_clicked();
  EXPECT_EQ(power.calls.size(), 1u);
}

TEST_F(SmallDialogsTest, CountdownPhrasesInArabic) {
  set_active_language("ar");
  CountdownView view;
  CountdownController countdown(view, engine, ports());
  const std::pair<AfterDoneAction, std::string> rows[] = {
      {AfterDoneAction::Shutdown, "shut down the computer"},
      {AfterDoneAction::Sleep, "put the computer to sleep"},
      {AfterDoneAction::Hibernate, "hibernate the computer"},
  };
  for (const auto &[action, english] : rows) {
    ASSERT_TRUE(countdown.start(static_cast<std::uint8_t>(action)));
    // Equality alone would also hold if tr() handed back its English key for a missing entry. The
    // second check makes sure that there is a translation.
    EXPECT_EQ(view.action_text().toStdString(), tr(english));
    EXPECT_NE(view.action_text().toStdString(), english);
  }
}

// ---- Download complete ---------------------------------------------------------------------------------

TEST(CompleteDialogSizes, TheOneFormatter) {
  // Bytes are shown whole up to 1023, and larger units get two decimals: 1536 / 1024 gives 1.50
  // KB. The last row shows that terabytes are the largest unit, since 5000 of them are not turned
  // into a higher one. It needs the ull suffix, because an int cannot be shifted by 40.
  const std::pair<std::uint64_t, std::string> rows[] = {
      {0, "0 B"},        {1023, "1023 B"},     {1024, "1.00 KB"},
      {1536, "1.50 KB"}, {1048576, "1.00 MB"}, {5000ull << 40, "5000.00 TB"},
  };
  for (const auto &[bytes, text] : rows)
    EXPECT_EQ(eng::format_size(bytes), text) << bytes;
}

// The file name decides first. Only when it gives no category does the kind matter: an unknown
// extension is general for HTTP but video for a torrent, while a zip in a torrent stays an
// archive.
TEST(CompleteDialogIcon, CategoryAndTheTorrentRule) {
  EXPECT_EQ(complete_icon_kind("film.mkv", eng::DownloadKind::Http), "video");
  EXPECT_EQ(complete_icon_kind("notes.unknownext", eng::DownloadKind::Http), "general");
  EXPECT_EQ(complete_icon_kind("notes.unknownext", eng::DownloadKind::Torrent), "video");
  EXPECT_EQ(complete_icon_kind("a.zip", eng::DownloadKind::Torrent), "archive");
}

// Ten rounds, five ways to leave the dialog with the box clear and then ticked. The box must count
// for all five, the title bar included, and only the matching button may reach its port.
TEST_F(SmallDialogsTest, CompleteDialogFillsAndEachButtonHonoursTheBox) {
  const auto id = add("report.pdf");
  // Left unscoped so that a value converts to int for the trace text.
  enum Button { Open, OpenWith, Folder, Close, TitleBar };
  for (const bool box : {false, true}) {
    for (const Button b : {Open, OpenWith, Folder, Close, TitleBar}) {
      SCOPED_TRACE(std::to_string(b) + (box ? " checked" : ""));
      rec = {};
      // Stored anew in each round, because a round with the box ticked turns this setting off.
      change_settings([](eng::Settings &s) { s.show_complete_dialog = true; });
      DownloadCompleteView view;
      DownloadCompleteController dialog(view, engine, ports());
      view.write_dont_show_again(true); // left over from an earlier showing
      dialog.show(id);
      EXPECT_TRUE(view.shown());
      EXPECT_TRUE(view.keep_on_top());
      EXPECT_FALSE(view.dont_show_again());
      EXPECT_EQ(view.file_name(), "report.pdf");
      EXPECT_EQ(view.display_name(), "report.pdf");
      EXPECT_EQ(view.file_kind(), "pdf");
      EXPECT_EQ(view.address(), "http://127.0.0.1:9/report.pdf");
      EXPECT_EQ(view.size_text(), ""); // no total size yet
      EXPECT_TRUE(view.saved_as().endsWith("report.pdf"));
      // The window starts on top of the others and asks for one timer of 800 ms. Running that
      // timer takes the flag away, so the dialog does not stay above everything.
      ASSERT_EQ(rec.later.size(), 1u);
      EXPECT_EQ(rec.later[0].first, 800);
      run_timers();
      EXPECT_FALSE(view.keep_on_top());
      // Has to come after show(), which clears the box.
      view.write_dont_show_again(box);
      switch (b) {
      case Open:
        emit view.open_file_clicked();
        break;
      case OpenWith:
        emit view.open_with_clicked();
        break;
      case Folder:
        emit view.open_folder_clicked();
        break;
      case Close:
        emit view.close_clicked();
        break;
      case TitleBar:
        emit view.close_requested();
        break;
      }
      EXPECT_FALSE(view.shown());
      EXPECT_EQ(settings().show_complete_dialog, !box);
      EXPECT_EQ(rec.opened.size(), b == Open ? 1u : 0u);
      EXPECT_EQ(rec.opened_with.size(), b == OpenWith ? 1u : 0u);
      EXPECT_EQ(rec.folders,
                b == Folder ? std::vector<std::string>{"report.pdf"} : std::vector<std::string>{});
      if (b == Open) {
        EXPECT_EQ(rec.opened[0], view.saved_as().toStdString());
      }
    }
  }
}

TEST_F(SmallDialogsTest, CompleteDialogForAGoneDownload) {
  DownloadCompleteView view;
  DownloadCompleteController dialog(view, engine, ports());
  // No download has this number, so there is nothing to fill in and the window stays hidden.
  dialog.show(999);
  EXPECT_FALSE(view.shown());
  const auto id = add("clip.unknownext");
  dialog.show(id);
  ASSERT_TRUE(view.shown());
  // Removed while the dialog is open. The click has to look the download up again instead of
  // trusting the path on screen; with the entry gone, the window closes and nothing is opened.
  eng::remove_download(engine, id, false);
  emit view.open_file_clicked();
  EXPECT_FALSE(view.shown());
  EXPECT_TRUE(rec.opened.empty());
}

// The view carries two names: file_name is the engine's own, unchanged, and display_name is the
// same text after sanitize_file_name.
TEST_F(SmallDialogsTest, CompleteDialogCleansTheShownName) {
  DownloadCompleteView view;
  DownloadCompleteController dialog(view, engine, ports());
  const auto id = add("a:b?.txt");
  dialog.show(id);
  const auto v = eng::get_download_view(*engine, id);
  ASSERT_TRUE(v);
  EXPECT_EQ(view.file_name().toStdString(), v->file_name);
  EXPECT_EQ(view.display_name().toStdString(), eng::sanitize_file_name(v->file_name));
}

// ---- Browser-extension set-up --------------------------------------------------------------------------

namespace {
// Writes a small script and gives its owner all rights, execution included, since detection passes
// over files that cannot be run. The stream is a temporary and is closed before the rights are
// changed.
void make_program(const fs::path &p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "#!/bin/sh\n";
  fs::permissions(p, fs::perms::owner_all);
}
} // namespace

TEST_F(SmallDialogsTest, BrowsersOnPathAndInTheUsualPlaces) {
  const fs::path bin = dir / "bin", root = dir / "root";
  make_program(bin / "google-chrome-stable");             // Chrome on PATH, second name
  make_program(root / "usr/lib/firefox-esr/firefox-esr"); // Firefox in an install place
  fs::create_directories(bin / "opera");                  // a folder is not a program
  std::ofstream(bin / "brave-browser") << "not executable";
  // The search text has a relative entry, the real folder and an empty entry after the last colon.
  // On a PATH both odd entries would mean the current folder; here they must not disturb the
  // result.
  const auto found = detect_browsers({"relative/dir:" + bin.string() + ":", root});
  // The list has five rows in a fixed order whether or not a browser was found, and a missing one
  // just has no path. The window's click index counts on that order.
  ASSERT_EQ(found.size(), 5u);
  const std::vector<std::string> names = {"Chrome", "Edge", "Firefox", "Opera", "Brave"};
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(found[i].name, names[i]);
  EXPECT_EQ(found[0].exe_path, bin / "google-chrome-stable");
  EXPECT_FALSE(found[1].exe_path);
  EXPECT_EQ(found[2].exe_path, root / "usr/lib/firefox-esr/firefox-esr");
  EXPECT_TRUE(found[2].firefox);
  EXPECT_FALSE(found[3].exe_path);
  EXPECT_FALSE(found[4].exe_path);
  EXPECT_EQ(found[0].extensions_page, "chrome://extensions/");
  EXPECT_EQ(found[2].extensions_page, "about:debugging#/runtime/this-firefox");
  EXPECT_EQ(found[4].colour, "#FB541C");
}

// Builds the folders step by step to show the order of the search: nothing at first, then the
// folder one level up, then the one beside the program, which wins once both exist.
TEST_F(SmallDialogsTest, ExtensionFolderBesideOrOneLevelUp) {
  const fs::path program = dir / "install" / "bin";
  fs::create_directories(program);
  EXPECT_FALSE(extension_folder(false, program));
  fs::create_directories(dir / "install" / "extension");
  EXPECT_EQ(extension_folder(false, program), dir / "install" / "extension");
  fs::create_directories(program / "extension");
  EXPECT_EQ(extension_folder(false, program), program / "extension");
  // The Firefox variant has a folder of its own. The plain folder exists in both places by now and
  // still must not be given in its stead.
  EXPECT_FALSE(extension_folder(true, program));
  fs::create_directories(program / "extension-firefox");
  EXPECT_EQ(extension_folder(true, program), program / "extension-firefox");
  EXPECT_FALSE(extension_folder(false, {}));
}

TEST_F(SmallDialogsTest, BrowserClicks) {
  const fs::path bin = dir / "bin", program = dir / "prog";
  make_program(bin / "google-chrome");
  make_program(bin / "firefox");
  make_program(bin / "brave-browser");
  fs::create_directories(program / "extension");
  fs::create_directories(program / "extension-firefox");
  BrowserExtensionView view;
  // The search places and the program's folder come in as callbacks that refer to the locals
  // above, so those must be declared before the controller and outlive it.
  BrowserExtensionController setup(
      view, ports(),
      [&] {
        return BrowserSearch{bin.string(), dir / "none"};
      },
      [&] { return program; });
  // A message left from an earlier showing, which open() has to clear.
  view.write_status_text("old");
  setup.open();
  ASSERT_TRUE(view.shown());
  EXPECT_EQ(view.status_text(), "");
  EXPECT_EQ(view.folder_path().toStdString(), (program / "extension").string());
  ASSERT_EQ(view.browsers().size(), 5);
  // Reads the list from the view again on each call, so a row is never an old copy.
  const auto row = [&](int i) { return view.browsers()[i].toMap(); };
  EXPECT_EQ(row(0)["name"].toString(), "Chrome");
  EXPECT_EQ(row(0)["hint"].toString(), "Click to add");
  EXPECT_TRUE(row(0)["installed"].toBool());
  EXPECT_FALSE(row(1)["installed"].toBool());
  EXPECT_EQ(row(2)["brand_color"].toString(), "#E86A10");

  // Not installed: the message only.
  emit view.browser_clicked(1);
  EXPECT_EQ(view.status_text(), "Edge is not installed on this computer.");
  EXPECT_TRUE(rec.launched.empty());
  EXPECT_TRUE(rec.clipboard.empty());

  // Firefox: its own folder, copied, its page opened, its text.
  emit view.browser_clicked(2);
  ASSERT_EQ(rec.launched.size(), 1u);
  EXPECT_EQ(rec.launched[0].first, (bin / "firefox").string());
  EXPECT_EQ(rec.launched[0].second, std::vector<std::string>{"about:debugging#/runtime/this-firefox"});
  EXPECT_EQ(view.folder_path().toStdString(), (program / "extension-firefox").string());
  EXPECT_EQ(rec.clipboard, std::vector<std::string>{(program / "extension-firefox").string()});
  EXPECT_TRUE(view.status_text().startsWith("Firefox opened its add-ons debugging page.\n1. Click"));
  emit view.copy_folder_path_clicked();
  EXPECT_EQ(rec.clipboard.back(), (program / "extension-firefox").string());

  // A negative index is the first row: Chrome with the Chromium text.
  emit view.browser_clicked(-3);
  ASSERT_EQ(rec.launched.size(), 2u);
  EXPECT_EQ(rec.launched[1].second, std::vector<std::string>{"chrome://extensions/"});
  EXPECT_EQ(view.folder_path().toStdString(), (program / "extension").string());
  EXPECT_TRUE(view.status_text().startsWith("Chrome opened its extensions page.\n1. Turn on"));

  // Past the end: nothing.
  const QString before = view.status_text();
  emit view.browser_clicked(5);
  EXPECT_EQ(view.status_text(), before);
  EXPECT_EQ(rec.launched.size(), 2u);

  // A browser that cannot be started says so.
  rec.launch_works = false;
  emit view.browser_clicked(4);
  EXPECT_EQ(view.status_text(), "Brave could not be started.");
  // The window is not opened again after the change of language: the message is put together at
  // the click, in the language active then.
  set_active_language("ar");
  emit view.browser_clicked(4);
  EXPECT_EQ(view.status_text().toStdString(), tr_fmt("{} could not be started.", "Brave"));
  EXPECT_NE(view.status_text(), "Brave could not be started.");
  set_active_language("en");

  emit view.open_folder_clicked();
  EXPECT_EQ(rec.opened, std::vector<std::string>{view.folder_path().toStdString()});
  emit view.close_clicked();
  EXPECT_FALSE(view.shown());
}

TEST_F(SmallDialogsTest, BrowserClickWithoutTheExtensionFolder) {
  const fs::path bin = dir / "bin", program = dir / "prog";
  make_program(bin / "microsoft-edge");
  fs::create_directories(program);
  BrowserExtensionView view;
  BrowserExtensionController setup(
      view, ports(),
      [&] {
        return BrowserSearch{bin.string(), dir / "none"};
      },
      [&] { return program; });
  setup.open();
  EXPECT_EQ(view.folder_path(), "");
  // A marker value. The failed click must leave the path as it is and not blank it or put a guess
  // there.
  view.write_folder_path("kept");
  emit view.browser_clicked(1);
  EXPECT_EQ(view.status_text(),
            "The extension folder was not found next to OxelDownload. Install Yorv Download again.");
  EXPECT_EQ(view.folder_path(), "kept");
  // The browser itself is installed, so the missing folder alone is what stops the click, before a
  // launch or a copy.
  EXPECT_TRUE(rec.launched.empty());
  EXPECT_TRUE(rec.clipboard.empty());
  // An empty path: "Open folder" does nothing, "Copy folder path" empties the clipboard.
  view.write_folder_path("");
  emit view.open_folder_clicked();
  EXPECT_TRUE(rec.opened.empty());
  emit view.copy_folder_path_clicked();
  EXPECT_EQ(rec.clipboard, std::vector<std::string>{""});
}

// The search must run on each open() and not once in the constructor: the fourth row changes from
// missing to installed without a new controller.
TEST_F(SmallDialogsTest, OpeningTwiceFindsABrowserInstalledInBetween) {
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  BrowserExtensionView view;
  BrowserExtensionController setup(
      view, ports(),
      [&] {
        return BrowserSearch{bin.string(), dir / "none"};
      },
      [&] { return dir; });
  setup.open();
  EXPECT_FALSE(view.browsers()[3].toMap()["installed"].toBool());
  make_program(bin / "opera");
  setup.open();
  EXPECT_TRUE(view.browsers()[3].toMap()["installed"].toBool());
}

// The first start's prompt is marked as shown only when it was shown.
TEST_F(SmallDialogsTest, ExtensionPromptMarkedOnlyWhenShown) {
  BrowserExtensionView view;
  BrowserExtensionController setup(
      view, ports(), [&] { return BrowserSearch{}; }, [&] { return dir; });
  ASSERT_FALSE(settings().extension_prompted);
  {
    // A window that cannot be shown takes the view back to hidden at once.
    auto c = QObject::connect(&view, &DialogView::shown_changed, &view, [&] {
      if (view.shown())
        view.write_shown(false);
    });
    // The handler above hides the view from within the signal that announces it as shown, so it is
    // hidden again by the time open() returns. The prompt then reports false and leaves the mark
    // unset, which means it can be tried again.
    EXPECT_FALSE(prompt_extension_setup_once(engine, setup, view, ports()));
    EXPECT_FALSE(settings().extension_prompted);
    QObject::disconnect(c);
  }
  EXPECT_TRUE(prompt_extension_setup_once(engine, setup, view, ports()));
  EXPECT_TRUE(view.shown());
  EXPECT_TRUE(settings().extension_prompted);
  // Read from the disk too, because the mark has to last beyond this run of the program.
  EXPECT_TRUE(eng::load_settings(settings_file()).extension_prompted);
  emit view.close_clicked();
  // The window is closed by now, so it is the stored mark and not an open window that prevents a
  // second prompt.
  EXPECT_FALSE(prompt_extension_setup_once(engine, setup, view, ports()));
  EXPECT_FALSE(view.shown());
}

// ---- Tip of the day ------------------------------------------------------------------------------------

TEST_F(SmallDialogsTest, TipAtStartupShowsTheStoredTipAndMovesOn) {
  struct Case {
    std::uint32_t stored;
    int number;
    std::uint32_t next;
  };
  // Stored indexes start at 0 and shown numbers at 1. Index 13 shows tip 14, and the next one
  // wraps to 0. An index past the end is reduced by 14: 15 becomes 1, so tip 2 is shown and 2 is
  // stored.
  for (const Case c : {Case{0, 1, 1}, Case{13, 14, 0}, Case{15, 2, 2}, Case{14, 1, 1}}) {
    SCOPED_TRACE(c.stored);
    rec = {};
    change_settings([&](eng::Settings &s) {
      s.tip_index = c.stored;
      s.tips_last_shown = 0;
    });
    TipView view;
    TipController tip(view, engine, ports());
    tip.show(true);
    EXPECT_TRUE(view.shown());
    EXPECT_EQ(view.tip_counter().toStdString(), "Tip " + std::to_string(c.number) + " of 14");
    EXPECT_EQ(view.tip_text().toStdString(), tips()[static_cast<std::size_t>(c.number - 1)]);
    EXPECT_TRUE(view.keep_on_top());
    ASSERT_EQ(rec.later.size(), 1u);
    EXPECT_EQ(rec.later[0].first, 800);
    run_timers();
    EXPECT_FALSE(view.keep_on_top());
    EXPECT_EQ(settings().tip_index, c.next);
    EXPECT_EQ(settings().tips_last_shown, 1'800'000'000u);
    EXPECT_EQ(eng::load_settings(settings_file()).tip_index, c.next);
  }
}

// The start-up tip counts as shown only when its window is on screen.
TEST_F(SmallDialogsTest, TipThatCannotShowStoresNothing) {
  change_settings([](eng::Settings &s) { s.tip_index = 4; });
  TipView view;
  TipController tip(view, engine, ports());
  // Hides the view as soon as it is shown, like a window that cannot appear. The index must stay
  // at 4 and the time at 0, so the same tip comes up at the next start.
  QObject::connect(&view, &DialogView::shown_changed, &view, [&] {
    if (view.shown())
      view.write_shown(false);
  });
  tip.show(true);
  EXPECT_EQ(settings().tip_index, 4u);
  EXPECT_EQ(settings().tips_last_shown, 0u);
}

TEST_F(SmallDialogsTest, TipFromTheMenuStoresNothingAndNextNeverRepeats) {
  change_settings([](eng::Settings &s) {
    s.tip_index = 5;
    s.tips_last_shown = 7;
  });
  TipView view;
  TipController tip(view, engine, ports());
  // The false argument means the menu asked for it. Shown twice, the tip is the same both times,
  // index 5 as number 6, because nothing is moved on.
  tip.show(false);
  tip.show(false);
  EXPECT_EQ(view.tip_counter(), "Tip 6 of 14");
  EXPECT_EQ(settings().tip_index, 5u);
  EXPECT_EQ(settings().tips_last_shown, 7u);
  // Next after a menu showing: the tip after the one on screen, and each tip once in fourteen clicks.
  std::vector<int> seen;
  // The first click gives index 6, the one after the tip on screen. The ninth wraps to 0 and the
  // fourteenth returns to 5. Each click also stores the index that follows, so index 13 on screen
  // leaves 0 in the settings.
  for (int click = 0; click < 14; ++click) {
    emit view.next_tip_clicked();
    seen.push_back(*tip.on_screen());
    EXPECT_EQ(view.tip_text().toStdString(), tips()[static_cast<std::size_t>(seen.back())]);
    EXPECT_EQ(settings().tip_index, static_cast<std::uint32_t>((seen.back() + 1) % 14));
  }
  for (int k = 0; k < 14; ++k)
    EXPECT_EQ(seen[static_cast<std::size_t>(k)], (6 + k) % 14);
  // Next stores the index only; the time of the last showing belongs to the start-up tip.
  EXPECT_EQ(settings().tips_last_shown, 7u);
  emit view.close_clicked();
  EXPECT_FALSE(view.shown());
}

TEST_F(SmallDialogsTest, TipNextAfterTheStartupShowingAndCloseStoresNothing) {
  change_settings([](eng::Settings &s) { s.tip_index = 13; });
  TipView view;
  TipController tip(view, engine, ports());
  tip.show(true);
  EXPECT_EQ(view.tip_counter(), "Tip 14 of 14");
  EXPECT_EQ(settings().tip_index, 0u);
  // The start-up showing has already stored 0 for the next time. Next counts from the tip on
  // screen, 13, and so gives index 0; counting from the stored value would skip the first tip.
  emit view.next_tip_clicked();
  EXPECT_EQ(view.tip_counter(), "Tip 1 of 14");
  EXPECT_EQ(settings().tip_index, 1u);
  // With the file deleted, any store made by closing would bring it back, even one that writes
  // unchanged values.
  fs::remove(settings_file());
  emit view.close_requested();
  EXPECT_FALSE(view.shown());
  EXPECT_FALSE(fs::exists(settings_file()));
}

TEST_F(SmallDialogsTest, TipToggleStoresOnlyAChange) {
  TipView view;
  TipController tip(view, engine, ports());
  tip.show(false);
  EXPECT_TRUE(view.show_at_startup());
  // The same trick as for closing the window: the file comes back only if the toggle really stores
  // something.
  fs::remove(settings_file());
  emit view.show_at_startup_toggled(true); // what is stored already
  EXPECT_FALSE(fs::exists(settings_file()));
  emit view.show_at_startup_toggled(false);
  ASSERT_TRUE(fs::exists(settings_file()));
  EXPECT_FALSE(eng::load_settings(settings_file()).show_tips);
  // Showing the tip again fills the box from the settings, so it now carries the new value.
  tip.show(false);
  EXPECT_FALSE(view.show_at_startup());
}

TEST_F(SmallDialogsTest, TipsInArabic) {
  set_active_language("ar");
  change_settings([](eng::Settings &s) { s.tip_index = 3; });
  TipView view;
  TipController tip(view, engine, ports());
  tip.show(false);
  EXPECT_EQ(view.tip_text().toStdString(), tr(tips()[3]));
  EXPECT_NE(view.tip_text().toStdString(), tips()[3]);
  EXPECT_EQ(view.tip_counter().toStdString(), tr_fmt("Tip {} of {}", 4, 14));
  // Goes through the whole list, so a tip added without an Arabic text fails here, and the message
  // names it.
  for (const auto &t : tips())
    EXPECT_NE(tr(t), t) << t;
}

// ---- About ---------------------------------------------------------------------------------------------

TEST_F(SmallDialogsTest, AboutShowsTheVersionAndOpensOnlyWebAddresses) {
  AboutView view(about_channel_address, about_social_address);
  AboutController about(view, ports());
  about.open();
  EXPECT_TRUE(view.shown());
  EXPECT_EQ(view.version(), "1.1.4");
  EXPECT_TRUE(view.keep_on_top());
  ASSERT_EQ(rec.later.size(), 1u);
  // The About window stays on top for 1800 ms, longer than the 800 ms of the tip and complete
  // dialogs.
  EXPECT_EQ(rec.later[0].first, 1800);
  about.open(); // again while open: on top again, another timer
  EXPECT_EQ(rec.later.size(), 2u);
  run_timers();
  EXPECT_FALSE(view.keep_on_top());
  emit view.open_link(view.channel_address());
  emit view.open_link(view.social_address());
  // An address that is not a web one must be dropped before the open port. The comparison below
  // covers the whole list, so an extra entry from this link or the next would fail it.
  emit view.open_link("file:///etc/passwd");
  emit view.open_link("javascript:alert(1)");
  EXPECT_EQ(rec.opened, (std::vector<std::string>{about_channel_address, about_social_address}));
  emit view.close_clicked();
  EXPECT_FALSE(view.shown());
  // The same controller must be able to open again after a close, and the title bar has to hide
  // the window just as the button does.
  about.open();
  EXPECT_TRUE(view.shown());
  emit view.close_requested();
  EXPECT_FALSE(view.shown());
}
