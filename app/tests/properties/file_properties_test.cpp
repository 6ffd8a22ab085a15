// The File Properties controller over its view object with a real engine: the information texts, the fill
// of a queued, a finished and a failed download, and what OK, Browse and Open do to the download, its file
// and the desktop.
#include "file_properties.h"

#include <fstream>

#include <gtest/gtest.h>

#include "add_ops.h"
#include "download_texts.h"
#include "event_pump.h"
#include "fake_runs.h"
#include "held_file.h"
#include "i18n.h"
#include "remove_ops.h"
#include "runtime.h"
#include "settings_ops.h"
#include "state_ops.h"
#include "test_support.h"

using namespace yorv::app;
namespace eng = yorv::engine;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using yorv::app::test::core_application;

using yorv::app::test::FakeRuns;

// Runs the engine without real transfers: FakeRuns supplies the outcome of each run and the
// engine's own loop stays off, so tests drive it with engine_tick. The ports write into the fields
// at the end, where the tests read what the controller asked for.
class FilePropertiesTest : public ::testing::Test {
protected:
  void SetUp() override {
    core_application();
    set_active_language("en");
    dir = yorv::test::make_temp_dir("file-properties");
    runtime = std::make_shared<eng::Runtime>();
    runs = std::make_shared<FakeRuns>();
    eng::EngineHooks hooks;
    yorv::app::test::use_fake_runs(hooks, runs);
    // With no loop running, a download changes state when a test ticks the engine. A wait for a
    // new state therefore has to call engine_tick itself.
    hooks.start_loop = false;
    auto e = eng::engine_new(runtime, dir / "data", hooks);
    // On failure SetUp ends here with "engine" still null, which is why TearDown checks it.
    ASSERT_TRUE(e) << e.error().error.message;
    engine = *e;
    auto s = eng::engine_settings(*engine);
    // Downloads are saved inside the test's own folder, so TearDown removes their files along with
    // the engine's data.
    s.download_dir = dir / "files";
    s.category_folders = false;
    ASSERT_TRUE(eng::engine_set_settings(engine, s));
    FilePropertiesPorts p;
    // Notes the folder and name the controller proposes, then answers with "picked"; empty means
    // the user cancelled.
    p.choose_save_path = [this](const std::string &folder, const std::string &name) {
      asked.emplace_back(folder, name);
      return picked;
    };
    p.open_file = [this](const fs::path &path) { opened.push_back(path); };
    p.refresh = [this] { ++refreshes; };
    p.show_message = [this](const std::string &text) { messages.push_back(text); };
    controller = std::make_unique<FilePropertiesController>(view, engine, p);
  }
  // The order matters: the controller first as it uses the engine, then the engine, then the
  // runtime it was created with. The folder goes last, because the engine keeps its data there.
  void TearDown() override {
    controller.reset();
    if (engine) {
      eng::engine_stop(engine);
      eng::pause_all(*engine);
    }
    engine.reset();
    runtime->shutdown(std::chrono::milliseconds(2000));
    fs::remove_all(dir);
  }

