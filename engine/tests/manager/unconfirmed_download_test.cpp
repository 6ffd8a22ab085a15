// The download the new-download dialog starts while the user still edits it: it is never an address already
// listed, and it does not outlive the program unless the user confirmed it.

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "small_disk.h"
#include "store.h"
#include "work_files.h"

using namespace yorv::engine;
using namespace yorv::engine::testing;

namespace {

class UnconfirmedDownload : public EngineFixture {
public:
  uint64_t add(const std::string &url, bool provisional, const std::string &name) {
    NewDownloadRequest req;
    req.url = url;
    req.file_name = name;
    req.provisional = provisional;
    req.start = false;
    return add_downloads(engine, req);
  }

  std::vector<uint64_t> listed_on_disk() {
    std::vector<uint64_t> out;
    if (auto list = load_download_list(dir / "downloads.json"))
      for (const auto &r : *list)
        out.push_back(r.id);
    return out;
  }

  // The engine goes as a kill would leave it (no removal at exit), and starts again on the same folders.
  void start_again() {
    ASSERT_TRUE(stop_as_killed());
    start(false);
    ASSERT_TRUE(
        wait_until([&] { return !removed_names_held(*engine) && runtime->live_tasks() == 0; }, 60000ms));
  }
};

} // namespace

// Adds that skip known addresses do not take the dialog's download for a listed one, and it leaves alone
// what they added when the dialog is cancelled.
TEST_F(UnconfirmedDownload, ItIsNoAddressAlreadyListed) {
  const std::string url = "http://127.0.0.1:9/wanted.bin";
  const uint64_t provisional = add(url, true, "wanted.bin");
  EXPECT_FALSE(find_download_by_url(*engine, url)) << "the dialog's own download counted as listed";

  NewDownloadRequest other;
  other.url = url;
  other.start = false;
  const auto ids = add_download_list(engine, {other}, true);
  ASSERT_EQ(ids.size(), 1u);
  ASSERT_TRUE(ids[0]) << "the add that skips known addresses skipped the dialog's address";
  EXPECT_EQ(find_download_by_url(*engine, url), ids[0]);

  // The dialog is cancelled: only its own download goes.
  discard_download(engine, provisional);
  ASSERT_TRUE(wait_until([&] { return !removed_names_held(*engine); }));
  EXPECT_FALSE(get_download_view(*engine, provisional));
  ASSERT_TRUE(get_download_view(*engine, *ids[0]));
  // A listed download still counts.
  EXPECT_FALSE(add_download_list(engine, {other}, true)[0]);
}

