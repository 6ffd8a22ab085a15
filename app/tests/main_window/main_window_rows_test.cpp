// The download list's rows, their context menu and the side bar in the real main window,
// offscreen: which menu entries are enabled for each download state, which callback each one
// raises, a menu that keeps its download while the list re-sorts, and the side bar's nodes,
// sections and menus. Fails on any QML warning.

#include "main_window_host.h"

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QPointer>
#include <QQuickItem>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "add_ops.h"
#include "hosted_windows.h"
#include "offscreen_app.h"
#include "queue_ops.h"
#include "remove_ops.h"
#include "runtime.h"
#include "settings_ops.h"
#include "state_ops.h"
#include "test_processes.h"
#include "test_support.h"

using namespace yorv::app;
namespace eng = yorv::engine;

namespace {

using yorv::app::test::application;
using yorv::app::test::find_visual;
using yorv::app::test::warnings;

yorv::ui::DownloadRowData row_data(qint64 id, int status_class, const char *q = "") {
  yorv::ui::DownloadRowData r;
  r.id = id;
  r.name = QString("file-%1.zip").arg(id);
  r.kind = "archive";
  r.status_class = status_class;
  r.status = "status";
  r.q = q;
  return r;
}

class MainWindowRows : public yorv::app::test::HostedWindows {
protected:
  void SetUp() override {
    // A screen that holds the windows at their full size (a smaller one cuts them to it).
    yorv::app::test::use_offscreen_screen(QSize(1920, 1200));
    ASSERT_NO_FATAL_FAILURE(start_host("main-window-rows"));
    window()->resize(1240, 800);
    window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
  }

  QQuickWindow *window() { return host->window(); }
  MainWindow &view() { return host->view(); }
  QQuickItem *item(const char *name) {
    auto *found = window()->findChild<QQuickItem *>(name);
    EXPECT_TRUE(found) << name;
    return found;
  }
  QObject *row_menu() { return window()->findChild<QObject *>("row_menu"); }
  QQuickItem *menu_entry(const char *name) {
    auto *column = row_menu()->property("entry_column").value<QQuickItem *>();
    return find_visual(column, name);
  }
  bool menu_open() { return row_menu()->property("opened").toBool(); }
  // The row menu lays its entries out at the next polish, and its place follows its height: wait
  // until the height holds over two turns of the event loop, so that a click lands where it aims.
  void settle_menu() {
    qreal last = -1;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const qreal height = row_menu()->property("full_height").toReal();
          const bool same = height > 8 && height == last;
          last = height;
          return same;
        },
        2000));
  }

  // The row that shows download `id`, among the list's delegates.
  QQuickItem *row_of(qint64 id) {
    std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *at) -> QQuickItem * {
      if (at->property("row_id").isValid() && at->property("row_id").toLongLong() == id && at->isVisible() &&
          at->property("bar_drawn").isValid())
        return at;
      for (QQuickItem *child : at->childItems())
        if (QQuickItem *found = walk(child))
          return found;
      return nullptr;
    };
    return walk(item("rows"));
  }
  // The row of `id`, once the list has made it.
  QQuickItem *wait_row(qint64 id) {
    QQuickItem *found = nullptr;
    if (!QTest::qWaitFor([&] { return (found = row_of(id)) != nullptr; }, 5000))
      ADD_FAILURE() << "no row shows download " << id;
    return found;
  }
  // Clicks in the window that shows `target` (a menu has a window of its own).
  void right_click(QQuickItem *target, QPointF at = {40, 14}) {
    QTest::mouseClick(target->window(), Qt::RightButton, Qt::NoModifier, target->mapToScene(at).toPoint());
    QTest::qWait(10);
  }
  void left_click(QQuickItem *target, QPointF at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseClick(target->window(), Qt::LeftButton, mods, target->mapToScene(at).toPoint());
    QTest::qWait(10);
  }
  void click_centre(QQuickItem *target) {
    left_click(target, QPointF(target->width() / 2, target->height() / 2));
  }
  std::uint64_t add_queue(const std::string &name) {
    auto s = eng::engine_settings(*engine);
    std::uint64_t id = 1;
    for (const auto &q : s.queues)
      id = std::max(id, q.id + 1);
    eng::QueueDef def;
    def.id = id;
    def.name = name;
    s.queues.push_back(def);
    EXPECT_TRUE(eng::engine_set_settings(engine, s));
    return id;
  }
};

// The entries of the row menu, top to bottom, with the callback each raises for download 7
// (the queue entries for queues 1 and 2 included).
struct MenuEntry {
  const char *name;
  const char *signal;
  QVariantList args;
};
const MenuEntry menu_entries[] = {
    {"entry_default", SIGNAL(row_double_clicked(qint64)), {7}},
    {"entry_openwith", SIGNAL(list_action(qint64, QString)), {7, "openwith"}},
    {"entry_folder", SIGNAL(list_action(qint64, QString)), {7, "folder"}},
    {"entry_resume", SIGNAL(list_action(qint64, QString)), {7, "resume"}},
    {"entry_stop", SIGNAL(list_action(qint64, QString)), {7, "stop"}},
    {"entry_restart", SIGNAL(list_action(qint64, QString)), {7, "restart"}},
    {"entry_refresh", SIGNAL(list_action(qint64, QString)), {7, "refresh"}},
    {"entry_move", SIGNAL(list_action(qint64, QString)), {7, "move"}},
    {"entry_queue_1", SIGNAL(row_move_to_queue(qint64, qint64)), {7, 1}},
    {"entry_queue_2", SIGNAL(row_move_to_queue(qint64, qint64)), {7, 2}},
    {"entry_unqueue", SIGNAL(row_move_to_queue(qint64, qint64)), {7, -1}},
    {"entry_copy", SIGNAL(list_action(qint64, QString)), {7, "copy"}},
    {"entry_sha256", SIGNAL(list_action(qint64, QString)), {7, "sha256"}},
    {"entry_properties", SIGNAL(list_action(qint64, QString)), {7, "properties"}},
    {"entry_delete", SIGNAL(list_action(qint64, QString)), {7, "delete"}},
    {"entry_delete_file", SIGNAL(list_action(qint64, QString)), {7, "delete-file"}},
};

