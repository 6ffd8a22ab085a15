/*
 * Runs the download manager's operations on an engine made by the fixture and compares the
 * resulting records with the files on disk. A typical test inserts a record, writes the target or
 * part file itself, calls one operation and reads both back. Removal and replacement delete files
 * in tasks of their own, so their tests wait for live tasks or held names to go before judging the
 * disk. The tests of refused saves fill a small disk, stop the engine as if killed and start it
 * again on the same data. The tests across file systems run an operation on a second thread and
 * probe the engine meanwhile.
 */
#include "add_ops.h"
#include "finish_ops.h"
#include "queue_ops.h"
#include "remove_ops.h"
#include "settings_ops.h"
#include "state_ops.h"
#include "torrent_run.h"

#include <fstream>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "small_disk.h"
#include "store.h"
#include "test_support.h"
#include "text_util.h"
#include "work_files.h"

using namespace yorv::engine;
using namespace yorv::engine::testing;

using yorv::test::read_file;
using yorv::test::write_file;

class ManagerOps : public EngineFixture {
protected:
  // A download that makes the list need much room: the next save fails on a nearly full disk.
  void insert_big_download() {
    DownloadRecord big;
    big.status = DownloadStatus::Paused;
    // The description alone is 1 << 20 = 1048576 characters, far more than the 64 KiB that
    // fill_all_but_the_moves_room gives back, so the list can't fit there.
    big.description = std::string(1 << 20, 'd');
    insert(big);
  }
  // The data folder's disk filled but for room for the moves file, and none for the list; the filler.
  fs::path fill_all_but_the_moves_room() {
    const fs::path room = dir / "room", filler = dir / ".filler";
    // The order makes the gap: 64 KiB are taken first, the filler then uses up what is left, and
    // removing the first file frees just those 64 KiB. The caller has to remove the returned
    // filler before a start that needs room.
    write_file(room, std::string(64 << 10, 'r'));
    yorv::test::fill_disk(filler);
    fs::remove(room);
    return filler;
  }
  // A download of `name` with a part file on disk, to be replaced.
  DownloadRecord listed_with_part(DownloadStatus status, const std::string &name) {
    DownloadRecord old;
    old.status = status;
    old.url = "http://127.0.0.1:9/" + name;
    old.file_name = name;
    // Read back by the id that insert returned, so that the part file is written where the listed
    // record places it and the caller gets the same paths.
    const DownloadRecord o = record(insert(old));
    write_file(part_file_path(o), "old part");
    return o;
  }
};