// A start after a kill with the dialog open finds neither the download the user never confirmed nor its
// files; a confirmed one, and the others, stay with theirs.
TEST_F(UnconfirmedDownload, TheNextStartRemovesItWithItsFiles) {
  struct Case {
    const char *name;
    bool provisional;
    bool confirmed;
    bool finished;
    bool stays;
  };
  const Case cases[] = {
      {"unconfirmed, unfinished", true, false, false, false},
      {"unconfirmed, finished while the dialog was open", true, false, true, false},
      {"confirmed", true, true, false, true},
      {"confirmed, finished", true, true, true, true},
      {"a download of its own", false, false, false, true},
  };
  // A confirmation's mark that a kill left once the clean-up file without its download was on disk: it
  // counts for no later download of the same id.
  yorv::test::write_file(dir / "removals.json.confirmed-1", "");
  start_again();
  std::vector<std::pair<const Case *, uint64_t>> made;
  int n = 0;
  for (const auto &c : cases) {
    const std::string name = "asked-" + std::to_string(++n) + ".bin";
    const uint64_t id = add("http://127.0.0.1:9/" + name, c.provisional, name);
    const DownloadRecord r = record(id);
    if (c.finished) {
      StateLock lock(engine->state_mutex);
      mark_finished(engine->state.table.at(id), engine->utc_now());
    }
    yorv::test::write_file(c.finished ? download_target_path(r) : part_file_path(r), "bytes");
    if (c.confirmed) {
      ASSERT_TRUE(apply_new_download_choices(*engine, id, r.save_dir, r.file_name, {}, {}));
    }
    made.emplace_back(&c, id);
  }
  ASSERT_EQ(made.front().second, 1u);
  ASSERT_TRUE(save_download_list_now(*engine));
  std::vector<DownloadRecord> before;
  for (const auto &[c, id] : made)
    before.push_back(record(id));

  start_again();
  const auto on_disk = listed_on_disk();
  for (size_t i = 0; i < made.size(); ++i) {
    const Case &c = *made[i].first;
    const DownloadRecord &r = before[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(get_download_view(*engine, r.id).has_value(), c.stays);
    EXPECT_EQ(std::count(on_disk.begin(), on_disk.end(), r.id), c.stays ? 1 : 0);
    const fs::path file = c.finished ? download_target_path(r) : part_file_path(r);
    EXPECT_EQ(fs::exists(file), c.stays) << file;
  }
  // Once gone, a second start finds the same.
  start_again();
  for (size_t i = 0; i < made.size(); ++i)
    EXPECT_EQ(get_download_view(*engine, before[i].id).has_value(), made[i].first->stays)
        << made[i].first->name;
}

// Start pressed on a disk too full for the clean-up file or the list: the download the dialog finished stays
// with its file after a kill or an exit on the still-full disk, and after the room is back; a download the
// list never held keeps its file. A list that could not be saved is said. A disk without a free inode takes
// not even the empty mark of the confirmation: the clean-up file goes instead.
TEST_F(UnconfirmedDownload, AConfirmationOnAFullDiskNeverDeletesTheFile) {
  struct Case {
    const char *name;
    bool listed; // the list on disk held the download before Start
    bool exits;  // the program ends normally on the full disk, else it is killed
    bool inodes; // the disk has no inode left (and blocks to spare), else no block
  };
  const Case cases[] = {
      {"listed, killed", true, false, false},
      {"listed, ended normally", true, true, false},
      {"never listed, killed", false, false, false},
      {"listed, killed, no inode left", true, false, true},
      {"listed, ended normally, no inode left", true, true, true},
      {"never listed, killed, no inode left", false, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto got = on_own_small_disk(
        [&]() -> std::string {
          std::string out;
          const fs::path filler = dir / "downloads" / ".filler";
          const uint64_t id = add("http://127.0.0.1:9/kept.bin", true, "kept.bin");
          {
            StateLock lock(engine->state_mutex);
            mark_finished(engine->state.table.at(id), engine->utc_now());
          }
          const DownloadRecord r = record(id);
          const std::string bytes(256 << 10, 'k');
          yorv::test::write_file(download_target_path(r), bytes);
          if (c.listed && !save_download_list_now(*engine))
            out += "the list was not saved before the disk filled;";
          if (c.inodes && yorv::test::fill_inodes(filler) == 0)
            out += "no inode was left before the disk filled;";
          if (!c.inodes)
            yorv::test::fill_disk(filler);
          const Status confirmed = apply_new_download_choices(*engine, id, r.save_dir, r.file_name, {}, {});
          if (c.inodes &&
              fs::exists(fs::path(engine->removals_path().string() + ".confirmed-" + std::to_string(id))))
            out += "the confirmation's mark was made on a disk without inodes;";
          if (c.listed && !confirmed)
            out += "a confirmation that was kept said: " + message_chain(confirmed.error()) + ";";
          if (!c.listed &&
              (confirmed || message_chain(confirmed.error()).find("No space left") == std::string::npos))
            out += "a list the disk refused was not said;";
          if (c.exits)
            save_on_exit(*engine);
          const auto again = [&](const char *when) {
            if (!stop_as_killed())
              out += std::string(when) + ": the tasks did not end;";
            start(false);
            if (!engine ||
                !wait_until([&] { return !removed_names_held(*engine) && runtime->live_tasks() == 0; },
                            60000ms))
              out += std::string(when) + ": the clean-up did not end;";
            if (yorv::test::read_file(download_target_path(r)) != bytes)
              out += std::string(when) + ": the finished file is gone;";
            if (c.listed && !get_download_view(*engine, id))
              out += std::string(when) + ": the download is gone;";
          };
          again("on the full disk");
          fs::remove_all(filler);
          again("with room");
          if (c.listed) {
            if (!save_download_list_now(*engine))
              out += "no save with room;";
            again("after a save with room");
          }
          return out;
        },
        2048, c.inodes ? 64 : 0);
    if (!got)
      YORV_SKIP_WITHOUT_PRIVATE_NETWORK("no private mount namespace here");
    EXPECT_EQ(*got, "ok") << c.name;
  }
}
