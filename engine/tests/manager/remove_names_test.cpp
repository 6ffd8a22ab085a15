// A removed download's delayed clean-up and a new download of the same name, on a real local server.

#include <gtest/gtest.h>

#include "download_record.h"
#include "engine_fixture.h"
#include "file_moves.h"
#include "removals.h"
#include "small_disk.h"
#include "test_processes.h"
#include "work_files.h"

using namespace yorv::engine;
using namespace yorv::engine::testing;

namespace {

bool ended(DownloadStatus s) {
  return s == DownloadStatus::Completed || s == DownloadStatus::Failed;
}

} // namespace

class RemoveThenAdd : public EngineFixture {
public:
  void SetUp() override {
    use_fake = false;
    start();
    // The engine's own wait before a removed download's files are deleted.
    engine->hooks.delete_first_wait = 800ms;
    engine->hooks.delete_retry_wait = 1s;
    root = dir / "www";
    fs::create_directories(root);
  }
  // Every task has ended: the downloads and the delayed clean-ups.
  bool settled() {
    return wait_until([&] { return runtime->live_tasks() == 0; }, 30000ms);
  }
  fs::path root;
};

// The old download is taken out of the list while its files are still there (or about to be deleted), and a
// new download of the same address, so the same name, is added at once. The new one must finish whole and
// keep its file once every clean-up has ended; the old one's files must still go.
TEST_F(RemoveThenAdd, TheOldCleanUpNeverTouchesTheNewDownload) {
  enum class Old { Running, Finished };
  struct Case {
    const char *name;
    Old old;
    Removal gone;
    bool restart_new; // the new download is added paused and then restarted
  };
  const Case cases[] = {
      {"unfinished, removed", Old::Running, Removal::Remove, false},
      {"unfinished, removed with its file", Old::Running, Removal::RemoveWithFile, false},
      {"unfinished, removed with others", Old::Running, Removal::RemoveMany, false},
      {"unfinished, discarded", Old::Running, Removal::Discard, false},
      {"unfinished, removed, new one restarted", Old::Running, Removal::Remove, true},
      {"finished without its file, removed with its file", Old::Finished, Removal::RemoveWithFile, false},
  };
  yorv::test::FaultServer server(root);
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "same-" + std::to_string(++n) + ".bin";
    const size_t size = c.old == Old::Running ? 600000 : 20000;
    yorv::test::write_file(root / name, yorv::test::pattern_bytes(size, static_cast<unsigned>(n)));
    // Slow enough that the new download is still running when the old one's clean-up comes.
    const std::string url =
        server.url("/" + name + (c.old == Old::Running ? "?throttle=200000" : std::string()));

    NewDownloadRequest first;
    first.url = url;
    first.connections = 1;
    const uint64_t old_id = add_downloads(engine, first);
    DownloadRecord old;
    if (c.old == Old::Running) {
      ASSERT_TRUE(wait_until([&] { return get_download_view(*engine, old_id)->downloaded > 0; }, 20000ms));
      old = record(old_id);
      ASSERT_TRUE(fs::exists(part_file_path(old)));
    } else {
      ASSERT_TRUE(wait_until([&] { return ended(status(old_id)) && !running(old_id); }, 20000ms));
      old = record(old_id);
      ASSERT_EQ(old.status, DownloadStatus::Completed) << old.error.value_or("");
      // The finished file was deleted by hand: its name is free on disk.
      fs::remove(download_target_path(old));
    }

    remove_by(engine, old_id, c.gone);
    NewDownloadRequest second;
    second.url = url;
    second.connections = 1;
    second.start = !c.restart_new;
    const uint64_t new_id = add_downloads(engine, second);
    if (c.restart_new)
      restart_download(engine, new_id);

    ASSERT_TRUE(wait_until([&] { return ended(status(new_id)) && !running(new_id); }, 30000ms));
    ASSERT_TRUE(settled());
    const DownloadRecord fresh = record(new_id);
    EXPECT_EQ(fresh.status, DownloadStatus::Completed) << fresh.error.value_or("");
    EXPECT_EQ(sha256_of(download_target_path(fresh)), sha256_of(root / name));
    for (const auto &p : work_file_paths(fresh))
      EXPECT_FALSE(fs::exists(p)) << p;
    // The old download's own files went all the same.
    for (const auto &p : work_file_paths(old))
      EXPECT_FALSE(fs::exists(p)) << p;
    if (c.gone == Removal::Discard) {
      EXPECT_TRUE(same_path(download_target_path(old), download_target_path(fresh)) ||
                  !fs::exists(download_target_path(old)));
    }
    remove_download(engine, new_id, true);
    ASSERT_TRUE(settled());
  }
}