// Blanks around the text and a plus sign are accepted, as are single digits. A minus sign, an
// inner blank, a missing part or a value out of range gives no time at all, and an hour too large
// for 32 bits must fail rather than wrap into the valid range.
TEST(ManagerOpsPure, ParseHhmmTable) {
  struct Case {
    const char *text;
    std::optional<std::pair<unsigned, unsigned>> want;
  };
  // C2 A0 is the no-break space and E3 80 80 the ideographic space in UTF-8; both are trimmed.
  // That literal is split in two because the digits after \xA0 would otherwise be read as part of
  // the hex escape.
  const Case cases[] = {
      {"02:00", std::make_pair(2u, 0u)},
      {" 7:5 ", std::make_pair(7u, 5u)},
      {"+2:30", std::make_pair(2u, 30u)},
      {"\xC2\xA0"
       "23:59\xE3\x80\x80",
       std::make_pair(23u, 59u)},
      {"24:00", std::nullopt},
      {"12:60", std::nullopt},
      {"12", std::nullopt},
      {"1:-5", std::nullopt},
      {":30", std::nullopt},
      {"99999999999:00", std::nullopt},
      {"1 2:00", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse_hhmm(c.text), c.want) << c.text;
}

TEST(ManagerOpsPure, KindAndConnectionRules) {
  struct Kind {
    const char *url;
    DownloadKind want;
  };
  // The kind is read from the text of the address: letter case, a query, and blanks and quotes
  // around a path make no difference to it.
  const Kind kinds[] = {
      {"magnet:?xt=urn:btih:abc", DownloadKind::Torrent}, {"http://h/a.TORRENT?x=1", DownloadKind::Torrent},
      {" \"/home/u/x.torrent\" ", DownloadKind::Torrent}, {"http://h/live.m3u8?t=1", DownloadKind::Hls},
      {"http://h/file.zip", DownloadKind::Http},
  };
  for (const auto &k : kinds)
    EXPECT_EQ(download_kind_for_address(k.url), k.want) << k.url;
  struct Conn {
    // Without a value the count comes from the setting; a value given, even 0, is used instead of
    // the setting and then brought into range.
    std::optional<uint32_t> req;
    uint32_t setting;
    DownloadKind kind;
    uint32_t want;
  };
  // The count is held between 1 and a maximum that depends on the kind: a request for 300 becomes
  // 250 for a torrent and 32 for HTTP, and a setting of 64 becomes 32. Zero from either source
  // becomes 1.
  const Conn conns[] = {{0, 8, DownloadKind::Http, 1},
                        {300, 8, DownloadKind::Torrent, 250},
                        {300, 8, DownloadKind::Http, 32},
                        {std::nullopt, 64, DownloadKind::Http, 32},
                        {std::nullopt, 0, DownloadKind::Http, 1}};
  for (const auto &c : conns)
    EXPECT_EQ(connection_count_for(c.req, c.setting, c.kind), c.want);
}

TEST_F(ManagerOps, AddTwiceGivesNumberedNames) {
  NewDownloadRequest a;
  a.url = "http://127.0.0.1:1/report.pdf";
  a.start = false;
  auto b = a;
  // This name is taken on disk and by no download, so the second download has to skip both the
  // listed "report.pdf" and this file, and ends at "report (2).pdf".
  write_file(dir / "downloads/report (1).pdf", "taken on disk");
  uint64_t id1 = add_downloads(engine, a);
  uint64_t id2 = add_downloads(engine, b);
  EXPECT_EQ(id2, id1 + 1);
  EXPECT_EQ(record(id1).file_name, "report.pdf");
  EXPECT_EQ(record(id2).file_name, "report (2).pdf");
  EXPECT_EQ(record(id1).status, DownloadStatus::Paused);
  EXPECT_TRUE(record(id1).auto_name);
  EXPECT_EQ(record(id1).queue_pos, id1);
  EXPECT_EQ(find_download_by_url(*engine, a.url), id1);
  // The address is compared as given, without trimming, so a leading blank finds nothing.
  EXPECT_EQ(find_download_by_url(*engine, " " + a.url), std::nullopt);
  // The last argument leaves one download out of the search. With two of the same address, leaving
  // out either one finds the other.
  EXPECT_EQ(find_download_by_url(*engine, a.url, id1), id2);
  EXPECT_EQ(find_download_by_url(*engine, a.url, id2), id1);
  EXPECT_EQ(list_download_addresses(*engine).size(), 2u);
}

TEST_F(ManagerOps, AddDashAndProvisional) {
  NewDownloadRequest r;
  r.url = "http://127.0.0.1:1/v.mp4";
  r.audio_url = "http://127.0.0.1:1/a.m4a";
  r.probe = ProbeInfo{};
  r.probe->total_size = 500;
  r.start = false;
  uint64_t id = add_downloads(engine, r);
  EXPECT_EQ(record(id).kind, DownloadKind::Dash);
  // An audio address makes this a download of two streams, so the 500 bytes probed for one address
  // are not taken as its total size.
  EXPECT_FALSE(record(id).total_size.has_value());
  NewDownloadRequest p;
  p.url = "http://127.0.0.1:1/x.bin";
  p.provisional = true;
  p.start = false;
  uint64_t pid = add_downloads(engine, p);
  // A provisional download names its work files after its id and fixes their folder from the
  // start, so they don't depend on the file name, which may still change.
  EXPECT_EQ(record(pid).work_stem, ".oxel-" + std::to_string(pid));
  EXPECT_EQ(record(pid).temp_dir, record(pid).save_dir);
  // Without a name given, an ordinary download has auto_name set, as in the numbered names test; a
  // provisional one does not.
  EXPECT_FALSE(record(pid).auto_name);
}

// Pausing or resuming a finished download changes nothing. Resuming one failed download sets its
// retry count back to 0, while resuming all of them keeps the count.
TEST_F(ManagerOps, StateOperationsTable) {
  struct Case {
    const char *name;
    DownloadStatus before;
    std::function<void(EngineFixture &, uint64_t)> op;
    DownloadStatus after;
    uint32_t retry_after;
  };
  auto pause = [](EngineFixture &f, uint64_t id) { pause_download(*f.engine, id); };
  auto resume = [](EngineFixture &f, uint64_t id) { resume_download(f.engine, id); };
  auto resume_every = [](EngineFixture &f, uint64_t) { resume_all(f.engine); };
  (void)resume_every;
  const Case cases[] = {
      {"pause queued", DownloadStatus::Queued, pause, DownloadStatus::Paused, 5},
      {"pause completed stays", DownloadStatus::Completed, pause, DownloadStatus::Completed, 5},
      {"resume failed clears retries", DownloadStatus::Failed, resume, DownloadStatus::Queued, 0},
      {"resume completed stays", DownloadStatus::Completed, resume, DownloadStatus::Completed, 5},
      {"resume all keeps retries", DownloadStatus::Failed,
       [](EngineFixture &f, uint64_t) { resume_all(f.engine); }, DownloadStatus::Queued, 5},
  };
  for (const auto &c : cases) {
    // A fresh engine for each case, because resume_all works on the whole table and would also
    // touch records left by earlier cases. The fake runs are replaced before start, which builds
    // the new engine.
    TearDown();
    runs = std::make_shared<FakeRuns>();
    start();
    {
      StateLock lock(engine->state_mutex);
      engine->state.quota_blocked = true; // keep the dispatcher idle
    }
    DownloadRecord r;
    r.status = c.before;
    // A count other than zero is needed to tell a cleared counter from one that was left alone.
    r.retry_count = 5;
    r.error = "x";
    uint64_t id = insert(r);
    c.op(*this, id);
    EXPECT_EQ(status(id), c.after) << c.name;
    EXPECT_EQ(record(id).retry_count, c.retry_after) << c.name;
  }
}

// A file under the final name survives the restart, even though the download counts as finished;
// the part file and the byte count do not.
TEST_F(ManagerOps, RestartDeletesOnlyWorkFiles) {
  DownloadRecord r;
  r.status = DownloadStatus::Completed;
  r.downloaded = 10;
  uint64_t id = insert(r);
  auto rec = record(id);
  write_file(download_target_path(rec), "finished");
  write_file(part_file_path(rec), "part");
  {
    StateLock lock(engine->state_mutex);
    // Holds the restarted download in the queue. Without this the dispatcher could start it before
    // the checks, and the status would no longer be Queued.
    engine->state.quota_blocked = true;
  }
  restart_download(engine, id);
  EXPECT_TRUE(fs::exists(download_target_path(rec)));
  EXPECT_FALSE(fs::exists(part_file_path(rec)));
  EXPECT_EQ(status(id), DownloadStatus::Queued);
  EXPECT_EQ(record(id).downloaded, 0u);
}

// For a finished download the new address is compared untrimmed, so a leading blank already counts
// as a change and is refused. An unfinished download takes the trimmed address, and a blank one
// leaves the old address in place.
TEST_F(ManagerOps, ChangeUrlTable) {
  struct Case {
    const char *name;
    DownloadStatus status;
    std::optional<std::string> url;
    std::optional<std::string> error;
    std::string url_after;
  };
  const Case cases[] = {
      {"finished same address", DownloadStatus::Completed, "http://h/a", {}, "http://h/a"},
      {"finished with leading blank", DownloadStatus::Completed, " http://h/a",
       "the address of a finished download can't be changed", "http://h/a"},
      {"paused new address trimmed", DownloadStatus::Paused, " http://h/b ", {}, "http://h/b"},
      {"blank leaves it", DownloadStatus::Paused, "  ", {}, "http://h/a"},
  };
  for (const auto &c : cases) {
    DownloadRecord r;
    r.url = "http://h/a";
    r.status = c.status;
    // The edit below carries no referer, so a successful change must clear this one: the edit
    // replaces the field and does not merge with it.
    r.headers.referer = "http://ref";
    uint64_t id = insert(r);
    DownloadEdit e;
    e.url = c.url;
    e.description = "new";
    auto got = change_download_url(*engine, id, e);
    // Turns the result into an optional message, with nothing standing for success, so one
    // comparison covers both the accepted and the refused cases.
    EXPECT_EQ(got ? std::optional<std::string>() : got.error().message, c.error) << c.name;
    EXPECT_EQ(record(id).url, c.url_after) << c.name;
    if (got) {
      EXPECT_EQ(record(id).description, "new") << c.name;
      EXPECT_FALSE(record(id).headers.referer.has_value()) << c.name;
    }
  }
  EXPECT_EQ(change_download_url(*engine, 999, {}).error().message, "download not found");
}

// The delete flag decides about finished data alone. An unfinished HTTP download loses its part
// file but not a file that happens to sit at its final name, while an unfinished torrent loses its
// folder even with the flag off, because its data is written straight into it.
TEST_F(ManagerOps, RemoveTable) {
  struct Case {
    const char *name;
    DownloadStatus status;
    DownloadKind kind;
    bool delete_file;
    bool target_left;
    bool part_left;
  };
  const Case cases[] = {
      {"finished kept", DownloadStatus::Completed, DownloadKind::Http, false, true, false},
      {"finished deleted", DownloadStatus::Completed, DownloadKind::Http, true, false, false},
      {"unfinished loses work files", DownloadStatus::Paused, DownloadKind::Http, false, true, false},
      {"unfinished torrent loses its folder", DownloadStatus::Paused, DownloadKind::Torrent, false, false,
       false},
      {"finished torrent kept", DownloadStatus::Completed, DownloadKind::Torrent, false, true, false},
      {"finished torrent deleted", DownloadStatus::Completed, DownloadKind::Torrent, true, false, false},
  };
  for (const auto &c : cases) {
    DownloadRecord r;
    r.status = c.status;
    r.kind = c.kind;
    uint64_t id = insert(r);
    if (c.kind == DownloadKind::Torrent) {
      StateLock lock(engine->state_mutex);
      // The folder name contains the id, which is known only after insert, so it is set in the
      // table under the lock. The record is read again afterwards to get the target path with it.
      engine->state.table.at(id).record.torrent_folder = "t" + std::to_string(id);
    }
    auto rec = record(id);
    fs::path target = download_target_path(rec);
    if (c.kind == DownloadKind::Torrent)
      write_file(target / "inner.bin", "data");
    else
      write_file(target, "data");
    write_file(part_file_path(rec), "part");
    remove_download(engine, id, c.delete_file);
    EXPECT_FALSE(get_download_view(*engine, id).has_value()) << c.name;
    // Judge the files only once the deletion task has ended.
    ASSERT_TRUE(wait_until([&] { return runtime->live_tasks() == 0; })) << c.name;
    EXPECT_EQ(fs::exists(part_file_path(rec)), c.part_left) << c.name;
    EXPECT_EQ(fs::exists(target), c.target_left) << c.name;
  }
}

// A replacement takes the old download's place and name in one step, with work files of its own, and
// starts only once the old one's files are gone; removed before that, it leaves nothing behind either.
TEST_F(ManagerOps, AReplacementTakesTheOldPlaceInOneStep) {
  for (const bool removed_meanwhile : {false, true}) {
    SCOPED_TRACE(removed_meanwhile ? "removed before the old files went" : "kept");
    const DownloadRecord o = listed_with_part(DownloadStatus::Paused, "same.bin");
    const uint64_t old_id = o.id;
    NewDownloadRequest req;
    req.url = o.url;
    req.file_name = "same.bin";
    const uint64_t id = replace_download(engine, old_id, req);
    EXPECT_FALSE(get_download_view(*engine, old_id));
    const DownloadRecord n = record(id);
    EXPECT_EQ(n.file_name, "same.bin");
    // Both downloads have the same file name, so their work files must differ; otherwise the
    // clean-up of the old one would delete what the new one has written.
    EXPECT_NE(part_file_path(n), part_file_path(o));
    EXPECT_FALSE(running(id)) << "started while the old files were still there";
    if (removed_meanwhile) {
      // Gives the replacement a file of its own before it is removed. The last check of the loop
      // then shows that this file went as well, although the download never ran.
      write_file(part_file_path(n), "new part");
      remove_download(engine, id, true);
    }
    // Held names are the sign that a clean-up is still under way. Once none are held, the old part
    // file must be gone and the replacement free to start.
    ASSERT_TRUE(wait_until([&] { return !removed_names_held(*engine); }));
    EXPECT_FALSE(fs::exists(part_file_path(o)));
    EXPECT_EQ(get_download_view(*engine, id).has_value(), !removed_meanwhile);
    if (!removed_meanwhile) {
      EXPECT_TRUE(wait_until([&] { return running(id); })) << "the replacement never started";
      // Takes the replacement off the list again, so that the next round can use "same.bin"
      // without meeting it.
      remove_download(engine, id, true);
    }
    ASSERT_TRUE(wait_until([&] { return !removed_names_held(*engine) && runtime->live_tasks() == 0; }));
    EXPECT_FALSE(fs::exists(part_file_path(n)));
  }
}

namespace {

// A transfer that goes on after its cancellation (as a finish or a join does) until `may_end` is set.
asio::awaitable<Status> run_until_let_go(std::shared_ptr<std::atomic<bool>> may_end) {
  // The sleep gets a token that nobody cancels. With the run's own token the wait would end at the
  // cancellation, and the task would not outlive it as the test needs.
  CancelToken never;
  while (!may_end->load())
    (void)co_await sleep_for(2ms, never);
  // Once let go it reports a cancellation, the result of a stopped run, so the download doesn't
  // count as finished.
  co_return tl::unexpected(Error::cancelled_error());
}

} // namespace

// The old download's task has not ended yet when it is replaced: its clean-up holds its names and files, and
// no dispatch starts the replacement meanwhile. Once the task ends and the old files are gone, it starts.
TEST_F(ManagerOps, AReplacementStaysQueuedWhileTheOldCleanUpHoldsItsNames) {
  const DownloadRecord o = listed_with_part(DownloadStatus::Queued, "held.bin");
  const uint64_t old_id = o.id;
  auto old_may_end = std::make_shared<std::atomic<bool>>(false);
  // The old download gets the run that ignores cancellation and all others the ordinary fake one.
  // The replacement can therefore start normally, and what holds it back is the old clean-up
  // alone.
  engine->hooks.run = [r = runs, old_id, old_may_end](EngineHandle, uint64_t id, CancelToken tok) {
    return id == old_id ? run_until_let_go(old_may_end) : fake_run(r, id, tok);
  };
  dispatch_queued(engine);
  ASSERT_TRUE(running(old_id));

  NewDownloadRequest req;
  req.url = o.url;
  req.file_name = "held.bin";
  const uint64_t id = replace_download(engine, old_id, req);
  // Several dispatches and ticks, so that the engine has had real chances to start the replacement
  // before the checks below say that it did not.
  for (int i = 0; i < 3; ++i) {
    dispatch_queued(engine);
    engine_tick(engine);
  }
  EXPECT_TRUE(removed_names_held(*engine));
  EXPECT_TRUE(fs::exists(part_file_path(o)));
  EXPECT_FALSE(running(id)) << "the replacement started while the old download's names were held";
  EXPECT_EQ(status(id), DownloadStatus::Queued);

  *old_may_end = true;
  // Both conditions are waited for together: the names are released first and the start follows,
  // so looking at running right after the release could be too early.
  ASSERT_TRUE(wait_until([&] { return !removed_names_held(*engine) && running(id); }))
      << "the replacement never started once the old files were gone";
  EXPECT_FALSE(fs::exists(part_file_path(o)));
  remove_download(engine, id, true);
  ASSERT_TRUE(wait_until([&] { return !removed_names_held(*engine) && runtime->live_tasks() == 0; }));
}

// Every list written around a replacement holds the old download or the new one, never both nor neither; one
// without the old download is written only while the clean-up file names the old one's files.
TEST_F(ManagerOps, EveryListWrittenAroundAReplacementHoldsTheOldOrTheNew) {
  const DownloadRecord o = listed_with_part(DownloadStatus::Paused, "swap.bin");
  const uint64_t old_id = o.id;
  struct Written {
    std::mutex mutex;
    std::vector<std::string> faults;
    std::vector<std::vector<uint64_t>> lists;
  };
  auto written = std::make_shared<Written>();
  // Runs after a list has been saved and reads it back from disk, so the test sees what a crash at
  // that moment would leave. It holds copies and a shared pointer rather than references to the
  // test's locals.
  engine->hooks.list_saved = [written, data = dir, o] {
    std::vector<uint64_t> ids;
    std::string fault;
    if (auto list = read_download_list_file(data / "downloads.json"))
      for (const auto &r : *list)
        ids.push_back(r.id);
    else
      fault = "an unreadable list: " + list.error().message;
    const bool old_listed = std::count(ids.begin(), ids.end(), o.id) > 0;
    // The old download may be missing from the list while its part file exists only if
    // removals.json names it. Without that entry a crash here would leave a file that nothing on
    // disk refers to.
    if (!old_listed && fs::exists(part_file_path(o))) {
      const auto removals = read_removals_file(data / "removals.json");
      if (std::none_of(removals.begin(), removals.end(),
                       [&](const RemovedFiles &f) { return f.record.id == o.id; }))
        fault = "a list without the old download while the clean-up file did not name its files";
    }
    // Lists are also saved by the replacement's clean-up and not just by this test's own calls, so
    // the results are collected under a mutex.
    std::lock_guard lock(written->mutex);
    written->lists.push_back(std::move(ids));
    if (!fault.empty())
      written->faults.push_back(fault);
  };
  // Writes the starting list with the old download alone, which the check of the first list relies
  // on.
  ASSERT_TRUE(save_download_list_now(*engine));
  NewDownloadRequest req;
  req.url = o.url;
  req.file_name = "swap.bin";
  req.start = false;
  const uint64_t id = replace_download(engine, old_id, req);
  ASSERT_TRUE(wait_until([&] { return !removed_names_held(*engine) && runtime->live_tasks() == 0; }));
  ASSERT_TRUE(save_download_list_now(*engine));
  // The hook is dropped before the collected results are read, so no later save adds to them.
  engine->hooks.list_saved = nullptr;

  EXPECT_FALSE(fs::exists(part_file_path(o)));
  std::lock_guard lock(written->mutex);
  EXPECT_TRUE(written->faults.empty()) << written->faults.front();
  // One list comes from the save before the replacement and one from the save after it, so at
  // least one more must have been written by the replacement itself.
  ASSERT_GE(written->lists.size(), 3u) << "the replacement's clean-up wrote no list";
  for (size_t i = 0; i < written->lists.size(); ++i) {
    const auto &ids = written->lists[i];
    const auto held = std::count(ids.begin(), ids.end(), old_id) + std::count(ids.begin(), ids.end(), id);
    // The sum is 1 when a list holds exactly one of the two downloads; 2 would mean both and 0
    // neither.
    EXPECT_EQ(held, 1) << "list " << i << " of " << written->lists.size() << " holds "
                       << ::testing::PrintToString(ids) << " (old " << old_id << ", new " << id << ")";
  }
  EXPECT_EQ(written->lists.front(), std::vector<uint64_t>{old_id});
  EXPECT_EQ(written->lists.back(), std::vector<uint64_t>{id});
}

// With an empty name the target path is the save folder itself, so deleting the target of this
// download would take all of the user's files with it. The removal still has to take place, but
// without touching the folder.
TEST_F(ManagerOps, EmptyNameNeverDeletesTheSaveFolder) {
  DownloadRecord r;
  r.status = DownloadStatus::Paused;
  r.kind = DownloadKind::Torrent;
  uint64_t id = insert(r);
  {
    StateLock lock(engine->state_mutex);
    engine->state.table.at(id).record.file_name = "";
  }
  write_file(dir / "downloads/keep.txt", "user file");
  remove_download(engine, id, true);
  ASSERT_TRUE(wait_until([&] { return runtime->live_tasks() == 0; }));
  EXPECT_TRUE(fs::exists(dir / "downloads/keep.txt"));
}

TEST_F(ManagerOps, ClearCompletedKeepsTheRest) {
  uint64_t a = insert([] {
    DownloadRecord r;
    r.status = DownloadStatus::Completed;
    return r;
  }());
  uint64_t b = insert([] {
    DownloadRecord r;
    r.status = DownloadStatus::Failed;
    return r;
  }());
  // Clears finished downloads only; a failed one stays so that it can still be resumed.
  clear_completed_downloads(*engine);
  EXPECT_FALSE(get_download_view(*engine, a));
  EXPECT_TRUE(get_download_view(*engine, b));
}

TEST_F(ManagerOps, MoveAndRenameWithExistingFiles) {
  DownloadRecord done;
  done.status = DownloadStatus::Completed;
  done.file_name = "movie.mkv";
  uint64_t id = insert(done);
  write_file(dir / "downloads/movie.mkv", "movie");
  write_file(dir / "other/taken.mkv", "someone else's");
  // An existing file at the destination makes the move fail before anything is changed, and the
  // next line checks that the other file kept its content.
  EXPECT_EQ(move_finished_download(*engine, id, dir / "other/taken.mkv").error().message,
            "the destination already exists");
  EXPECT_EQ(read_file(dir / "other/taken.mkv"), "someone else's");
  EXPECT_TRUE(move_finished_download(*engine, id, dir / "downloads/movie.mkv")); // onto itself
  ASSERT_TRUE(move_finished_download(*engine, id, dir / "other/new.mkv"));
  EXPECT_EQ(read_file(dir / "other/new.mkv"), "movie");
  EXPECT_EQ(record(id).file_name, "new.mkv");
  EXPECT_EQ(record(id).save_dir, dir / "other");

  DownloadRecord part;
  part.status = DownloadStatus::Paused;
  part.file_name = "a.bin";
  uint64_t pid = insert(part);
  write_file(part_file_path(record(pid)), "partial");
  // The two operations divide the downloads between them: a finished one is refused by the rename,
  // and an unfinished one is refused by the move further down.
  EXPECT_EQ(rename_unfinished_download(*engine, id, dir, "x").error().message,
            "use Move / Rename for finished files");
  // Characters not allowed in a file name become one underscore each, so "b?:c.bin" turns into
  // "b__c.bin". The part file must follow to the new folder under the cleaned name.
  ASSERT_TRUE(rename_unfinished_download(*engine, pid, dir / "moved", "b?:c.bin"));
  EXPECT_EQ(record(pid).file_name, "b__c.bin");
  EXPECT_EQ(read_file(dir / "moved/b__c.bin.tvpart"), "partial");
  // A work file in the way: the rename is undone and the old names stay.
  DownloadRecord p2;
  p2.status = DownloadStatus::Paused;
  p2.file_name = "c.bin";
  uint64_t p2id = insert(p2);
  write_file(part_file_path(record(p2id)), "mine");
  write_file(dir / "moved/b__c.bin.tvpart2", "");
  write_file(dir / "blocked/d.bin.tvpart", "not mine");
  // The part file already at the destination belongs to something else. The rename must fail,
  // leave that file as it is, and keep both the record's name and its own part file in the old
  // place.
  EXPECT_EQ(rename_unfinished_download(*engine, p2id, dir / "blocked", "d.bin").error().message,
            "could not move the partly downloaded data");
  EXPECT_EQ(record(p2id).file_name, "c.bin");
  EXPECT_EQ(read_file(dir / "blocked/d.bin.tvpart"), "not mine");
  EXPECT_EQ(read_file(part_file_path(record(p2id))), "mine");
  // The name of another unfinished download in the same folder: refused, nothing moves.
  DownloadRecord p3;
  p3.status = DownloadStatus::Paused;
  p3.file_name = "f.bin";
  uint64_t p3id = insert(p3);
  // The clash is with a download in the list, not with a file: the earlier rename gave this name
  // in this folder to the other unfinished download. A free name in the own folder is accepted
  // right after.
  EXPECT_EQ(rename_unfinished_download(*engine, p3id, record(pid).save_dir, "b__c.bin").error().message,
            "another download in the list already uses this name");
  EXPECT_EQ(record(p3id).file_name, "f.bin");
  ASSERT_TRUE(rename_unfinished_download(*engine, p3id, record(p3id).save_dir, "f2.bin"));
  // Running downloads are refused.
  {
    StateLock lock(engine->state_mutex);
    // A record that holds a cancel token counts as running, so this is enough to have the rename
    // refused without starting a transfer.
    engine->state.table.at(p2id).token = CancelToken();
  }
  EXPECT_EQ(rename_unfinished_download(*engine, p2id, dir, "e").error().message, "stop the download first");
  EXPECT_EQ(move_finished_download(*engine, p2id, dir / "z").error().message,
            "only finished downloads can be moved");
  EXPECT_EQ(move_finished_download(*engine, 999, dir / "z").error().message, "download not found");
}

// A move whose list the disk refuses is never said to have succeeded: a crash before a later save puts the
// files back where the list on disk names them, and the download is found with its bytes there.
TEST_F(ManagerOps, AMoveTheListCannotHoldIsNoSuccess) {
  struct Case {
    const char *name;
    bool finished;
    bool dialog; // the new-download dialog's apply, else Move / Rename
  };
  const Case cases[] = {
      {"a finished file moved", true, false},
      {"an unfinished download renamed", false, false},
      {"a finished file moved by the dialog", true, true},
      {"an unfinished download moved by the dialog", false, true},
  };
  for (const auto &c : cases) {
    // The body gathers its complaints as text and hands them back, because that text is what the
    // caller receives. A run without complaints is expected to come back as "ok".
    auto got = on_own_small_disk([&]() -> std::string {
      std::string out;
      DownloadRecord r;
      r.status = c.finished ? DownloadStatus::Completed : DownloadStatus::Paused;
      r.file_name = "file.bin";
      const uint64_t id = insert(r);
      const DownloadRecord before = record(id);
      const fs::path file = c.finished ? download_target_path(before) : part_file_path(before);
      // The bytes go to the final file or to the part file, depending on the case, and this same
      // path is read again after the restart.
      write_file(file, "the user's bytes");
      const fs::path to = dir / "elsewhere";
      fs::create_directories(to);
      if (!save_download_list_now(*engine))
        out += "no list before the move;";
      // Room for the moves file, and none for the list that names the new place.
      const fs::path filler = dir / ".filler";
      const auto filled = yorv::test::fill_disk(filler);
      // Shortening the filler by 4096 bytes opens a small gap while the disk stays otherwise full;
      // removing it would let the list be saved and the move succeed.
      fs::resize_file(filler, filled - 4096);
      // The dialog's apply handles both finished and unfinished downloads, so it is chosen first;
      // the other two operations each accept one of the states.
      const Status moved = c.dialog     ? apply_new_download_choices(*engine, id, to, "new.bin", {}, {})
                           : c.finished ? move_finished_download(*engine, id, to / "new.bin")
                                        : rename_unfinished_download(*engine, id, to, "new.bin");
      if (moved)
        out += "a move the list does not hold was said to have succeeded;";
      else if (moved.error().message.find("could not be saved in the download list") == std::string::npos)
        out += "the move said: " + moved.error().message + ";";
      // Killed before a later save, then started with room.
      if (!stop_as_killed())
        out += "the tasks did not end;";
      // The filler goes only after the engine has been stopped. Removed earlier, it would give the
      // old engine room to save the list, and the start below would not have to undo anything.
      fs::remove(filler);
      start(false);
      const DownloadRecord after = record(id);
      if (after.save_dir != before.save_dir || after.file_name != before.file_name)
        out += "listed at " + (after.save_dir / after.file_name).string() + ";";
      if (read_file(file) != "the user's bytes")
        out += "the file is not back at its old place;";
      // Both names are looked for, since a finished file would be left under the final name and an
      // unfinished one with the part file's ending.
      if (fs::exists(to / "new.bin") || fs::exists(to / "new.bin.tvpart"))
        out += "a file is left at the new place;";
      return out;
    });
    if (!got)
      YORV_SKIP_WITHOUT_PRIVATE_NETWORK("no private mount namespace here");
    EXPECT_EQ(*got, "ok") << c.name;
  }
}

// A torrent that learnt its name since the list on disk was saved, relocated on a disk too full for the list:
// the relocation is no success, and after a kill and a start with room the list names its folder with the
// data in it, and nothing is left at the new place.
TEST_F(ManagerOps, ARelocationOfANameTheListDoesNotHoldYetIsUndone) {
  struct Case {
    const char *name;
    bool dialog; // the new-download dialog's apply, else Move / Rename
  };
  const Case cases[] = {{"renamed", false}, {"moved by the dialog", true}};
  for (const auto &c : cases) {
    auto got = on_own_small_disk(
        [&]() -> std::string {
          std::string out;
          DownloadRecord r;
          r.kind = DownloadKind::Torrent;
          r.status = DownloadStatus::Paused;
          r.file_name = "torrent-0123abcd";
          // Folder and name are the same here, as the list on disk will hold them. The later
          // change of name happens in memory alone, so the two states differ when the relocation
          // is refused.
          r.torrent_folder = "torrent-0123abcd";
          const uint64_t id = insert(r);
          const fs::path data = download_target_path(record(id)) / "big.bin";
          write_file(data, "the torrent's bytes");
          // Added before the first save, so the list on disk already contains it. Each later save
          // then needs the same large room, which the filled disk doesn't have.
          insert_big_download();
          if (!save_download_list_now(*engine))
            out += "no list before the move;";
          // Must come after the save, so that the list on disk keeps the provisional name while
          // the table already has the new one. The size 19 is the length of the text written as
          // the torrent's data.
          set_torrent_name_and_size(*engine, id, "big.bin", 19);
          const fs::path to = dir / "elsewhere";
          fs::create_directories(to);
          const fs::path filler = fill_all_but_the_moves_room();
          const Status moved = c.dialog ? apply_new_download_choices(*engine, id, to, "new", {}, {})
                                        : rename_unfinished_download(*engine, id, to, "new");
          if (moved)
            out += "a relocation the list does not hold was said to have succeeded;";
          if (!stop_as_killed())
            out += "the tasks did not end;";
          fs::remove(filler);
          start(false);
          const DownloadRecord after = record(id);
          // The path is taken from the record as loaded after the restart, so the check holds
          // whichever name the folder ended up with, as long as list and disk agree.
          if (read_file(download_target_path(after) / "big.bin") != "the torrent's bytes")
            out += "the data is not where the list names it (" + download_target_path(after).string() + ");";
          if (fs::exists(to / "new"))
            out += "a folder is left at the new place;";
          return out;
        },
        8 << 10);
    if (!got)
      YORV_SKIP_WITHOUT_PRIVATE_NETWORK("no private mount namespace here");
    EXPECT_EQ(*got, "ok") << c.name;
  }
}

// A finish whose list the disk refused (the part file kept as a second name of the finished file), then a
// Move on a disk still too full for the list: the move is no success, and after a kill and a start with room
// the download is listed at its old place with its bytes, nothing is left at the new place, and it finishes
// there. Its final name may have been taken by another file, so that the list on disk, which holds it
// unfinished, names another finished file than the one that was to move.
TEST_F(ManagerOps, AMoveOfAFinishTheListDoesNotHoldYetIsUndone) {
  struct Case {
    const char *name;
    bool taken;  // another file has the final name: the download finished under a free one
    bool dialog; // the new-download dialog's apply, else Move / Rename
  };
  const Case cases[] = {
      {"moved", false, false},
      {"moved from a free name", true, false},
      {"moved from a free name by the dialog", true, true},
  };
  // A run that finishes the download from its part file.
  more_hooks = [](EngineHooks &h) {
    // The run is needed in both engines of this test: the download finishes once on the full disk
    // and again after the restart.
    h.run = [](EngineHandle e, uint64_t id, CancelToken) -> asio::awaitable<Status> {
      DownloadRecord rec;
      {
        // The record is copied in a scope of its own, so the lock is released before the co_await.
        // The finish takes time and needs the state itself, so the lock must not be held while it
        // is awaited.
        StateLock lock(e->state_mutex);
        rec = e->state.table.at(id).record;
      }
      co_return co_await finish_download_on_file_pool(e, id, rec);
    };
  };
  const std::string bytes = "the user's bytes";
  for (const auto &c : cases) {
    auto got = on_own_small_disk(
        [&]() -> std::string {
          std::string out;
          DownloadRecord r;
          r.status = DownloadStatus::Paused;
          r.file_name = "file.bin";
          r.total_size = bytes.size();
          const uint64_t id = insert(r);
          const DownloadRecord listed = record(id);
          // Both paths are computed from the record as it was listed. In the cases with a taken
          // name, the second one belongs to the other file and not to this download's finished
          // one.
          const fs::path part = part_file_path(listed), other = download_target_path(listed);
          write_file(part, bytes);
          if (c.taken)
            write_file(other, "someone else's");
          insert_big_download();
          if (!save_download_list_now(*engine))
            out += "no list before the finish;";
          const fs::path filler = fill_all_but_the_moves_room();
          resume_download(engine, id);
          if (!wait_status(id, DownloadStatus::Completed))
            return out + "the download did not finish: " + record(id).error.value_or("no error");
          const fs::path finished = download_target_path(record(id));
          // The list on disk still calls the download unfinished, because it could not be saved,
          // so the part file has to stay beside the finished one; without it a restart would find
          // no data to go on with.
          if (read_file(finished) != bytes || !fs::exists(part))
            out += "the finish did not keep the part file beside " + finished.string() + ";";
          const fs::path to = dir / "elsewhere";
          fs::create_directories(to);
          const Status moved = c.dialog ? apply_new_download_choices(*engine, id, to, "new.bin", {}, {})
                                        : move_finished_download(*engine, id, to / "new.bin");
          if (moved)
            out += "a move the list does not hold was said to have succeeded;";
          if (!stop_as_killed())
            out += "the tasks did not end;";
          fs::remove(filler);
          start(false);
          const DownloadRecord after = record(id);
          // The list on disk was last written before the finish, so after the restart the download
          // must be found under the names it had then, not under the free name or the new place.
          if (after.save_dir != listed.save_dir || after.file_name != listed.file_name)
            out += "listed at " + (after.save_dir / after.file_name).string() + ";";
          if (read_file(part) != bytes)
            out += "the part file the list names lost its bytes;";
          if (fs::exists(to / "new.bin"))
            out += "a file no list names is left at the new place;";
          // The restored download is unfinished again, so it is resumed. This shows that its part
          // file is whole and can still be finished, now with room for the list.
          resume_download(engine, id);
          if (!wait_status(id, DownloadStatus::Completed))
            return out + "the download did not finish again: " + record(id).error.value_or("no error");
          const DownloadRecord done = record(id);
          if (read_file(download_target_path(done)) != bytes)
            out += "the finished file " + download_target_path(done).string() + " lacks the bytes;";
          // This time the list can be saved, so the part file is no longer needed as a second name
          // and must go.
          if (fs::exists(part))
            out += "the part file stayed after the finish;";
          if (c.taken && read_file(other) != "someone else's")
            out += "the other file at the final name changed;";
          return out;
        },
        8 << 10);
    if (!got)
      YORV_SKIP_WITHOUT_PRIVATE_NETWORK("no private mount namespace here");
    EXPECT_EQ(*got, "ok") << c.name;
  }
}

// A finish gives the part file its final name, or a free numbered one when that is taken. A wrong
// checksum keeps the bytes under a marked name instead, so they are neither lost nor shown as the
// finished file.
TEST_F(ManagerOps, FinishNeverOverwritesAndChecksChecksum) {
  struct Case {
    const char *name;
    std::optional<std::string> checksum;
    bool name_taken;
    std::optional<std::string> error_prefix;
    std::string final_name;
  };
  // SHA-256 of "hello"
  const std::string hello = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";
  // The checksum in capitals must match the one computed in lower case, so the comparison can't
  // depend on letter case.
  const std::string upper = ascii_upper(hello);
  const Case cases[] = {
      {"plain", {}, false, {}, "f.txt"},
      {"taken name gets a free one", {}, true, {}, "f (1).txt"},
      {"checksum in capitals with blanks", "  " + upper + " ", false, {}, "f.txt"},
      {"blank checksum causes no test", "   ", false, {}, "f.txt"},
      {"mismatch keeps a marker", std::string(64, '0'), false, "Checksum verification failed: expected 0000",
       "f.txt.checksum-failed"},
  };
  int n = 0;
  for (const auto &c : cases) {
    // A folder for each case, so that the files named "f.txt" don't meet and cause a numbered name
    // where none is expected.
    fs::path folder = dir / ("finish" + std::to_string(n++));
    DownloadRecord r;
    r.status = DownloadStatus::Downloading;
    r.file_name = "f.txt";
    r.save_dir = folder;
    r.checksum = c.checksum;
    uint64_t id = insert(r);
    auto rec = record(id);
    write_file(part_file_path(rec), "hello");
    if (c.name_taken)
      write_file(folder / "f.txt", "other");
    // An older marker is put down in the cases without a checksum and with a blank one. In the
    // mismatch case it stays away, so the name for the rejected file is free and can be checked
    // exactly.
    if (!c.checksum || c.checksum->find('0') == std::string::npos)
      write_file(folder / "f.txt.checksum-failed", "old");
    auto got = finish_download(*engine, id, rec);
    if (c.error_prefix) {
      ASSERT_FALSE(got) << c.name;
      // rfind with position 0 tests whether the message begins with the prefix. The rest is
      // checked separately, because after the hash it names the place where the file was kept.
      EXPECT_EQ(got.error().message.rfind(*c.error_prefix, 0), 0u) << got.error().message;
      EXPECT_NE(got.error().message.find("actual " + hello + " (kept as "), std::string::npos);
    } else {
      EXPECT_TRUE(got) << c.name << ": " << (got ? "" : got.error().message);
    }
    // Holds for the mismatch too: the downloaded bytes must be at the expected name in each case,
    // whatever the result was.
    EXPECT_EQ(read_file(folder / c.final_name), "hello") << c.name;
    if (c.name_taken) {
      EXPECT_EQ(read_file(folder / "f.txt"), "other");
      EXPECT_EQ(record(id).file_name, "f (1).txt");
    }
    EXPECT_FALSE(fs::exists(part_file_path(rec))) << c.name;
  }
}

TEST_F(ManagerOps, QueueDefinitionsTable) {
  auto id = add_queue(engine, "  Night  ", 2, std::nullopt);
  ASSERT_TRUE(id);
  auto s = engine_settings(*engine);
  EXPECT_EQ(s.queues.back().name, "Night");
  EXPECT_EQ(*id, s.queues.size() == 2 ? 2u : *id);
  EXPECT_EQ(delete_queue(engine, 1).error().message, "the main queue can't be deleted");
  DownloadRecord r;
  r.queue = *id;
  r.status = DownloadStatus::Paused;
  uint64_t did = insert(r);
  ASSERT_TRUE(delete_queue(engine, *id));
  // Deleting a queue doesn't delete its downloads: they move to queue 1, the main one, which for
  // that reason can't be deleted itself.
  EXPECT_EQ(record(did).queue, 1u);
  EXPECT_EQ(engine_settings(*engine).queues.size(), 1u);
}

// Queue changes are applied only as saved: when settings.json can't be written, every queue change fails and
// neither the queues nor the downloads in them change.
TEST_F(ManagerOps, QueueChangesThatCannotBeSavedChangeNothing) {
  auto id = add_queue(engine, "Night", 2, std::nullopt);
  ASSERT_TRUE(id);
  DownloadRecord r;
  r.queue = *id;
  r.status = DownloadStatus::Paused;
  const uint64_t did = insert(r);
  // Set only after the first queue was added, since that one has to be saved. From here on every
  // attempt to write the settings fails with this message, which must reach the caller unchanged.
  engine->hooks.save_settings = [](const Settings &, const fs::path &) {
    return Status(fail("could not write settings.json.tmp.1: No space left on device"));
  };
  const Settings before = engine_settings(*engine);
  auto added = add_queue(engine, "Day", 1, std::nullopt);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message, "could not write settings.json.tmp.1: No space left on device");
  QueueDef changed = before.queues.back();
  changed.max_parallel = 5;
  EXPECT_FALSE(update_queue(engine, changed));
  EXPECT_FALSE(delete_queue(engine, *id));
  // The settings are compared as a whole, which covers the refused addition, the update and the
  // deletion at once.
  EXPECT_EQ(engine_settings(*engine), before);
  // A deletion that went through would have moved this download to queue 1, so its unchanged queue
  // shows that the downloads are touched only after the settings are saved.
  EXPECT_EQ(record(did).queue, *id);
}

