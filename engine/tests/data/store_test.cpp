/*
 * Exercises the download list store on real files: saving, loading, backing up and restoring, with
 * damage, full disks, lost keys and killed processes in between. The tests build records with
 * sample_list, take the expected bytes from list_text, and compare the folder before and after a
 * call with snapshot. The rules checked hang together: loading only reads and reports, saving
 * turns the earlier primary into the backup, and an explicit restore brings the backup back. A
 * damaged primary goes to a separate copy and does not reach the backup. The tests with secrets
 * also depend on the key file, which lies outside the data folder.
 */
#include "store.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "atomic_file.h"
#include "crypto_dpapi.h"

#include "private_home.h"
#include "record_writer.h"
#include "small_disk.h"
#include "test_support.h"

using namespace yorv::engine;
namespace fs = std::filesystem;

namespace {

using yorv::test::read_file;
using yorv::test::TempDir;
using yorv::test::write_file;

// The result depends only on the arguments, so a test can call this again with the same values to
// get the expected list instead of keeping a copy. Ids run from first_id, while the other varying
// fields follow the index.
std::vector<DownloadRecord> sample_list(std::size_t count, std::uint64_t first_id, bool secrets = false) {
  std::vector<DownloadRecord> list;
  for (std::size_t i = 0; i < count; ++i) {
    DownloadRecord r;
    r.id = first_id + i;
    r.url = "https://files" + std::to_string(i % 7) + ".test/path/file-" + std::to_string(r.id) + ".zip";
    // Indexes 0, 3, 6 and so on get a name with a space and Arabic letters, so that even a
    // one-record list takes non-ASCII text through the file.
    r.file_name = "file-" + std::to_string(r.id) + (i % 3 ? ".zip" : " ملف.zip");
    r.save_dir = "/home/user/Downloads/Compressed";
    r.kind = DownloadKind::Http;
    r.total_size = 1000000 + i;
    r.resumable = true;
    // The values are start, position and end. The three parts hold 1000, 10000 and 0 bytes so far,
    // which is the 11000 set as downloaded below, and the last end equals total_size. Loading
    // checks segments, so numbers that disagree would be repaired and the record would not come
    // back equal.
    r.segments = {{0, 1000, 250000}, {250000, 260000, 500000}, {500000, 500000, 1000000 + i}};
    r.downloaded = 11000;
    r.status = i % 2 ? DownloadStatus::Paused : DownloadStatus::Completed;
    r.connections = 8;
    r.category = "Compressed";
    r.added_at = DateTime(std::chrono::seconds(1767225600 + static_cast<long>(i)));
    // The line break has to be escaped in the stored text and come back unchanged.
    r.description = "note " + std::to_string(i) + "\nsecond line";
    r.headers.referer = "https://page.test/" + std::to_string(i);
    r.headers.extra = {{"Accept", "*/*"}};
    // Off by default, because sealing secrets brings in the key file, which the plain tests do not
    // need.
    if (secrets) {
      r.headers.cookies = "session=COOKIE-SECRET-" + std::to_string(i);
      r.headers.auth = std::make_pair("user" + std::to_string(i), "PASSWORD-SECRET-" + std::to_string(i));
    }
    list.push_back(std::move(r));
  }
  return list;
}

// Uses EXPECT because ASSERT can only stand in a function that returns void. On failure the test
// is marked failed and goes on with an empty string.
std::string list_text(const std::vector<DownloadRecord> &list) {
  auto text = download_list_text(list);
  EXPECT_TRUE(text);
  return text ? *text : std::string();
}

// What the folder holds, file name to contents.
std::map<std::string, std::string> snapshot(const fs::path &dir) {
  // A sorted map makes two snapshots comparable with ==, whatever order the directory is listed
  // in. An added, removed or changed file makes them differ. Subfolders are not entered.
  std::map<std::string, std::string> files;
  for (auto &e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = read_file(e.path());
  return files;
}

// The names the store itself derives from the primary path, spelled out here so that a change of
// naming shows up as a failure. Building this creates nothing on disk.
struct Paths {
  fs::path primary, backup, corrupt;
  explicit Paths(const fs::path &dir)
      : primary(dir / "downloads.json"), backup(dir / "downloads.json.bak"),
        corrupt(dir / "downloads.json.corrupt") {}
};

} // namespace

TEST(Store, MissingEmptyAndFirstSave) {
  TempDir dir;
  Paths p(dir.path);
  auto list = load_download_list(p.primary);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  // A missing folder on the way counts as missing too.
  auto nested = load_download_list(dir.path / "no" / "such" / "downloads.json");
  ASSERT_TRUE(nested);
  EXPECT_TRUE(nested->empty());

  ASSERT_TRUE(save_download_list(p.primary, sample_list(2, 1)));
  // Only the primary exists after a first save: there was no earlier list to put in a backup.
  EXPECT_EQ(snapshot(dir.path).size(), 1u);
  EXPECT_EQ(read_file(p.primary), list_text(sample_list(2, 1)));

  write_file(p.primary, " \n[]\n ");
  list = load_download_list(p.primary);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
}

TEST(Store, LoadRepairsSegmentsAndIds) {
  TempDir dir;
  Paths p(dir.path);
  auto records = sample_list(3, 1);
  // The ids are now 1, 2, 1. The first holder keeps its id and the later duplicate gets a new one,
  // here 3.
  records[2].id = 1;
  records[1].segments[1].pos = 100; // before its start
  write_file(p.primary, list_text(records));
  auto list = load_download_list(p.primary);
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)[0].id, 1u);
  EXPECT_EQ((*list)[2].id, 3u);
  // One impossible segment costs the record its whole segment list, and downloaded falls from
  // 11000 to 0 with it, since the count has no segments left to stand on. The neighbouring record
  // keeps its segments.
  EXPECT_TRUE((*list)[1].segments.empty());
  EXPECT_EQ((*list)[1].downloaded, 0u);
  EXPECT_EQ((*list)[0].segments, records[0].segments);
}