// While the clean-up waits, the removed download's name is taken for every way a download gets a name.
class HeldNames : public EngineFixture {};

TEST_F(HeldNames, ARemovedDownloadKeepsItsNameUntilItsFilesAreDeleted) {
  // A clean-up that does not come during this test.
  engine->hooks.delete_first_wait = std::chrono::hours(1);
  const fs::path folder = dir / "downloads";
  DownloadRecord gone;
  gone.file_name = "kept.bin";
  gone.status = DownloadStatus::Paused;
  const uint64_t gone_id = insert(gone);
  yorv::test::write_file(part_file_path(record(gone_id)), "old data");
  DownloadRecord gone_too;
  gone_too.file_name = "moved.bin";
  gone_too.status = DownloadStatus::Paused;
  const uint64_t gone_too_id = insert(gone_too);
  // Work files named after its id, in a folder of their own: nothing of its name is deleted.
  DownloadRecord own_folder;
  own_folder.file_name = "free.bin";
  own_folder.status = DownloadStatus::Paused;
  own_folder.temp_dir = dir / "temp";
  const uint64_t own_folder_id = insert(own_folder);
  DownloadRecord other;
  other.file_name = "other.bin";
  other.status = DownloadStatus::Paused;
  const uint64_t other_id = insert(other);
  remove_download(engine, gone_id, false);
  remove_downloads(engine, {gone_too_id, own_folder_id}, false);

  // Renamed to it.
  const Status renamed = rename_unfinished_download(*engine, other_id, folder, "moved.bin");
  EXPECT_FALSE(renamed);
  EXPECT_EQ(record(other_id).file_name, "other.bin");
  // Added with it.
  NewDownloadRequest req;
  req.url = "http://127.0.0.1:9/kept.bin";
  req.file_name = "kept.bin";
  req.start = false;
  const uint64_t added = add_downloads(engine, req);
  EXPECT_EQ(record(added).file_name, "kept (1).bin");
  req.url = "http://127.0.0.1:9/free.bin";
  req.file_name = "free.bin";
  EXPECT_EQ(record(add_downloads(engine, req)).file_name, "free.bin");
  EXPECT_EQ(yorv::test::read_file(folder / "kept.bin.tvpart"), "old data");
}

// A removed download's clean-up does not outwait the engine: when the engine stops, its files go at once,
// before the program ends.
TEST_F(HeldNames, StoppingTheEngineDeletesTheFilesAtOnce) {
  engine->hooks.delete_first_wait = std::chrono::hours(1);
  DownloadRecord gone;
  gone.file_name = "late.bin";
  gone.status = DownloadStatus::Paused;
  const uint64_t gone_id = insert(gone);
  const fs::path part = part_file_path(record(gone_id));
  yorv::test::write_file(part, "old data");
  remove_download(engine, gone_id, false);
  EXPECT_TRUE(fs::exists(part));
  engine_stop(engine);
  EXPECT_TRUE(wait_until([&] { return runtime->live_tasks() == 0; }, 30000ms));
  EXPECT_FALSE(fs::exists(part));
}

namespace {

struct GoneCase {
  const char *name;
  Removal gone;
};

const GoneCase gone_cases[] = {{"removed", Removal::Remove},
                               {"removed with its file", Removal::RemoveWithFile},
                               {"removed with others", Removal::RemoveMany},
                               {"discarded", Removal::Discard}};

} // namespace

// A removed download's task may go on after the cancellation where its work is not raced with it (the join
// of a stream, a finish): the clean-up deletes its files only once the task has ended, so nothing it writes
// stays on disk.
class RemoveWhileWriting : public EngineFixture {};

