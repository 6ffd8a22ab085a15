/*
 * Checks how the engine's settings are built, turned into JSON, read back, loaded from disk and
 * saved, and how categories and server limits are chosen from them. Reading has two layers:
 * deserialize_settings turns text into a record or an error with a position, and load_settings
 * adds migration, the opening of sealed passwords and a fall back to defaults for unusable files.
 * Most tests start from engine_settings_default, change a few fields and compare whole records.
 * The fixture points HOME and the XDG folders into a temporary folder, because the defaults and
 * the secret key are looked up through them. The last tests cover two small JSON readers that
 * report errors in the same style.
 */
#include "settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "atomic_file.h"
#include "crypto_dpapi.h"
#include "small_disk.h"
#include "test_support.h"

using namespace yorv::engine;
namespace fs = std::filesystem;
using yorv::test::read_file;
using yorv::test::write_file;

namespace {

// A private folder that is also HOME and the XDG folders while the test runs.
class SettingsTest : public ::testing::Test {
protected:
  // Runs before each test, so changes that an earlier test made to these variables do not carry
  // over. XDG_DOWNLOAD_DIR has to be unset because it would win over the user-dirs file and the
  // "Downloads" folder below HOME.
  void SetUp() override {
    fs::create_directories(dir_ / "home");
    saved_home_.set("HOME", (dir_ / "home").string());
    ::setenv("XDG_CONFIG_HOME", (dir_ / "home" / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_ / "home" / ".local" / "share").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (dir_ / "home" / ".local" / "state").c_str(), 1);
    ::unsetenv("XDG_DOWNLOAD_DIR");
  }
  // Only joins the names; neither the file nor its parent folder is created, which the tests for
  // missing files rely on.
  fs::path file(const std::string &name) const { return dir_ / name; }
  fs::path home() const { return dir_ / "home"; }

