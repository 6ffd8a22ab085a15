// The order of the writes around a removal, a restart and a finish: whatever moment a crash stops the engine,
// the next start finds each download with its files, or neither.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_engine.h"
#include "engine_fixture.h"
#include "hls_download.h"
#include "media_tools.h"
#include "move_journal.h"
#include "record_writer.h"
#include "removals.h"
#include "small_disk.h"
#include "store.h"
#include "test_processes.h"
#include "work_files.h"

using namespace yorv::engine;
using namespace yorv::engine::testing;

namespace {

std::optional<DownloadRecord> listed_on_disk(const fs::path &data, uint64_t id) {
  auto list = load_download_list(data / "downloads.json");
  if (!list)
    return std::nullopt;
  for (auto &r : *list)
    if (r.id == id)
      return r;
  return std::nullopt;
}

bool any_exists(const std::vector<fs::path> &paths) {
  return std::any_of(paths.begin(), paths.end(), [](const fs::path &p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
  });
}

// The lines a child writes until `done` says enough or the child has ended and said all; a read ends at a
// line's end (one cut short by a time limit would be part of a line). False when the bound passed first, or
// when the child said `last`, after which it says nothing more. What the child said is kept in `said`, when
// given, for the message of a failure.
bool read_lines_until(yorv::test::ChildProcess &child, const std::function<bool(const std::string &)> &done,
                      std::string *said = nullptr, std::string_view last = {}) {
  // A bound for a busy machine, whose disk may take seconds for each flush.
  const auto end = std::chrono::steady_clock::now() + 300s;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return false;
    const std::string line = child.read_line(left);
    if (said && !line.empty())
      *said += line + "\n";
    if (done(line))
      return true;
    // The child said its last, or its own test failed: it says no more of use.
    if ((!last.empty() && line == last) || line.rfind("[  FAILED  ]", 0) == 0 ||
        (line.empty() && child_ended(child.pid())))
      return false;
  }
}

// The files a removal deletes: the work files, and the finished file when it goes too.
std::vector<fs::path> doomed_files(const DownloadRecord &r, Removal how) {
  std::vector<fs::path> out = work_file_paths(r);
  const bool finished = r.status == DownloadStatus::Completed;
  if (how == Removal::Discard ||
      (finished && (how == Removal::RemoveWithFile || how == Removal::RemoveManyWithFiles)))
    out.push_back(download_target_path(r));
  return out;
}

} // namespace

class RemovalOnDisk : public EngineFixture {
public:
  // A download in the table and in the list on disk, with its part file (and its finished file when
  // finished).
  uint64_t listed_download(const std::string &name, bool finished) {
    DownloadRecord r;
    r.url = "http://127.0.0.1:9/" + name;
    r.file_name = name;
    r.status = finished ? DownloadStatus::Completed : DownloadStatus::Paused;
    if (finished) {
      r.total_size = 5;
    } else {
      r.total_size = 100;
      r.resumable = true;
      r.segments = {{0, 10, 100}};
    }
    const uint64_t id = insert(r);
    const DownloadRecord rec = record(id);
    if (finished)
      yorv::test::write_file(download_target_path(rec), "whole");
    else
      yorv::test::write_file(part_file_path(rec), std::string(100, 'p'));
    EXPECT_TRUE(save_download_list_now(*engine));
    return id;
  }
};

// A confirmed removal reaches the list on disk as an added download does: by the next tick, not at the
// periodic save seconds later.
TEST_F(RemovalOnDisk, ARemovalIsOnDiskByTheNextTick) {
  struct Case {
    const char *name;
    bool finished;
    Removal how;
  };
  const Case cases[] = {
      {"unfinished, removed", false, Removal::Remove},
      {"unfinished, removed with its file", false, Removal::RemoveWithFile},
      {"unfinished, removed with others", false, Removal::RemoveMany},
      {"unfinished, discarded", false, Removal::Discard},
      {"finished, removed", true, Removal::Remove},
      {"finished, removed with its file", true, Removal::RemoveWithFile},
      {"finished, removed with others", true, Removal::RemoveMany},
      {"finished, removed with others and their files", true, Removal::RemoveManyWithFiles},
      {"finished, cleared", true, Removal::ClearCompleted},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t id = listed_download("prompt-" + std::to_string(++n) + ".bin", c.finished);
    ASSERT_TRUE(listed_on_disk(dir, id));
    remove_by(engine, id, c.how);
    // The clock stands still: the periodic save does not come.
    engine_tick(engine);
    EXPECT_TRUE(wait_until([&] { return !listed_on_disk(dir, id); }, 60000ms));
    ASSERT_TRUE(wait_until([&] { return runtime->live_tasks() == 0; }, 60000ms));
  }
}

// A removed download's files go only once the list on disk no longer holds it: a crash just after the
// deletion never finds a listed download without its files.
TEST_F(RemovalOnDisk, NoFileGoesWhileTheListOnDiskHoldsTheDownload) {
  struct Case {
    const char *name;
    bool finished;
    Removal how;
  };
  const Case cases[] = {
      {"unfinished, removed", false, Removal::Remove},
      {"unfinished, removed with its file", false, Removal::RemoveWithFile},
      {"unfinished, removed with others", false, Removal::RemoveMany},
      {"unfinished, discarded", false, Removal::Discard},
      {"finished, removed with its file", true, Removal::RemoveWithFile},
      {"finished, removed with others and their files", true, Removal::RemoveManyWithFiles},
      {"finished, discarded", true, Removal::Discard},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t id = listed_download("ordered-" + std::to_string(++n) + ".bin", c.finished);
    const std::vector<fs::path> files = doomed_files(record(id), c.how);
    ASSERT_TRUE(any_exists(files));
    remove_by(engine, id, c.how);
    ASSERT_TRUE(wait_until([&] { return !any_exists(files); }, 60000ms));
    EXPECT_FALSE(listed_on_disk(dir, id)) << "the files went while the list on disk still held the download";
    ASSERT_TRUE(wait_until([&] { return runtime->live_tasks() == 0; }, 60000ms));
  }
}

// The clean-up of a removal that a crash cut short (the list on disk without the download, its files still
// there) is ended by the next start; a removal that never reached the list on disk leaves the download with
// its files.
TEST_F(RemovalOnDisk, TheNextStartEndsACleanUpThatACrashCutShort) {
  struct Case {
    const char *name;
    bool finished;
    bool delete_target;
    bool still_listed; // the crash came before the list without the download was written
    bool files_go;
  };
  const Case cases[] = {
      {"unfinished, still listed", false, false, true, false},
      {"finished with its file, still listed", true, true, true, false},
      {"unfinished", false, false, false, true},
      {"finished, with its file", true, true, false, true},
      {"finished, without its file", true, false, false, false},
  };
  std::string pending = "[";
  std::vector<std::pair<const Case *, DownloadRecord>> made;
  int n = 0;
  for (const auto &c : cases) {
    DownloadRecord r;
    r.url = "http://127.0.0.1:9/x";
    r.file_name = "cut-" + std::to_string(++n) + ".bin";
    r.status = c.finished ? DownloadStatus::Completed : DownloadStatus::Paused;
    r.total_size = 100;
    if (!c.finished) {
      r.resumable = true;
      r.segments = {{0, 10, 100}};
    }
    const uint64_t id = insert(r);
    r = record(id);
    if (c.finished)
      yorv::test::write_file(download_target_path(r), "whole");
    else
      yorv::test::write_file(part_file_path(r), std::string(100, 'p'));
    pending += std::string(made.empty() ? "" : ",") +
               "\n{\"delete_target\": " + (c.delete_target ? "true" : "false") + ", \"download\":";
    ASSERT_TRUE(serialize_download_record(r, pending));
    pending += "}";
    made.emplace_back(&c, r);
  }
  pending += "\n]";
  ASSERT_TRUE(save_download_list_now(*engine));
  // The program goes, and the list it left holds only the downloads whose removal it never saved.
  ASSERT_TRUE(stop_as_killed());
  std::vector<DownloadRecord> kept;
  for (const auto &[c, r] : made)
    if (c->still_listed)
      kept.push_back(r);
  ASSERT_TRUE(save_download_list(dir / "downloads.json", kept));
  yorv::test::write_file(dir / "removals.json", pending);

  start(false);
  ASSERT_TRUE(wait_until([&] { return runtime->live_tasks() == 0; }, 60000ms));
  for (const auto &[c, r] : made) {
    SCOPED_TRACE(c->name);
    const fs::path file = c->finished ? download_target_path(r) : part_file_path(r);
    EXPECT_EQ(fs::exists(file), !c->files_go);
    EXPECT_EQ(get_download_view(*engine, r.id).has_value(), c->still_listed);
    if (c->finished && fs::exists(file)) {
      EXPECT_EQ(yorv::test::read_file(file), "whole");
    }
  }
  EXPECT_EQ(yorv::test::read_file(dir / "removals.json"), "[]") << "clean-ups that ended stay in the file";
  // A new download never takes the id of a removed one whose clean-up the file still names.
  NewDownloadRequest req;
  req.url = "http://127.0.0.1:9/new.bin";
  req.start = false;
  EXPECT_GT(add_downloads(engine, req), made.back().second.id);
}