  // A paused download; one of a known size when the server was asked first.
  std::uint64_t add(const std::string &name, std::optional<std::uint64_t> size = std::nullopt) {
    eng::NewDownloadRequest r;
    r.url = "http://127.0.0.1:9/" + name;
    r.file_name = name;
    r.start = false;
    // Without a probe the engine knows no size and the dialog shows "Unknown". The probe repeats
    // the request's own address and name, so the size is all it adds.
    if (size) {
      r.probe.emplace();
      r.probe->total_size = size;
      r.probe->final_url = r.url;
      r.probe->file_name = name;
    }
    return eng::add_downloads(engine, std::move(r));
  }
  // Returns a copy, so a view taken before OK can be compared with one taken after. The id must
  // exist, as the result is used without a check; the wait for a removal calls get_download_view
  // itself for that reason.
  eng::DownloadView download(std::uint64_t id) { return *eng::get_download_view(*engine, id); }
  // OK, and the result of the move it started.
  void press_ok() {
    emit view.ok_clicked();
    // The result of a move arrives through the event loop, so the loop has to be pumped. When OK
    // was refused or had nothing to move, the view is not busy and this returns at once.
    ASSERT_TRUE(yorv::app::test::pump_until([&] { return !view.busy(); }));
  }
  // The outcome is set before the download resumes, so the fake run finds it when it starts. An
  // empty status means success, a failed one carries the message the dialog later shows as the
  // result.
  void finish(std::uint64_t id, eng::Status outcome, eng::DownloadStatus expected) {
    runs->set(id, std::move(outcome));
    eng::resume_download(engine, id);
    ASSERT_TRUE(yorv::test::wait_until([&] {
      eng::engine_tick(engine);
      return download(id).status == expected;
    }));
  }
  // A completed download with its file on disk.
  std::uint64_t finished(const std::string &name, const std::string &content = "the file") {
    const auto id = add(name);
    finish(id, {}, eng::DownloadStatus::Completed);
    // The fake run writes no file, so one is put at the download's path by hand, along with its
    // folder. Moving and opening need it there.
    fs::create_directories(download(id).path.parent_path());
    yorv::test::write_file(download(id).path, content);
    return id;
  }

  fs::path dir;
  eng::RuntimeHandle runtime;
  eng::EngineHandle engine;
  std::shared_ptr<FakeRuns> runs;
  // Declared before the controller that works on it, so it is also destroyed after it.
  FilePropertiesDialog view;
  std::unique_ptr<FilePropertiesController> controller;
  std::optional<std::string> picked;
  std::vector<std::pair<std::string, std::string>> asked;
  std::vector<fs::path> opened;
  // Counts over the whole test, so later steps expect the sum. A move that failed after the other
  // fields were stored adds one as well.
  int refreshes = 0;
  // Stays empty while the dialog itself can show the failure; used when it has been filled for
  // another download in the meantime.
  std::vector<std::string> messages;
};

} // namespace

TEST(FilePropertiesTexts, StatusWithTheShareDone) {
  struct Case {
    eng::DownloadStatus status;
    std::optional<std::uint64_t> total;
    std::uint64_t done;
    const char *text;
  };
  // The share appears while downloading or paused, and needs a total above zero: 425 of 1000 is
  // 42.5%, 1 of 3 is 33.3%. With more bytes than the total, 250 of 100, it stops at 100.0%. A
  // queued download shows none, even with half its bytes there.
  const Case cases[] = {
      {eng::DownloadStatus::Queued, 1000, 500, "Queued"},
      {eng::DownloadStatus::Connecting, 1000, 0, "Connecting…"},
      {eng::DownloadStatus::Downloading, 1000, 425, "Downloading (42.5%)"},
      {eng::DownloadStatus::Downloading, std::nullopt, 425, "Downloading"},
      {eng::DownloadStatus::Downloading, 0, 0, "Downloading"},
      {eng::DownloadStatus::Paused, 3, 1, "Paused (33.3%)"},
      {eng::DownloadStatus::Paused, 100, 250, "Paused (100.0%)"},
      {eng::DownloadStatus::Assembling, 1000, 1000, "Assembling…"},
      {eng::DownloadStatus::Completed, 1000, 1000, "Complete"},
      {eng::DownloadStatus::Failed, 1000, 10, "Error"},
  };
  set_active_language("en");
  for (const auto &c : cases) {
    eng::DownloadView v;
    v.status = c.status;
    v.total_size = c.total;
    v.downloaded = c.done;
    EXPECT_EQ(properties_status_text(v), c.text) << c.text;
  }
}