  // The order of the members matters: dir_ is initialised from tmp_.path, so tmp_ must be declared
  // first. Members are destroyed in reverse, so the environment guard goes before the folder does.
  yorv::test::TempDir tmp_{"yorv-settings"};
  fs::path dir_ = tmp_.path;
  yorv::test::EnvGuard saved_home_;
};

// Counts runs of characters between white space, so repeated blanks add nothing and an empty text
// gives 0.
std::size_t word_count(const std::string &s) {
  std::istringstream in(s);
  std::size_t n = 0;
  std::string w;
  while (in >> w)
    ++n;
  return n;
}

// Folds both outcomes into one text, so that a table can hold "ok" beside exact error messages.
std::string read_message(const std::string &text) {
  auto r = deserialize_settings(std::string_view(text));
  return r ? std::string("ok") : r.error().message;
}

// ---- Defaults ----

TEST_F(SettingsTest, Defaults) {
  // The literal values below are the contract for a first start. Changing a default means changing
  // it here and in the stored default.json that DefaultFileTextIsStable compares with.
  Settings s = engine_settings_default();
  EXPECT_EQ(s.version, 5u);
  EXPECT_EQ(s.download_dir, home() / "Downloads");
  EXPECT_EQ(s.user_agent.size(), 107u);
  EXPECT_EQ(s.user_agent, "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                          "Chrome/130.0 Safari/537.36");
  // The extensions are one text separated by blanks, not a list. Length and word count together
  // catch a dropped word as well as a changed separator.
  EXPECT_EQ(s.capture_exts.size(), 357u);
  EXPECT_EQ(word_count(s.capture_exts), 86u);
  EXPECT_EQ(s.connections, 32u);
  EXPECT_EQ(s.retries, 10u);
  EXPECT_EQ(s.browser_port, 9614);
  EXPECT_EQ(s.min_split_kb, 256u);
  EXPECT_EQ(s.proxy_mode, 1u);
  EXPECT_EQ(s.proxy_port, 8080);
  EXPECT_EQ(s.connection_type, 2u);
  EXPECT_EQ(s.quota_mb, 2000u);
  EXPECT_EQ(s.quota_hours, 24u);
  EXPECT_EQ(s.virus_args, "[File]");
  EXPECT_EQ(s.skip_key, "alt");
  EXPECT_EQ(s.force_key, "none");
  EXPECT_EQ(s.sort_by, "date");
  EXPECT_EQ(s.proxy_bypass, "localhost 127.0.0.1");
  // Absent means that no separate folder is set. It is kept apart from an empty path, which
  // ObjectFormDefaultsAndVersion reads from "".
  EXPECT_FALSE(s.temp_dir.has_value());
  EXPECT_EQ(s.columns, (std::vector<std::string>{"size", "status", "eta", "speed"}));
  EXPECT_EQ(s.sound_complete, std::string(sound_folder) + sound_complete_file);
  EXPECT_EQ(s.sound_queue_done, std::string(sound_folder) + sound_queue_done_file);
  EXPECT_EQ(s.schedule, Schedule{});
  EXPECT_EQ(s.schedule.start, "02:00");
  ASSERT_EQ(s.queues.size(), 1u);
  // The arguments are id, name, number of parallel downloads and an optional folder. Id 1 marks
  // the main queue, which loading puts back when a file has none.
  EXPECT_EQ(s.queues[0], queue_def_new(1, "Main download queue", 1, std::nullopt));
  EXPECT_EQ(s.queues[0].schedule.stop_time, "08:00");
  EXPECT_EQ(s.queues[0].schedule.days, all_days);

  const std::pair<const char *, std::size_t> table[] = {
      {"Compressed", 15}, {"Documents", 16}, {"Music", 11}, {"Programs", 11}, {"Video", 17}, {"Images", 17}};
  // Stops the test on a wrong count, because the loop below indexes six entries without a check.
  ASSERT_EQ(s.categories.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(s.categories[i].name, table[i].first);
    EXPECT_EQ(s.categories[i].exts.size(), table[i].second) << table[i].first;
    EXPECT_TRUE(s.categories[i].builtin);
    EXPECT_TRUE(s.categories[i].sites.empty());
  }
  EXPECT_EQ(s.categories[0].exts.front(), "zip");
  EXPECT_EQ(s.categories[5].exts.back(), "nef");

  // A plain record differs from the defaults only in the folder that is looked up.
  Settings plain;
  // A record made without the engine's lookup uses the current folder, so code that needs the real
  // download folder has to go through engine_settings_default.
  EXPECT_EQ(plain.download_dir, fs::path("."));
  plain.download_dir = s.download_dir;
  EXPECT_EQ(plain, s);
}

TEST_F(SettingsTest, DownloadsFolderFromUserDirs) {
  // The lookup takes XDG_DOWNLOAD_DIR from the environment first, then the line in user-dirs.dirs,
  // then "Downloads" below HOME. A leading $HOME in the file is replaced by the home folder, while
  // an absolute path such as /srv/dl is used as it stands.
  write_file(home() / ".config" / "user-dirs.dirs",
             "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Telechargements\"\n");
  EXPECT_EQ(engine_settings_default().download_dir, home() / "Telechargements");
  write_file(home() / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/srv/dl\"\n");
  EXPECT_EQ(engine_settings_default().download_dir, fs::path("/srv/dl"));
  ::setenv("XDG_DOWNLOAD_DIR", (dir_ / "env-dl").c_str(), 1);
  EXPECT_EQ(engine_settings_default().download_dir, dir_ / "env-dl");
  // A relative HOME is no home: the folder comes from the password database, never from the current folder.
  ::unsetenv("XDG_DOWNLOAD_DIR");
  // With HOME set to "relative-home", replacing $HOME in this line would give "relative-home/Dl",
  // a folder that depends on where the program was started.
  std::ofstream(home() / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n";
  ::setenv("HOME", "relative-home", 1);
  const fs::path dl = engine_settings_default().download_dir;
  // The result depends on the machine's password database, so only its form can be checked: an
  // absolute path, or "." as the last resort.
  EXPECT_TRUE(dl.is_absolute() || dl == ".") << dl;
}

TEST_F(SettingsTest, DefaultFileTextIsStable) {
  Settings s = engine_settings_default();
  // The looked-up folder lies in a temporary folder with a changing name, so a fixed path is put
  // in before the text is compared byte for byte.
  s.download_dir = "/home/user/Downloads";
  auto j = serialize_settings(s);
  ASSERT_TRUE(j) << j.error().message;
  const std::string text = json_pretty_text(*j);
  const std::string golden = read_file(fs::path(YORV_SOURCE_DIR) / "engine/tests/data/settings/default.json");
  EXPECT_EQ(text, golden);
  // The text ends at the closing brace. DamagedTextNeverCrashesTheReader needs this too: with a
  // final line end, the text cut just before it would still be complete and be accepted.
  EXPECT_NE(text.back(), '\n');
  // The number and order of the keys are part of the format, because the positional form in
  // PositionalForm reads values by their place. A field added or moved changes this count or the
  // meaning of such arrays.
  ASSERT_EQ(j->size(), 71u);
  EXPECT_EQ(j->begin().key(), "version");
  EXPECT_EQ(std::prev(j->end()).key(), "language");
  // An absent folder is written as null and not left out, so the key count stays the same for each
  // record.
  EXPECT_TRUE((*j)["temp_dir"].is_null());
  auto back = deserialize_settings(std::string_view(text));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, s);
}

TEST_F(SettingsTest, RoundTripOfChangedRecord) {
  Settings s = engine_settings_default();
  s.temp_dir = fs::path("/tmp/parts");
  // "Video" matches the spelling of the built-in category and "music" does not; both keys must
  // survive as written, with no folding of case.
  s.category_dirs["Video"] = "/media/video";
  s.category_dirs["music"] = "/media/music";
  s.server_limits.push_back({"*.example.org", 4});
  s.logins.push_back({"example.org/private", "ann", "x"});
  s.queues.push_back(queue_def_new(7, "Night", 3, fs::path("/srv/night")));
  s.queues.back().schedule.days = {true, false, true, false, true, false, false};
  s.queues.back().after_done = AfterDoneAction::Hibernate;
  s.schedule.when_done = AfterDoneAction::Sleep;
  s.skip_addresses = {"http://a/*", "b"};
  s.language = "ar";
  // This is the largest unsigned 64-bit number. A reader that passed it through a double, with 53
  // bits of precision, would not give it back exactly.
  s.tips_last_shown = 18446744073709551615ull;
  auto j = serialize_settings(s);
  ASSERT_TRUE(j);
  // The view points into a temporary text, which lives until the end of this full expression. That
  // is long enough for the call, but the view must not be stored.
  auto back = deserialize_settings(std::string_view(json_pretty_text(*j)));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, s);
}

// ---- Reading rules ----

struct ReadCase {
  std::string text;
  // The whole message is compared, position included, so a change of wording in the reader shows
  // up here.
  std::string message; // "ok" when it reads
};

// Columns count from 1 and name the last character read. In {"browser_port": 70000} the number
// fills columns 18 to 22, so the error says 22; a wrong string is reported at its closing quote
// and a duplicate key at the end of its second name. A missing field is reported just before the
// closing brace. An array that is too short is "invalid length", one that is too long is "trailing
// characters". Empty text has column 0.
TEST_F(SettingsTest, ReadingErrors) {
  const ReadCase cases[] = {
      {R"({})", "ok"},
      {R"([])", "ok"},
      {R"({"browser_port": 70000})", "invalid value: integer `70000`, expected u16 at line 1 column 22"},
      {R"({"connections": "8"})", "invalid type: string \"8\", expected u32 at line 1 column 19"},
      {R"({"sounds_on": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 15"},
      {R"({"retries": 10.0})", "invalid type: floating point `10.0`, expected u32 at line 1 column 16"},
      {R"({"retries": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 14"},
      {R"({"speed_limit_kb": null})", "invalid type: null, expected u64 at line 1 column 23"},
      {R"({"theme": 1, "theme": 1})", "duplicate field `theme` at line 1 column 20"},
      {R"({"user_agent": null})", "invalid type: null, expected a string at line 1 column 19"},
      {R"({"download_dir": 5})", "invalid type: integer `5`, expected path string at line 1 column 18"},
      {R"({"schedule": 5})", "invalid type: integer `5`, expected struct Schedule at line 1 column 14"},
      {R"({"schedule": {"days": [true, true, true, true, true, true]}})",
       "invalid length 6, expected an array of length 7 at line 1 column 57"},
      {R"({"schedule": {"days": [true, true, true, true, true, true, true, true]}})",
       "trailing characters at line 1 column 66"},
      {R"({"schedule": {"days": [true, true, true, true, true, true, true,]}})",
       "trailing comma at line 1 column 65"},
      {R"({"schedule": {"when_done": "exit"}})", "unknown variant `exit`, expected one of `Nothing`, `Exit`, "
                                                 "`Sleep`, `Shutdown`, `Hibernate` at line 1 "
                                                 "column 33"},
      {R"({"queues": [{"id": 2, "name": "x"}]})", "missing field `max_parallel` at line 1 column 33"},
      {R"({"queues": [{"max_parallel": 2}]})", "missing field `id` at line 1 column 30"},
      {R"({"queues": [{"id": 2, "name": "x", "max_parallel": 1, "schedule": 3}]})",
       "invalid type: integer `3`, expected struct QueueSchedule at line 1 column 67"},
      {R"({"queues": [[2, "x", 1]]})",
       "invalid length 3, expected struct QueueDef with 8 elements at line 1 column 22"},
      {R"({"queues": {}})", "invalid type: map, expected a sequence at line 1 column 11"},
      {R"({"categories": [{"name": "x"}]})", "missing field `exts` at line 1 column 28"},
      {R"({"categories": [["x"]]})",
       "invalid length 1, expected struct CategoryDef with 4 elements at line 1 column 20"},
      {R"({"server_limits": [{"host": "a", "connections": -1}]})",
       "invalid value: integer `-1`, expected u32 at line 1 column 50"},
      {R"({"server_limits": [{"host": "a", "connections": 2.0}]})",
       "invalid type: floating point `2.0`, expected u32 at line 1 column 51"},
      {R"({"server_limits": [["a"]]})",
       "invalid length 1, expected struct ServerLimit with 2 elements at line 1 column 23"},
      {R"({"logins": [{"site": "a", "user": "b"}]})", "missing field `password` at line 1 column 37"},
      {R"({"logins": [["a", "b"]]})",
       "invalid length 2, expected struct SiteLogin with 3 elements at line 1 column 21"},
      {R"({"category_dirs": {"Video": null}})",
       "invalid type: null, expected path string at line 1 column 32"},
      {R"({"category_dirs": []})", "invalid type: sequence, expected a map at line 1 column 18"},
      {R"({"skip_addresses": [1]})", "invalid type: integer `1`, expected a string at line 1 column 21"},
      {"{\"theme\": 3} x", "trailing characters at line 1 column 14"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"null", "invalid type: null, expected struct Settings at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(read_message(c.text), c.message) << c.text;
}

TEST_F(SettingsTest, ObjectFormDefaultsAndVersion) {
  auto empty = deserialize_settings(std::string_view("{}"));
  ASSERT_TRUE(empty);
  Settings expected = engine_settings_default();
  // A text without a version reads as version 0 and not as the current 5, so load_settings can
  // tell that it is old and migrate it.
  expected.version = 0;
  EXPECT_EQ(*empty, expected);
  // Empty array and empty object mean the same, and blanks around either are allowed.
  auto arr = deserialize_settings(std::string_view(" [ ] "));
  ASSERT_TRUE(arr);
  EXPECT_EQ(*arr, expected);
  auto v5 = deserialize_settings(std::string_view(R"({"version": 5})"));
  ASSERT_TRUE(v5);
  EXPECT_EQ(*v5, engine_settings_default());

  // Unknown keys are skipped with everything nested in them. An empty text for a path is a value:
  // temp_dir becomes present but empty, and only null makes it absent.
  auto r = deserialize_settings(std::string_view(
      R"({"extra": [1, {"a": [null, {"b": {}}]}], "theme": 3, "temp_dir": "", "download_dir": ""})"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->theme, 3u);
  ASSERT_TRUE(r->temp_dir.has_value());
  EXPECT_EQ(*r->temp_dir, fs::path());
  EXPECT_EQ(r->download_dir, fs::path());
  auto j = serialize_settings(*r);
  ASSERT_TRUE(j);
  // Unknown keys are not carried along, so they vanish from the text at the next write.
  EXPECT_FALSE(j->contains("extra"));
  auto null_temp = deserialize_settings(std::string_view(R"({"temp_dir": null})"));
  ASSERT_TRUE(null_temp);
  EXPECT_FALSE(null_temp->temp_dir.has_value());
}

TEST_F(SettingsTest, DamagedTextNeverCrashesTheReader) {
  Settings d = engine_settings_default();
  d.logins.push_back({"example.org", "u", "p"});
  d.temp_dir = fs::path("/tmp");
  // A login and a temporary folder were added first, so that the damage also reaches a nested
  // record and a path that is not null.
  const std::string text = json_pretty_text(*serialize_settings(d));
  std::size_t accepted = 0;
  // Each cut leaves off at least the final brace, so no shortened text may be accepted, not even
  // one that ends between two complete fields.
  for (std::size_t cut = 0; cut < text.size(); ++cut)
    accepted += deserialize_settings(std::string_view(text).substr(0, cut)).has_value();
  EXPECT_EQ(accepted, 0u);
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string flipped = text;
    // The bit moves with the position: bit 0 at index 0, bit 7 at index 7, bit 0 again at index 8.
    // This gives changed letters and punctuation as well as bytes that are not ASCII.
    flipped[i] = static_cast<char>(flipped[i] ^ (1 << (i % 8)));
    auto r = deserialize_settings(std::string_view(flipped));
    // Some flips leave valid settings, for example another letter inside a text, so success is
    // allowed. Where reading fails, the message must still carry a position.
    if (!r) {
      EXPECT_NE(r.error().message.find(" at line "), std::string::npos) << r.error().message;
    }
  }
}

TEST_F(SettingsTest, PositionalForm) {
  Settings d = engine_settings_default();
  auto j = serialize_settings(d);
  ASSERT_TRUE(j);
  // Builds the positional form from the written object by dropping the keys. It works because the
  // ordered JSON type keeps the order in which the fields were written.
  auto arr = nlohmann::ordered_json::array();
  for (auto &[k, v] : j->items())
    arr.push_back(v);
  ASSERT_EQ(arr.size(), 71u);
  // Place 15, counted from 0, is the theme. Changing one value in the middle shows that the places
  // line up, which an array of pure defaults could not.
  arr[15] = 2; // theme
  auto full = deserialize_settings(std::string_view(arr.dump()));
  ASSERT_TRUE(full) << full.error().message;
  EXPECT_EQ(full->theme, 2u);
  // One value more than there are fields. The reader stops after the 71st and reports the rest as
  // trailing characters, not as a wrong length.
  arr.push_back(1);
  auto too_long = deserialize_settings(std::string_view(arr.dump()));
  ASSERT_FALSE(too_long);
  EXPECT_TRUE(too_long.error().message.starts_with("trailing characters at line 1 column "))
      << too_long.error().message;

  // A short array is allowed at the top level, and the fields after its end take their defaults.
  // The version stays 3 because this layer does not migrate. Nested records are stricter: a queue
  // given as three values is an error in ReadingErrors.
  auto three = deserialize_settings(std::string_view(R"([3, "/x", false])"));
  ASSERT_TRUE(three);
  EXPECT_EQ(three->version, 3u);
  EXPECT_EQ(three->download_dir, fs::path("/x"));
  EXPECT_FALSE(three->category_folders);
  EXPECT_EQ(three->connections, 32u);
}

TEST_F(SettingsTest, NestedRecordsReadWithDefaults) {
  // The object form needs only id, name and max_parallel for a queue, and name and exts for a
  // category. Unknown keys are skipped inside nested records as well.
  auto r = deserialize_settings(std::string_view(
      R"({"schedule": {}, "queues": [{"id": 4, "name": "q", "max_parallel": 2}],
          "categories": [{"name": "c", "exts": ["a"]}],
          "queues2": 1, "logins": [{"site": "s", "user": "u", "password": "p", "note": [1]}]})"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->schedule, Schedule{});
  ASSERT_EQ(r->queues.size(), 1u);
  EXPECT_EQ(r->queues[0], queue_def_new(4, "q", 2, std::nullopt));
  EXPECT_EQ(r->categories[0].sites.size(), 0u);
  EXPECT_FALSE(r->categories[0].builtin);
  auto j = json_write(r->queues[0]);
  ASSERT_TRUE(j);
  // Three keys were read, but all eight are written, so defaults become explicit in the file after
  // a save.
  EXPECT_EQ(j->size(), 8u);

  // In the positional form the folder's place has to be filled, here with null: [4, "q", 2] would
  // be refused, while the fields after the folder may be left out.
  auto pos = deserialize_settings(
      std::string_view(R"({"queues": [[4, "q", 2, null]], "schedule": [true, "01:00"]})"));
  ASSERT_TRUE(pos) << pos.error().message;
  EXPECT_EQ(pos->queues[0], queue_def_new(4, "q", 2, std::nullopt));
  EXPECT_TRUE(pos->schedule.enabled);
  EXPECT_EQ(pos->schedule.start, "01:00");
  // A schedule without a stop time has "" here, unlike a queue, whose stop time starts as "08:00".
  EXPECT_EQ(pos->schedule.stop, "");
}

TEST_F(SettingsTest, AfterDoneActionForms) {
  // An action is accepted as its bare name or as an object with the name as key and null as value.
  // A number, or an object whose value is not null, is refused.
  auto r = deserialize_settings(std::string_view(
      R"({"schedule": {"when_done": {"Exit": null}}, "queues": [{"id": 1, "name": "m", "max_parallel": 1,
          "after_done": "Shutdown"}]})"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->schedule.when_done, AfterDoneAction::Exit);
  EXPECT_EQ(r->queues[0].after_done, AfterDoneAction::Shutdown);
  EXPECT_FALSE(deserialize_settings(std::string_view(R"({"schedule": {"when_done": 1}})")));
  EXPECT_FALSE(deserialize_settings(std::string_view(R"({"schedule": {"when_done": {"Exit": 1}}})")));
}

TEST_F(SettingsTest, CategoryDirsOrderAndLaterValue) {
  // Keys differ by case, so "video" and "Video" are two entries. The second "video" replaces the
  // first and no duplicate error is raised, unlike for fields of a record. Writing sorts by byte
  // value, which puts capitals before small letters.
  auto r = deserialize_settings(
      std::string_view(R"({"category_dirs": {"video": "/a", "Video": "/b", "video": "/c", "Audio": "/d"}})"));
  ASSERT_TRUE(r) << r.error().message;
  auto j = serialize_settings(*r);
  ASSERT_TRUE(j);
  EXPECT_EQ((*j)["category_dirs"].dump(), R"({"Audio":"/d","Video":"/b","video":"/c"})");
}

TEST_F(SettingsTest, WriteRefusesInvalidPaths) {
  Settings s = engine_settings_default();
  // FF and FE cannot occur in UTF-8, yet a Linux path may hold them. JSON text could not give the
  // same path back, so writing fails instead of replacing the bytes.
  s.download_dir = fs::path("/tmp/\xFF\xFE");
  auto j = serialize_settings(s);
  ASSERT_FALSE(j);
  EXPECT_EQ(j.error().message, "path contains invalid UTF-8 characters");
  auto st = save_settings(s, file("data/settings.json"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "path contains invalid UTF-8 characters");
  // The text is produced before the file is touched, so a record that cannot be written leaves no
  // file behind.
  EXPECT_FALSE(fs::exists(file("data/settings.json")));

  Settings q = engine_settings_default();
  // The rule reaches into nested records: one bad queue folder refuses the whole text.
  q.queues[0].folder = fs::path("/x/\xC0");
  EXPECT_FALSE(serialize_settings(q));
}

// ---- Loading and saving ----

TEST_F(SettingsTest, MissingFileGivesDefaultsWithoutWriting) {
  // Loading only reads. Neither the file nor its folder may appear, so a first start leaves no
  // trace until something is saved.
  auto path = file("data/settings.json");
  Settings s = load_settings(path);
  EXPECT_EQ(s, engine_settings_default());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(file("data")));
}

TEST_F(SettingsTest, UnusableFilesGiveDefaultsAndAreKeptOnce) {
  // The list covers each stage that can refuse a file: a byte order mark, no content, null, text
  // after the end, a wrong type and a byte that is not UTF-8. The 100000 open brackets must end in
  // an error and not use up the stack.
  const std::string bad_texts[] = {
      "\xEF\xBB\xBF{}",
      "",
      "   \n ",
      "null",
      "{\"theme\": 2} x",
      "{\"connections\": \"8\"}",
      "{\"proxy_password\": \"s\xFF\"}",
      std::string(100000, '['),
  };
  int i = 0;
  for (const auto &text : bad_texts) {
    // Each text gets its own folder, so the ".corrupt" copy of one case cannot be taken for that
    // of another.
    auto path = file("case" + std::to_string(i++) + "/settings.json");
    write_file(path, text);
    ::testing::internal::CaptureStderr();
    Settings s = load_settings(path);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(s, engine_settings_default()) << text.substr(0, 40);
    // The damaged file stays in place and unchanged; it is copied, not moved.
    EXPECT_EQ(read_file(path), text);
    auto corrupt = path;
    corrupt += ".corrupt";
    EXPECT_EQ(read_file(corrupt), text);
    // One line end means one report line, which also has to name the file.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("settings.json"), std::string::npos) << err;
    struct stat st {};
    ASSERT_EQ(::stat(corrupt.c_str(), &st), 0);
    // The copy may hold passwords in clear, so it is readable by the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second load of the same file neither copies nor reports again.
    ::testing::internal::CaptureStderr();
    load_settings(path);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

// Each different damaged file is kept beside the others, never over an earlier copy: the first one may be
// the only copy of the user's settings.
TEST_F(SettingsTest, EveryDifferentDamagedFileIsKept) {
  auto path = file("settings.json");
  // Builds the name of a copy: "" gives settings.json.corrupt and ".1" gives
  // settings.json.corrupt.1.
  auto copy = [&](const std::string &suffix) {
    auto p = path;
    p += ".corrupt" + suffix;
    return p;
  };
  // This text is sound JSON with a wrong type for the theme, so the user's other values can still
  // be recovered from the copy by hand.
  const std::string users = "{\"connections\": 8, \"proxy_host\": \"proxy.test\", \"theme\": true}";
  const std::string later = "{\"theme\": 2} garbage";
  // The steps run in order on one path, and each "kept" lists all copies expected so far. The
  // third step brings back the first text to show that the search covers every copy and not just
  // the newest.
  const struct {
    std::string text;
    std::vector<std::pair<std::string, std::string>> kept; // copy suffix -> bytes, after this load
  } steps[] = {
      {users, {{"", users}}},
      {later, {{"", users}, {".1", later}}},
      {users, {{"", users}, {".1", later}}}, // already kept: no new copy
      {"", {{"", users}, {".1", later}, {".2", ""}}},
  };
  for (const auto &step : steps) {
    write_file(path, step.text);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(load_settings(path), engine_settings_default());
    const std::string err = ::testing::internal::GetCapturedStderr();
    for (const auto &[suffix, bytes] : step.kept) {
      ASSERT_TRUE(fs::exists(copy(suffix))) << suffix;
      EXPECT_EQ(read_file(copy(suffix)), bytes) << suffix;
    }
    // The number of copies is also the next free number: with "" and ".1" present the next would
    // be ".2", which must not exist yet.
    EXPECT_FALSE(fs::exists(copy("." + std::to_string(step.kept.size())))) << step.text;
    // The line end after the path keeps ".corrupt" from matching inside ".corrupt.1". A report
    // therefore has to name the newest copy, and the repeated text of the third step must give no
    // report at all.
    const bool new_copy = err.find(copy(step.kept.back().first).string() + "\n") != std::string::npos;
    EXPECT_TRUE(new_copy || err.empty()) << err;
  }
}

TEST_F(SettingsTest, ReportedReasonNeverQuotesValues) {
  auto path = file("settings.json");
  write_file(path, R"({"proxy_port": "my-secret-text"})");
  ::testing::internal::CaptureStderr();
  load_settings(path);
  std::string err = ::testing::internal::GetCapturedStderr();
  // The reader's own message quotes a wrong string, as ReadingErrors shows. The report on stderr
  // must drop that part, since the value could be a password, and still say which type was
  // expected.
  EXPECT_EQ(err.find("my-secret-text"), std::string::npos) << err;
  EXPECT_NE(err.find("expected u16"), std::string::npos) << err;
}

struct MigrationCase {
  const char *name;
  std::string text;
  // Starts from a fresh default record, so whatever a case does not set here is expected at its
  // default, even when the text of the case gives another value.
  std::function<void(Settings &)> expect; // changes to the defaults that the result must show
};

TEST_F(SettingsTest, Migrations) {
  // The leading blank is the separator used when words are added, so an empty list ends up as this
  // text with the blank still in front. The cases below capture this variable by reference, so it
  // has to be declared before them.
  const std::string image_words =
      " JPG JPEG PNG GIF WEBP BMP AVIF ICO SVG PSD HEIC HEIF JFIF RAW CR2 NEF TORRENT";
  const MigrationCase cases[] = {
      {"empty object", "{}", [](Settings &) {}},
      {"version 1", R"({"version": 1, "connections": 8, "max_active": 3, "min_split_kb": 9,
                        "show_progress_window": false, "capture_exts": "JPG JPEG PNG GIF WEBP BMP AVIF ICO SVG PSD HEIC HEIF JFIF RAW CR2 NEF TORRENT"})",
       [](Settings &s) {
         // Only the extensions survive from version 1 here. The 8 connections, 3 active downloads,
         // 9 KB split size and hidden progress window in the text all return to their defaults.
         // The words are already complete, so nothing is added and no blank appears in front.
         s.capture_exts = "JPG JPEG PNG GIF WEBP BMP AVIF ICO SVG PSD HEIC HEIF JFIF RAW CR2 NEF TORRENT";
       }},
      {"version 2", R"({"version": 2, "speed_limit_kb": 300, "speed_limit_on": false, "sort_by": "",
                        "sort_desc": false, "capture_exts": ""})",
       [&](Settings &s) {
         // Before version 3 the switch follows the number: a limit of 300 turns it on although the
         // text says false, and in the next case no limit puts the switch back to its default
         // although the text says true. The empty sort_by and the sort direction return to their
         // defaults too.
         s.speed_limit_kb = 300;
         s.speed_limit_on = true;
         s.capture_exts = image_words;
       }},
      {"version 2 without limit", R"({"version": 2, "speed_limit_on": true, "capture_exts": ""})",
       [&](Settings &s) { s.capture_exts = image_words; }},
      {"version 3 keeps empty sort", R"({"version": 3, "sort_by": "", "capture_exts": ""})",
       [&](Settings &s) {
         // From version 3 on an empty sort_by counts as the user's choice and is kept.
         s.sort_by = "";
         s.capture_exts = image_words;
       }},
      {"version 3 progress", R"({"version": 3, "show_progress_window": false, "capture_exts": ""})",
       [&](Settings &s) {
         // The old switch stays false and is also translated into the newer field, where a hidden
         // window is mode 2.
         s.show_progress_window = false;
         s.progress_mode = 2;
         s.capture_exts = image_words;
       }},
      {"version 3 schedule",
       R"({"version": 3, "capture_exts": "",
           "schedule": {"enabled": true, "start": "01:30", "stop": "  ", "when_done": "Shutdown",
                        "days": [true, false, true, false, true, false, true]},
           "queues": [{"id": 1, "name": "Main queue", "max_parallel": 2}, {"id": 3, "name": "Main queue",
                       "max_parallel": 1}]})",
       [&](Settings &s) {
         // The single schedule moves to the queue with id 1: start time, days and final action are
         // copied, and the old schedule keeps its values but loses "enabled". A stop time of
         // blanks does not turn the stop on. The old name "Main queue" is replaced for id 1 only;
         // queue 3 has the same name and keeps it.
         s.capture_exts = image_words;
         s.schedule.start = "01:30";
         s.schedule.stop = "  ";
         s.schedule.when_done = AfterDoneAction::Shutdown;
         s.schedule.days = {true, false, true, false, true, false, true};
         s.queues = {queue_def_new(1, "Main download queue", 2, std::nullopt),
                     queue_def_new(3, "Main queue", 1, std::nullopt)};
         s.queues[0].schedule.start_enabled = true;
         s.queues[0].schedule.start_time = "01:30";
         s.queues[0].schedule.days = {true, false, true, false, true, false, true};
         s.queues[0].after_done = AfterDoneAction::Shutdown;
       }},
      {"version 3 schedule with stop",
       R"({"version": 3, "capture_exts": "", "schedule": {"enabled": true, "stop": " 07:00"},
           "queues": [{"id": 1, "name": "main queue", "max_parallel": 1}]})",
       [&](Settings &s) {
         // Blanks are ignored only when deciding whether there is a stop time; the value itself is
         // copied with its leading blank.
         s.capture_exts = image_words;
         s.schedule.stop = " 07:00";
         // The rename compares the exact spelling, so a name in small letters is taken as the
         // user's own.
         s.queues[0].name = "main queue";
         s.queues[0].schedule.start_enabled = true;
         s.queues[0].schedule.stop_enabled = true;
         s.queues[0].schedule.stop_time = " 07:00";
       }},
      {"version 3 schedule without main queue",
       R"({"version": 3, "capture_exts": "", "schedule": {"enabled": true, "start": "04:00"},
           "queues": [{"id": 2, "name": "Other", "max_parallel": 1}]})",
       [&](Settings &s) {
         // With no queue 1 in the file the old schedule has no target, so neither queue takes it
         // over. The default main queue is then put in front of "Other".
         s.capture_exts = image_words;
         s.schedule.start = "04:00";
         s.queues.push_back(queue_def_new(2, "Other", 1, std::nullopt));
       }},
      {"version 4 words", R"({"version": 4, "capture_exts": "jpg MP3 TORRENT, JPEG\u3000x"})",
       [](Settings &s) {
         // Words are compared without regard to case and split at Unicode white space: "jpg" and
         // the JPEG before the ideographic space count as present. "TORRENT," with its comma is a
         // different word, so TORRENT is added at the end.
         s.capture_exts =
             "jpg MP3 TORRENT, JPEG\u3000x PNG GIF WEBP BMP AVIF ICO SVG PSD HEIC HEIF JFIF RAW CR2 NEF "
             "TORRENT";
       }},
      {"version 4 empty", R"({"version": 4, "capture_exts": ""})",
       [&](Settings &s) { s.capture_exts = image_words; }},
      {"version 7", R"({"version": 7, "connections": 8, "capture_exts": ""})",
       [](Settings &s) {
         // A version above the current one is not migrated: the empty extension list stays empty.
         // The record still ends up as version 5.
         s.connections = 8;
         s.capture_exts = "";
       }},
      {"fix-ups", R"({"version": 5, "queues": [{"id": 2, "name": "b", "max_parallel": 1}], "columns": [],
                      "categories": [], "limiter_on_startup": true})",
       [](Settings &s) {
         // These corrections also run on a file of the current version. A missing main queue is
         // put in front, empty columns and categories get their defaults, and limiter_on_startup
         // switches the speed limit on.
         s.queues.push_back(queue_def_new(2, "b", 1, std::nullopt));
         s.limiter_on_startup = true;
         s.speed_limit_on = true;
       }},
      {"main queue elsewhere", R"({"version": 5, "queues": [{"id": 2, "name": "b", "max_parallel": 1},
                                   {"id": 1, "name": "a", "max_parallel": 4}]})",
       [](Settings &s) {
         // The main queue is found by its id and not by its place, so the order in the file stays
         // and no second one is added.
         s.queues = {queue_def_new(2, "b", 1, std::nullopt), queue_def_new(1, "a", 4, std::nullopt)};
       }},
  };
  for (const auto &c : cases) {
    auto path = file(std::string(c.name) + "/settings.json");
    write_file(path, c.text);
    Settings got = load_settings(path);
    Settings want = engine_settings_default();
    c.expect(want);
    EXPECT_EQ(got.version, 5u) << c.name;
    // The fields that migrations touch most are compared one by one first, so a failure names the
    // field; the comparison of whole records then catches the rest.
    EXPECT_EQ(got.connections, want.connections) << c.name;
    EXPECT_EQ(got.capture_exts, want.capture_exts) << c.name;
    EXPECT_EQ(got.queues, want.queues) << c.name;
    EXPECT_EQ(got, want) << c.name;
    // An old file is not a damaged one: migration must not leave a copy beside it.
    EXPECT_FALSE(fs::exists(file(std::string(c.name) + "/settings.json.corrupt"))) << c.name;
  }
}