// The engine in a child process: four downloads whose task writes their part file, then, once cancelled, goes
// on writing on the blocking pool for a while (a long join); each is removed in its own way, the periodic
// save lands, and the program ends before the late bytes are written. Prints the part files, one a line.
TEST(InnerLateWrite, EngineProcess) {
  const char *data = std::getenv("YORV_LATE_DATA");
  if (!data)
    GTEST_SKIP() << "runs only as the child of the late-write test";
  Runtime::Options o;
  auto rt = std::make_shared<Runtime>(o);
  EngineHooks hooks;
  auto joining = std::make_shared<std::atomic<int>>(0);
  hooks.run = [joining](EngineHandle e, uint64_t id, CancelToken token) -> asio::awaitable<Status> {
    fs::path part;
    {
      StateLock lock(e->state_mutex);
      part = part_file_path(e->state.table.at(id).record);
    }
    yorv::test::write_file(part, "first bytes");
    co_await wait_cancelled(token);
    // Not raced with the cancellation: it writes once the program's end has stopped its event loop.
    CancelToken never;
    std::function<Result<int>()> join = [part, joining, rt = e->runtime]() -> Result<int> {
      ++*joining;
      while (!rt->io().stopped())
        std::this_thread::sleep_for(1ms);
      yorv::test::write_file(part, "late bytes");
      return 0;
    };
    co_await run_blocking<int>(e->runtime->pool(), never, std::move(join));
    co_return tl::unexpected(Error::cancelled_error());
  };
  auto made = engine_new(rt, data, hooks);
  ASSERT_TRUE(made);
  auto engine = *made;
  const Removal ways[] = {Removal::Remove, Removal::RemoveWithFile, Removal::RemoveMany, Removal::Discard};
  std::vector<fs::path> parts;
  int n = 0;
  for (Removal how : ways) {
    NewDownloadRequest req;
    req.url = "http://127.0.0.1:9/late.bin";
    req.file_name = "late-" + std::to_string(++n) + ".bin";
    const uint64_t id = add_downloads(engine, req);
    DownloadRecord r;
    {
      StateLock lock(engine->state_mutex);
      r = engine->state.table.at(id).record;
    }
    ASSERT_TRUE(wait_until([&] { return fs::exists(part_file_path(r)); }));
    remove_by(engine, id, how);
    parts.push_back(part_file_path(r));
  }
  ASSERT_TRUE(save_download_list_now(*engine));
  ASSERT_TRUE(wait_until([&] { return joining->load() == 4; }, 300000ms));
  engine_stop(engine);
  rt->shutdown(100ms);
  for (const auto &p : parts)
    std::printf("late:%s\n", p.c_str());
  std::fflush(stdout);
  std::_Exit(0);
}

// A removed download's stopped task whose last work goes on after the program has ended leaves nothing behind
// once the program has started again.
class LateWrite : public EngineFixture {
public:
  void SetUp() override {}
};

TEST_F(LateWrite, WhatAStoppedTaskWritesAfterTheEndIsCleanedAtTheNextStart) {
  dir = make_temp_dir("engine");
  ASSERT_TRUE(save_settings(child_engine_settings(dir / "downloads"), dir / "settings.json"));
  std::vector<fs::path> parts;
  {
    yorv::test::ChildProcess child({yorv::test::own_program(), "--gtest_filter=InnerLateWrite.EngineProcess"},
                                   true, with_home_under(dir, {"YORV_LATE_DATA=" + dir.string()}));
    read_lines_until(child, [&](const std::string &line) {
      if (line.rfind("late:", 0) == 0)
        parts.emplace_back(line.substr(5));
      return parts.size() == 4;
    });
    child.wait();
  }
  ASSERT_EQ(parts.size(), 4u);
  for (const auto &part : parts)
    ASSERT_EQ(yorv::test::read_file(part), "late bytes") << part;

  start(false);
  ASSERT_TRUE(wait_until([&] { return runtime->live_tasks() == 0; }, 120000ms));
  EXPECT_TRUE(list_download_views(*engine).empty());
  for (const auto &part : parts)
    EXPECT_FALSE(fs::exists(part)) << part << ": the late bytes stayed";
}

// A Restart of a finished download is on disk before its task makes the new part file: a crash then finds
// an unfinished download with its part file, never a finished one beside a part file that nothing names.
class RestartOnDisk : public EngineFixture {};

TEST_F(RestartOnDisk, ARestartedFinishedDownloadIsOnDiskBeforeItsPartFile) {
  engine->hooks.run = [](EngineHandle e, uint64_t id, CancelToken token) -> asio::awaitable<Status> {
    fs::path part;
    {
      StateLock lock(e->state_mutex);
      part = part_file_path(e->state.table.at(id).record);
    }
    yorv::test::write_file(part, "new bytes");
    co_await wait_cancelled(token);
    co_return tl::unexpected(Error::cancelled_error());
  };
  struct Case {
    const char *name;
    bool saved_before; // a save came between the finish and the restart
  };
  const Case cases[] = {{"listed finished", true}, {"finished since the last save", false}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    DownloadRecord r;
    r.url = "http://127.0.0.1:9/again.bin";
    r.file_name = "again-" + std::to_string(++n) + ".bin";
    r.status = c.saved_before ? DownloadStatus::Completed : DownloadStatus::Paused;
    r.total_size = 5;
    const uint64_t id = insert(r);
    yorv::test::write_file(download_target_path(record(id)), "whole");
    ASSERT_TRUE(save_download_list_now(*engine));
    if (!c.saved_before) {
      StateLock lock(engine->state_mutex);
      mark_finished(engine->state.table.at(id), engine->utc_now());
    }
    restart_download(engine, id);
    const fs::path part = part_file_path(record(id));
    ASSERT_TRUE(wait_until([&] { return fs::exists(part); }));
    const auto on_disk = listed_on_disk(dir, id);
    ASSERT_TRUE(on_disk);
    EXPECT_NE(on_disk->status, DownloadStatus::Completed);
    pause_download(*engine, id);
    ASSERT_TRUE(wait_until([&] { return !running(id); }));
  }
}

// A crash right after a finish was saved leaves the part file's name as a second name of the finished file;
// the next start takes that name away and never the finished file.
class FinishOnDisk : public EngineFixture {
protected:
  // A run that writes "fresh" as the whole part file, then finishes the download.
  void finish_with_a_fresh_part_file() {
    engine->hooks.run = [](EngineHandle e, uint64_t id, CancelToken) -> asio::awaitable<Status> {
      DownloadRecord rec;
      {
        StateLock lock(e->state_mutex);
        rec = e->state.table.at(id).record;
      }
      yorv::test::write_file(part_file_path(rec), "fresh");
      Status finished = co_await finish_download_on_file_pool(e, id, rec);
      co_return finished;
    };
  }
};

// A kill while a finished stream's parts were being deleted leaves them under their clean-up name: the next
// start deletes them, whatever became of the download, and nothing of a name that only looks like it.
TEST_F(FinishOnDisk, TheNextStartDeletesTheFinishedPartsAKillLeft) {
  DownloadRecord r;
  r.url = "http://127.0.0.1:9/clip.m3u8";
  r.kind = DownloadKind::Hls;
  r.file_name = "clip.ts";
  r.status = DownloadStatus::Completed;
  r.total_size = 5;
  const uint64_t id = insert(r);
  r = record(id);
  yorv::test::write_file(download_target_path(r), "whole");
  const std::string ids = std::to_string(id);
  struct Case {
    std::string name;
    bool goes;
  };
  const Case cases[] = {
      {parts_cleanup_path(r, 1).filename().string(), true},
      {".oxel-removing-" + ids + "-parts-17", true},
      {".oxel-removing-99999-parts-2", true}, // a download removed since
      {".oxel-removing-" + ids + "-parts-", false},
      {".oxel-removing-" + ids + "-parts-3x", false},
      {".oxel-removing--parts-3", false},
      {".oxel-removing-" + ids + "-partsx-3", false},
      {"oxel-removing-" + ids + "-parts-3", false},
      {".oxel-removing-" + ids + "-parts-3.keep", false},
  };
  const fs::path folder = work_dir(r);
  for (const auto &c : cases) {
    yorv::test::write_file(folder / c.name / hls_part_name(0), "part");
    yorv::test::write_file(folder / c.name / hls_part_name(1), "part");
  }
  ASSERT_TRUE(save_download_list_now(*engine));
  ASSERT_TRUE(stop_as_killed());
  start(false);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_parts_cleanup_name(c.name), c.goes);
    EXPECT_EQ(fs::exists(folder / c.name), !c.goes) << (c.goes ? "left behind" : "someone's folder went");
    if (!c.goes) {
      EXPECT_EQ(yorv::test::read_file(folder / c.name / hls_part_name(1)), "part");
    }
  }
  const DownloadRecord now = record(id);
  EXPECT_EQ(now.status, DownloadStatus::Completed);
  EXPECT_EQ(yorv::test::read_file(download_target_path(now)), "whole");
}