// Instants outside the kept range cost that value alone, never the list or its backup: written by this
// program (a server's date, a clock far off) or found in a file.
TEST(Store, InstantsOutOfRangeCostOnlyTheirValue) {
  using std::chrono::nanoseconds;
  {
    TempDir dir;
    Paths p(dir.path);
    auto records = sample_list(2, 1);
    // These are the ends of a 64-bit nanosecond count, which lie beyond the kept range. An
    // optional instant out there is dropped, while added_at, which a record must have, is moved to
    // the nearest limit.
    records[0].server_time = DateTime(nanoseconds(std::numeric_limits<std::int64_t>::max()));
    records[0].finished_at = DateTime(nanoseconds(std::numeric_limits<std::int64_t>::min()));
    records[1].added_at = DateTime(nanoseconds(std::numeric_limits<std::int64_t>::max()));
    // The limit itself still belongs to the range, so this value must survive unchanged.
    records[1].last_try = timestamp_max;
    ASSERT_TRUE(save_download_list(p.primary, records));
    // The second save writes the first one's list into the backup, so the loop below has both
    // files to check.
    ASSERT_TRUE(save_download_list(p.primary, records));
    for (const fs::path &file : {p.primary, p.backup}) {
      auto list = read_download_list_file(file);
      ASSERT_TRUE(list) << file << ": " << list.error().message;
      ASSERT_EQ(list->size(), 2u);
      EXPECT_FALSE((*list)[0].server_time);
      EXPECT_FALSE((*list)[0].finished_at);
      EXPECT_EQ((*list)[0].added_at, records[0].added_at);
      EXPECT_EQ((*list)[1].added_at, timestamp_max);
      EXPECT_EQ((*list)[1].last_try, timestamp_max);
    }
    EXPECT_TRUE(load_download_list(p.primary));
  }
  const std::string good = list_text(sample_list(1, 1));
  const DateTime kept_added = sample_list(1, 1)[0].added_at;
  struct Case {
    const char *key;
    const char *text;
    bool loads;
    // The added_at expected after loading; empty only where the load fails. Offsets are applied
    // before the range check: 2261-12-31 23:30 at -01:00 is 00:30 UTC on 2262-01-01, past the
    // upper limit, and 1678-01-01 00:30 at +01:00 is 23:30 UTC on 1677-12-31, before the lower
    // one. The leap second 23:59:60 also lands past the end.
    std::optional<DateTime> added_at;
  } cases[] = {
      {"added_at", "2262-01-01T00:00:00Z", true, timestamp_max},
      {"added_at", "1600-01-01T00:00:00Z", true, timestamp_min},
      {"added_at", "2261-12-31T23:30:00-01:00", true, timestamp_max},
      {"finished_at", "2261-12-31T23:59:60Z", true, kept_added},
      {"last_try", "1678-01-01T00:30:00+01:00", true, kept_added},
      {"server_time", "9999-12-31T23:59:59Z", true, kept_added},
      {"server_time", "2024-13-01T00:00:00Z", false, std::nullopt}, // a month 13 is damage, not a far date
  };
  for (const auto &c : cases) {
    TempDir dir;
    Paths p(dir.path);
    std::string text = good;
    const std::string key = std::string("\"") + c.key + "\": ";
    const std::size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << c.key;
    // The old value, null or a string, is taken to run up to the comma at the line's end. This
    // works only for a key that is not the last of its object.
    const std::size_t end = text.find(",\n", at);
    text.replace(at, end - at, key + "\"" + c.text + "\"");
    write_file(p.primary, text);
    auto list = load_download_list(p.primary);
    ASSERT_EQ(bool(list), c.loads) << c.key << " " << c.text;
    if (!list)
      continue;
    ASSERT_EQ(list->size(), 1u);
    const DownloadRecord &r = (*list)[0];
    // Reading the optional is fine here, because the case without a value does not load and has
    // already left the loop body.
    EXPECT_EQ(r.added_at, *c.added_at) << c.text;
    // The sample sets none of these three, so they are empty both when a case does not touch them
    // and when its far date was dropped.
    EXPECT_FALSE(r.finished_at) << c.text;
    EXPECT_FALSE(r.last_try) << c.text;
    EXPECT_FALSE(r.server_time) << c.text;
    EXPECT_EQ(r.url, sample_list(1, 1)[0].url);
  }
}

