// The main window's markup over its view object, offscreen: keys, bound values, geometry and
// clicks, with no QML warning.

#include "main_window_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QQuickItem>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "add_ops.h"
#include "dialog_window.h"
#include "hosted_windows.h"
#include "offscreen_app.h"
#include "runtime.h"
#include "settings_ops.h"
#include "test_processes.h"
#include "test_support.h"

using namespace yorv::app;
namespace eng = yorv::engine;

namespace {

using yorv::app::test::application;
using yorv::app::test::find_visual;
using yorv::app::test::warnings;

class MainWindowQmlTest : public yorv::app::test::HostedWindows {
protected:
  void SetUp() override {
    // Hover as on a desktop (the offscreen platform has it off).
    qputenv("QT_QUICK_CONTROLS_HOVER_ENABLED", "1");
    // A screen that holds the window at its full size (a smaller one cuts the window to it).
    yorv::app::test::use_offscreen_screen(QSize(1920, 1200));
    ASSERT_NO_FATAL_FAILURE(start_host("main-window-qml"));
    window()->resize(1240, 760);
    window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
  }

  QQuickWindow *window() { return host->window(); }
  void type_text(const char *text) {
    for (const char *c = text; *c; ++c)
      QTest::keyClick(window(), *c);
  }
  QQuickItem *item(const char *name) {
    auto *found = window()->findChild<QQuickItem *>(name);
    EXPECT_TRUE(found) << name;
    return found;
  }
  // The menu bar's title of a menu.
  QQuickItem *menu_bar_item(const QString &text) {
    return shown(window()->contentItem(), "QQuickMenuBarItem", text);
  }
  // An entry of an open menu, by its text, in whichever of the program's windows shows it.
  static QQuickItem *shown_menu_item(const QString &text) {
    for (QWindow *top : QGuiApplication::topLevelWindows()) {
      auto *quick = qobject_cast<QQuickWindow *>(top);
      if (!quick || !quick->isVisible())
        continue;
      if (QQuickItem *found = shown(quick->contentItem(), "QQuickMenuItem", text))
        return found;
    }
    return nullptr;
  }
  // A click in the middle of an item, in its own window.
  static void click_item(QQuickItem *at) {
    QTest::mouseClick(at->window(), Qt::LeftButton, Qt::NoModifier,
                      at->mapToScene(QPointF(at->width() / 2, at->height() / 2)).toPoint());
  }
  // A visible item of a class with a text under `at`.
  static QQuickItem *shown(QQuickItem *at, const char *type, const QString &text) {
    if (!at->isVisible())
      return nullptr;
    if (at->inherits(type) && at->property("text").toString() == text && at->width() > 0)
      return at;
    for (QQuickItem *child : at->childItems())
      if (QQuickItem *found = shown(child, type, text))
        return found;
    return nullptr;
  }
};

// "When all downloads finish: Shut down", then a small file from a local server that starts and ends
// between two ticks of the engine: the countdown opens and, at its end, the power action runs (a
// recorder here, never the machine's).
TEST_F(MainWindowQmlTest, WhenAllDoneShutsDownAfterASmallFile) {
  std::vector<std::pair<eng::AfterDoneAction, bool>> power;
  host->small_dialogs().replace_power_action(
      [&](eng::AfterDoneAction a, bool force) { power.emplace_back(a, force); });
  std::filesystem::create_directories(dir / "web");
  yorv::test::write_file(dir / "web/small.bin", std::string(2048, 's'));
  yorv::test::FaultServer web(dir / "web");
  auto s = eng::engine_settings(*engine);
  s.download_dir = dir / "saved";
  s.category_folders = false;
  s.show_complete_dialog = false;
  s.show_progress_window = false;
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  emit host->view().set_after_done(1);
  eng::engine_tick(engine);
  host->controller().housekeeping_tick();
  eng::NewDownloadRequest r;
  r.url = web.url("/small.bin");
  const auto id = eng::add_downloads(engine, std::move(r));
  ASSERT_TRUE(yorv::test::wait_until(
      [&] { return eng::get_download_view(*engine, id)->status == eng::DownloadStatus::Completed; }));
  eng::engine_tick(engine);
  host->controller().housekeeping_tick();
  CountdownView &countdown = host->small_dialogs().countdown_view();
  ASSERT_TRUE(countdown.shown());
  EXPECT_EQ(countdown.action_text(), "shut down the computer");
  EXPECT_EQ(host->view().after_done_index(), 0);
  for (int tick = 0; tick < CountdownController::seconds && power.empty(); ++tick)
    host->small_dialogs().countdown_tick();
  ASSERT_EQ(power.size(), 1u);
  EXPECT_EQ(power[0].first, eng::AfterDoneAction::Shutdown);
  EXPECT_FALSE(countdown.shown());
}

// The window's key table: which key raises which callback, and which keys pass.
TEST_F(MainWindowQmlTest, KeyTable) {
  const auto id = add("key.zip");
  host->controller().refresh();
  MainWindow &v = host->view();
  struct Row {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool with_current;
    const char *signal; // empty: no callback
  };
  const Row rows[] = {
      {"ctrl+a", Qt::Key_A, Qt::ControlModifier, false, SIGNAL(select_all())},
      {"ctrl+shift+a", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, false, SIGNAL(select_all())},
      {"delete without a current row", Qt::Key_Delete, Qt::NoModifier, false, nullptr},
      {"delete", Qt::Key_Delete, Qt::ShiftModifier, true, SIGNAL(delete_selected(qint64))},
      {"down", Qt::Key_Down, Qt::NoModifier, false, SIGNAL(move_current(int, bool, bool))},
      {"end", Qt::Key_End, Qt::NoModifier, false, SIGNAL(move_current(int, bool, bool))},
      {"space without a current row", Qt::Key_Space, Qt::NoModifier, false, nullptr},
      {"space", Qt::Key_Space, Qt::NoModifier, true, SIGNAL(toggle_current_selection())},
      {"return", Qt::Key_Return, Qt::NoModifier, true, SIGNAL(row_double_clicked(qint64))},
      {"f3", Qt::Key_F3, Qt::ShiftModifier, false, SIGNAL(find_next())},
      {"ctrl+f", Qt::Key_F, Qt::ControlModifier, false, SIGNAL(open_find())},
      {"f alone", Qt::Key_F, Qt::NoModifier, false, nullptr},
      {"ctrl+n", Qt::Key_N, Qt::ControlModifier, false, SIGNAL(add_download())},
      {"ctrl+b", Qt::Key_B, Qt::ControlModifier, false, SIGNAL(add_batch_clicked())},
  };
  const char *all[] = {SIGNAL(select_all()),
                       SIGNAL(delete_selected(qint64)),
                       SIGNAL(move_current(int, bool, bool)),
                       SIGNAL(toggle_current_selection()),
                       SIGNAL(row_double_clicked(qint64)),
                       SIGNAL(find_next()),
                       SIGNAL(open_find()),
                       SIGNAL(add_download()),
                       SIGNAL(add_batch_clicked())};
  // Only the signals count here: the controller would answer some keys with questions.
  QObject::disconnect(&v, nullptr, &host->controller(), nullptr);
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    v.write_current_row(r.with_current ? static_cast<qint64>(id) : -1);
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const char *s : all)
      spies.push_back(std::make_unique<QSignalSpy>(&v, s));
    item("key_scope")->forceActiveFocus();
    QTest::keyClick(window(), r.key, r.mods);
    for (std::size_t i = 0; i < spies.size(); ++i) {
      const bool expected = r.signal && qstrcmp(all[i], r.signal) == 0;
      EXPECT_EQ(spies[i]->count(), expected ? 1 : 0) << all[i];
    }
  }
  // Steps and flags of the moves.
  QSignalSpy moves(&v, &MainWindow::move_current);
  QTest::keyClick(window(), Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(window(), Qt::Key_Up, Qt::ControlModifier);
  ASSERT_EQ(moves.count(), 2);
  EXPECT_EQ(moves[0], (QVariantList{-2, true, true}));
  EXPECT_EQ(moves[1], (QVariantList{-1, true, false}));
}