TEST_F(ManagerOps, MoveInQueueTable) {
  {
    StateLock lock(engine->state_mutex);
    engine->state.quota_blocked = true;
  }
  for (uint64_t i = 1; i <= 3; ++i) {
    DownloadRecord r;
    r.id = i;
    r.queue = 5;
    // Positions 10, 20 and 30 leave gaps on purpose, so the renumbering to 1, 2, 3 after a real
    // move can be seen.
    r.queue_pos = i * 10;
    r.status = DownloadStatus::Paused;
    insert(r);
  }
  struct Case {
    uint64_t id;
    int step;
    std::vector<uint64_t> order;
  };
  // The cases build on each other. The first two push against the ends and change nothing; then 3
  // moves up to give 1, 3, 2, and 1 moves down to give 3, 1, 2. Reordering them changes the
  // expected results.
  const Case cases[] = {{1, -1, {1, 2, 3}}, {3, 1, {1, 2, 3}}, {3, -1, {1, 3, 2}}, {1, 1, {3, 1, 2}}};
  for (const auto &c : cases) {
    move_in_queue(*engine, c.id, c.step);
    auto views = list_queue_views(*engine, 5);
    std::vector<uint64_t> got;
    for (auto &v : views)
      got.push_back(v.id);
    EXPECT_EQ(got, c.order);
    // A move off either end changes nothing; any other move renumbers the queue 1..n.
    bool moved = !(c.id == 1 && c.step == -1) && !(c.id == 3 && c.step == 1);
    if (moved) {
      for (size_t i = 0; i < views.size(); ++i)
        EXPECT_EQ(views[i].queue_pos, i + 1);
    }
  }
  // Into an empty queue: position id + 1; into the same queue: unchanged.
  set_download_queue(engine, 2, 9);
  // The queue was empty, so the position comes from the download's own id: 2 + 1 = 3.
  EXPECT_EQ(record(2).queue_pos, 3u);
  set_download_queue(engine, 2, 9);
  EXPECT_EQ(record(2).queue_pos, 3u);
}