TEST(FilePropertiesTexts, SizeAndExtension) {
  set_active_language("en");
  EXPECT_EQ(properties_size_text(std::nullopt), "Unknown");
  EXPECT_EQ(properties_size_text(0), "0 B (0 bytes)");
  EXPECT_EQ(properties_size_text(1023), "1023 B (1023 bytes)");
  // Units go by 1024: 1572864 is 1.5 times 1024 times 1024, so "1.50 MB", while 1023 is still
  // shown in bytes.
  EXPECT_EQ(properties_size_text(1572864), "1.50 MB (1572864 bytes)");
  // The extension starts after the last dot, so "a.tar.gz" gives "GZ". A name that begins with its
  // one dot, or ends with it, has none.
  for (auto [name, ext] : std::initializer_list<std::pair<const char *, const char *>>{
           {"movie.mkv", "MKV"}, {"a.tar.gz", "GZ"}, {"README", ""}, {".bashrc", ""}, {"odd.", ""}})
    EXPECT_EQ(file_extension_upper(name), ext) << name;
}

TEST_F(FilePropertiesTest, FillOfAQueuedAFinishedAndAFailedDownload) {
  const auto queued = add("notes.txt", 1572864);
  eng::DownloadEdit edit;
  edit.referer = "http://127.0.0.1:9/page";
  edit.description = "lecture notes";
  // The blanks around the password are part of it and must come back unchanged in the field.
  edit.login = std::pair<std::string, std::string>("ann", " secret ");
  ASSERT_TRUE(eng::change_download_url(*engine, queued, edit));
  const auto done = finished("clip.mp4");
  const auto failed = add("setup.exe");
  finish(failed, eng::fail("HTTP 404 Not Found"), eng::DownloadStatus::Failed);

  struct Case {
    std::uint64_t id;
    const char *status, *kind, *ext, *type, *size, *result;
    bool complete, login;
  };
  // The first size comes from the probe. The finished file has 8 bytes on disk but shows 0,
  // because the size is taken from the download's record and the fake run reported none. The
  // failed one was added without a probe, so its size is unknown.
  const Case cases[] = {
      {queued, "Paused (0.0%)", "text", "TXT", "TXT file  ·  Documents", "1.50 MB (1572864 bytes)", "", false,
       true},
      {done, "Complete", "video", "MP4", "MP4 file  ·  Video", "0 B (0 bytes)",
       "The file was downloaded successfully", true, false},
      {failed, "Error", "exe", "EXE", "EXE file  ·  Programs", "Unknown", "HTTP 404 Not Found", false, false},
  };
  for (const auto &c : cases) {
    const eng::DownloadView v = download(c.id);
    // Each open must clear what an earlier one left as the error.
    view.write_error_text("left over");
    controller->open(c.id);
    SCOPED_TRACE(c.status);
    EXPECT_TRUE(view.shown());
    EXPECT_EQ(view.file_name().toStdString(), v.file_name);
    EXPECT_EQ(view.status_text().toStdString(), c.status);
    EXPECT_EQ(view.file_kind().toStdString(), c.kind);
    EXPECT_EQ(view.file_extension().toStdString(), c.ext);
    EXPECT_EQ(view.type_text().toStdString(), c.type);
    EXPECT_EQ(view.size_text().toStdString(), c.size);
    EXPECT_EQ(view.result_text().toStdString(), c.result);
    EXPECT_EQ(view.is_complete(), c.complete);
    EXPECT_EQ(view.date_added_text().toStdString(), format_timestamp(v.added_at));
    // The finish time first, else the last attempt; nothing for one never tried.
    const auto last = v.finished_at ? v.finished_at : v.last_try;
    EXPECT_EQ(view.last_try_text().toStdString(), last ? format_timestamp(*last) : "");
    EXPECT_EQ(c.id == queued, view.last_try_text().isEmpty());
    EXPECT_EQ(view.save_path().toStdString(), v.path.string());
    EXPECT_EQ(view.address().toStdString(), v.url);
    EXPECT_EQ(view.use_login(), c.login);
    EXPECT_TRUE(view.error_text().isEmpty());
  }
  // The loop ended on the failed download, so the queued one is opened again to read the fields
  // set through the edit above.
  controller->open(queued);
  EXPECT_EQ(view.referer(), "http://127.0.0.1:9/page");
  EXPECT_EQ(view.description(), "lecture notes");
  EXPECT_EQ(view.login_user(), "ann");
  EXPECT_EQ(view.login_password(), " secret ");
}