// Keys typed into the filter box and the paste box stay there.
TEST_F(MainWindowQmlTest, TextBoxesKeepTheirKeys) {
  const auto id = add("text.zip");
  host->controller().refresh();
  MainWindow &v = host->view();
  QObject::disconnect(&v, nullptr, &host->controller(), nullptr);
  v.write_current_row(static_cast<qint64>(id));
  QSignalSpy opened(&v, &MainWindow::row_double_clicked);
  QSignalSpy removed(&v, &MainWindow::delete_selected);
  QSignalSpy all(&v, &MainWindow::select_all);
  QSignalSpy edited(&v, &MainWindow::filter_edited);
  QSignalSpy submitted(&v, &MainWindow::paste_box_submitted);
  auto *filter = item("filter_box")->property("input_item").value<QQuickItem *>();
  filter->forceActiveFocus();
  type_text("te");
  for (auto key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Delete})
    QTest::keyClick(window(), key);
  QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(opened.count(), 0);
  EXPECT_EQ(removed.count(), 0);
  EXPECT_EQ(all.count(), 0);
  EXPECT_GE(edited.count(), 2);
  EXPECT_EQ(v.filter_text(), "te "); // the space went into the box

  auto *link = item("link_input")->property("input_item").value<QQuickItem *>();
  link->forceActiveFocus();
  QTest::keyClick(window(), Qt::Key_Return); // empty: nothing
  type_text("http://127.0.0.1:9/x.zip");
  QTest::keyClick(window(), Qt::Key_Return);
  ASSERT_EQ(submitted.count(), 1);
  EXPECT_EQ(submitted[0][0].toString(), "http://127.0.0.1:9/x.zip");
  EXPECT_EQ(link->property("text").toString(), "");
  EXPECT_EQ(opened.count(), 0);
}

// Tab or Shift+Tab into the filter box or the paste box selects what it holds, so typing replaces it; a
// click places the caret and typing adds there.
TEST_F(MainWindowQmlTest, TabIntoAHeaderBoxSelectsItsText) {
  for (const char *name : {"filter_box", "link_input"}) {
    SCOPED_TRACE(name);
    QQuickItem *box = item(name);
    auto *input = box->property("input_item").value<QQuickItem *>();
    ASSERT_TRUE(input);
    for (const bool backwards : {false, true}) {
      SCOPED_TRACE(backwards);
      input->forceActiveFocus(Qt::MouseFocusReason);
      QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
      type_text("old");
      ASSERT_EQ(box->property("text").toString(), "old");
      // From the item before it in the chain (after it, backwards), by the key.
      QQuickItem *from = input->nextItemInFocusChain(backwards);
      ASSERT_TRUE(from && from != input);
      from->forceActiveFocus(Qt::MouseFocusReason);
      if (backwards)
        QTest::keyClick(window(), Qt::Key_Backtab, Qt::ShiftModifier);
      else
        QTest::keyClick(window(), Qt::Key_Tab);
      ASSERT_TRUE(input->hasActiveFocus());
      type_text("new");
      EXPECT_EQ(box->property("text").toString().toStdString(), "new");
    }
    // A click past the end of the text: the caret goes there.
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier,
                      input->mapToScene(QPointF(input->width() - 10, input->height() / 2)).toPoint());
    ASSERT_TRUE(input->hasActiveFocus());
    type_text("er");
    EXPECT_EQ(box->property("text").toString().toStdString(), "newer");
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_Backspace);
  }
  EXPECT_EQ(host->view().filter_text(), "");
}