TEST_F(FinishOnDisk, APartNameLinkedToAFinishedFileGoesAtStart) {
  struct Case {
    const char *name;
    bool finished;
    bool linked;       // the part file is a second name of the target
    bool part_stays;   // the part name is there after the start
    bool target_stays; // the target is there after the start
  };
  const Case cases[] = {
      {"finished, linked", true, true, false, true},
      {"finished, a part file of its own", true, false, true, true},
      {"unfinished, linked (a finish the crash cut short)", false, true, true, true},
  };
  std::vector<std::pair<const Case *, DownloadRecord>> made;
  int n = 0;
  for (const auto &c : cases) {
    DownloadRecord r;
    r.url = "http://127.0.0.1:9/linked.bin";
    r.file_name = "linked-" + std::to_string(++n) + ".bin";
    r.status = c.finished ? DownloadStatus::Completed : DownloadStatus::Paused;
    r.total_size = 5;
    r.resumable = true;
    if (!c.finished)
      r.segments = {{0, 5, 5}};
    const uint64_t id = insert(r);
    r = record(id);
    yorv::test::write_file(part_file_path(r), "whole");
    if (c.linked)
      fs::create_hard_link(part_file_path(r), download_target_path(r));
    else
      yorv::test::write_file(download_target_path(r), "whole");
    made.emplace_back(&c, r);
  }
  ASSERT_TRUE(save_download_list_now(*engine));
  ASSERT_TRUE(stop_as_killed());
  start(false);
  for (const auto &[c, r] : made) {
    SCOPED_TRACE(c->name);
    EXPECT_EQ(fs::exists(part_file_path(r)), c->part_stays);
    ASSERT_EQ(fs::exists(download_target_path(r)), c->target_stays);
    EXPECT_EQ(yorv::test::read_file(download_target_path(r)), "whole");
  }
}

// A finish under another name than the one its part file was made for (the name was taken meanwhile, as by
// the file a Restart keeps): the record still names the part file, so that the next start finds the part
// name that a crash right after the save left linked to the finished file.
TEST_F(FinishOnDisk, AFinishUnderAFreeNameStillNamesItsPartFile) {
  finish_with_a_fresh_part_file();
  struct Case {
    const char *name;
    std::optional<fs::path> temp_dir;
  };
  const Case cases[] = {{"part file in the save folder", std::nullopt},
                        {"part file in a temporary folder", dir / "temp"}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    DownloadRecord r;
    r.url = "http://127.0.0.1:9/again.bin";
    r.file_name = "again-" + std::to_string(++n) + ".bin";
    r.temp_dir = c.temp_dir;
    r.status = DownloadStatus::Completed;
    r.total_size = 5;
    const uint64_t id = insert(r);
    const DownloadRecord before = record(id);
    yorv::test::write_file(download_target_path(before), "whole");
    restart_download(engine, id);
    ASSERT_TRUE(wait_status(id, DownloadStatus::Completed));
    const DownloadRecord after = record(id);
    ASSERT_NE(after.file_name, before.file_name);
    EXPECT_EQ(part_file_path(after), part_file_path(before));
    EXPECT_FALSE(fs::exists(part_file_path(before)));
    // As a crash right after the save leaves it.
    fs::create_hard_link(download_target_path(after), part_file_path(before));
  }
  ASSERT_TRUE(stop_as_killed());
  start(false);
  for (const auto &v : list_download_views(*engine)) {
    SCOPED_TRACE(v.file_name);
    const DownloadRecord r = record(v.id);
    EXPECT_FALSE(fs::exists(part_file_path(r)));
    EXPECT_EQ(yorv::test::read_file(download_target_path(r)), "fresh");
  }
}

// Where the part file can have no second name (vfat, exFAT), the list holds the download as finished before
// its file moves: a crash in between leaves a finished download whose whole file still has its part name,
// and the next start gives it its final name. A part file that is not whole stays as it is. What the final
// name holds goes only when it is the file's own copy (its bytes the first ones of the part file); anything
// else (an empty file too) stays byte for byte, and the finished file takes a free name, which the list on
// disk holds.
TEST_F(FinishOnDisk, AFinishedFileStillUnderItsPartNameTakesItsNameAtStart) {
  const std::string whole = yorv::test::pattern_bytes(300 << 10, 5);
  const std::string other = yorv::test::pattern_bytes(300 << 10, 6);
  struct Case {
    const char *name;
    std::optional<std::string> work_stem; // finished under a free name: the record names the part file
    std::string part;
    std::optional<std::string> target; // what the final name holds before the start
    const char *after;                 // what the record's final name holds after, "" for nothing
    bool part_stays;
    bool free_name; // the file took a free name: the final name keeps what it held
  };
  const Case cases[] = {
      {"the move not made", std::nullopt, whole, std::nullopt, "whole", false, false},
      {"finished under a free name", "free-2.bin", whole, std::nullopt, "whole", false, false},
      {"a copy cut short", std::nullopt, whole, whole.substr(0, 200 << 10), "whole", false, false},
      {"an empty file", std::nullopt, whole, std::string(), "whole", false, true},
      {"a whole copy beside its source", std::nullopt, whole, whole, "whole", true, false},
      {"a smaller file of someone else's", std::nullopt, whole, other.substr(0, 200 << 10), "whole", false,
       true},
      {"a file of the same size of someone else's", std::nullopt, whole, other, "whole", false, true},
      {"a smaller file differing in its last chunk", std::nullopt, whole,
       whole.substr(0, (200 << 10) - 1) + "!", "whole", false, true},
      {"a part file that is not whole", std::nullopt, whole.substr(0, 100), std::nullopt, "", true, false},
  };
  std::vector<std::pair<const Case *, DownloadRecord>> made;
  int n = 0;
  for (const auto &c : cases) {
    DownloadRecord r;
    r.url = "http://127.0.0.1:9/unlinked.bin";
    r.file_name = "unlinked-" + std::to_string(++n) + ".bin";
    r.work_stem = c.work_stem;
    r.status = DownloadStatus::Completed;
    r.total_size = whole.size();
    const uint64_t id = insert(r);
    r = record(id);
    yorv::test::write_file(part_file_path(r), c.part);
    if (c.target)
      yorv::test::write_file(download_target_path(r), *c.target);
    made.emplace_back(&c, r);
  }
  ASSERT_TRUE(save_download_list_now(*engine));
  ASSERT_TRUE(stop_as_killed());
  start(false);
  for (const auto &[c, r] : made) {
    SCOPED_TRACE(c->name);
    const DownloadRecord now = record(r.id);
    EXPECT_EQ(fs::exists(part_file_path(r)), c->part_stays);
    EXPECT_EQ(now.file_name != r.file_name, c->free_name) << now.file_name;
    if (c->free_name) {
      EXPECT_TRUE(*c->target == yorv::test::read_file(download_target_path(r)))
          << "the file at the final name changed";
      const auto on_disk = listed_on_disk(dir, r.id);
      ASSERT_TRUE(on_disk);
      EXPECT_EQ(download_target_path(*on_disk), download_target_path(now));
    }
    if (*c->after) {
      EXPECT_TRUE(yorv::test::read_file(download_target_path(now)) == whole);
    } else {
      EXPECT_FALSE(fs::exists(download_target_path(now)));
    }
  }
  // And again: nothing moves twice.
  ASSERT_TRUE(stop_as_killed());
  start(false);
  for (const auto &[c, r] : made) {
    SCOPED_TRACE(c->name);
    if (*c->after) {
      EXPECT_TRUE(yorv::test::read_file(download_target_path(record(r.id))) == whole);
    }
    if (c->target && c->free_name) {
      EXPECT_TRUE(*c->target == yorv::test::read_file(download_target_path(r)));
    }
  }
}

// Where a rename that must not replace takes the final name with an empty file first (FAT and exFAT through
// FUSE), a crash between the two leaves that placeholder beside the finished part file: the next start puts
// the file in its place. Elsewhere an empty file there is someone else's and stays.
TEST_F(FinishOnDisk, AnEmptyFileAtTheFinalNameIsTheMovesPlaceholderOnlyWhereMovesTakeOne) {
  const std::string whole = yorv::test::pattern_bytes(64 << 10, 3);
  more_hooks = [](EngineHooks &h) {
    h.renames_by_placeholder = [](const fs::path &to) { return to.filename().string().starts_with("fuse-"); };
  };
  ASSERT_TRUE(stop_as_killed());
  start(false);
  struct Case {
    const char *name;
    bool placeholder; // the file takes its name, else a free one
  };
  const Case cases[] = {{"fuse-on.bin", true}, {"plain.bin", false}};
  std::vector<std::pair<const Case *, DownloadRecord>> made;
  for (const auto &c : cases) {
    DownloadRecord r;
    r.url = "http://127.0.0.1:9/placeholder.bin";
    r.file_name = c.name;
    r.status = DownloadStatus::Completed;
    r.total_size = whole.size();
    r = record(insert(r));
    yorv::test::write_file(part_file_path(r), whole);
    yorv::test::write_file(download_target_path(r), "");
    made.emplace_back(&c, r);
  }
  ASSERT_TRUE(save_download_list_now(*engine));
  ASSERT_TRUE(stop_as_killed());
  start(false);
  for (const auto &[c, r] : made) {
    SCOPED_TRACE(c->name);
    const DownloadRecord now = record(r.id);
    EXPECT_FALSE(fs::exists(part_file_path(r)));
    EXPECT_EQ(now.file_name == r.file_name, c->placeholder) << now.file_name;
    EXPECT_TRUE(yorv::test::read_file(download_target_path(now)) == whole);
    if (!c->placeholder) {
      EXPECT_EQ(yorv::test::read_file(download_target_path(r)), "") << "the empty file changed";
    }
  }
}