TEST_F(RemoveWhileWriting, TheCleanUpComesAfterTheTaskHasEnded) {
  for (const auto &c : gone_cases) {
    engine->hooks.run = [](EngineHandle e, uint64_t id, CancelToken token) -> asio::awaitable<Status> {
      fs::path part;
      {
        StateLock lock(e->state_mutex);
        part = part_file_path(e->state.table.at(id).record);
      }
      yorv::test::write_file(part, "first bytes");
      co_await wait_cancelled(token);
      // The work that is not raced with the cancellation ends after the clean-up would have, or within a
      // bound.
      CancelToken never;
      const auto bound = std::chrono::steady_clock::now() + 1000ms;
      while (removed_names_held(*e) && std::chrono::steady_clock::now() < bound)
        co_await sleep_for(2ms, never);
      yorv::test::write_file(part, "late bytes");
      co_return tl::unexpected(Error::cancelled_error());
    };
    DownloadRecord r;
    r.status = DownloadStatus::Queued;
    r.url = "http://127.0.0.1:9/late.bin";
    const uint64_t id = insert(r);
    const fs::path part = part_file_path(record(id));
    dispatch_queued(engine);
    ASSERT_TRUE(wait_until([&] { return fs::exists(part); })) << c.name;
    remove_by(engine, id, c.gone);
    ASSERT_TRUE(wait_until([&] { return runtime->live_tasks() == 0; }, 10000ms)) << c.name;
    EXPECT_FALSE(fs::exists(part)) << c.name << ": the task wrote its part file after the clean-up";
  }
}

// A download removed while its finished file crosses to another file system (its work folder is on another
// disk than its save folder): the finished file does not appear after the removal.
class RemoveWhileFinishing : public EngineFixture {
public:
  void SetUp() override {}
};

TEST_F(RemoveWhileFinishing, AFinishOfARemovedDownloadLeavesNoFile) {
  constexpr std::size_t size = 128u << 20;
  for (const auto &c : gone_cases) {
    dir = make_temp_dir("engine");
    const fs::path other = dir / "other", temp = dir / "temp";
    fs::create_directories(temp);
    auto got = yorv::test::on_small_disk(other, (size >> 10) + 16384, [&]() -> std::string {
      start(false);
      if (!engine)
        return "no engine";
      // Every byte is in the part file already: the run is the finish.
      engine->hooks.run = [](EngineHandle e, uint64_t id, CancelToken) -> asio::awaitable<Status> {
        DownloadRecord rec;
        {
          StateLock lock(e->state_mutex);
          rec = e->state.table.at(id).record;
        }
        Status finished = co_await finish_download_on_file_pool(e, id, rec);
        co_return finished;
      };
      DownloadRecord r;
      r.url = "http://127.0.0.1:9/big.bin";
      r.file_name = "big.bin";
      r.save_dir = other;
      r.temp_dir = temp;
      r.status = DownloadStatus::Paused;
      r.total_size = size;
      r.resumable = true;
      r.segments = {{0, size, size}};
      const uint64_t id = insert(r);
      const fs::path part = part_file_path(record(id)), target = other / "big.bin";
      {
        std::ofstream out(part, std::ios::binary);
        const std::string block(1 << 20, 'b');
        for (std::size_t i = 0; i < size; i += block.size())
          out.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
      resume_download(engine, id);
      const bool begun = wait_until([&] { return fs::exists(target) || !running(id); }, 20000ms);
      std::error_code ec;
      const bool during = begun && running(id) && fs::file_size(target, ec) < size;
      remove_by(engine, id, c.gone);
      std::string out;
      if (!during)
        out += "the finish was not under way at the removal;";
      if (!list_download_views(*engine).empty())
        out += "the download stayed in the list;";
      if (!wait_until([&] { return runtime->live_tasks() == 0; }, 20000ms))
        out += "the tasks did not end;";
      if (fs::exists(target))
        out += "the finished file stayed;";
      if (fs::exists(part))
        out += "the part file stayed;";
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