// A click on a row gives the list the keyboard, from the filter box and from the paste box, and the
// list shows that it has it; choosing a theme or a language in the View menu leaves it there.
TEST_F(MainWindowQmlTest, RowClickGivesTheListTheKeyboard) {
  const auto first = add("first.zip");
  add("second.zip");
  host->controller().refresh();
  QTest::qWait(20);
  MainWindow &v = host->view();
  QQuickItem *list = item("rows");
  QQuickItem *frame = item("list_frame");
  auto *name = find_visual(list, "name_cell");
  ASSERT_TRUE(name && frame);
  const QColor unfocused = frame->property("border").value<QObject *>()->property("color").value<QColor>();
  auto click_row = [&] {
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier,
                      name->mapToScene(QPointF(10, name->height() / 2)).toPoint());
  };
  auto list_has_keys = [&] {
    QQuickItem *focused = window()->activeFocusItem();
    return focused && !focused->inherits("QQuickTextInput");
  };
  struct Start {
    const char *name;
    const char *box;
  };
  for (const Start &start : {Start{"filter box", "filter_box"}, Start{"paste box", "link_input"}}) {
    SCOPED_TRACE(start.name);
    auto *box = item(start.box);
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier,
                      box->mapToScene(QPointF(40, box->height() / 2)).toPoint());
    ASSERT_TRUE(box->property("input_item").value<QQuickItem *>()->hasActiveFocus());
    EXPECT_EQ(frame->property("border").value<QObject *>()->property("color").value<QColor>(), unfocused);
    click_row();
    EXPECT_TRUE(list_has_keys());
    EXPECT_NE(frame->property("border").value<QObject *>()->property("color").value<QColor>(), unfocused);
    QObject::disconnect(&v, &MainWindow::delete_selected, nullptr, nullptr); // no question
    QSignalSpy all(&v, &MainWindow::select_all);
    QSignalSpy moved(&v, &MainWindow::move_current);
    QSignalSpy removed(&v, &MainWindow::delete_selected);
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_Down);
    QTest::keyClick(window(), Qt::Key_Delete);
    EXPECT_EQ(all.count(), 1);
    EXPECT_EQ(moved.count(), 1);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][0].toLongLong(), v.current_row());
    EXPECT_TRUE(box->property("text").toString().isEmpty());
  }
  EXPECT_EQ(v.current_row(), static_cast<qint64>(first));

  // View > Theme > Dark and View > Language > العربية, chosen with the mouse.
  auto choose = [&](const QString &submenu, const QString &entry) {
    QQuickItem *title = menu_bar_item("View");
    ASSERT_TRUE(title);
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier,
                      title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint());
    QQuickItem *sub = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sub = shown_menu_item(submenu)) != nullptr; }, 2000));
    click_item(sub);
    QQuickItem *choice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (choice = shown_menu_item(entry)) != nullptr; }, 2000));
    click_item(choice);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown_menu_item(entry) == nullptr; }, 2000));
  };
  click_row();
  ASSERT_TRUE(list_has_keys());
  ASSERT_NO_FATAL_FAILURE(choose("Theme", "Dark"));
  EXPECT_EQ(v.theme(), 1);
  EXPECT_TRUE(list_has_keys());
  QSignalSpy all(&v, &MainWindow::select_all);
  QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(all.count(), 1);
  ASSERT_NO_FATAL_FAILURE(choose("Language", QString::fromUtf8("العربية")));
  EXPECT_EQ(v.language(), "ar");
  EXPECT_TRUE(list_has_keys());
  QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(all.count(), 2);
  EXPECT_TRUE(item("filter_box")->property("text").toString().isEmpty());
}