// For each download state and selection size: the default entry's text and icon, which entries
// are enabled, and what a click on each raises (nothing for a disabled one; every click closes).
TEST_F(MainWindowRows, RowMenuByState) {
  QObject::disconnect(&view(), nullptr, &host->controller(), nullptr);
  view().queues()->set_rows({{"Main download queue", 0, 1, false}, {"Night", 0, 2, false}});
  struct Case {
    const char *what;
    int status_class;
    int selected;
    const char *q;
    const char *default_text, *default_icon;
    std::vector<const char *> disabled;
  };
  const Case cases[] = {
      {"queued",
       0,
       1,
       "1",
       "Show download progress",
       "progress",
       {"entry_openwith", "entry_resume", "entry_sha256"}},
      {"running",
       1,
       1,
       "2",
       "Show download progress",
       "progress",
       {"entry_openwith", "entry_resume", "entry_sha256"}},
      {"paused, in no queue",
       2,
       1,
       "",
       "Show download progress",
       "progress",
       {"entry_openwith", "entry_stop", "entry_sha256", "entry_unqueue"}},
      {"completed",
       3,
       1,
       "",
       "Open",
       "play",
       {"entry_resume", "entry_stop", "entry_refresh", "entry_unqueue"}},
      {"failed",
       4,
       1,
       "1",
       "Show download progress",
       "progress",
       {"entry_openwith", "entry_stop", "entry_sha256"}},
      {"queued, three selected",
       0,
       3,
       "1",
       "Show download progress",
       "progress",
       {"entry_openwith", "entry_sha256"}},
      {"completed, three selected", 3, 3, "2", "Open", "play", {"entry_refresh"}},
      {"failed, two selected",
       4,
       2,
       "",
       "Show download progress",
       "progress",
       {"entry_openwith", "entry_sha256", "entry_unqueue"}},
  };
  const char *all_signals[] = {SIGNAL(row_double_clicked(qint64)), SIGNAL(list_action(qint64, QString)),
                               SIGNAL(row_move_to_queue(qint64, qint64))};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    view().rows()->set_rows({row_data(5, 0), row_data(7, c.status_class, c.q), row_data(9, 3)});
    view().write_selected_count(c.selected);
    QTest::qWait(10);
    for (const MenuEntry &e : menu_entries) {
      SCOPED_TRACE(e.name);
      QQuickItem *row = wait_row(7);
      ASSERT_TRUE(row);
      QSignalSpy requested(&view(), &MainWindow::row_context_requested);
      right_click(row);
      ASSERT_EQ(requested.count(), 1);
      EXPECT_EQ(requested[0][0].toLongLong(), 7);
      ASSERT_TRUE(menu_open());
      settle_menu();
      QQuickItem *header = menu_entry("selection_header");
      EXPECT_EQ(header->isVisible(), c.selected > 1);
      if (c.selected > 1) {
        EXPECT_EQ(header->property("text").toString(), QString("%1 downloads selected").arg(c.selected));
      }
      EXPECT_EQ(menu_entry("entry_default")->property("text").toString(), c.default_text);
      EXPECT_EQ(menu_entry("entry_default")->property("icon_name").toString(), c.default_icon);
      EXPECT_TRUE(menu_entry("entry_default")->property("bold").toBool());
      for (int qid : {1, 2}) {
        const QString check = QString::number(qid) == c.q ? "check" : "";
        EXPECT_EQ(menu_entry(qid == 1 ? "entry_queue_1" : "entry_queue_2")->property("icon_name").toString(),
                  check);
      }
      QQuickItem *entry = menu_entry(e.name);
      ASSERT_TRUE(entry);
      const bool enabled = std::none_of(c.disabled.begin(), c.disabled.end(),
                                        [&](const char *d) { return qstrcmp(d, e.name) == 0; });
      EXPECT_EQ(entry->isEnabled(), enabled);
      std::vector<std::unique_ptr<QSignalSpy>> spies;
      for (const char *s : all_signals)
        spies.push_back(std::make_unique<QSignalSpy>(&view(), s));
      click_centre(entry);
      EXPECT_FALSE(menu_open());
      for (std::size_t i = 0; i < spies.size(); ++i) {
        const bool expected = enabled && qstrcmp(all_signals[i], e.signal) == 0;
        ASSERT_EQ(spies[i]->count(), expected ? 1 : 0) << all_signals[i];
        if (expected) {
          EXPECT_EQ(spies[i]->at(0), e.args);
        }
      }
    }
  }
}