TEST_F(SettingsTest, SaveWritesFileAndLoadsBack) {
  // Neither "data" nor "deeper" exists, so the save has to create both.
  auto path = file("data/deeper/settings.json");
  Settings s = engine_settings_default();
  s.theme = 3;
  s.queues.push_back(queue_def_new(2, "Second", 2, std::nullopt));
  ASSERT_TRUE(save_settings(s, path));
  std::string text = read_file(path);
  EXPECT_TRUE(text.starts_with("{\n  \"version\": 5,\n  \"download_dir\": "));
  EXPECT_TRUE(text.ends_with("\n  \"language\": \"\"\n}"));
  EXPECT_EQ(load_settings(path), s);
  // The file is written under another name and then put in place, so any other name left in the
  // folder would be a forgotten temporary file.
  for (const auto &e : fs::directory_iterator(path.parent_path()))
    EXPECT_EQ(e.path().filename(), "settings.json");
}

TEST_F(SettingsTest, SaveFailsWhenTargetCannotBeReplaced) {
  auto path = file("data/settings.json");
  // Giving the path a child makes the path itself a folder, and one that is not empty cannot be
  // replaced by a file.
  write_file(path / "keep", "x"); // a non-empty folder where the file should be
  Settings s = engine_settings_default();
  auto st = save_settings(s, path);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "could not atomically replace " + path.string());
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(read_file(path / "keep"), "x");
}