// The menu bar: a disabled entry looks disabled, a title clicked after Esc closed a menu opens its
// menu, and every entry of a menu is wide enough for its text.
TEST_F(MainWindowQmlTest, MenuBarEntries) {
  MainWindow &v = host->view();
  QObject::disconnect(&v, nullptr, &host->controller(), nullptr);
  v.write_current_row(-1);
  item("key_scope")->forceActiveFocus();
  auto open = [&](const QString &title) {
    QQuickItem *at = menu_bar_item(title);
    ASSERT_TRUE(at) << title.toStdString();
    // The pointer comes over the title from beside the bar as a user's would, then clicks.
    const QPoint centre = at->mapToScene(QPointF(at->width() / 2, at->height() / 2)).toPoint();
    QTest::mouseMove(window(), QPoint(window()->width() - 20, centre.y()));
    QTest::mouseMove(window(), centre);
    ASSERT_TRUE(QTest::qWaitFor([&] { return at->property("hovered").toBool(); }, 2000));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre);
  };
  auto menu = [&](const char *name) { return window()->findChild<QObject *>(name); };
  auto shown = [&](const char *name) {
    return QTest::qWaitFor([&] { return menu(name)->property("opened").toBool(); }, 2000);
  };
  auto closed = [&](const char *name) {
    return QTest::qWaitFor([&] { return !menu(name)->property("visible").toBool(); }, 2000);
  };

  ASSERT_NO_FATAL_FAILURE(open("File"));
  ASSERT_TRUE(shown("file_menu"));
  QQuickItem *remove = shown_menu_item("Remove");
  QQuickItem *select_all = shown_menu_item("Select all   Ctrl+A");
  ASSERT_TRUE(remove && select_all);
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_TRUE(select_all->isEnabled());
  auto drawn = [](QQuickItem *entry) {
    auto *label = entry->property("contentItem").value<QQuickItem *>();
    QColor c = label->property("color").value<QColor>();
    c.setAlphaF(c.alphaF() * label->opacity() * entry->opacity());
    return c;
  };
  EXPECT_NE(drawn(remove), drawn(select_all));

  // Esc closes the menu and leaves the keyboard where it was; the next click on a title opens that
  // title's menu, its own title too.
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(closed("file_menu"));
  QTest::qWait(20);
  EXPECT_EQ(window()->activeFocusItem(), item("key_scope"));
  ASSERT_NO_FATAL_FAILURE(open("File"));
  EXPECT_TRUE(shown("file_menu"));
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(closed("file_menu"));
  ASSERT_NO_FATAL_FAILURE(open("Tasks"));
  ASSERT_TRUE(shown("tasks_menu"));
  for (const char *text :
       {"Add new download…", "Add torrent file…", "Add batch download…", "Add batch download from clipboard",
        "Run site grabber…", "Open download folder"}) {
    QQuickItem *entry = shown_menu_item(QString::fromUtf8(text));
    ASSERT_TRUE(entry) << text;
    EXPECT_LE(entry->implicitWidth(), entry->width()) << text;
  }
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(closed("tasks_menu"));
  ASSERT_NO_FATAL_FAILURE(open("Tasks"));
  EXPECT_TRUE(shown("tasks_menu"));
  // A click on the open menu's title closes it.
  ASSERT_NO_FATAL_FAILURE(open("Tasks"));
  EXPECT_TRUE(closed("tasks_menu"));
}

// The start's later raises put the main window on top and keep it there a moment: with a menu of the
// bar open, the person is at work in the window, and a raise would cover the menu.
TEST_F(MainWindowQmlTest, TheStartsLaterRaiseLeavesAnOpenMenuAbove) {
  MainWindow &v = host->view();
  window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  QQuickItem *tasks = menu_bar_item("Tasks");
  ASSERT_TRUE(tasks);
  QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier,
                    tasks->mapToScene(QPointF(tasks->width() / 2, tasks->height() / 2)).toPoint());
  QQuickItem *entry = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (entry = shown_menu_item("Run site grabber…")) != nullptr; }, 2000));
  ASSERT_NE(entry->window(), window());
  host->raise_again_at_start();
  EXPECT_FALSE(v.stay_on_top()) << "the main window was raised over the open menu";
  EXPECT_TRUE(entry->window()->isVisible());
  // Once the menu is closed the raise comes.
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !entry->window()->isVisible(); }, 2000));
  host->raise_again_at_start();
  EXPECT_TRUE(v.stay_on_top());
}

