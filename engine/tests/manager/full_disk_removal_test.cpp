// A removal that deletes files frees a full disk: the files go although the list that still names the
// download cannot be saved first, the disk's message is said once, and a start after a crash at any moment
// of it finds each download with its files or neither. A start after a crash deletes only the files the
// removal named, never one put at their paths meanwhile.

#include <fcntl.h>
#include <unistd.h>

#include <regex>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "removals.h"
#include "small_disk.h"
#include "store.h"
#include "test_processes.h"
#include "work_files.h"

using namespace yorv::engine;
using namespace yorv::engine::testing;

namespace {

class FullDiskRemoval : public EngineFixture {
public:
  void SetUp() override {}

  // A download in the table and in the list on disk, with its finished file or its part file.
  uint64_t listed_download(const std::string &name, bool finished, std::size_t size) {
    DownloadRecord r;
    r.url = "http://127.0.0.1:9/" + name;
    r.file_name = name;
    r.status = finished ? DownloadStatus::Completed : DownloadStatus::Paused;
    r.total_size = size;
    if (!finished) {
      r.resumable = true;
      r.segments = {{0, size / 2, size}};
    }
    const uint64_t id = insert(r);
    const DownloadRecord rec = record(id);
    yorv::test::write_file(finished ? download_target_path(rec) : part_file_path(rec),
                           std::string(size, 'd'));
    EXPECT_TRUE(save_download_list_now(*engine));
    return id;
  }

  bool listed_on_disk(uint64_t id) {
    auto list = load_download_list(dir / "downloads.json");
    return list &&
           std::any_of(list->begin(), list->end(), [&](const DownloadRecord &r) { return r.id == id; });
  }

  // The names in the downloads folder, but the filler's.
  std::vector<std::string> names_on_disk() {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir / "downloads", ec); !ec && it != fs::directory_iterator(); ++it)
      out.push_back(it->path().filename().string());
    return out;
  }
};

// A start after a kill in the middle of a removal, on a disk with room.
class KilledRemoval : public FullDiskRemoval {};

std::string joined(const std::vector<std::string> &v) {
  std::string out;
  for (const auto &s : v)
    out += s + ";";
  return out;
}

} // namespace

// On a disk filled to the last byte the removal still deletes the files the user removed, the list without
// the download lands in the room they leave, and the window gets the disk's message once.
TEST_F(FullDiskRemoval, TheFilesGoAndTheDiskIsSaidOnce) {
  struct Case {
    const char *name;
    bool finished;
    Removal how;
    bool finish_under_way = false; // the part file has its final name as a second name
  };
  const Case cases[] = {
      {"finished, removed with its file", true, Removal::RemoveWithFile},
      {"finished, removed with others and their files", true, Removal::RemoveManyWithFiles},
      {"finished, discarded", true, Removal::Discard},
      {"unfinished, removed", false, Removal::Remove},
      {"unfinished, its finish under way, removed", false, Removal::Remove, true},
  };
  for (const auto &c : cases) {
    auto got = on_own_small_disk([&] {
      std::string out;
      const uint64_t id = listed_download("room.bin", c.finished, 512 << 10);
      if (c.finish_under_way) {
        const DownloadRecord r = record(id);
        fs::create_hard_link(part_file_path(r), download_target_path(r));
      }
      yorv::test::fill_disk(dir / "downloads" / ".filler");
      if (save_download_list_now(*engine))
        out += "the disk was not full;";
      remove_by(engine, id, c.how);
      if (!wait_until([&] { return !listed_on_disk(id); }, 20000ms))
        out += "the list on disk still holds the download;";
      if (!wait_until([&] { return !removed_names_held(*engine); }, 20000ms))
        out += "the clean-up did not end;";
      const auto left = names_on_disk();
      if (left != std::vector<std::string>{".filler"})
        out += "left in the folder: " + joined(left) + ";";
      const auto notices = take_removal_notices(*engine);
      if (notices.size() != 1 || notices[0].find("No space left on device") == std::string::npos)
        out += "the window was told: " + joined(notices) + ";";
      if (!take_removal_notices(*engine).empty())
        out += "told twice;";
      return out;
    });
    if (!got)
      YORV_SKIP_WITHOUT_PRIVATE_NETWORK("no private mount namespace here");
    EXPECT_EQ(*got, "ok") << c.name;
  }
}

