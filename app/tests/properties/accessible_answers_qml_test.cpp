// What screen readers and automation get from the main window, File Properties, the playlist dialog and
// the refresh-address dialog of the running program, offscreen, through Qt's accessibility: each visible
// text, button, check box, text field and spin box answers with its role, its label, its enabled state
// and its actions; the toolbar's own buttons do what a click does when pressed that way. (Offscreen no
// screen reader is attached, so Qt's controls report their checked state and run their actions only on a
// desktop: those are left to Qt.)

#include "main_window_host.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleValueInterface>
#include <QQuickItem>
#include <QTest>

#include "fake_runs.h"
#include "hosted_windows.h"
#include "i18n.h"
#include "new_download_windows.h"
#include "playlist_dialog_host.h"
#include "properties_host.h"

using namespace yorv::app;
namespace eng = yorv::engine;

namespace {

// One element of a window as the accessibility tree gives it.
struct Answer {
  QAccessible::Role role;
  QString name, value, description;
  QAccessible::State state;
  QStringList actions;
  QAccessibleInterface *iface;
};

void collect(QAccessibleInterface *node, std::vector<Answer> &out, int depth = 0) {
  if (!node || depth > 64)
    return;
  Answer a{node->role(),
           node->text(QAccessible::Name),
           node->text(QAccessible::Value),
           node->text(QAccessible::Description),
           node->state(),
           node->actionInterface() ? node->actionInterface()->actionNames() : QStringList(),
           node};
  out.push_back(a);
  for (int i = 0; i < node->childCount(); ++i)
    collect(node->child(i), out, depth + 1);
}

std::vector<Answer> answers_of(QWindow *window) {
  std::vector<Answer> out;
  collect(QAccessible::queryAccessibleInterface(window), out);
  return out;
}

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
  for (const auto &a : all)
    if (a.role == role && a.name == name && !a.state.invisible)
      return &a;
  return nullptr;
}

bool press(const Answer &a) {
  if (!a.iface->actionInterface())
    return false;
  a.iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QCoreApplication::processEvents();
  return true;
}

// One row of a window's table: the element, what it answers, and optionally what its default action
// must do.
struct Expected {
  QAccessible::Role role;
  const char *name;
  enum { Any, Enabled, Disabled } enabled = Any;
  bool checkable = false;
  bool press_action = false;
};

constexpr auto Text = QAccessible::StaticText, Field = QAccessible::EditableText, Push = QAccessible::Button,
               Box = QAccessible::CheckBox, Spin = QAccessible::SpinBox;

void expect_table(QWindow *window, const std::vector<Expected> &table) {
  const auto all = answers_of(window);
  for (const auto &row : table) {
    const Answer *a = find_answer(all, row.role, QString::fromUtf8(row.name));
    EXPECT_TRUE(a) << "no " << int(row.role) << " \"" << row.name << "\" in\n" << dump(all);
    if (!a)
      continue;
    // The enabled state as the desktop's bridge reads it, from the element itself.
    auto *item = qobject_cast<QQuickItem *>(a->iface->object());
    if (row.enabled != Expected::Any) {
      ASSERT_TRUE(item) << row.name;
      EXPECT_EQ(item->isEnabled(), row.enabled == Expected::Enabled) << row.name;
    }
    if (row.checkable) {
      ASSERT_TRUE(item) << row.name;
      EXPECT_TRUE(item->property("checkable").toBool()) << row.name;
    }
    if (row.press_action) {
      EXPECT_TRUE(a->actions.contains(QAccessibleActionInterface::pressAction())) << row.name;
    }
  }
}

class AccessibleAnswersQmlTest : public yorv::app::test::HostedWindows {
protected:
  void SetUp() override {
    set_active_language("en");
    ASSERT_NO_FATAL_FAILURE(start_host("accessible-answers-qml", [this](eng::EngineHooks &hooks) {
      yorv::app::test::use_fake_runs(hooks, runs);
    }));
    host->window()->resize(1240, 760);
    host->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host->window()));
  }
  QWindow *properties_window() { return host->properties_dialogs().windows()[3].data(); }
  QWindow *window_titled(const QString &title) {
    for (QWindow *w : QGuiApplication::allWindows())
      if (w->title() == title)
        return w;
    return nullptr;
  }
  std::shared_ptr<yorv::app::test::FakeRuns> runs = std::make_shared<yorv::app::test::FakeRuns>();
};

TEST_F(AccessibleAnswersQmlTest, MainWindowToolbarButtonsAnswerAsButtons) {
  const auto table = std::vector<Expected>{
      {Push, "Add URL", Expected::Enabled, false, true},
      {Push, "Torrent", Expected::Enabled, false, true},
      {Push, "Add Batch", Expected::Enabled, false, true},
      {Push, "Resume", Expected::Disabled, false, true},
      {Push, "Stop", Expected::Disabled, false, true},
      {Push, "Stop All", Expected::Enabled, false, true},
      {Push, "Delete", Expected::Disabled, false, true},
      {Push, "Options", Expected::Enabled, false, true},
      {Push, "Scheduler", Expected::Enabled, false, true},
      {Push, "Playlist", Expected::Enabled, false, true},
      {Field, "Filter the list…"},
      {Field, "Paste a link, a video page or a magnet link…"},
      {QAccessible::ColumnHeader, "File Name", Expected::Any, false, true},
  };
  expect_table(host->window(), table);
  // Small buttons show no caption and still answer with their label.
  host->view().set_toolbar_small(true);
  QCoreApplication::processEvents();
  expect_table(host->window(), {{Push, "Add URL", Expected::Enabled, false, true},
                                {Push, "Playlist", Expected::Enabled, false, true}});
  // The default action of a button does what a click does; of a disabled one, nothing.
  const auto all = answers_of(host->window());
  const Answer *playlist = find_answer(all, Push, "Playlist");
  ASSERT_TRUE(playlist);
  ASSERT_FALSE(host->playlist_windows().window()->isVisible());
  press(*playlist);
  EXPECT_TRUE(host->playlist_windows().window()->isVisible());
  host->playlist_windows().window()->hide();
  const auto id = add("notes.txt");
  host->controller().refresh();
  const Answer *resume = find_answer(all, Push, "Resume");
  ASSERT_TRUE(resume);
  press(*resume);
  EXPECT_EQ(eng::get_download_view(*engine, id)->status, eng::DownloadStatus::Paused);
}