TEST(Store, DamagedPrimaryLeadsToRecovery) {
  const std::string valid = list_text(sample_list(2, 1));
  // The byte order mark case holds an otherwise valid empty list, so the mark alone counts as
  // damage. The UTF-8 case puts two bytes that cannot occur in UTF-8 into a valid text.
  struct Case {
    const char *name;
    std::string primary;
    std::optional<std::string> backup; // nothing: no backup file
    bool backup_valid;
  } cases[] = {
      {"empty file, valid backup", "", valid, true},
      {"byte order mark", "\xEF\xBB\xBF[]", valid, true},
      {"invalid UTF-8", valid.substr(0, 40) + "\xff\xfe" + valid.substr(40), valid, true},
      {"truncated, no backup", valid.substr(0, valid.size() / 2), std::nullopt, false},
      {"garbage, damaged backup", "not json", "[{]", false},
  };
  for (const auto &c : cases) {
    TempDir dir;
    Paths p(dir.path);
    write_file(p.primary, c.primary);
    if (c.backup)
      write_file(p.backup, *c.backup);
    const auto before = snapshot(dir.path);
    auto list = load_download_list(p.primary);
    ASSERT_FALSE(list) << c.name;
    // A damaged file must give the recovery form of the error, which carries the paths and the
    // backup's state, not a plain read error.
    ASSERT_TRUE(list.error().recovery) << c.name << ": " << list.error().message();
    const DownloadStoreRecoveryError &rec = *list.error().recovery;
    EXPECT_EQ(rec.primary_path, p.primary);
    EXPECT_EQ(rec.backup_path, p.backup);
    EXPECT_EQ(rec.corrupt_path, p.corrupt);
    EXPECT_EQ(rec.backup_valid, c.backup_valid) << c.name;
    // The reason for a bad backup is present exactly when the backup is not valid, which is what
    // lets the message below read it without a check.
    EXPECT_EQ(rec.backup_error.has_value(), !c.backup_valid) << c.name;
    EXPECT_EQ(list.error().message(), rec.text());
    if (c.backup_valid) {
      EXPECT_EQ(rec.text(), "could not load " + p.primary.string() + ": " + rec.primary_error +
                                "; a valid backup is available at " + p.backup.string() +
                                "; explicitly restore it with store::restore_downloads_backup");
    } else {
      EXPECT_EQ(rec.text(), "could not load " + p.primary.string() + ": " + rec.primary_error + "; backup " +
                                p.backup.string() + " is not valid: " + *rec.backup_error);
    }
    if (!c.backup) {
      // An absent backup is reported like an unusable one, with the system's text as the reason.
      EXPECT_EQ(*rec.backup_error, "No such file or directory");
    }
    EXPECT_EQ(snapshot(dir.path), before) << "loading changed a file: " << c.name;
  }
}