// Where the part file can have no second name and the list holding the download as finished cannot be saved,
// the file keeps its part name and the download stays unfinished with the disk's message: a crash then finds
// the listed part file. The next attempt, once the list can be saved, finishes it.
TEST_F(FinishOnDisk, AFinishWithoutLinksWhoseListIsNotSavedStaysUnfinished) {
  engine->hooks.link_file = [](const fs::path &, const fs::path &) { return EPERM; };
  finish_with_a_fresh_part_file();
  struct Case {
    const char *name;
    bool name_taken; // another file holds the final name: the finish takes a free one
  };
  const Case cases[] = {{"under its own name", false}, {"under a free name", true}};
  // A folder in the place of the list's temporary file: no save succeeds.
  const fs::path in_the_way = dir / ("downloads.json.tmp." + std::to_string(::getpid()));
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    DownloadRecord r;
    r.url = "http://127.0.0.1:9/unsaved.bin";
    r.file_name = "unsaved.bin";
    r.save_dir = dir / "downloads" / std::to_string(++n);
    r.status = DownloadStatus::Paused;
    r.total_size = 5;
    const uint64_t id = insert(r);
    const DownloadRecord before = record(id);
    if (c.name_taken)
      yorv::test::write_file(download_target_path(before), "other");
    ASSERT_TRUE(save_download_list_now(*engine));
    fs::create_directories(in_the_way / "x");

    resume_download(engine, id);
    ASSERT_TRUE(wait_status(id, DownloadStatus::Failed));
    const DownloadRecord failed = record(id);
    EXPECT_NE(failed.error.value_or("").find("could not save the download list"), std::string::npos)
        << failed.error.value_or("");
    EXPECT_EQ(failed.file_name, before.file_name);
    EXPECT_EQ(part_file_path(failed), part_file_path(before));
    EXPECT_EQ(yorv::test::read_file(part_file_path(before)), "fresh") << "the listed part file went";
    if (c.name_taken) {
      EXPECT_EQ(yorv::test::read_file(download_target_path(before)), "other");
    } else {
      EXPECT_FALSE(fs::exists(download_target_path(before)));
    }
    for (const auto &e : fs::directory_iterator(before.save_dir))
      EXPECT_TRUE(e.path() == part_file_path(before) || e.path() == download_target_path(before))
          << "a file the list does not name: " << e.path();

    fs::remove_all(in_the_way);
    resume_download(engine, id);
    ASSERT_TRUE(wait_status(id, DownloadStatus::Completed));
    const DownloadRecord done = record(id);
    EXPECT_EQ(done.file_name != before.file_name, c.name_taken);
    EXPECT_EQ(yorv::test::read_file(download_target_path(done)), "fresh");
    EXPECT_FALSE(fs::exists(part_file_path(before)));
    const auto on_disk = listed_on_disk(dir, id);
    ASSERT_TRUE(on_disk);
    EXPECT_EQ(on_disk->status, DownloadStatus::Completed);
    EXPECT_EQ(download_target_path(*on_disk), download_target_path(done));
  }
}

// A Move / Rename that a crash cut short: the moves file names it, and the next start finishes it where the
// list names the new place (what a copy left at the old one goes) and undoes it where the list names the old
// place (a renamed file goes back, a copy cut short goes).
class MovesOnDisk : public EngineFixture {};

TEST_F(MovesOnDisk, TheNextStartFinishesOrUndoesAMoveACrashCutShort) {
  // Placeholder: on a file system where the rename takes the new name with an empty file first, the crash
  // came between the two.
  enum class Disk { Renamed, Copied, CopyCutShort, Placeholder };
  more_hooks = [this](EngineHooks &h) {
    h.renames_by_placeholder = [this](const fs::path &to) { return to.parent_path() == dir / "placeholder"; };
  };
  struct Case {
    const char *name;
    bool torrent;    // an unfinished torrent: its folder and its part file move
    Disk disk;       // the files as the crash left them
    bool new_listed; // the list on disk names the new place
    bool at_new;     // where the files are after the start
    // What someone put at the place the list does not name while the program was down, in place of the
    // copy's (or the source's) first file: it stays.
    const char *foreign = nullptr;
  };
  const Case cases[] = {
      {"finished, renamed, the list not saved", false, Disk::Renamed, false, false},
      {"finished, copied, the list not saved", false, Disk::Copied, false, false},
      {"finished, a copy cut short", false, Disk::CopyCutShort, false, false},
      {"finished, copied and listed", false, Disk::Copied, true, true},
      {"finished, renamed and listed", false, Disk::Renamed, true, true},
      {"unfinished torrent, renamed, the list not saved", true, Disk::Renamed, false, false},
      {"unfinished torrent, copied and listed", true, Disk::Copied, true, true},
      {"unfinished torrent, a copy cut short", true, Disk::CopyCutShort, false, false},
      {"finished, copied, the list not saved, someone's file in place of the copy", false, Disk::Copied,
       false, false, "mine!"},
      {"finished, a copy cut short, an empty file in its place", false, Disk::CopyCutShort, false, false, ""},
      {"finished, copied and listed, someone's file in place of the source", false, Disk::Copied, true, true,
       "mine!"},
      {"finished, copied and listed, an empty file in place of the source", false, Disk::Copied, true, true,
       ""},
      {"unfinished torrent, copied, the list not saved, someone's file in the copy's folder", true,
       Disk::Copied, false, false, "mine!"},
      {"finished, renamed where a placeholder takes the name first, the list not saved", false,
       Disk::Placeholder, false, false},
  };
  // The files of a record's place: the finished file, or a torrent's folder and its part file.
  auto files_of = [](const DownloadRecord &r) {
    std::vector<fs::path> out;
    if (r.kind == DownloadKind::Torrent) {
      out.push_back(download_target_path(r) / "data.bin");
      out.push_back(part_file_path(r));
    } else {
      out.push_back(download_target_path(r));
    }
    return out;
  };
  std::vector<std::tuple<const Case *, DownloadRecord, DownloadRecord>> made;
  std::vector<DownloadRecord> listed;
  int n = 0;
  for (const auto &c : cases) {
    DownloadRecord r;
    ++n;
    if (c.torrent) {
      r.url = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef0123456" + std::to_string(n % 10);
      r.kind = DownloadKind::Torrent;
      r.file_name = "tor-" + std::to_string(n);
      r.torrent_folder = r.file_name;
      r.status = DownloadStatus::Paused;
    } else {
      r.url = "http://127.0.0.1:9/moved.bin";
      r.file_name = "moved-" + std::to_string(n) + ".bin";
      r.status = DownloadStatus::Completed;
      r.total_size = 5;
    }
    const uint64_t id = insert(r);
    const DownloadRecord before = record(id);
    DownloadRecord after = before;
    after.save_dir = c.disk == Disk::Renamed       ? before.save_dir
                     : c.disk == Disk::Placeholder ? dir / "placeholder"
                                                   : dir / "elsewhere";
    after.file_name = "new-" + before.file_name;
    if (c.torrent)
      after.torrent_folder = after.file_name;
    {
      StateLock lock(engine->state_mutex);
      ASSERT_TRUE(note_move(*engine, before, after));
    }
    const auto old_files = files_of(before), new_files = files_of(after);
    // The first file is the one a move to another file system copies; a part file is always renamed.
    for (size_t i = 0; i < old_files.size(); ++i) {
      const bool copy = i == 0 && c.disk != Disk::Renamed;
      if (copy)
        yorv::test::write_file(old_files[i], "whole");
      yorv::test::write_file(new_files[i], !copy                          ? "whole"
                                           : c.disk == Disk::CopyCutShort ? "wh"
                                           : c.disk == Disk::Placeholder  ? ""
                                                                          : "whole");
    }
    if (c.foreign)
      yorv::test::write_file((c.new_listed ? old_files : new_files)[0], c.foreign);
    listed.push_back(c.new_listed ? after : before);
    made.emplace_back(&c, before, after);
  }
  ASSERT_TRUE(stop_as_killed());
  ASSERT_TRUE(save_download_list(dir / "downloads.json", listed));
  start(false);
  for (const auto &[c, before, after] : made) {
    SCOPED_TRACE(c->name);
    const DownloadRecord now = record(before.id);
    EXPECT_EQ(download_target_path(now), download_target_path(c->at_new ? after : before));
    for (const auto &p : files_of(c->at_new ? after : before))
      EXPECT_EQ(yorv::test::read_file(p), "whole") << p;
    const auto not_listed = files_of(c->at_new ? before : after);
    for (size_t i = 0; i < not_listed.size(); ++i) {
      if (c->foreign && i == 0) {
        EXPECT_TRUE(fs::exists(not_listed[i]) && yorv::test::read_file(not_listed[i]) == c->foreign)
            << not_listed[i] << ": someone's file went";
        continue;
      }
      EXPECT_FALSE(fs::exists(not_listed[i]))
          << not_listed[i] << ": left at the place the list does not name";
    }
  }
  EXPECT_EQ(yorv::test::read_file(dir / "moves.json"), "[]") << "moves that ended stay in the file";
}

