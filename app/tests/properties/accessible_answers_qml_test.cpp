// What screen readers and automation get from the program's windows through Qt's accessibility, read
// and driven the way the desktop's AT-SPI bridge does it: each visible text, button, check box, text
// field, spin box and scroll bar answers with its role, its label, its state and its actions, and an
// action run that way does to the window's view what the same click or typing does.
//
// The cases run on a desktop of their own (Xvfb, xcb, a private D-Bus session with its accessibility
// bus), where Qt's controls attach their accessible state as they do for a screen reader.

#include "main_window_host.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QQuickItem>
#include <QTest>

#include "accessibility_bridge.h"
#include "fake_runs.h"
#include "hosted_windows.h"
#include "i18n.h"
#include "manager.h"
#include "new_download_windows.h"
#include "playlist_dialog_host.h"
#include "properties_host.h"
#include "scheduler_host.h"
#include "site_grabber_host.h"
#include "state_ops.h"

using namespace yorv::app;
namespace eng = yorv::engine;

namespace {

// One element of a window as the accessibility tree gives it.
struct Answer {
  // Role, name, value, state and actions are copied when the tree is read and don't follow the
  // window afterwards, so a check made after a change needs a fresh answers_of().
  QAccessible::Role role;
  QString name, value;
  QAccessible::State state;
  QStringList actions;
  // Not owned here: Qt's accessibility cache keeps the interface. Unlike the copied members it is
  // live, so calls through it reach the element as it is now, and it is usable only while that
  // element exists.
  QAccessibleInterface *iface;
};

// Walks the tree depth first and stores a parent ahead of its children, so `out` is in tree order.
// find_answer relies on that order when it takes the first match.
void collect(QAccessibleInterface *node, std::vector<Answer> &out, int depth = 0) {
  // A child can come back null, and the depth limit ends the walk if the tree is extremely deep or
  // loops back on itself. The window is depth 0, so levels 0 to 64 are kept and the next one is
  // dropped.
  if (!node || depth > 64)
    return;
  // An element without actions, such as a plain text, has no action interface. It gets an empty
  // list, so callers can ask actions.contains() without a null check.
  out.push_back({node->role(), node->text(QAccessible::Name), node->text(QAccessible::Value), node->state(),
                 node->actionInterface() ? node->actionInterface()->actionNames() : QStringList(), node});
  for (int i = 0; i < node->childCount(); ++i)
    collect(node->child(i), out, depth + 1);
}

// If Qt has no interface for the window, the query gives null and collect() returns at once. The
// result is then an empty vector, and every lookup in it fails as a missing element.
std::vector<Answer> answers_of(QWindow *window) {
  std::vector<Answer> out;
  collect(QAccessible::queryAccessibleInterface(window), out);
  return out;
}

// Used only in failure messages: one line per element, with the role as its number in
// QAccessible::Role. Invisible elements are listed too, marked as such, which shows when a lookup
// failed because the element is hidden.
std::string dump(const std::vector<Answer> &all) {
  std::string text;
  for (const auto &a : all)
    text += std::to_string(int(a.role)) + " \"" + a.name.toStdString() + "\" value \"" +
            a.value.toStdString() + "\"" + (a.state.disabled ? " disabled" : "") +
            (a.state.checkable ? " checkable" : "") + (a.state.checked ? " checked" : "") +
            (a.state.invisible ? " invisible" : "") + " [" + a.actions.join(",").toStdString() + "]\n";
  return text;
}

// The first visible element of `role` whose label is `name`.
const Answer *find_answer(const std::vector<Answer> &all, QAccessible::Role role, const QString &name) {
  // The result points into `all`, so that vector must outlive it and must not be reassigned
  // meanwhile. When several visible elements share role and label, the first in tree order is the
  // one returned. The label must match exactly, including case and punctuation.
  for (const auto &a : all)
    if (a.role == role && a.name == name && !a.state.invisible)
      return &a;
  return nullptr;
}

// Any leaves a property unchecked, which lets a row ask only that the element exists with its
// role, its label and the actions of its kind.
enum class Tri { Any, Yes, No };

// One row of a window's table: the element and what it answers. Check boxes also answer checkable.
struct Expected {
  QAccessible::Role role;
  const char *name;
  Tri enabled = Tri::Any;
  Tri checked = Tri::Any;
};

// Short names keep the tables below readable. A role without one here, such as ColumnHeader or
// ComboBox, is written out in full.
constexpr auto Text = QAccessible::StaticText, Field = QAccessible::EditableText, Push = QAccessible::Button,
               Box = QAccessible::CheckBox, Spin = QAccessible::SpinBox, Bar = QAccessible::ScrollBar;

// The actions each kind of element offers.
QStringList actions_for(QAccessible::Role role) {
  // These are the least an element must offer: expect_table looks for each of them and accepts
  // further ones. For a role not named here the list is empty, so nothing is asked about its
  // actions.
  if (role == Push)
    return {QAccessibleActionInterface::pressAction()};
  if (role == Box)
    return {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()};
  if (role == Spin || role == Bar)
    return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
  return {};
}

// Reads the tree once and checks every row against that one snapshot, so the table describes a
// single moment of the window. Anything still on its way, such as a window being exposed, has to
// be waited for before the call.
void expect_table(QWindow *window, const std::vector<Expected> &table) {
  const auto all = answers_of(window);
  for (const auto &row : table) {
    // All rows fail at the same source lines, so the trace is what tells which row a failure
    // belongs to.
    SCOPED_TRACE(row.name);
    const Answer *a = find_answer(all, row.role, QString::fromUtf8(row.name));
    EXPECT_TRUE(a) << "no " << int(row.role) << " \"" << row.name << "\" in\n" << dump(all);
    // The missing element is already reported. Going on to the next row lets one run show all the
    // gaps of a window.
    if (!a)
      continue;
    // Qt 6.4 leaves a Qt Quick element's enabled state out of its accessible state: the bridge's
    // answer comes from the element.
    if (row.enabled != Tri::Any) {
      // The cast gives null for an object that is not a Qt Quick item, so a row for such an
      // element must leave `enabled` at Any. The assertion returns from this helper only; the
      // calling test carries on after it.
      auto *item = qobject_cast<QQuickItem *>(a->iface->object());
      ASSERT_TRUE(item);
      EXPECT_EQ(item->isEnabled(), row.enabled == Tri::Yes);
    }
    if (row.checked != Tri::Any) {
      // The state's flags are one-bit fields, turned into bool so that both sides compare and
      // print alike.
      EXPECT_EQ(bool(a->state.checked), row.checked == Tri::Yes);
    }
    // Holds in both directions: a check box must say it is checkable, and an element of any other
    // role must not. A push button that became checkable would fail its row here.
    EXPECT_EQ(bool(a->state.checkable), row.role == Box);
    for (const QString &action : actions_for(row.role))
      EXPECT_TRUE(a->actions.contains(action)) << action.toStdString();
  }
}

// One accessibility action on one element and what it must have done. An action "=text" sets the
// element's value to the text, as a screen reader's "set value" does.
struct Act {
  QAccessible::Role role;
  const char *name;
  // Either one of Qt's action names or the result of set_value(). The leading "=" alone decides
  // which, so an action name must not begin with it.
  QString action;
  // Polled after the action until it is true. A condition that already holds beforehand passes at
  // once and proves nothing about the action, so it should describe a change.
  std::function<bool()> done;
  const char *what;
};

// Builds the "=text" form that run_actions takes apart again: set_value("5") gives "=5", and
// mid(1) there gives back "5".
QString set_value(const char *text) {
  return QStringLiteral("=") + QString::fromUtf8(text);
}

// Runs the rows in order on the live window, each starting from what the earlier ones left, so
// their order matters. A missing element or action ends the table, while an effect that doesn't
// appear is reported and the next row still runs.
void run_actions(QWindow *window, const std::vector<Act> &table) {
  for (const auto &row : table) {
    SCOPED_TRACE(std::string(row.name) + " " + row.action.toStdString());
    // Read again for each row, because the previous action may have changed labels, visibility or
    // state. The main window's theme button, for one, answers with another label after each press.
    const auto all = answers_of(window);
    const Answer *a = find_answer(all, row.role, QString::fromUtf8(row.name));
    ASSERT_TRUE(a) << dump(all);
    if (row.action.startsWith('=')) {
      const QString text = row.action.mid(1);
      // A spin box takes its value as a number through the value interface; other elements take it
      // as text. toInt() gives 0 for text that is not a number, so a typing mistake in a table
      // would set 0 and not be reported here.
      if (row.role == Spin) {
        ASSERT_TRUE(a->iface->valueInterface());
        a->iface->valueInterface()->setCurrentValue(text.toInt());
      } else {
        a->iface->setText(QAccessible::Value, text);
      }
    } else {
      ASSERT_TRUE(a->iface->actionInterface());
      // The action must be among those the element offered when it was read, so a missing action
      // is reported as such and not as an effect that failed to come.
      ASSERT_TRUE(a->actions.contains(row.action)) << a->actions.join(",").toStdString();
      a->iface->actionInterface()->doAction(row.action);
    }
    // qWaitFor checks the condition first, then keeps processing events between checks for up to
    // 5000 ms. That lets effects which need the event loop arrive, and costs no time when the
    // effect is immediate.
    EXPECT_TRUE(QTest::qWaitFor(row.done, 5000)) << row.what;
  }
}

// Qt's own untranslated action names, the same strings actionNames() lists, so comparing them
// doesn't depend on the program's language.
const QString Press = QAccessibleActionInterface::pressAction(),
              Toggle = QAccessibleActionInterface::toggleAction(),
              Increase = QAccessibleActionInterface::increaseAction(),
              Decrease = QAccessibleActionInterface::decreaseAction();

// The cases themselves; run by the table at the end, each on a desktop of its own.
class InnerAccessibleAnswers : public yorv::app::test::HostedWindows {
protected:
  // The order counts: the language is set before the windows are built, since every table looks
  // elements up by their English labels, and the bridge is waited for before the window is shown,
  // so that the tree is read with accessibility active.
  void SetUp() override {
    // In an ordinary run of the test program these cases skip themselves here, and a skip in
    // SetUp() keeps the case's body from running. AccessibleAnswersQmlTest starts them again where
    // the bridge is present.
    if (!yorv::app::test::under_accessibility_bridge())
      GTEST_SKIP() << "runs on a desktop of its own";
    set_active_language("en");
    // start_host reports through fatal assertions, which end only the function they are in. This
    // wrapper stops SetUp() as well, before host is used below.
    ASSERT_NO_FATAL_FAILURE(start_host("accessible-answers-qml", [this](eng::EngineHooks &hooks) {
      yorv::app::test::use_fake_runs(hooks, runs);
    }));
    ASSERT_TRUE(yorv::app::test::wait_for_accessibility_bridge());
    host->window()->resize(1240, 760);
    host->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host->window()));
  }
  // The index is a position in properties_dialogs().windows(): 0 columns, 1 find, 2 category, 3
  // file properties. It is not checked, and a change of that order would hand the cases another
  // dialog, so the four helpers below must change with it.
  QWindow *properties_window(int index) { return host->properties_dialogs().windows()[index].data(); }
  QWindow *columns_window() { return properties_window(0); }
  QWindow *find_window() { return properties_window(1); }
  QWindow *category_window() { return properties_window(2); }
  QWindow *file_properties_window() { return properties_window(3); }
  // Gives the first window with exactly this title, shown or not, and null if there is none, so
  // callers assert on the result. The title is translated text and matches because SetUp() chose
  // English.
  QWindow *window_titled(const QString &title) {
    for (QWindow *w : QGuiApplication::allWindows())
      if (w->title() == title)
        return w;
    return nullptr;
  }
  // Created with the fixture, so it exists by the time the lambda in SetUp() hands it to the
  // engine's hooks.
  std::shared_ptr<yorv::app::test::FakeRuns> runs = std::make_shared<yorv::app::test::FakeRuns>();
};