// A missing list beside a backup that holds downloads is asked about, never started empty (two saves later
// the backup would hold the empty list); an empty or unusable backup is a first start.
TEST(Store, MissingPrimaryWithABackupLeadsToRecovery) {
  const std::string valid = list_text(sample_list(2, 1));
  struct Case {
    const char *name;
    std::optional<std::string> backup;
    // Whether the load must stop with a recovery error instead of giving an empty list.
    bool asked;
  } cases[] = {
      {"valid backup", valid, true},
      {"backup of an empty list", "[]", false},
      {"damaged backup", "[{]", false},
      {"no backup", std::nullopt, false},
  };
  for (const auto &c : cases) {
    TempDir dir;
    Paths p(dir.path);
    if (c.backup)
      write_file(p.backup, *c.backup);
    // The comparison after the load also proves that a first start creates no primary by itself.
    const auto before = snapshot(dir.path);
    auto list = load_download_list(p.primary);
    EXPECT_EQ(snapshot(dir.path), before) << "loading changed a file: " << c.name;
    if (!c.asked) {
      ASSERT_TRUE(list) << c.name << ": " << list.error().message();
      EXPECT_TRUE(list->empty());
      continue;
    }
    ASSERT_FALSE(list) << c.name;
    ASSERT_TRUE(list.error().recovery) << c.name;
    const DownloadStoreRecoveryError &rec = *list.error().recovery;
    // Tells an absent primary from a damaged one, as both arrive as the same kind of error.
    EXPECT_TRUE(rec.primary_missing);
    EXPECT_TRUE(rec.backup_valid);
    EXPECT_FALSE(rec.backup_error);
    EXPECT_EQ(rec.primary_error, "No such file or directory");
    EXPECT_EQ(rec.backup_path, p.backup);
    // The restore brings the backup's list back without a damaged copy.
    auto restored = restore_downloads_backup(p.primary);
    ASSERT_TRUE(restored) << restored.error().message;
    EXPECT_EQ(restored->size(), 2u);
    // The bytes match because the backup was itself written in the store's own form; a restore
    // writes the list anew, as the Restore test shows with an oddly spaced backup.
    EXPECT_EQ(read_file(p.primary), valid);
    EXPECT_FALSE(fs::exists(p.corrupt));
    auto again = load_download_list(p.primary);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), 2u);
  }
}

// Pins the exact wording of both text forms. With no backup_error the message ends at "is not
// valid", without the colon and reason that the damaged cases above have. The debug form writes an
// empty optional as None.
TEST(Store, RecoveryErrorForms) {
  DownloadStoreRecoveryError e{"/d/downloads.json",
                               "/d/downloads.json.bak",
                               "/d/downloads.json.corrupt",
                               "EOF while parsing a value at line 1 column 0",
                               false,
                               std::nullopt};
  EXPECT_EQ(e.text(),
            "could not load /d/downloads.json: EOF while parsing a value at line 1 column 0; backup "
            "/d/downloads.json.bak is not valid");
  EXPECT_EQ(
      e.debug_text(),
      "DownloadStoreRecoveryError { primary_path: \"/d/downloads.json\", backup_path: "
      "\"/d/downloads.json.bak\", corrupt_path: \"/d/downloads.json.corrupt\", primary_error: \"EOF while "
      "parsing a value at line 1 column 0\", backup_valid: false, backup_error: None }");
}

TEST(Store, UnreadablePrimaryIsAReadError) {
  TempDir dir;
  Paths p(dir.path);
  // A directory in the file's place cannot be read at all. That says nothing about damage to a
  // list, so the error must not offer recovery.
  fs::create_directory(p.primary);
  auto list = load_download_list(p.primary);
  ASSERT_FALSE(list);
  EXPECT_FALSE(list.error().recovery);
  EXPECT_EQ(list.error().message(), "could not read " + p.primary.string() + ": Is a directory");
}

TEST(Store, SavesKeepTheBackup) {
  TempDir dir;
  Paths p(dir.path);
  const auto first = sample_list(2, 1), second = sample_list(3, 10), third = sample_list(1, 20);
  ASSERT_TRUE(save_download_list(p.primary, first));
  ASSERT_TRUE(save_download_list(p.primary, second));
  // The backup trails the primary by one save: after first, second and third it has held nothing,
  // first and then second.
  EXPECT_EQ(read_file(p.backup), list_text(first));
  ASSERT_TRUE(save_download_list(p.primary, third));
  EXPECT_EQ(read_file(p.backup), list_text(second));
  EXPECT_EQ(read_file(p.primary), list_text(third));
  // The backup is a fresh writing of what was read: unknown keys are gone.
  std::string with_unknown = list_text(third);
  // Puts an extra key in front of the first record's id. The text stays valid JSON, so the save
  // below still accepts it as the earlier list.
  with_unknown.insert(with_unknown.find("\"id\""), "\"later_key\": [1, 2],\n    ");
  write_file(p.primary, with_unknown);
  ASSERT_TRUE(save_download_list(p.primary, first));
  EXPECT_EQ(read_file(p.backup), list_text(third));
  // Compares the names left after four saves: no temporary file and no damaged copy may remain.
  EXPECT_EQ((std::set<std::string>{"downloads.json", "downloads.json.bak"}), [&] {
    std::set<std::string> names;
    for (auto &[name, _] : snapshot(dir.path))
      names.insert(name);
    return names;
  }());
}

