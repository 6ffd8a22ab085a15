// The free names that new downloads get: one by one and as a list, the same names as the plain rule gives
// (free on disk and among the downloads of the table, numbered "stem (n)ext" from 1).

#include <set>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "file_moves.h"
#include "finish_ops.h"
#include "remove_ops.h"

using namespace yorv::engine;
using namespace yorv::engine::testing;

namespace {

// The plain rule, one candidate after the other against the whole table.
std::string plain_free_name(const std::vector<std::pair<fs::path, std::string>> &table,
                            const fs::path &folder, const std::string &wanted) {
  auto taken = [&](const std::string &n) {
    if (path_exists(folder / n))
      return true;
    for (const auto &[f, name] : table)
      if (name == n && same_path(f, folder))
        return true;
    return false;
  };
  if (!taken(wanted))
    return wanted;
  std::string stem = wanted, ext;
  if (auto dot = wanted.rfind('.'); dot != std::string::npos && dot != 0) {
    stem = wanted.substr(0, dot);
    ext = wanted.substr(dot);
  }
  for (uint64_t n = 1;; ++n) {
    std::string c = stem + " (" + std::to_string(n) + ")" + ext;
    if (!taken(c))
      return c;
  }
}

} // namespace

class AddNames : public EngineFixture {};

TEST_F(AddNames, OneByOneAndAsAListGiveThePlainRulesNames) {
  struct Request {
    std::string name;
    bool folder_with_slash;
  };
  std::vector<Request> requests = {
      {"a.zip", false},      {"a.zip", false},      {"b.zip", false},     {"noext", false},
      {"noext", true},       {".hidden", false},    {"a (1).zip", false}, {"x.tar.gz", false},
      {"x.tar.gz", false},   {"a.zip", true},       {"fresh.bin", false}, {"report (7).pdf", false},
      {"report.pdf", false}, {"report.pdf", false},
  };
  // Enough of one name that a list reads the folder at once.
  for (int i = 0; i < 400; ++i)
    requests.push_back({"download", i % 7 == 0});
  struct Mode {
    const char *name;
    bool as_list;
  };
  for (const Mode mode : {Mode{"one by one", false}, Mode{"as a list", true}}) {
    const fs::path folder = dir / (std::string("names-") + (mode.as_list ? "list" : "single"));
    fs::create_directories(folder);
    for (const char *on_disk : {"a.zip", "a (2).zip", "noext", ".hidden", "download (3)", "report (1).pdf"})
      yorv::test::write_file(folder / on_disk, "x");
    std::vector<std::pair<fs::path, std::string>> table;
    struct Listed {
      std::string name;
      DownloadStatus status;
      fs::path folder;
    };
    const Listed listed[] = {
        {"a (1).zip", DownloadStatus::Completed, folder},
        {"b.zip", DownloadStatus::Paused, folder.string() + "/"},
        {"report.pdf", DownloadStatus::Failed, folder / "."},
        {"download (1)", DownloadStatus::Queued, folder},
        {"download", DownloadStatus::Paused, dir / "elsewhere"},
    };
    for (const auto &l : listed) {
      DownloadRecord r;
      r.file_name = l.name;
      r.status = l.status;
      r.save_dir = l.folder;
      insert(r);
      table.emplace_back(l.folder, l.name);
    }
    std::vector<std::string> want;
    for (const auto &q : requests) {
      const fs::path f = q.folder_with_slash ? fs::path(folder.string() + "/") : folder;
      want.push_back(plain_free_name(table, f, q.name));
      table.emplace_back(f, want.back());
    }
    std::vector<NewDownloadRequest> reqs;
    for (const auto &q : requests) {
      NewDownloadRequest r;
      r.url = "http://127.0.0.1:9/" + q.name;
      r.file_name = q.name;
      r.folder = q.folder_with_slash ? fs::path(folder.string() + "/") : folder;
      r.start = false;
      reqs.push_back(std::move(r));
    }
    std::vector<std::string> got;
    if (mode.as_list) {
      for (const auto &id : add_download_list(engine, reqs)) {
        ASSERT_TRUE(id) << mode.name;
        got.push_back(record(*id).file_name);
      }
    } else {
      for (auto &r : reqs)
        got.push_back(record(add_downloads(engine, r)).file_name);
    }
    EXPECT_EQ(got, want) << mode.name;
    EXPECT_EQ(got[0], "a (3).zip") << mode.name;
    EXPECT_EQ(got[2], "b (1).zip") << mode.name;
    EXPECT_EQ(got[6], "a (1) (1).zip") << mode.name;
    EXPECT_EQ(got[12], "report (2).pdf") << mode.name;
  }
}