// Starts with an empty list, reads every fixed element, then adds one download and drives the
// window through its actions. The Resume button is pressed twice, first disabled and then enabled,
// so the absence of an effect is set against a real one.
TEST_F(InnerAccessibleAnswers, MainWindow) {
  // Read before any download exists: Resume, Stop and Delete are therefore off, and the texts of
  // the empty list are showing.
  expect_table(host->window(), {
                                   {Push, "Add URL", Tri::Yes},
                                   {Push, "Torrent", Tri::Yes},
                                   {Push, "Add Batch", Tri::Yes},
                                   {Push, "Resume", Tri::No},
                                   {Push, "Stop", Tri::No},
                                   {Push, "Stop All", Tri::Yes},
                                   {Push, "Delete", Tri::No},
                                   {Push, "Options", Tri::Yes},
                                   {Push, "Scheduler", Tri::Yes},
                                   {Push, "Playlist", Tri::Yes},
                                   {Push, "＋  Add URL", Tri::Yes},
                                   {Push, "Download", Tri::Yes},
                                   {Push, "Dark theme", Tri::Yes},
                                   {Push, "Resume"}, // the details pane's, beside the toolbar's
                                   {Push, "Folder"},
                                   {Field, "Filter the list…", Tri::Yes},
                                   {Field, "Paste a link, a video page or a magnet link…", Tri::Yes},
                                   {QAccessible::ColumnHeader, "File Name"},
                                   // The window's own texts, as they show now.
                                   {Text, "Yorv Download"},
                                   {Text, "Download Manager"},
                                   {Text, "⇣"},
                                   {Text, "Your downloads will appear here"},
                                   {Text, "Add a link above or copy one from your browser."},
                                   {Text, "Current download speed"},
                               });
  const auto all = answers_of(host->window());
  // The wording of these texts depends on the program's state, so each is looked up by its item
  // name, and what it shows at the moment is then sought in the tree.
  for (const char *name :
       {"speed_now", "speed_peak", "speed_average", "downloaded", "status_text", "limiter_text"}) {
    SCOPED_TRACE(name);
    QQuickItem *item = yorv::app::test::find_visual(
        qobject_cast<QQuickWindow *>(host->window())->contentItem(), QString::fromLatin1(name));
    ASSERT_TRUE(item);
    const QString shown = item->property("text").toString();
    // An empty text would make the next check meaningless, since a search for "" is met by the
    // first visible text without a label.
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_TRUE(find_answer(all, Text, shown)) << shown.toStdString() << "\n" << dump(all);
  }
  // The list's vertical scroll bar says it is one (it shows once the list is longer than its place).
  const auto bar = std::find_if(all.begin(), all.end(), [](const Answer &a) {
    // Found by object name and without asking for visibility, because the bar is hidden while the
    // list is short.
    return a.role == Bar && a.iface->object()->objectName() == "list_vertical_bar";
  });
  ASSERT_NE(bar, all.end()) << dump(all);
  // The role says only that it is a scroll bar, so the direction comes from the control's own
  // property.
  EXPECT_EQ(bar->iface->object()->property("orientation").toInt(), int(Qt::Vertical));
  EXPECT_TRUE(bar->actions.contains(Increase));

  // Small buttons show no caption and still answer with their label.
  host->view().set_toolbar_small(true);
  // Lets work posted by the switch to small buttons run before the tree is read again.
  QCoreApplication::processEvents();
  expect_table(host->window(), {{Push, "Add URL", Tri::Yes}, {Push, "Playlist", Tri::Yes}});

  const auto id = add("notes.txt");
  host->controller().refresh();
  auto *playlist = host->playlist_windows().window();
  // Were the dialog already open, the first row below would pass without its press doing anything.
  ASSERT_FALSE(playlist->isVisible());
  // The theme button is labelled with the theme it switches to. At theme 0 it answers "Dark
  // theme"; the press gives theme 1 and the label "Light theme"; the next row finds it under that
  // label and returns to 0. The second of the two rows therefore depends on the first.
  run_actions(
      host->window(),
      {
          {Push, "Playlist", Press, [&] { return playlist->isVisible(); }, "the playlist dialog opens"},
          {Push, "Resume", Press,
           [&] { return eng::get_download_view(*engine, id)->status == eng::DownloadStatus::Paused; },
           "a disabled button does nothing"},
          {Push, "Dark theme", Press, [&] { return host->view().theme() == 1; }, "the dark theme"},
          {Push, "Light theme", Press, [&] { return host->view().theme() == 0; }, "the light theme"},
          {Field, "Filter the list…", set_value("notes"),
           [&] { return host->view().filter_text() == "notes"; }, "the list is filtered"},
      });
  // The rows after it have taken effect; the disabled press has still done nothing.
  EXPECT_EQ(eng::get_download_view(*engine, id)->status, eng::DownloadStatus::Paused);
  // The same press once the button is enabled resumes the download: the check above sees an effect.
  host->view().write_current_row(static_cast<qint64>(id));
  host->controller().refresh();
  // The download has just been made the current row. Pressing before can_resume() is true would
  // meet a button that is still disabled, and the row below would fail for the wrong reason.
  ASSERT_TRUE(QTest::qWaitFor([&] { return host->view().can_resume(); }, 5000));
  run_actions(host->window(),
              {{Push, "Resume", Press,
                [&] { return eng::get_download_view(*engine, id)->status != eng::DownloadStatus::Paused; },
                "an enabled button resumes"}});
  // Stopped again, so that nothing runs at the end.
  eng::pause_download(*engine, id);
  // Waits for the status itself, so the case doesn't end while the pause is still taking effect.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return eng::get_download_view(*engine, id)->status == eng::DownloadStatus::Paused; }, 5000));
}