TEST(Store, SaveSetsADamagedPrimaryAsideOnce) {
  TempDir dir;
  Paths p(dir.path);
  write_file(p.primary, "[{\"id\": 1,");
  write_file(p.backup, list_text(sample_list(1, 1)));
  ASSERT_TRUE(save_download_list(p.primary, sample_list(2, 5)));
  EXPECT_EQ(read_file(p.corrupt), "[{\"id\": 1,");
  // The broken primary must not be turned into the backup, or the last good list would be lost.
  EXPECT_EQ(read_file(p.backup), list_text(sample_list(1, 1)));
  EXPECT_EQ(read_file(p.primary), list_text(sample_list(2, 5)));

  // A later damaged primary leaves the first damaged copy alone.
  write_file(p.primary, "second damage");
  // The save goes through although the damaged copy's name is taken, and the second damaged text
  // is not kept. A restore in the same position refuses instead.
  ASSERT_TRUE(save_download_list(p.primary, sample_list(1, 9)));
  EXPECT_EQ(read_file(p.corrupt), "[{\"id\": 1,");
  EXPECT_EQ(read_file(p.primary), list_text(sample_list(1, 9)));
}

TEST(Store, FailedSaveChangesNothing) {
  TempDir dir;
  Paths p(dir.path);
  ASSERT_TRUE(save_download_list(p.primary, sample_list(1, 1)));
  auto bad = sample_list(1, 2);
  // The byte 0xff cannot stand in UTF-8, so this record has no stored form and the save fails
  // while the files are still as they were.
  bad[0].save_dir = std::string("/d/\xff");
  const auto before = snapshot(dir.path);
  auto st = save_download_list(p.primary, bad);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "path contains invalid UTF-8 characters");
  EXPECT_EQ(snapshot(dir.path), before);
  // A backup that cannot be written stops the save before the primary.
  fs::create_directories(p.backup / "blocked");
  st = save_download_list(p.primary, sample_list(3, 3));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "could not atomically replace " + p.backup.string());
  EXPECT_EQ(read_file(p.primary), before.at("downloads.json"));
}

// A save that meets a full disk fails, leaves no temporary file to keep the disk full, and the list and its
// backup keep their bytes; once there is room again the next save goes through.
TEST(Store, SaveOnAFullDiskLeavesNothingBehind) {
  TempDir dir;
  const fs::path mnt = dir.path / "disk";
  // The steps report through the returned text instead of assertions, and the whole account is
  // compared at once at the end. An empty result means the small disk could not be set up, and the
  // test is skipped.
  auto got = yorv::test::on_small_disk(mnt, 1024, [&]() -> std::string {
    Paths p(mnt);
    // Two saves, so that both a primary and a backup exist before the disk fills.
    if (!save_download_list(p.primary, sample_list(2, 1)) ||
        !save_download_list(p.primary, sample_list(3, 1)))
      return "first saves failed";
    const auto before = snapshot(mnt);
    yorv::test::fill_disk(mnt / "filler");
    std::string out;
    auto st = save_download_list(p.primary, sample_list(200, 1));
    std::string message = st ? std::string() : st.error().message;
    // The temporary file's name carries the process id, which changes from run to run, so it is
    // replaced by a fixed word before comparing.
    if (auto at = message.find(std::to_string(::getpid())); at != std::string::npos)
      message.replace(at, std::to_string(::getpid()).size(), "<pid>");
    out += st ? "saved\n" : "failed: " + message + "\n";
    auto after = snapshot(mnt);
    // The filler was made after the first snapshot and would otherwise be reported as left behind.
    after.erase("filler");
    for (const auto &[name, bytes] : after)
      if (!before.count(name))
        out += "left: " + name + "\n";
    out += read_file(p.primary) == before.at("downloads.json") ? "primary kept\n" : "primary changed\n";
    out += read_download_list_file(p.backup) ? "backup valid\n" : "backup invalid\n";
    fs::remove(mnt / "filler");
    out += save_download_list(p.primary, sample_list(200, 1)) ? "saved later\n" : "failed later\n";
    return out;
  });
  if (!got)
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK("no private mount namespace here");
  EXPECT_EQ(*got, "failed: could not write " + (mnt / "downloads.json.tmp.<pid>").string() +
                      ": No space left on device\nprimary kept\nbackup valid\nsaved later\n");
}