// Each menu of the bar and each sub-menu is a popup window of its own (one the window manager keeps
// above every window, the dialogs too), placed at its title or entry and kept on the screen. The
// main window keeps the keyboard: arrows, Right and Left between menus and sub-menus, Enter, Esc; a
// press outside or another window taking the keyboard closes the menus.
TEST_F(MainWindowQmlTest, MenusAreWindowsOfTheirOwn) {
  MainWindow &v = host->view();
  QObject::disconnect(&v, nullptr, &host->controller(), nullptr);
  QSignalSpy languages(&v, &MainWindow::set_language);
  window()->setPosition(100, 100);
  QTest::qWait(20);
  // A dialog over the main window, where the View menu opens.
  QQuickWindow dialog;
  dialog.setTransientParent(window());
  dialog.setGeometry(200, 150, 500, 400);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  item("key_scope")->forceActiveFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window()->activeFocusItem() == item("key_scope"); }, 2000));

  auto opened = [&](const char *name) {
    return window()->findChild<QObject *>(name)->property("visible").toBool();
  };
  // A menu shown, and the keyboard in the main window (the offscreen platform gives a shown popup the
  // keyboard, and the menu hands it back).
  auto wait_shown = [&](const QString &text) {
    QQuickItem *found = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return (found = shown_menu_item(text)) != nullptr && QGuiApplication::focusWindow() == window();
        },
        2000))
        << text.toStdString();
    return found;
  };
  auto none_open = [&] {
    return QTest::qWaitFor(
        [&] {
          for (const char *name : {"tasks_menu", "file_menu", "downloads_menu", "view_menu", "help_menu"})
            if (opened(name))
              return false;
          return shown_menu_item("English") == nullptr;
        },
        2000);
  };
  auto key = [&](Qt::Key k) { QTest::keyClick(window(), k); };
  QQuickItem *view_title = menu_bar_item("View");
  ASSERT_TRUE(view_title);
  auto open_view = [&] {
    QTest::mouseClick(
        window(), Qt::LeftButton, Qt::NoModifier,
        view_title->mapToScene(QPointF(view_title->width() / 2, view_title->height() / 2)).toPoint());
  };

  // By the keyboard: the fifth entry, Right into its sub-menu, Down, Enter.
  open_view();
  QQuickItem *first = wait_shown("Show categories");
  ASSERT_TRUE(first);
  QQuickWindow *menu = first->window();
  ASSERT_NE(menu, window());
  EXPECT_EQ(menu->type(), Qt::Popup);
  EXPECT_EQ(menu->transientParent(), window());
  EXPECT_EQ(menu->position(), view_title->mapToGlobal(QPointF(0, view_title->height())).toPoint());
  for (int i = 0; i < 5; ++i)
    key(Qt::Key_Down);
  key(Qt::Key_Right);
  QQuickItem *arabic = wait_shown(QString::fromUtf8("العربية"));
  ASSERT_TRUE(arabic);
  QQuickWindow *sub = arabic->window();
  ASSERT_NE(sub, window());
  ASSERT_NE(sub, menu);
  EXPECT_EQ(sub->type(), Qt::Popup);
  QQuickItem *language = shown_menu_item("Language");
  ASSERT_TRUE(language);
  // Beside the Language entry, to its right, above the dialog.
  EXPECT_EQ(sub->x(), menu->x() + menu->width() - 1); // the two frames share their border
  EXPECT_EQ(sub->y(), static_cast<int>(language->mapToGlobal(QPointF(0, 0)).y()));
  EXPECT_TRUE(sub->geometry().intersects(dialog.geometry()));
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  ASSERT_TRUE(none_open());
  ASSERT_EQ(languages.count(), 1);
  EXPECT_EQ(languages[0][0].toString(), "ar");
  EXPECT_FALSE(menu->isVisible());
  EXPECT_FALSE(sub->isVisible());
  EXPECT_EQ(window()->activeFocusItem(), item("key_scope"));

  // By the mouse: the pointer on Language opens its sub-menu; Esc closes the sub-menu, then the menu.
  open_view();
  ASSERT_TRUE(wait_shown("Show categories"));
  language = shown_menu_item("Language");
  QTest::mouseMove(language->window(), language->mapToScene(QPointF(30, 13)).toPoint());
  ASSERT_TRUE(wait_shown("English"));
  key(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_menu_item("English") == nullptr; }, 2000));
  EXPECT_TRUE(opened("view_menu"));
  key(Qt::Key_Escape);
  ASSERT_TRUE(none_open());
  EXPECT_EQ(window()->activeFocusItem(), item("key_scope"));

  // Right on an entry without a sub-menu goes to the next menu of the bar, Left back; Left in a
  // sub-menu closes it only.
  open_view();
  ASSERT_TRUE(wait_shown("Show categories"));
  key(Qt::Key_Down);
  key(Qt::Key_Right);
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened("help_menu") && !opened("view_menu"); }, 2000));
  key(Qt::Key_Left);
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened("view_menu") && !opened("help_menu"); }, 2000));
  key(Qt::Key_Down);
  key(Qt::Key_Right);
  ASSERT_TRUE(wait_shown("File name"));
  key(Qt::Key_Left);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_menu_item("File name") == nullptr; }, 2000));
  EXPECT_TRUE(opened("view_menu"));

  // A press elsewhere in the main window closes the menus and does nothing else.
  QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(window()->width() / 2, window()->height() / 2));
  ASSERT_TRUE(none_open());

  // Another window taking the keyboard closes them.
  open_view();
  ASSERT_TRUE(wait_shown("Show categories"));
  dialog.requestActivate();
  ASSERT_TRUE(none_open());
  window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));

  EXPECT_EQ(languages.count(), 1);
}

// A sub-menu of the bar taller than the screen fits in it and scrolls: End reaches its last entry,
// which Enter chooses.
TEST_F(MainWindowQmlTest, ATallMenuOfTheBarReachesItsLastEntry) {
  MainWindow &v = host->view();
  QObject::disconnect(&v, nullptr, &host->controller(), nullptr);
  std::vector<yorv::ui::QueueListRow> queues;
  for (int i = 1; i <= 50; ++i)
    queues.push_back({QString("Queue %1").arg(i), 0, i, false});
  v.queues()->set_rows(queues);
  QSignalSpy started(&v, &MainWindow::queue_start);
  window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  QQuickItem *downloads = menu_bar_item("Downloads");
  ASSERT_TRUE(downloads);
  click_item(downloads);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_menu_item("Resume all") != nullptr; }, 2000));
  for (int i = 0; i < 6; ++i)
    QTest::keyClick(window(), Qt::Key_Down);
  QTest::keyClick(window(), Qt::Key_Right);
  QQuickItem *first = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (first = shown_menu_item("Queue 1")) != nullptr; }, 2000));
  QQuickWindow *sub = first->window();
  const QRect screen = sub->screen()->availableGeometry();
  EXPECT_EQ(sub->height(), screen.height());
  EXPECT_TRUE(screen.contains(sub->geometry())) << sub->y();
  QQuickItem *last = shown_menu_item("Queue 50");
  QQuickItem *body = find_visual(sub->contentItem(), "body");
  ASSERT_TRUE(last && body);
  auto shown_whole = [&] {
    const QRectF at = last->mapRectToItem(body, QRectF(0, 0, last->width(), last->height()));
    return at.top() >= 0 && at.bottom() <= body->height();
  };
  EXPECT_FALSE(shown_whole());
  QTest::keyClick(window(), Qt::Key_End);
  EXPECT_TRUE(last->property("highlighted").toBool());
  EXPECT_TRUE(shown_whole());
  QTest::keyClick(window(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sub->isVisible(); }, 2000));
  ASSERT_EQ(started.count(), 1);
  EXPECT_EQ(started[0][0].toLongLong(), 50);
}