// Follows one download through its properties window: what it shows, editing, the login box that
// brings in the user name and password, and closing. The password part checks the whole tree, not
// just the field.
TEST_F(InnerAccessibleAnswers, FileProperties) {
  const auto id = add("report.pdf");
  host->controller().refresh();
  host->controller().openers().file_properties(id);
  QWindow *w = file_properties_window();
  // Elements of a window that isn't showing can answer as invisible, and find_answer passes over
  // those, so the table has to wait for the window.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  // "Save To" stands here twice, as the caption and as the field it labels. The role tells the two
  // rows apart.
  expect_table(w, {
                      {Text, "Type"},
                      {Text, "Status"},
                      {Text, "Size"},
                      {Text, "Date added"},
                      {Text, "Last try date"},
                      {Text, "Save To"},
                      {Text, "PDF file  ·  Documents"},
                      {Text, "Paused"},
                      {Text, "Unknown"},
                      {Field, "Save To", Tri::Yes},
                      {Field, "Address", Tri::Yes},
                      {Field, "Referer", Tri::Yes},
                      {Field, "Description", Tri::Yes},
                      {Push, "Browse", Tri::Yes},
                      {Push, "Open", Tri::No},
                      {Push, "OK", Tri::Yes},
                      {Push, "Cancel", Tri::Yes},
                      {Box, "Use authorization (server login)", Tri::Yes, Tri::No},
                  });
  auto all = answers_of(w);
  // Points into `all`, so it must not be used once `all` is read again further down.
  const Answer *address = find_answer(all, Field, "Address");
  ASSERT_TRUE(address);
  EXPECT_EQ(address->value, "http://127.0.0.1:9/report.pdf");
  auto &view = host->properties_dialogs().file_properties_view();
  // The login box comes last because the next table looks for the Login field, which is expected
  // to be usable once the box is ticked.
  run_actions(w,
              {
                  {Field, "Address", set_value("http://127.0.0.1:9/other.pdf"),
                   [&] { return view.address() == "http://127.0.0.1:9/other.pdf"; }, "the address is kept"},
                  {Field, "Description", set_value("quarterly"),
                   [&] { return view.description() == "quarterly"; }, "the description is kept"},
                  {Box, "Use authorization (server login)", Toggle, [&] { return view.use_login(); },
                   "the login box is ticked"},
              });
  expect_table(w,
               {{Box, "Use authorization (server login)", Tri::Yes, Tri::Yes}, {Field, "Login", Tri::Yes}});
  run_actions(w, {{Field, "Login", set_value("ann"), [&] { return view.login_user() == "ann"; },
                   "the user name is kept"}});
  // The password field tells that it is one, and never gives its clear text.
  QQuickItem *password =
      yorv::app::test::find_visual(qobject_cast<QQuickWindow *>(w)->contentItem(), "login_password");
  ASSERT_TRUE(password);
  // Written to the item directly, not through accessibility, so the checks below concern only what
  // the tree gives back.
  password->setProperty("text", "secret-word");
  QCoreApplication::processEvents();
  // The earlier snapshot holds copied values from before the password was written; only a new one
  // can show whether it leaks.
  all = answers_of(w);
  // Identified by its password state and not by a label, so finding it is in itself the check that
  // the field declares what it is.
  const auto pw = std::find_if(all.begin(), all.end(), [](const Answer &a) {
    return a.role == Field && a.state.passwordEdit && !a.state.invisible;
  });
  ASSERT_NE(pw, all.end()) << dump(all);
  // Every element is searched, by name as well as value, so the clear text is also caught if it
  // turns up in a label or a neighbouring element.
  for (const Answer &a : all)
    EXPECT_FALSE(a.value.contains("secret-word") || a.name.contains("secret-word")) << dump(all);
  // A password put in that way is the field's, and stays masked too.
  pw->iface->setText(QAccessible::Value, "other-word");
  EXPECT_TRUE(QTest::qWaitFor([&] { return view.login_password() == "other-word"; }, 5000));
  EXPECT_EQ(password->property("text").toString(), "other-word");
  // A new snapshot is needed after the second password. The loop keeps the temporary vector alive
  // until it ends.
  for (const Answer &a : answers_of(w))
    EXPECT_FALSE(a.value.contains("other-word") || a.name.contains("other-word")) << dump(answers_of(w));
  // The box was ticked with Toggle and is unticked with Press, so both of its actions are shown to
  // work. Cancel has to be last: it hides the window, and later rows would no longer find visible
  // elements.
  run_actions(w, {
                     {Box, "Use authorization (server login)", Press, [&] { return !view.use_login(); },
                      "the login box is unticked"},
                     {Push, "Cancel", Press, [&] { return !w->isVisible(); }, "Cancel closes the window"},
                 });
}