TEST_F(FilePropertiesTest, AnUnknownDownloadShowsNothing) {
  // No download was added in this test, so no id can be known.
  controller->open(12345);
  EXPECT_FALSE(view.shown());
}

TEST_F(FilePropertiesTest, OkOfAFinishedDownloadKeepsItsAddressAndMovesIt) {
  const auto id = finished("report.pdf", "pdf bytes");
  const fs::path before = download(id).path;
  controller->open(id);
  // A finished download keeps the address it came from: the typed one is ignored without an error,
  // while the description and the path are taken.
  view.write_address("http://127.0.0.1:9/other.pdf");
  view.write_description("  the yearly report ");
  // The folder "elsewhere" does not exist yet, so the move has to create it.
  const fs::path to = dir / "elsewhere" / "renamed.pdf";
  view.write_save_path(QString::fromStdString(to.string()));
  press_ok();
  EXPECT_FALSE(view.shown()) << view.error_text().toStdString();
  EXPECT_TRUE(view.error_text().isEmpty());
  const eng::DownloadView v = download(id);
  EXPECT_EQ(v.url, "http://127.0.0.1:9/report.pdf");
  EXPECT_EQ(v.description, "the yearly report");
  EXPECT_EQ(v.path, to);
  EXPECT_FALSE(fs::exists(before));
  std::ifstream in(to);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "pdf bytes");
  EXPECT_EQ(refreshes, 1);
}

TEST_F(FilePropertiesTest, OkOfAnUnfinishedDownloadChangesItsAddressAndRenamesIt) {
  const auto id = add("draft.zip");
  controller->open(id);
  // Nothing was downloaded yet, so there is no file to move: OK changes the stored address,
  // without the blanks around it, and the path. The file name follows the path and becomes
  // "final.zip".
  view.write_address("  http://127.0.0.1:9/final.zip ");
  const fs::path to = dir / "kept" / "final.zip";
  view.write_save_path(QString::fromStdString(to.string()));
  press_ok();
  EXPECT_FALSE(view.shown()) << view.error_text().toStdString();
  const eng::DownloadView v = download(id);
  EXPECT_EQ(v.url, "http://127.0.0.1:9/final.zip");
  EXPECT_EQ(v.path, to);
  EXPECT_EQ(v.file_name, "final.zip");

  // An unchanged path stores the other fields and moves nothing.
  controller->open(id);
  view.write_referer("http://127.0.0.1:9/from");
  press_ok();
  EXPECT_FALSE(view.shown());
  EXPECT_EQ(download(id).headers.referer, "http://127.0.0.1:9/from");
  EXPECT_EQ(download(id).path, to);
}

TEST_F(FilePropertiesTest, APathWithoutAFileNameIsRefusedBeforeAnythingIsStored) {
  // Run for both kinds, as OK treats a finished download differently from an unfinished one.
  for (const bool complete : {false, true}) {
    SCOPED_TRACE(complete);
    const auto id = complete ? finished("song.mp3") : add("song.ogg");
    const eng::DownloadView before = download(id);
    controller->open(id);
    view.write_description("changed");
    view.write_referer("http://127.0.0.1:9/changed");
    view.write_use_login(true);
    view.write_login_user("bob");
    // The slash is added to the text so that the path ends in a folder and its file name is empty.
    const QString typed = QString::fromStdString((dir / "music").string() + "/");
    view.write_save_path(typed);
    press_ok();
    EXPECT_TRUE(view.shown());
    EXPECT_EQ(view.error_text(), "Could not change where it is saved: type a file name");
    EXPECT_EQ(view.save_path(), typed);
    EXPECT_EQ(view.description(), "changed");
    const eng::DownloadView after = download(id);
    EXPECT_EQ(after.description, before.description);
    // The headers hold the referer and the login, so one comparison shows that neither was stored.
    // A path checked after the other fields were stored would fail here.
    EXPECT_EQ(after.headers, before.headers);
    EXPECT_EQ(after.path, before.path);
  }
}

