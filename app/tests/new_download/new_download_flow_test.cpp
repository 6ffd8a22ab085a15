// The new-download flow on its view objects with a real engine and a real HTTP server on 127.0.0.1:
// each road from an address to a started download, the questions and their answers, the refresh-address
// wait and refused input. No window is made.

#include "new_download_flow.h"

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "api_request.h"
#include "event_pump.h"
#include "held_file.h"
#include "i18n.h"
#include "item_check.h"
#include "main_controller.h"
#include "main_window.h"
#include "private_home.h"
#include "queue_ops.h"
#include "remove_ops.h"
#include "settings_ops.h"
#include "sha256.h"
#include "state_ops.h"
#include "test_processes.h"
#include "test_support.h"
#include "workers.h"

using namespace yorv::app;
namespace eng = yorv::engine;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using yorv::app::test::core_application;

using yorv::app::test::pump_until;

// A file that cannot be read gives a fixed word instead of an exception, so comparing it with a
// real digest fails as an ordinary expectation.
std::string digest(const fs::path &p) {
  return eng::sha256_file(p).value_or("unreadable");
}

// A single-file .torrent of `length` bytes named `name` (the piece hashes are not checked here).
std::string torrent_bytes(const std::string &name, std::uint64_t length) {
  // The piece count is rounded up and each piece takes 20 bytes, the length of a SHA-1 hash. For
  // 100000 bytes, (100000 + 16383) / 16384 gives 7 pieces, so 140 filler bytes are written.
  const std::uint64_t piece = 16384;
  const std::string pieces((length + piece - 1) / piece * 20, 'x');
  // In bencoding each string carries its own length in front, and a dictionary's keys must stand
  // in sorted order: length, name, piece length, pieces. The closing "ee" ends the info dictionary
  // and the outer one. Change a key's text and its length prefix must change with it.
  return "d4:infod6:lengthi" + std::to_string(length) + "e4:name" + std::to_string(name.size()) + ":" + name +
         "12:piece lengthi" + std::to_string(piece) + "e6:pieces" + std::to_string(pieces.size()) + ":" +
         pieces + "ee";
}

// What the flow asked of the desktop and of other windows.
struct Record {
  // Each port call appends here, so a test can compare the whole list. That proves both that the
  // expected call came and that no second or stray call came with it.
  std::vector<std::string> messages, clipboard, urls_opened, paths_opened, shown_in_manager;
  std::vector<std::uint64_t> progress_windows, complete_dialogs;
  // This one is an input: the path the file chooser port hands back. Empty means the user
  // cancelled the chooser.
  std::string torrent_choice;
  int refreshes = 0;
};

// Each test gets its own temporary folder, HTTP server, runtime and engine, with the flow wired to
// four dialog view objects. Tests act as the user by writing dialog fields and emitting dialog
// signals, then read the dialogs, the engine's list and the recorded port calls. Timers and posted
// callbacks need the event loop, so results that arrive later are awaited with pump_until.
class NewDownloadFlowTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The Qt application object has to exist before the timers and queued callbacks used below can
    // be delivered.
    core_application();
    // The expectations compare literal English texts, so the language is fixed before any dialog
    // text is made.
    set_active_language("en");
    unset_proxy();
    dir = yorv::test::make_temp_dir("new-download-flow");
    fs::create_directories(dir / "web");
    // The same 300000 bytes are kept in the body field, since some tests serve them again under
    // other names and compare digests with report.zip.
    body = yorv::test::pattern_bytes(300000, 3);
    yorv::test::write_file(dir / "web/report.zip", body);
    yorv::test::write_file(dir / "web/small.bin", std::string(1536, 'a'));
    server = std::make_unique<yorv::test::FaultServer>(dir / "web");
    runtime = std::make_shared<eng::Runtime>();
    eng::EngineHooks hooks;
    // Short limits let a server that does not answer end a check in about two seconds, so the
    // timeout test stays quick.
    hooks.http_timeouts.head = 2000ms;
    hooks.http_timeouts.chunk = 2000ms;
    // Files of removed downloads are deleted after a wait. Short waits keep the tests that pump
    // until a removed download and its name are gone from running long.
    hooks.delete_first_wait = 50ms;
    hooks.delete_retry_wait = 50ms;
    auto e = eng::engine_new(runtime, dir / "data", hooks);
    // A fatal failure in SetUp skips the test body, but TearDown still runs, which is why TearDown
    // tests whether engine is set.
    ASSERT_TRUE(e) << e.error().error.message;
    engine = *e;
    auto s = eng::engine_settings(*engine);
    s.download_dir = dir / "saved";
    // Files land directly in the saved folder, so tests can predict paths such as
    // saved/report.zip. The category test switches this on again.
    s.category_folders = false;
    // By default no provisional download is started while the dialog is open, so the list stays
    // empty until the user's answer. Tests of the provisional download turn this on before they
    // call open.
    s.start_while_info = false;
    s.show_progress_window = true;
    ASSERT_TRUE(eng::engine_set_settings(engine, s));
    make_flow();
  }

  void TearDown() override {
    // The flow goes first because it was given the engine and the dialogs. The engine is then
    // stopped and its downloads paused before the handle is dropped, the runtime is shut down, and
    // the server and folder go last, when the engine no longer needs them.
    flow.reset();
    if (engine) {
      eng::engine_stop(engine);
      eng::pause_all(*engine);
    }
    engine.reset();
    runtime->shutdown(2000ms);
    server.reset();
    // The hand-back list is reached through free functions and does not belong to the flow, so
    // entries left by one test would otherwise be seen by the next.
    clear_browser_handbacks();
    fs::remove_all(dir);
  }

  static void unset_proxy() { yorv::test::unset_proxy_variables(); }

  // Builds the flow with ports that record instead of touching the desktop. The settings are
  // already stored by the time SetUp calls this.
  void make_flow() {
    NewDownloadPorts p;
    p.run_later = [this](int ms, std::function<void()> fn) {
      // The timer fires only while events are processed, even with a delay of 0, so delayed steps
      // become visible after pump_until. With timer_owner as context, a timer still pending when
      // that object is destroyed does not call its function.
      QTimer::singleShot(ms, &timer_owner, std::move(fn));
    };
    p.post_to_ui = [](std::function<void()> fn) { post_to_ui(std::move(fn)); };
    p.show_message = [this](const std::string &t) { rec.messages.push_back(t); };
    p.set_clipboard = [this](const std::string &t) { rec.clipboard.push_back(t); };
    p.open_url = [this](const std::string &u) { rec.urls_opened.push_back(u); };
    p.open_path = [this](const std::string &path) -> std::optional<std::string> {
      rec.paths_opened.push_back(path);
      return std::nullopt;
    };
    p.show_in_file_manager = [this](const std::string &path) {
      rec.shown_in_manager.push_back(path);
      return true;
    };
    p.choose_torrent_file = [this] { return rec.torrent_choice; };
    p.progress_window = [this](std::uint64_t id) { rec.progress_windows.push_back(id); };
    p.download_complete = [this](std::uint64_t id) { rec.complete_dialogs.push_back(id); };
    p.refresh_main = [this] { ++rec.refreshes; };
    flow = std::make_unique<NewDownloadFlow>(engine, dialog, already, duplicate, refresh, p);
  }

  // Reads the current settings, lets the caller edit the copy and stores the whole again, so
  // values set in SetUp stay unless changed. A failed ASSERT here leaves only this helper; the
  // calling test runs on.
  void change_settings(const std::function<void(eng::Settings &)> &change) {
    auto s = eng::engine_settings(*engine);
    change(s);
    ASSERT_TRUE(eng::engine_set_settings(engine, s));
  }

  // Hands a request to the flow the way a caller outside the dialog would. If the dialog is
  // already shown the request may wait or be dropped, so tests that want it opened at once cancel
  // the previous one first.
  void open(const std::string &address, eng::RequestHeaders headers = {},
            std::optional<std::string> name = std::nullopt) {
    PendingNewDownload r;
    r.address = address;
    r.headers = std::move(headers);
    r.suggested_name = std::move(name);
    flow->open_new_download(std::move(r));
  }

  // Returns false when the time limit passes, so callers wrap it in ASSERT_TRUE. It is true at
  // once when no check is running, and therefore must come after the call that starts the check.
  bool checked() {
    return pump_until([&] { return !dialog.checking(); });
  }

  // Each call asks the engine again. Keep the result in a variable when several values must come
  // from the same moment.
  std::vector<eng::DownloadView> views() { return eng::list_download_views(*engine); }

  // The one download whose file is `name`, finished.
  bool finished(const std::string &name, std::chrono::milliseconds limit = 30000ms) {
    // The list is polled by file name, not by id, so the name waited for must be the one the
    // download really ends up with, such as "report (1).zip" after a clash. A download that fails
    // shows up as a timeout here.
    return pump_until(
        [&] {
          for (const auto &v : views())
            if (v.file_name == name && v.status == eng::DownloadStatus::Completed)
              return true;
          return false;
        },
        limit);
  }

  std::string url(const std::string &path) { return server->url(path); }

  fs::path dir;
  std::string body;
  std::unique_ptr<yorv::test::FaultServer> server;
  eng::RuntimeHandle runtime;
  eng::EngineHandle engine;
  // Serves only as the context object for the timers made in make_flow.
  QObject timer_owner;
  NewDownloadDialog dialog;
  AlreadyDownloadedDialog already;
  DuplicateLinkDialog duplicate;
  RefreshAddressDialog refresh;
  Record rec;
  // Declared last so that it is destroyed first: members go in reverse order, and the flow works
  // on the dialogs and the engine above it.
  std::unique_ptr<NewDownloadFlow> flow;
};

