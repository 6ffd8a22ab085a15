// The File Properties, Category, Columns and Find dialogs of the running program, offscreen: opened from the
// main window's menu callbacks and keys, their boxes and buttons, what OK and Find Next do to the settings,
// the list and the files, Enter and Esc, and no QML warning.
#include "main_window_host.h"

#include <algorithm>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include <QColor>
#include <QQuickItem>
#include <QTest>

#include "fake_runs.h"
#include "hosted_windows.h"
#include "i18n.h"
#include "settings_ops.h"
#include "state_ops.h"

using namespace yorv::app;
namespace eng = yorv::engine;

namespace {

// The values are positions in the list that properties_dialogs().windows() returns, and window()
// indexes with them directly. Their order must stay the order of that list.
enum Window { Columns = 0, Find, Category, Properties };

// Fixture that runs the main window's host and drives its dialogs by simulated keys and clicks.
// The tests compare three places that must agree: the QML items found by name, the C++ view
// objects behind them, and what the engine has stored.
class PropertiesDialogsQmlTest : public yorv::app::test::HostedWindows {
protected:
  void SetUp() override {
    // Set before the host starts, because most tests compare literal English texts, and a test
    // that switched to Arabic may have left early.
    set_active_language("en");
    // A fatal assertion returns only from the function it stands in, so this wrapper is what stops
    // SetUp when the host did not start. The hooks are changed here, at the start, so that a
    // resumed download ends the way runs says.
    ASSERT_NO_FATAL_FAILURE(start_host("list-dialogs-qml", [this](eng::EngineHooks &hooks) {
      yorv::app::test::use_fake_runs(hooks, runs);
    }));
    // window() indexes without a range check, so set-up stops here if the list and the enum differ
    // in size.
    ASSERT_EQ(host->properties_dialogs().windows().size(), 4u);
    host->window()->resize(1240, 760);
    host->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host->window()));
  }

  QQuickWindow *window(Window w) { return host->properties_dialogs().windows()[w].data(); }
  // A missing item records a failure and still comes back as null, so a caller that uses the
  // pointer at once would crash. Where an item may rightly be absent, ask maybe_item first.
  QQuickItem *item(Window w, const char *name) {
    // Through the visual tree: the column boxes are a repeater's items.
    auto *found = yorv::app::test::find_visual(window(w)->contentItem(), QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
  }
  // The same lookup without recording a failure, for items that come and go, such as the login
  // fields.
  QQuickItem *maybe_item(Window w, const char *name) {
    return yorv::app::test::find_visual(window(w)->contentItem(), QString::fromLatin1(name));
  }
  // Sends one key click per character to the window, and whichever item has the active focus
  // receives it. The caller therefore gives the field the focus first, unless the dialog does so
  // on opening. Only ASCII texts work, as each char is sent as a key of its own.
  void type(Window w, const char *text) {
    for (const char *c = text; *c; ++c)
      QTest::keyClick(window(w), *c);
  }
  // A download ended as finished, with its file on disk.
  std::uint64_t finished(const std::string &name, const std::string &content) {
    const auto id = add(name);
    // An empty result means success, where eng::fail(...) means an error. It is set before the
    // resume so that it is there when the run starts.
    runs->set(id, {});
    eng::resume_download(engine, id);
    EXPECT_TRUE(yorv::test::wait_until([&] {
      // Each poll also ticks the engine, so that the download can reach its end while the test
      // waits.
      eng::engine_tick(engine);
      return eng::get_download_view(*engine, id)->status == eng::DownloadStatus::Completed;
    }));
    const auto path = eng::get_download_view(*engine, id)->path;
    // The file is written at the path the engine holds, so that a later move or rename has
    // something to work on.
    std::filesystem::create_directories(path.parent_path());
    yorv::test::write_file(path, content);
    // Brings the main window's rows up to the finished state before a test opens a dialog from
    // them.
    host->controller().refresh();
    return id;
  }
  // Shared between the fixture and the engine's hooks, so a test can still set the outcome of a
  // download after the engine has started.
  std::shared_ptr<yorv::app::test::FakeRuns> runs = std::make_shared<yorv::app::test::FakeRuns>();
  // Visibility is asked first, so a window that was never shown fails at once instead of using up
  // the wait's timeout.
  bool exposed(Window w) { return window(w)->isVisible() && QTest::qWaitForWindowExposed(window(w)); }
  // The assertions leave only this function, not the test: a missing or hidden item records a
  // failure, nothing is clicked, and the caller goes on.
  void click(Window w, const char *name) {
    QQuickItem *it = item(w, name);
    ASSERT_TRUE(it);
    ASSERT_TRUE(it->isVisible()) << name;
    // mouseClick wants window coordinates, so the item's own centre is mapped to the scene. An
    // item of 80 by 30 whose corner is at (100, 200) is clicked at (140, 215).
    const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
    QTest::mouseClick(window(w), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }
  // OK of File Properties, and the result of the move it started.
  void press_ok() {
    click(Properties, "ok_button");
    // A move can outlast the click, so the result may be read only once busy is off again. After a
    // refusal busy is already off and the wait ends at once. The window may be open or closed by
    // then, which the caller checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host->properties_dialogs().file_properties_view().busy(); }));
  }
};

} // namespace