TEST_F(FilePropertiesTest, LoginRules) {
  struct Case {
    bool use;
    const char *user, *password;
    std::optional<std::pair<std::string, std::string>> stored;
  };
  // The user name loses the blanks around it, the password keeps them. A name that is empty or all
  // blanks means no login even with the box ticked, and an unticked box drops what was typed.
  const Case cases[] = {
      {true, " bob ", " pass word ", std::pair<std::string, std::string>("bob", " pass word ")},
      {true, "   ", "secret", std::nullopt},
      {true, "", "secret", std::nullopt},
      {false, "bob", "secret", std::nullopt},
  };
  const auto id = add("page.html");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.user);
    // A login is stored before each case, so an empty result proves that OK removed it. It also
    // wipes what the case before left.
    eng::DownloadEdit edit;
    edit.login = std::pair<std::string, std::string>("old", "old");
    ASSERT_TRUE(eng::change_download_url(*engine, id, edit));
    controller->open(id);
    view.write_use_login(c.use);
    view.write_login_user(c.user);
    view.write_login_password(c.password);
    press_ok();
    EXPECT_FALSE(view.shown());
    EXPECT_EQ(download(id).headers.auth, c.stored);
  }
}

TEST_F(FilePropertiesTest, EngineRefusalsKeepTheDialogWithTheInput) {
  const auto id = finished("movie.mkv");
  const fs::path taken = dir / "taken.mkv";
  // Its content is known, so the check below can tell that the refused move did not write over it.
  yorv::test::write_file(taken, "another file");
  struct Case {
    fs::path to;
    const char *message;
  };
  const Case cases[] = {
      {taken, "Could not change where it is saved: the destination already exists"},
  };
  for (const auto &c : cases) {
    const fs::path before = download(id).path;
    controller->open(id);
    view.write_description("kept");
    view.write_save_path(QString::fromStdString(c.to.string()));
    press_ok();
    EXPECT_TRUE(view.shown());
    EXPECT_EQ(view.error_text().toStdString(), c.message);
    EXPECT_EQ(view.save_path().toStdString(), c.to.string());
    EXPECT_EQ(download(id).path, before);
    EXPECT_TRUE(fs::exists(before));
    std::ifstream in(taken);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "another file");
  }

  // The download went while the dialog was open: OK stores nothing and the dialog stays.
  const auto gone = add("gone.zip");
  controller->open(gone);
  eng::remove_downloads(engine, {gone}, false);
  // The removal is complete only after the engine has been ticked, so the test waits until the
  // download is really gone. Pressing OK earlier could still find it.
  ASSERT_TRUE(yorv::test::wait_until([&] {
    eng::engine_tick(engine);
    return !eng::get_download_view(*engine, gone);
  }));
  // No move starts for a download that is gone, so the view is not busy and the wait inside ends
  // at once.
  press_ok();
  EXPECT_TRUE(view.shown());
}

TEST_F(FilePropertiesTest, BrowseStartsAtTheFieldAndTakesTheChoice) {
  const auto id = add("a.iso");
  controller->open(id);
  const fs::path folder = download(id).path.parent_path();
  // Browse proposes a folder only when it exists, and nothing has been saved here yet.
  fs::create_directories(folder);
  picked.reset();
  emit view.browse_clicked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::pair(folder.string(), std::string("a.iso")));
  EXPECT_EQ(view.save_path().toStdString(), download(id).path.string());
  // A folder that is not there is not proposed.
  view.write_save_path(QString::fromStdString((dir / "missing" / "b.iso").string()));
  picked = (dir / "chosen.iso").string();
  emit view.browse_clicked();
  // With the folder missing, the proposal is an empty folder, but the typed name is still passed
  // on.
  EXPECT_EQ(asked[1], std::pair(std::string(), std::string("b.iso")));
  EXPECT_EQ(view.save_path().toStdString(), (dir / "chosen.iso").string());
  // Browse fills the field and nothing else; the download's own path would change on OK.
  EXPECT_EQ(download(id).path.filename(), "a.iso");
}