TEST_F(AccessibleAnswersQmlTest, FilePropertiesAnswers) {
  const auto id = add("report.pdf");
  host->controller().refresh();
  host->controller().openers().file_properties(id);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(properties_window()));
  expect_table(properties_window(),
               {
                   {Text, "Type"},
                   {Text, "Status"},
                   {Text, "Size"},
                   {Text, "Date added"},
                   {Text, "Last try date"},
                   {Text, "Save To"},
                   {Text, "PDF file  ·  Documents"},
                   {Text, "Paused"},
                   {Text, "Unknown"},
                   {Field, "Save To", Expected::Enabled},
                   {Field, "Address", Expected::Enabled},
                   {Field, "Referer", Expected::Enabled},
                   {Field, "Description", Expected::Enabled},
                   {Push, "Browse", Expected::Enabled, false, true},
                   {Push, "Open", Expected::Disabled, false, true},
                   {Push, "OK", Expected::Enabled, false, true},
                   {Push, "Cancel", Expected::Enabled, false, true},
                   {Box, "Use authorization (server login)", Expected::Enabled, true, true},
               });
  auto all = answers_of(properties_window());
  // The field's value is its text.
  const Answer *address = find_answer(all, Field, "Address");
  ASSERT_TRUE(address);
  EXPECT_EQ(address->value, "http://127.0.0.1:9/report.pdf");
  // The box's default action ticks it as a click does; the login fields come, the password masked.
  const Answer *login = find_answer(all, Box, "Use authorization (server login)");
  ASSERT_TRUE(login);
  auto *box_item = qobject_cast<QQuickItem *>(login->iface->object());
  ASSERT_TRUE(box_item);
  QTest::mouseClick(properties_window(), Qt::LeftButton, {},
                    box_item->mapToScene({10, box_item->height() / 2}).toPoint());
  EXPECT_TRUE(host->properties_dialogs().file_properties_view().use_login());
  QQuickItem *password = yorv::app::test::find_visual(
      qobject_cast<QQuickWindow *>(properties_window())->contentItem(), "login_password");
  ASSERT_TRUE(password);
  password->setProperty("text", "secret-word");
  QCoreApplication::processEvents();
  all = answers_of(properties_window());
  // The password field tells that it is one, and never gives its clear text.
  const auto pw = std::find_if(all.begin(), all.end(), [](const Answer &a) {
    return a.role == Field && a.state.passwordEdit && !a.state.invisible;
  });
  ASSERT_NE(pw, all.end()) << dump(all);
  EXPECT_EQ(qobject_cast<QQuickItem *>(pw->iface->object())->property("echoMode").toInt(), 2); // Password
  for (const Answer &a : all)
    EXPECT_FALSE(a.value.contains("secret-word") || a.name.contains("secret-word")) << dump(all);
  EXPECT_TRUE(find_answer(all, Field, "Login"));
}

TEST_F(AccessibleAnswersQmlTest, PlaylistDialogAnswers) {
  emit host->view().open_playlist();
  QWindow *w = host->playlist_windows().window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  expect_table(w, {
                      {Field, "Paste the address of a playlist:", Expected::Enabled},
                      {Push, "Get videos", Expected::Disabled, false, true},
                      {Push, "Check all", Expected::Any, false, true},
                      {Push, "Uncheck all", Expected::Any, false, true},
                      {Push, "Browse", Expected::Enabled, false, true},
                      {Field, "Save to"},
                      {Spin, "Files at the same time"},
                      {Box, "Number the files", Expected::Any, true, true},
                      {Box, "Start now", Expected::Any, true, true},
                  });
  // The spin box offers stepping up and down.
  const auto all = answers_of(w);
  const Answer *spin = find_answer(all, Spin, "Files at the same time");
  ASSERT_TRUE(spin);
  EXPECT_TRUE(spin->actions.contains(QAccessibleActionInterface::increaseAction()));
  EXPECT_TRUE(spin->actions.contains(QAccessibleActionInterface::decreaseAction()));
}

TEST_F(AccessibleAnswersQmlTest, RefreshAddressDialogAnswers) {
  auto &refresh = host->new_download()->refresh_address();
  refresh.write_file_name("lecture-07.mp4");
  refresh.write_page_address("https://pages.test/course/lecture-07");
  refresh.write_shown(true);
  QWindow *w = window_titled("Refresh download address");
  ASSERT_TRUE(w);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  expect_table(w, {
                      {Field, "Or paste the new address here:", Expected::Enabled},
                      {Push, "Open the page", Expected::Enabled, false, true},
                      {Push, "Use it", Expected::Disabled, false, true},
                      {Push, "Stop waiting", Expected::Any, false, true},
                  });
}

} // namespace
