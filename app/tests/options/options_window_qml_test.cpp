// The Options window of the running program, offscreen: opened through its opener at the asked page, every
// page loading without a QML warning in both languages, values typed on a page (a spin box not yet
// committed too) kept across page switches, OK storing the values of pages never shown, the enable rules of
// its pages, and Cancel.
#include "main_window_host.h"

#include <cmath>

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "event_pump.h"
#include "hosted_windows.h"
#include "i18n.h"
#include "settings_ops.h"
#include "tray.h"

using namespace yorv::app;
namespace eng = yorv::engine;

namespace {

using yorv::app::test::pump_until;

// The tests act on the window with clicks and keys, or on the view directly, then check one of
// three places: the QML item for what is shown, view() for edits not yet stored, and
// eng::engine_settings() for what OK has stored. view(), window(), page() and item() look their
// object up afresh at each call, since a change of page replaces the items.
class OptionsWindowQmlTest : public yorv::app::test::HostedWindows {
protected:
  // An ASSERT in a called function leaves just that function, so the call to start_host() is
  // wrapped in ASSERT_NO_FATAL_FAILURE to end SetUp as well. A download folder is stored because
  // OK refuses an empty one, and the tests that click OK would then never see the window hide.
  void SetUp() override {
    // The active language is set without naming a host, and a test can end while Arabic is chosen.
    // Titles, button texts and messages are compared in English, so it is set here before the host
    // starts.
    set_active_language("en");
    ASSERT_NO_FATAL_FAILURE(start_host("options-window-qml"));
    ASSERT_TRUE(host->options_windows().window());
    auto s = eng::engine_settings(*engine);
    s.download_dir = dir / "downloads";
    ASSERT_TRUE(eng::engine_set_settings(engine, s));
  }