// Many adds of one name one by one, while downloads go, get renamed and files come and go on disk: each add
// gets the plain rule's name for the table and the disk as they are then.
TEST_F(AddNames, ManyAddsOfOneNameKeepThePlainRulesNames) {
  const fs::path folder = dir / "same";
  fs::create_directories(folder);
  yorv::test::write_file(folder / "report (4).pdf", "another file");
  // The table's names, and those a removal holds until its clean-up ends.
  auto table_now = [&] {
    std::vector<std::pair<fs::path, std::string>> t;
    StateLock lock(engine->state_mutex);
    for (const auto &[id, e] : engine->state.table)
      t.emplace_back(e.record.save_dir, e.record.file_name);
    for (const auto &[cleanup, records] : engine->state.pending_cleanups)
      for (const auto &r : records)
        t.emplace_back(r.save_dir, r.file_name);
    return t;
  };
  std::vector<uint64_t> ids;
  std::vector<std::string> names;
  for (int i = 0; i < 600; ++i) {
    SCOPED_TRACE(i);
    if (i == 100)
      yorv::test::write_file(folder / "report (120).pdf", "another file"); // ahead of the adds
    if (i == 140)
      remove_download(engine, ids[10], false); // "report (11).pdf" is held until the clean-up ends
    if (i == 150) {                            // then free again
      ASSERT_TRUE(wait_until([&] {
        engine_tick(engine);
        return !removed_names_held(*engine);
      }));
    }
    if (i == 200)
      fs::remove(folder / "report (4).pdf"); // free on disk now
    if (i == 250) {
      ASSERT_TRUE(rename_unfinished_download(*engine, ids[30], folder, "renamed.pdf"));
    }
    if (i == 300)
      yorv::test::write_file(folder / "report (31).pdf", "another file"); // where the renamed one was
    NewDownloadRequest r;
    r.url = "http://127.0.0.1:9/get?id=" + std::to_string(i);
    r.file_name = "report.pdf";
    r.folder = folder;
    r.start = false;
    const std::string want = plain_free_name(table_now(), folder, "report.pdf");
    ids.push_back(add_downloads(engine, r));
    names.push_back(record(ids.back()).file_name);
    ASSERT_EQ(names.back(), want);
  }
  EXPECT_EQ(names[0], "report.pdf");
  EXPECT_EQ(names[1], "report (1).pdf");
  EXPECT_EQ(names[4], "report (5).pdf"); // "report (4).pdf" lies on disk
  EXPECT_EQ(names[150], "report (11).pdf");
  EXPECT_EQ(names[200], "report (4).pdf");
  EXPECT_EQ(names[119], "report (121).pdf");
}

// A list skips the addresses already in the table and those named twice in it, and says how far it is.
TEST_F(AddNames, AListSkipsKnownAddressesAndReportsProgress) {
  NewDownloadRequest known;
  known.url = "http://127.0.0.1:9/known.bin";
  known.start = false;
  add_downloads(engine, known);
  std::vector<NewDownloadRequest> reqs;
  for (int i = 0; i < 9000; ++i) {
    NewDownloadRequest r;
    r.url = i % 3 == 0 ? std::string("http://127.0.0.1:9/known.bin")
                       : "http://127.0.0.1:9/f" + std::to_string(i % 4500) + ".bin";
    r.start = false;
    reqs.push_back(std::move(r));
  }
  std::vector<std::pair<size_t, size_t>> steps;
  auto ids = add_download_list(engine, reqs, true,
                               [&](size_t done, size_t total) { steps.emplace_back(done, total); });
  size_t added = 0;
  std::set<std::string> urls;
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i]) {
      ++added;
      EXPECT_TRUE(urls.insert(record(*ids[i]).url).second) << reqs[i].url;
      EXPECT_EQ(record(*ids[i]).status, DownloadStatus::Paused);
    }
  // f0..f4499, each once: the ones with i % 3 != 0 among i < 4500 and their twins above.
  std::set<std::string> expected;
  for (int i = 0; i < 9000; ++i)
    if (i % 3 != 0)
      expected.insert("http://127.0.0.1:9/f" + std::to_string(i % 4500) + ".bin");
  EXPECT_EQ(added, expected.size());
  EXPECT_EQ(urls, expected);
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back(), std::make_pair(size_t(9000), size_t(9000)));
  for (size_t i = 1; i < steps.size(); ++i)
    EXPECT_LT(steps[i - 1].first, steps[i].first);
}
