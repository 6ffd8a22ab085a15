// What downloads.json holds at the moments a crash could stop the program: never positions of a part file
// other than the one on disk, a finished file listed as finished at once, and the final save holding the
// last state.

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_engine.h"
#include "download_run.h"
#include "engine_fixture.h"
#include "sha256.h"
#include "store.h"
#include "test_processes.h"
#include "work_files.h"

using namespace yorv::engine;
using namespace yorv::engine::testing;

namespace {

class ListOnDisk : public EngineFixture {
public:
  void SetUp() override {
    use_fake = false;
    start();
    root = dir / "www";
    fs::create_directories(root);
  }

  // The record of `id` in downloads.json as it is now.
  std::optional<DownloadRecord> on_disk(uint64_t id) {
    auto list = load_download_list(dir / "downloads.json");
    if (!list)
      return std::nullopt;
    for (auto &r : *list)
      if (r.id == id)
        return r;
    return std::nullopt;
  }

  // One loop tick after the save interval: the periodic save.
  void periodic_save() {
    clock->advance(4s);
    engine_tick(engine);
  }

  // The program stops and starts again on the same data folder (the loop never runs: the clock is manual).
  void restart_program() {
    engine_stop(engine);
    save_on_exit(*engine);
    wait_until([&] { return runtime->live_tasks() == 0; }, 5000ms);
    runtime->shutdown(2000ms);
    engine.reset();
    runtime.reset();
    start(false);
  }

  fs::path root;
};

// Whether a request in the server's `_stats` asked for a range from byte 0 other than the probe's first byte.
bool asks_from_byte_zero(const std::string &stats) {
  const std::string from_zero = "\"bytes=0-";
  for (size_t at = stats.find(from_zero); at != std::string::npos; at = stats.find(from_zero, at + 1))
    if (stats.compare(at + from_zero.size(), 2, "0\"") != 0)
      return true;
  return false;
}

} // namespace

// Whenever a download's part file is made anew, the list on disk loses the positions of the file before it
// before the new one gets any byte: a crash at that moment starts the download over, never resumes it at
// positions that describe other bytes.
TEST_F(ListOnDisk, OldPositionsLeaveTheListBeforeANewPartFileIsWritten) {
  enum class Change { Restart, PartFileDeletedWhileDown, FileChangedOnTheServer };
  struct Case {
    const char *name;
    Change change;
  };
  const Case cases[] = {{"restart", Change::Restart},
                        {"part file deleted while the program was down", Change::PartFileDeletedWhileDown},
                        {"file changed on the server", Change::FileChangedOnTheServer}};
  const size_t size = 1600000;
  yorv::test::write_file(root / "data.bin", yorv::test::pattern_bytes(size, 21));
  yorv::test::FaultServer server(root);
  int n = 0;
  for (const auto &c : cases) {
    NewDownloadRequest req;
    req.url = server.url("/data.bin?throttle=800000&etag=%22one%22");
    req.file_name = "case" + std::to_string(n++) + ".bin";
    req.connections = 4;
    uint64_t id = add_downloads(engine, req);
    ASSERT_TRUE(wait_until([&] { return get_download_view(*engine, id)->downloaded > 200000; }, 20000ms))
        << c.name;
    pause_download(*engine, id);
    ASSERT_TRUE(wait_status(id, DownloadStatus::Paused)) << c.name;
    periodic_save();
    auto before = on_disk(id);
    ASSERT_TRUE(before) << c.name;
    ASSERT_GT(saved_done_bytes(*before), 0u) << c.name;
    const fs::path part = part_file_path(record(id));
    yorv::test::http_get(server.url("/_reset"));
    // The new run stays slow, so that it is still under way when the list is read, however busy the machine.
    set_download_speed_limit(*engine, id, true, 256);
    switch (c.change) {
    case Change::Restart:
      restart_download(engine, id);
      break;
    case Change::PartFileDeletedWhileDown:
      restart_program();
      fs::remove(part);
      resume_download(engine, id);
      break;
    case Change::FileChangedOnTheServer:
      refresh_download_address(*engine, id, server.url("/data.bin?throttle=800000&etag=%22two%22"), {});
      resume_download(engine, id);
      break;
    }
    // The run starts over (its transfer asks for the file from byte 0) and the new part file holds its
    // bytes. The probe's "bytes=0-0" comes before the old positions leave: it says nothing yet.
    ASSERT_TRUE(wait_until(
        [&] {
          if (!asks_from_byte_zero(yorv::test::http_get(server.url("/_stats"))))
            return false;
          auto v = get_download_view(*engine, id);
          uint64_t live = 0;
          for (const auto &s : v->segments)
            live += s.done_bytes();
          return v->status == DownloadStatus::Downloading && live > 100000;
        },
        20000ms))
        << c.name;
    auto now = on_disk(id);
    ASSERT_TRUE(now) << c.name;
    EXPECT_EQ(saved_done_bytes(*now), 0u) << c.name << ": the list still holds " << saved_done_bytes(*now)
                                          << " bytes of positions of the former part file";
    pause_download(*engine, id);
    ASSERT_TRUE(wait_status(id, DownloadStatus::Paused)) << c.name;
  }
}