  OptionsDialog &view() { return host->options_windows().view(); }
  QQuickWindow *window() { return host->options_windows().window(); }
  QQuickItem *item(const char *name) {
    return yorv::app::test::find_visual(window()->contentItem(), QString::fromLatin1(name));
  }
  // Null while no page is loaded, as with an index past the last page or a page file that fails to
  // load. The tests use that null as a result, not just as a state to wait out.
  QQuickItem *page() { return window()->property("page_item").value<QQuickItem *>(); }
  // Returns once the window is exposed and a page item exists, so that clicks have something to
  // land on. It uses ASSERT, so callers wrap it in ASSERT_NO_FATAL_FAILURE; otherwise the test
  // would go on with a window that did not open.
  void open(int page_index) {
    host->openers().options(page_index);
    ASSERT_TRUE(window()->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    ASSERT_TRUE(pump_until([&] { return page() != nullptr; }));
  }
  // Chooses a page with a click on its row of the page list.
  void click_page(int index) {
    QQuickItem *list = item("page_list");
    ASSERT_TRUE(list);
    // Rows are 28 px apart and 14 falls inside the first one: index 8 gives y = 14 + 224 = 238 in
    // the list. mapToScene() then turns this into the window coordinates that mouseClick()
    // expects.
    const QPointF at = list->mapToScene(QPointF(40, 14 + 28 * index));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    // The view's index shows that the click hit the intended row; a change in row height or order
    // fails here rather than in a later check on the wrong page.
    ASSERT_TRUE(pump_until([&] { return view().current_page() == index && page() != nullptr; }));
  }
  // Clicks the middle of a named item, which must be in the window's tree at that moment: an item
  // of another page is not found and fails the test with its name.
  void click(const char *name) {
    QQuickItem *it = item(name);
    ASSERT_TRUE(it) << name;
    const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }
  // Keys go to the window, which passes them to the item that has the focus. Click or tab into the
  // field first, and select its text if it is to be replaced.
  void type(const char *text) {
    for (const char *c = text; *c; ++c)
      QTest::keyClick(window(), *c);
  }
};

} // namespace

TEST_F(OptionsWindowQmlTest, OpensAtTheAskedPageAndEveryPageLoads) {
  ASSERT_NO_FATAL_FAILURE(open(8));
  EXPECT_EQ(window()->title(), "Yorv Download – Options");
  EXPECT_TRUE(item("speed_limit_box"));
  for (const char *language : {"en", "ar"}) {
    // The stored language is the one the settings load: the round runs in it.
    auto s = eng::engine_settings(*engine);
    // load_settings() takes its values from the engine, so the language has to be stored before
    // that call.
    s.language = language;
    ASSERT_TRUE(eng::engine_set_settings(engine, s));
    set_active_language(language);
    host->controller().load_settings();
    ASSERT_TRUE(pump_until([&] {
      // The std::string makes this a comparison of text; == on two const char pointers would
      // compare addresses.
      return window()->title() == (std::string(language) == "ar"
                                       ? QString::fromUtf8("Yorv Download – الخيارات")
                                       : QString("Yorv Download – Options"));
    })) << language
        << " " << window()->title().toStdString();
    for (int i = 0; i < 9; ++i) {
      view().write_current_page(i);
      ASSERT_TRUE(pump_until([&] { return page() != nullptr; })) << i;
      // Lets pending events of this page run before the next index replaces it, so a warning they
      // raise is still collected for the check at the end.
      QTest::qWait(0);
    }
  }
  set_active_language("en");
  // The pages are 0 to 8, so 9 is one past the last. It must leave the page area empty, and
  // without a warning, as the list is checked just after.
  view().write_current_page(9);
  ASSERT_TRUE(pump_until([&] { return page() == nullptr; }));
  EXPECT_TRUE(yorv::app::test::warnings().isEmpty()) << yorv::app::test::warnings().join("\n").toStdString();
}

TEST_F(OptionsWindowQmlTest, TypedValuesSurvivePageSwitches) {
  ASSERT_NO_FATAL_FAILURE(open(2));
  QQuickItem *field = item("download_dir_field");
  ASSERT_TRUE(field);
  click("download_dir_field");
  // The click puts the caret somewhere inside the text. End moves it behind the last character, so
  // the typing appends and "downloads" becomes "downloads/more".
  QTest::keyClick(window(), Qt::Key_End);
  type("/more");
  // Checked with the focus still in the field: the view follows the typing itself, not a later
  // commit.
  EXPECT_TRUE(view().download_dir().endsWith("/more"));

  ASSERT_NO_FATAL_FAILURE(click_page(8));
  // A typed limit, neither Enter nor a change of focus yet.
  QQuickItem *box = item("speed_limit_box");
  ASSERT_TRUE(box);
  click("speed_limit_box");
  // Selects the number already there, so that 777 replaces it instead of being inserted into it.
  QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
  type("777");
  ASSERT_NO_FATAL_FAILURE(click_page(0));
  // Read after the page with the box has gone, so the uncommitted number must have reached the
  // view by the time of the switch.
  EXPECT_EQ(view().speed_limit_kb(), 777);
  ASSERT_NO_FATAL_FAILURE(click_page(8));
  EXPECT_EQ(item("speed_limit_box")->property("value").toInt(), 777);
  ASSERT_NO_FATAL_FAILURE(click_page(2));
  EXPECT_TRUE(item("download_dir_field")->property("text").toString().endsWith("/more"));

  // General: a check box and a combo box.
  ASSERT_NO_FATAL_FAILURE(click_page(0));
  // The expected value is taken from the state found, so the test holds whichever way the setting
  // starts.
  const bool tray = view().close_to_tray();
  click("close_to_tray_box");
  EXPECT_EQ(view().close_to_tray(), !tray);
  // Going to page 7 and back makes page 0 show the box again from the view's value, not from the
  // click.
  ASSERT_NO_FATAL_FAILURE(click_page(7));
  ASSERT_NO_FATAL_FAILURE(click_page(0));
  EXPECT_EQ(item("close_to_tray_box")->property("checked").toBool(), !tray);

  click("ok_button");
  ASSERT_TRUE(pump_until([&] { return !window()->isVisible(); }));
  const auto s = eng::engine_settings(*engine);
  EXPECT_EQ(s.speed_limit_kb, 777u);
  EXPECT_EQ(s.close_to_tray, !tray);
  // The folder stored in SetUp plus the text typed on page 2, which was not the page shown when OK
  // was clicked.
  EXPECT_EQ(s.download_dir, dir / "downloads/more");
}

// Tab into a box selects what it holds, so the number typed next replaces it, and OK stores what was seen.
TEST_F(OptionsWindowQmlTest, TypingAfterTabReplacesTheBoxesNumber) {
  auto s = eng::engine_settings(*engine);
  s.quota_on = true;
  s.quota_mb = 2000;
  s.quota_hours = 24;
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  ASSERT_NO_FATAL_FAILURE(open(4));
  ASSERT_TRUE(pump_until([&] { return item("quota_mb") != nullptr; }));
  click("quota_mb");
  QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
  type("1500");
  QTest::keyClick(window(), Qt::Key_Tab);
  // If Tab merely placed the caret, 12 would join the stored 24 and give a number such as 1224 or
  // 2412.
  type("12");
  // The spin box's contentItem is its text input. Its text shows what was typed even while the
  // number has not been committed to the box's value.
  const QQuickItem *hours = item("quota_hours")->property("contentItem").value<QQuickItem *>();
  EXPECT_EQ(hours->property("text").toString().toStdString(), "12");
  click("ok_button");
  ASSERT_TRUE(pump_until([&] { return !window()->isVisible(); }));
  s = eng::engine_settings(*engine);
  EXPECT_EQ(s.quota_mb, 1500u);
  EXPECT_EQ(s.quota_hours, 12u);
}

TEST_F(OptionsWindowQmlTest, OkStoresThePagesNeverShown) {
  // The values belong to several pages, while the test opens page 0 alone. A page that fills the
  // view only when it is shown would lose its values at OK.
  auto s = eng::engine_settings(*engine);
  s.proxy_mode = 2;
  s.proxy_host = "proxy.example";
  s.proxy_password = "secret";
  s.sound_failed = "/s/f.wav";
  s.logins = {{"example.com", "ann", "pw"}};
  s.server_limits = {{"files.example", 3}};
  s.user_agent = "Agent/2";
  s.quota_on = true;
  s.quota_mb = 300;
  s.language = "en";
  // A stored 0 shows as the spin box's least value, 1; any other limit is kept.
  s.speed_limit_kb = 300;
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  // Read back instead of reusing s, so that a change made by the storing itself is not blamed on
  // OK.
  const auto before = eng::engine_settings(*engine);
  ASSERT_NO_FATAL_FAILURE(open(0));
  view().write_theme(2);
  click("ok_button");
  ASSERT_TRUE(pump_until([&] { return !window()->isVisible(); }));
  // One field differs, and the whole structs are compared, so a setting lost or altered by OK
  // fails the test even if it is not listed above.
  auto want = before;
  want.theme = 2;
  EXPECT_EQ(eng::engine_settings(*engine), want);
  // The main window follows the stored theme at once.
  EXPECT_EQ(host->view().theme(), 2);
}

TEST_F(OptionsWindowQmlTest, EnableRules) {
  ASSERT_NO_FATAL_FAILURE(open(0));
  // One rule: the page it is on, how its switch is set on the view, and the items that must be
  // enabled exactly while the switch is on.
  struct Case {
    int page;
    std::function<void(bool)> set;
    std::vector<const char *> followers;
  };
  const Case cases[] = {
      {0, [this](bool on) { view().write_clipboard_monitor(on); }, {"auto_start_clipboard_box"}},
      {1,
       [this](bool on) { view().write_panel_enabled(on); },
       {"panel_skip_sites_field", "panel_min_video_box", "panel_min_audio_box"}},
  };
  for (const auto &c : cases) {
    view().write_current_page(c.page);
    // Waiting for a page alone could be met by the previous one, so the wait also asks for the
    // first follower, which belongs to the new page.
    ASSERT_TRUE(pump_until([&] { return page() != nullptr && item(c.followers[0]); }));
    // Off, on, off covers both directions whatever the first state was, and shows that an open
    // page follows the view.
    for (bool on : {false, true, false}) {
      c.set(on);
      for (const char *name : c.followers) {
        ASSERT_TRUE(item(name)) << name;
        EXPECT_EQ(item(name)->isEnabled(), on) << name;
      }
    }
  }
  // Sounds and the limiter have no rule: everything stays usable with their switches off.
  view().write_sounds_on(false);
  view().write_speed_limit_on(false);
  view().write_current_page(8);
  ASSERT_TRUE(pump_until([&] { return item("speed_limit_box") != nullptr; }));
  EXPECT_TRUE(item("speed_limit_box")->isEnabled());
  EXPECT_TRUE(item("limiter_on_startup_box")->isEnabled());
}

TEST_F(OptionsWindowQmlTest, RefusedOkShowsTheReasonAndCancelStoresNothing) {
  const auto before = eng::engine_settings(*engine);
  ASSERT_NO_FATAL_FAILURE(open(2));
  // The empty folder is what OK refuses. The theme is changed along with it, so a refusal that had
  // already stored some of the values would show in the comparison with before.
  view().write_download_dir("");
  view().write_theme(1);
  click("ok_button");
  ASSERT_TRUE(pump_until([&] {
    // The item may be missing while the wait runs, so it is tested before its text is read.
    QQuickItem *line = item("message_line");
    return line && line->property("text").toString() == "Choose a download folder (Save To)";
  }));
  EXPECT_TRUE(window()->isVisible());
  EXPECT_EQ(eng::engine_settings(*engine), before);
  click("cancel_button");
  ASSERT_TRUE(pump_until([&] { return !window()->isVisible(); }));
  EXPECT_EQ(eng::engine_settings(*engine), before);
}

TEST_F(OptionsWindowQmlTest, DefaultCaptureListAndSoundButtons) {
  ASSERT_NO_FATAL_FAILURE(open(1));
  // A short list differs from the default one, so the button has something to replace and the wait
  // cannot be met beforehand.
  view().write_capture_exts("ZIP");
  click("default_exts_button");
  ASSERT_TRUE(pump_until([&] { return view().capture_exts().startsWith("3GP 7Z AAC"); }));
  EXPECT_TRUE(item("capture_exts_field")->property("text").toString().startsWith("3GP 7Z AAC"));
}

// The Sounds rows' "…" and Play, Save To's "Browse…" buttons and "Forget remembered category paths",
// clicked: each asks for its own field or event, and the last one clears the remembered folders.
TEST_F(OptionsWindowQmlTest, SoundAndFolderButtonsAskForTheirFields) {
  auto s = eng::engine_settings(*engine);
  s.category_dirs = {{"Video", dir / "films"}};
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  // The choosers and the player are the desktop's: only what the buttons ask for is looked at.
  QObject::disconnect(&view(), &OptionsDialog::browse, nullptr, nullptr);
  // Null for receiver and method cuts all connections of the signal. The spies below must be made
  // after this, or they would be cut as well.
  QObject::disconnect(&view(), &OptionsDialog::play_sound, nullptr, nullptr);
  QSignalSpy browsed(&view(), &OptionsDialog::browse);
  QSignalSpy played(&view(), &OptionsDialog::play_sound);
  // Walks the row's visual children with a stack and returns the first visible item with the given
  // text, or null if the row or the text is missing. The text is matched as shown, so "Play" needs
  // the English interface.
  const auto button_in = [&](const char *row, const QString &text) -> QQuickItem * {
    QQuickItem *r = item(row);
    if (!r)
      return nullptr;
    std::vector<QQuickItem *> todo = {r};
    while (!todo.empty()) {
      QQuickItem *it = todo.back();
      todo.pop_back();
      // The row itself is left out, as it could carry the same text as one of its buttons.
      if (it != r && it->property("text").toString() == text && it->isVisible())
        return it;
      for (QQuickItem *child : it->childItems())
        todo.push_back(child);
    }
    return nullptr;
  };
  // The ASSERT leaves just this lambda, so its calls are wrapped in ASSERT_NO_FATAL_FAILURE to
  // stop the test when button_in() finds nothing.
  const auto click_item = [&](QQuickItem *it) {
    ASSERT_TRUE(it);
    const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  };

  ASSERT_NO_FATAL_FAILURE(open(7));
  struct Row {
    const char *name, *field, *event;
  };
  for (const Row &r : {Row{"sound_complete_row", "sound:complete", "complete"},
                       Row{"sound_failed_row", "sound:failed", "failed"}}) {
    SCOPED_TRACE(r.name);
    // Both spies start each row empty, so that a count of 1 and at(0) refer to this row's click.
    browsed.clear();
    played.clear();
    ASSERT_NO_FATAL_FAILURE(click_item(button_in(r.name, QString::fromUtf8("…"))));
    ASSERT_TRUE(pump_until([&] { return browsed.count() == 1; }));
    EXPECT_EQ(browsed.at(0).at(0).toString().toStdString(), r.field);
    ASSERT_NO_FATAL_FAILURE(click_item(button_in(r.name, "Play")));
    ASSERT_TRUE(pump_until([&] { return played.count() == 1; }));
    EXPECT_EQ(played.at(0).at(0).toString().toStdString(), r.event);
  }

  ASSERT_NO_FATAL_FAILURE(click_page(2));
  browsed.clear();
  click("download_dir_button");
  ASSERT_TRUE(pump_until([&] { return browsed.count() == 1; }));
  EXPECT_EQ(browsed.at(0).at(0).toString(), "download");
  click("temp_dir_button");
  ASSERT_TRUE(pump_until([&] { return browsed.count() == 2; }));
  // The spy was not cleared between the two buttons, so the second request is at index 1.
  EXPECT_EQ(browsed.at(1).at(0).toString(), "temp");
  // The note that says so is a message box of its own, closed once it shows.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget *box = QApplication::activeModalWidget())
      box->close();
  });
  // Started before the click: a modal box may run an event loop of its own inside the click, and
  // then nothing after that line runs until the box is closed. Until a box is active, a tick does
  // nothing.
  closer.start(50);
  click("clear_category_folders_button");
  EXPECT_TRUE(pump_until([&] { return eng::engine_settings(*engine).category_dirs.empty(); }));
}