// Cookies and logins sealed with a key that is now missing or damaged are kept as stored through loads and
// saves (never written back as null), and open again once the key is back.
TEST(Store, SecretsThatCannotBeOpenedAreKeptAsStored) {
  TempDir dir;
  yorv::test::EnvGuard env;
  // The key's place follows this variable. Pointing it elsewhere later hides the key, and setting
  // it back makes the key available again.
  env.set("XDG_CONFIG_HOME", (dir.path / "config").string());
  // The data folder does not exist yet, so the first save has to create it.
  Paths p(dir.path / "data");
  const auto records = sample_list(3, 1, true);
  ASSERT_TRUE(save_download_list(p.primary, records));
  const std::string stored = read_file(p.primary);
  // Collects the sealed strings in file order, quotes included, so that they can be compared byte
  // for byte.
  auto sealed_texts = [](const std::string &text) {
    std::vector<std::string> out;
    for (auto at = text.find("\"dpapi:"); at != std::string::npos; at = text.find("\"dpapi:", at + 1))
      out.push_back(text.substr(at, text.find('"', at + 1) - at + 1));
    return out;
  };
  // Three records with one sealed cookie text and one sealed password each make 6. The user name
  // is stored in clear, which is why it can still be read below without the key.
  ASSERT_EQ(sealed_texts(stored).size(), 6u);
  // The second round loads the file the first one saved, so the sealed texts have to survive both
  // kinds of trouble in a row.
  for (const char *trouble : {"missing", "damaged"}) {
    SCOPED_TRACE(trouble);
    const fs::path config = dir.path / trouble;
    env.set("XDG_CONFIG_HOME", config.string());
    if (std::string(trouble) == "damaged")
      write_file(secret_key_path(), "short");
    auto list = load_download_list(p.primary);
    // A lost key must not make the list unloadable: the plain fields stay empty and the sealed
    // text is carried beside them.
    ASSERT_TRUE(list) << list.error().message();
    EXPECT_FALSE((*list)[0].headers.cookies);
    EXPECT_FALSE((*list)[0].headers.auth);
    ASSERT_TRUE((*list)[0].headers.sealed_cookies);
    ASSERT_TRUE((*list)[0].headers.sealed_auth);
    EXPECT_EQ((*list)[0].headers.sealed_auth->first, "user0");
    // A download added meanwhile has its own plain cookies.
    DownloadRecord added = sample_list(1, 9, true)[0];
    added.headers.cookies = "fresh=1";
    list->push_back(added);
    ASSERT_TRUE(save_download_list(p.primary, *list));
    ASSERT_TRUE(save_download_list(p.primary, *list));
    auto kept = sealed_texts(read_file(p.primary));
    // The added record comes after the first three, so its own sealed texts are cut off here.
    // Taking the smaller size keeps resize from padding with empty strings if some were lost.
    kept.resize(std::min<std::size_t>(kept.size(), 6));
    // Equal bytes mean the old texts were passed through and not sealed again with another key.
    EXPECT_EQ(kept, sealed_texts(stored));
    EXPECT_EQ(read_file(p.primary).find("COOKIE-SECRET"), std::string::npos);
  }
  env.set("XDG_CONFIG_HOME", (dir.path / "config").string());
  auto back = load_download_list(p.primary);
  ASSERT_TRUE(back);
  // Goes by the original count, since the loaded list also holds the records added in the two
  // rounds.
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ((*back)[i].headers.cookies, records[i].headers.cookies);
    EXPECT_EQ((*back)[i].headers.auth, records[i].headers.auth);
    EXPECT_FALSE((*back)[i].headers.sealed_cookies);
  }
  (void)take_secret_key_notice();
}