// The plain road with no provisional download: the dialog opens with a check under way, the check
// fills the form from the server's answer, and only Start puts a download into the list.
TEST_F(NewDownloadFlowTest, PlainFileIsCheckedThenStartedAndDownloadedWhole) {
  open(url("/report.zip"));
  EXPECT_TRUE(dialog.shown());
  EXPECT_TRUE(dialog.checking());
  // The dialog is held on top when it opens and let go a little later by a timer, which the pump
  // further down waits for.
  EXPECT_TRUE(dialog.keep_on_top());
  ASSERT_TRUE(checked());
  EXPECT_FALSE(dialog.status_is_error()) << dialog.status_text().toStdString();
  EXPECT_EQ(dialog.file_name(), "report.zip");
  // 300000 / 1024 = 292.968..., shown with two decimals.
  EXPECT_EQ(dialog.size_text(), "292.97 KB");
  EXPECT_EQ(dialog.status_text(), "Resume supported  ·  application/octet-stream");
  EXPECT_EQ(dialog.file_kind(), "archive");
  EXPECT_EQ(dialog.save_path().toStdString(), (dir / "saved/report.zip").string());
  EXPECT_TRUE(pump_until([&] { return !dialog.keep_on_top(); }, 3000ms));

  // Emitting the signal stands for the button click. The dialog is already hidden and the download
  // already listed when emit returns, so the next lines need no pump.
  emit dialog.start_download();
  EXPECT_FALSE(dialog.shown());
  ASSERT_EQ(views().size(), 1u);
  EXPECT_EQ(rec.progress_windows, std::vector<std::uint64_t>{views()[0].id});
  ASSERT_TRUE(finished("report.zip"));
  EXPECT_EQ(digest(dir / "saved/report.zip"), digest(dir / "web/report.zip"));
}

TEST_F(NewDownloadFlowTest, ProvisionalDownloadIsTakenOverByStartWithTheChosenPlace) {
  // This must be set before open, since the provisional download is started when the dialog opens.
  change_settings([](eng::Settings &s) { s.start_while_info = true; });
  open(url("/report.zip?throttle=200000"));
  ASSERT_TRUE(flow->probe_download_id().has_value());
  // The id is copied now because Start empties probe_download_id, and the checks below must show
  // that the same download was kept.
  const std::uint64_t id = *flow->probe_download_id();
  ASSERT_TRUE(checked());
  dialog.write_save_path(QString::fromStdString((dir / "elsewhere/kept.zip").string()));
  dialog.write_description("a note");
  // The count is taken before Start, so the wait below sees a refresh caused by Start and not an
  // earlier one.
  const int refreshes = rec.refreshes;
  emit dialog.start_download();
  EXPECT_FALSE(dialog.shown());
  EXPECT_FALSE(flow->probe_download_id().has_value());
  // The choices are applied off the UI thread; the download goes on once they are.
  ASSERT_TRUE(pump_until([&] { return rec.refreshes > refreshes; }));
  // The streamed message is evaluated only when the expectation fails, and then the list has a
  // first element, so the index is valid.
  EXPECT_TRUE(rec.messages.empty()) << rec.messages[0];
  EXPECT_EQ(rec.progress_windows, std::vector<std::uint64_t>{id});
  // Still one entry with the same id: Start takes over the provisional download, with the chosen
  // path and description, instead of adding a second.
  ASSERT_EQ(views().size(), 1u);
  EXPECT_EQ(views()[0].id, id);
  EXPECT_EQ(views()[0].description.value_or(""), "a note");
  ASSERT_TRUE(finished("kept.zip"));
  EXPECT_EQ(digest(dir / "elsewhere/kept.zip"), digest(dir / "web/report.zip"));
}

// Start of a provisional download that finished while its dialog was open, saved on another file system:
// Start returns at once and the next request opens while the file is copied; the finished download is
// offered once it is at its new place. The same address handed in meanwhile is a listed download, which
// the dialog's Cancel leaves alone. A move that fails is said and leaves the file where it was; a flow
// gone meanwhile leaves the move to end.
TEST_F(NewDownloadFlowTest, StartReturnsWhileTheFinishedFileMovesToAnotherFileSystem) {
  using yorv::test::read_file;
  // /dev/shm is normally a memory file system on Linux. Moving a file there from another file
  // system cannot be a plain rename and has to copy the bytes, which gives the test a copy to hold
  // up.
  const yorv::test::TempDir other("/dev/shm/new-download-move");
  // Without a real second file system the move would be a rename and there would be no copy to
  // wait in, so the test is skipped.
  if (!yorv::test::HeldFile::other_file_system(dir, other.path))
    GTEST_SKIP() << "no second file system at /dev/shm";
  change_settings([](eng::Settings &s) { s.start_while_info = true; });
  const auto path_of = [&](std::uint64_t id) {
    const auto v = eng::get_download_view(*engine, id);
    return v ? v->path : fs::path();
  };
  // The dialog of a new address whose provisional download has finished.
  const auto finished_in_dialog = [&](const std::string &name) -> std::uint64_t {
    yorv::test::write_file(dir / "web" / name, "the bytes of " + name);
    open(url("/" + name));
    const auto id = flow->probe_download_id();
    if (!id || !checked() || !pump_until([&] {
          const auto v = eng::get_download_view(*engine, *id);
          return v && v->status == eng::DownloadStatus::Completed;
        }))
      return 0;
    dialog.write_save_path(QString::fromStdString((other.path / name).string()));
    return *id;
  };

  const std::uint64_t id = finished_in_dialog("first.bin");
  ASSERT_NE(id, 0u);
  const fs::path before = path_of(id);
  ASSERT_EQ(before, dir / "saved/first.bin");
  // The hold on the finished file makes whoever opens it wait until release. This stops the copy
  // at a known point, so what happens during the move can be checked without relying on timing.
  yorv::test::HeldFile held(before);
  if (!held.held())
    GTEST_SKIP() << "no file leases here";
  yorv::test::write_file(dir / "web/second.bin", "the bytes of second.bin");
  // The dialog still shows first.bin, so this request is queued. It is the one that must open
  // while the copy is held.
  open(url("/second.bin"));
  ASSERT_EQ(flow->waiting_requests(), 1u);
  dialog.write_description("far away");
  const int refreshes = rec.refreshes;
  emit dialog.start_download();
  EXPECT_FALSE(dialog.shown());
  EXPECT_FALSE(flow->probe_download_id().has_value());
  // The copy has now really begun and is waiting on the held file; before this point the checks
  // below would prove nothing about a move in progress.
  ASSERT_TRUE(yorv::test::wait_until([&] { return held.waited_on(); }));
  // The listed path stays the old one until the move has succeeded.
  EXPECT_EQ(path_of(id), before);
  // The next request opens while the copy waits, and the same address behind it finds the download listed.
  ASSERT_TRUE(pump_until([&] { return dialog.shown(); }));
  EXPECT_EQ(dialog.address().toStdString(), url("/second.bin"));
  // Queued behind second.bin. Its address belongs to the download being moved, which by now is a
  // listed download and no longer the dialog's own.
  open(url("/first.bin"));
  emit dialog.cancel();
  ASSERT_TRUE(pump_until([&] { return dialog.shown(); }));
  EXPECT_EQ(dialog.address().toStdString(), url("/first.bin"));
  EXPECT_EQ(dialog.notice_text(), "This address is already in the download list.");
  // A listed address gets no provisional download, so the Cancel below has nothing of its own to
  // remove and must not touch the download being moved.
  EXPECT_FALSE(flow->probe_download_id().has_value());
  emit dialog.cancel();
  // The copy is still held, which shows that everything since Start happened during the move. The
  // finished download has not been offered yet either.
  EXPECT_TRUE(held.waited_on());
  EXPECT_TRUE(rec.complete_dialogs.empty());
  held.release();
  ASSERT_TRUE(pump_until([&] { return !rec.complete_dialogs.empty(); }));
  EXPECT_TRUE(rec.messages.empty()) << rec.messages[0];
  EXPECT_EQ(rec.complete_dialogs, std::vector<std::uint64_t>{id});
  // A download that has already finished is offered through the completion dialog, not through a
  // progress window.
  EXPECT_TRUE(rec.progress_windows.empty());
  EXPECT_GT(rec.refreshes, refreshes);
  // The provisional download of second.bin was cancelled above and its removal takes a moment, so
  // the list is pumped down to the one that stays.
  ASSERT_TRUE(pump_until([&] { return views().size() == 1u; }));
  EXPECT_EQ(views()[0].id, id);
  EXPECT_EQ(views()[0].path, other.path / "first.bin");
  EXPECT_EQ(views()[0].description.value_or(""), "far away");
  EXPECT_EQ(read_file(other.path / "first.bin"), "the bytes of first.bin");
  EXPECT_FALSE(fs::exists(before));

  // Another file takes the new name while the copy waits: the message says so and the file stays.
  rec.complete_dialogs.clear();
  const std::uint64_t second = finished_in_dialog("taken.bin");
  ASSERT_NE(second, 0u);
  const fs::path second_before = path_of(second);
  yorv::test::HeldFile held_second(second_before);
  // This is an assertion and not a skip, since the first part already showed that files can be
  // held here.
  ASSERT_TRUE(held_second.held());
  emit dialog.start_download();
  EXPECT_FALSE(dialog.shown());
  ASSERT_TRUE(yorv::test::wait_until([&] { return held_second.waited_on(); }));
  // The target name was free when Start was pressed and is taken only now, so the clash is met at
  // the end of the move and not at the start.
  yorv::test::write_file(other.path / "taken.bin", "another file");
  held_second.release();
  ASSERT_TRUE(pump_until([&] { return !rec.messages.empty(); }));
  EXPECT_EQ(rec.messages, std::vector<std::string>{"Could not change where it is saved: could not move " +
                                                   second_before.string() + " to " +
                                                   (other.path / "taken.bin").string() + ": File exists"});
  // The completion dialog still comes after a failed move, because the download itself is finished
  // and usable at its old place.
  ASSERT_TRUE(pump_until([&] { return !rec.complete_dialogs.empty(); }));
  EXPECT_EQ(rec.complete_dialogs, std::vector<std::uint64_t>{second});
  EXPECT_EQ(path_of(second), second_before);
  EXPECT_EQ(read_file(second_before), "the bytes of taken.bin");
  EXPECT_EQ(read_file(other.path / "taken.bin"), "another file");

  // The flow goes while the copy waits: the move ends all the same, and nothing is said.
  const std::uint64_t third = finished_in_dialog("gone.bin");
  ASSERT_NE(third, 0u);
  yorv::test::HeldFile held_third(path_of(third));
  ASSERT_TRUE(held_third.held());
  emit dialog.start_download();
  ASSERT_TRUE(yorv::test::wait_until([&] { return held_third.waited_on(); }));
  // The flow is destroyed with the move still waiting, so the answer of the move has no flow to
  // report to when it arrives.
  flow.reset();
  held_third.release();
  // Both conditions are needed: the new path shows that the move took effect, and the empty list
  // in moves.json shows that its record was closed as well.
  ASSERT_TRUE(pump_until([&] {
    return path_of(third) == other.path / "gone.bin" && read_file(dir / "data" / "moves.json") == "[]";
  }));
  // Gives callbacks posted by the move a chance to run, so that a message sent after the flow was
  // gone would be counted below.
  QCoreApplication::processEvents();
  EXPECT_EQ(read_file(other.path / "gone.bin"), "the bytes of gone.bin");
  // The one message and the one completion entry are those of taken.bin; the third move added
  // nothing.
  EXPECT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.complete_dialogs, std::vector<std::uint64_t>{second});
}