// Needs the real protection of stored secrets.
// A settings save that meets a full disk fails with the disk's error, leaves no temporary file and keeps the
// file as it was.
TEST_F(SettingsTest, SaveOnAFullDiskFailsAndLeavesNothingBehind) {
  const fs::path mnt = file("disk");
  // The body returns its findings as lines of text, which are compared at the end; without a small
  // disk there is no result and the test is skipped.
  auto got = yorv::test::on_small_disk(mnt, 256, [&]() -> std::string {
    const fs::path path = mnt / "settings.json";
    Settings s = engine_settings_default();
    if (!save_settings(s, path))
      return "first save failed";
    // The bytes are taken after the first save and before the disk is filled, so they are what the
    // failed save has to leave in place.
    const std::string before = read_file(path);
    yorv::test::fill_disk(mnt / "filler");
    // The longer field makes the second text about 20000 bytes bigger, so it cannot pass for the
    // first one.
    s.skip_sites = std::string(20000, 'x');
    auto st = save_settings(s, path);
    std::string out = st ? "saved\n" : "failed\n";
    // The disk's own error code must reach the caller, not just a general failure.
    if (!st && st.error().code == ENOSPC)
      out += "no space\n";
    for (const auto &e : fs::directory_iterator(mnt))
      if (e.path().filename() != "settings.json" && e.path().filename() != "filler")
        out += "left: " + e.path().filename().string() + "\n";
    out += read_file(path) == before ? "kept\n" : "changed\n";
    return out;
  });
  if (!got)
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK("no private mount namespace here");
  EXPECT_EQ(*got, "failed\nno space\nkept\n");
}