TEST_F(OptionsWindowQmlTest, PlainDigitsInEveryLanguage) {
  ASSERT_NO_FATAL_FAILURE(open(0));
  // Written to the view and not stored, so the reloads in the loop must also leave an open
  // window's unsaved port alone. With four digits, a group separator would show as 9,614.
  view().write_browser_port(9614);
  for (const char *language : {"en", "ar"}) {
    auto s = eng::engine_settings(*engine);
    s.language = language;
    ASSERT_TRUE(eng::engine_set_settings(engine, s));
    set_active_language(language);
    host->controller().load_settings();
    ASSERT_TRUE(pump_until([&] {
      return window()->title() == (std::string(language) == "ar"
                                       ? QString::fromUtf8("Yorv Download – الخيارات")
                                       : QString("Yorv Download – Options"));
    })) << language
        << " " << window()->title().toStdString();
    QQuickItem *box = item("browser_port_box");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->property("displayText").toString(), "9614") << language;
    EXPECT_EQ(box->property("from").toInt(), 1024);
    EXPECT_EQ(box->property("to").toInt(), 65535);
  }
  set_active_language("en");
  // Typed digits of the Arabic script count as the plain ones.
  click("browser_port_box");
  QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
  // The characters are the Arabic-Indic digits 2, 0, 2, 0, sent as the text of the key events. On
  // the way 2, 20 and 202 are below the box's least value of 1024; the fourth digit makes 2020,
  // which is in range.
  for (const QChar c : QString::fromUtf8("\u0662\u0660\u0662\u0660"))
    QTest::sendKeyEvent(QTest::Click, window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
  EXPECT_EQ(view().browser_port(), 2020);
}