// A finished download is on the list as finished when the table shows it so; a crash after its file got the
// final name but before that save finds the final name taken by its own file and keeps it, also when that
// name was a numbered one because another file held the first, and also when the user restarts it then.
TEST_F(ListOnDisk, AFinishedFileIsListedAtOnceAndKeepsItsName) {
  const size_t size = 300000;
  const std::string bytes = yorv::test::pattern_bytes(size, 5);
  yorv::test::write_file(root / "whole.bin", bytes);
  yorv::test::FaultServer server(root);
  enum class Before { Nothing, LinkedToItsName, LinkedToANumberedName, LinkedThenRestarted };
  struct Case {
    const char *name;
    Before before;
  };
  const Case cases[] = {{"completed in this run", Before::Nothing},
                        {"crash between the final name and the save", Before::LinkedToItsName},
                        {"the same with the name held by another file", Before::LinkedToANumberedName},
                        {"the same, then restarted by the user", Before::LinkedThenRestarted}};
  int n = 0;
  for (const auto &c : cases) {
    const std::string stem = "whole" + std::to_string(n++);
    const std::string name = stem + ".bin";
    std::string want = name;
    uint64_t id = 0;
    if (c.before == Before::Nothing) {
      NewDownloadRequest req;
      req.url = server.url("/whole.bin");
      req.file_name = name;
      req.connections = 2;
      id = add_downloads(engine, req);
    } else {
      // As the list and the folder are left then: every range written, the part file also under its final
      // name.
      DownloadRecord r;
      r.url = server.url("/whole.bin");
      r.file_name = name;
      r.status = DownloadStatus::Paused;
      r.total_size = size;
      r.resumable = true;
      r.connections = 2;
      r.segments = {{0, size / 2, size / 2}, {size / 2, size, size}};
      id = insert(r);
      const auto rec = record(id);
      yorv::test::write_file(part_file_path(rec), bytes);
      fs::path linked = download_target_path(rec);
      if (c.before == Before::LinkedToANumberedName) {
        yorv::test::write_file(download_target_path(rec), "another file");
        want = stem + " (1).bin";
        linked = rec.save_dir / want;
      }
      ASSERT_EQ(::link(part_file_path(rec).c_str(), linked.c_str()), 0) << c.name;
      if (c.before == Before::LinkedThenRestarted) {
        restart_download(engine, id);
      }
      resume_download(engine, id);
    }
    ASSERT_TRUE(wait_until(
        [&] { return status(id) == DownloadStatus::Completed || status(id) == DownloadStatus::Failed; },
        20000ms))
        << c.name;
    auto r = record(id);
    ASSERT_EQ(r.status, DownloadStatus::Completed) << c.name << ": " << r.error.value_or("");
    auto listed = on_disk(id);
    ASSERT_TRUE(listed) << c.name;
    EXPECT_EQ(listed->status, DownloadStatus::Completed) << c.name;
    EXPECT_EQ(r.file_name, want) << c.name;
    EXPECT_EQ(sha256_of(download_target_path(r)), sha256_of(root / "whole.bin")) << c.name;
    EXPECT_FALSE(fs::exists(part_file_path(r))) << c.name;
    EXPECT_FALSE(fs::exists(dir / "downloads" / (name + ".tvpart"))) << c.name;
    EXPECT_FALSE(fs::exists(dir / "downloads" / (stem + (want == name ? " (1).bin" : " (2).bin")))) << c.name;
  }
}

// A download that completes while the program shuts down (its finish was under way when it was stopped) is
// finished in the last save.
TEST_F(ListOnDisk, TheFinalSaveHoldsTheLastState) {
  auto finishing = std::make_shared<std::atomic<bool>>(false);
  engine->hooks.run = [finishing](EngineHandle, uint64_t, CancelToken token) -> asio::awaitable<Status> {
    finishing->store(true);
    co_await wait_cancelled(token);
    // The file's finish does not stop halfway.
    CancelToken never;
    co_await sleep_for(150ms, never);
    co_return Status{};
  };
  DownloadRecord r;
  r.status = DownloadStatus::Queued;
  r.url = "http://127.0.0.1:9/x.bin";
  uint64_t id = insert(r);
  dispatch_queued(engine);
  ASSERT_TRUE(wait_until([&] { return finishing->load(); }));
  engine_stop(engine);
  save_on_exit(*engine);
  auto listed = on_disk(id);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->status, DownloadStatus::Completed);
  EXPECT_EQ(status(id), DownloadStatus::Completed);
}