TEST_F(ManagerOps, PlanNewDownloadTable) {
  // A finished download of the address whose file is gone, and an older one whose file exists.
  DownloadRecord old;
  old.status = DownloadStatus::Completed;
  old.url = "http://127.0.0.1:1/same.bin";
  old.file_name = "same.bin";
  uint64_t old_id = insert(old);
  write_file(dir / "downloads/same.bin", "12345");
  DownloadRecord gone = old;
  gone.id = 0;
  // No file is written under this name. The plan must pass over this newer record, although its
  // address matches, and settle on the older one whose file exists.
  gone.file_name = "same (1).bin";
  insert(gone);
  write_file(dir / "downloads/ondisk.bin", "1234567");
  struct Case {
    const char *name;
    std::string url;
    std::optional<std::string> file_name;
    std::optional<uint64_t> probe_size;
    // Nothing here means that the plan finds no existing file to report and the download can be
    // added without a question.
    std::optional<ExistingFile::Kind> want;
  };
  // The file on disk has 7 bytes, so a probed size of 7 reports it and 8 does not. A magnet link
  // isn't compared with files on disk at all, even when name and size would fit.
  const Case cases[] = {
      {"older finished download with its file",
       "http://127.0.0.1:1/same.bin",
       {},
       {},
       ExistingFile::Kind::Downloaded},
      {"blank address, no probe", "  ", "ondisk.bin", {}, std::nullopt},
      {"file on disk with the probed size", "http://127.0.0.1:1/x", "ondisk.bin", 7,
       ExistingFile::Kind::OnDisk},
      {"file on disk with another size", "http://127.0.0.1:1/x", "ondisk.bin", 8, std::nullopt},
      {"magnet never", "magnet:?xt=urn:btih:1", "ondisk.bin", 7, std::nullopt},
  };
  for (const auto &c : cases) {
    NewDownloadRequest req;
    req.url = c.url;
    req.file_name = c.file_name;
    // The probe is created only when the case has a size, so the other cases run as if the address
    // had not been asked yet.
    if (c.probe_size) {
      req.probe = ProbeInfo{};
      req.probe->total_size = c.probe_size;
    }
    auto got = plan_new_download(*engine, req);
    EXPECT_EQ(got ? std::optional(got->kind) : std::nullopt, c.want) << c.name;
    if (got && got->kind == ExistingFile::Kind::Downloaded) {
      // Names the older record, whose file is still there, and not the one inserted last.
      EXPECT_EQ(got->id, old_id) << c.name;
    }
  }
}