TEST_F(SettingsTest, SecretsNeverStoredInClear) {
  auto path = file("data/settings.json");
  Settings s = engine_settings_default();
  s.proxy_password = "proxy-pass-4f1c";
  s.logins.push_back({"example.org", "ann", "login-pass-77ab"});
  // This password only looks like a sealed value. It has to be sealed like any other; if the
  // prefix alone were taken as proof, it would be stored in clear and could not be opened later.
  s.logins.push_back({"example.net", "bob", "enc:not-a-real-blob"});
  ASSERT_TRUE(save_settings(s, path));
  EXPECT_EQ(s.proxy_password, "proxy-pass-4f1c"); // the caller's copy keeps its plain secrets
  std::string bytes = read_file(path);
  EXPECT_EQ(bytes.find("proxy-pass-4f1c"), std::string::npos);
  EXPECT_EQ(bytes.find("login-pass-77ab"), std::string::npos);
  // Reads the stored field through the plain JSON parser, because load_settings would hand back
  // the opened password and hide what is on disk.
  auto parsed = parse_json(bytes);
  ASSERT_TRUE(parsed);
  const std::string stored = parsed->find("proxy_password")->text;
  EXPECT_TRUE(stored.starts_with("enc:")) << "the proxy password was stored as \"" << stored << "\"";
  Settings back = load_settings(path);
  EXPECT_EQ(back.proxy_password, "proxy-pass-4f1c");
  ASSERT_EQ(back.logins.size(), 2u);
  EXPECT_EQ(back.logins[0].password, "login-pass-77ab");
  EXPECT_EQ(bytes.find("enc:not-a-real-blob"), std::string::npos);
  EXPECT_EQ(back.logins[1].password, "enc:not-a-real-blob");
}