// The separate blocks each start from a fresh folder and cover the refusals first, then the two
// restores that succeed.
TEST(Store, Restore) {
  const std::string backup_text = list_text(sample_list(2, 1));
  const std::string damaged = "[{\"id\": 1, \"url\": tru";
  // Valid primary: refused, nothing changes.
  {
    TempDir dir;
    Paths p(dir.path);
    write_file(p.primary, list_text(sample_list(1, 7)));
    write_file(p.backup, backup_text);
    const auto before = snapshot(dir.path);
    auto r = restore_downloads_backup(p.primary);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "primary download list " + p.primary.string() + " is valid; refusing to replace it");
    EXPECT_EQ(snapshot(dir.path), before);
  }
  // Damaged primary with a damaged copy already there: refused, nothing changes.
  {
    TempDir dir;
    Paths p(dir.path);
    write_file(p.primary, damaged);
    write_file(p.backup, backup_text);
    write_file(p.corrupt, "older damage");
    const auto before = snapshot(dir.path);
    auto r = restore_downloads_backup(p.primary);
    ASSERT_FALSE(r);
    // An older damaged copy is not overwritten. The restore stops before it touches the primary,
    // whose bytes would otherwise be lost.
    EXPECT_EQ(r.error().message,
              "could not preserve the damaged primary as " + p.corrupt.string() + ": File exists");
    EXPECT_EQ(snapshot(dir.path), before);
  }
  // Invalid or missing backup.
  {
    TempDir dir;
    Paths p(dir.path);
    write_file(p.primary, damaged);
    auto r = restore_downloads_backup(p.primary);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "backup " + p.backup.string() + " is not valid: No such file or directory");
    write_file(p.backup, "[1]");
    r = restore_downloads_backup(p.primary);
    ASSERT_FALSE(r);
    // "[1]" is sound JSON whose element is not a record. Only the start of the message is
    // compared, which leaves the parser's further detail open.
    EXPECT_EQ(r.error().message.rfind("backup " + p.backup.string() + " is not valid: invalid type", 0), 0u);
    // The backup is checked before the damaged primary is set aside, so a hopeless restore leaves
    // no copy behind to block the next one.
    EXPECT_FALSE(fs::exists(p.corrupt));
  }
  // Missing primary: no damaged copy, the backup's records become the primary.
  {
    TempDir dir;
    Paths p(dir.path);
    write_file(p.backup, backup_text);
    auto r = restore_downloads_backup(p.primary);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, sample_list(2, 1));
    EXPECT_FALSE(fs::exists(p.corrupt));
    EXPECT_EQ(read_file(p.primary), backup_text);
  }
  // Damaged primary: kept byte for byte, then replaced; the backup stays as it was.
  {
    TempDir dir;
    Paths p(dir.path);
    write_file(p.primary, damaged);
    // The odd spacing tells a rewrite from a copy: the primary becomes "[]", while the backup
    // keeps these very bytes.
    const std::string odd_backup = " [ ]\n";
    write_file(p.backup, odd_backup);
    auto r = restore_downloads_backup(p.primary);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(r->empty());
    EXPECT_EQ(read_file(p.corrupt), damaged);
    EXPECT_EQ(read_file(p.primary), "[]");
    EXPECT_EQ(read_file(p.backup), odd_backup);
    struct stat st {};
    ASSERT_EQ(::stat(p.corrupt.c_str(), &st), 0);
    // The damaged copy may still hold private data, so only the owner may read or write it. The
    // mask leaves out the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto loaded = load_download_list(p.primary);
    ASSERT_TRUE(loaded);
  }
}

// Every truncation and every single-bit flip of a valid list ends in a list or a recovery error, and the
// recovery path with its backup then gives the backup's list.
TEST(Store, TruncatedAndBitFlippedFiles) {
  TempDir dir;
  Paths p(dir.path);
  const auto good = sample_list(3, 1);
  const std::string text = list_text(good);
  write_file(p.backup, text);
  // A fixed seed repeats the same flips on each run, so a failure can be reproduced.
  std::mt19937 rng(7);
  std::size_t recoveries = 0, lists = 0;
  // Writes the bytes as primary and counts how the load ends. A failed ASSERT leaves only this
  // lambda, so the loops go on with the next input.
  auto check = [&](const std::string &bytes) {
    write_file(p.primary, bytes);
    auto list = load_download_list(p.primary);
    if (list) {
      ++lists;
      return;
    }
    ASSERT_TRUE(list.error().recovery) << list.error().message();
    EXPECT_TRUE(list.error().recovery->backup_valid);
    ++recoveries;
  };
  // Starts at 0, the empty file, and stops one byte short of the full text, so the closing bracket
  // is missing in each cut.
  for (std::size_t cut = 0; cut < text.size(); ++cut)
    check(text.substr(0, cut));
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string flipped = text;
    // Flips one randomly picked bit in each byte, giving one changed file per byte.
    flipped[i] = static_cast<char>(flipped[i] ^ (1 << std::uniform_int_distribution<int>(0, 7)(rng)));
    check(flipped);
  }
  // With N bytes of text the cuts alone give N recoveries, so going above N needs at least one
  // flip that was noticed as damage. A flip inside a string, such as one letter of a URL, can
  // still load as a list, which the next check counts on.
  EXPECT_GT(recoveries, text.size());
  EXPECT_GT(lists, 0u);

  write_file(p.primary, text.substr(0, text.size() / 3));
  ASSERT_TRUE(restore_downloads_backup(p.primary));
  auto list = load_download_list(p.primary);
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, good);
}