TEST_F(PropertiesDialogsQmlTest, ColumnsFromTheMenuChangeTheList) {
  EXPECT_FALSE(window(Columns)->isVisible());
  emit host->view().open_columns_dialog();
  ASSERT_TRUE(exposed(Columns));
  EXPECT_EQ(window(Columns)->title(), "Columns");
  EXPECT_GE(window(Columns)->width(), 320);
  // The defaults are ticked, the others not.
  for (const char *on : {"column_size", "column_status", "column_eta", "column_speed"})
    EXPECT_TRUE(item(Columns, on)->property("checked").toBool()) << on;
  for (const char *off : {"column_q", "column_last", "column_desc", "column_parent"})
    EXPECT_FALSE(item(Columns, off)->property("checked").toBool()) << off;

  // A click ticks a box; Reset then shows it unticked again, also after the toggle.
  click(Columns, "column_q");
  EXPECT_TRUE(item(Columns, "column_q")->property("checked").toBool());
  // Read from the view object as well as from the box, because OK stores what the view object
  // holds.
  EXPECT_TRUE(host->properties_dialogs().columns_view().column("q"));
  click(Columns, "reset_button");
  EXPECT_FALSE(item(Columns, "column_q")->property("checked").toBool());

  click(Columns, "column_q");
  click(Columns, "column_size");
  click(Columns, "ok_button");
  EXPECT_FALSE(window(Columns)->isVisible());
  // From the defaults size, status, eta, speed, the clicks add q and take size away. q comes first
  // because the columns are stored in their fixed order, not in the order of the clicks.
  EXPECT_EQ(eng::engine_settings(*engine).columns, (std::vector<std::string>{"q", "status", "eta", "speed"}));
  // Asked of the main window's view: OK must apply the columns to the list as well as store them.
  const auto shown = host->view().visible_columns();
  EXPECT_TRUE(shown.q);
  EXPECT_FALSE(shown.size);
}

TEST_F(PropertiesDialogsQmlTest, ColumnsEscIsCancelAndEnterIsOk) {
  emit host->view().open_columns_dialog();
  ASSERT_TRUE(exposed(Columns));
  click(Columns, "column_desc");
  QTest::keyClick(window(Columns), Qt::Key_Escape);
  EXPECT_FALSE(window(Columns)->isVisible());
  // The ticked desc is not in the settings, which still hold the defaults this test began with.
  EXPECT_EQ(eng::engine_settings(*engine).columns, eng::default_columns());

  emit host->view().open_columns_dialog();
  ASSERT_TRUE(exposed(Columns));
  // The boxes are filled from the settings at each opening, so the tick dropped by Esc is gone.
  EXPECT_FALSE(item(Columns, "column_desc")->property("checked").toBool());
  click(Columns, "column_desc");
  QTest::keyClick(window(Columns), Qt::Key_Return);
  EXPECT_FALSE(window(Columns)->isVisible());
  EXPECT_EQ(eng::engine_settings(*engine).columns,
            (std::vector<std::string>{"size", "status", "eta", "speed", "desc"}));
}