TEST_F(FilePropertiesTest, OpenOpensOnlyTheFileThatIsThere) {
  const auto id = finished("photo.jpg");
  const fs::path path = download(id).path;
  controller->open(id);
  // The field's text is not what opens: the download's own file is.
  view.write_save_path("http://127.0.0.1:9/photo.jpg");
  emit view.open_clicked();
  EXPECT_EQ(opened, std::vector<fs::path>{path});
  fs::remove(path);
  emit view.open_clicked();
  EXPECT_EQ(opened.size(), 1u);
  // Added but never run, so it is not complete and has no file at its path: Open must do nothing.
  const auto unfinished = add("part.jpg");
  controller->open(unfinished);
  emit view.open_clicked();
  EXPECT_EQ(opened.size(), 1u);
}

// OK of a move to another file system: the dialog answers while the file is copied, keeps what was typed with
// OK waiting, and closes once the file is at its new place. Closed meanwhile, a move that failed brings it
// back with the reason; a controller gone meanwhile is left alone.
TEST_F(FilePropertiesTest, OkAnswersWhileTheFileMovesToAnotherFileSystem) {
  using yorv::app::test::pump_until;
  using yorv::test::read_file;
  // A file cannot be renamed from one file system to another, so this move has to copy, which
  // gives the test a time in which the move is under way. Where both folders are on the same file
  // system the test is skipped.
  const yorv::test::TempDir other("/dev/shm/properties-move");
  if (!yorv::test::HeldFile::other_file_system(dir, other.path))
    GTEST_SKIP() << "no second file system at /dev/shm";
  const auto text = [](const fs::path &p) { return QString::fromStdString(p.string()); };
  const auto id = finished("video.mkv", "video bytes");
  const fs::path before = download(id).path;
  // A lease on the file makes whoever opens it for the copy wait until release(). The move thus
  // stays under way for as long as the test needs, without relying on timing. The file must exist
  // before it can be held.
  yorv::test::HeldFile held(before);
  if (!held.held())
    GTEST_SKIP() << "no file leases here";
  controller->open(id);
  view.write_description("moved far");
  const fs::path to = other.path / "video.mkv";
  view.write_save_path(text(to));
  emit view.ok_clicked();
  // Busy right after the signal returns: OK handed the move over and did not wait for it. The
  // description is already stored at this point, while the path changes when the move ends.
  EXPECT_TRUE(view.busy());
  EXPECT_TRUE(view.shown());
  EXPECT_EQ(download(id).path, before);
  EXPECT_EQ(download(id).description, "moved far");
  EXPECT_EQ(refreshes, 0);
  // OK again (Enter in a field) while it waits starts nothing.
  emit view.ok_clicked();
  held.release();
  // The move ends elsewhere and its result comes back through the event loop. A single refresh
  // afterwards also shows that the second OK started nothing.
  ASSERT_TRUE(pump_until([&] { return !view.busy(); }));
  EXPECT_FALSE(view.shown()) << view.error_text().toStdString();
  EXPECT_TRUE(view.error_text().isEmpty());
  EXPECT_EQ(download(id).path, to);
  EXPECT_EQ(read_file(to), "video bytes");
  EXPECT_FALSE(fs::exists(before));
  EXPECT_EQ(refreshes, 1);

  // Cancelled while the copy waits, and another file takes the new name meanwhile.
  const auto second = finished("song.flac", "song bytes");
  const fs::path second_before = download(second).path;
  yorv::test::HeldFile held_second(second_before);
  ASSERT_TRUE(held_second.held());
  controller->open(second);
  view.write_referer("http://127.0.0.1:9/page");
  const fs::path taken = other.path / "song.flac";
  view.write_save_path(text(taken));
  emit view.ok_clicked();
  ASSERT_TRUE(view.busy());
  emit view.cancel_clicked();
  EXPECT_FALSE(view.shown());
  // The copy has begun: the new name was free when it looked.
  ASSERT_TRUE(yorv::test::wait_until([&] { return held_second.waited_on(); }));
  yorv::test::write_file(taken, "another file");
  held_second.release();
  ASSERT_TRUE(pump_until([&] { return !view.busy(); }));
  EXPECT_TRUE(view.shown());
  // "File exists" comes from the end of the move, when the copy is to take its name: it fails
  // there instead of replacing the other file. The source stays where it was.
  EXPECT_EQ(view.error_text().toStdString(), "Could not change where it is saved: could not move " +
                                                 second_before.string() + " to " + taken.string() +
                                                 ": File exists");
  EXPECT_EQ(view.save_path(), text(taken));
  EXPECT_EQ(view.referer(), "http://127.0.0.1:9/page");
  EXPECT_EQ(read_file(taken), "another file");
  EXPECT_EQ(download(second).path, second_before);
  EXPECT_EQ(read_file(second_before), "song bytes");
  // One from the first move and one from this one: the referer was stored although the move
  // failed.
  EXPECT_EQ(refreshes, 2);
  // The dialog came back with the reason itself, so no separate message is shown.
  EXPECT_TRUE(messages.empty());

  // Filled again for another download while the copy waits, and the copy fails: a message says so, and
  // the new fill keeps what it shows.
  const auto fourth = finished("talk.ogg", "talk bytes");
  const fs::path fourth_before = download(fourth).path;
  yorv::test::HeldFile held_fourth(fourth_before);
  ASSERT_TRUE(held_fourth.held());
  controller->open(fourth);
  const fs::path taken_again = other.path / "talk.ogg";
  view.write_save_path(text(taken_again));
  emit view.ok_clicked();
  ASSERT_TRUE(view.busy());
  ASSERT_TRUE(yorv::test::wait_until([&] { return held_fourth.waited_on(); }));
  // Filling the view for another download cuts it off from the move still waiting: it is no longer
  // busy, and the late result must not touch its fields.
  controller->open(second);
  EXPECT_FALSE(view.busy());
  view.write_description("typed meanwhile");
  yorv::test::write_file(taken_again, "another talk");
  held_fourth.release();
  // The view stopped being busy at the second open, so it cannot tell when the move ends. The
  // refresh count can: it goes from 2 to 3.
  ASSERT_TRUE(pump_until([&] { return refreshes == 3; }));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Could not move the file:\n\ncould not move " + fourth_before.string() + " to " +
                             taken_again.string() + ": File exists");
  EXPECT_TRUE(view.shown());
  EXPECT_TRUE(view.error_text().isEmpty()) << view.error_text().toStdString();
  EXPECT_EQ(view.save_path(), text(second_before));
  EXPECT_EQ(view.description(), "typed meanwhile");
  EXPECT_EQ(download(fourth).path, fourth_before);
  EXPECT_EQ(read_file(fourth_before), "talk bytes");
  EXPECT_EQ(read_file(taken_again), "another talk");
  view.write_shown(false);

  // The controller goes while the copy waits: the move ends all the same.
  const auto third = finished("disc.iso", "iso bytes");
  yorv::test::HeldFile held_third(download(third).path);
  ASSERT_TRUE(held_third.held());
  controller->open(third);
  view.write_save_path(text(other.path / "disc.iso"));
  emit view.ok_clicked();
  // Dropped with the move still waiting, so its result will arrive with no controller to take it.
  controller.reset();
  held_third.release();
  // Nothing in the view reports this end, so the test watches the engine: the download has its new
  // path, and the list in moves.json is empty again.
  ASSERT_TRUE(pump_until([&] {
    return download(third).path == other.path / "disc.iso" && read_file(dir / "data" / "moves.json") == "[]";
  }));
  // Runs what is still queued, so a late result that reached for the destroyed controller would do
  // so inside this test. The refresh count staying at 3 shows that nothing was called on its
  // behalf.
  QCoreApplication::processEvents();
  EXPECT_EQ(read_file(other.path / "disc.iso"), "iso bytes");
  EXPECT_EQ(refreshes, 3);
}