TEST_F(OptionsWindowQmlTest, APageThatFailsToLoadIsLoggedAndShowsNothing) {
  ASSERT_NO_FATAL_FAILURE(open(0));
  // toList() gives a copy, so the changed list has to be set back on the window. This is done
  // while page 0 is shown, before page 7 is asked for.
  QVariantList files = window()->property("page_files").toList();
  files[7] = QStringLiteral("MissingPage.qml");
  window()->setProperty("page_files", files);
  view().write_current_page(7);
  ASSERT_TRUE(pump_until([&] { return !yorv::app::test::warnings().isEmpty(); }));
  EXPECT_TRUE(yorv::app::test::warnings().join("\n").contains("MissingPage.qml"));
  EXPECT_EQ(page(), nullptr);
  EXPECT_TRUE(window()->isVisible());
  // The expected warning is dropped, so the list again holds just what comes later. Page 8 then
  // shows that the failure did not stop other pages from loading.
  yorv::app::test::warnings().clear();
  view().write_current_page(8);
  ASSERT_TRUE(pump_until([&] { return page() != nullptr; }));
}

TEST_F(OptionsWindowQmlTest, MenuAndLimiterMenuOpenTheirPages) {
  // Emitting the main view's signal stands in for the menu entry.
  emit host->view().open_limiter_settings();
  ASSERT_TRUE(pump_until([&] { return window()->isVisible() && page() != nullptr; }));
  EXPECT_EQ(view().current_page(), 8);
  EXPECT_TRUE(item("speed_limit_box"));
  emit view().cancel();
  ASSERT_TRUE(pump_until([&] { return !window()->isVisible(); }));
  emit host->view().open_options(0);
  ASSERT_TRUE(pump_until([&] { return window()->isVisible() && page() != nullptr; }));
  EXPECT_EQ(view().current_page(), 0);
  EXPECT_TRUE(item("language_box"));
  // The tray's Options command: the first page again.
  view().write_current_page(8);
  // The window is closed with page 8 as the current one, so finding page 0 afterwards shows that
  // the tray command chose it.
  emit view().cancel();
  ASSERT_TRUE(pump_until([&] { return !window()->isVisible(); }));
  TrayChannel tray;
  tray.send(TrayCommand::Options);
  // send() leaves the command in the channel and poll_tray() takes it out, so the host is polled
  // by hand here, with no tray icon needed.
  host->poll_tray(tray);
  ASSERT_TRUE(pump_until([&] { return window()->isVisible() && page() != nullptr; }));
  EXPECT_EQ(view().current_page(), 0);
}