// The row menu's entries clicked on real downloads, with a controller whose desktop ports record: what
// each entry does to the download, its file or the desktop. The questions are answered as each case says.
TEST_F(MainWindowRows, RowMenuEntriesAct) {
  namespace fs = std::filesystem;
  fs::create_directories(dir / "web");
  const std::string body = yorv::test::pattern_bytes(60000, 4);
  for (const char *name : {"open.bin", "again.bin", "keep.bin", "gone.bin"})
    yorv::test::write_file(dir / "web" / name, body);
  yorv::test::FaultServer web(dir / "web");
  auto s = eng::engine_settings(*engine);
  s.download_dir = dir / "saved";
  s.category_folders = false;
  s.show_complete_dialog = false;
  s.show_progress_window = false;
  ASSERT_TRUE(eng::engine_set_settings(engine, s));

  struct Desktop {
    std::vector<std::string> opened, folders, opened_with, clipboard, questions;
    std::vector<std::uint64_t> properties, refreshes, progress;
    bool answer = true;
  } desk;
  MainPorts ports;
  ports.open_path = [&](const std::string &p) { desk.opened.push_back(p); };
  ports.open_folder = [&](const std::string &p) { desk.folders.push_back(p); };
  ports.open_with = [&](const std::string &p) { desk.opened_with.push_back(p); };
  ports.set_clipboard = [&](const std::string &t) { desk.clipboard.push_back(t); };
  ports.ask_yes_no = [&](const std::string &t) {
    desk.questions.push_back(t);
    return desk.answer;
  };
  ports.ask_ok_cancel = [&](const std::string &, const std::string &t) {
    desk.questions.push_back(t);
    return desk.answer;
  };
  ports.message_box_open = [] { return false; };
  DialogOpeners openers;
  openers.file_properties = [&](std::uint64_t id) { desk.properties.push_back(id); };
  openers.refresh_address = [&](std::uint64_t id) { desk.refreshes.push_back(id); };
  openers.progress_window = [&](std::uint64_t id) { desk.progress.push_back(id); };
  openers.show_progress_window = [&](std::uint64_t id) { desk.progress.push_back(id); };
  QObject::disconnect(&view(), nullptr, &host->controller(), nullptr);
  MainController controller(view(), engine, ports, openers);

  const auto status = [&](std::uint64_t id) { return eng::get_download_view(*engine, id)->status; };
  const auto requests = [&](const std::string &path) {
    const std::string stats = yorv::test::http_get(web.url("/_stats"));
    int n = 0;
    for (auto at = stats.find("\"" + path); at != std::string::npos; at = stats.find("\"" + path, at + 1))
      ++n;
    return n;
  };
  const auto finished = [&](const char *name) {
    eng::NewDownloadRequest r;
    r.url = web.url(std::string("/") + name);
    const auto id = eng::add_downloads(engine, std::move(r));
    EXPECT_TRUE(yorv::test::wait_until([&] { return status(id) == eng::DownloadStatus::Completed; }));
    return id;
  };
  const auto open = finished("open.bin"), again = finished("again.bin"), keep = finished("keep.bin"),
             gone = finished("gone.bin");
  const auto paused = add("paused.zip");
  const fs::path saved = dir / "saved";
  for (const auto id : {open, again, keep, gone})
    ASSERT_TRUE(fs::exists(eng::get_download_view(*engine, id)->path));
  controller.refresh();
  const int first_requests = requests("/again.bin");
  ASSERT_GT(first_requests, 0);

  struct Case {
    const char *what;
    std::uint64_t id;
    const char *entry;
    bool answer;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"Open", open, "entry_default", true,
       [&] { EXPECT_EQ(desk.opened, std::vector<std::string>{(saved / "open.bin").string()}); }},
      {"Open with", open, "entry_openwith", true,
       [&] { EXPECT_EQ(desk.opened_with, std::vector<std::string>{(saved / "open.bin").string()}); }},
      {"Open folder", open, "entry_folder", true,
       [&] { EXPECT_EQ(desk.folders, std::vector<std::string>{saved.string()}); }},
      {"Copy address", open, "entry_copy", true,
       [&] { EXPECT_EQ(desk.clipboard, std::vector<std::string>{web.url("/open.bin")}); }},
      {"Properties", paused, "entry_properties", true,
       [&] { EXPECT_EQ(desk.properties, std::vector<std::uint64_t>{paused}); }},
      {"Refresh download address", paused, "entry_refresh", true,
       [&] { EXPECT_EQ(desk.refreshes, std::vector<std::uint64_t>{paused}); }},
      {"Show download progress", paused, "entry_default", true,
       [&] { EXPECT_EQ(desk.progress, std::vector<std::uint64_t>{paused}); }},
      {"Redownload, answered No", again, "entry_restart", false,
       [&] {
         EXPECT_EQ(desk.questions,
                   std::vector<std::string>{"Download “again.bin” again from the beginning?"});
         EXPECT_EQ(status(again), eng::DownloadStatus::Completed);
         EXPECT_EQ(requests("/again.bin"), first_requests);
       }},
      {"Redownload, answered Yes", again, "entry_restart", true,
       [&] {
         EXPECT_EQ(desk.questions.size(), 1u);
         // Fetched again from the server and finished again, whole.
         EXPECT_TRUE(yorv::test::wait_until([&] {
           return requests("/again.bin") > first_requests && status(again) == eng::DownloadStatus::Completed;
         }));
         EXPECT_EQ(yorv::test::read_file(saved / "again.bin"), body);
       }},
      {"Delete from list only, answered Cancel", keep, "entry_delete", false,
       [&] { EXPECT_TRUE(eng::get_download_view(*engine, keep).has_value()); }},
      {"Delete from list only", keep, "entry_delete", true,
       [&] {
         EXPECT_FALSE(eng::get_download_view(*engine, keep).has_value());
         EXPECT_EQ(yorv::test::read_file(saved / "keep.bin"), body);
         for (const auto &row : view().rows()->rows())
           EXPECT_NE(row.id, static_cast<qint64>(keep));
       }},
      {"Delete from list and file", gone, "entry_delete_file", true,
       [&] {
         EXPECT_FALSE(eng::get_download_view(*engine, gone).has_value());
         EXPECT_TRUE(yorv::test::wait_until([&] { return !fs::exists(saved / "gone.bin"); }));
         EXPECT_TRUE(fs::exists(saved / "open.bin"));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    desk.opened.clear();
    desk.folders.clear();
    desk.opened_with.clear();
    desk.clipboard.clear();
    desk.questions.clear();
    desk.properties.clear();
    desk.refreshes.clear();
    desk.progress.clear();
    desk.answer = c.answer;
    QQuickItem *row = wait_row(static_cast<qint64>(c.id));
    ASSERT_TRUE(row);
    right_click(row);
    ASSERT_TRUE(menu_open());
    settle_menu();
    QQuickItem *entry = menu_entry(c.entry);
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->isEnabled());
    click_centre(entry);
    EXPECT_FALSE(menu_open());
    c.check();
  }
}

// The menu is a popup window of its own, at the pointer on the screen: below it where the screen has
// room, else ending at it; it follows its entries' height.
TEST_F(MainWindowRows, RowMenuPlace) {
  QObject::disconnect(&view(), nullptr, &host->controller(), nullptr);
  view().queues()->set_rows({{"Main download queue", 0, 1, false}});
  view().rows()->set_rows({row_data(7, 1)});
  QTest::qWait(10);
  auto *menu = qobject_cast<QQuickWindow *>(row_menu());
  ASSERT_TRUE(menu);
  const struct {
    QPoint window_at;
    int window_height;
    bool up;
  } cases[] = {{{0, 0}, 800, false}, {{0, 690}, 500, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.window_at.y());
    window()->resize(1240, c.window_height);
    window()->setPosition(c.window_at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window()->position() == c.window_at; }, 2000));
    ASSERT_TRUE(wait_row(7));
    const QPointF at(40, 10);
    right_click(row_of(7), at);
    ASSERT_TRUE(menu_open());
    EXPECT_EQ(menu->type(), Qt::Popup);
    EXPECT_EQ(menu->transientParent(), window());
    // The entries are laid out before the next frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->property("full_height").toReal() == 448; }, 2000))
        << menu->property("full_height").toReal();
    EXPECT_EQ(menu->width(), 260);
    EXPECT_EQ(menu->height(), 448);
    const QPoint pointer = row_of(7)->mapToGlobal(at).toPoint();
    ASSERT_EQ(pointer.y() + 448 > 1200, c.up);
    EXPECT_EQ(menu->x(), pointer.x());
    EXPECT_EQ(menu->y(), c.up ? pointer.y() - 448 : pointer.y());
    view().write_selected_count(2); // the header follows while the menu is open
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->property("full_height").toReal() == 470; }, 2000))
        << menu->property("full_height").toReal();
    EXPECT_EQ(menu->height(), 470);
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_FALSE(menu_open());
    view().write_selected_count(1);
  }
}