TEST_F(NewDownloadFlowTest, CancelRemovesTheProvisionalDownloadAndDropsTheRunningCheck) {
  change_settings([](eng::Settings &s) { s.start_while_info = true; });
  open(url("/report.zip?stall_head=1"));
  ASSERT_TRUE(flow->probe_download_id().has_value());
  // Each check has a number. Cancel raises it, so the answer of the check still running no longer
  // matches and is ignored.
  const auto before = flow->check_number();
  emit dialog.cancel();
  EXPECT_FALSE(dialog.shown());
  EXPECT_GT(flow->check_number(), before);
  EXPECT_FALSE(flow->probe_download_id().has_value());
  // The provisional download leaves the list some time after the cancel, so this is awaited and
  // not checked at once.
  ASSERT_TRUE(pump_until([&] { return views().empty(); }));
  // The stalled answer comes after the cancel and changes nothing.
  const QString status = dialog.status_text();
  // The condition is never true, so this simply runs the event loop for 2.5 seconds. That is
  // longer than the 2000 ms limit set in SetUp, so the old check has ended one way or the other by
  // then.
  pump_until([] { return false; }, 2500ms);
  // The checking flag is still set because the dropped answer touches nothing in the hidden
  // dialog, not even this flag.
  EXPECT_TRUE(dialog.checking());
  EXPECT_EQ(dialog.status_text(), status);
  EXPECT_TRUE(views().empty());
}

TEST_F(NewDownloadFlowTest, LaterCheckSupersedesTheEarlierOne) {
  open(url("/report.zip?stall_head=1"));
  dialog.write_address(QString::fromStdString(url("/small.bin")));
  // The edit signal is sent before the new check, as in the dialog, so that values belonging to
  // the old address are cleared first.
  emit dialog.address_edited(dialog.address());
  emit dialog.check();
  ASSERT_TRUE(checked());
  EXPECT_EQ(dialog.size_text(), "1.50 KB");
  EXPECT_EQ(dialog.file_name(), "small.bin");
  // The first check's answer arrives later and is dropped.
  pump_until([] { return false; }, 2000ms);
  EXPECT_EQ(dialog.size_text(), "1.50 KB");
  EXPECT_EQ(dialog.file_name(), "small.bin");
}

TEST_F(NewDownloadFlowTest, LoginNeededIsReportedThenTheTypedLoginIsUsed) {
  open(url("/report.zip?auth=user:secret"));
  ASSERT_TRUE(checked());
  EXPECT_TRUE(dialog.status_is_error());
  EXPECT_NE(dialog.status_text().toStdString().find("HTTP 401"), std::string::npos);
  // For a 401 the user can type a login here, so the browser is not offered.
  EXPECT_FALSE(dialog.offer_browser());
  dialog.write_use_auth(true);
  // The blanks around the name are deliberate: the stored login further down is "user", so the
  // name is trimmed on the way.
  dialog.write_login_user("  user ");
  dialog.write_login_password("secret");
  emit dialog.check();
  ASSERT_TRUE(checked());
  EXPECT_FALSE(dialog.status_is_error()) << dialog.status_text().toStdString();
  EXPECT_TRUE(dialog.use_auth());
  emit dialog.start_download();
  ASSERT_EQ(views().size(), 1u);
  EXPECT_EQ(views()[0].headers.auth, (std::pair<std::string, std::string>{"user", "secret"}));
  ASSERT_TRUE(finished("report.zip"));
  EXPECT_EQ(digest(dir / "saved/report.zip"), digest(dir / "web/report.zip"));
}

// The browser is offered for 403, 406 and 429, but not for 404. Each round cancels the dialog at
// its end, since a request opened while it is shown would only be queued.
TEST_F(NewDownloadFlowTest, ProbeErrorsOfferTheBrowserOnlyForRefusals) {
  struct Case {
    const char *query;
    bool browser;
  } cases[] = {{"?status=403", true}, {"?status=406", true}, {"?status=429", true}, {"?status=404", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.query);
    open(url(std::string("/gone.zip") + c.query));
    ASSERT_TRUE(checked());
    EXPECT_TRUE(dialog.status_is_error());
    EXPECT_EQ(dialog.offer_browser(), c.browser) << dialog.status_text().toStdString();
    emit dialog.copy_error();
    EXPECT_EQ(rec.clipboard.back(), dialog.status_text().toStdString());
    emit dialog.cancel();
  }
  // Handing a refused address back to the browser: the extension then lets it through.
  open(url("/gone.zip?status=403"));
  ASSERT_TRUE(checked());
  emit dialog.open_in_browser();
  EXPECT_FALSE(dialog.shown());
  EXPECT_EQ(rec.urls_opened, std::vector<std::string>{url("/gone.zip?status=403")});
  // The flow remembers the address when it opens the browser, so the same address coming back from
  // there is recognised and is not taken over again.
  EXPECT_TRUE(browser_handback_check({{url("/gone.zip?status=403")}}));
  EXPECT_TRUE(views().empty());
}