// A copy to another file system whose list could not be saved: the source stays (a crash would bring the
// list back to it), the download is not moved again until a list names its new place, and then the source
// goes.
TEST_F(MovesOnDisk, ACopyWhoseListWasNotSavedKeepsItsSourceUntilASaveNamesTheNewPlace) {
  struct stat a {
  }, b{};
  if (::stat(dir.c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || !S_ISDIR(b.st_mode) ||
      a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  const yorv::test::TempDir shm_dir("/dev/shm/yorv-moves");
  DownloadRecord r;
  r.url = "http://127.0.0.1:9/far.bin";
  r.file_name = "far.bin";
  r.status = DownloadStatus::Completed;
  r.total_size = 5;
  const uint64_t id = insert(r);
  const fs::path source = download_target_path(record(id));
  yorv::test::write_file(source, "whole");
  ASSERT_TRUE(save_download_list_now(*engine));
  // A folder in the place of the list's temporary file: no save succeeds.
  const fs::path in_the_way = dir / ("downloads.json.tmp." + std::to_string(::getpid()));
  fs::create_directories(in_the_way / "x");

  // Copied, but no list names the copy: the move is not said to have succeeded.
  const Status copied = move_finished_download(*engine, id, shm_dir.path / "far.bin");
  ASSERT_FALSE(copied);
  EXPECT_NE(copied.error().message.find("could not be saved in the download list"), std::string::npos)
      << copied.error().message;
  EXPECT_EQ(yorv::test::read_file(shm_dir.path / "far.bin"), "whole");
  EXPECT_EQ(yorv::test::read_file(source), "whole") << "the source went while no list named the copy";
  const Status again = move_finished_download(*engine, id, shm_dir.path / "again.bin");
  EXPECT_FALSE(again);
  EXPECT_EQ(download_target_path(record(id)), shm_dir.path / "far.bin");

  fs::remove_all(in_the_way);
  ASSERT_TRUE(move_finished_download(*engine, id, shm_dir.path / "again.bin"));
  EXPECT_FALSE(fs::exists(source));
  EXPECT_FALSE(fs::exists(shm_dir.path / "far.bin"));
  EXPECT_EQ(yorv::test::read_file(shm_dir.path / "again.bin"), "whole");
  const auto on_disk = listed_on_disk(dir, id);
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(download_target_path(*on_disk), shm_dir.path / "again.bin");
  EXPECT_EQ(yorv::test::read_file(dir / "moves.json"), "[]");
}

// A move of an unfinished torrent whose work files cannot follow it: the folder stays where the list says
// it is.
class RelocateOnDisk : public EngineFixture {};

TEST_F(RelocateOnDisk, AFailedWorkFileMoveLeavesTheTorrentFolderWhereItsRecordSays) {
  DownloadRecord r;
  r.url = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
  r.kind = DownloadKind::Torrent;
  r.file_name = "tor";
  r.torrent_folder = "tor";
  r.status = DownloadStatus::Paused;
  const uint64_t id = insert(r);
  r = record(id);
  yorv::test::write_file(download_target_path(r) / "data.bin", "torrent data");
  yorv::test::write_file(part_file_path(r), "left over");
  DownloadRecord wanted = r;
  wanted.save_dir = dir / "elsewhere";
  wanted.file_name = "moved";
  // The work file's new name is taken: it cannot be moved there.
  yorv::test::write_file(part_file_path(wanted), "in the way");

  const Status moved = rename_unfinished_download(*engine, id, wanted.save_dir, "moved");
  EXPECT_FALSE(moved);
  const DownloadRecord now = record(id);
  EXPECT_EQ(yorv::test::read_file(download_target_path(now) / "data.bin"), "torrent data")
      << "the record names " << download_target_path(now);
  EXPECT_EQ(yorv::test::read_file(part_file_path(now)), "left over");
  EXPECT_EQ(yorv::test::read_file(part_file_path(wanted)), "in the way");
}

// ---- the engine killed around a removal, a restart and a finish ----

namespace {

constexpr uint64_t stall_at = 256 << 10;

uint64_t saved_reach(const DownloadRecord &r) {
  uint64_t reach = 0;
  for (const auto &s : r.segments)
    if (s.pos > s.start)
      reach = std::max(reach, s.pos);
  return reach;
}

} // namespace

// The engine in a child process: brings its one download to the state the case needs, says "ready", does
// the case's action, says "acted", then says "gone" once the files the action deletes are gone, or "part"
// once a restarted download has its new part file; a finish says "complete". Then it says "end", and nothing
// more. It is killed at some moment.
TEST(InnerCrashOrder, EngineProcess) {
  const char *data = std::getenv("YORV_CRASH_DATA");
  const char *url = std::getenv("YORV_CRASH_URL");
  const char *action_text = std::getenv("YORV_CRASH_ACTION");
  if (!data || !url || !action_text)
    GTEST_SKIP() << "runs only as the child of the crash-order test";
  // "-full": the disk is filled to the last byte before the action (the run has a small disk of its own).
  const bool full_disk = std::string_view(action_text).ends_with("-full");
  const std::string action =
      full_disk ? std::string(action_text).substr(0, std::strlen(action_text) - 5) : std::string(action_text);
  auto say = [](const char *what) {
    std::printf("crash:%s\n", what);
    std::fflush(stdout);
  };
  // Watchers of states that stay: each says its markers in turn. Once the main thread has said its last, a
  // state that is not there at a watcher's next look never comes: the child then says "end", so that the
  // parent never waits for a marker that can no longer come.
  using Step = std::pair<const char *, std::function<bool()>>;
  struct Watchers {
    std::shared_ptr<std::atomic<bool>> ending = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::thread> threads;
    ~Watchers() { // a failed test returns with its watchers still waiting
      for (auto &t : threads)
        if (t.joinable())
          t.detach();
    }
  } watchers;
  auto watch = [&](std::vector<Step> steps) {
    watchers.threads.emplace_back([say, ending = watchers.ending, steps = std::move(steps)] {
      for (const auto &[marker, reached] : steps) {
        for (;;) {
          const bool last_look = *ending;
          if (reached())
            break;
          if (last_look)
            return;
          std::this_thread::sleep_for(200us);
        }
        say(marker);
      }
    });
  };
  auto say_end = [&] {
    *watchers.ending = true;
    for (auto &t : watchers.threads)
      t.join();
    say("end");
  };
  Runtime::Options o;
  auto rt = std::make_shared<Runtime>(o);
  EngineHooks hooks; // the program's own timings
  // A folder on a file system without hard links, as vfat and exFAT are. On a full disk the disk fills up
  // once the finish has begun: the list that holds the download as finished cannot be saved.
  if (action.ends_with("-without-links"))
    hooks.link_file = [full_disk, filler = fs::path(data) / "downloads" / ".filler"](const fs::path &,
                                                                                     const fs::path &) {
      if (full_disk && !fs::exists(filler))
        yorv::test::fill_disk(filler);
      return EPERM;
    };
  // A stream's finish says "last-parts" once all its parts but the last are on disk and "arrived" once the
  // last is too, both told by the engine before the join takes the part; then "joined" once the part file
  // holds them all and "parts-gone" once their folder has left its name for its clean-up name.
  const bool stream = action.starts_with("finish-hls");
  auto arrived = std::make_shared<std::atomic<bool>>(false);
  if (stream) {
    struct Stored {
      std::mutex mutex;
      uint64_t count = 0;
      bool last = false;
    };
    hooks.stream_part_stored = [say, arrived, stored = std::make_shared<Stored>(),
                                count = std::stoull(std::getenv("YORV_CRASH_PARTS"))](uint64_t,
                                                                                      uint64_t part) {
      std::lock_guard lock(stored->mutex);
      stored->last = stored->last || part + 1 == count;
      if (++stored->count == count - 1 && !stored->last)
        say("last-parts");
      if (stored->count == count) {
        say("arrived");
        *arrived = true;
      }
    };
  }
  // A finished stream says "deleting" when the deletion of its parts, under their clean-up name, begins; it
  // never ends before the kill, which leaves them to the next start.
  auto deleting = std::make_shared<std::atomic<bool>>(false);
  if (stream)
    hooks.delete_stream_parts = [say, deleting](const fs::path &) {
      say("deleting");
      *deleting = true;
      for (;;)
        std::this_thread::sleep_for(1s);
    };
  // A finish across file systems: the list holds the download as finished, then the copy to the final name
  // is cut short, its first bytes there.
  const bool cut_copy = action == "finish-cut-copy";
  if (cut_copy)
    hooks.link_file = [](const fs::path &part, const fs::path &target) {
      const std::string bytes = yorv::test::read_file(part);
      yorv::test::write_file(target, bytes.substr(0, bytes.size() / 2));
      return EXDEV;
    };
  auto made = engine_new(rt, data, hooks);
  ASSERT_TRUE(made);
  auto engine = *made;
  NewDownloadRequest req;
  req.url = url;
  req.file_name = "crash.bin";
  req.connections = 1;
  // Started by the new-download dialog, which is still open.
  const bool dialog = action.rfind("dialog", 0) == 0 || action == "finished-dialog-confirmed";
  req.provisional = dialog;
  const uint64_t id = add_downloads(engine, req);
  say("started");
  if (stream) {
    DownloadRecord rec;
    {
      StateLock lock(engine->state_mutex);
      rec = engine->state.table.at(id).record;
    }
    const uint64_t joined = std::stoull(std::getenv("YORV_CRASH_JOINED"));
    watch({{"joined",
            [arrived, part = part_file_path(rec), target = download_target_path(rec), joined] {
              if (!*arrived)
                return false;
              std::error_code ec;
              const uint64_t size = fs::file_size(part, ec);
              return (!ec && size == joined) || fs::exists(target);
            }},
           {"parts-gone", [parts = segment_parts_path(rec)] { return !fs::exists(parts); }}});
  }
  // A finish without links says "listed" once the list on disk holds the download as finished, and "placed"
  // once its file has its final name.
  if (action == "finish-on-fat" || action == "finish-without-links" || stream || cut_copy) {
    const fs::path target = engine_settings(*engine).download_dir / "crash.bin",
                   list = fs::path(data) / "downloads.json";
    watch({{"placed", [target] { return fs::exists(target); }}});
    watch({{"listed", [list] {
              auto listed = load_download_list(list);
              return listed && !listed->empty() && listed->front().status == DownloadStatus::Completed;
            }}});
  }
  const bool finished = action.rfind("finished-", 0) == 0;
  const bool finishing = action.rfind("finish", 0) == 0 && !finished;
  auto view = [&] { return get_download_view(*engine, id); };
  for (;;) {
    const auto v = view();
    // A finish on a full disk may fail: it says "ended" either way.
    if (finishing && (full_disk || cut_copy) && v && v->status == DownloadStatus::Failed)
      break;
    if (!v || v->status == DownloadStatus::Failed)
      FAIL() << (v && v->error ? *v->error : "the download is gone");
    if (v->status == DownloadStatus::Completed)
      break;
    if (!finished && !finishing && v->downloaded >= stall_at)
      break;
    std::this_thread::sleep_for(2ms);
  }
  // A Move / Rename: where it takes the download.
  const fs::path downloads = engine_settings(*engine).download_dir;
  const char *other_text = std::getenv("YORV_CRASH_OTHER");
  const fs::path other = other_text ? fs::path(other_text) : downloads / "other";
  struct Relocation {
    const char *action;
    fs::path folder;
    const char *name;
  };
  const Relocation relocations[] = {
      {"move", downloads / "moved", "crash.bin"},
      {"rename", downloads, "renamed.bin"},
      {"move-other", other, "crash.bin"},
      {"finished-move", downloads / "moved", "crash.bin"},
      {"finished-rename", downloads, "renamed.bin"},
      {"finished-move-other", other, "crash.bin"},
      {"finished-copy-foreign", other, "crash.bin"},
  };
  const Relocation *relocation = nullptr;
  for (const auto &r : relocations)
    if (action == r.action)
      relocation = &r;
  if (relocation && !finished) {
    pause_download(*engine, id);
    // Paused at once, but moved only once its task has ended, which a busy machine may take a while for.
    auto ended = [&] {
      StateLock lock(engine->state_mutex);
      auto it = engine->state.table.find(id);
      return it != engine->state.table.end() && !it->second.running();
    };
    while (view()->status != DownloadStatus::Paused || !ended())
      std::this_thread::sleep_for(2ms);
  }
  if (finishing && (full_disk || cut_copy)) {
    say("ended");
  } else if (finishing) {
    say("complete");
    while (stream && !*deleting)
      std::this_thread::sleep_for(1ms);
  } else {
    ASSERT_TRUE(save_download_list_now(*engine));
    if (full_disk)
      yorv::test::fill_disk(fs::path(data) / "downloads" / ".filler");
    // A Move whose list is never saved: the kill finds the list naming the old place.
    if (action == "finished-copy-foreign")
      fs::create_directories(fs::path(data) / ("downloads.json.tmp." + std::to_string(::getpid())) / "x");
    say("ready");
    DownloadRecord rec;
    {
      StateLock lock(engine->state_mutex);
      rec = engine->state.table.at(id).record;
    }
    std::vector<fs::path> doomed = {part_file_path(rec)};
    if (action == "finished-remove-files")
      doomed = {download_target_path(rec)};
    // A Move / Rename says "moved" once its file is at the new place.
    if (relocation) {
      const fs::path moved =
          relocation->folder / (std::string(relocation->name) + (finished ? "" : ".tvpart"));
      watch({{"moved", [moved] { return fs::exists(moved); }}});
    }
    if (action == "remove" || action == "finished-remove")
      remove_download(engine, id, false);
    else if (action == "remove-files" || action == "finished-remove-files")
      remove_download(engine, id, true);
    else if (action == "finished-restart")
      restart_download(engine, id);
    else if (action == "replace") {
      // The same address added again, "Add it and replace the old download".
      NewDownloadRequest again;
      again.url = url;
      again.file_name = "crash.bin";
      again.connections = 1;
      (void)replace_download(engine, id, again);
    } else if (action == "dialog-confirmed" || action == "finished-dialog-confirmed") {
      ASSERT_TRUE(apply_new_download_choices(*engine, id, rec.save_dir, rec.file_name, {}, {}));
    } else if (relocation) {
      // "done" before "acted" when the call says the move is done (a part file is never moved to
      // another file system: refused).
      const Status moved =
          finished ? move_finished_download(*engine, id, relocation->folder / relocation->name)
                   : rename_unfinished_download(*engine, id, relocation->folder, relocation->name);
      if (moved)
        say("done");
    }
    say("acted");
    if (action == "finished-restart") {
      while (!fs::exists(part_file_path(rec)))
        std::this_thread::sleep_for(1ms);
      say("part");
    } else if (action == "replace") {
      while (any_exists(doomed))
        std::this_thread::sleep_for(1ms);
      say("gone");
    } else if (action != "finished-remove" && !relocation && !dialog) {
      while (any_exists(doomed))
        std::this_thread::sleep_for(1ms);
      say("gone");
    }
  }
  say_end();
  for (;;)
    std::this_thread::sleep_for(1s);
}

// The engine is killed with SIGKILL at moments around a removal (with and without its files, unfinished and
// finished), a Restart of a finished download and a finish (of a file, and of a stream whose parts are joined
// into its part file), then started again on the same folders: no work file without its unfinished download,
// no finished download without its file, no file without its download, and every finished file whole. A
// stream left unfinished then goes on to a whole file.
TEST(CrashOrder, EveryKillLeavesEachDownloadWithItsFilesOrNeither) {
  // The runs on a full disk mount their small disks in a mount namespace of this process's own, taken while
  // it has one thread.
  const bool own_mounts =
      ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  const yorv::test::TempDir base_dir("yorv-crash-order");
  const fs::path base = base_dir.path;
  const fs::path www = base / "www", home = base / "home";
  fs::create_directories(www);
  const std::string body = yorv::test::pattern_bytes(1 << 20, 77);
  yorv::test::write_file(www / "src.bin", body);
  const std::string want = sha256_of(www / "src.bin");
  // Two streams of a 4-second clip in parts of a second, the last part sent slowly: one joined while its
  // parts arrive, one with an initialisation section, joined once they are all in. The joined file is the
  // section and the parts one after the other.
  struct Stream {
    std::string playlist;
    uint64_t parts = 0;
    std::string want;
    uint64_t joined = 0;
  };
  Stream ts_stream, mp4_stream;
  {
    namespace t = yorv::test;
    t::make_source(base / "src.mp4", 4);
    const auto source_frames = t::decoded_frames((base / "src.mp4").string(), "v");
    ASSERT_FALSE(source_frames.empty());
    auto make = [&](Stream &out, const char *folder, std::vector<std::string> args) {
      const fs::path dir = www / folder;
      fs::create_directories(dir);
      std::vector<std::string> argv = {"/usr/bin/ffmpeg",
                                       "-hide_banner",
                                       "-loglevel",
                                       "error",
                                       "-y",
                                       "-i",
                                       (base / "src.mp4").string(),
                                       "-c",
                                       "copy",
                                       "-f",
                                       "hls",
                                       "-hls_time",
                                       "1",
                                       "-hls_playlist_type",
                                       "vod"};
      argv.insert(argv.end(), args.begin(), args.end());
      argv.push_back((dir / "clip.m3u8").string());
      ASSERT_TRUE(t::run_tool(argv));
      std::vector<std::string> lines;
      std::istringstream in(t::read_file(dir / "clip.m3u8"));
      for (std::string line; std::getline(in, line);)
        lines.push_back(line);
      size_t last = 0;
      for (size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].empty() && lines[i][0] != '#')
          last = i;
      std::string playlist, joined;
      if (fs::exists(dir / "init.mp4"))
        joined = t::read_file(dir / "init.mp4");
      for (size_t i = 0; i < lines.size(); ++i) {
        const bool part = !lines[i].empty() && lines[i][0] != '#';
        if (part) {
          joined += t::read_file(dir / lines[i]);
          ++out.parts;
        }
        playlist += lines[i] + (part && i == last ? "?throttle=400000" : "") + "\n";
      }
      t::write_file(dir / "held.m3u8", playlist);
      // The joined bytes are the clip's pictures.
      const fs::path whole = base / (std::string("joined-") + folder);
      t::write_file(whole, joined);
      EXPECT_TRUE(t::decoded_frames(whole.string(), "v") == source_frames) << folder;
      out.playlist = std::string("/") + folder + "/held.m3u8";
      out.want = sha256_of(whole);
      out.joined = joined.size();
      fs::remove(whole);
    };
    make(ts_stream, "ts", {"-hls_segment_filename", (www / "ts/s%d.ts").string()});
    make(mp4_stream, "fmp4",
         {"-hls_segment_type", "fmp4", "-hls_fmp4_init_filename", "init.mp4", "-hls_segment_filename",
          (www / "fmp4/s%d.m4s").string()});
    ASSERT_GE(ts_stream.parts, 3u);
    ASSERT_GE(mp4_stream.parts, 3u);
  }
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  yorv::test::FaultServer server(www);
  // Another file system for the moves that copy, and one without hard links for the finishes that move: in a
  // private mount namespace that the children share, where this machine allows mounts.
  const fs::path other = base / "other", fat = base / "fat";
  fs::create_directories(other);
  fs::create_directories(fat);
  const bool mounts = own_mounts && ::mount("tmpfs", other.c_str(), "tmpfs", 0, "size=16m,mode=0700") == 0;
  // FAT32 where the kernel has it, else exFAT through FUSE on a loop device.
  bool fat_mounted = false;
  const fs::path image = base / "fat.img", loop = base / "fat.loop";
  if (mounts) {
    std::ofstream(image).close();
    fs::resize_file(image, 64 << 20);
    const std::string img = image.string(), at = fat.string();
    fat_mounted = std::system(("mkfs.vfat -F 32 " + img + " >/dev/null 2>&1 && mount -o loop " + img + " " +
                               at + " 2>/dev/null")
                                  .c_str()) == 0 ||
                  std::system(("mkfs.exfat " + img + " >/dev/null 2>&1 && losetup -f --show " + img + " > " +
                               loop.string() + " 2>/dev/null && mount.exfat-fuse \"$(cat " + loop.string() +
                               ")\" " + at + " >/dev/null 2>&1")
                                  .c_str()) == 0;
  }
  struct Unmount {
    fs::path other, fat, loop;
    bool mounts, fat_mounted;
    ~Unmount() {
      if (fat_mounted && ::umount(fat.c_str()) != 0)
        ::umount2(fat.c_str(), MNT_DETACH);
      if (fs::exists(loop))
        (void)!std::system(("losetup -d \"$(cat " + loop.string() + ")\" 2>/dev/null").c_str());
      if (mounts)
        ::umount2(other.c_str(), MNT_DETACH);
    }
  } unmount{other, fat, loop, mounts, fat_mounted};
  if (fat_mounted) {
    // A file system without hard links, as the moments on it need.
    yorv::test::write_file(fat / "a", "a");
    std::error_code ec;
    fs::create_hard_link(fat / "a", fat / "b", ec);
    ASSERT_TRUE(ec) << "hard links on " << fat;
    fs::remove(fat / "a");
  }

  struct Moment {
    const char *action;
    const char *marker; // the child's line the kill follows
    int delay_ms;
  };
  const Moment moments[] = {
      {"remove", "acted", 0},
      {"remove", "acted", 300},
      {"remove", "acted", 700},
      {"remove", "gone", 0},
      {"remove-files", "acted", 0},
      {"remove-files", "acted", 400},
      {"remove-files", "gone", 0},
      {"finished-remove", "acted", 0},
      {"finished-remove", "acted", 1200},
      {"finished-remove-files", "acted", 0},
      {"finished-remove-files", "acted", 400},
      {"finished-remove-files", "acted", 1500},
      {"finished-remove-files", "gone", 0},
      {"finished-restart", "acted", 0},
      {"finished-restart", "part", 0},
      {"finished-restart", "part", 300},
      {"finish", "started", 150},
      {"finish", "started", 300},
      {"finish", "complete", 0},
      {"finish", "complete", 30},
      {"dialog", "started", 100},
      {"dialog", "ready", 0},
      {"dialog", "ready", 500},
      {"dialog-confirmed", "acted", 0},
      {"dialog-confirmed", "acted", 1500},
      {"finished-move", "moved", 0},
      {"finished-rename", "moved", 0},
      {"finished-move-other", "moved", 0},
      {"move", "moved", 0},
      {"rename", "moved", 0},
      {"finished-move", "ready", 0},
      {"finished-move", "acted", 0},
      {"finished-move", "acted", 20},
      {"finished-rename", "ready", 0},
      {"finished-rename", "acted", 0},
      {"finished-move-other", "ready", 0},
      {"finished-move-other", "ready", 3},
      {"finished-move-other", "acted", 0},
      {"finished-move-other", "acted", 20},
      {"move", "ready", 0},
      {"move", "acted", 0},
      {"rename", "ready", 0},
      {"rename", "acted", 0},
      {"move-other", "acted", 0},
      {"finish-on-fat", "started", 150},
      {"finish-on-fat", "listed", 0},
      {"finish-on-fat", "placed", 0},
      {"finish-on-fat", "complete", 0},
      {"finish-on-fat", "complete", 2},
      {"finish-on-fat", "complete", 30},
      {"finish-without-links", "started", 150},
      {"finish-without-links", "listed", 0},
      {"finish-without-links", "placed", 0},
      {"finish-without-links", "complete", 0},
      {"finish-without-links", "complete", 1},
      {"finish-without-links", "complete", 3},
      {"finish-without-links", "complete", 30},
      {"finish-without-links-full", "started", 150},
      {"finish-without-links-full", "ended", 0},
      {"finish-without-links-full", "ended", 30},
      {"finished-remove-files-full", "acted", 0},
      {"finished-remove-files-full", "acted", 30},
      {"finished-remove-files-full", "acted", 300},
      {"finished-remove-files-full", "gone", 0},
      {"remove-files-full", "acted", 100},
      {"finish-hls", "started", 50},
      {"finish-hls", "last-parts", 0},
      {"finish-hls", "last-parts", 200},
      {"finish-hls", "arrived", 0},
      {"finish-hls", "arrived", 1},
      {"finish-hls", "joined", 0},
      {"finish-hls", "parts-gone", 0},
      {"finish-hls", "placed", 0},
      {"finish-hls", "listed", 0},
      {"finish-hls", "complete", 0},
      {"finish-hls", "complete", 30},
      {"finish-hls", "deleting", 0},
      {"finish-hls-joined-last", "last-parts", 200},
      {"finish-hls-joined-last", "arrived", 0},
      {"finish-hls-joined-last", "arrived", 1},
      {"finish-hls-joined-last", "arrived", 3},
      {"finish-hls-joined-last", "joined", 0},
      {"finish-hls-joined-last", "parts-gone", 0},
      {"finish-hls-joined-last", "placed", 0},
      {"finish-hls-joined-last", "complete", 0},
      {"finish-hls-joined-last", "deleting", 0},
      {"finish-hls-without-links", "parts-gone", 0},
      {"finish-hls-without-links", "listed", 0},
      {"finish-hls-without-links", "placed", 0},
      {"finish-hls-without-links", "complete", 0},
      {"finish-hls-without-links", "deleting", 0},
      {"finished-copy-foreign", "moved", 0},
      {"finished-copy-foreign", "acted", 0},
      {"finish-cut-copy", "listed", 0},
      {"finished-dialog-confirmed-full", "acted", 0},
      {"finished-dialog-confirmed-full", "acted", 30},
      {"finished-dialog-confirmed-full", "acted", 200},
      {"replace", "acted", 0},
      {"replace", "acted", 300},
      {"replace", "acted", 700},
      {"replace", "gone", 0},
  };
  const std::vector<std::string> argv = {yorv::test::own_program(),
                                         "--gtest_filter=InnerCrashOrder.EngineProcess"};
  // YORV_CRASH_MOMENT narrows the run to the moments whose names hold it, as "action (marker + N ms)".
  const char *only = std::getenv("YORV_CRASH_MOMENT");
  int run = 0;
  int fat_skipped = 0;
  for (const auto &m : moments) {
    const std::string name =
        std::string(m.action) + " (" + m.marker + " + " + std::to_string(m.delay_ms) + " ms)";
    if (only && name.find(only) == std::string::npos)
      continue;
    SCOPED_TRACE(name);
    // A run on a full disk has a small one of its own, mounted in this process's private mount namespace.
    const bool full_disk = std::string_view(m.action).ends_with("-full");
    const std::string action =
        full_disk ? std::string(m.action).substr(0, std::strlen(m.action) - 5) : std::string(m.action);
    const bool on_fat = action == "finish-on-fat";
    // FAT needs a loop device, which a machine may lack; a tmpfs only needs the mount namespace.
    if (on_fat && !fat_mounted) {
      ++fat_skipped;
      continue;
    }
    if ((action.ends_with("-other") || action == "finished-copy-foreign") && !mounts) {
      if (yorv::test::private_network_required()) {
        ADD_FAILURE() << name << " needs a mount of its own (" << yorv::test::private_network_required_env
                      << " is 1)";
        continue;
      }
      std::printf("skipped: %s needs a mount of its own\n", name.c_str());
      continue;
    }
    const fs::path data = base / ("run" + std::to_string(++run));
    const fs::path downloads = on_fat ? fat / ("run" + std::to_string(run)) : data / "downloads";
    const fs::path elsewhere = other / ("run" + std::to_string(run));
    struct UnmountData {
      fs::path at;
      ~UnmountData() {
        if (!at.empty())
          ::umount2(at.c_str(), MNT_DETACH);
      }
    } unmount_data;
    if (full_disk) {
      fs::create_directories(data);
      if (!own_mounts || ::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=24576k,mode=0700") != 0) {
        if (yorv::test::private_network_required()) {
          ADD_FAILURE() << name << ": no private mount namespace here ("
                        << yorv::test::private_network_required_env << " is 1)";
          continue;
        }
        std::printf("%s: skipped, no private mount namespace here\n", name.c_str());
        continue;
      }
      unmount_data.at = data;
    }
    fs::create_directories(downloads);
    fs::create_directories(elsewhere);
    {
      Settings s = engine_settings_default();
      s.download_dir = downloads;
      s.category_folders = false;
      s.proxy_mode = 0;
      ASSERT_TRUE(save_settings(s, data / "settings.json"));
    }
    const bool finished = action.rfind("finished-", 0) == 0;
    const Stream *stream = action == "finish-hls-joined-last" ? &mp4_stream
                           : action.starts_with("finish-hls") ? &ts_stream
                                                              : nullptr;
    std::string query;
    if (action.rfind("finish", 0) == 0 && !finished)
      query = "?throttle=2000000";
    else if (!finished)
      query = "?pause_at=" + std::to_string(stall_at) + ":600";
    std::vector<std::string> env = {
        "YORV_CRASH_DATA=" + data.string(),
        "YORV_CRASH_URL=" + server.url(stream ? stream->playlist : "/src.bin" + query),
        "YORV_CRASH_ACTION=" + std::string(m.action), "YORV_CRASH_OTHER=" + elsewhere.string()};
    if (stream) {
      env.push_back("YORV_CRASH_PARTS=" + std::to_string(stream->parts));
      env.push_back("YORV_CRASH_JOINED=" + std::to_string(stream->joined));
    }
    // What a finished file holds.
    const std::string &whole = stream ? stream->want : want;
    std::string said;
    {
      yorv::test::ChildProcess child(argv, true, env);
      ASSERT_TRUE(read_lines_until(
          child, [&](const std::string &line) { return line == std::string("crash:") + m.marker; }, &said,
          "crash:end"))
          << "the child never said " << m.marker << "; it said:\n"
          << said;
      std::this_thread::sleep_for(std::chrono::milliseconds(m.delay_ms));
      ::kill(child.pid(), SIGKILL);
      while (!child_ended(child.pid()))
        std::this_thread::sleep_for(1ms);
      if (action == "finished-copy-foreign")
        fs::remove_all(data / ("downloads.json.tmp." + std::to_string(child.pid())));
    }
    // While the program is down the user puts a file of their own where the kill left the program's copy,
    // cut short or whole: it stays as it is, and the download keeps its whole file.
    std::optional<std::pair<fs::path, std::string>> foreign;
    if (action == "finished-copy-foreign")
      foreign.emplace(elsewhere / "crash.bin", "the user's own file");
    if (action == "finish-cut-copy")
      foreign.emplace(downloads / "crash.bin", "");
    if (foreign) {
      fs::remove(foreign->first);
      yorv::test::write_file(foreign->first, foreign->second);
    }

    // The program starts again on the same folders and ends what it finds to end.
    std::vector<DownloadRecord> list;
    {
      Runtime::Options o;
      auto rt = std::make_shared<Runtime>(o);
      EngineHooks hooks;
      hooks.delete_first_wait = 10ms;
      hooks.delete_retry_wait = 10ms;
      auto made = engine_new(rt, data, hooks);
      ASSERT_TRUE(made) << made.error().message();
      auto engine = *made;
      EXPECT_TRUE(wait_until([&] { return !removed_names_held(*engine); }, 120000ms));
      list = download_list_snapshot(*engine);
      engine_stop(engine);
      rt->shutdown(2000ms);
    }
    ASSERT_LE(list.size(), 1u);
    // The dialog's download goes unless the user confirmed it, and then it stays from the moment the
    // confirmation returns.
    if (action == "dialog") {
      EXPECT_TRUE(list.empty()) << "a download the user never confirmed outlived the program";
    }
    if (action == "dialog-confirmed" || action == "finished-dialog-confirmed") {
      EXPECT_EQ(list.size(), 1u) << "a confirmed download was lost";
    }
    // A replacement is one step: the old download or the new one.
    if (action == "replace") {
      EXPECT_EQ(list.size(), 1u) << "neither the replaced download nor its replacement is listed";
    }
    // On a full disk the files go all the same, and a kill once they have given up their room does not
    // undo the removal.
    if (full_disk && (m.delay_ms >= 300 || std::string(m.marker) == "gone")) {
      EXPECT_TRUE(list.empty()) << "the removal a full disk held up was undone";
    }
    std::set<fs::path> allowed;
    if (full_disk)
      allowed.insert(downloads / ".filler");
    if (foreign) {
      // Finished before the kill: it stays so, with its whole file (checked below).
      EXPECT_TRUE(list.size() == 1 && list.front().status == DownloadStatus::Completed)
          << "the download is gone or unfinished";
      EXPECT_TRUE(fs::exists(foreign->first) && yorv::test::read_file(foreign->first) == foreign->second)
          << "the user's file at " << foreign->first << " went or changed";
      allowed.insert(foreign->first);
    }
    for (const auto &r : list) {
      if (r.status == DownloadStatus::Completed) {
        EXPECT_EQ(sha256_of(download_target_path(r)), whole) << "a finished download without its whole file";
        if (stream) {
          EXPECT_EQ(r.total_size, stream->joined) << "a finished stream whose size is not its file's";
        }
        allowed.insert(download_target_path(r));
        for (const auto &p : work_file_paths(r))
          EXPECT_FALSE(fs::exists(p)) << "a finished download with a work file: " << p;
      } else {
        for (const auto &p : work_file_paths(r))
          allowed.insert(p);
        if (const uint64_t reach = saved_reach(r); reach > 0) {
          std::error_code ec;
          const auto size = fs::file_size(part_file_path(r), ec);
          EXPECT_TRUE(!ec && size >= reach)
              << "an unfinished download without the part file its positions describe";
        }
      }
    }
    // A removal without its file and a Restart keep the finished file, whole, whatever the list says.
    if (action == "finished-remove" || action == "finished-restart") {
      EXPECT_EQ(sha256_of(downloads / "crash.bin"), want) << "the kept file";
      allowed.insert(downloads / "crash.bin");
    }
    if (list.empty() && action != "finished-remove") {
      EXPECT_FALSE(fs::exists(downloads / "crash.bin")) << "a finished file without its download";
    }
    // A finish the kill cut short before its save: the finished file is a second name of the listed
    // download's part file, and the download takes it when it goes on.
    auto finish_of_listed = [&](const fs::path &p) {
      return std::any_of(list.begin(), list.end(), [&](const DownloadRecord &r) {
        return r.status != DownloadStatus::Completed && same_regular_file(p, part_file_path(r));
      });
    };
    // A Move / Rename leaves the download in the list, at its old place or its new one.
    const bool relocated = action.starts_with("move") || action.starts_with("rename") ||
                           action.starts_with("finished-move") || action == "finished-rename";
    if (relocated) {
      EXPECT_EQ(list.size(), 1u) << "the moved download is gone";
    }
    // A move the program said was done is done after the restart: the list names the new place,
    // and the file is there with its bytes.
    if (relocated && said.find("crash:done\n") != std::string::npos && list.size() == 1) {
      const std::string place = action.substr(finished ? 9 : 0);
      const fs::path wanted = place == "move"     ? downloads / "moved" / "crash.bin"
                              : place == "rename" ? downloads / "renamed.bin"
                                                  : elsewhere / "crash.bin";
      const DownloadRecord &r = list.front();
      EXPECT_EQ(r.save_dir / r.file_name, wanted) << "a move said to be done was undone";
      if (finished) {
        EXPECT_EQ(sha256_of(wanted), want) << "the moved file";
      } else {
        EXPECT_EQ(part_file_path(r).parent_path(), wanted.parent_path());
        EXPECT_TRUE(fs::exists(part_file_path(r))) << "the moved part file";
      }
    }
    // A file in a work folder (a stream's parts) is that folder's.
    auto allowed_at = [&](fs::path p) {
      for (; p.has_relative_path(); p = p.parent_path())
        if (allowed.count(p))
          return true;
      return false;
    };
    for (const fs::path &folder : {downloads, elsewhere}) {
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(folder, ec);
           !ec && it != fs::recursive_directory_iterator(); ++it) {
        if (allowed_at(it->path()) || it->is_directory())
          continue;
        if (finish_of_listed(it->path()))
          EXPECT_EQ(sha256_of(it->path()), whole) << "a finished file whose save the kill cut short";
        else
          ADD_FAILURE() << "a file without its download: " << it->path();
      }
    }
    // A stream the kill left unfinished goes on from what it finds to a whole file, and leaves nothing else;
    // so does a finish that failed on a full disk, once the disk has room.
    const bool goes_on = stream || (full_disk && action == "finish-without-links");
    if (goes_on && list.size() == 1 && list.front().status != DownloadStatus::Completed) {
      const uint64_t id = list.front().id;
      const uint64_t whole_size = stream ? stream->joined : body.size();
      fs::remove(downloads / ".filler");
      {
        Runtime::Options o;
        auto rt = std::make_shared<Runtime>(o);
        auto made = engine_new(rt, data, EngineHooks{});
        ASSERT_TRUE(made) << made.error().message();
        auto engine = *made;
        // The final name a finish cut short gave the part file never holds less than the whole stream.
        const fs::path target = download_target_path(list.front());
        bool cut = false;
        resume_download(engine, id);
        EXPECT_TRUE(wait_until(
            [&] {
              const auto v = get_download_view(*engine, id);
              if (!v || v->status == DownloadStatus::Completed || v->status == DownloadStatus::Failed)
                return true;
              std::error_code ec;
              const uint64_t size = fs::file_size(target, ec);
              cut = cut || (!ec && size != whole_size);
              return false;
            },
            120000ms));
        EXPECT_FALSE(cut) << "the final name held a part of the stream while it went on";
        list = download_list_snapshot(*engine);
        engine_stop(engine);
        rt->shutdown(2000ms);
      }
      ASSERT_EQ(list.size(), 1u);
      const DownloadRecord &r = list.front();
      ASSERT_EQ(r.status, DownloadStatus::Completed) << r.error.value_or("");
      EXPECT_EQ(sha256_of(download_target_path(r)), whole) << "a stream that went on without its whole file";
      for (const auto &p : work_file_paths(r))
        EXPECT_FALSE(fs::exists(p)) << "a stream that went on with a work file: " << p;
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(downloads, ec);
           !ec && it != fs::recursive_directory_iterator(); ++it)
        if (!it->is_directory() && it->path() != download_target_path(r))
          ADD_FAILURE() << "a file beside a stream that went on: " << it->path();
    }
  }
  if (fat_skipped)
    std::printf("skipped: %d moments on FAT: no FAT file system could be mounted on a loop device here\n",
                fat_skipped);
}