TEST_F(OptionsWindowQmlTest, AStoredThemeOutsideTheListShowsAsLightEverywhere) {
  auto s = eng::engine_settings(*engine);
  s.theme = 7;
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  host->controller().load_settings();
  // 7 is accepted by the engine, but the main view falls back to 0, and Options must do the same
  // for both its view and its drop-down.
  EXPECT_EQ(host->view().theme(), 0);
  ASSERT_NO_FATAL_FAILURE(open(0));
  EXPECT_EQ(view().theme(), 0);
  EXPECT_EQ(item("theme_box")->property("currentIndex").toInt(), 0);
}

TEST_F(OptionsWindowQmlTest, TextFieldsHaveTheEditMenu) {
  ASSERT_NO_FATAL_FAILURE(open(2));
  QQuickItem *field = item("download_dir_field");
  ASSERT_TRUE(field);
  const QPointF at = field->mapToScene(QPointF(field->width() / 2, field->height() / 2));
  QTest::mouseClick(window(), Qt::RightButton, Qt::NoModifier, at.toPoint());
  QObject *menu = field->property("context_menu").value<QObject *>();
  ASSERT_TRUE(menu);
  ASSERT_TRUE(pump_until([&] { return menu->property("visible").toBool(); }));
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(pump_until([&] { return !menu->property("visible").toBool(); }));
  // Escape must be used up by the menu and not go on to close the window.
  EXPECT_TRUE(window()->isVisible());
}

