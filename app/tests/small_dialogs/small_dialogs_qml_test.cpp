// The small windows of the running program, offscreen: each opened through the main window's
// opener as its menu entry, the tray or the housekeeping tick reaches it, every button raising its
// callback, the bound values, and no QML warning.
#include "main_window_host.h"

#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "add_ops.h"
#include "hosted_windows.h"
#include "i18n.h"
#include "offscreen_app.h"
#include "runtime.h"
#include "settings_ops.h"
#include "test_support.h"

using namespace yorv::app;
namespace eng = yorv::engine;

namespace {

using yorv::app::test::application;
using yorv::app::test::warnings;

// The values are places in small_dialogs().windows() and in the table of views in the keyboard
// test, so the order here must match both.
enum Window { Complete = 0, Countdown, Browser, Tip, About };

// Starts a full host for each test and gives the tests short ways to find a window, find an item
// in it and click it as a user would. Power actions are caught in a list instead of being carried
// out.
class SmallDialogsQmlTest : public yorv::app::test::HostedWindows {
protected:
  void SetUp() override {
    set_active_language("en");
    // Leaves SetUp when the host could not be started, since the next lines already use it.
    ASSERT_NO_FATAL_FAILURE(start_host("small-dialogs-qml"));
    ASSERT_EQ(host->small_dialogs().windows().size(), 5u);
    // Never the machine's power action.
    host->small_dialogs().replace_power_action(
        [this](eng::AfterDoneAction a, bool force) { power_calls.emplace_back(a, force); });
  }
  // The active language is shared by the whole process, so it is put back for the next test even
  // if this one stopped halfway through Arabic.
  void TearDown() override {
    HostedWindows::TearDown();
    set_active_language("en");
  }