TEST_F(PropertiesDialogsQmlTest, CtrlFOpensFindAndReturnFindsAndWraps) {
  const auto first = add("holiday-1.jpg");
  add("notes.txt");
  const auto second = add("holiday-2.jpg");
  // Find goes through the rows shown, so the new downloads must be in the list before the search.
  host->controller().refresh();

  QTest::keyClick(host->window(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(exposed(Find));
  EXPECT_EQ(window(Find)->title(), "Find file");
  EXPECT_TRUE(item(Find, "search_file_name")->property("checked").toBool());
  EXPECT_FALSE(item(Find, "search_address")->property("checked").toBool());
  // The field has the keyboard: typing goes into it, Return runs the search.
  for (const char *c = "HOLIDAY"; *c; ++c)
    QTest::keyClick(window(Find), *c);
  // The names on the list are in lower case, so the hits below also show that case does not count
  // by default.
  EXPECT_EQ(host->properties_dialogs().find_view().find_text(), "HOLIDAY");
  QTest::keyClick(window(Find), Qt::Key_Return);
  // The first of the two in the order shown.
  const auto ids = host->controller().view_ids();
  // The list's sorting decides which of the two comes first, so the test looks it up instead of
  // assuming the order of adding. Dereferencing the result needs at least one of them in the list,
  // which the refresh above provides.
  const auto expected_first =
      *std::find_if(ids.begin(), ids.end(), [&](std::uint64_t id) { return id == first || id == second; });
  EXPECT_EQ(host->view().current_row(), static_cast<qint64>(expected_first));
  // A hit becomes the current row and also the only selected one.
  EXPECT_EQ(host->controller().selection(), std::vector<std::uint64_t>{expected_first});
  EXPECT_TRUE(item(Find, "status_text")->property("text").toString().startsWith("Found: holiday-"));

  // Find Next moves on, then comes round again; the main window's Find next does the same with the dialog
  // hidden.
  click(Find, "find_next_button");
  const qint64 other = host->view().current_row();
  // Together with the next check this leaves only the second holiday file: notes.txt was skipped.
  EXPECT_NE(other, static_cast<qint64>(expected_first));
  EXPECT_TRUE(other == static_cast<qint64>(first) || other == static_cast<qint64>(second));
  click(Find, "close_button");
  EXPECT_FALSE(window(Find)->isVisible());
  // The main window's F3 (its key table raises this callback).
  emit host->view().find_next();
  // With two matches the third search is back at the first: first, other, first.
  EXPECT_EQ(host->view().current_row(), static_cast<qint64>(expected_first));
  EXPECT_FALSE(window(Find)->isVisible());

  // Match case on: nothing has the upper-case name.
  emit host->view().open_find();
  ASSERT_TRUE(exposed(Find));
  // Opening empties the status line but keeps HOLIDAY in the field, and the search with Match case
  // on depends on that text.
  EXPECT_TRUE(item(Find, "status_text")->property("text").toString().isEmpty());
  click(Find, "match_case");
  EXPECT_TRUE(host->properties_dialogs().find_view().match_case());
  click(Find, "find_next_button");
  EXPECT_EQ(item(Find, "status_text")->property("text").toString(), "Not found");
  QTest::keyClick(window(Find), Qt::Key_Escape);
  EXPECT_FALSE(window(Find)->isVisible());
}

TEST_F(PropertiesDialogsQmlTest, ArabicTexts) {
  set_active_language("ar");
  eng::Settings s = eng::engine_settings(*engine);
  s.language = "ar";
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  // The setting was written straight into the engine, so the controller has to load it before the
  // dialogs are opened.
  host->controller().load_settings();
  emit host->view().open_columns_dialog();
  ASSERT_TRUE(exposed(Columns));
  EXPECT_EQ(window(Columns)->title().toStdString(), "الأعمدة");
  EXPECT_EQ(item(Columns, "ok_button")->property("text").toString().toStdString(), "موافق");
  emit host->view().open_find();
  ASSERT_TRUE(exposed(Find));
  EXPECT_EQ(window(Find)->title().toStdString(), "بحث عن ملف");
  // The active language is shared by the whole process and outlives this test's host. A failed
  // ASSERT leaves the test before this line; SetUp then sets English for the next test of this
  // fixture.
  set_active_language("en");
}

TEST_F(PropertiesDialogsQmlTest, CategoryFromTheSideBarTakesItsDownloadsAtOnce) {
  const auto id = add("lecture.webm");
  host->controller().refresh();
  // The side bar's "Add category…" opens the dialog empty.
  host->controller().openers().category({});
  ASSERT_TRUE(exposed(Category));
  EXPECT_EQ(window(Category)->title(), "Add category");
  QQuickItem *name = item(Category, "category_name");
  QQuickItem *folder = item(Category, "save_folder");
  EXPECT_TRUE(name->isEnabled());
  // The folder's placeholder follows the name as typed.
  name->forceActiveFocus();
  // Typed key by key, not set as a property, so that the placeholder is seen to follow the user's
  // own edits.
  for (const char *c = "Lectures"; *c; ++c)
    QTest::keyClick(window(Category), *c);
  EXPECT_EQ(folder->property("placeholderText").toString(), "automatic (Downloads/Lectures)");
  item(Category, "file_types")->forceActiveFocus();
  for (const char *c = "webm"; *c; ++c)
    QTest::keyClick(window(Category), *c);
  click(Category, "ok_button");
  EXPECT_FALSE(window(Category)->isVisible());
  // The download was added before the category existed. Its ending .webm matches the type just
  // typed, so OK has to sort the existing downloads again, not only later ones.
  EXPECT_EQ(eng::get_download_view(*engine, id)->category, "Lectures");

  // A refusal shows in the message line in the error colour; the dialog stays with what was typed.
  host->controller().openers().category({});
  ASSERT_TRUE(exposed(Category));
  // The dialog was opened empty again, so OK meets a blank name and refuses it.
  click(Category, "ok_button");
  EXPECT_TRUE(window(Category)->isVisible());
  EXPECT_EQ(item(Category, "error_text")->property("text").toString(), "Give the category a name");
  EXPECT_EQ(item(Category, "error_text")->property("color").value<QColor>(), QColor("#D23B32"));
  QTest::keyClick(window(Category), Qt::Key_Escape);
  EXPECT_FALSE(window(Category)->isVisible());

  // "General": its name cannot be edited and its title is the properties one.
  host->controller().openers().category("General");
  ASSERT_TRUE(exposed(Category));
  EXPECT_EQ(window(Category)->title(), "Category properties");
  EXPECT_FALSE(item(Category, "category_name")->isEnabled());
  // General lists no endings of its own: it takes what no other category claims, and the box says
  // so.
  EXPECT_EQ(item(Category, "file_types")->property("text").toString(), "(every other file type)");
}

TEST_F(PropertiesDialogsQmlTest, PropertiesEnableRulesAndLoginFieldsKeepTheirValues) {
  const auto id = add("notes.txt");
  host->controller().refresh();
  host->controller().openers().file_properties(id);
  ASSERT_TRUE(exposed(Properties));
  EXPECT_EQ(window(Properties)->title().toStdString(), "File Properties – notes.txt");
  EXPECT_GE(window(Properties)->width(), 600);
  // Unfinished: the address can be edited, Open cannot be pressed; no result, no login fields.
  EXPECT_TRUE(item(Properties, "address")->isEnabled());
  EXPECT_FALSE(item(Properties, "open_button")->isEnabled());
  EXPECT_EQ(maybe_item(Properties, "result_text"), nullptr);
  EXPECT_EQ(maybe_item(Properties, "login_user"), nullptr);
  EXPECT_EQ(item(Properties, "status_text")->property("text").toString(), "Paused");

  click(Properties, "use_login");
  EXPECT_TRUE(host->properties_dialogs().file_properties_view().use_login());
  // A fatal check, because the next line uses the item at once and a null pointer would crash the
  // whole test program.
  ASSERT_TRUE(maybe_item(Properties, "login_user"));
  item(Properties, "login_user")->forceActiveFocus();
  type(Properties, "bob");
  item(Properties, "login_password")->forceActiveFocus();
  type(Properties, "pw");
  EXPECT_EQ(item(Properties, "login_password")->property("echoMode").toInt(), 2); // TextInput.Password
  // Unticked: the fields go, their texts stay; ticked again: they come back with them.
  click(Properties, "use_login");
  EXPECT_FALSE(item(Properties, "use_login")->property("checked").toBool());
  EXPECT_EQ(maybe_item(Properties, "login_user"), nullptr);
  click(Properties, "use_login");
  EXPECT_TRUE(item(Properties, "use_login")->property("checked").toBool());
  ASSERT_TRUE(maybe_item(Properties, "login_user"));
  EXPECT_EQ(item(Properties, "login_user")->property("text").toString(), "bob");
  EXPECT_EQ(item(Properties, "login_password")->property("text").toString(), "pw");
  // Enter is OK: the login is stored.
  QTest::keyClick(window(Properties), Qt::Key_Return);
  EXPECT_FALSE(window(Properties)->isVisible());
  EXPECT_EQ(eng::get_download_view(*engine, id)->headers.auth,
            std::pair(std::string("bob"), std::string("pw")));

  // Reopened, Esc is Cancel: the description typed is not stored.
  host->controller().openers().file_properties(id);
  ASSERT_TRUE(exposed(Properties));
  item(Properties, "description")->forceActiveFocus();
  type(Properties, "abc");
  QTest::keyClick(window(Properties), Qt::Key_Escape);
  EXPECT_FALSE(window(Properties)->isVisible());
  // Still unset, not an empty text: Esc wrote nothing at all.
  EXPECT_FALSE(eng::get_download_view(*engine, id)->description);
}

TEST_F(PropertiesDialogsQmlTest, AFinishedDownloadMovedToAnotherFolderFromProperties) {
  const auto id = finished("report.pdf", "pdf bytes");
  // Kept now, because the engine's path changes with the move and the old place is checked
  // afterwards.
  const auto before = eng::get_download_view(*engine, id)->path;
  // The row menu's Properties of the current row.
  host->controller().change_selection(static_cast<qint64>(id), false, false);
  host->controller().openers().file_properties(id);
  ASSERT_TRUE(exposed(Properties));
  EXPECT_FALSE(item(Properties, "address")->isEnabled());
  EXPECT_TRUE(item(Properties, "open_button")->isEnabled());
  EXPECT_EQ(item(Properties, "result_text")->property("text").toString(),
            "Result: The file was downloaded successfully");
  EXPECT_EQ(item(Properties, "status_text")->property("color").value<QColor>(), QColor("#1F9D55"));

  // The test does not create the folder "moved", so the move itself has to.
  const auto to = dir / "moved" / "report.pdf";
  QQuickItem *path = item(Properties, "save_path");
  path->setProperty("text", QString::fromStdString(to.string()));
  // Setting text from code does not raise textEdited, which Qt Quick sends only for a user's
  // edits. It is raised by hand so that the view object takes over the new path, as the next line
  // checks.
  QMetaObject::invokeMethod(path, "textEdited");
  EXPECT_EQ(host->properties_dialogs().file_properties_view().save_path().toStdString(), to.string());
  // OK waits while a move it started runs.
  host->properties_dialogs().file_properties_view().write_busy(true);
  EXPECT_FALSE(item(Properties, "ok_button")->isEnabled());
  host->properties_dialogs().file_properties_view().write_busy(false);
  EXPECT_TRUE(item(Properties, "ok_button")->isEnabled());
  press_ok();
  EXPECT_FALSE(window(Properties)->isVisible())
      << host->properties_dialogs().file_properties_view().error_text().toStdString();
  EXPECT_FALSE(std::filesystem::exists(before));
  std::ifstream in(to);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "pdf bytes");
  // The list's row names the new folder.
  bool listed = false;
  // listed stays false both when the row is missing and when it still names the old folder, so one
  // check covers the two.
  for (const auto &row : host->view().rows()->rows())
    if (static_cast<std::uint64_t>(row.id) == id)
      listed = row.save_to.startsWith(QString::fromStdString(to.parent_path().string()));
  EXPECT_TRUE(listed);

  // A failed download: its error on the result line in the error colour.
  const auto failed = add("setup.exe");
  runs->set(failed, eng::fail("HTTP 404 Not Found"));
  eng::resume_download(engine, failed);
  ASSERT_TRUE(yorv::test::wait_until([&] {
    eng::engine_tick(engine);
    return eng::get_download_view(*engine, failed)->status == eng::DownloadStatus::Failed;
  }));
  // The same window is filled anew for another download, so nothing of the finished one may remain
  // in it.
  host->controller().openers().file_properties(failed);
  ASSERT_TRUE(exposed(Properties));
  EXPECT_EQ(item(Properties, "result_text")->property("text").toString(), "Result: HTTP 404 Not Found");
  EXPECT_EQ(item(Properties, "result_text")->property("color").value<QColor>(), QColor("#D23B32"));
  EXPECT_FALSE(item(Properties, "open_button")->isEnabled());
}

TEST_F(PropertiesDialogsQmlTest, SaveToTakesABareNameInPlaceAndRefusesARelativePath) {
  // Replaces the Save To text as a user does: every character selected, then the new text typed.
  const auto retype = [this](const std::string &text) {
    item(Properties, "save_path")->forceActiveFocus();
    QTest::keyClick(window(Properties), Qt::Key_A, Qt::ControlModifier);
    for (const char c : text)
      QTest::keyClick(window(Properties), c);
  };
  const auto done = finished("report.pdf", "pdf bytes");
  const auto folder = eng::get_download_view(*engine, done)->path.parent_path();
  host->controller().openers().file_properties(done);
  ASSERT_TRUE(exposed(Properties));
  retype("report-final.pdf");
  press_ok();
  EXPECT_FALSE(window(Properties)->isVisible())
      << host->properties_dialogs().file_properties_view().error_text().toStdString();
  // A bare name keeps the folder: only report.pdf at the end of the path becomes report-final.pdf.
  EXPECT_EQ(eng::get_download_view(*engine, done)->path, folder / "report-final.pdf");
  EXPECT_FALSE(std::filesystem::exists(folder / "report.pdf"));
  EXPECT_EQ(yorv::test::read_file(folder / "report-final.pdf"), "pdf bytes");

  // A relative path with a folder in it is refused; nothing is stored, the dialog keeps the text.
  const auto paused = add("notes.txt");
  host->controller().refresh();
  const auto before = eng::get_download_view(*engine, paused)->path;
  // None of these is a bare file name or starts with /: a folder and a name, a name behind "./",
  // and ".." alone.
  for (const char *relative : {"sub/notes.txt", "./notes2.txt", ".."}) {
    SCOPED_TRACE(relative);
    host->controller().openers().file_properties(paused);
    ASSERT_TRUE(exposed(Properties));
    item(Properties, "description")->forceActiveFocus();
    // A second field is changed along with the path, to show that a refused path holds back the
    // description too.
    type(Properties, "kept");
    retype(relative);
    press_ok();
    EXPECT_TRUE(window(Properties)->isVisible());
    EXPECT_EQ(item(Properties, "error_text")->property("text").toString(),
              "Could not change where it is saved: type a file name, or the full path starting with /");
    EXPECT_EQ(item(Properties, "save_path")->property("text").toString().toStdString(), relative);
    EXPECT_EQ(eng::get_download_view(*engine, paused)->path, before);
    EXPECT_FALSE(eng::get_download_view(*engine, paused)->description);
    // Esc drops the typed texts, so the next value starts from a dialog filled from the stored
    // download.
    QTest::keyClick(window(Properties), Qt::Key_Escape);
    EXPECT_FALSE(window(Properties)->isVisible());
  }

  // A bare name for an unfinished download, then a full path to another folder.
  host->controller().openers().file_properties(paused);
  ASSERT_TRUE(exposed(Properties));
  retype("notes-renamed.txt");
  QTest::keyClick(window(Properties), Qt::Key_Return);
  // Enter does not go through press_ok, so the wait for the move is repeated here.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !host->properties_dialogs().file_properties_view().busy(); }));
  EXPECT_FALSE(window(Properties)->isVisible())
      << host->properties_dialogs().file_properties_view().error_text().toStdString();
  // Only the stored path is compared: the test put no file on disk for this paused download.
  EXPECT_EQ(eng::get_download_view(*engine, paused)->path, before.parent_path() / "notes-renamed.txt");
  const auto elsewhere = dir / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  host->controller().openers().file_properties(paused);
  ASSERT_TRUE(exposed(Properties));
  // A full path carries both parts, so the folder and the file name change in one step.
  retype((elsewhere / "notes-moved.txt").string());
  press_ok();
  EXPECT_FALSE(window(Properties)->isVisible())
      << host->properties_dialogs().file_properties_view().error_text().toStdString();
  EXPECT_EQ(eng::get_download_view(*engine, paused)->path, elsewhere / "notes-moved.txt");
}

TEST_F(PropertiesDialogsQmlTest, PropertiesStatusFollowsTheDownloadWhileOpen) {
  const auto id = add("live.bin");
  host->controller().refresh();
  host->controller().openers().file_properties(id);
  ASSERT_TRUE(exposed(Properties));
  EXPECT_EQ(item(Properties, "status_text")->property("text").toString(), "Paused");
  item(Properties, "description")->forceActiveFocus();
  type(Properties, "typed");
  // It finishes while the dialog is open: the next housekeeping tick shows it, the typed text stays.
  runs->set(id, {});
  eng::resume_download(engine, id);
  ASSERT_TRUE(yorv::test::wait_until([&] {
    eng::engine_tick(engine);
    return eng::get_download_view(*engine, id)->status == eng::DownloadStatus::Completed;
  }));
  // Called directly, so the test need not wait for a timer. The ticks above moved the engine on;
  // this one brings the open dialog up to date.
  host->controller().housekeeping_tick();
  EXPECT_EQ(item(Properties, "status_text")->property("text").toString().toStdString(), "Complete");
  ASSERT_TRUE(maybe_item(Properties, "result_text"));
  EXPECT_EQ(item(Properties, "result_text")->property("text").toString(),
            "Result: The file was downloaded successfully");
  // The update may rewrite the status and the result but not a field the user is editing.
  EXPECT_EQ(item(Properties, "description")->property("text").toString(), "typed");
  QTest::keyClick(window(Properties), Qt::Key_Escape);
  EXPECT_FALSE(window(Properties)->isVisible());
}

// The texts the controllers wrote into the open dialogs (File Properties' type, state, result and refusal,
// Find's status, the category's refusal) follow View > Language and go back with it; what was typed stays.
TEST_F(PropertiesDialogsQmlTest, ALanguageSwitchRewritesTheTextsTheDialogsWereGiven) {
  const auto done = finished("report.pdf", "pdf bytes");
  host->controller().openers().file_properties(done);
  ASSERT_TRUE(exposed(Properties));
  item(Properties, "save_path")->forceActiveFocus();
  QTest::keyClick(window(Properties), Qt::Key_A, Qt::ControlModifier);
  // A relative path with a folder in it is refused, which puts the error text into the dialog that
  // the switch must translate.
  type(Properties, "sub/report.pdf");
  press_ok();
  ASSERT_TRUE(window(Properties)->isVisible());
  emit host->view().open_find();
  ASSERT_TRUE(exposed(Find));
  type(Find, "nothing like it");
  click(Find, "find_next_button");
  host->controller().openers().category({});
  ASSERT_TRUE(exposed(Category));
  // A blank name is refused, which fills the category's message line.
  click(Category, "ok_button");
  ASSERT_TRUE(window(Category)->isVisible());

  // The lambdas below hold this by reference, so it has to stay alive as long as the table does.
  const std::string category = eng::get_download_view(*engine, done)->category;
  const auto text = [&](Window w, const char *name) {
    return item(w, name)->property("text").toString().toStdString();
  };
  // Each entry has a label, a reader of the text on show and a maker of the text expected. The
  // expected one is a function because tr answers in the language active when it is called; a
  // string made here would stay English.
  const LanguageText texts[] = {
      {"the type", [&] { return text(Properties, "type_text"); },
       [&] { return tr_fmt("{} file  ·  {}", "PDF", tr(category)); }},
      {"the state", [&] { return text(Properties, "status_text"); }, [] { return tr("Complete"); }},
      {"the result",
       [&] { return host->properties_dialogs().file_properties_view().result_text().toStdString(); },
       [] { return tr("The file was downloaded successfully"); }},
      {"the refusal", [&] { return text(Properties, "error_text"); },
       [] {
         // The reason is a translated text set inside another, so both the frame and the reason
         // have to change with the language.
         return tr_fmt("Could not change where it is saved: {}",
                       tr("type a file name, or the full path starting with /"));
       }},
      {"Find's status", [&] { return text(Find, "status_text"); }, [] { return tr("Not found"); }},
      {"the category's refusal", [&] { return text(Category, "error_text"); },
       [] { return tr("Give the category a name"); }},
  };
  expect_texts_follow_the_language(texts, [&] {
    EXPECT_EQ(text(Properties, "save_path"), "sub/report.pdf");
    EXPECT_EQ(text(Find, "find_text"), "nothing like it");
  });
}

TEST_F(PropertiesDialogsQmlTest, FindOpensWithItsLastTextSelected) {
  emit host->view().open_find();
  ASSERT_TRUE(exposed(Find));
  type(Find, "first");
  QTest::keyClick(window(Find), Qt::Key_Escape);
  EXPECT_FALSE(window(Find)->isVisible());
  emit host->view().open_find();
  ASSERT_TRUE(exposed(Find));
  EXPECT_EQ(item(Find, "find_text")->property("selectedText").toString(), "first");
  // The selection is replaced by the first key. Without it the field would end up holding both
  // words.
  type(Find, "second");
  EXPECT_EQ(host->properties_dialogs().find_view().find_text(), "second");
}

TEST_F(PropertiesDialogsQmlTest, CategoryPlaceholderShowsTheNameAsTyped) {
  host->controller().openers().category({});
  ASSERT_TRUE(exposed(Category));
  item(Category, "category_name")->forceActiveFocus();
  // In a JavaScript replace, $&, $$ and $' in the replacement text have a special meaning: $$
  // would shrink to a single $ and $& would turn into the matched part. The name has to reach the
  // placeholder unchanged.
  type(Category, "A$&B$$C$'");
  EXPECT_EQ(item(Category, "save_folder")->property("placeholderText").toString(),
            "automatic (Downloads/A$&B$$C$')");
  QTest::keyClick(window(Category), Qt::Key_Escape);
}

TEST_F(PropertiesDialogsQmlTest, ArabicSaveToCaptionOfProperties) {
  set_active_language("ar");
  eng::Settings s = eng::engine_settings(*engine);
  s.language = "ar";
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  host->controller().load_settings();
  const auto id = add("notes.txt");
  host->controller().refresh();
  host->controller().openers().file_properties(id);
  ASSERT_TRUE(exposed(Properties));
  // Every text shown in the window: the caption is among them, the old wording is not.
  QStringList texts;
  // A std::function, because the lambda calls itself by name for the children.
  std::function<void(QQuickItem *)> walk = [&](QQuickItem *it) {
    const QVariant text = it->property("text");
    // An item without a text property gives an invalid value and is passed over. isVisible also
    // takes hidden parents into account, so texts in a hidden part are left out.
    if (text.isValid() && it->isVisible())
      texts.push_back(text.toString());
    for (QQuickItem *child : it->childItems())
      walk(child);
  };
  walk(window(Properties)->contentItem());
  EXPECT_TRUE(texts.contains(QString::fromUtf8("الحفظ في"))) << texts.join(" | ").toStdString();
  // contains compares whole entries. That matters here, because the old wording is also the tail
  // of the new caption, and a search within the texts would find it there.
  EXPECT_FALSE(texts.contains(QString::fromUtf8("حفظ في")));
  set_active_language("en");
}