// A crash while a full disk held the list that still names a removed download: its files are emptied under
// their marks, or some are and the others still have their names. The next start ends the removal; the
// marks of a download the list no longer holds go too, and other downloads keep their files.
TEST_F(FullDiskRemoval, TheNextStartEndsARemovalThatAFullDiskHeldUp) {
  struct Case {
    const char *name;
    bool finished;
    bool all_marked; // every file under its mark, else only the first
    bool still_listed;
  };
  const Case cases[] = {
      {"finished, its file marked", true, true, true},
      {"unfinished, its part file marked", false, true, true},
      {"unfinished torrent-like, some files marked", false, false, true},
      {"no longer listed, marks left", true, true, false},
  };
  dir = make_temp_dir("engine");
  start(false);
  const uint64_t kept = listed_download("kept.bin", true, 100);
  std::vector<std::pair<const Case *, DownloadRecord>> made;
  int n = 0;
  for (const auto &c : cases) {
    const uint64_t id = listed_download("marked-" + std::to_string(++n) + ".bin", c.finished, 100);
    DownloadRecord r = record(id);
    if (!c.all_marked)
      yorv::test::write_file(segment_parts_path(r) / "0", "piece");
    made.emplace_back(&c, r);
  }
  ASSERT_TRUE(save_download_list_now(*engine));
  std::vector<DownloadRecord> listed;
  for (const auto &[c, r] : made)
    if (c->still_listed)
      listed.push_back(r);
  listed.push_back(record(kept));
  ASSERT_TRUE(stop_as_killed(20000ms));
  ASSERT_TRUE(save_download_list(dir / "downloads.json", listed));
  // What the removal leaves as the crash comes: the first file under its mark, emptied, and the rest as
  // the case says.
  for (const auto &[c, r] : made) {
    const fs::path first = c->finished ? download_target_path(r) : part_file_path(r);
    const std::size_t k = c->finished ? 0 : 1;
    const fs::path mark =
        first.parent_path() / (".oxel-removing-" + std::to_string(r.id) + "-" + std::to_string(k));
    fs::rename(first, mark);
    fs::resize_file(mark, 0);
  }

  start(false);
  ASSERT_TRUE(
      wait_until([&] { return !removed_names_held(*engine) && runtime->live_tasks() == 0; }, 60000ms));
  for (const auto &[c, r] : made) {
    SCOPED_TRACE(c->name);
    EXPECT_FALSE(get_download_view(*engine, r.id));
    EXPECT_FALSE(listed_on_disk(r.id));
  }
  EXPECT_EQ(names_on_disk(), std::vector<std::string>{"kept.bin"});
  EXPECT_TRUE(get_download_view(*engine, kept));
  EXPECT_EQ(yorv::test::read_file(dir / "downloads" / "kept.bin"), std::string(100, 'd'));
  EXPECT_EQ(yorv::test::read_file(dir / "removals.json"), "[]");
}