// A save flushes the part files of the downloads that wrote since the previous save, and only those: the
// part files of a big list that did not run stay off the save's path (R7 still holds for the ones that ran).
TEST_F(ListOnDisk, ASaveFlushesOnlyPartFilesThatWereWritten) {
  struct Case {
    const char *name;
    bool ran;
  };
  const Case cases[] = {{"paused since the start", false}, {"ran since the previous save", true}};
  int n = 0;
  for (const auto &c : cases) {
    const fs::path folder = dir / ("flush" + std::to_string(n++));
    fs::create_directories(folder);
    std::vector<uint64_t> ids;
    for (int i = 0; i < 20; ++i) {
      DownloadRecord r;
      r.status = DownloadStatus::Paused;
      r.save_dir = folder;
      r.total_size = 1000;
      r.segments = {{0, 500, 1000}};
      uint64_t id = insert(r);
      yorv::test::write_file(part_file_path(record(id)), std::string(1000, 'x'));
      ids.push_back(id);
    }
    {
      StateLock lock(engine->state_mutex);
      for (uint64_t id : ids)
        engine->state.table.at(id).ran_since_save = c.ran;
    }
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(::inotify_add_watch(fd, folder.c_str(), IN_OPEN), 0);
    engine_stop(engine);
    save_on_exit(*engine);
    int opened = 0;
    alignas(inotify_event) char buf[65536];
    for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) > 0;)
      for (char *p = buf; p < buf + got;) {
        auto *ev = reinterpret_cast<inotify_event *>(p);
        if (ev->len && std::string(ev->name).ends_with(".tvpart"))
          ++opened;
        p += sizeof(inotify_event) + ev->len;
      }
    ::close(fd);
    if (c.ran)
      EXPECT_EQ(opened, 20) << c.name;
    else
      EXPECT_EQ(opened, 0) << c.name;
    auto listed = on_disk(ids.front());
    ASSERT_TRUE(listed) << c.name;
    EXPECT_EQ(saved_done_bytes(*listed), 500u) << c.name;
  }
}

// A new download is on the list on disk before its task makes any file, and a crash right after that keeps
// it: its part file is never left without a download that names it.
TEST_F(ListOnDisk, ANewDownloadIsListedBeforeItsPartFileIsMade) {
  enum class Add { One, List };
  struct Case {
    const char *name;
    Add add;
  };
  const Case cases[] = {{"one address added", Add::One}, {"a list of addresses added at once", Add::List}};
  const size_t size = 1600000;
  yorv::test::write_file(root / "new.bin", yorv::test::pattern_bytes(size, 31));
  yorv::test::FaultServer server(root);
  int n = 0;
  for (const auto &c : cases) {
    std::vector<uint64_t> ids;
    std::vector<NewDownloadRequest> reqs;
    for (int i = 0; i < (c.add == Add::One ? 1 : 3); ++i) {
      NewDownloadRequest req;
      req.url = server.url("/new.bin?throttle=200000&n=" + std::to_string(n));
      req.file_name = "new" + std::to_string(n++) + ".bin";
      req.connections = 2;
      reqs.push_back(req);
    }
    if (c.add == Add::One) {
      ids.push_back(add_downloads(engine, reqs.front()));
    } else {
      for (const auto &id : add_download_list(engine, reqs, false))
        ids.push_back(*id);
    }
    // The moment a crash could come: a part file is there.
    ASSERT_TRUE(wait_until(
        [&] {
          for (uint64_t id : ids)
            if (fs::exists(part_file_path(record(id))))
              return true;
          return false;
        },
        20000ms))
        << c.name;
    for (uint64_t id : ids)
      EXPECT_TRUE(on_disk(id)) << c.name << ": download " << id << " is not on the list on disk";
    for (uint64_t id : ids)
      pause_download(*engine, id);
    for (uint64_t id : ids)
      ASSERT_TRUE(wait_status(id, DownloadStatus::Paused)) << c.name;
  }
}

// A download added paused has no file yet, but it is on the list on disk at the next tick of the loop, not
// only once the save interval has passed.
TEST_F(ListOnDisk, AnAddedDownloadIsListedAtTheNextTick) {
  enum class Add { One, List };
  struct Case {
    const char *name;
    Add add;
  };
  const Case cases[] = {{"one address added", Add::One}, {"a list of addresses imported", Add::List}};
  int n = 0;
  for (const auto &c : cases) {
    std::vector<NewDownloadRequest> reqs;
    for (int i = 0; i < (c.add == Add::One ? 1 : 50); ++i) {
      NewDownloadRequest req;
      req.url = "http://127.0.0.1:9/paused" + std::to_string(n++) + ".bin";
      req.start = false;
      reqs.push_back(req);
    }
    std::vector<uint64_t> ids;
    if (c.add == Add::One) {
      ids.push_back(add_downloads(engine, reqs.front()));
    } else {
      for (const auto &id : add_download_list(engine, reqs, true))
        ids.push_back(*id);
    }
    // The clock stands still: the save interval has not passed since the previous save.
    engine_tick(engine);
    for (uint64_t id : ids)
      EXPECT_TRUE(on_disk(id)) << c.name << ": download " << id << " is not on the list on disk";
  }
}