// A menu taller than the screen keeps inside it and scrolls: the keys and the wheel reach its
// last entries, which then act.
TEST_F(MainWindowRows, ATallRowMenuScrollsToItsLastEntry) {
  QObject::disconnect(&view(), nullptr, &host->controller(), nullptr);
  std::vector<yorv::ui::QueueListRow> queues;
  for (int i = 1; i <= 45; ++i)
    queues.push_back({QString("Queue %1").arg(i), 0, i, false});
  view().queues()->set_rows(queues);
  view().rows()->set_rows({row_data(7, 1)});
  window()->setPosition(0, 300);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window()->position() == QPoint(0, 300); }, 2000));
  auto *menu = qobject_cast<QQuickWindow *>(row_menu());
  ASSERT_TRUE(menu);
  const int screen_height = menu->screen()->availableGeometry().height();
  QSignalSpy actions(&view(), &MainWindow::list_action);
  auto open = [&] {
    right_click(wait_row(7), {40, 10});
    EXPECT_TRUE(menu_open());
    settle_menu();
  };
  auto shown_whole = [&](QQuickItem *entry, QQuickItem *body) {
    const QRectF at = entry->mapRectToItem(body, QRectF(0, 0, entry->width(), entry->height()));
    return at.top() >= 0 && at.bottom() <= body->height();
  };
  open();
  ASSERT_GT(menu->property("full_height").toReal(), screen_height);
  EXPECT_EQ(menu->y(), 0);
  EXPECT_EQ(menu->height(), screen_height);
  QQuickItem *body = find_visual(menu->contentItem(), "body");
  QQuickItem *last = menu_entry("entry_delete_file");
  ASSERT_TRUE(body && last);
  EXPECT_TRUE(body->property("interactive").toBool());
  EXPECT_FALSE(shown_whole(last, body));

  // Down past the last entry shown scrolls; End reaches the last one, Enter chooses it.
  QQuickItem *queue_30 = menu_entry("entry_queue_30");
  for (int i = 0; i < 36; ++i) // the six enabled entries above the queues, then 30 queues
    QTest::keyClick(window(), Qt::Key_Down);
  EXPECT_TRUE(queue_30->property("current").toBool());
  EXPECT_TRUE(shown_whole(queue_30, body));
  QTest::keyClick(window(), Qt::Key_End);
  EXPECT_TRUE(last->property("current").toBool());
  EXPECT_TRUE(shown_whole(last, body));
  QTest::keyClick(window(), Qt::Key_Return);
  EXPECT_FALSE(menu_open());
  ASSERT_EQ(actions.count(), 1);
  EXPECT_EQ(actions[0][1].toString(), "delete-file");

  // The wheel over the menu scrolls it to its end, where a click reaches the last entry.
  open();
  EXPECT_EQ(body->property("contentY").toReal(), 0);
  EXPECT_FALSE(shown_whole(last, body));
  const QPointF over(100, 100);
  for (int i = 0; i < 100 && !shown_whole(last, body); ++i) {
    QWheelEvent e(over, menu->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    e.setTimestamp(static_cast<quint64>(1000 + 100 * i));
    QGuiApplication::sendEvent(menu, &e);
    QTest::qWait(20);
  }
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return shown_whole(last, body) && !body->property("moving").toBool(); }, 5000))
      << body->property("contentY").toReal();
  click_centre(last);
  EXPECT_FALSE(menu_open());
  ASSERT_EQ(actions.count(), 2);
  EXPECT_EQ(actions[1][1].toString(), "delete-file");
}

// A menu opened on one row acts on that download although the list re-sorts under it and the
// row's place shows another download; once the download has left the list its entries do nothing.
TEST_F(MainWindowRows, MenuKeepsItsDownloadWhileTheListResorts) {
  const auto a = add("a.zip");
  const auto b = add("b.zip");
  const auto c = add("c.zip");
  std::vector<std::uint64_t> properties, refreshed;
  host->openers().file_properties = [&](std::uint64_t id) { properties.push_back(id); };
  host->openers().refresh_address = [&](std::uint64_t id) { refreshed.push_back(id); };
  emit view().sort_by("name"); // name, ascending: a, b, c
  ASSERT_EQ(view().rows()->rows().front().id, static_cast<qint64>(a));
  QTest::qWait(10);
  QQuickItem *first = wait_row(static_cast<qint64>(a));
  ASSERT_TRUE(first);
  const QPointF first_place = first->mapToScene(QPointF(40, 14));
  right_click(first);
  ASSERT_TRUE(menu_open());
  EXPECT_EQ(view().current_row(), static_cast<qint64>(a));

  emit view().sort_by("name"); // descending: c, b, a; the menu stays open
  QTest::qWait(10);
  ASSERT_EQ(view().rows()->rows().front().id, static_cast<qint64>(c));
  ASSERT_TRUE(menu_open());
  click_centre(menu_entry("entry_properties"));
  EXPECT_EQ(properties, std::vector<std::uint64_t>{a});

  // Again, with the click on the place where a stood: that row now shows c.
  QTest::mouseClick(window(), Qt::RightButton, Qt::NoModifier, first_place.toPoint());
  QTest::qWait(10);
  ASSERT_TRUE(menu_open());
  EXPECT_EQ(row_menu()->property("download_id").toLongLong(), static_cast<qint64>(c));
  emit view().sort_by("name"); // ascending again: c goes to the bottom
  QTest::qWait(10);
  click_centre(menu_entry("entry_refresh"));
  EXPECT_EQ(refreshed, std::vector<std::uint64_t>{c});

  // A download that leaves the list while its menu is open: nothing happens.
  right_click(wait_row(static_cast<qint64>(b)));
  ASSERT_TRUE(menu_open());
  eng::remove_download(engine, b, false);
  host->controller().refresh();
  QTest::qWait(10);
  click_centre(menu_entry("entry_properties"));
  EXPECT_FALSE(menu_open());
  EXPECT_EQ(properties, std::vector<std::uint64_t>{a});
}