  QQuickWindow *window(Window w) { return host->small_dialogs().windows()[w].data(); }
  // Finds an item by its object name. An ASSERT cannot be used in a function that returns a value,
  // so a missing item is recorded as a failure and null is returned; callers that go on to use the
  // pointer have to allow for that.
  QQuickItem *item(Window w, const char *name) {
    auto *found = window(w)->findChild<QQuickItem *>(name);
    EXPECT_TRUE(found) << name;
    return found;
  }
  // Looks at visibility first, so a window that was never shown fails at once instead of using up
  // the waiting time.
  bool exposed(Window w) { return window(w)->isVisible() && QTest::qWaitForWindowExposed(window(w)); }
  // A failed ASSERT in here leaves only this helper, not the test that called it.
  void click(Window w, const char *name) {
    QQuickItem *it = item(w, name);
    ASSERT_TRUE(it);
    ASSERT_TRUE(it->isVisible()) << name;
    // The mouse event needs window coordinates, so the middle of the item is mapped from its own:
    // an item of 100 by 30 is hit at its point (50, 15), wherever its parents have placed it.
    const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
    QTest::mouseClick(window(w), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }

  // What the replaced power action was asked to do, with its force flag, in order of the calls.
  std::vector<std::pair<eng::AfterDoneAction, bool>> power_calls;
};

} // namespace

TEST_F(SmallDialogsQmlTest, EveryWindowStartsHidden) {
  for (int w = Complete; w <= About; ++w)
    EXPECT_FALSE(window(static_cast<Window>(w))->isVisible()) << w;
}

TEST_F(SmallDialogsQmlTest, AboutFromTheMenuAndTheTray) {
  // Raises the view's signal just as the menu entry would, so the wiring from the main window to
  // the dialog is tested along with the dialog.
  emit host->view().show_about();
  ASSERT_TRUE(exposed(About));
  EXPECT_EQ(window(About)->title(), "About Yorv Download");
  EXPECT_TRUE(window(About)->flags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(item(About, "version")->property("text").toString(), "Version 1.1.4");
  EXPECT_GE(window(About)->width(), 420);
  AboutView &v = host->small_dialogs().about_view();
  QSignalSpy links(&v, &AboutView::open_link);
  click(About, "link");
  click(About, "youtube");
  click(About, "facebook");
  // Two of the three links share one address: the text link and the YouTube button both lead to
  // the channel.
  ASSERT_EQ(links.size(), 3);
  EXPECT_EQ(links[0][0].toString(), v.channel_address());
  EXPECT_EQ(links[1][0].toString(), v.channel_address());
  EXPECT_EQ(links[2][0].toString(), v.social_address());
  click(About, "close");
  EXPECT_FALSE(window(About)->isVisible());

  // The tray only queues a command, and nothing opens until poll_tray takes it from the channel.
  auto tray = TrayChannel::create();
  tray->send(TrayCommand::About);
  host->poll_tray(*tray);
  EXPECT_TRUE(window(About)->isVisible());
  window(About)->close(); // the title bar's close hides it
  EXPECT_FALSE(window(About)->isVisible());
  // Closing by the title bar must reach the view's own state as well; otherwise the view would
  // still count as shown while the window is hidden.
  EXPECT_FALSE(v.shown());
}

TEST_F(SmallDialogsQmlTest, CountdownBarButtonsAndClose) {
  // The return value tells whether this action has a countdown at all; Exit, tried at the end, has
  // none.
  ASSERT_TRUE(host->openers().countdown(static_cast<std::uint8_t>(eng::AfterDoneAction::Shutdown)));
  ASSERT_TRUE(exposed(Countdown));
  CountdownView &v = host->small_dialogs().countdown_view();
  QQuickItem *track = item(Countdown, "track");
  QQuickItem *fill = item(Countdown, "fill");
  EXPECT_EQ(item(Countdown, "sentence")->property("text").toString(),
            "Yorv Download will shut down the computer in 30 seconds.");
  // The track leaves 36 pixels of the window's width free, and the fill below is measured against
  // the track, not the window.
  EXPECT_DOUBLE_EQ(track->width(), window(Countdown)->width() - 36);
  // The fill may need some turns of the event loop to reach its width, so the test keeps
  // processing events until it is within half a pixel.
  EXPECT_TRUE(yorv::test::wait_until([&] {
    QCoreApplication::processEvents();
    return std::abs(fill->width() - track->width()) < 0.5;
  }));
  // 15 of 30 seconds left, so the fill must cover half the track.
  v.write_seconds_left(15);
  EXPECT_TRUE(yorv::test::wait_until([&] {
    QCoreApplication::processEvents();
    return std::abs(fill->width() - track->width() / 2) < 0.5;
  }));
  v.write_seconds_left(0);
  EXPECT_TRUE(yorv::test::wait_until([&] {
    QCoreApplication::processEvents();
    return fill->width() < 0.5;
  }));
  // With a total of 0 there is no share to work out; the bar must be empty even though 10 seconds
  // are left.
  v.write_seconds_left(10);
  v.write_total_seconds(0);
  EXPECT_TRUE(yorv::test::wait_until([&] {
    QCoreApplication::processEvents();
    return fill->width() < 0.5;
  }));
  // A theme change recolours the open window at once.
  EXPECT_EQ(track->property("color").value<QColor>(), QColor("#E6E6E6"));
  EXPECT_EQ(window(Countdown)->color(), QColor("#F4F6FB"));
  host->view().write_theme(1);
  EXPECT_EQ(track->property("color").value<QColor>(), QColor("#16203A"));
  EXPECT_EQ(fill->property("color").value<QColor>(), QColor("#F7A93B"));
  EXPECT_EQ(window(Countdown)->color(), QColor("#050A18"));
  host->view().write_theme(0);
  // The spies last to the end of the test, so their counts build up over the three times the
  // window is opened from here on.
  QSignalSpy now(&v, &CountdownView::now_clicked), stop(&v, &CountdownView::stop_clicked);
  click(Countdown, "stop");
  EXPECT_EQ(stop.size(), 1);
  EXPECT_FALSE(window(Countdown)->isVisible());
  ASSERT_TRUE(host->openers().countdown(static_cast<std::uint8_t>(eng::AfterDoneAction::Sleep)));
  ASSERT_TRUE(exposed(Countdown));
  // The title bar's close must cancel: the window goes without "now" being raised and without a
  // power call.
  window(Countdown)->close();
  EXPECT_FALSE(window(Countdown)->isVisible());
  EXPECT_EQ(now.size(), 0);
  EXPECT_TRUE(power_calls.empty());
  // "Now": one power call at once, with the force flag of the settings.
  auto s = eng::engine_settings(*engine);
  // Changed from the settings just read, so only this flag differs. It has to be stored before
  // "now" is clicked to show up in the recorded call.
  s.force_shutdown = true;
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  ASSERT_TRUE(host->openers().countdown(static_cast<std::uint8_t>(eng::AfterDoneAction::Shutdown)));
  ASSERT_TRUE(exposed(Countdown));
  click(Countdown, "now");
  EXPECT_EQ(now.size(), 1);
  EXPECT_FALSE(window(Countdown)->isVisible());
  ASSERT_EQ(power_calls.size(), 1u);
  EXPECT_EQ(power_calls[0], std::make_pair(eng::AfterDoneAction::Shutdown, true));
  // The 1 s timer's body finds nothing left to do.
  for (int tick = 0; tick < 31; ++tick)
    host->small_dialogs().countdown_tick();
  // 31 ticks are one more than the full 30 seconds. A countdown still running behind the hidden
  // window would have reached zero and added a second call.
  EXPECT_EQ(power_calls.size(), 1u);
  EXPECT_FALSE(host->openers().countdown(static_cast<std::uint8_t>(eng::AfterDoneAction::Exit)));
  EXPECT_FALSE(window(Countdown)->isVisible());
}

TEST_F(SmallDialogsQmlTest, CountdownInArabic) {
  // Two settings are needed: this one switches the texts that tr() returns, the next line tells
  // the view.
  set_active_language("ar");
  host->view().write_language("ar");
  ASSERT_TRUE(host->openers().countdown(static_cast<std::uint8_t>(eng::AfterDoneAction::Hibernate)));
  ASSERT_TRUE(exposed(Countdown));
  // The Arabic prefix is joined to the verb by a lengthening stroke with no space between them, so
  // the expected text is built from pieces around the translated action.
  EXPECT_EQ(item(Countdown, "sentence")->property("text").toString().toStdString(),
            "سيقوم Yorv Download ب" + std::string("ـ") + tr("hibernate the computer") + " خلال 30 ثانية.");
  click(Countdown, "stop");
}

TEST_F(SmallDialogsQmlTest, DownloadCompleteButtonsAndTheBox) {
  const auto id = add("movie.mkv");
  host->openers().download_complete(id);
  ASSERT_TRUE(exposed(Complete));
  EXPECT_EQ(window(Complete)->title(), "Download complete");
  EXPECT_EQ(item(Complete, "address")->property("text").toString(), "http://127.0.0.1:9/movie.mkv");
  DownloadCompleteView &v = host->small_dialogs().complete_view();
  EXPECT_EQ(v.file_kind(), "video");
  QSignalSpy open(&v, &DownloadCompleteView::open_file_clicked),
      with(&v, &DownloadCompleteView::open_with_clicked),
      folder(&v, &DownloadCompleteView::open_folder_clicked), close(&v, &DownloadCompleteView::close_clicked);
  const char *buttons[] = {"open", "open_with", "open_folder", "close"};
  // Each button hides the window, so it is opened afresh before every click.
  for (const char *b : buttons) {
    host->openers().download_complete(id);
    ASSERT_TRUE(exposed(Complete));
    click(Complete, b);
    EXPECT_FALSE(window(Complete)->isVisible()) << b;
  }
  // Four clicks must give four signals in all. A button wired to two callbacks, or to none, would
  // change the sum.
  EXPECT_EQ(open.size() + with.size() + folder.size() + close.size(), 4);
  EXPECT_EQ(open.size(), 1);
  EXPECT_EQ(close.size(), 1);
  host->openers().download_complete(id);
  ASSERT_TRUE(exposed(Complete));
  // Ticking the box changes the view at once; the stored setting is read only after the window has
  // been closed.
  click(Complete, "dont_show_again");
  EXPECT_TRUE(v.dont_show_again());
  click(Complete, "close");
  EXPECT_FALSE(eng::engine_settings(*engine).show_complete_dialog);
}

TEST_F(SmallDialogsQmlTest, BrowserExtensionStepTwoAndButtons) {
  emit host->view().add_to_browser();
  ASSERT_TRUE(exposed(Browser));
  EXPECT_GE(window(Browser)->width(), 720);
  BrowserExtensionView &v = host->small_dialogs().browser_view();
  EXPECT_EQ(v.browsers().size(), 5);
  QQuickItem *step = item(Browser, "step_two");
  EXPECT_FALSE(step->isVisible());
  QSignalSpy clicked(&v, &BrowserExtensionView::browser_clicked);
  // Each tile raises its own index.
  QQuickItem *tiles = item(Browser, "tiles");
  int index = 0;
  for (QQuickItem *tile : tiles->childItems()) {
    // The container may have children that are not tiles, and they are recognised by having no
    // name property. Only real tiles move the index on.
    if (!tile->property("name").isValid())
      continue;
    // Aims 20 pixels below the tile's upper edge rather than at its middle.
    const QPointF centre = tile->mapToScene(QPointF(tile->width() / 2, 20));
    QTest::mouseClick(window(Browser), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    // The count is checked before back() is read, as an empty spy has no last element.
    ASSERT_EQ(clicked.size(), index + 1);
    EXPECT_EQ(clicked.back()[0].toInt(), index);
    ++index;
  }
  EXPECT_EQ(index, 5);
  // Step two depends on the status text: it is hidden while there is none and appears once some is
  // written.
  v.write_status_text("Two lines\nof steps");
  EXPECT_TRUE(step->isVisible());
  EXPECT_EQ(item(Browser, "instructions")->property("text").toString(), "Two lines\nof steps");
  QSignalSpy copy(&v, &BrowserExtensionView::copy_folder_path_clicked),
      open(&v, &BrowserExtensionView::open_folder_clicked);
  click(Browser, "copy");
  click(Browser, "open_folder");
  EXPECT_EQ(copy.size(), 1);
  EXPECT_EQ(open.size(), 1);
  click(Browser, "close");
  EXPECT_FALSE(window(Browser)->isVisible());
  emit host->view().add_to_browser();
  EXPECT_TRUE(window(Browser)->isVisible());
  EXPECT_FALSE(step->isVisible()); // opening again starts at step one
}

TEST_F(SmallDialogsQmlTest, TipButtonsAndBox) {
  emit host->view().show_tip_of_the_day();
  ASSERT_TRUE(exposed(Tip));
  EXPECT_EQ(window(Tip)->title(), "Tip of the day");
  EXPECT_EQ(item(Tip, "counter")->property("text").toString(), "Tip 1 of 14");
  click(Tip, "next");
  EXPECT_EQ(item(Tip, "counter")->property("text").toString(), "Tip 2 of 14");
  // Read while the window is still open, so the place among the tips has to be saved with each
  // click on Next, not on closing.
  EXPECT_EQ(eng::engine_settings(*engine).tip_index, 2u);
  click(Tip, "show_at_startup");
  EXPECT_FALSE(eng::engine_settings(*engine).show_tips);
  click(Tip, "close");
  EXPECT_FALSE(window(Tip)->isVisible());
  EXPECT_GE(window(Tip)->width(), 450);
}

// The texts the controllers wrote into the open windows (the countdown's sentence, the tip and its number,
// the browser set-up's status) follow View > Language and go back with it.
TEST_F(SmallDialogsQmlTest, ALanguageSwitchRewritesTheTextsTheWindowsWereGiven) {
  ASSERT_TRUE(host->openers().countdown(static_cast<std::uint8_t>(eng::AfterDoneAction::Shutdown)));
  ASSERT_TRUE(exposed(Countdown));
  emit host->view().show_tip_of_the_day();
  ASSERT_TRUE(exposed(Tip));
  emit host->view().add_to_browser();
  ASSERT_TRUE(exposed(Browser));
  BrowserExtensionView &browser = host->small_dialogs().browser_view();
  const QVariantList found = browser.browsers();
  // Which browsers are installed depends on the machine. The first one not installed is clicked,
  // because its status text is known in advance; where all are installed this stays -1 and that
  // text is left out.
  int missing = -1;
  for (int i = 0; i < found.size() && missing < 0; ++i)
    if (!found[i].toMap().value("installed").toBool())
      missing = i;
  std::string missing_name;
  if (missing >= 0) {
    missing_name = found[missing].toMap().value("name").toString().toStdString();
    emit browser.browser_clicked(missing);
  }
  const auto text = [&](Window w, const char *name) {
    return item(w, name)->property("text").toString().toStdString();
  };
  // The English text, or the Arabic one while Arabic is on.
  const auto either = [](std::string english, std::function<std::string()> arabic) {
    // The returned function outlives the two arguments, so both are moved into it. The language is
    // looked up at each call, not when the function is made.
    return [english = std::move(english), arabic = std::move(arabic)] {
      return arabic_active() ? arabic() : english;
    };
  };
  // Each entry holds a name for failure reports, a function that reads the text now shown and one
  // that gives the expected text. Functions are needed because both sides change with every switch
  // of the language.
  std::vector<LanguageText> texts = {
      {"the countdown", [&] { return text(Countdown, "sentence"); },
       either("Yorv Download will shut down the computer in 30 seconds.",
              [] { return "سيقوم Yorv Download بـ" + tr("shut down the computer") + " خلال 30 ثانية."; })},
      {"the tip", [&] { return text(Tip, "tip"); }, [] { return tr(tips()[0]); }},
      {"the tip's number", [&] { return text(Tip, "counter"); },
       [] { return tr_fmt("Tip {} of {}", 1, 14); }},
  };
  if (missing >= 0)
    texts.push_back({"the browser set-up's status", [&] { return browser.status_text().toStdString(); },
                     [&] { return tr_fmt("{} is not installed on this computer.", missing_name); }});
  // The three windows stay open during the switches, since it is texts already written that have
  // to change.
  expect_texts_follow_the_language(texts);
  click(Countdown, "stop");
  EXPECT_TRUE(power_calls.empty());
}

// The keys of every small window: Enter presses the button that has the keyboard or else the
// window's default one, Esc is Close (Stop in the countdown); a focused check box leaves Enter to
// the default button.
TEST_F(SmallDialogsQmlTest, EnterAndEscPressTheirButtons) {
  const auto id = add("keys.zip");
  // The tip window shows why focus matters: as it opens, Enter gives the next tip, but from its
  // check box Enter goes to the default button, which is Close there.
  struct Case {
    Window window;
    const char *focus; // empty: as the window opens
    Qt::Key key;
    const char *raised;
  };
  const Case cases[] = {
      {About, "", Qt::Key_Return, "close_clicked"},
      {About, "", Qt::Key_Escape, "close_clicked"},
      {About, "youtube", Qt::Key_Enter, "open_link"},
      {Complete, "", Qt::Key_Return, "open_file_clicked"},
      {Complete, "open_folder", Qt::Key_Return, "open_folder_clicked"},
      {Complete, "dont_show_again", Qt::Key_Return, "open_file_clicked"},
      {Complete, "open_with", Qt::Key_Escape, "close_clicked"},
      {Countdown, "", Qt::Key_Return, "stop_clicked"},
      {Countdown, "now", Qt::Key_Return, "now_clicked"},
      {Countdown, "", Qt::Key_Escape, "stop_clicked"},
      {Browser, "", Qt::Key_Return, "close_clicked"},
      {Browser, "copy", Qt::Key_Return, "copy_folder_path_clicked"},
      {Browser, "", Qt::Key_Escape, "close_clicked"},
      {Tip, "", Qt::Key_Return, "next_tip_clicked"},
      {Tip, "show_at_startup", Qt::Key_Return, "close_clicked"},
      {Tip, "next", Qt::Key_Escape, "close_clicked"},
  };
  // The signals of all five views together. A view has only some of them, and the others are
  // skipped for it.
  const char *callbacks[] = {
      "close_clicked",    "open_link",    "open_file_clicked",        "open_folder_clicked",
      "now_clicked",      "stop_clicked", "copy_folder_path_clicked", "next_tip_clicked",
      "open_with_clicked"};
  // Indexed by Window, so the views stand in the order of that enum: complete, countdown, browser,
  // tip, about.
  DialogView *views[] = {&host->small_dialogs().complete_view(), &host->small_dialogs().countdown_view(),
                         &host->small_dialogs().browser_view(), &host->small_dialogs().tip_view(),
                         &host->small_dialogs().about_view()};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.window) + " " + c.focus + " " + std::to_string(c.key));
    switch (c.window) {
    case About:
      emit host->view().show_about();
      break;
    case Complete:
      host->openers().download_complete(id);
      break;
    case Countdown:
      ASSERT_TRUE(host->openers().countdown(static_cast<std::uint8_t>(eng::AfterDoneAction::Shutdown)));
      break;
    case Browser:
      emit host->view().add_to_browser();
      break;
    case Tip:
      emit host->view().show_tip_of_the_day();
      break;
    }
    ASSERT_TRUE(exposed(c.window));
    // A key goes to the item with the focus in the active window, so the window is activated
    // before the focus is set.
    window(c.window)->requestActivate();
    // An empty name starts with the terminating zero, so the focus stays where the window itself
    // put it on opening.
    if (*c.focus) {
      QQuickItem *target = item(c.window, c.focus);
      ASSERT_TRUE(target);
      target->forceActiveFocus(Qt::TabFocusReason);
    }
    QObject *view = views[c.window];
    // Spies are made anew for every case, so the counts start at zero. The slots stay in step with
    // the callbacks table, with a null where the view lacks the signal.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const char *name : callbacks) {
      const QMetaObject *meta = view->metaObject();
      // Qt finds a signal by its full signature, so the form without arguments is tried first and
      // then the one with a QString, as open_link has.
      int at = meta->indexOfSignal((std::string(name) + "()").c_str());
      if (at < 0)
        at = meta->indexOfSignal((std::string(name) + "(QString)").c_str());
      spies.push_back(at < 0 ? nullptr : std::make_unique<QSignalSpy>(view, meta->method(at)));
    }
    QTest::keyClick(window(c.window), c.key);
    for (std::size_t i = 0; i < spies.size(); ++i) {
      if (!spies[i])
        continue;
      // Exactly one signal for the expected callback and none for the others, so a key that
      // presses two buttons at once fails here too.
      EXPECT_EQ(spies[i]->count(), std::string(callbacks[i]) == c.raised ? 1 : 0) << callbacks[i];
    }
    // The window goes as its own Close would take it.
    if (window(c.window)->isVisible())
      click(c.window, c.window == Countdown ? "stop" : "close");
    // Some callbacks, such as next_tip_clicked, leave the window open, and it is then closed by
    // its button. Every case ends hidden, so the next one begins with a fresh opening.
    EXPECT_FALSE(window(c.window)->isVisible());
  }
  EXPECT_EQ(power_calls.size(), 1u); // "Now", and only that
}