TEST_F(ManagerOps, ApplyNewDownloadChoices) {
  NewDownloadRequest p;
  p.url = "http://127.0.0.1:1/x.bin";
  p.provisional = true;
  p.start = false;
  p.description = "old";
  uint64_t id = add_downloads(engine, p);
  write_file(part_file_path(record(id)), "partial");
  // The name is cleaned ("name?.zip" becomes "name_.zip"), and a description of blanks removes the
  // old one instead of being stored.
  ASSERT_TRUE(apply_new_download_choices(*engine, id, dir / "chosen", "name?.zip", std::string("  "),
                                         std::make_pair(std::string("u"), std::string("p"))));
  auto r = record(id);
  EXPECT_EQ(r.save_dir, dir / "chosen");
  EXPECT_EQ(r.file_name, "name_.zip");
  EXPECT_FALSE(r.description.has_value());
  EXPECT_EQ(r.headers.auth, std::make_pair(std::string("u"), std::string("p")));
  // The partial data must still be found through the changed record, so the new folder and name
  // may not separate a download from its work files.
  EXPECT_EQ(read_file(part_file_path(r)), "partial");
  EXPECT_EQ(apply_new_download_choices(*engine, 999, dir, "a", {}, {}).error().message, "download not found");
}

// Unlike an ordinary removal without the delete flag, a discard also deletes the finished file.
// The deletion may still be running when the call returns, so the test waits for both files to go.
TEST_F(ManagerOps, DiscardDeletesEverything) {
  DownloadRecord r;
  r.status = DownloadStatus::Completed;
  uint64_t id = insert(r);
  auto rec = record(id);
  write_file(download_target_path(rec), "done");
  write_file(part_file_path(rec), "part");
  discard_download(engine, id);
  EXPECT_TRUE(
      wait_until([&] { return !fs::exists(download_target_path(rec)) && !fs::exists(part_file_path(rec)); }));
  discard_download(engine, 999); // nothing to do
}