// Passwords sealed with a key that is now missing or damaged stay as stored through load and save; a new
// password that can't be sealed fails the save (never stored as "") and the file keeps what it held.
TEST_F(SettingsTest, SecretsThatCannotBeOpenedOrSealed) {
  auto path = file("settings.json");
  Settings s = engine_settings_default();
  s.proxy_password = "proxy-secret";
  s.logins.push_back({"site.test", "me", "site-secret"});
  ASSERT_TRUE(save_settings(s, path));
  const std::string stored = read_file(path);
  // Collects each quoted text that begins with enc:, both quotes included. With the opening quote
  // at 10 and the closing one at 17, the length is 17 - 10 + 1 = 8.
  auto enc_texts = [](const std::string &text) {
    std::vector<std::string> out;
    for (auto at = text.find("\"enc:"); at != std::string::npos; at = text.find("\"enc:", at + 1))
      out.push_back(text.substr(at, text.find('"', at + 1) - at + 1));
    return out;
  };
  ASSERT_EQ(enc_texts(stored).size(), 2u);
  // Each round points XDG_CONFIG_HOME, where the secret key is looked up, at a different folder.
  // The first holds no key, and the second gets a key file too short to be one.
  for (const char *trouble : {"missing", "damaged"}) {
    SCOPED_TRACE(trouble);
    ::setenv("XDG_CONFIG_HOME", file(trouble).c_str(), 1);
    if (std::string(trouble) == "damaged")
      write_file(secret_key_path(), "short");
    // The first round changes the file, so each round starts again from the bytes sealed with the
    // original key.
    write_file(path, stored);
    Settings loaded = load_settings(path);
    // A password that cannot be opened stays in the record in its sealed form, which lets the next
    // save write it back.
    EXPECT_TRUE(loaded.proxy_password.starts_with("enc:"));
    loaded.theme = 3;
    ASSERT_TRUE(save_settings(loaded, path));
    // The theme was changed in between, so the file really is rewritten while both sealed texts
    // stay the same byte for byte.
    EXPECT_EQ(enc_texts(read_file(path)), enc_texts(stored));
    const std::string before = read_file(path);
    loaded.logins.push_back({"other.test", "me", "new-secret"});
    auto st = save_settings(loaded, path);
    if (std::string(trouble) == "damaged") {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message, "could not store the passwords in " + path.string() +
                                        ": could not seal a password or cookie: the secret key file " +
                                        secret_key_path().string() + " is damaged");
      // Sealing comes before writing, so a failure there leaves the file with its earlier bytes.
      EXPECT_EQ(read_file(path), before);
    } else {
      ASSERT_TRUE(st); // a new key for new secrets; the stored ones stay as they were
      EXPECT_EQ(enc_texts(read_file(path)).size(), 3u);
    }
  }
  ::setenv("XDG_CONFIG_HOME", (home() / ".config").c_str(), 1);
  // With the original key in reach again, the two passwords open although the file was saved
  // meanwhile without that key.
  Settings back = load_settings(path);
  EXPECT_EQ(back.proxy_password, "proxy-secret");
  EXPECT_EQ(back.logins[0].password, "site-secret");
  (void)take_secret_key_notice();
}