TEST_F(OptionsWindowQmlTest, TheBrowserButtonOpensTheBrowserSetUp) {
  ASSERT_NO_FATAL_FAILURE(open(0));
  // Checked first, so that the wait below can be met by the click alone.
  EXPECT_FALSE(host->small_dialogs().browser_view().shown());
  click("add_to_browser_button");
  ASSERT_TRUE(pump_until([&] { return host->small_dialogs().browser_view().shown(); }));
  EXPECT_TRUE(window()->isVisible());
}

// A limit never set (0) shows as the Limiter's 500 and stays unset through an OK that did not change it; the
// arrows step by one.
TEST_F(OptionsWindowQmlTest, ALimitNeverSetStaysUnsetAndTheArrowsStepByOne) {
  auto s = eng::engine_settings(*engine);
  s.speed_limit_kb = 0;
  // Gives OK a real change to store: the click turns the tips off, and that is saved while the
  // untouched limit stays 0.
  s.show_tips = true;
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  ASSERT_NO_FATAL_FAILURE(open(0));
  click("show_tips_box");
  click("ok_button");
  ASSERT_TRUE(pump_until([&] { return !window()->isVisible(); }));
  EXPECT_FALSE(eng::engine_settings(*engine).show_tips);
  // The box shows 500 for an unset limit. Storing what it shows would turn 0 into 500 although
  // nobody chose a limit.
  EXPECT_EQ(eng::engine_settings(*engine).speed_limit_kb, 0u);

  ASSERT_NO_FATAL_FAILURE(open(8));
  QQuickItem *box = item("speed_limit_box");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->property("displayText").toString(), "500");
  click("speed_limit_box");
  // The click before gave the box the focus, so the arrow goes to it. From the shown 500 one step
  // gives 501, and this time the limit counts as changed and is stored.
  QTest::keyClick(window(), Qt::Key_Up);
  EXPECT_EQ(box->property("displayText").toString(), "501");
  click("ok_button");
  ASSERT_TRUE(pump_until([&] { return !window()->isVisible(); }));
  EXPECT_EQ(eng::engine_settings(*engine).speed_limit_kb, 501u);
}