TEST_F(ManagerOps, RefreshAndSpeedLimit) {
  DownloadRecord r;
  r.status = DownloadStatus::Failed;
  r.error = "expired";
  r.url = "http://old";
  r.final_url = "http://old/final";
  r.headers.auth = std::make_pair(std::string("u"), std::string("p"));
  uint64_t id = insert(r);
  RequestHeaders h;
  h.referer = "http://page";
  refresh_download_address(*engine, id, " http://new ", h);
  auto got = record(id);
  // The address is stored exactly as given, blanks included, whereas change_download_url trims it.
  EXPECT_EQ(got.url, " http://new ");
  // The final address was reached from the old one, so it is dropped and the next run has to find
  // it again.
  EXPECT_FALSE(got.final_url.has_value());
  // The failure belonged to the old address, so the download goes back to Paused without an error.
  // It isn't started; that takes a separate resume.
  EXPECT_EQ(got.status, DownloadStatus::Paused);
  EXPECT_FALSE(got.error.has_value());
  EXPECT_EQ(got.headers.referer, "http://page");
  EXPECT_TRUE(got.headers.auth.has_value()); // the old login stays
  struct Case {
    bool on;
    uint64_t kb;
    std::optional<uint64_t> stored;
    uint64_t rate;
  };
  // A limit of 100 KB is 100 * 1024 = 102400 bytes a second. Zero and a limit switched off are the
  // same thing: nothing is stored in the record, and the limiter's rate of 0 means no limit.
  const Case cases[] = {{true, 100, 100, 102400}, {true, 0, std::nullopt, 0}, {false, 50, std::nullopt, 0}};
  for (const auto &c : cases) {
    set_download_speed_limit(*engine, id, c.on, c.kb);
    EXPECT_EQ(record(id).speed_limit_kb, c.stored);
    StateLock lock(engine->state_mutex);
    EXPECT_EQ(engine->state.table.at(id).limiter->rate(), c.rate);
  }
}