// A removal on a full disk empties only files that have no other name: a second name of the file that the
// user made (a hard link) keeps every byte, and the removal still ends once the disk has room.
TEST_F(FullDiskRemoval, ASecondNameOfTheFileKeepsItsBytes) {
  struct Case {
    const char *name;
    bool finished;
    Removal how;
  };
  const Case cases[] = {
      {"finished, removed with its file", true, Removal::RemoveWithFile},
      {"finished, removed with others and their files", true, Removal::RemoveManyWithFiles},
      {"finished, discarded", true, Removal::Discard},
      {"unfinished, removed", false, Removal::Remove},
  };
  const std::size_t size = 512 << 10;
  for (const auto &c : cases) {
    auto got = on_own_small_disk([&]() -> std::string {
      std::string out;
      const uint64_t id = listed_download("linked.bin", c.finished, size);
      const DownloadRecord r = record(id);
      const fs::path link = dir / "second-name.bin";
      std::error_code ec;
      fs::create_hard_link(c.finished ? download_target_path(r) : part_file_path(r), link, ec);
      if (ec)
        return "no hard link: " + ec.message();
      yorv::test::fill_disk(dir / "downloads" / ".filler");
      if (save_download_list_now(*engine))
        out += "the disk was not full;";
      remove_by(engine, id, c.how);
      // The first save of the list met the full disk: the files give up their room under their marks.
      std::vector<std::string> notices;
      if (!wait_until(
              [&] {
                for (auto &n : take_removal_notices(*engine))
                  notices.push_back(std::move(n));
                return !notices.empty();
              },
              20000ms))
        out += "the disk's message never came;";
      fs::remove(dir / "downloads" / ".filler");
      if (!wait_until([&] { return !listed_on_disk(id) && !removed_names_held(*engine); }, 20000ms))
        out += "the removal did not end;";
      if (yorv::test::read_file(link) != std::string(size, 'd'))
        out += "the second name holds " + std::to_string(fs::file_size(link, ec)) + " bytes;";
      if (const auto left = names_on_disk(); !left.empty())
        out += "left in the folder: " + joined(left) + ";";
      return out;
    });
    if (!got)
      YORV_SKIP_WITHOUT_PRIVATE_NETWORK("no private mount namespace here");
    EXPECT_EQ(*got, "ok") << c.name;
  }
}

// A kill came after a file went under its mark and before it was emptied there: its bytes are all there, and
// the next start meets the same full disk. It empties the file under its mark, saves the list without the
// download in the room that leaves and ends the removal. A second name of the file that the user made keeps
// every byte; that removal waits for room, then ends.
TEST_F(FullDiskRemoval, AStartOnTheFullDiskEmptiesAFileAKillLeftWholeUnderItsMark) {
  struct Case {
    const char *name;
    bool finished;
    bool second_name;
  };
  const Case cases[] = {
      {"finished, its file whole under its mark", true, false},
      {"unfinished, its part file whole under its mark", false, false},
      {"finished, with a second name the user made", true, true},
  };
  const std::size_t size = 512 << 10;
  for (const auto &c : cases) {
    auto got = on_own_small_disk([&]() -> std::string {
      std::string out;
      const uint64_t id = listed_download("whole.bin", c.finished, size);
      const DownloadRecord r = record(id);
      const fs::path file = c.finished ? download_target_path(r) : part_file_path(r);
      const fs::path link = dir / "second-name.bin";
      std::error_code ec;
      if (c.second_name && (fs::create_hard_link(file, link, ec), ec))
        return "no hard link: " + ec.message();
      if (!stop_as_killed())
        out += "the tasks did not end;";
      fs::rename(file, file.parent_path() / (".oxel-removing-" + std::to_string(id) + "-" +
                                             std::to_string(c.finished ? 0 : 1)));
      yorv::test::fill_disk(dir / "downloads" / ".filler");
      start(false);
      if (!engine)
        return out + "no engine after the kill;";
      auto ended = [&] {
        return wait_until([&] { return !removed_names_held(*engine) && runtime->live_tasks() == 0; },
                          20000ms);
      };
      if (c.second_name) {
        // Its bytes keep their room: the list that still names the download cannot be saved yet.
        if (!wait_until([&] { return !take_removal_notices(*engine).empty(); }, 20000ms))
          out += "the disk's message never came;";
        if (!removed_names_held(*engine) || !listed_on_disk(id))
          out += "the removal ended on the full disk;";
        fs::remove(dir / "downloads" / ".filler");
      }
      if (!ended())
        out += "the clean-up did not end;";
      if (listed_on_disk(id) || get_download_view(*engine, id))
        out += "the download is still listed;";
      const auto left = names_on_disk();
      if (left != (c.second_name ? std::vector<std::string>{} : std::vector<std::string>{".filler"}))
        out += "left in the folder: " + joined(left) + ";";
      if (c.second_name && yorv::test::read_file(link) != std::string(size, 'd'))
        out += "the second name holds " + std::to_string(fs::file_size(link, ec)) + " bytes;";
      return out;
    });
    if (!got)
      YORV_SKIP_WITHOUT_PRIVATE_NETWORK("no private mount namespace here");
    EXPECT_EQ(*got, "ok") << c.name;
  }
}