TEST_F(InnerAccessibleAnswers, PlaylistDialog) {
  // Opened by the view's signal; the press on the toolbar button that opens the same dialog
  // belongs to the MainWindow case.
  emit host->view().open_playlist();
  QWindow *w = host->playlist_windows().window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  // "Get videos" is off because no address has been entered. The two check buttons are asked only
  // to be there, with their press action.
  expect_table(w, {
                      {Field, "Paste the address of a playlist:", Tri::Yes},
                      {Push, "Get videos", Tri::No},
                      {Push, "Check all"},
                      {Push, "Uncheck all"},
                      {Push, "Browse", Tri::Yes},
                      {Field, "Save to", Tri::Yes},
                      {Spin, "Files at the same time", Tri::Yes},
                      {Box, "Number the files", Tri::Yes, Tri::Yes},
                      {Box, "Start now", Tri::Yes, Tri::Yes},
                  });
  const auto all = answers_of(w);
  // A horizontal bar has the same role, so the orientation is part of the search. Unlike the main
  // window's bar, this one must be visible.
  const auto bar = std::find_if(all.begin(), all.end(), [](const Answer &a) {
    return a.role == Bar && !a.state.invisible &&
           a.iface->object()->property("orientation").toInt() == int(Qt::Vertical);
  });
  EXPECT_NE(bar, all.end()) << dump(all);
  // The quality drop-down opens by its default action.
  const Answer *quality = find_answer(all, QAccessible::ComboBox, "Quality");
  ASSERT_TRUE(quality) << dump(all);
  ASSERT_TRUE(quality->actions.contains(Press)) << quality->actions.join(",").toStdString();
  quality->iface->actionInterface()->doAction(Press);
  // The drop-down list is a separate object held in the control's `popup` property, so its state
  // has to be read there and not from the combo box.
  QObject *popup = quality->iface->object()->property("popup").value<QObject *>();
  ASSERT_TRUE(popup);
  // `opened` turns true only when the popup is fully open, after any opening animation, hence the
  // wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, 5000));
  // Closed again so that the open list doesn't stand over the window while the actions below run.
  popup->setProperty("visible", false);

  auto &view = host->playlist_windows().view();
  // Nothing is being listed yet, so the press below is what starts it.
  EXPECT_FALSE(view.loading());
  // The press on "Get videos" is accepted on any of three signs: loading, a status or an error.
  // All three must be absent beforehand, or that row would pass without the press.
  EXPECT_TRUE(view.status_text().isEmpty() && view.error_text().isEmpty())
      << view.status_text().toStdString();
  const int files = view.parallel_files();
  // The address must go in before "Get videos" is pressed, since the button was off without one.
  // The press counts as done on a status or error too, as the listing may end before loading is
  // seen. The spin box goes from n to n + 1, back to n, then to 5, which covers stepping both ways
  // and setting a value.
  run_actions(
      w, {
             {Field, "Paste the address of a playlist:", set_value("https://videos.test/list?id=4"),
              [&] { return view.address() == "https://videos.test/list?id=4"; }, "the address is kept"},
             {Push, "Get videos", Press,
              [&] { return view.loading() || !view.status_text().isEmpty() || !view.error_text().isEmpty(); },
              "the list is asked for"},
             {Spin, "Files at the same time", Increase, [&] { return view.parallel_files() == files + 1; },
              "one more file at a time"},
             {Spin, "Files at the same time", Decrease, [&] { return view.parallel_files() == files; },
              "one fewer"},
             {Spin, "Files at the same time", set_value("5"), [&] { return view.parallel_files() == 5; },
              "five at a time"},
             {Box, "Number the files", Toggle, [&] { return !view.number_files(); }, "numbering off"},
             {Box, "Start now", Press, [&] { return !view.start_now(); }, "not started at once"},
             {Field, "Save to", set_value("/tmp/videos"), [&] { return view.save_folder() == "/tmp/videos"; },
              "the folder is kept"},
         });
  // The rows above looked at the view; this reads the tree again to see that the boxes' accessible
  // state changed with it.
  expect_table(w, {{Box, "Number the files", Tri::Yes, Tri::No}, {Box, "Start now", Tri::Yes, Tri::No}});
}