TEST_F(NewDownloadFlowTest, HandBackListKeepsEntriesForJustUnder300Seconds) {
  // The time is passed in explicitly, so the 300 second limit can be tested without waiting.
  const auto now = HandbackClock::now();
  remember_browser_handback("https://files.test/a.zip", now);
  // The same address is remembered twice on purpose. Each successful check uses up one entry, so
  // the first two checks succeed and the third fails, although all three are made at 299 seconds.
  remember_browser_handback("https://files.test/a.zip", now);
  EXPECT_TRUE(browser_handback_check({{"https://files.test/a.zip"}}, now + 299s));
  EXPECT_TRUE(browser_handback_check({{"https://files.test/a.zip"}}, now + 299s));
  EXPECT_FALSE(browser_handback_check({{"https://files.test/a.zip"}}, now + 299s));
  remember_browser_handback("https://files.test/b.zip", now);
  // At exactly 300 seconds the entry has expired; 299 is the last whole second that still counts.
  EXPECT_FALSE(browser_handback_check({{"https://files.test/b.zip"}}, now + 300s));
  // A magnet link or a local path is never handed back.
  open("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=x");
  emit dialog.open_in_browser();
  EXPECT_TRUE(rec.urls_opened.empty());
}

TEST_F(NewDownloadFlowTest, TorrentFileIsListedWithoutTrafficAndAddedWithItsPeers) {
  // The capitals in the extension check that it is recognised whatever its case.
  const fs::path file = dir / "Pack.TORRENT";
  yorv::test::write_file(file, torrent_bytes("pack.iso", 100000));
  rec.torrent_choice = file.string();
  open("");
  emit dialog.pick_torrent();
  ASSERT_TRUE(checked());
  EXPECT_FALSE(dialog.status_is_error()) << dialog.status_text().toStdString();
  EXPECT_TRUE(dialog.is_torrent());
  // A torrent gets 250 connections in the form, whatever the connection setting for ordinary
  // downloads says.
  EXPECT_EQ(dialog.connections(), 250);
  // The proposed name comes from the name of the torrent file, not from "pack.iso" inside it. The
  // size does come from inside: 100000 / 1024 = 97.66 after rounding.
  EXPECT_EQ(dialog.file_name(), "Pack");
  EXPECT_EQ(dialog.size_text(), "97.66 KB");
  EXPECT_EQ(dialog.status_text(), "BitTorrent / Magnet  ·  application/x-bittorrent");
  // Download Later adds the entry paused and opens no progress window.
  emit dialog.download_later();
  ASSERT_EQ(views().size(), 1u);
  EXPECT_EQ(views()[0].kind, eng::DownloadKind::Torrent);
  EXPECT_EQ(views()[0].status, eng::DownloadStatus::Paused);
  EXPECT_TRUE(rec.progress_windows.empty());

  // A magnet link in capitals: named after its display name, size unknown, no request sent.
  emit dialog.cancel();
  open("MAGNET:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Some%20Film");
  ASSERT_TRUE(checked());
  // The display name is percent-decoded, so "Some%20Film" becomes "Some Film". Its size is unknown
  // because the link itself does not say it.
  EXPECT_EQ(dialog.file_name(), "Some Film");
  EXPECT_EQ(dialog.size_text(), "Unknown size");
  // Not a torrent inside: the library's text.
  emit dialog.cancel();
  yorv::test::write_file(dir / "bad.torrent", "not a torrent");
  open((dir / "bad.torrent").string());
  ASSERT_TRUE(checked());
  EXPECT_TRUE(dialog.status_is_error());
}

// Every road of an address into the dialog, with the provisional download started while the dialog
// is open: the notice that the address is in the list shows only when another download has it.
TEST_F(NewDownloadFlowTest, AlreadyInTheListOnlyForAnotherDownload) {
  change_settings([](eng::Settings &s) { s.start_while_info = true; });
  MainWindow window_view;
  DialogOpeners openers;
  // The openers are filled from the flow before the controller is made, so requests that come in
  // through the main window reach this fixture's flow.
  fill_new_download_openers(*flow, openers);
  MainController controller(window_view, engine, MainPorts{}, openers);
  struct Source {
    const char *name;
    std::function<void(const std::string &)> hand_in;
  };
  // Four ways in, all of which have to end in the same dialog with the same notice. Only two of
  // them pass through the controller.
  const Source sources[] = {
      {"paste box",
       [&](const std::string &a) { emit window_view.paste_box_submitted(QString::fromStdString(a)); }},
      {"browser",
       [&](const std::string &a) {
         AddRequest add;
         add.url = a;
         controller.pump_api_requests({add});
       }},
      {"tray or command line", [&](const std::string &a) { openers.new_download(a, {}, nullptr); }},
      {"clipboard", [&](const std::string &a) { flow->take_clipboard_link(a); }},
  };
  const std::string listed = "This address is already in the download list.";
  // The counter gives each of the eight rounds its own address, so no round is mistaken for a
  // repeat of an earlier one.
  int n = 0;
  // Inside this loop the name duplicate is the flag of the round and hides the fixture's dialog of
  // the same name.
  for (const bool duplicate : {false, true}) {
    for (const Source &source : sources) {
      SCOPED_TRACE(std::string(source.name) + (duplicate ? ", listed before" : ", new"));
      const std::string address = url("/report.zip?throttle=50000&n=" + std::to_string(++n));
      std::optional<std::uint64_t> earlier;
      if (duplicate) {
        eng::NewDownloadRequest r;
        r.url = address;
        // The earlier download is listed but not started, so it stays as it is while the dialog is
        // tested.
        r.start = false;
        earlier = eng::add_downloads(engine, std::move(r));
      }
      source.hand_in(address);
      ASSERT_TRUE(dialog.shown());
      EXPECT_EQ(dialog.address().toStdString(), address);
      // A new address gets its provisional download; a listed one does not.
      EXPECT_EQ(flow->probe_download_id().has_value(), !duplicate);
      EXPECT_EQ(dialog.notice_text().toStdString(), duplicate ? listed : "");
      ASSERT_TRUE(checked());
      EXPECT_FALSE(dialog.status_is_error()) << dialog.status_text().toStdString();
      EXPECT_EQ(dialog.notice_text().toStdString(), duplicate ? listed : "");
      // This is the critical case: the dialog's own provisional download now has this very address
      // in the list, so the search for a listed address has to leave that one out.
      emit dialog.check(); // checked again with the provisional download still there
      ASSERT_TRUE(checked());
      EXPECT_EQ(dialog.notice_text().toStdString(), duplicate ? listed : "");
      emit dialog.cancel();
      // Cancel takes away only the dialog's own download, so an entry listed before remains and
      // the count is 1; a new address leaves 0.
      ASSERT_TRUE(pump_until([&] { return views().size() == (duplicate ? 1u : 0u); }));
      if (earlier)
        eng::remove_download(engine, *earlier, false);
      ASSERT_TRUE(pump_until([&] { return views().empty(); }));
    }
  }
}

// An address that arrives another way while the dialog is open for it is added beside the dialog's own
// download, and stays in the list when the dialog is cancelled.
TEST_F(NewDownloadFlowTest, AnAddressAddedElsewhereWhileItsDialogIsOpenStays) {
  change_settings([](eng::Settings &s) {
    s.start_while_info = true;
    // With this set, a link from the clipboard is added at once and does not go to the dialog.
    s.auto_start_clipboard = true;
  });
  MainWindow window_view;
  DialogOpeners openers;
  fill_new_download_openers(*flow, openers);
  MainController controller(window_view, engine, MainPorts{}, openers);
  struct Source {
    const char *name;
    std::function<void(const std::string &)> hand_in;
  };
  const Source sources[] = {
      {"browser without the dialog",
       [&](const std::string &a) {
         // The start dialog is switched off just for this request, so that the browser's address
         // goes straight into the list, and is switched on again for the sources that follow.
         change_settings([](eng::Settings &s) { s.show_start_dialog = false; });
         AddRequest add;
         add.url = a;
         controller.pump_api_requests({add});
         change_settings([](eng::Settings &s) { s.show_start_dialog = true; });
       }},
      {"clipboard, started at once", [&](const std::string &a) { flow->take_clipboard_link(a); }},
      {"grabber or list import",
       [&](const std::string &a) {
         eng::NewDownloadRequest r;
         r.url = a;
         r.start = false;
         eng::add_download_list(engine, {r}, true);
       }},
  };
  int n = 0;
  for (const Source &source : sources) {
    SCOPED_TRACE(source.name);
    const std::string address = url("/report.zip?throttle=50000&elsewhere=" + std::to_string(++n));
    open(address);
    ASSERT_TRUE(dialog.shown());
    // The dialog's own download is noted before the address comes in again, so that the entry
    // added by the other source can be told apart from it.
    const auto probe = flow->probe_download_id();
    ASSERT_TRUE(probe);
    source.hand_in(address);
    std::vector<std::uint64_t> others;
    for (const auto &v : views())
      if (v.id != *probe && v.url == address)
        others.push_back(v.id);
    // Exactly one other entry must exist. None would mean that the provisional download was taken
    // for an earlier download of the address.
    ASSERT_EQ(others.size(), 1u) << "the address was taken for one already listed";
    emit dialog.cancel();
    ASSERT_TRUE(pump_until([&] { return views().size() == 1u; }));
    EXPECT_EQ(views()[0].id, others[0]);
    EXPECT_EQ(views()[0].url, address);
    // Emptying the list here lets the next source start from nothing, since the count after its
    // cancel is expected to be 1.
    eng::remove_download(engine, others[0], true);
    ASSERT_TRUE(pump_until([&] { return views().empty(); }));
  }
}