// A kill came once the list without a download removed with its file was on disk, before the file went;
// while the program was down the user put a file of their own at its path. The next start deletes the
// download's own file, and never the user's, which keeps its name and bytes. A clean-up file of an earlier
// version, which does not say what the file was, still ends its removal by the path. So does the clean-up
// of a program that runs on: a file put at the path while it waits stays.
TEST_F(KilledRemoval, TheNextStartDeletesOnlyTheFileTheRemovalNamed) {
  struct Case {
    const char *name;
    std::optional<std::string> put; // the user's file at the path, else the download's own file is there
    bool earlier_version = false;
    bool while_running = false; // put there before the clean-up deletes, without a kill
  };
  const Case cases[] = {
      {"the download's own file", std::nullopt},
      {"the user's file", "the user's own bytes"},
      {"the user's file of the same size", std::string(100, 'u')},
      {"the download's own file, an earlier version's clean-up file", std::nullopt, true},
      {"the user's file, put while the clean-up waits", "the user's own bytes", false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    delete_first_wait = std::chrono::hours(1);
    start();
    const uint64_t id = listed_download("named.bin", true, 100);
    const fs::path target = download_target_path(record(id));
    // A second name keeps the file as the kill left it: the stop below deletes the first.
    const fs::path aside = dir / "aside.bin";
    fs::create_hard_link(target, aside);
    remove_download(engine, id, true);
    auto named = [&] {
      const auto removals = read_removals_file(dir / "removals.json");
      return !listed_on_disk(id) && std::any_of(removals.begin(), removals.end(),
                                                [&](const RemovedFiles &f) { return f.record.id == id; });
    };
    ASSERT_TRUE(wait_until(named, 20000ms));
    if (c.while_running) {
      fs::remove(target);
      fs::remove(aside);
      yorv::test::write_file(target, *c.put);
      // The stop ends the wait: the clean-up deletes at once.
      ASSERT_TRUE(stop_as_killed());
      EXPECT_TRUE(fs::exists(target) && yorv::test::read_file(target) == *c.put) << "the user's file went";
      continue;
    }
    std::string removals = yorv::test::read_file(dir / "removals.json");
    const std::string list = yorv::test::read_file(dir / "downloads.json");
    delete_first_wait = 10ms;
    ASSERT_TRUE(stop_as_killed());
    ASSERT_NE(removals.find("\"target_was\""), std::string::npos) << removals;
    if (c.earlier_version) {
      removals = std::regex_replace(removals, std::regex(", \"target_was\": \\{[^}]*\\}"), "");
      ASSERT_EQ(removals.find("\"target_was\""), std::string::npos) << removals;
    }
    yorv::test::write_file(dir / "removals.json", removals);
    yorv::test::write_file(dir / "downloads.json", list);
    fs::remove(target);
    if (c.put) {
      fs::remove(aside);
      yorv::test::write_file(target, *c.put);
    } else {
      fs::rename(aside, target);
    }

    start(false);
    ASSERT_TRUE(
        wait_until([&] { return !removed_names_held(*engine) && runtime->live_tasks() == 0; }, 20000ms));
    if (c.put) {
      EXPECT_TRUE(fs::exists(target) && yorv::test::read_file(target) == *c.put) << "the user's file went";
    } else {
      EXPECT_FALSE(fs::exists(target)) << "the removed download's file stayed";
    }
    EXPECT_FALSE(get_download_view(*engine, id));
    EXPECT_FALSE(listed_on_disk(id));
    EXPECT_EQ(yorv::test::read_file(dir / "removals.json"), "[]");
  }
}