TEST_F(InnerAccessibleAnswers, RefreshAddressDialog) {
  auto &refresh = host->new_download()->refresh_address();
  refresh.write_file_name("lecture-07.mp4");
  refresh.write_page_address("https://pages.test/course/lecture-07");
  // Shown last, so the file name and page address are already in place when the window appears.
  refresh.write_shown(true);
  // The window is found by its title among all of the program's windows, so a changed title would
  // end the case at the next line.
  QWindow *w = window_titled("Refresh download address");
  ASSERT_TRUE(w);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  expect_table(w, {
                      {Field, "Or paste the new address here:", Tri::Yes},
                      {Push, "Open the page", Tri::Yes},
                      {Push, "Use it", Tri::No},
                      {Push, "Stop waiting", Tri::Yes},
                  });
  // Putting the address in runs the field's edited callback: "Use it" comes on.
  run_actions(w, {{Field, "Or paste the new address here:", set_value("https://files.test/lecture-07.mp4"),
                   [&] { return refresh.address_text() == "https://files.test/lecture-07.mp4"; },
                   "the address is kept"}});
  expect_table(w, {{Push, "Use it", Tri::Yes}});
}

TEST_F(InnerAccessibleAnswers, CategoryDialog) {
  host->controller().openers().category("");
  QWindow *w = category_window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  // Each caption and its field share a label here, so every such label is looked for once as a
  // text and once as a field.
  expect_table(w,
               {
                   {Text, "Category name"},
                   {Text, "File types"},
                   {Text, "Sites"},
                   {Text, "Save files to"},
                   {Text, "Files with these extensions, or from these sites, are put into this category and "
                          "saved to its folder."},
                   {Field, "Category name", Tri::Yes},
                   {Field, "File types", Tri::Yes},
                   {Field, "Sites", Tri::Yes},
                   {Field, "Save files to", Tri::Yes},
                   {Push, "Browse", Tri::Yes},
                   {Push, "OK", Tri::Yes},
                   {Push, "Cancel", Tri::Yes},
               });
  auto &view = host->properties_dialogs().category_view();
  // An OK without a name writes the message line, which answers with it.
  run_actions(w,
              {{Push, "OK", Press, [&] { return !view.error_text().isEmpty(); }, "the name is asked for"}});
  // This text answers only after the refused OK, so finding it shows that the message reaches the
  // tree and not just the view.
  expect_table(w, {{Text, "Give the category a name"}});
  // OK is pressed a second time, now with a name. It hides the window this time, which is why the
  // fields are filled first and OK stands last.
  run_actions(w, {
                     {Field, "Category name", set_value("Courses"),
                      [&] { return view.category_name() == "Courses"; }, "the name is kept"},
                     {Field, "File types", set_value("mp4 mkv"),
                      [&] { return view.file_types() == "mp4 mkv"; }, "the types are kept"},
                     {Field, "Sites", set_value("videos.test"),
                      [&] { return view.site_list() == "videos.test"; }, "the sites are kept"},
                     {Push, "OK", Press, [&] { return !w->isVisible(); }, "the category is stored"},
                 });
  // Read from the engine and not from the dialog's view, so the check shows that the category was
  // really stored.
  const auto settings = eng::engine_settings(*engine);
  EXPECT_TRUE(std::any_of(settings.categories.begin(), settings.categories.end(),
                          [](const auto &c) { return c.name == "Courses"; }));
}