// A right click outside the selection selects only that row (no header); inside a selection of
// three it keeps the selection, the header counts three and a queue entry moves all three.
TEST_F(MainWindowRows, MenuAndSelection) {
  std::vector<std::uint64_t> ids;
  for (const char *n : {"1.zip", "2.zip", "3.zip", "4.zip", "5.zip"})
    ids.push_back(add(n));
  const auto night = add_queue("Night");
  emit view().sort_by("name");
  QTest::qWait(10);
  for (int i = 0; i < 3; ++i)
    emit view().row_clicked(static_cast<qint64>(ids[static_cast<std::size_t>(i)]), true, false);
  ASSERT_EQ(view().selected_count(), 3);

  right_click(wait_row(static_cast<qint64>(ids[4])));
  ASSERT_TRUE(menu_open());
  EXPECT_EQ(view().selected_count(), 1);
  EXPECT_FALSE(menu_entry("selection_header")->isVisible());
  QTest::keyClick(window(), Qt::Key_Escape);

  for (int i = 0; i < 3; ++i)
    emit view().row_clicked(static_cast<qint64>(ids[static_cast<std::size_t>(i)]), i > 0, false);
  ASSERT_EQ(view().selected_count(), 3);
  right_click(wait_row(static_cast<qint64>(ids[1])));
  ASSERT_TRUE(menu_open());
  EXPECT_EQ(view().selected_count(), 3);
  EXPECT_EQ(view().current_row(), static_cast<qint64>(ids[1]));
  EXPECT_TRUE(menu_entry("selection_header")->isVisible());
  EXPECT_EQ(menu_entry("selection_header")->property("text").toString(), "3 downloads selected");
  QQuickItem *to_night = menu_entry(QString("entry_queue_%1").arg(night).toUtf8().constData());
  ASSERT_TRUE(to_night);
  click_centre(to_night);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto v = eng::get_download_view(*engine, ids[i]);
    EXPECT_EQ(v->queue == std::optional<std::uint64_t>(night), i < 3) << i;
  }
  // The entries now show the check at Night for these downloads; "Delete from queue" takes them out.
  right_click(wait_row(static_cast<qint64>(ids[0])));
  EXPECT_EQ(menu_entry(QString("entry_queue_%1").arg(night).toUtf8().constData())->property("icon_name"),
            "check");
  click_centre(menu_entry("entry_unqueue"));
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_FALSE(eng::get_download_view(*engine, ids[i])->queue) << i;
}

// Row geometry: 29 px rows one below the other, the name taking what the cells leave, the header
// cells over the row cells.
TEST_F(MainWindowRows, RowsAndHeaderLineUp) {
  add("one.zip");
  add("two.zip");
  host->controller().refresh();
  QTest::qWait(20);
  QQuickItem *one = wait_row(view().rows()->rows()[0].id);
  QQuickItem *two = wait_row(view().rows()->rows()[1].id);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->height(), 29);
  EXPECT_EQ(two->y() - one->y(), 29);
  const qreal w = one->width();
  const qreal cells = find_visual(one, "cells")->x();
  EXPECT_EQ(find_visual(one, "name_cell")->width(), cells - 8 - 38);
  EXPECT_EQ(cells + find_visual(one, "cells")->width(), w);
  for (const char *field : {"size", "status", "eta", "speed"}) {
    QQuickItem *cell = find_visual(one, QString("cell_") + field);
    QQuickItem *header = find_visual(window()->contentItem(), QString("header_") + field);
    ASSERT_TRUE(cell && header) << field;
    EXPECT_EQ(cell->mapToScene({0, 0}).x(), header->mapToScene({0, 0}).x()) << field;
    EXPECT_EQ(cell->width(), header->width()) << field;
  }
  EXPECT_EQ(find_visual(one, "name_cell")->mapToScene({0, 0}).x(),
            item("header_name")->mapToScene({0, 0}).x());
}

// In Arabic the row keeps its left-to-right order (icon, name, then the optional cells), the row
// and side-bar menus open at the pointer and extend to its right, and their captions, like the
// side bar's labels, stay left-aligned with the counts on the right.
TEST_F(MainWindowRows, ArabicRowsAndMenusStayLeftToRight) {
  const auto a = add("one.zip");
  host->controller().refresh();
  QTest::qWait(20);
  view().write_language("ar");
  QQuickItem *row = wait_row(static_cast<qint64>(a));
  ASSERT_TRUE(row);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return item("header_name")->property("text").toString() == QString::fromUtf8("اسم الملف"); },
      2000));
  QQuickItem *name = find_visual(row, "name_cell");
  QQuickItem *cells = find_visual(row, "cells");
  ASSERT_TRUE(name && cells);
  EXPECT_EQ(name->mapToItem(row, {0, 0}).x(), 38);
  EXPECT_LT(name->mapToScene({0, 0}).x(), cells->mapToScene({0, 0}).x());
  qreal before = -1;
  for (const char *field : {"size", "status", "eta", "speed"}) {
    QQuickItem *cell = find_visual(row, QString("cell_") + field);
    ASSERT_TRUE(cell) << field;
    EXPECT_GT(cell->mapToScene({0, 0}).x(), before) << field;
    before = cell->mapToScene({0, 0}).x();
  }
  EXPECT_EQ(
      find_visual(find_visual(row, "cell_size"), "text")->property("effectiveHorizontalAlignment").toInt(),
      Qt::AlignRight);

  right_click(row, {40, 10});
  ASSERT_TRUE(menu_open());
  QObject *menu = row_menu();
  const QPointF pointer = row->mapToGlobal(QPointF(40, 10));
  EXPECT_EQ(menu->property("x").toReal(), pointer.x());
  QQuickItem *caption = find_visual(menu_entry("entry_copy"), "caption");
  ASSERT_TRUE(caption);
  EXPECT_EQ(caption->property("text").toString(), QString::fromUtf8("نسخ الرابط"));
  EXPECT_EQ(caption->property("effectiveHorizontalAlignment").toInt(), Qt::AlignLeft);
  QTest::keyClick(window(), Qt::Key_Escape);
  EXPECT_FALSE(menu_open());

  QQuickItem *queue = find_visual(item("side_bar"), "queue:1");
  ASSERT_TRUE(queue);
  right_click(queue, {30, 11});
  QObject *side_menu = queue->property("shown_menu").value<QObject *>();
  ASSERT_TRUE(side_menu && side_menu->property("opened").toBool());
  EXPECT_EQ(side_menu->property("x").toReal(), queue->property("menu_x").toReal());
  EXPECT_EQ(side_menu->property("x").toReal(), queue->mapToGlobal(QPointF(30, 11)).x());
  QTest::keyClick(window(), Qt::Key_Escape);

  for (const char *node : {"node_all", "node_unfinished", "node_running"}) {
    QQuickItem *label = find_visual(item(node), "label");
    QQuickItem *count = find_visual(item(node), "count");
    ASSERT_TRUE(label && count) << node;
    EXPECT_EQ(label->property("effectiveHorizontalAlignment").toInt(), Qt::AlignLeft) << node;
    EXPECT_EQ(count->property("effectiveHorizontalAlignment").toInt(), Qt::AlignRight) << node;
    EXPECT_LT(label->mapToScene({0, 0}).x(), count->mapToScene({0, 0}).x()) << node;
  }
}