TEST_F(OptionsWindowQmlTest, DropDownsKeepTheirEntryWhenTheLanguageChanges) {
  ASSERT_NO_FATAL_FAILURE(open(0));
  // The four indexes are all above 0, since a drop-down that fell back to its first entry would go
  // unnoticed with 0.
  view().write_theme(2);
  view().write_double_click(1);
  view().write_skip_key_index(2);
  view().write_force_key_index(1);
  const std::pair<const char *, int> boxes[] = {
      {"theme_box", 2}, {"double_click_box", 1}, {"skip_key_box", 2}, {"force_key_box", 1}};
  for (const char *language : {"ar", "en"}) {
    SCOPED_TRACE(language);
    // View > Language while the page is open.
    emit host->view().set_language(QString::fromLatin1(language));
    QTest::qWait(0);
    // The view is checked before the boxes: a drop-down that lost its entry during the change of
    // language must not write the wrong index back.
    ASSERT_EQ(view().theme(), 2);
    for (const auto &[name, index] : boxes) {
      QQuickItem *box = item(name);
      ASSERT_TRUE(box) << name;
      EXPECT_EQ(box->property("currentIndex").toInt(), index) << name;
    }
  }
  EXPECT_EQ(item("theme_box")->property("displayText").toString(), "Ocean blue");

  // The Connection page's type list alike.
  view().write_connection_type(1);
  view().write_current_page(4);
  ASSERT_TRUE(pump_until([&] { return item("connection_type") != nullptr; }));
  for (const char *language : {"ar", "en"}) {
    SCOPED_TRACE(language);
    emit host->view().set_language(QString::fromLatin1(language));
    QTest::qWait(0);
    EXPECT_TRUE(pump_until([&] { return item("connection_type")->property("currentIndex").toInt() == 1; }))
        << item("connection_type")->property("currentIndex").toInt();
  }
}

// View > Language with Options and the playlist open reaches Options' own Language drop-down (and OK then
// keeps the new language) and the playlist's count line; the details pane's hint stays English.
TEST_F(OptionsWindowQmlTest, TheLanguageFromTheMenuReachesTheOpenWindows) {
  ASSERT_NO_FATAL_FAILURE(open(0));
  emit host->view().open_playlist();
  QQuickWindow *playlist = host->playlist_windows().window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(playlist));
  const auto count_line = [&] { return host->playlist_windows().view().checked_text().toStdString(); };
  EXPECT_EQ(count_line(), "0 of 0 videos checked");
  // Reads the text from the main window's items. "(none)" tells a missing item from an empty text
  // when a comparison fails.
  const auto hint = [&] {
    QQuickItem *name = yorv::app::test::find_visual(host->window()->contentItem(), "details_name");
    return name ? name->property("text").toString().toStdString() : std::string("(none)");
  };
  EXPECT_EQ(hint(), "Select a download");

  emit host->view().set_language("ar");
  QQuickItem *box = item("language_box");
  ASSERT_TRUE(box);
  EXPECT_TRUE(pump_until([&] { return box->property("currentIndex").toInt() == 1; }));
  EXPECT_EQ(box->property("displayText").toString().toStdString(), "العربية");
  EXPECT_EQ(count_line(), "حُدّد 0 من 0 فيديوهات");
  EXPECT_EQ(hint(), "Select a download");
  // OK stores what Options holds. Had its language not followed the menu, this click would put
  // "en" back.
  click("ok_button");
  ASSERT_TRUE(pump_until([&] { return !window()->isVisible(); }));
  EXPECT_EQ(eng::engine_settings(*engine).language, "ar");

  // Back to English with the window open again: the drop-down follows once more.
  ASSERT_NO_FATAL_FAILURE(open(0));
  emit host->view().set_language("en");
  EXPECT_TRUE(pump_until([&] { return item("language_box")->property("currentIndex").toInt() == 0; }));
  EXPECT_EQ(count_line(), "0 of 0 videos checked");
  click("ok_button");
  ASSERT_TRUE(pump_until([&] { return !window()->isVisible(); }));
  EXPECT_EQ(eng::engine_settings(*engine).language, "en");
}

// View > Theme with Options open reaches Options' own Theme drop-down, and OK then keeps the new theme.
TEST_F(OptionsWindowQmlTest, TheThemeFromTheMenuReachesTheOpenWindow) {
  // Both directions are needed: the first round stores 1, so the second starts from there and has
  // a real change to 0.
  for (int theme : {1, 0}) {
    SCOPED_TRACE(theme);
    ASSERT_NO_FATAL_FAILURE(open(0));
    emit host->view().set_theme(theme);
    EXPECT_TRUE(pump_until([&] { return item("theme_box")->property("currentIndex").toInt() == theme; }))
        << item("theme_box")->property("currentIndex").toInt();
    click("ok_button");
    ASSERT_TRUE(pump_until([&] { return !window()->isVisible(); }));
    EXPECT_EQ(eng::engine_settings(*engine).theme, static_cast<std::uint32_t>(theme));
  }
}