// Changes the set of columns, returns to the default set with Reset, then changes it once more and
// stores it with OK.
TEST_F(InnerAccessibleAnswers, ColumnsDialog) {
  host->controller().openers().columns();
  QWindow *w = columns_window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  // The ticked boxes are the default set: Size, Status, Time left and Transfer rate. The Reset
  // step below must come back to it.
  expect_table(w, {
                      {Text, "Show these columns in the download list:"},
                      {Text, "File Name (always shown)"},
                      {Box, "Q (queue number)", Tri::Yes, Tri::No},
                      {Box, "Size", Tri::Yes, Tri::Yes},
                      {Box, "Status", Tri::Yes, Tri::Yes},
                      {Box, "Time left", Tri::Yes, Tri::Yes},
                      {Box, "Transfer rate", Tri::Yes, Tri::Yes},
                      {Box, "Last Try Date", Tri::Yes, Tri::No},
                      {Box, "Description", Tri::Yes, Tri::No},
                      {Box, "Date Added", Tri::Yes, Tri::No},
                      {Box, "Save To", Tri::Yes, Tri::No},
                      {Box, "Referer", Tri::Yes, Tri::No},
                      {Box, "Parent Web Page", Tri::Yes, Tri::No},
                      {Push, "Reset", Tri::Yes},
                      {Push, "OK", Tri::Yes},
                      {Push, "Cancel", Tri::Yes},
                  });
  auto &view = host->properties_dialogs().columns_view();
  // One box goes from off to on and the other from on to off, so Reset afterwards has something to
  // undo in each direction.
  run_actions(w, {
                     {Box, "Q (queue number)", Toggle, [&] { return view.visible_columns().q; }, "Q ticked"},
                     {Box, "Size", Press, [&] { return !view.visible_columns().size; }, "Size unticked"},
                 });
  expect_table(w, {{Box, "Q (queue number)", Tri::Yes, Tri::Yes}, {Box, "Size", Tri::Yes, Tri::No}});
  run_actions(
      w, {{Push, "Reset", Press, [&] { return view.visible_columns().size && !view.visible_columns().q; },
           "the default set"}});
  expect_table(w, {{Box, "Q (queue number)", Tri::Yes, Tri::No}, {Box, "Size", Tri::Yes, Tri::Yes}});
  run_actions(
      w, {
             {Box, "Description", Toggle, [&] { return view.visible_columns().desc; }, "Description ticked"},
             {Push, "OK", Press, [&] { return !w->isVisible(); }, "OK closes the window"},
         });
  // The engine keeps the visible columns as a list of keys. The Description box stands there as
  // "desc", not under its label.
  const auto keys = eng::engine_settings(*engine).columns;
  EXPECT_NE(std::find(keys.begin(), keys.end(), "desc"), keys.end());
}