// The side bar's fixed nodes: a click writes the key, then reports it; Queues only folds.
TEST_F(MainWindowRows, SideBarNodes) {
  QObject::disconnect(&view(), nullptr, &host->controller(), nullptr);
  QSignalSpy selected(&view(), &MainWindow::sidebar_selected);
  const struct {
    const char *node, *key;
  } nodes[] = {{"node_unfinished", "unfinished"}, {"node_finished", "finished"}, {"node_running", "running"},
               {"node_paused", "paused"},         {"node_failed", "failed"},     {"node_all", "all"}};
  for (const auto &n : nodes) {
    selected.clear();
    click_centre(item(n.node));
    ASSERT_EQ(selected.count(), 1) << n.node;
    EXPECT_EQ(selected[0][0].toString(), n.key);
    EXPECT_EQ(view().sidebar_key(), n.key);
    EXPECT_TRUE(item(n.node)->property("is_selected").toBool());
  }
  selected.clear();
  EXPECT_TRUE(window()->property("queues_expanded").toBool());
  click_centre(item("node_queues"));
  EXPECT_FALSE(window()->property("queues_expanded").toBool());
  EXPECT_EQ(selected.count(), 0);
  EXPECT_EQ(view().sidebar_key(), "all");
  // The expander box of Unfinished unfolds its per-category rows.
  EXPECT_FALSE(window()->property("unfinished_expanded").toBool());
  QQuickItem *expander = find_visual(item("node_unfinished"), "expander");
  left_click(expander, {5, 11.5});
  EXPECT_TRUE(window()->property("unfinished_expanded").toBool());
  EXPECT_EQ(selected.count(), 0);
  // Running now, Paused and Failed stay English in Arabic; the rest switch.
  view().write_language("ar");
  QTest::qWait(10);
  EXPECT_EQ(item("node_running")->property("label").toString(), "Running now");
  EXPECT_EQ(item("node_failed")->property("label").toString(), "Failed");
  EXPECT_EQ(item("node_all")->property("label").toString(), QString::fromUtf8("كل التحميلات"));
}