TEST_F(ManagerOps, SettingsChangesTable) {
  struct Case {
    const char *name;
    std::function<void(Settings &)> change;
    bool save_fails;
    bool client_rebuilt;
    // In bytes a second: 10 KB give 10240, while a value that is stored but switched off leaves
    // the rate at 0.
    uint64_t global_rate;
    bool stored;
  };
  const Case cases[] = {
      {"limiter on", [](Settings &s) { s.speed_limit_on = true, s.speed_limit_kb = 10; }, false, false, 10240,
       true},
      {"limiter off with a value", [](Settings &s) { s.speed_limit_on = false, s.speed_limit_kb = 10; },
       false, false, 0, true},
      {"user agent only keeps the client", [](Settings &s) { s.user_agent = "x"; }, false, false, 0, true},
      {"proxy port rebuilds the client", [](Settings &s) { s.proxy_port = 3128; }, false, true, 0, true},
      {"failed save keeps the old settings", [](Settings &s) { s.max_active = 7; }, true, false, 0, false},
  };
  for (const auto &c : cases) {
    // Each case needs default settings and a client of its own, since the failing save hook and
    // the changed settings would carry over into the next one.
    TearDown();
    runs = std::make_shared<FakeRuns>();
    start();
    if (c.save_fails)
      engine->hooks.save_settings = [](const Settings &, const fs::path &) {
        return Status(fail("disk full"));
      };
    // The client is compared by identity before and after the change. A rebuilt one means a
    // different object, which a proxy change must cause and a new user agent must not.
    auto before_client = shared_http_client(engine->network->client_slot);
    Settings s = engine_settings(*engine);
    c.change(s);
    auto r = engine_set_settings(engine, s);
    EXPECT_EQ(bool(r), !c.save_fails) << c.name;
    EXPECT_EQ(shared_http_client(engine->network->client_slot) != before_client, c.client_rebuilt) << c.name;
    EXPECT_EQ(engine->network->global_limiter->rate(), c.global_rate) << c.name;
    // After a failed save the engine must still hold the old settings, so the comparison with the
    // changed copy has to be false.
    EXPECT_EQ(engine_settings(*engine) == s, c.stored) << c.name;
  }
}

TEST_F(ManagerOps, RecategorizeKeepsHandChosenCategories) {
  DownloadRecord a;
  a.file_name = "movie.mkv";
  a.category = "General";
  DownloadRecord b;
  b.file_name = "notes.unknownext";
  b.category = "Documents";
  DownloadRecord c;
  c.file_name = "x.unknownext";
  c.category = "Gone";
  uint64_t ia = insert(a), ib = insert(b), ic = insert(c);
  // A known extension replaces "General". An unknown one leaves an existing category such as
  // "Documents" alone, while a category that isn't defined, "Gone", falls back to "General".
  recategorize_downloads(*engine);
  EXPECT_NE(record(ia).category, "General");
  EXPECT_EQ(record(ib).category, "Documents");
  EXPECT_EQ(record(ic).category, "General");
}

TEST(ManagerOpsPure, DefaultTargetTable) {
  Settings s = engine_settings_default();
  s.download_dir = "/d";
  // With category folders on, the target could lie in a subfolder chosen by the file's type, and
  // the expected "/d" would not hold.
  s.category_folders = false;
  auto q = queue_def_new(4, "with folder", 1, fs::path("/queue-folder"));
  s.queues.push_back(q);
  struct Case {
    const char *name;
    std::optional<std::string> file_name;
    std::optional<std::string> probe_name;
    std::optional<fs::path> folder;
    std::optional<uint64_t> queue;
    std::string want_name;
    fs::path want_folder;
  };
  // A given name comes before the probed one, and that before the last part of the address without
  // its query. For the folder the order is the one given, then the queue's, then the general
  // download folder.
  const Case cases[] = {
      {"name from the address", {}, {}, {}, {}, "report.pdf", "/d"},
      {"given name cleaned", "a:b?.txt", {}, {}, {}, "a_b_.txt", "/d"},
      {"probe name unchanged", {}, "served.bin", {}, {}, "served.bin", "/d"},
      {"given folder first", {}, {}, fs::path("/mine"), 4, "report.pdf", "/mine"},
      {"queue folder", {}, {}, {}, 4, "report.pdf", "/queue-folder"},
      {"queue without folder", {}, {}, {}, 1, "report.pdf", "/d"},
  };
  for (const auto &c : cases) {
    NewDownloadRequest req;
    req.url = "http://127.0.0.1:1/dir/report.pdf?x=1";
    req.file_name = c.file_name;
    req.folder = c.folder;
    req.queue = c.queue;
    if (c.probe_name) {
      req.probe = ProbeInfo{};
      req.probe->file_name = *c.probe_name;
    }
    auto t = default_target_for_url(s, req);
    EXPECT_EQ(t.file_name, c.want_name) << c.name;
    EXPECT_EQ(t.save_folder, c.want_folder) << c.name;
  }
}

namespace {

// Starts nothing on its own: the test makes its engine inside a private mount namespace.
class ManagerOpsOtherDisk : public EngineFixture {
public:
  void SetUp() override {}
};

} // namespace