TEST_F(SettingsTest, PlainSecretInFileIsReadAndProtectedOnSave) {
  auto path = file("settings.json");
  // A password without the enc: prefix is taken as it stands, so a file edited by hand works; the
  // next save seals it.
  write_file(path, R"({"version": 5, "proxy_password": "plain-secret-9"})");
  Settings s = load_settings(path);
  EXPECT_EQ(s.proxy_password, "plain-secret-9");
  ASSERT_TRUE(save_settings(s, path));
  EXPECT_EQ(read_file(path).find("plain-secret-9"), std::string::npos);
}

// ---- Categories and server limits ----

struct CategoryCase {
  const char *file_name;
  const char *url;
  const char *category;
};

TEST_F(SettingsTest, CategoryForDownload) {
  Settings s = engine_settings_default();
  // Only the part after the last dot of the file name counts, in any case: "backup.tar.gz" is
  // found through "gz". A name that only begins or ends with a dot has no extension and falls to
  // "General", as does one without a dot. The address need not be valid for this.
  const CategoryCase defaults[] = {
      {"clip.MP4", "http://example.org/clip.MP4", "Video"},
      {"photo.jpeg", "https://example.org/p", "Images"},
      {"backup.tar.gz", "http://example.org/", "Compressed"},
      {"notes", "http://example.org/notes", "General"},
      {".profile", "http://example.org/", "General"},
      {"summary.", "http://example.org/", "General"},
      {"song.mp3", "magnet:?xt=urn:btih:abc", "Music"},
      {"thing.pdf", "not a url", "Documents"},
  };
  for (const auto &c : defaults)
    EXPECT_EQ(category_for_download(s, c.file_name, c.url), c.category) << c.file_name;

  Settings t = engine_settings_default();
  // The entries show what cannot match: ".avi" with its dot and "tar.gz" with two parts are never
  // equal to a last extension. "Docs" stands before "Site" and "Docs2", so the cases can show that
  // a matching site wins over an earlier match by extension. A site also covers its subdomains and
  // ignores case.
  t.categories = {CategoryDef{"Caps", {"MKV", ".avi", "tar.gz"}, {}, false},
                  CategoryDef{"Docs", {"pdf"}, {}, false},
                  CategoryDef{"Site", {}, {"videos.example.com"}, false},
                  CategoryDef{"Docs2", {"pdf"}, {"*.files.net"}, false}};
  const CategoryCase custom[] = {
      {"movie.mkv", "http://x.org/", "Caps"},
      {"movie.avi", "http://x.org/", "General"},
      {"a.tar.gz", "http://x.org/", "General"},
      {"paper.pdf", "http://VIDEOS.Example.COM/paper.pdf", "Site"},
      {"paper.pdf", "http://sub.videos.example.com/", "Site"},
      {"paper.pdf", "http://cdn.files.net/", "Docs2"},
      {"paper.pdf", "http://x.org/", "Docs"},
      {"paper.pdf", "magnet:?xt=urn:btih:abc", "Docs"},
  };
  for (const auto &c : custom)
    EXPECT_EQ(category_for_download(t, c.file_name, c.url), c.category) << c.file_name << " " << c.url;

  // "General" is not an entry in the list of categories: it is the answer when nothing matches,
  // and category_names adds it at the end. It therefore exists even with no categories.
  Settings none = engine_settings_default();
  none.categories.clear();
  EXPECT_EQ(category_for_download(none, "a.zip", "http://x/"), "General");
  EXPECT_EQ(category_names(none), std::vector<std::string>{"General"});
  EXPECT_EQ(category_names(s), (std::vector<std::string>{"Compressed", "Documents", "Music", "Programs",
                                                         "Video", "Images", "General"}));
}