class AlreadyDownloadedAnswers : public NewDownloadFlowTest {
protected:
  // A file downloaded once; the same address started again asks the question.
  void ask(const std::string &name) {
    // Every name is served with the same bytes as report.zip, so any of the results can be
    // compared with that file.
    yorv::test::write_file(dir / "web" / name, body);
    open(url("/" + name));
    ASSERT_TRUE(checked());
    emit dialog.start_download();
    ASSERT_TRUE(finished(name));
    open(url("/" + name));
    ASSERT_TRUE(checked());
    // The notice in the dialog is only a hint. Start stays possible, and it is Start that raises
    // the question.
    EXPECT_EQ(dialog.notice_text(), "This address is already in the download list.");
    emit dialog.start_download();
    ASSERT_TRUE(already.shown());
    EXPECT_EQ(already.existing_name().toStdString(), name);
    EXPECT_EQ(already.existing_path().toStdString(), (dir / "saved" / name).string());
    EXPECT_TRUE(flow->already_downloaded_pending());
  }
};

TEST_F(AlreadyDownloadedAnswers, EachAnswerActsOnceAndEmptiesTheCell) {
  struct Case {
    const char *answer;
    // How many downloads the answer adds to the list; only "again" adds one.
    std::size_t added;
  } cases[] = {{"open file", 0}, {"open folder", 0}, {"again", 1}, {"cancel", 0}, {"close", 0}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer);
    // Clears the calls recorded in the round before, so the lists compared below hold this round's
    // calls alone.
    rec = {};
    const std::string name = "report-" + std::to_string(++n) + ".zip";
    const fs::path file = dir / "saved" / name;
    ask(name);
    // Downloads of earlier rounds stay in the list, so the expectation is relative. In the third
    // round, for example, the count is 3 before the answer and 4 after "again".
    const std::size_t before = views().size();
    const std::string a = c.answer;
    if (a == "open file")
      emit already.open_existing_file();
    else if (a == "open folder")
      emit already.open_existing_folder();
    else if (a == "again")
      emit already.download_again();
    else if (a == "cancel")
      emit already.cancelled();
    else
      emit already.close_requested();
    EXPECT_FALSE(already.shown());
    EXPECT_FALSE(flow->already_downloaded_pending());
    EXPECT_EQ(views().size(), before + c.added);
    if (a == "open file") {
      EXPECT_EQ(rec.paths_opened, std::vector<std::string>{file.string()});
    }
    if (a == "open folder") {
      EXPECT_EQ(rec.shown_in_manager, std::vector<std::string>{file.string()});
    }
    if (a == "again") {
      // The first file keeps its name and the new one is numbered, for example "report-3 (1).zip".
      const std::string numbered = "report-" + std::to_string(n) + " (1).zip";
      ASSERT_TRUE(finished(numbered));
      EXPECT_EQ(digest(dir / "saved" / numbered), digest(dir / "web/report.zip"));
    }
    // A second click finds the cell empty.
    emit already.download_again();
    EXPECT_EQ(views().size(), before + c.added);
  }
}

class DuplicateLinkAnswers : public NewDownloadFlowTest {
protected:
  // A paused download of the address is in the list; the same address started again.
  std::uint64_t existing = 0;
  // Download Later leaves the first download paused, so starting the address again asks about a
  // link that is listed but unfinished. That gives the duplicate question and not the one for a
  // finished file.
  void ask() {
    PendingNewDownload first;
    open(url("/report.zip?throttle=20000"));
    ASSERT_TRUE(checked());
    emit dialog.download_later();
    ASSERT_EQ(views().size(), 1u);
    existing = views()[0].id;
    open(url("/report.zip?throttle=20000"));
    ASSERT_TRUE(checked());
    emit dialog.start_download();
  }
};

TEST_F(DuplicateLinkAnswers, EachChoiceWithAndWithoutRememberingIt) {
  struct Case {
    // The values 0 and 7 lie outside the choices 1 to 3 and check that the answer is brought into
    // range.
    int choice;
    bool remember;
  } cases[] = {{1, false}, {2, false}, {3, false}, {0, true}, {7, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.choice) + (c.remember ? " remembered" : ""));
    for (const auto &v : views())
      eng::remove_download(engine, v.id, true);
    // Zero means ask each time. The fourth case stores 1, and without this reset the fifth would
    // be answered from memory and show no dialog.
    change_settings([](eng::Settings &s) { s.duplicate_action = 0; });
    // Until their files are deleted, the removed downloads keep their names.
    ASSERT_TRUE(pump_until([&] { return views().empty() && !eng::removed_names_held(*engine); }));
    rec = {};
    ask();
    ASSERT_TRUE(duplicate.shown());
    EXPECT_EQ(duplicate.file_name(), "report.zip");
    EXPECT_EQ(duplicate.download_status(), "Paused");
    EXPECT_EQ(duplicate.choice(), 1);
    duplicate.write_choice(c.choice);
    duplicate.write_remember(c.remember);
    emit duplicate.answer();
    EXPECT_FALSE(duplicate.shown());
    EXPECT_FALSE(flow->duplicate_pending());
    // The expected effect follows the value brought into range: 0 acts as 1 and 7 acts as 3.
    const int clamped = std::clamp(c.choice, 1, 3);
    // What is stored is the value in range and not the one written to the dialog; without
    // remembering, the setting stays 0.
    EXPECT_EQ(eng::engine_settings(*engine).duplicate_action, c.remember ? std::uint32_t(clamped) : 0u);
    if (clamped == 1) {
      // Choice 1 keeps both downloads, and the new one gets a numbered name because report.zip is
      // taken.
      ASSERT_EQ(views().size(), 2u);
      EXPECT_EQ(views()[1].file_name, "report (1).zip");
    } else if (clamped == 2) {
      // The new download takes the old one's place at once: no moment lists neither.
      ASSERT_EQ(views().size(), 1u);
      EXPECT_NE(views()[0].id, existing);
      EXPECT_EQ(views()[0].file_name, "report.zip");
      // It starts once the old one's files are gone, and is then saved as itself.
      const std::uint64_t added = views()[0].id;
      ASSERT_TRUE(pump_until([&] {
        const auto v = eng::get_download_view(*engine, added);
        return v && v->status != eng::DownloadStatus::Queued && !eng::removed_names_held(*engine);
      }));
      // The progress window belongs to the new download, since the old one has been replaced.
      EXPECT_EQ(rec.progress_windows, std::vector<std::uint64_t>{added});
    } else {
      // Choice 3 adds nothing and resumes the paused download that was already there.
      ASSERT_EQ(views().size(), 1u);
      EXPECT_EQ(views()[0].id, existing);
      EXPECT_NE(views()[0].status, eng::DownloadStatus::Paused);
      EXPECT_EQ(rec.progress_windows, std::vector<std::uint64_t>{existing});
    }
    if (c.remember) {
      // Remembered: the next duplicate is answered without the dialog.
      open(url("/report.zip?throttle=20000"));
      ASSERT_TRUE(checked());
      const auto before = views().size();
      emit dialog.start_download();
      EXPECT_FALSE(duplicate.shown());
      // Only the two remembered cases come here. The one stored as 1 goes from 2 entries to 3, and
      // the one stored as 3 stays at 1.
      EXPECT_EQ(views().size(), before + (clamped == 1 ? 1 : 0));
    }
  }
}

// The remember box and the choice are both set before the cancel, to show that Cancel discards
// them and that they count only with an answer.
TEST_F(DuplicateLinkAnswers, CancelAddsNothingAndStoresNothing) {
  ask();
  ASSERT_TRUE(duplicate.shown());
  duplicate.write_remember(true);
  duplicate.write_choice(2);
  emit duplicate.cancel();
  EXPECT_FALSE(duplicate.shown());
  EXPECT_FALSE(flow->duplicate_pending());
  EXPECT_EQ(views().size(), 1u);
  EXPECT_EQ(eng::engine_settings(*engine).duplicate_action, 0u);
}