// Queue and category rows: keys, counts, and their menus acting on the row they were opened on.
TEST_F(MainWindowRows, SideBarMenusActOnTheirRow) {
  const auto night = add_queue("Night");
  const auto day = add_queue("Day");
  const auto a = add("a.mp4");
  eng::set_download_queue(engine, a, night);
  std::vector<std::string> categories;
  std::vector<std::optional<std::uint64_t>> schedulers;
  host->openers().category = [&](const std::string &name) { categories.push_back(name); };
  host->openers().scheduler = [&](std::optional<std::uint64_t> id) { schedulers.push_back(id); };
  // The scheduler's own question and window are its tests' business: here the row menus only reach them.
  std::vector<std::uint64_t> deletions;
  int creations = 0;
  host->openers().queue_delete = [&](std::uint64_t id) { deletions.push_back(id); };
  host->openers().queue_new = [&] { ++creations; };
  host->controller().refresh();
  QTest::qWait(20);

  QSignalSpy started(&view(), &MainWindow::queue_start);
  QSignalSpy stopped(&view(), &MainWindow::queue_stop);
  QSignalSpy deleted(&view(), &MainWindow::queue_delete);
  QSignalSpy created(&view(), &MainWindow::queue_new);
  QQuickItem *night_row = find_visual(item("side_bar"), QString("queue:%1").arg(night));
  QQuickItem *day_row = find_visual(item("side_bar"), QString("queue:%1").arg(day));
  QQuickItem *main_row = find_visual(item("side_bar"), "queue:1");
  ASSERT_TRUE(night_row && day_row && main_row);
  EXPECT_EQ(night_row->property("count_text").toString(), "1");
  EXPECT_EQ(day_row->property("count_text").toString(), "");

  auto open_menu = [&](QQuickItem *row, QPointF at = {30, 11}) -> QObject * {
    right_click(row, at);
    QObject *menu = row->property("shown_menu").value<QObject *>();
    EXPECT_TRUE(menu && menu->property("opened").toBool());
    return menu;
  };
  auto entry = [&](QObject *menu, const char *name) {
    return find_visual(menu->property("entry_column").value<QQuickItem *>(), name);
  };
  struct QueueCase {
    QQuickItem *row;
    const char *entry;
    QSignalSpy *spy;
    qint64 id; // -1: no argument
  };
  const QueueCase cases[] = {{day_row, "entry_start", &started, static_cast<qint64>(day)},
                             {night_row, "entry_stop", &stopped, static_cast<qint64>(night)},
                             {day_row, "entry_delete_queue", &deleted, static_cast<qint64>(day)},
                             {night_row, "entry_new", &created, -1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.entry);
    QObject *menu = open_menu(c.row);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->property("height").toReal() == 138; }, 2000));
    // A right click also chooses the row's key.
    EXPECT_EQ(view().sidebar_key(), c.row->objectName());
    c.spy->clear();
    click_centre(entry(menu, c.entry));
    ASSERT_EQ(c.spy->count(), 1);
    if (c.id >= 0) {
      EXPECT_EQ(c.spy->at(0).at(0).toLongLong(), c.id);
    }
  }
  EXPECT_EQ(deletions, std::vector<std::uint64_t>{day});
  EXPECT_EQ(creations, 1);
  EXPECT_EQ(view().selected_queue_id(), static_cast<qint64>(night));
  // "Edit queue / schedule…" opens the scheduler on the row's queue; the main queue cannot be deleted.
  click_centre(entry(open_menu(day_row), "entry_edit"));
  ASSERT_EQ(schedulers.size(), 1u);
  EXPECT_EQ(schedulers.back(), std::optional<std::uint64_t>(day));
  QObject *main_menu = open_menu(main_row);
  EXPECT_FALSE(entry(main_menu, "entry_delete_queue")->isEnabled());
  deleted.clear();
  click_centre(entry(main_menu, "entry_delete_queue"));
  EXPECT_EQ(deleted.count(), 0);
  // Double click on a queue row edits it; the Edit button edits the chosen queue.
  QTest::mouseDClick(window(), Qt::LeftButton, Qt::NoModifier, night_row->mapToScene({30, 11}).toPoint());
  QTest::qWait(10);
  EXPECT_EQ(schedulers.back(), std::optional<std::uint64_t>(night));
  click_centre(item("edit_queue"));
  EXPECT_EQ(schedulers.back(), std::optional<std::uint64_t>(night));

  // Categories: Video's menu acts on Video; the built-in ones keep Delete dimmed; All Downloads
  // offers only Add.
  auto settings = eng::engine_settings(*engine);
  settings.categories.back().builtin = false; // one category of the user's
  const std::string own = settings.categories.back().name;
  ASSERT_TRUE(eng::engine_set_settings(engine, settings));
  host->controller().refresh();
  QTest::qWait(10);
  QQuickItem *video = find_visual(item("side_bar"), "cat:Video");
  QQuickItem *general = find_visual(item("side_bar"), "cat:Compressed");
  QQuickItem *users = find_visual(item("side_bar"), QString::fromStdString("cat:" + own));
  ASSERT_TRUE(video && general && users);
  EXPECT_TRUE(entry(open_menu(users), "entry_delete_category")->isEnabled());
  QTest::keyClick(window(), Qt::Key_Escape);
  EXPECT_EQ(video->property("count_text").toString(), "1");
  QObject *menu = open_menu(video);
  EXPECT_EQ(view().sidebar_key(), "cat:Video");
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu->property("height").toReal() == 86; }, 2000));
  click_centre(entry(menu, "entry_props"));
  EXPECT_EQ(categories, std::vector<std::string>{"Video"});
  menu = open_menu(general);
  EXPECT_FALSE(entry(menu, "entry_delete_category")->isEnabled());
  click_centre(entry(menu, "entry_add"));
  EXPECT_EQ(categories, (std::vector<std::string>{"Video", ""}));
  menu = open_menu(item("node_all"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu->property("height").toReal() == 34; }, 2000));
  EXPECT_FALSE(entry(menu, "entry_props")->isVisible());
  QTest::keyClick(window(), Qt::Key_Escape);
  // A second right click on the same row leaves one menu, at the new place.
  QPointer<QObject> first = open_menu(video);
  QObject *second = open_menu(video, {12, 11}); // left of the first menu
  QTest::qWait(10);
  EXPECT_TRUE(!first || (first != second && !first->property("opened").toBool()));
  EXPECT_EQ(second->property("x").toReal(), video->mapToGlobal(QPointF(12, 11)).x());
  EXPECT_TRUE(second->property("opened").toBool());
}

// The toolbar's drop-downs are built from the same menu entries: Delete's two entries and one
// entry per queue under Start Queue / Stop Queue.
TEST_F(MainWindowRows, ToolbarDropDowns) {
  const auto night = add_queue("Night");
  const auto id = add("one.zip");
  host->controller().refresh();
  QObject::disconnect(&view(), nullptr, &host->controller(), nullptr);
  view().write_current_row(static_cast<qint64>(id));
  QTest::qWait(10);
  QSignalSpy with_files(&view(), &MainWindow::delete_selected_with_files);
  click_centre(item("tb_delete"));
  QObject *delete_menu = window()->findChild<QObject *>("delete_menu");
  ASSERT_TRUE(delete_menu->property("opened").toBool());
  QQuickItem *entry =
      find_visual(delete_menu->property("contentItem").value<QQuickItem *>(), "delete_with_file");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->property("icon_name").toString(), "close");
  click_centre(entry);
  EXPECT_FALSE(delete_menu->property("opened").toBool());
  ASSERT_EQ(with_files.count(), 1);
  EXPECT_EQ(with_files[0][0].toLongLong(), static_cast<qint64>(id));

  QSignalSpy stopped(&view(), &MainWindow::queue_stop);
  click_centre(item("tb_stopqueue"));
  QObject *queue_menu = window()->findChild<QObject *>("queue_menu");
  ASSERT_TRUE(queue_menu->property("opened").toBool());
  auto *column = queue_menu->property("entry_column").value<QQuickItem *>();
  QQuickItem *night_entry = nullptr;
  for (QQuickItem *child : column->childItems())
    if (child->property("text").toString() == "Night" && child->property("icon_name").isValid())
      night_entry = child;
  ASSERT_TRUE(night_entry);
  click_centre(night_entry);
  ASSERT_EQ(stopped.count(), 1);
  EXPECT_EQ(stopped[0][0].toLongLong(), static_cast<qint64>(night));
}

} // namespace