TEST_F(SettingsTest, EnsureDownloadFolders) {
  Settings s = engine_settings_default();
  s.download_dir = file("dl/main");
  s.category_dirs["Video"] = file("elsewhere/video");
  s.category_dirs["images"] = file("elsewhere/images"); // case counts: "Images" still gets its folder
  // One folder that cannot be made must not stop the others: "Programs" and "Images" come after
  // "Music" and still have to appear.
  write_file(file("dl/main/Music"), "a file in the way");
  ensure_download_folders(s);
  EXPECT_TRUE(fs::is_directory(file("dl/main")));
  for (const char *name : {"Compressed", "Documents", "Programs", "Images"})
    EXPECT_TRUE(fs::is_directory(file("dl/main") / name)) << name;
  // A category with a folder of its own gets none below the main folder, and its own folder is not
  // created here either.
  EXPECT_FALSE(fs::exists(file("dl/main/Video")));
  EXPECT_FALSE(fs::exists(file("elsewhere")));
  EXPECT_FALSE(fs::exists(file("dl/main/General")));

  Settings off = engine_settings_default();
  off.download_dir = file("dl2");
  off.category_folders = false;
  ensure_download_folders(off);
  EXPECT_TRUE(fs::is_directory(file("dl2")));
  EXPECT_TRUE(fs::is_empty(file("dl2")));

  Settings blocked = engine_settings_default();
  blocked.download_dir = file("dl/main/Music/sub"); // below a file: fails quietly
  ensure_download_folders(blocked);
}

struct LimitCase {
  // The order counts: with limits of 6 and then 2 for the same host, the first match decides and
  // the result is 6.
  std::vector<ServerLimit> limits;
  const char *url;
  std::uint32_t wanted;
  // The smaller of the wanted number and the limit, with a limit of 0 taken as 1: wanted 8 gives 8
  // under 16, 4 under 4 and 1 under 0. A limit never raises the number, so wanted 0 stays 0.
  std::uint32_t result;
};

TEST_F(SettingsTest, ConnectionsForHost) {
  // The host is compared without port or case, and a plain name covers its subdomains. A magnet
  // address has no host, so "example.org" does not limit it, but "*" does.
  const LimitCase cases[] = {
      {{{"example.org", 16}}, "http://example.org/a", 8, 8},
      {{{"example.org", 4}}, "http://example.org/a", 8, 4},
      {{{"example.org", 0}}, "http://example.org/a", 8, 1},
      {{{"example.org", 4}}, "http://sub.example.org/a", 8, 4},
      {{{"example.org", 4}}, "http://other.org/a", 8, 8},
      {{{"example.org", 4}}, "http://example.org/a", 0, 0},
      {{{"example.org", 6}, {"example.org", 2}}, "http://example.org/a", 8, 6},
      {{{"*.org", 3}}, "https://EXAMPLE.org:8443/a", 8, 3},
      {{{"example.org", 3}}, "magnet:?xt=urn:btih:abc", 8, 8},
      {{{"*", 3}}, "magnet:?xt=urn:btih:abc", 8, 3},
      {{}, "http://example.org/", 5, 5},
  };
  for (const auto &c : cases) {
    Settings s = engine_settings_default();
    s.server_limits = c.limits;
    EXPECT_EQ(connections_for_host(s, c.url, c.wanted), c.result) << c.url;
  }
}

// ---- Update state and tool releases ----

TEST_F(SettingsTest, MainKeyReader) {
  struct Case {
    const char *text;
    // Empty in two situations: for null, which reads well and means that there is no key, and for
    // texts that fail, where the field is not looked at.
    std::optional<MainKey> key;
    const char *error; // nullptr: reads
  };
  const Case cases[] = {
      {"null", std::nullopt, nullptr},
      {R"({"seq": 3, "key": "k", "other": {"a": [1]}})", MainKey{3, "k"}, nullptr},
      {R"([7, "abc"])", MainKey{7, "abc"}, nullptr},
      {"{}", std::nullopt, "missing field `seq` at line 1 column 1"},
      {R"({"key": "k"})", std::nullopt, "missing field `seq` at line 1 column 11"},
      {R"([7])", std::nullopt,
       "invalid length 1, expected struct MainKey with 2 elements at line 1 column 2"},
      {R"([7, "a", 1])", std::nullopt, "trailing characters at line 1 column 10"},
      {R"({"seq": -1, "key": "k"})", std::nullopt,
       "invalid value: integer `-1`, expected u64 at line 1 column 10"},
      {R"({"seq": 1.5, "key": "k"})", std::nullopt,
       "invalid type: floating point `1.5`, expected u64 at line 1 column 11"},
      {R"({"seq": 1, "seq": 2, "key": "k"})", std::nullopt, "duplicate field `seq` at line 1 column 16"},
      {R"("x")", std::nullopt, "invalid type: string \"x\", expected struct MainKey at line 1 column 3"},
  };
  for (const auto &c : cases) {
    auto tree = parse_json(c.text);
    // All texts here are sound JSON, even those with a duplicate key or -1. The parser keeps
    // duplicates and positions in its tree, and the errors come from the second step.
    ASSERT_TRUE(tree) << c.text;
    auto r = deserialize_main_key(*tree);
    if (c.error) {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().message, c.error) << c.text;
    } else {
      ASSERT_TRUE(r) << c.text << ": " << r.error().message;
      // The result has two layers: reading succeeded, and what it read may still be "no key".
      EXPECT_EQ(*r, c.key) << c.text;
    }
  }
}

TEST_F(SettingsTest, GhAssetsReader) {
  // Uses EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
  // lambda that returns one.
  auto read = [](const char *text) {
    auto tree = parse_json(text);
    EXPECT_TRUE(tree) << text;
    return deserialize_gh_assets(*tree);
  };
  // Objects and arrays may be mixed in one list. The date may be left out in both forms and
  // becomes "", and the unknown "size" is skipped.
  auto ok = read(R"([{"name": "a", "browser_download_url": "http://x/a", "size": 5},
                     ["b", "http://x/b"], ["c", "http://x/c", "2024-01-01T00:00:00Z"]])");
  ASSERT_TRUE(ok) << ok.error().message;
  ASSERT_EQ(ok->size(), 3u);
  EXPECT_EQ((*ok)[0], (GhAsset{"a", "http://x/a", ""}));
  EXPECT_EQ((*ok)[1], (GhAsset{"b", "http://x/b", ""}));
  EXPECT_EQ((*ok)[2].updated_at, "2024-01-01T00:00:00Z");
  EXPECT_TRUE(read("[]") && read("[]")->empty());

  // Leaving the date out is allowed, but giving it as null is an error. Name and address are
  // required in both forms, and a fourth place in an array is refused.
  const std::pair<const char *, const char *> errors[] = {
      {"null", "invalid type: null, expected a sequence at line 1 column 4"},
      {"{}", "invalid type: map, expected a sequence at line 1 column 0"},
      {"[null]", "invalid type: null, expected struct GhAsset at line 1 column 5"},
      {R"([{"name": "a", "browser_download_url": "u", "updated_at": null}])",
       "invalid type: null, expected a string at line 1 column 62"},
      {R"([{"name": "a", "browser_download_url": "u"}, {"name": "b"}])",
       "missing field `browser_download_url` at line 1 column 57"},
      {R"([["a"]])", "invalid length 1, expected struct GhAsset with 3 elements at line 1 column 5"},
      {R"([["a", "u", "t", 4]])", "trailing characters at line 1 column 18"},
  };
  for (const auto &[text, message] : errors) {
    auto r = read(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().message, message) << text;
  }
}

} // namespace