TEST_F(NewDownloadFlowTest, RefreshedAddressFromTheBrowserContinuesTheDownload) {
  // A download whose address stopped working.
  eng::NewDownloadRequest r;
  // The 410 answer makes this download fail, which is the state in which a fresh address is
  // wanted.
  r.url = url("/expired.zip?status=410");
  r.file_name = "report.zip";
  r.source_page = "https://pages.test/where";
  const std::uint64_t id = eng::add_downloads(engine, r);
  ASSERT_TRUE(
      pump_until([&] { return eng::get_download_view(*engine, id)->status == eng::DownloadStatus::Failed; }));
  flow->open_refresh_address_dialog(id);
  EXPECT_TRUE(refresh.shown());
  EXPECT_EQ(refresh.file_name(), "report.zip");
  EXPECT_EQ(refresh.page_address(), "https://pages.test/where");
  EXPECT_EQ(flow->waiting_for_address(), id);
  // An add request with a separate audio address goes the ordinary way and the wait goes on.
  PendingNewDownload with_audio;
  // A separate audio address marks a request that is a download of its own, so it may not be used
  // up as the address being waited for. It opens the normal dialog, which is cancelled below.
  with_audio.address = url("/video.mp4");
  with_audio.extra.audio_url = url("/audio.m4a");
  flow->add_from_api(with_audio);
  EXPECT_EQ(flow->waiting_for_address(), id);
  emit dialog.cancel();
  // The next add request is the new address.
  PendingNewDownload fresh;
  // No button is pressed here: while the flow waits, the add request itself ends the wait, closes
  // the refresh dialog and restarts the download.
  fresh.address = url("/report.zip");
  fresh.headers.referer = "https://pages.test/where";
  flow->add_from_api(fresh);
  EXPECT_FALSE(refresh.shown());
  EXPECT_FALSE(flow->waiting_for_address());
  EXPECT_EQ(rec.progress_windows, std::vector<std::uint64_t>{id});
  // The entry is the same one with its address replaced. It also keeps the file name it was given
  // at the start.
  ASSERT_EQ(views().size(), 1u);
  EXPECT_EQ(views()[0].url, url("/report.zip"));
  ASSERT_TRUE(finished("report.zip"));
  EXPECT_EQ(digest(dir / "saved/report.zip"), digest(dir / "web/report.zip"));
}

TEST_F(NewDownloadFlowTest, PastedRefreshAddressIsCheckedBeforeUse) {
  eng::NewDownloadRequest r;
  r.url = url("/expired.zip?status=410");
  r.file_name = "report.zip";
  // The download is not started, so its completion at the end shows that giving the address also
  // starts it.
  r.start = false;
  const std::uint64_t id = eng::add_downloads(engine, r);
  flow->open_refresh_address_dialog(id);
  // Blank text, another scheme, a scheme in capitals and a scheme without a host are all refused.
  // A refusal leaves the dialog open and the wait in place, so the user can try again.
  for (const char *text :
       {"", "   ", "ftp://files.test/report.zip", "HTTP://files.test/report.zip", "http://"}) {
    SCOPED_TRACE(text);
    refresh.write_address_text(text);
    emit refresh.use_address();
    EXPECT_TRUE(refresh.shown());
    EXPECT_EQ(flow->waiting_for_address(), id);
  }
  // Blanks around a pasted address are trimmed before it is checked.
  refresh.write_address_text(QString::fromStdString("  " + url("/report.zip") + " "));
  emit refresh.use_address();
  EXPECT_FALSE(refresh.shown());
  ASSERT_TRUE(finished("report.zip"));
  EXPECT_EQ(digest(dir / "saved/report.zip"), digest(dir / "web/report.zip"));
  // A finished download is not held again.
  flow->open_refresh_address_dialog(id);
  // The download is complete by now, so there is no address to wait for and the dialog stays
  // closed.
  EXPECT_FALSE(refresh.shown());
  EXPECT_FALSE(flow->waiting_for_address());
}

TEST_F(NewDownloadFlowTest, OpenThePageOpensOnlyWebAddresses) {
  eng::NewDownloadRequest r;
  r.url = url("/report.zip?throttle=10000");
  r.file_name = "report.zip";
  const std::uint64_t id = eng::add_downloads(engine, r);
  flow->open_refresh_address_dialog(id);
  for (const char *page : {"file:///etc/passwd", "javascript:alert(1)", "", "https://pages.test/where"}) {
    SCOPED_TRACE(page);
    refresh.write_page_address(page);
    emit refresh.open_page();
  }
  // Four pages are tried and one is opened: local files, script addresses and an empty field do
  // not reach the desktop.
  EXPECT_EQ(rec.urls_opened, std::vector<std::string>{"https://pages.test/where"});
  EXPECT_TRUE(refresh.shown()); // the dialog stays open
  // Closing the dialog ends the wait as well; otherwise the next added address would still be
  // taken for this download.
  emit refresh.close_requested();
  EXPECT_FALSE(refresh.shown());
  EXPECT_FALSE(flow->waiting_for_address());
}

TEST_F(NewDownloadFlowTest, StopWaitingLeavesTheDownloadPausedAndTheNextAddIsNew) {
  eng::NewDownloadRequest r;
  r.url = url("/report.zip?throttle=10000");
  r.file_name = "report.zip";
  const std::uint64_t id = eng::add_downloads(engine, r);
  flow->open_refresh_address_dialog(id);
  // Opening the refresh dialog pauses a running download, so it does not go on with the old
  // address during the wait.
  EXPECT_EQ(eng::get_download_view(*engine, id)->status, eng::DownloadStatus::Paused);
  emit refresh.stop_waiting();
  EXPECT_FALSE(refresh.shown());
  EXPECT_FALSE(flow->waiting_for_address());
  // Without the start dialog the next add request goes straight into the list, so the count shows
  // directly that it was taken as a new download.
  change_settings([](eng::Settings &s) { s.show_start_dialog = false; });
  PendingNewDownload next;
  next.address = url("/small.bin");
  flow->add_from_api(next);
  ASSERT_EQ(views().size(), 2u);
  EXPECT_EQ(eng::get_download_view(*engine, id)->status, eng::DownloadStatus::Paused);
  // The address is unchanged, which shows that the later request was not used as its replacement.
  EXPECT_EQ(eng::get_download_view(*engine, id)->url, url("/report.zip?throttle=10000"));
}

TEST_F(NewDownloadFlowTest, ApiRequestKeepsWhatTheBrowserHandedOver) {
  PendingNewDownload r;
  r.address = url("/report.zip");
  r.headers.referer = "https://pages.test/a";
  r.headers.cookies = "k=v";
  r.headers.user_agent = "Browser/1";
  r.headers.extra = {{"Origin", "https://pages.test"}, {"X-Extra", "1"}};
  r.suggested_name = "chosen.zip";
  r.extra.source_page = "https://pages.test/a";
  flow->add_from_api(r);
  ASSERT_TRUE(dialog.shown());
  EXPECT_EQ(dialog.file_name(), "chosen.zip");
  ASSERT_TRUE(checked());
  EXPECT_EQ(dialog.file_name(), "chosen.zip"); // a suggested name is not replaced by the server's
  emit dialog.start_download();
  ASSERT_EQ(views().size(), 1u);
  // views() returns a temporary list, so the entry is copied before its fields are read over
  // several lines.
  const auto v = views()[0];
  EXPECT_EQ(v.file_name, "chosen.zip");
  EXPECT_EQ(v.headers.referer.value_or(""), "https://pages.test/a");
  EXPECT_EQ(v.headers.cookies.value_or(""), "k=v");
  EXPECT_EQ(v.headers.user_agent.value_or(""), "Browser/1");
  // Exactly the two headers handed over: Origin was already given, so no second one was added to
  // it.
  EXPECT_EQ(v.headers.extra.size(), 2u);
  EXPECT_EQ(v.page.value_or(""), "https://pages.test/a");
  ASSERT_TRUE(finished("chosen.zip"));
  EXPECT_EQ(digest(dir / "saved/chosen.zip"), digest(dir / "web/report.zip"));

  // Without the dialog the same data go straight into the list.
  change_settings([](eng::Settings &s) { s.show_start_dialog = false; });
  // The request is used again with its headers and page unchanged; the cookie check below relies
  // on that.
  r.address = url("/small.bin");
  r.suggested_name = "second.bin";
  flow->add_from_api(r);
  EXPECT_FALSE(dialog.shown());
  ASSERT_EQ(views().size(), 2u);
  EXPECT_EQ(views()[1].file_name, "second.bin");
  EXPECT_EQ(views()[1].headers.cookies.value_or(""), "k=v");
}