TEST_F(InnerAccessibleAnswers, FindDialog) {
  // The download must be there before the search, as the last action of the table expects to find
  // it by name.
  add("lecture-07.mp4");
  host->controller().refresh();
  host->controller().openers().find();
  QWindow *w = find_window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  expect_table(w, {
                      {Text, "Find what"},
                      {Field, "Find what", Tri::Yes},
                      {QAccessible::Heading, "Look in"},
                      {Box, "File name", Tri::Yes, Tri::Yes},
                      {Box, "Description", Tri::Yes, Tri::Yes},
                      {Box, "Address, referer and parent web page", Tri::Yes, Tri::No},
                      {Box, "Match case", Tri::Yes, Tri::No},
                      {Box, "Match whole string", Tri::Yes, Tri::No},
                      {Push, "Find Next", Tri::Yes},
                      {Push, "Close", Tri::Yes},
                  });
  auto &view = host->properties_dialogs().find_view();
  // "Match whole string" is switched on and off again before the search, because "lecture" is only
  // a part of "lecture-07.mp4". "Match case" can stay on, as both are lower case, and the name is
  // still searched although Description has been unticked.
  run_actions(
      w,
      {
          {Box, "Match case", Toggle, [&] { return view.match_case(); }, "match case on"},
          {Box, "Description", Press, [&] { return !view.search_description(); },
           "description not looked at"},
          {Box, "Address, referer and parent web page", Toggle, [&] { return view.search_address(); },
           "addresses looked at"},
          {Box, "Match whole string", Press, [&] { return view.match_whole_string(); }, "whole string on"},
          {Box, "Match whole string", Toggle, [&] { return !view.match_whole_string(); }, "whole string off"},
          {Field, "Find what", set_value("lecture"), [&] { return view.find_text() == "lecture"; },
           "the search text is kept"},
          {Push, "Find Next", Press, [&] { return view.status_text() == "Found: lecture-07.mp4"; },
           "the download is found"},
      });
  // The result line is found by its own wording, so this shows that a screen reader can read the
  // outcome of the search.
  expect_table(w, {{Text, "Found: lecture-07.mp4"},
                   {Box, "Match case", Tri::Yes, Tri::Yes},
                   {Box, "Description", Tri::Yes, Tri::No}});
  run_actions(w, {{Push, "Close", Press, [&] { return !w->isVisible(); }, "Close hides the window"}});
}

// Covers what the scheduler window shows whichever tab is open: the queue list, the name field,
// the tab headers and the buttons. The controls inside the options tab have a case of their own.
TEST_F(InnerAccessibleAnswers, SchedulerFixedElements) {
  host->controller().openers().scheduler(std::nullopt);
  QWindow *w = host->scheduler_windows().window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  auto &view = host->scheduler_windows().view();
  expect_table(w, {
                      {Push, "New queue", Tri::Yes},
                      {Push, "Delete", Tri::No}, // the main queue stays
                      {Text, "Queue name"},
                      {Field, "Queue name", Tri::Yes},
                      {Text, "Schedule"},
                      {Text, "Files in the queue"},
                      {Text, "Options"},
                      {Push, "Start now", Tri::Yes},
                      {Push, "Stop", Tri::No},
                      {Push, "Apply", Tri::Yes},
                      {Push, "Close", Tri::Yes},
                  });
  const auto all = answers_of(w);
  // The list is not among the short role names and offers no action, so it is checked by hand here
  // and not through a table.
  const Answer *list = find_answer(all, QAccessible::List, "Queues");
  ASSERT_TRUE(list) << dump(all);
  EXPECT_EQ(list->iface->object()->property("orientation").toInt(), int(Qt::Vertical));
  EXPECT_TRUE(list->actions.isEmpty()) << list->actions.join(",").toStdString();
  // The tab headers are plain texts: no tab role, no selected state, no action.
  for (const char *tab : {"Schedule", "Files in the queue", "Options"}) {
    SCOPED_TRACE(tab);
    const Answer *a = find_answer(all, Text, tab);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->state.selected);
    EXPECT_FALSE(a->actions.contains(Press));
    EXPECT_FALSE(find_answer(all, QAccessible::PageTab, tab));
  }
  const Answer *field = find_answer(all, Field, "Queue name");
  ASSERT_TRUE(field);
  // The window was opened without naming a queue and shows the main one, whose name the field must
  // answer with.
  EXPECT_EQ(field->value, "Main download queue");
  // A name set by an assistive tool reaches the window as typing does.
  run_actions(w, {{Field, "Queue name", set_value("Evening"), [&] { return view.name() == "Evening"; },
                   "the name is the view's"}});
  // The message line answers with the message the window shows.
  view.write_name("");
  // The name was emptied just before, so Apply must answer with a message. "Evening" from the
  // previous step would not have led to this line.
  run_actions(w, {{Push, "Apply", Press, [&] { return !view.message().isEmpty(); }, "a name is asked for"}});
  expect_table(w, {{Text, "Give the queue a name"}});
  // Counted just before the press, so the check below is for exactly one more queue, whatever
  // number the engine started with.
  const int queues = eng::engine_settings(*engine).queues.size();
  run_actions(w, {
                     {Push, "New queue", Press,
                      [&] { return int(eng::engine_settings(*engine).queues.size()) == queues + 1; },
                      "a queue is made"},
                     {Push, "Close", Press, [&] { return !w->isVisible(); }, "Close hides the window"},
                 });
}