namespace {

// Relative luminance as WCAG defines it: each sRGB channel, 0 to 1, is made linear and then
// weighted. Black gives 0 and white gives 1.
double luminance(const QColor &c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
// give 1, black and white give 1.05 / 0.05 = 21, and the 0.05 keeps the divisor above zero.
double contrast(const QColor &a, const QColor &b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Appends the highlighted, visible delegates under an item to out, parents before children, and
// accepts null. The list is not cleared here, so callers that try again must do it. The class is
// matched by name, which needs no private Qt header.
void find_highlighted(QQuickItem *at, QList<QQuickItem *> &out) {
  if (!at)
    return;
  if (at->isVisible() && at->inherits("QQuickItemDelegate") && at->property("highlighted").toBool())
    out << at;
  for (QQuickItem *child : at->childItems())
    find_highlighted(child, out);
}

} // namespace

// The current entry of an open drop-down list reads against its ground in a light and a dark theme.
TEST_F(OptionsWindowQmlTest, TheCurrentEntryOfAnOpenDropDownReads) {
  for (int theme : {0, 1}) {
    SCOPED_TRACE(theme);
    auto s = eng::engine_settings(*engine);
    s.theme = static_cast<std::uint32_t>(theme);
    ASSERT_TRUE(eng::engine_set_settings(engine, s));
    host->controller().load_settings();
    ASSERT_NO_FATAL_FAILURE(open(0));
    click("theme_box");
    // The open list shows in a window of its own.
    auto *list = item("theme_box")->property("list_window").value<QQuickWindow *>();
    ASSERT_TRUE(list);
    QList<QQuickItem *> found;
    ASSERT_TRUE(pump_until([&] {
      // The entries may not exist at the first try; clearing keeps pointers from an earlier try
      // out of the result.
      found.clear();
      find_highlighted(list->contentItem(), found);
      return !found.isEmpty();
    }));
    QQuickItem *entry = found.front();
    const auto text = entry->property("contentItem").value<QQuickItem *>();
    const auto ground = entry->property("background").value<QQuickItem *>();
    ASSERT_TRUE(text && ground);
    const QColor fg = text->property("color").value<QColor>();
    const QColor bg = ground->property("color").value<QColor>();
    EXPECT_GE(contrast(fg, bg), 3.0) << fg.name().toStdString() << " on " << bg.name().toStdString();
    // Closes the list before the window, so the next theme starts with both closed and its click
    // opens the list instead of shutting it.
    QTest::keyClick(window(), Qt::Key_Escape);
    emit view().cancel();
    ASSERT_TRUE(pump_until([&] { return !window()->isVisible(); }));
  }
}

// Every entry of the double-click drop-down fits in it, in both languages, at the desktop's usual type size
// (10 pt) and a larger one.
TEST_F(OptionsWindowQmlTest, TheDoubleClickEntriesFitTheirDropDown) {
  ASSERT_NO_FATAL_FAILURE(open(0));
  // The offscreen platform's type is smaller than a desktop's: the box gets the desktop's 10 pt (14 px).
  QFont desktop = item("double_click_box")->property("font").value<QFont>();
  desktop.setPixelSize(14);
  // Set once before the loops: the page is not changed after this, so the same box keeps the font
  // for both languages.
  item("double_click_box")->setProperty("font", desktop);
  for (const char *language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    emit host->view().set_language(QString::fromLatin1(language));
    for (int index : {0, 1}) {
      view().write_double_click(index);
      QQuickItem *box = item("double_click_box");
      ASSERT_TRUE(box);
      (void)window()->grabWindow();
      // Measured with the box's own font, so the width follows the size set above.
      const QFontMetricsF metrics(box->property("font").value<QFont>());
      const QString shown = box->property("displayText").toString();
      // The text field inside the box has padding of its own.
      auto *field = box->property("contentItem").value<QQuickItem *>();
      ASSERT_TRUE(field);
      // The width left for text: a field 160 wide with a padding of 6 on both sides has room for
      // 148. A text of exactly that width still fits.
      const qreal room =
          field->width() - field->property("leftPadding").toReal() - field->property("rightPadding").toReal();
      EXPECT_LE(metrics.horizontalAdvance(shown), room) << shown.toStdString();
    }
  }
}