// The window is never narrower than its content: every toolbar button stays inside it, with large
// buttons (1180 px) and small ones (900 px, the least).
TEST_F(MainWindowQmlTest, MinimumWidthKeepsEveryToolbarButton) {
  MainWindow &v = host->view();
  const char *buttons[] = {"tb_add",     "tb_torrent",    "tb_batch",      "tb_resume",  "tb_stop",
                           "tb_stopall", "tb_delete",     "tb_deletedone", "tb_options", "tb_scheduler",
                           "tb_limiter", "tb_startqueue", "tb_stopqueue",  "tb_grabber", "tb_playlist"};
  for (bool small : {false, true}) {
    SCOPED_TRACE(small ? "small" : "large");
    v.write_toolbar_small(small);
    QTest::qWait(20);
    EXPECT_EQ(window()->minimumWidth(), small ? 900 : 1180);
    window()->resize(window()->minimumWidth(), 760);
    QTest::qWait(20);
    for (const char *name : buttons) {
      QQuickItem *b = item(name);
      ASSERT_TRUE(b);
      EXPECT_LE(b->mapToScene(QPointF(b->width(), 0)).x(), window()->minimumWidth() - 4) << name;
    }
    EXPECT_LE(item("add_url_button")->mapToScene(QPointF(118, 0)).x(), window()->minimumWidth() - 10);
  }
  v.write_toolbar_small(false);
}

// The message boxes and file choosers take the colours of each of the four themes.
TEST_F(MainWindowQmlTest, BoxesFollowEveryTheme) {
  MainWindow &v = host->view();
  const struct {
    int theme;
    const char *window, *text, *highlight;
  } cases[] = {{1, "#050A18", "#EAF0FF", "#3D7BFF"},
               {2, "#E8F1FB", "#13243A", "#1565C0"},
               {3, "#0A0718", "#ECE9F6", "#7C5CFF"},
               {0, "#F4F6FB", "#1B1F24", "#1F6FEB"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.theme);
    emit v.set_theme(c.theme);
    const QPalette p = QApplication::palette();
    EXPECT_EQ(p.color(QPalette::Window), QColor(c.window));
    EXPECT_EQ(p.color(QPalette::WindowText), QColor(c.text));
    EXPECT_EQ(p.color(QPalette::ButtonText), QColor(c.text));
    EXPECT_EQ(p.color(QPalette::Highlight), QColor(c.highlight));
  }
}

// Small toolbar buttons show their label as a tooltip under the pointer; "＋  Add URL" has its
// full-width plus.
TEST_F(MainWindowQmlTest, SmallButtonTooltipsAndTheAddUrlPlus) {
  MainWindow &v = host->view();
  v.write_toolbar_small(true);
  QTest::qWait(20);
  QQuickItem *button = item("tb_scheduler");
  const QPoint centre = button->mapToScene(QPointF(17, 17)).toPoint();
  QTest::mouseMove(window(), centre - QPoint(1, 1));
  QTest::mouseMove(window(), centre);
  auto tip_shown = [&] {
    std::function<bool(QQuickItem *)> walk = [&](QQuickItem *at) {
      if (!at->isVisible())
        return false;
      if (at->inherits("QQuickText") && at->property("text").toString() == "Scheduler" &&
          !button->isAncestorOf(at))
        return true;
      for (QQuickItem *child : at->childItems())
        if (walk(child))
          return true;
      return false;
    };
    return walk(window()->contentItem());
  };
  EXPECT_TRUE(QTest::qWaitFor(tip_shown, 3000));
  QTest::mouseMove(window(), QPoint(600, 700));
  v.write_toolbar_small(false);

  QQuickItem *label = item("add_url_label");
  ASSERT_TRUE(label);
  QQuickItem *plus = item("add_url_plus");
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->childItems().size(), 2);
  EXPECT_EQ(plus->width(), 13);
}

// Sizes that follow the view object and the window width.
TEST_F(MainWindowQmlTest, Geometry) {
  MainWindow &v = host->view();
  EXPECT_EQ(item("top_bar")->height(), 60);
  EXPECT_EQ(item("toolbar")->height(), 74);
  v.write_toolbar_small(true);
  // Layouts follow at their next polish: wait for it rather than for a fixed time.
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("toolbar")->height() == 46; }));
  EXPECT_EQ(item("toolbar")->height(), 46);
  EXPECT_EQ(item("tb_add")->width(), 34);
  EXPECT_EQ(item("speed_band")->height(), 86);
  EXPECT_EQ(item("status_line")->height(), 22);

  EXPECT_TRUE(item("details_pane")->isVisible());
  EXPECT_EQ(item("details_pane")->width(), 252);
  const qreal list_with_pane = item("list_area")->width();
  window()->resize(1119, 760);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !item("details_pane")->isVisible(); }));
  EXPECT_FALSE(item("details_pane")->isVisible());
  window()->resize(1120, 760);
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("details_pane")->isVisible(); }));
  EXPECT_TRUE(item("details_pane")->isVisible());
  EXPECT_EQ(item("side_bar")->width(), 200);
  const qreal before = item("list_area")->width();
  v.write_hide_categories(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("list_area")->width() == before + 208; }));
  EXPECT_FALSE(item("side_bar")->isVisible());
  EXPECT_EQ(item("list_area")->width(), before + 208);
  EXPECT_GT(list_with_pane, 0);
}