TEST_F(InnerAccessibleAnswers, SchedulerOptionsTab) {
  auto &view = host->scheduler_windows().view();
  // The tab is chosen before the window opens, so its spin boxes are visible when the tree is
  // read; find_answer would pass over those of a hidden tab.
  view.write_current_tab(2);
  host->controller().openers().scheduler(std::nullopt);
  QWindow *w = host->scheduler_windows().window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  // Makes sure that opening the window kept the chosen tab. Otherwise the rows below would fail as
  // missing spin boxes.
  ASSERT_EQ(view.current_tab(), 2);
  // The options tab's spin boxes step as their arrows do.
  const int parallel = view.max_parallel(), retries = view.retries();
  // Each condition is relative to the value read beforehand, so the defaults may change freely.
  // Retries go up one and back; the number of files stays one higher at the end.
  run_actions(w, {
                     {Spin, "Download", Increase, [&] { return view.max_parallel() == parallel + 1; },
                      "one more file at a time"},
                     {Spin, "Number of retries for each file if downloading failed", Increase,
                      [&] { return view.retries() == retries + 1; }, "one more retry"},
                     {Spin, "Number of retries for each file if downloading failed", Decrease,
                      [&] { return view.retries() == retries; }, "one fewer"},
                 });
}

// Opens the window the way a request from outside does: a page with two links is handed to the
// controller, and the window must come up by itself.
TEST_F(InnerAccessibleAnswers, SiteGrabber) {
  LinksRequest request;
  request.page = "http://127.0.0.1:9/page.html";
  request.links = {{"http://127.0.0.1:9/a.png", "Picture"}, {"http://127.0.0.1:9/b.zip", "Archive"}};
  host->controller().pump_api_requests({ApiUiRequest(request)});
  auto &view = host->site_grabber_windows().view();
  QWindow *w = host->site_grabber_windows().window();
  // Nothing here shows the window directly, so the case first waits for the request to make it
  // visible and then for its exposure.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->isVisible(); }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  // Counts afresh on every call, so run_actions can poll it while the presses take effect.
  const auto checked = [&] {
    int n = 0;
    for (const auto &row : view.found_links().rows())
      n += row.checked ? 1 : 0;
    return n;
  };
  // The counts below rest on exactly two rows. Unchecking comes first, so that "Check all" has to
  // go from 0 to 2 whatever state the links arrived in.
  ASSERT_EQ(view.found_links().rows().size(), 2u);
  // The window's buttons answer a press as a click.
  run_actions(w, {
                     {Push, "Uncheck all", Press, [&] { return checked() == 0; }, "nothing checked"},
                     {Push, "Check all", Press, [&] { return checked() == 2; }, "both checked"},
                     {Push, "Close", Press, [&] { return !view.shown() && !w->isVisible(); }, "closed"},
                 });
}

// Each case above, on a desktop of its own with the accessibility bridge active.
class AccessibleAnswersQmlTest : public ::testing::TestWithParam<const char *> {};

// The outer half of each case: an ordinary run comes here and starts the matching inner case on
// its own desktop, then reports its result as this test's.
TEST_P(AccessibleAnswersQmlTest, UnderTheDesktopBridge) {
  // The test program running under the bridge contains this test too. Skipping it there keeps it
  // from starting yet another desktop from inside the first.
  if (yorv::app::test::under_accessibility_bridge())
    GTEST_SKIP();
  // The parameter completes the full test name: "FindDialog" gives
  // "InnerAccessibleAnswers.FindDialog".
  const auto run =
      yorv::app::test::run_under_accessibility_bridge(std::string("InnerAccessibleAnswers.") + GetParam());
  // A non-empty `skip` is the reason the desktop could not be used. It is dealt with before the
  // result, so `passed` is looked at only when there was no such reason.
  if (!run.skip.empty())
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK(run.skip);
  // The inner case's assertions fail in its own run, so its log is attached here to show which one
  // it was.
  EXPECT_TRUE(run.passed) << run.log;
}

// Each name must be spelled exactly as its TEST_F above. A new inner case has to be added here
// too, since otherwise it is only ever skipped in an ordinary run. The last argument uses the same
// name as the suffix of the outer test, so it must hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Windows, AccessibleAnswersQmlTest,
                         ::testing::Values("MainWindow", "FileProperties", "PlaylistDialog",
                                           "RefreshAddressDialog", "CategoryDialog", "ColumnsDialog",
                                           "FindDialog", "SchedulerFixedElements", "SchedulerOptionsTab",
                                           "SiteGrabber"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