TEST_F(NewDownloadFlowTest, AddTorrentFileOfTheMainWindowOpensTheChosenFileInTheDialog) {
  MainWindow window_view;
  DialogOpeners openers;
  // The main window's signal reaches the flow through the controller and these openers, so both
  // must be in place before the signal is emitted.
  fill_new_download_openers(*flow, openers);
  MainController controller(window_view, engine, MainPorts{}, openers);
  rec.torrent_choice.clear(); // cancelled
  emit window_view.add_torrent_file();
  EXPECT_FALSE(dialog.shown());

  const fs::path file = dir / "Season One.torrent";
  yorv::test::write_file(file, torrent_bytes("season.mkv", 50000));
  rec.torrent_choice = file.string();
  emit window_view.add_torrent_file();
  ASSERT_TRUE(dialog.shown());
  EXPECT_EQ(dialog.address().toStdString(), file.string());
  ASSERT_TRUE(checked());
  EXPECT_FALSE(dialog.status_is_error()) << dialog.status_text().toStdString();
  EXPECT_TRUE(dialog.is_torrent());
  // The name is again that of the torrent file and not "season.mkv" inside it; 50000 / 1024 gives
  // 48.83.
  EXPECT_EQ(dialog.file_name(), "Season One");
  EXPECT_EQ(dialog.size_text(), "48.83 KB");

  // A second file chosen while the dialog is open waits for it.
  const fs::path second = dir / "second.torrent";
  yorv::test::write_file(second, torrent_bytes("second.iso", 20000));
  rec.torrent_choice = second.string();
  emit window_view.add_torrent_file();
  EXPECT_EQ(flow->waiting_requests(), 1u);
  EXPECT_EQ(dialog.address().toStdString(), file.string());

  // Download Later closes the dialog for the first file, and that lets the waiting second file
  // open shortly afterwards.
  emit dialog.download_later();
  ASSERT_EQ(views().size(), 1u);
  EXPECT_EQ(views()[0].kind, eng::DownloadKind::Torrent);
  // For a torrent from disk the download's address is the local path.
  EXPECT_EQ(views()[0].url, file.string());
  EXPECT_EQ(views()[0].status, eng::DownloadStatus::Paused);
  ASSERT_TRUE(pump_until([&] { return dialog.shown(); }, 3000ms));
  EXPECT_EQ(dialog.address().toStdString(), second.string());
  emit dialog.cancel();
}

// Of the five requests made while the dialog is open only two wait: a repeat of the address shown,
// a repeat of one already waiting and an empty address are dropped. This leaves small.bin and then
// third.bin, in the order they arrived.
TEST_F(NewDownloadFlowTest, RequestsWhileShownWaitAndOpenOneAfterAnother) {
  open(url("/report.zip"));
  open(url("/report.zip")); // the address shown
  open(url("/small.bin"));
  open(url("/small.bin")); // already waiting
  open("");                // empty
  open(url("/third.bin"));
  EXPECT_EQ(flow->waiting_requests(), 2u);
  EXPECT_EQ(dialog.address().toStdString(), url("/report.zip"));
  emit dialog.cancel();
  EXPECT_FALSE(dialog.shown());
  // The next request does not open within the cancel itself but a moment later, so the dialog is
  // first seen hidden and then shown again.
  ASSERT_TRUE(pump_until([&] { return dialog.shown(); }, 3000ms));
  EXPECT_EQ(dialog.address().toStdString(), url("/small.bin"));
  // Closing the window passes on to the next request just as Cancel does.
  emit dialog.close_requested();
  ASSERT_TRUE(pump_until([&] { return dialog.shown(); }, 3000ms));
  EXPECT_EQ(dialog.address().toStdString(), url("/third.bin"));
  EXPECT_EQ(flow->waiting_requests(), 0u);
}

TEST_F(NewDownloadFlowTest, OpeningFillsTheFormFromTheSettings) {
  // The stored value is limited when the form is filled: 0 becomes 1 here, and 64 becomes 32 for
  // the plain address at the end.
  change_settings([](eng::Settings &s) { s.connections = 0; });
  open("");
  EXPECT_EQ(dialog.status_text(), "Paste a link and press Check");
  // With no address to take a name from, the form proposes "download".
  EXPECT_EQ(dialog.file_name(), "download");
  EXPECT_EQ(dialog.size_text(), "");
  EXPECT_FALSE(dialog.checking());
  EXPECT_EQ(dialog.connections(), 1);
  EXPECT_EQ(dialog.categories().front(), "General");
  EXPECT_EQ(dialog.queues(), QStringList{"Main download queue"});
  emit dialog.cancel();
  change_settings([](eng::Settings &s) { s.connections = 64; });
  // The extension is recognised although a query follows it, and the torrent gets 250 connections
  // instead of the limited setting.
  open("https://files.test/archive.torrent?x=1");
  EXPECT_TRUE(dialog.is_torrent());
  EXPECT_EQ(dialog.connections(), 250);
  emit dialog.cancel();
  open("https://files.test/plain.bin");
  EXPECT_EQ(dialog.connections(), 32);
  emit dialog.cancel();
}

TEST_F(NewDownloadFlowTest, EditingTheAddressResetsWhatBelongedToTheOldOne) {
  eng::RequestHeaders h;
  h.referer = "https://pages.test/";
  h.auth = std::make_pair(std::string("u"), std::string("p"));
  open(url("/small.bin"), h);
  // A login that came with the request is shown as ticked from the start.
  EXPECT_TRUE(dialog.use_auth());
  ASSERT_TRUE(checked());
  EXPECT_EQ(dialog.size_text(), "1.50 KB");
  dialog.write_address(QString::fromStdString(url("/report.zip")));
  // The edit signal makes the flow drop the login, the headers and the result of the check,
  // because they belonged to the old address and may not be sent to another server.
  emit dialog.address_edited(dialog.address());
  EXPECT_FALSE(dialog.use_auth());
  EXPECT_EQ(dialog.login_user(), "");
  EXPECT_EQ(dialog.size_text(), "");
  EXPECT_EQ(dialog.status_text(), "Paste a link and press Check");
  // A login ticked after the edit survives the check and the start.
  dialog.write_use_auth(true);
  dialog.write_login_user("me");
  dialog.write_login_password("pw");
  emit dialog.check();
  ASSERT_TRUE(checked());
  EXPECT_TRUE(dialog.use_auth());
  EXPECT_EQ(dialog.login_user(), "me");
  emit dialog.start_download();
  ASSERT_EQ(views().size(), 1u);
  // The referer given with small.bin is gone, while the login typed after the edit was kept.
  EXPECT_FALSE(views()[0].headers.referer.has_value());
  EXPECT_EQ(views()[0].headers.auth, (std::pair<std::string, std::string>{"me", "pw"}));
}

TEST_F(NewDownloadFlowTest, CategoryChoiceKeepsTheFileNameAndChangesTheFolder) {
  change_settings([this](eng::Settings &s) {
    s.category_folders = true;
    // Music gets a folder of its own, while Video has none and falls back to a folder of that name
    // under the download folder.
    s.category_dirs["Music"] = dir / "tunes";
  });
  open(url("/report.zip"));
  ASSERT_TRUE(checked());
  const QStringList names = dialog.categories();
  // Indexes outside the list, such as -4 and 999, count as General, which saves straight into the
  // download folder.
  struct Case {
    int index;
    std::string folder;
    std::string label;
  } cases[] = {{static_cast<int>(names.indexOf("Music")), (dir / "tunes").string(), "Music"},
               {-4, (dir / "saved").string(), "General"},
               {999, (dir / "saved").string(), "General"},
               {static_cast<int>(names.indexOf("Video")), (dir / "saved/Video").string(), "Video"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.index);
    emit dialog.category_selected(c.index);
    EXPECT_EQ(dialog.save_path().toStdString(), c.folder + "/report.zip");
    EXPECT_EQ(dialog.category_name().toStdString(), c.label);
  }
  // With no path there is no file name to keep, so the category's folder is joined with the
  // standard name "download".
  dialog.write_save_path("");
  emit dialog.category_selected(0);
  EXPECT_EQ(dialog.save_path().toStdString(), (dir / "saved/download").string());
  // Remembered for the category chosen.
  dialog.write_save_path(QString::fromStdString((dir / "picked/report.zip").string()));
  dialog.write_category_index(static_cast<int>(names.indexOf("Video")));
  // Remembering stores the folder of the save path without the file name, under the category
  // selected: dir/picked for Video.
  dialog.write_remember_path(true);
  emit dialog.download_later();
  EXPECT_EQ(eng::engine_settings(*engine).category_dirs.at("Video"), dir / "picked");
}