// A rename can't cross file systems, so the file has to be copied, and 192 MiB keep the copy going
// long enough to probe the engine. The state lock must not be held during it.
TEST_F(ManagerOpsOtherDisk, ListStaysAnsweredWhileAFinishedFileCrossesFileSystems) {
  dir = make_temp_dir("engine");
  const fs::path other = dir / "other";
  constexpr std::size_t size = 192u << 20;
  // The disk's size is given in KiB: 196608 for the file and 16384 more, which leaves 16 MiB to
  // spare.
  auto got = yorv::test::on_small_disk(other, (size >> 10) + 16384, [&]() -> std::string {
    start(false);
    if (!engine)
      return "no engine";
    DownloadRecord done;
    done.status = DownloadStatus::Completed;
    done.file_name = "big.bin";
    uint64_t id = insert(done);
    {
      std::ofstream out(dir / "downloads/big.bin", std::ios::binary);
      std::string block(1 << 20, 'b');
      for (std::size_t i = 0; i < size; i += block.size())
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    std::atomic<bool> moved{false};
    Status result;
    std::thread mover([&] {
      // The result is a plain variable and is set before the atomic flag; it is read only after
      // the join.
      result = move_finished_download(*engine, id, other / "big.bin");
      moved = true;
    });
    // Once the copy has begun, the list and the other operations answer before it ends.
    bool begun = wait_until([&] { return moved || fs::exists(other / "big.bin"); });
    bool answered = false, busy = false;
    if (begun && !moved) {
      answered = list_download_views(*engine).size() == 1;
      // A second move of the same download must be refused while the first is still copying, as
      // both would work on the same file.
      busy = !move_finished_download(*engine, id, other / "again.bin");
      pause_all(*engine);
      // The answers count only if the copy is still running afterwards. Had a call waited for the
      // lock until the move was done, the flag would be set by now.
      answered = answered && !moved;
    }
    mover.join();
    std::string out;
    if (!begun || !answered)
      out += "the list waited for the move;";
    if (!busy)
      out += "a second move was let in;";
    if (!result)
      out += "move failed: " + result.error().message + ";";
    else if (record(id).save_dir != other || fs::file_size(other / "big.bin") != size ||
             fs::exists(dir / "downloads/big.bin"))
      out += "move incomplete;";
    // The engine is shut down inside the callback, while the small disk its file was moved to is
    // still there.
    TearDown();
    return out.empty() ? "ok" : out;
  });
  if (!got)
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK("no private mount namespace here");
  EXPECT_EQ(*got, "ok");
}

namespace {

// Fills `folder` with `size` bytes in files of 1 MiB.
void fill_folder(const fs::path &folder, std::size_t size) {
  fs::create_directories(folder);
  const std::string block(1 << 20, 't');
  // The size is rounded up to whole files of 1 MiB: 96 MiB give 96 files, and one byte more would
  // give another.
  for (std::size_t i = 0; i * block.size() < size; ++i) {
    std::ofstream out(folder / ("piece" + std::to_string(i) + ".bin"), std::ios::binary);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

std::size_t folder_bytes(const fs::path &folder) {
  std::size_t sum = 0;
  std::error_code ec;
  // A folder that can't be opened gives 0 instead of an exception, so the comparison with the
  // expected size fails and the test can report it.
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file())
      sum += it->file_size();
  return sum;
}

} // namespace

// An unfinished torrent given a new place on another file system: its folder is copied without the state
// lock, the list answers meanwhile, and a second change is refused until the move is over.
TEST_F(ManagerOpsOtherDisk, ListStaysAnsweredWhileATorrentFolderCrossesFileSystems) {
  struct Case {
    const char *name;
    // One signature for both operations, so that the same body can run the first change and the
    // refused second one through either of them.
    std::function<Status(Engine &, uint64_t, const fs::path &, const std::string &)> relocate;
  };
  const Case cases[] = {
      {"rename of an unfinished download",
       [](Engine &e, uint64_t id, const fs::path &folder, const std::string &name) {
         return rename_unfinished_download(e, id, folder, name);
       }},
      {"new choices in the properties",
       [](Engine &e, uint64_t id, const fs::path &folder, const std::string &name) {
         return apply_new_download_choices(e, id, folder, name, {}, {});
       }},
  };
  constexpr std::size_t size = 96u << 20;
  for (const auto &c : cases) {
    dir = make_temp_dir("engine");
    const fs::path other = dir / "other";
    // The folder of 96 MiB is written to the data folder's own disk and moved to the small one, so
    // the move has to copy its files one by one.
    auto got = yorv::test::on_small_disk(other, (size >> 10) + 16384, [&]() -> std::string {
      start(false);
      if (!engine)
        return "no engine";
      DownloadRecord t;
      t.kind = DownloadKind::Torrent;
      t.status = DownloadStatus::Paused;
      t.file_name = "show";
      t.torrent_folder = "show";
      uint64_t id = insert(t);
      fill_folder(dir / "downloads/show", size);
      std::atomic<bool> moved{false};
      Status result;
      std::thread mover([&] {
        result = c.relocate(*engine, id, other, "show");
        moved = true;
      });
      bool begun = wait_until([&] { return moved || fs::exists(other / "show"); });
      bool answered = false, busy = false;
      if (begun && !moved) {
        answered = list_download_views(*engine).size() == 1;
        // Aims back at the old folder under another name. If it were let in, it would move the
        // files that the first change is still copying.
        busy = !c.relocate(*engine, id, dir / "downloads", "again");
        answered = answered && !moved;
      }
      mover.join();
      std::string out;
      if (!begun || !answered)
        out += "the list waited for the move;";
      if (!busy)
        out += "a second change was let in;";
      if (!result)
        out += "move failed: " + result.error().message + ";";
      else if (record(id).save_dir != other || folder_bytes(other / "show") != size ||
               fs::exists(dir / "downloads/show"))
        out += "move incomplete;";
      TearDown();
      return out.empty() ? "ok" : out;
    });
    // The child's clean-up cannot remove the folder it mounted on; each case's folder goes here.
    std::error_code gone;
    // The overload with an error code is used, so a folder that can't be fully removed doesn't end
    // the test with an exception.
    fs::remove_all(dir, gone);
    if (!got)
      YORV_SKIP_WITHOUT_PRIVATE_NETWORK("no private mount namespace here");
    EXPECT_EQ(*got, "ok") << c.name;
  }
}

// A download removed with its files while they move to another file system: the removal waits for the move
// and deletes the files where the move left them, so nothing stays behind on either side.
TEST_F(ManagerOpsOtherDisk, RemovalDuringAMoveLeavesNoFiles) {
  struct Case {
    const char *name;
    bool torrent;
    bool discard;
  };
  const Case cases[] = {
      {"finished file, removed with its file", false, false},
      {"unfinished torrent folder, discarded", true, true},
  };
  constexpr std::size_t size = 96u << 20;
  for (const auto &c : cases) {
    dir = make_temp_dir("engine");
    const fs::path other = dir / "other";
    auto got = yorv::test::on_small_disk(other, (size >> 10) + 16384, [&]() -> std::string {
      start(false);
      if (!engine)
        return "no engine";
      DownloadRecord r;
      r.file_name = "item";
      if (c.torrent) {
        r.kind = DownloadKind::Torrent;
        r.status = DownloadStatus::Paused;
        r.torrent_folder = "item";
        fill_folder(dir / "downloads/item", size);
      } else {
        r.status = DownloadStatus::Completed;
        std::ofstream out(dir / "downloads/item", std::ios::binary);
        const std::string block(1 << 20, 'f');
        for (std::size_t i = 0; i < size; i += block.size())
          out.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
      uint64_t id = insert(r);
      std::atomic<bool> moved{false};
      Status result;
      std::thread mover([&] {
        // The move runs on its own thread, so the removal below can arrive in the middle of the
        // copy, when files exist on both sides.
        result = c.torrent ? apply_new_download_choices(*engine, id, other, "item", {}, {})
                           : move_finished_download(*engine, id, other / "item");
        moved = true;
      });
      const bool begun = wait_until([&] { return moved || fs::exists(other / "item"); });
      // Remembers whether the removal really came during the copy. A move that was already over
      // would make the remaining checks pass without testing the overlap.
      const bool during = begun && !moved;
      if (c.discard)
        discard_download(engine, id);
      else
        remove_download(engine, id, true);
      // The download must leave the list at once, before the move has ended, although its files
      // can be deleted only later.
      const bool gone_from_list = list_download_views(*engine).empty();
      mover.join();
      std::string out;
      if (!during)
        out += "the move was not under way at the removal;";
      if (!gone_from_list)
        out += "the download stayed in the list;";
      // Looked at after the join, because until then the copy could still create files. Both
      // places are checked: the old one for what was not moved and the new one for what was.
      if (!wait_until([&] { return !fs::exists(other / "item") && !fs::exists(dir / "downloads/item"); }))
        out += std::string("files left:") + (fs::exists(other / "item") ? " at the new place" : "") +
               (fs::exists(dir / "downloads/item") ? " at the old place" : "") + ";";
      TearDown();
      return out.empty() ? "ok" : out;
    });
    // The child's clean-up cannot remove the folder it mounted on; each case's folder goes here.
    std::error_code gone;
    fs::remove_all(dir, gone);
    if (!got)
      YORV_SKIP_WITHOUT_PRIVATE_NETWORK("no private mount namespace here");
    EXPECT_EQ(*got, "ok") << c.name;
  }
}