// The empty-list panel and the rows, and the toolbar's enabled states.
TEST_F(MainWindowQmlTest, EmptyPanelRowsAndToolbar) {
  MainWindow &v = host->view();
  auto *panel = item("empty_panel");
  ASSERT_TRUE(panel->property("item").value<QQuickItem *>());
  // The badge stands centred over the panel's title.
  auto *badge = find_visual(panel->property("item").value<QQuickItem *>(), "empty_badge");
  auto *title = find_visual(panel->property("item").value<QQuickItem *>(), "empty_title");
  ASSERT_TRUE(badge && title);
  EXPECT_NEAR(badge->mapToScene(QPointF(badge->width() / 2, 0)).x(),
              title->mapToScene(QPointF(title->width() / 2, 0)).x(), 1.0);
  EXPECT_FALSE(item("tb_delete")->isEnabled());
  EXPECT_FALSE(item("tb_resume")->isEnabled());

  const auto id = add("row.zip");
  host->controller().refresh();
  QTest::qWait(20);
  EXPECT_FALSE(panel->property("item").value<QQuickItem *>());
  EXPECT_EQ(item("rows")->property("count").toInt(), 1);
  auto *name = find_visual(item("rows"), "name_cell");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->property("text").toString(), "row.zip");

  // A press on the row makes it the current one; the toolbar follows.
  QSignalSpy clicked(&v, &MainWindow::row_clicked);
  const QPointF centre = name->mapToScene(QPointF(10, name->height() / 2));
  QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked[0][0].toLongLong(), static_cast<qint64>(id));
  EXPECT_EQ(v.current_row(), static_cast<qint64>(id));
  EXPECT_TRUE(item("tb_delete")->isEnabled());
  EXPECT_TRUE(item("tb_resume")->isEnabled());

  // Header: clicking "File Name" asks to sort by name.
  QSignalSpy sorted(&v, &MainWindow::sort_by);
  auto *header = item("header_name");
  QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, header->mapToScene(QPointF(20, 12)).toPoint());
  ASSERT_EQ(sorted.count(), 1);
  EXPECT_EQ(sorted[0][0].toString(), "name");
  EXPECT_EQ(v.sort_key(), "name");
}

} // namespace