// Secrets never stand in clear in any file of the data folder, whatever path the files took.
TEST(Store, SecretsNeverInClearOnDisk) {
  TempDir dir;
  Paths p(dir.path);
  const auto secret_list = sample_list(3, 1, true);
  ASSERT_TRUE(save_download_list(p.primary, secret_list));
  ASSERT_TRUE(save_download_list(p.primary, secret_list)); // the backup now holds them too
  // Damage followed by a restore and another save takes the secrets through the other ways a file
  // gets written, and leaves a damaged copy in the folder as well.
  write_file(p.primary, "damaged");
  ASSERT_TRUE(restore_downloads_backup(p.primary));
  ASSERT_TRUE(save_download_list(p.primary, secret_list));
  // Stands for the temporary file of an interrupted save; the load below must work with it lying
  // there.
  write_file(atomic_temp_path(p.primary), "");
  auto files = snapshot(dir.path);
  EXPECT_GE(files.size(), 3u);
  for (const auto &[name, bytes] : files) {
    EXPECT_EQ(bytes.find("COOKIE-SECRET"), std::string::npos) << name;
    EXPECT_EQ(bytes.find("PASSWORD-SECRET"), std::string::npos) << name;
  }
  auto loaded = load_download_list(p.primary);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 3u);
  // The sealed secrets have to open again to the same plain values, or their absence from the
  // files would prove nothing.
  EXPECT_EQ(*loaded, secret_list);
  // The key is outside the data folder.
  EXPECT_FALSE(secret_key_path().string().starts_with(dir.path.string()));
  EXPECT_TRUE(fs::exists(secret_key_path()));
}

// A saving process killed at random moments leaves a list that loads as exactly the old or the new one.
TEST(Store, KilledSaverLeavesOldOrNewList) {
  TempDir dir;
  Paths p(dir.path);
  // The lists differ in length and share no id, so a mixture of the two could not pass for either.
  const auto a = sample_list(150, 1), b = sample_list(220, 1000);
  ASSERT_TRUE(save_download_list(p.primary, a));
  std::mt19937 rng(2026);
  int saw_a = 0, saw_b = 0;
  for (int round = 0; round < 120; ++round) {
    // The child says when each save has ended; the kill comes after the first, at a random moment, so
    // that a slow machine still kills in the middle of later saves and sees both lists.
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child saves without end, b first and then a in turn, and only the kill stops it. It
    // therefore never returns into the test framework.
    if (child == 0) {
      ::close(done[0]);
      for (int i = 0;; ++i) {
        (void)save_download_list(p.primary, i % 2 ? a : b);
        const char one = 1;
        (void)!::write(done[1], &one, 1);
      }
    }
    ::close(done[1]);
    char first = 0;
    // Waits for the child's first finished save. The parent has closed its own write end, so a
    // child that dies early gives a read of 0 and a failed check instead of a hang.
    ASSERT_EQ(::read(done[0], &first, 1), 1);
    ::usleep(std::uniform_int_distribution<int>(0, 15000)(rng));
    ::kill(child, SIGKILL);
    ::close(done[0]);
    // Waiting for the child to be gone comes before the load, so nothing can still be writing
    // while the list is read.
    int status = 0;
    ::waitpid(child, &status, 0);
    auto list = load_download_list(p.primary);
    // A recovery error fails the round too: at no moment may the primary be missing or half
    // written.
    ASSERT_TRUE(list) << "round " << round << ": " << list.error().message();
    if (*list == a)
      ++saw_a;
    else if (*list == b)
      ++saw_b;
    else
      FAIL() << "round " << round << ": neither list";
  }
  // Both lists must have turned up over the 120 rounds; otherwise the kills hit only one phase of
  // the saving and the test would show little.
  EXPECT_GT(saw_a, 0);
  EXPECT_GT(saw_b, 0);
}