// A side bar whose rows overflow shows its scroll bar, and a queue chosen there (a new one too) is scrolled
// The row menu, a side-bar menu and the toolbar's drop-downs are popup windows of their own, so that
// they show over a dialog that covers the main window. The keys move through their enabled entries
// and choose one; Esc closes them and gives the keyboard back; a press elsewhere in the main window
// or another window taking the keyboard closes them.
TEST_F(MainWindowRows, ContextMenusAreWindowsOfTheirOwn) {
  QObject::disconnect(&view(), nullptr, &host->controller(), nullptr);
  view().queues()->set_rows({{"Main download queue", 0, 1, false}, {"Night", 0, 2, false}});
  view().rows()->set_rows({row_data(7, 2)}); // paused: Open with, Stop and SHA-256 dimmed
  view().write_current_row(7);
  window()->setPosition(100, 100);
  QQuickWindow dialog;
  dialog.setTransientParent(window());
  dialog.setGeometry(150, 150, 900, 600);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto activate_main = [&] {
    window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    item("key_scope")->forceActiveFocus();
  };
  ASSERT_NO_FATAL_FAILURE(activate_main());
  QSignalSpy actions(&view(), &MainWindow::list_action);
  QSignalSpy with_files(&view(), &MainWindow::delete_selected_with_files);
  QSignalSpy started(&view(), &MainWindow::queue_start);
  QSignalSpy created(&view(), &MainWindow::queue_new);
  auto side_row = [&](const char *name) { return find_visual(item("side_bar"), name); };
  auto side_menu = [&](const char *name) {
    return qobject_cast<QQuickWindow *>(side_row(name)->property("shown_menu").value<QObject *>());
  };
  auto named = [](const char *name) {
    return [name](QObject *w) { return qobject_cast<QQuickWindow *>(w->findChild<QObject *>(name)); };
  };
  struct Case {
    const char *what;
    std::function<QQuickWindow *()> open;
    std::vector<Qt::Key> keys;
    const char *current; // the entry the keys end on
    std::function<bool()> chosen;
  };
  const Case cases[] = {
      {"row menu",
       [&] {
         right_click(wait_row(7));
         return qobject_cast<QQuickWindow *>(row_menu());
       },
       {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down},
       "entry_restart",
       [&] { return actions.count() == 1 && actions[0][0].toLongLong() == 7 && actions[0][1] == "restart"; }},
      {"row menu, from the end up",
       [&] {
         right_click(wait_row(7));
         return qobject_cast<QQuickWindow *>(row_menu());
       },
       {Qt::Key_End, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up},
       "entry_copy",
       [&] { return actions.count() == 2 && actions[1][1] == "copy"; }},
      {"side-bar menu of the main queue",
       [&] {
         right_click(side_row("queue:1"), {30, 11});
         return side_menu("queue:1");
       },
       {Qt::Key_End, Qt::Key_Home, Qt::Key_Up},
       "entry_new", // "Delete queue" is dimmed there
       [&] { return created.count() == 1; }},
      {"Delete drop-down",
       [&] {
         click_centre(item("tb_delete"));
         return named("delete_menu")(window());
       },
       {Qt::Key_Down, Qt::Key_Down},
       "delete_with_file",
       [&] { return with_files.count() == 1 && with_files[0][0].toLongLong() == 7; }},
      {"Start Queue drop-down",
       [&] {
         click_centre(item("tb_startqueue"));
         return named("queue_menu")(window());
       },
       {Qt::Key_Home, Qt::Key_End},
       "",
       [&] { return started.count() == 1 && started[0][0].toLongLong() == 2; }},
  };
  auto entry_of = [](QQuickWindow *menu, const char *name) { return find_visual(menu->contentItem(), name); };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QQuickWindow *menu = c.open();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return menu->isVisible() && QGuiApplication::focusWindow() == window(); }, 2000));
    EXPECT_EQ(menu->type(), Qt::Popup);
    EXPECT_EQ(menu->transientParent(), window());
    EXPECT_TRUE(menu->geometry().intersects(dialog.geometry()));
    for (Qt::Key k : c.keys)
      QTest::keyClick(window(), k);
    if (*c.current) {
      QQuickItem *current = entry_of(menu, c.current);
      ASSERT_TRUE(current);
      EXPECT_TRUE(current->property("current").toBool());
    }
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(c.chosen());

    // Esc closes it and the keys go to the list again.
    menu = c.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
    QSignalSpy moved(&view(), &MainWindow::move_current);
    QTest::keyClick(window(), Qt::Key_Down);
    EXPECT_EQ(moved.count(), 1);
    // A press elsewhere in the main window closes it.
    menu = c.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(window()->width() - 60, window()->height() - 60));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 2000));
    // Another window taking the keyboard closes it.
    menu = c.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    dialog.requestActivate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 2000));
    ASSERT_NO_FATAL_FAILURE(activate_main());
  }
  EXPECT_EQ(actions.count(), 2);
  EXPECT_EQ(with_files.count(), 1);
  EXPECT_EQ(started.count(), 1);
  EXPECT_EQ(created.count(), 1);
}

// into view.
TEST_F(MainWindowRows, SideBarScrollsToTheChosenQueue) {
  window()->resize(1240, 560);
  window()->setProperty("unfinished_expanded", true);
  window()->setProperty("finished_expanded", true);
  std::uint64_t last = 0;
  for (int i = 0; i < 12; ++i)
    last = add_queue("Queue " + std::to_string(i));
  host->controller().refresh();
  const QString key = "queue:" + QString::number(last);
  QQuickItem *area = find_visual(item("side_bar"), "tree_area");
  ASSERT_TRUE(area);
  QQuickItem *row = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (row = find_visual(item("side_bar"), key)) != nullptr; }, 5000));
  (void)window()->grabWindow();
  ASSERT_GT(area->property("contentHeight").toReal(), area->height());
  QQuickItem *scroll_bar = nullptr;
  for (QQuickItem *child : area->childItems())
    if (child->inherits("QQuickScrollBar"))
      scroll_bar = child;
  ASSERT_TRUE(scroll_bar);
  auto *thumb = scroll_bar->property("contentItem").value<QQuickItem *>();
  ASSERT_TRUE(thumb);
  EXPECT_TRUE(scroll_bar->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return thumb->opacity() > 0.5; }, 2000))
      << "the scroll bar shows while nothing scrolls";

  view().write_sidebar_key(key);
  auto in_view = [&] {
    const qreal top = row->mapToItem(area, QPointF(0, 0)).y();
    return top >= 0 && top + row->height() <= area->height();
  };
  EXPECT_TRUE(QTest::qWaitFor(in_view, 2000))
      << row->mapToItem(area, QPointF(0, 0)).y() << " in " << area->height() << " of "
      << area->property("contentHeight").toReal() << " at " << area->property("contentY").toReal();
  // Back up to the first node.
  view().write_sidebar_key("all");
  QQuickItem *all = item("node_all");
  EXPECT_TRUE(QTest::qWaitFor([&] { return all->mapToItem(area, QPointF(0, 0)).y() >= 0; }, 2000));
}