TEST_F(NewDownloadFlowTest, RefusedInputIsReportedInTheDialogAndNothingIsAdded) {
  // The first three addresses are refused for themselves. The last three have a valid address and
  // a save path that names no file or no folder: one ends in "..", one ends in a slash and one is
  // a bare name.
  struct Case {
    std::string address;
    std::string save_as; // empty: as proposed
    std::string message;
  } cases[] = {
      {"ftp://files.test/report.zip", "", "Please enter a valid URL, magnet link, or .torrent file path"},
      {"javascript:alert(1)", "", "Please enter a valid URL, magnet link, or .torrent file path"},
      {"   ", "", "Please enter a valid URL, magnet link, or .torrent file path"},
      {url("/report.zip"), (dir / "saved/..").string(),
       "Type the folder and file name to save as in \"Save As\""},
      {url("/report.zip"), (dir / "saved").string() + "/",
       "Type the folder and file name to save as in \"Save As\""},
      {url("/report.zip"), "report.zip", "Type the folder and file name to save as in \"Save As\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.address + " " + c.save_as);
    open("");
    dialog.write_address(QString::fromStdString(c.address));
    emit dialog.address_edited(dialog.address());
    if (!c.save_as.empty())
      dialog.write_save_path(QString::fromStdString(c.save_as));
    // Start is pressed without a check before it, so it has to test the address and the path
    // itself.
    emit dialog.start_download();
    EXPECT_TRUE(dialog.shown());
    EXPECT_TRUE(dialog.status_is_error());
    EXPECT_EQ(dialog.status_text().toStdString(), c.message);
    EXPECT_EQ(dialog.address().toStdString(), c.address); // nothing the user typed is lost
    EXPECT_TRUE(views().empty());
    emit dialog.cancel();
  }
}

TEST_F(NewDownloadFlowTest, ServerThatNeverAnswersEndsTheCheckWithAMessage) {
  // The 2000 ms limit set in SetUp ends this check, well before the 15 seconds allowed for it
  // below.
  open(url("/report.zip?stall_head=30"));
  EXPECT_TRUE(dialog.checking());
  ASSERT_TRUE(pump_until([&] { return !dialog.checking(); }, 15000ms));
  EXPECT_TRUE(dialog.status_is_error());
  EXPECT_NE(dialog.status_text().toStdString().find("timed out"), std::string::npos)
      << dialog.status_text().toStdString();
  EXPECT_TRUE(views().empty());
}

TEST_F(NewDownloadFlowTest, NameThatWouldLeaveTheFolderIsCleaned) {
  yorv::test::write_file(dir / "web/evil.bin", std::string(1000, 'e'));
  // Decoded, this is a header value that proposes ../../outside.bin as the file name. The percent
  // signs let it travel inside the query.
  const std::string cd = "attachment%3B%20filename%3D%22..%2F..%2Foutside.bin%22";
  // The bad name comes once from the request and once, with no suggestion given, from the server's
  // header. Both roads have to be cleaned.
  for (const std::optional<std::string> &suggested :
       {std::optional<std::string>("../../outside.bin"), std::optional<std::string>()}) {
    SCOPED_TRACE(suggested.value_or("from the server"));
    static int round = 0;
    // Each round has its own download folder, so a file saved in the first round cannot affect the
    // name in the second.
    const std::string folder = "round" + std::to_string(++round);
    change_settings([&](eng::Settings &s) { s.download_dir = dir / folder; });
    open(url("/evil.bin?cd=" + cd + "&r=" + folder), {}, suggested);
    ASSERT_TRUE(checked());
    const fs::path chosen(dialog.save_path().toStdString());
    EXPECT_EQ(chosen.parent_path(), dir / folder);
    EXPECT_NE(chosen.filename().string(), "..");
    const std::size_t before = views().size();
    emit dialog.start_download();
    ASSERT_EQ(views().size(), before + 1);
    EXPECT_EQ(views().back().path.parent_path(), dir / folder);
    ASSERT_TRUE(finished(views().back().file_name));
    // From dir/round1 the name ../../outside.bin would end up beside dir, and a single step up
    // would end up in dir. Both places are checked.
    EXPECT_FALSE(fs::exists(dir / "outside.bin"));
    EXPECT_FALSE(fs::exists(dir.parent_path() / "outside.bin"));
  }
}

TEST_F(NewDownloadFlowTest, RowMenuRefreshTakesTheNextApiAddAsTheNewAddress) {
  // The main window's controller with the flow behind its openers, as the program has it.
  MainWindow window_view;
  DialogOpeners openers;
  fill_new_download_openers(*flow, openers);
  MainController controller(window_view, engine, MainPorts{}, openers);
  eng::NewDownloadRequest r;
  r.url = url("/report.zip?status=403");
  r.file_name = "report.zip";
  const std::uint64_t id = eng::add_downloads(engine, r);
  ASSERT_TRUE(
      pump_until([&] { return eng::get_download_view(*engine, id)->status == eng::DownloadStatus::Failed; }));
  // The row action travels from the window through the controller to the flow, which then holds
  // the download and waits for an address.
  emit window_view.list_action(static_cast<qint64>(id), "refresh");
  EXPECT_TRUE(refresh.shown());
  EXPECT_EQ(flow->waiting_for_address(), id);
  AddRequest add;
  add.url = url("/report.zip");
  add.referrer = "http://127.0.0.1/page";
  add.cookies = "session=1";
  // The request comes through the same entry as a browser's add. With the wait on, it must be used
  // as the new address and not open the start dialog.
  controller.pump_api_requests({add});
  EXPECT_FALSE(refresh.shown());
  EXPECT_FALSE(dialog.shown());
  ASSERT_EQ(views().size(), 1u);
  EXPECT_EQ(views()[0].url, url("/report.zip"));
  // The cookies of the new request go to the existing download along with the address.
  EXPECT_EQ(views()[0].headers.cookies.value_or(""), "session=1");
  ASSERT_TRUE(finished("report.zip"));
  EXPECT_EQ(digest(dir / "saved/report.zip"), digest(dir / "web/report.zip"));
  // The wait is over: the next add of the same address (after the 2.5 s window) is a duplicate again.
  EXPECT_FALSE(flow->waiting_for_address());
}

TEST_F(NewDownloadFlowTest, ApiAddThroughTheControllerOpensTheDialogWithTheRequestData) {
  MainWindow window_view;
  DialogOpeners openers;
  fill_new_download_openers(*flow, openers);
  MainController controller(window_view, engine, MainPorts{}, openers);
  AddRequest add;
  add.url = url("/report.zip");
  add.referrer = "https://pages.test/a";
  add.user_agent = "Browser/2";
  add.file_name = "named.zip";
  add.headers = {{{"X-Extra", "1"}}};
  controller.pump_api_requests({add, add}); // the second is the same address within 2.5 s
  ASSERT_TRUE(dialog.shown());
  EXPECT_EQ(flow->waiting_requests(), 0u);
  EXPECT_EQ(dialog.file_name(), "named.zip");
  ASSERT_TRUE(checked());
  emit dialog.start_download();
  ASSERT_EQ(views().size(), 1u);
  EXPECT_EQ(views()[0].headers.referer.value_or(""), "https://pages.test/a");
  EXPECT_EQ(views()[0].headers.user_agent.value_or(""), "Browser/2");
  bool origin = false, extra = false;
  // The copy is needed for the loop. Iterating straight over a member of the temporary list could
  // leave the loop with headers that are already destroyed.
  const auto added = views()[0];
  for (const auto &[name, value] : added.headers.extra) {
    origin = origin || (name == "Origin" && value == "https://pages.test");
    extra = extra || (name == "X-Extra" && value == "1");
  }
  EXPECT_TRUE(origin);
  EXPECT_TRUE(extra);
  ASSERT_TRUE(finished("named.zip"));
  EXPECT_EQ(digest(dir / "saved/named.zip"), digest(dir / "web/report.zip"));
}

TEST(NewDownloadTexts, SizesAndItems) {
  set_active_language("en");
  // Units change at 1024 and not at 1000: 1023 is still given in bytes without decimals, and 1024
  // is the first value in KB.
  EXPECT_EQ(check_size_text(1023, false), "1023 B");
  EXPECT_EQ(check_size_text(1024, false), "1.00 KB");
  EXPECT_EQ(check_size_text(1536, false), "1.50 KB");
  EXPECT_EQ(check_size_text(1ull << 40, false), "1.00 TB");
  EXPECT_EQ(check_size_text(std::nullopt, false), "Unknown size");
  // The second argument adds a line for a separate audio file; the size shown is still that of the
  // first value alone.
  EXPECT_EQ(check_size_text(2048, true), "2.00 KB\n+ audio");
  // Acceptance and being a torrent are separate questions. Scheme and extension are matched
  // whatever their case, a query after the extension is ignored, and a local path to a file that
  // is neither a torrent nor present is refused.
  struct Item {
    const char *text;
    bool acceptable, torrent;
  } items[] = {{"https://files.test/a.zip", true, false},
               {"http://files.test/a.zip", true, false},
               {"MAGNET:?xt=urn:btih:abc", true, true},
               {"https://files.test/A.TORRENT?x=1", true, true},
               {"file:///tmp/a.torrent", true, true},
               {"ftp://files.test/a.zip", false, false},
               {"", false, false},
               {"/no/such/file.bin", false, false}};
  for (const auto &i : items) {
    SCOPED_TRACE(i.text);
    EXPECT_EQ(is_acceptable_item(i.text), i.acceptable);
    EXPECT_EQ(is_torrent_address(i.text), i.torrent);
  }
  // This rule is stricter than the one for the main dialog: the scheme must be in small letters
  // and something has to follow it.
  EXPECT_TRUE(is_pasted_refresh_address("http://a"));
  EXPECT_FALSE(is_pasted_refresh_address("http://"));
  EXPECT_FALSE(is_pasted_refresh_address("HTTPS://a"));
  EXPECT_EQ(duplicate_status_word(eng::DownloadStatus::Connecting), "Connecting…");
  EXPECT_EQ(duplicate_status_word(eng::DownloadStatus::Completed), "Complete");
}

} // namespace