namespace {

// What a click on a checkable entry does: its mark flips, then it reports the choice.
bool choose(QObject *entry) {
  return QMetaObject::invokeMethod(entry, "toggle") && QMetaObject::invokeMethod(entry, "triggered");
}

// A check mark follows the program's state only: choosing an entry whose change the program
// refuses leaves the mark where it was; "Turn on" while on raises nothing.
TEST_F(MainWindowQmlTest, MenuMarksFollowTheState) {
  MainWindow &v = host->view();
  QObject::disconnect(&v, nullptr, &host->controller(), nullptr);
  QSignalSpy toggled(&v, &MainWindow::toggle_limiter);
  QObject *on = window()->findChild<QObject *>("limiter_on");
  QObject *off = window()->findChild<QObject *>("limiter_off");
  ASSERT_TRUE(on && off);
  EXPECT_FALSE(on->property("checked").toBool());
  EXPECT_TRUE(off->property("checked").toBool());
  ASSERT_TRUE(choose(on));
  EXPECT_EQ(toggled.count(), 1);
  EXPECT_FALSE(on->property("checked").toBool()); // nobody turned the limiter on
  ASSERT_TRUE(choose(off));
  EXPECT_EQ(toggled.count(), 1); // already off
  EXPECT_TRUE(off->property("checked").toBool());
  v.write_limiter_on(true);
  EXPECT_TRUE(on->property("checked").toBool());
  EXPECT_FALSE(off->property("checked").toBool());
}

// Repeated refresh requests in one turn of the event loop become one refresh.
TEST_F(MainWindowQmlTest, RefreshRequestsCoalesce) {
  add("one.zip");
  int inserted = 0;
  QObject::connect(host->view().rows(), &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
  for (int i = 0; i < 5; ++i)
    host->controller().request_refresh();
  EXPECT_EQ(inserted, 0);
  QTest::qWait(20);
  EXPECT_EQ(inserted, 1);
  EXPECT_EQ(host->view().rows()->count(), 1);
}

// Every text item under `root` (list delegates and loaded parts included), with the alignment it
// draws with.
std::vector<std::pair<QPointer<QQuickItem>, int>> text_alignments(QQuickItem *root) {
  std::vector<std::pair<QPointer<QQuickItem>, int>> found;
  std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
    if (at->inherits("QQuickText") || at->inherits("QQuickTextInput"))
      found.emplace_back(at, at->property("effectiveHorizontalAlignment").toInt());
    for (QQuickItem *child : at->childItems())
      walk(child);
  };
  walk(root);
  return found;
}

// Arabic changes the texts at run time and nothing of the layout: the central row keeps the side
// bar on the left and the details pane on the right, the name column stays the first, and no
// text changes its alignment (a text left to its natural direction would turn right-aligned).
TEST_F(MainWindowQmlTest, ArabicKeepsTheLayoutLeftToRight) {
  MainWindow &v = host->view();
  const auto id = add("layout.zip");
  host->controller().refresh();
  QTest::qWait(20);
  v.write_current_row(static_cast<qint64>(id));
  QTest::qWait(20);
  const char *parts[] = {"top_bar",     "toolbar",     "side_bar",     "list_area",  "paste_box",
                         "list_header", "header_name", "details_pane", "speed_band", "speed_graph",
                         "status_line", "status_text", "limiter_text", "rows"};
  std::map<std::string, QRectF> english;
  for (const char *name : parts) {
    QQuickItem *at = item(name);
    ASSERT_TRUE(at);
    english[name] = QRectF(at->mapToScene({0, 0}), at->size());
  }
  auto *name_cell = find_visual(item("rows"), "name_cell");
  ASSERT_TRUE(name_cell);
  const QRectF name_english(name_cell->mapToScene({0, 0}), name_cell->size());
  const auto aligned = text_alignments(window()->contentItem());
  ASSERT_GT(aligned.size(), 40u);
  QQuickItem *header = item("header_name");
  const QString header_english = header->property("text").toString();

  v.write_language("ar");
  ASSERT_TRUE(QTest::qWaitFor([&] { return header->property("text").toString() != header_english; }, 2000));
  EXPECT_EQ(header->property("text").toString(), QString::fromUtf8("اسم الملف"));
  // "Torrent" stays English on the toolbar and on the paste box.
  EXPECT_EQ(item("tb_torrent")->property("label").toString(), "Torrent");
  QTest::qWait(20);
  EXPECT_EQ(item("side_bar")->mapToScene({0, 0}).x(), 8);
  EXPECT_LT(item("side_bar")->mapToScene({0, 0}).x(), item("list_area")->mapToScene({0, 0}).x());
  EXPECT_LT(item("list_area")->mapToScene({0, 0}).x(), item("details_pane")->mapToScene({0, 0}).x());
  EXPECT_EQ(item("details_pane")->mapToScene({252, 0}).x(), window()->width() - 8);
  for (const char *name : parts) {
    QQuickItem *at = item(name);
    if (!std::strcmp(name, "status_text") || !std::strcmp(name, "limiter_text")) {
      // Their width is their text's: the start of the one and the end of the other stay.
      const QRectF now(at->mapToScene({0, 0}), at->size());
      if (!std::strcmp(name, "status_text"))
        EXPECT_EQ(now.left(), english[name].left()) << name;
      else
        EXPECT_EQ(now.right(), english[name].right()) << name;
      continue;
    }
    EXPECT_EQ(QRectF(at->mapToScene({0, 0}), at->size()), english[name]) << name;
  }
  EXPECT_EQ(QRectF(name_cell->mapToScene({0, 0}), name_cell->size()), name_english);
  int compared = 0;
  for (const auto &[text, alignment] : aligned) {
    if (!text)
      continue;
    ++compared;
    EXPECT_EQ(text->property("effectiveHorizontalAlignment").toInt(), alignment)
        << text->property("text").toString().toStdString() << " in "
        << (text->parentItem() ? text->parentItem()->objectName().toStdString() : "");
  }
  EXPECT_GT(compared, 40);
  // The figures beside the graph stay inside the band (the Arabic face has taller lines).
  const QRectF band(item("speed_band")->mapToScene({0, 0}), item("speed_band")->size());
  QQuickItem *figures = item("speed_figures");
  ASSERT_TRUE(figures);
  for (QQuickItem *figure : figures->childItems()) {
    const QRectF at(figure->mapToScene({0, 0}), QSizeF(figure->width(), figure->height()));
    EXPECT_TRUE(band.contains(at)) << figure->property("text").toString().toStdString();
  }

  // And back, without a restart.
  v.write_language("en");
  ASSERT_TRUE(QTest::qWaitFor([&] { return header->property("text").toString() == header_english; }, 2000));
  EXPECT_EQ(item("side_bar")->mapToScene({0, 0}).x(), 8);
}

} // namespace

namespace {

TEST(FitWithin, CutsDownToTheSmallestThenMovesInside) {
  const QRect area(0, 0, 1280, 760);
  struct Case {
    QRect window;
    QSize smallest;
    QRect fitted;
  };
  const Case cases[] = {
      {QRect(100, 50, 800, 600), {}, QRect(100, 50, 800, 600)},           // inside already
      {QRect(40, 30, 1600, 900), {}, QRect(0, 0, 1280, 760)},             // larger: cut, to the top left
      {QRect(40, 30, 1600, 900), {640, 480}, QRect(0, 0, 1280, 760)},     // cut, its minimum fits
      {QRect(40, 30, 1600, 900), {1300, 480}, QRect(0, 0, 1300, 760)},    // never below its minimum
      {QRect(900, 100, 800, 500), {}, QRect(480, 100, 800, 500)},         // off the right edge: moved left
      {QRect(-50, -20, 300, 200), {}, QRect(0, 0, 300, 200)},             // above and left of the area
      {QRect(500, 300, 800, 600), {200, 200}, QRect(480, 160, 800, 600)}, // moved only as far as needed
  };
  for (const auto &c : cases)
    EXPECT_EQ(fit_within(c.window, area, c.smallest), c.fitted);
  EXPECT_EQ(fit_within(QRect(0, 0, 100, 100), QRect(20, 30, 400, 300)), QRect(20, 30, 100, 100));
}

} // namespace
