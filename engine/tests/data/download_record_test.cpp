/*
 * Tests turning download records into JSON text and back, and the checks and repairs made on
 * loaded records. Most tests start from minimal_record or full_record, or from raw JSON built by
 * list_with, then write with download_list_text, read with parse_download_list_text, and compare
 * whole records or the start of an error message. Secrets are plain in memory and protected in the
 * text, so those tests also depend on the key folder found through XDG_CONFIG_HOME. Long lists and
 * explicit thread counts check that dividing the work changes neither the result nor the error
 * reported.
 */
#include "download_record.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <regex>
#include <thread>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "atomic_file.h"
#include "crypto_dpapi.h"

#include "private_home.h"
#include "record_reader.h"
#include "record_writer.h"

using namespace yorv::engine;
using namespace std::chrono;

namespace {

using yorv::test::PrivateHome;

using Members = std::vector<std::pair<std::string, std::string>>;

// The values are raw JSON text, so strings carry their own quotes. They mirror minimal_record,
// because the defaults test compares a list parsed from them with that record; change both
// together.
const Members required_members = {{"id", "1"},
                                  {"url", "\"http://x.test/f.bin\""},
                                  {"file_name", "\"f.bin\""},
                                  {"save_dir", "\"/d\""},
                                  {"kind", "\"Http\""},
                                  {"resumable", "true"},
                                  {"status", "\"Paused\""},
                                  {"connections", "8"},
                                  {"category", "\"General\""},
                                  {"added_at", "\"2026-01-02T03:04:05Z\""}};

// A one-record list whose record has the required members, with some replaced, dropped or added.
std::string list_with(const Members &changes, const std::vector<std::string> &drop = {}) {
  // Dropping comes before the changes, so a name given in both would be added back at the end.
  Members members;
  for (const auto &m : required_members)
    if (std::find(drop.begin(), drop.end(), m.first) == drop.end())
      members.push_back(m);
  for (const auto &c : changes) {
    // A name already present keeps its place and only its value changes; a new one goes to the
    // end. No name can therefore appear twice this way, and the duplicate field case has to splice
    // in its own second status.
    auto it = std::find_if(members.begin(), members.end(), [&](auto &m) { return m.first == c.first; });
    if (it != members.end())
      it->second = c.second;
    else
      members.push_back(c);
  }
  std::string text = "[{";
  // Each member gets its own line, with the comma in front of every member but the first.
  for (std::size_t i = 0; i < members.size(); ++i)
    text += (i ? ",\n\"" : "\n\"") + members[i].first + "\": " + members[i].second;
  return text + "\n}]";
}

// Builds a UTC time point from calendar parts; frac adds a part of a second down to single
// nanoseconds, which the tests on fraction digits need.
DateTime at(int y, unsigned mo, unsigned d, int h, int mi, int s, nanoseconds frac = nanoseconds(0)) {
  return sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s) + frac;
}

// Leaves all other fields at their defaults, so it doubles as the expected result when the
// optional keys are absent.
DownloadRecord minimal_record() {
  DownloadRecord r;
  r.id = 1;
  r.url = "http://x.test/f.bin";
  r.file_name = "f.bin";
  r.save_dir = "/d";
  r.kind = DownloadKind::Http;
  r.resumable = true;
  r.status = DownloadStatus::Paused;
  r.connections = 8;
  r.category = "General";
  r.added_at = at(2026, 1, 2, 3, 4, 5);
  return r;
}

// Every field set to something other than its default (no secrets: they depend on the protection).
DownloadRecord full_record() {
  DownloadRecord r = minimal_record();
  // The largest unsigned 64-bit value, which a detour through a signed integer or a double would
  // not keep.
  r.id = 18446744073709551615ull;
  // Arabic letters, quotes, a backslash and a tab all have to survive escaping and reading back.
  r.url = "https://موقع.test/ملف \"quoted\" \\ back\tslash";
  r.final_url = "https://cdn.test/f.bin?x=1&y=2";
  r.file_name = "تقرير 2026.pdf";
  r.save_dir = "/home/u/Downloads/Documents";
  r.torrent_folder = "folder";
  r.kind = DownloadKind::Dash;
  r.total_size = 3000;
  r.resumable = false;
  // A segment is start, pos, end. The sizes agree with each other: the video ranges cover 0 to
  // 2000 and the audio range 0 to 1000, which makes total_size 3000. The bytes done are 500 + 1000
  // + 10 = 1510, the value of downloaded.
  r.segments = {{0, 500, 1000}, {1000, 2000, 2000}};
  r.audio_url = "https://cdn.test/a.m4a";
  r.audio_segments = {{0, 10, 1000}};
  r.video_size = 2000;
  r.source_page = "https://page.test/watch";
  r.source_key = "key-1";
  r.queue = 1;
  r.auto_name = true;
  r.description = "line one\nline two\r\n\x01 control";
  r.speed_limit_kb = 512;
  r.on_complete = AfterDoneAction::Hibernate;
  r.downloaded = 1510;
  // Fits in 32 bits only when read as unsigned.
  r.parts_total = 4000000000u;
  r.parts_done = 3;
  r.status = DownloadStatus::Failed;
  r.error = "HTTP 403";
  r.headers.referer = "https://page.test/";
  r.headers.user_agent = "Mozilla/5.0";
  // The repeated name has to come back twice and in this order, which a map with unique names
  // could not do.
  r.headers.extra = {{"X-A", "1"}, {"X-A", "2"}, {"Accept", "*/*"}};
  r.connections = 32;
  r.category = "Video";
  // The five times use milliseconds, microseconds, nanoseconds and whole seconds, so every width
  // of written fraction takes part in the round trip.
  r.added_at = at(2026, 1, 2, 3, 4, 5, milliseconds(120));
  r.finished_at = at(2026, 2, 3, 4, 5, 6, microseconds(1));
  r.temp_dir = "/tmp/parts";
  r.queue_pos = 7;
  r.last_try = at(2025, 12, 31, 23, 59, 59, nanoseconds(1));
  r.server_time = at(2020, 2, 29, 0, 0, 0);
  r.etag = "\"abc\"";
  r.audio_server_time = at(2021, 3, 1, 12, 0, 0);
  r.audio_etag = "W/\"def\"";
  r.retry_count = 2;
  r.pick_quality = "1080p";
  r.checksum = "sha256:00ff";
  r.work_stem = "f.bin.yorv";
  return r;
}

// Records a failure and returns an empty string when writing fails, so the caller goes on without
// touching a missing value.
std::string text_of(const std::vector<DownloadRecord> &records) {
  auto text = download_list_text(records);
  EXPECT_TRUE(text) << text.error().message;
  return text ? *text : std::string();
}

// Parse errors end with their position. The table of reading errors holds only the start of each
// message, and this pattern checks the end.
const std::regex position_suffix(".* at line [0-9]+ column [0-9]+$");

} // namespace

TEST(DownloadRecord, RequiredKeysOnlyGiveTheDefaults) {
  auto list = parse_download_list_text(list_with({}));
  ASSERT_TRUE(list) << list.error().message;
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0], minimal_record());
  // Both sides of the comparison above get their defaults from the same type, so a wrong default
  // would go unnoticed there; these lines name the expected values outright.
  const DownloadRecord &r = (*list)[0];
  EXPECT_EQ(r.on_complete, AfterDoneAction::Nothing);
  EXPECT_EQ(r.headers, RequestHeaders{});
  EXPECT_TRUE(r.segments.empty());
  EXPECT_TRUE(r.audio_segments.empty());
  EXPECT_EQ(r.downloaded, 0u);
  EXPECT_EQ(r.queue_pos, 0u);
  EXPECT_FALSE(r.total_size);
}

TEST(DownloadRecord, RoundTrip) {
  const std::vector<DownloadRecord> records = {full_record(), minimal_record()};
  const std::string text = text_of(records);
  auto back = parse_download_list_text(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, records);
  // The layout is the shared pretty layout.
  EXPECT_EQ(json_pretty_text(nlohmann::ordered_json::parse(text)), text);
  EXPECT_EQ(text_of({}), "[]");
}

TEST(DownloadRecord, WrittenFormHoldsEveryKeyInOrder) {
  // ordered_json keeps the keys as they were written; the plain json type would sort them and hide
  // a wrong order.
  const auto doc = nlohmann::ordered_json::parse(text_of({minimal_record()}));
  ASSERT_EQ(doc.size(), 1u);
  std::vector<std::string> keys;
  for (auto it = doc[0].begin(); it != doc[0].end(); ++it)
    keys.push_back(it.key());
  // This has to stop the test on a mismatch, because the loop below uses one index for both lists.
  ASSERT_EQ(keys.size(), download_record_field_count);
  for (std::size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(keys[i], download_record_keys[i]);
  EXPECT_TRUE(doc[0]["final_url"].is_null());
  EXPECT_TRUE(doc[0]["temp_dir"].is_null());
  EXPECT_EQ(doc[0]["on_complete"], "Nothing");
  EXPECT_EQ(doc[0]["headers"].dump(),
            R"({"referer":null,"cookies":null,"user_agent":null,"extra":[],"auth":null})");
  // The parsed document says nothing about layout, so the text itself is searched: header members
  // sit six spaces in, an empty list stays on its line, and nothing follows the closing bracket.
  const std::string text = text_of({minimal_record()});
  EXPECT_NE(text.find("\"segments\": [],"), std::string::npos);
  EXPECT_NE(text.find("    \"headers\": {\n      \"referer\": null,"), std::string::npos);
  EXPECT_EQ(text.back(), ']');
}

TEST(DownloadRecord, DateTimeText) {
  // The fraction has 0, 3, 6 or 9 digits, the fewest of these that lose nothing: 120 ms is written
  // as .120 and one microsecond as .000001.
  struct Case {
    DateTime t;
    const char *text;
  } cases[] = {
      {at(2026, 1, 2, 3, 4, 5), "2026-01-02T03:04:05Z"},
      {at(2026, 1, 2, 3, 4, 5, milliseconds(120)), "2026-01-02T03:04:05.120Z"},
      {at(2026, 1, 2, 3, 4, 5, microseconds(1)), "2026-01-02T03:04:05.000001Z"},
      {at(2026, 1, 2, 3, 4, 5, nanoseconds(1)), "2026-01-02T03:04:05.000000001Z"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(format_rfc3339(c.t), c.text);
    auto back = parse_rfc3339(c.text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.t);
  }
  // The list writer gives the same text as the shared formatter.
  std::mt19937_64 rng(1);
  for (int i = 0; i < 2000; ++i) {
    DownloadRecord r = minimal_record();
    // The modulus keeps the nanosecond count from turning negative, since it stays below the
    // signed 64-bit limit of about 9.22e18. The times run from 1970 into the year 2255.
    r.added_at = DateTime(nanoseconds(static_cast<std::int64_t>(rng() % 9000000000000000000ull)));
    // Two thirds of the values are cut to milliseconds or microseconds, and every seventh to whole
    // seconds, because a random nanosecond count would hardly ever call for a shorter fraction.
    if (i % 3 == 0)
      r.added_at = floor<milliseconds>(r.added_at);
    else if (i % 3 == 1)
      r.added_at = floor<microseconds>(r.added_at);
    if (i % 7 == 0)
      r.added_at = floor<seconds>(r.added_at);
    const auto doc = nlohmann::json::parse(text_of({r}));
    ASSERT_EQ(doc[0]["added_at"], format_rfc3339(r.added_at));
  }
  // Offsets are converted to UTC and written back with "Z".
  auto list = parse_download_list_text(list_with({{"added_at", "\"2026-01-02T05:04:05+02:00\""},
                                                  {"last_try", "\"2026-01-02 03:04:05utc\""},
                                                  {"server_time", "\"2026-01-02t03:04:05.5-01:30\""}}));
  // 05:04:05+02:00 is 03:04:05 in UTC, and 03:04:05.5-01:30 is 04:34:05.500. A space or a small t
  // between date and time and a lower-case utc are accepted as well.
  ASSERT_TRUE(list) << list.error().message;
  EXPECT_EQ((*list)[0].added_at, at(2026, 1, 2, 3, 4, 5));
  EXPECT_EQ((*list)[0].last_try, at(2026, 1, 2, 3, 4, 5));
  EXPECT_EQ((*list)[0].server_time, at(2026, 1, 2, 4, 34, 5, milliseconds(500)));
  EXPECT_NE(text_of(*list).find("\"added_at\": \"2026-01-02T03:04:05Z\""), std::string::npos);
}

TEST(DownloadRecord, ReadingErrors) {
  const std::string kinds = "one of `Http`, `Hls`, `Dash`, `Torrent`";
  // A record may also be an array with its values in field order. These first 30 have to be there,
  // while the last eleven may be missing.
  std::string positional30 =
      "[[1,\"u\",null,\"f\",\"/d\",null,\"Http\",null,true,[],null,[],null,null,null,null,"
      "false,null,null,\"Nothing\",0,0,0,\"Paused\",null,{},8,\"General\","
      "\"2026-01-02T03:04:05Z\",null]]";
  // Cuts off the last null and closes the brackets again, which leaves one value too few.
  std::string positional29 = positional30.substr(0, positional30.rfind(",null]]")) + "]]";
  // Takes off the two closing brackets and adds eleven values: 30 + 11 = 41, the full length. One
  // more value, as in the next text, counts as trailing characters.
  std::string positional41 =
      positional30.substr(0, positional30.size() - 2) + ",null,0,null,null,null,null,null,0,null,null,null]]";
  std::string positional42 = positional41.substr(0, positional41.size() - 2) + ",null]]";
  // A thousand nested arrays, used below under an unknown key: values that are skipped count
  // towards the depth limit too.
  std::string deep = std::string(1000, '[') + std::string(1000, ']');
  // The message is only the start of the expected error. In the invalid length errors the number
  // tells where reading stopped, not how many values were given: a record of five values reports
  // 6, because the sixth may be left out and the seventh, the kind, may not. Headers given as
  // [null] report 2 in the same way.
  struct Case {
    std::string text;
    std::string message; // empty: reads
  } cases[] = {
      {list_with({}, {"connections"}), "missing field `connections`"},
      {list_with({}, {"url", "category"}), "missing field `url`"},
      {list_with({{"status", "\"Paused\""}}).replace(1, 1, "{\"status\": \"Paused\","),
       "duplicate field `status`"},
      {list_with({{"unknown_a", "{\"x\": [1, {\"y\": null}]}"}, {"unknown_b", "[1, 2]"}}), ""},
      {list_with({{"total_size", "null"}}), ""},
      {list_with({{"auto_name", "null"}}), "invalid type: null, expected a boolean"},
      {list_with({{"kind", "\"http\""}}), "unknown variant `http`, expected " + kinds},
      {list_with({{"kind", "{\"Torrent\": null}"}}), ""},
      {list_with({{"kind", "{\"Torrent\": 1}"}}), "invalid type"},
      {list_with({{"kind", "3"}}), "expected value"},
      {list_with({{"status", "\"Done\""}}), "unknown variant `Done`, expected one of `Queued`, `Connecting`, "
                                            "`Downloading`, `Assembling`, `Paused`, "
                                            "`Completed`, `Failed`"},
      {list_with({{"on_complete", "\"exit\""}}),
       "unknown variant `exit`, expected one of `Nothing`, `Exit`, `Sleep`, `Shutdown`, `Hibernate`"},
      {list_with({{"id", "\"1\""}}), "invalid type: string \"1\", expected u64"},
      {list_with({{"id", "-1"}}), "invalid value: integer `-1`, expected u64"},
      {list_with({{"connections", "4294967296"}}), "invalid value: integer `4294967296`, expected u32"},
      {list_with({{"connections", "8.0"}}), "invalid type: floating point `8.0`, expected u32"},
      {list_with({{"save_dir", "5"}}), "invalid type: integer `5`, expected path string"},
      {list_with({{"url", "null"}}), "invalid type: null, expected a string"},
      {list_with({{"added_at", "5"}}),
       "invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
      {list_with({{"added_at", "\"2026-13-02T03:04:05Z\""}}), "input is out of range"},
      {list_with({{"added_at", "\"yesterday\""}}), "input contains invalid characters"},
      {list_with({{"segments", "null"}}), "invalid type: null, expected a sequence"},
      {list_with({{"segments", "[{\"start\": 0, \"end\": 5}]"}}), "missing field `pos`"},
      {list_with({{"segments", "[{\"end\": 5, \"start\": 0, \"x\": [1], \"pos\": 2}]"}}), ""},
      {list_with({{"segments", "[{\"start\": 0, \"start\": 0, \"pos\": 2, \"end\": 5}]"}}),
       "duplicate field `start`"},
      {list_with({{"segments", "[{\"start\": -1, \"pos\": 2, \"end\": 5}]"}}),
       "invalid value: integer `-1`, expected u64"},
      {list_with({{"segments", "[[0, 2]]"}}), "invalid length 2, expected struct Segment with 3 elements"},
      {list_with({{"segments", "[[0, 2, 5, 6]]"}}), "trailing characters"},
      {list_with({{"headers", "{}"}}), ""},
      {list_with({{"headers", "5"}}), "invalid type: integer `5`, expected struct RequestHeaders"},
      {list_with({{"headers", "[]"}}), "invalid length 0, expected struct RequestHeaders with 5 elements"},
      {list_with({{"headers", "[null]"}}),
       "invalid length 2, expected struct RequestHeaders with 5 elements"},
      {list_with({{"headers", "[null, null, null, [], null, 1]"}}), "trailing characters"},
      {list_with({{"headers", "{\"extra\": null}"}}), "invalid type: null, expected a sequence"},
      {list_with({{"headers", "{\"extra\": [[\"a\"]]}"}}), "invalid length 1, expected a tuple of size 2"},
      {list_with({{"headers", "{\"referer\": null, \"referer\": null}"}}), "duplicate field `referer`"},
      {list_with({{"headers", "{\"auth\": [\"u\", 5]}"}}), "invalid type: integer `5`, expected a string"},
      {positional30, ""},
      {positional29, "invalid length 29, expected struct DownloadRecord with 41 elements"},
      {"[[1,\"u\",null,\"f\",\"/d\"]]", "invalid length 6, expected struct DownloadRecord with 41 elements"},
      {positional41, ""},
      {positional42, "trailing characters"},
      {"[5]", "invalid type: integer `5`, expected struct DownloadRecord"},
      {"{}", "invalid type: map, expected a sequence"},
      {"", "EOF while parsing a value"},
      {"\xEF\xBB\xBF[]", ""}, // checked below: a byte order mark is refused
      {list_with({{"unknown", deep}}), "recursion limit exceeded"},
  };
  for (const auto &c : cases) {
    auto r = parse_download_list_text(c.text);
    // The entry with the byte order mark has an empty message, which would otherwise mean that it
    // reads, so it is picked out before that test.
    if (c.text.starts_with("\xEF\xBB\xBF")) {
      EXPECT_FALSE(r);
      continue;
    }
    if (c.message.empty()) {
      EXPECT_TRUE(r) << c.text << "\n" << r.error().message;
      continue;
    }
    ASSERT_FALSE(r) << c.text;
    // With position 0, rfind matches only at the very start, so this is a starts-with test.
    EXPECT_EQ(r.error().message.rfind(c.message, 0), 0u) << c.text << "\n" << r.error().message;
    EXPECT_TRUE(std::regex_match(r.error().message, position_suffix)) << r.error().message;
  }
}

TEST(DownloadRecord, ValuesOfTheLenientForms) {
  // Mixes the accepted shapes: a kind given as an object holding null, one segment as an object
  // with its keys out of order and an unknown one among them, and one as a plain start, pos, end
  // array.
  auto list = parse_download_list_text(
      list_with({{"kind", "{\"Torrent\": null}"},
                 {"segments", "[{\"end\": 5, \"start\": 0, \"x\": {}, \"pos\": 2}, [5, 6, 9]]"},
                 {"headers", "{\"extra\": [[\"X\", \"1\"], [\"X\", \"2\"]], \"cookies\": \"plain=1\", "
                             "\"auth\": [\"u\", \"\"]}"}}));
  ASSERT_TRUE(list) << list.error().message;
  const DownloadRecord &r = (*list)[0];
  EXPECT_EQ(r.kind, DownloadKind::Torrent);
  EXPECT_EQ(r.segments, (std::vector<Segment>{{0, 2, 5}, {5, 6, 9}}));
  EXPECT_EQ(r.headers.extra, (std::vector<HeaderPair>{{"X", "1"}, {"X", "2"}}));
  EXPECT_EQ(r.headers.cookies, "plain=1");
  EXPECT_EQ(r.headers.auth, (std::pair<std::string, std::string>{"u", ""}));

  // stored is raw JSON. Text without the dpapi: prefix is taken as it stands. An empty string, or
  // a prefixed text that cannot be unprotected, reads as no cookies and does not fail the list.
  struct Cookie {
    const char *stored;
    std::optional<std::string> cookies;
  } cookies[] = {{"null", std::nullopt},
                 {"\"\"", std::nullopt},
                 {"\"dpapi:ab#c\"", std::nullopt},
                 {"\"dpapi:ab\\tc\"", std::nullopt},
                 {"\"a=1\"", "a=1"}};
  for (const auto &c : cookies) {
    auto l =
        parse_download_list_text(list_with({{"headers", std::string("{\"cookies\": ") + c.stored + "}"}}));
    ASSERT_TRUE(l) << c.stored;
    EXPECT_EQ((*l)[0].headers.cookies, c.cookies) << c.stored;
  }
  // A password that cannot be unprotected drops the whole login.
  auto l = parse_download_list_text(list_with({{"headers", "{\"auth\": [\"user\", \"dpapi:####\"]}"}}));
  ASSERT_TRUE(l);
  EXPECT_FALSE((*l)[0].headers.auth);
  l = parse_download_list_text(list_with({{"headers", "{\"auth\": [\"user\", \"plainpw\"]}"}}));
  ASSERT_TRUE(l);
  EXPECT_EQ((*l)[0].headers.auth, (std::pair<std::string, std::string>{"user", "plainpw"}));
}

TEST(DownloadRecord, SecretsAreWrittenOnlyProtected) {
  DownloadRecord r = minimal_record();
  r.headers.cookies = "session=SECRET-COOKIE-1234";
  r.headers.auth = std::make_pair(std::string("user"), std::string("SECRET-PASSWORD-5678"));
  const std::string text = text_of({r});
  // The whole text is searched, not just the two fields, so a secret may not turn up under another
  // key either.
  EXPECT_EQ(text.find("SECRET-COOKIE-1234"), std::string::npos);
  EXPECT_EQ(text.find("SECRET-PASSWORD-5678"), std::string::npos);
  const auto doc = nlohmann::json::parse(text);
  const auto &h = doc[0]["headers"];
  ASSERT_TRUE(h["cookies"].is_string());
  const std::string cookies = h["cookies"].get<std::string>();
  EXPECT_EQ(cookies.rfind("dpapi:", 0), 0u);
  // What follows the six characters of the prefix has a length divisible by four, as padded base64
  // does.
  EXPECT_EQ((cookies.size() - 6) % 4, 0u);
  EXPECT_EQ(h["auth"][0], "user");
  EXPECT_EQ(h["auth"][1].get<std::string>().rfind("dpapi:", 0), 0u);
  auto back = parse_download_list_text(text);
  ASSERT_TRUE(back) << back.error().message;
  // Reading gives the plain values back: the protection exists in the text only, not in the
  // record.
  EXPECT_EQ((*back)[0].headers, r.headers);

  // Empty cookies are written as null; a login with an empty password keeps its user.
  DownloadRecord e = minimal_record();
  e.headers.cookies = "";
  e.headers.auth = std::make_pair(std::string("user"), std::string());
  const auto doc2 = nlohmann::json::parse(text_of({e}));
  EXPECT_TRUE(doc2[0]["headers"]["cookies"].is_null());
  EXPECT_EQ(doc2[0]["headers"]["auth"].dump(), R"(["user",""])");
  back = parse_download_list_text(text_of({e}));
  ASSERT_TRUE(back);
  EXPECT_FALSE((*back)[0].headers.cookies);
  EXPECT_EQ((*back)[0].headers.auth, e.headers.auth);

  // A blob the system refuses (another user's key) drops the cookies and the whole login.
  std::string foreign = text;
  for (const std::string &stored : {cookies, h["auth"][1].get<std::string>()}) {
    // Index 10 lies past the six-character prefix, so the change hits the blob itself. Swapping A
    // and B keeps the length and the alphabet, so the text can still be decoded and the refusal
    // has to come from the unprotecting.
    std::string changed = stored;
    changed[10] = changed[10] == 'A' ? 'B' : 'A';
    foreign.replace(foreign.find(stored), stored.size(), changed);
  }
  back = parse_download_list_text(foreign);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_FALSE((*back)[0].headers.cookies);
  EXPECT_FALSE((*back)[0].headers.auth);
}

TEST(DownloadRecord, SecretsThatCannotBeProtectedAreLeftOut) {
  // The key folder cannot be made: a plain file stands where it would go.
  const std::filesystem::path blocked = PrivateHome::home() / "blocked";
  std::ofstream(blocked) << "x";
  // Copied into a string because a later setenv may invalidate the pointer that getenv returns.
  // The variable has to be set at this point, as a std::string cannot be made from a null pointer.
  const std::string old_config = std::getenv("XDG_CONFIG_HOME");
  ::setenv("XDG_CONFIG_HOME", (blocked / "config").c_str(), 1);
  DownloadRecord r = minimal_record();
  r.headers.cookies = "session=SECRET-COOKIE-1234";
  r.headers.auth = std::make_pair(std::string("user"), std::string("SECRET-PASSWORD-5678"));
  auto text = download_list_text({r});
  ::setenv("XDG_CONFIG_HOME", old_config.c_str(), 1);
  // The list is still written, only without the secrets. The login goes as a whole, user name
  // included, while the other fields stay. By now the variable is back in place, so a failing
  // assertion cannot leave the blocked folder to later tests.
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("SECRET"), std::string::npos);
  EXPECT_EQ(text->find("\"user\""), std::string::npos);
  const auto doc = nlohmann::json::parse(*text);
  EXPECT_TRUE(doc[0]["headers"]["cookies"].is_null());
  EXPECT_TRUE(doc[0]["headers"]["auth"].is_null());
  auto back = parse_download_list_text(*text);
  ASSERT_TRUE(back);
  EXPECT_FALSE((*back)[0].headers.cookies);
  EXPECT_FALSE((*back)[0].headers.auth);
}

TEST(DownloadRecord, PathsMustBeUtf8) {
  DownloadRecord r = minimal_record();
  r.save_dir = std::string("/d/\xff");
  std::string out;
  // A path with invalid bytes is refused and not patched, since a replaced byte would name a
  // different path. The output string stays empty on failure.
  auto st = serialize_download_record(r, out);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "path contains invalid UTF-8 characters");
  EXPECT_TRUE(out.empty());
  r.save_dir = "/d";
  // The byte c3 opens a two-byte sequence whose second byte is missing. The first record of the
  // list is valid, yet the one bad path makes the whole list fail.
  r.temp_dir = std::string("/t/\xc3");
  EXPECT_FALSE(download_list_text({minimal_record(), r}));
  // Other texts are written with U+FFFD in place of invalid bytes.
  r.temp_dir.reset();
  // The b is a separate literal because a hex escape takes in every hex digit after it, and b is
  // one.
  r.description = std::string("a\xff") + "b";
  auto back = parse_download_list_text(text_of({r}));
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)[0].description, "a\xef\xbf\xbd"
                                    "b");
}

TEST(DownloadRecord, CopiesShareNothing) {
  DownloadRecord a = full_record();
  // The copy is taken before the string, the segments and the extra headers of a are changed.
  // Comparing it with a freshly built full_record then shows whether any of them was shared.
  DownloadRecord b = clone_download_record(a);
  a.url += "/changed";
  a.segments[0].pos = 999;
  a.headers.extra.clear();
  EXPECT_EQ(b, full_record());
  RequestHeaders h = clone_request_headers(b.headers);
  b.headers.referer.reset();
  EXPECT_EQ(h, full_record().headers);
}

TEST(DownloadRecord, SegmentChecks) {
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  // A list passes when it begins at 0, each range starts where the previous one ends, every pos
  // lies between its start and end, and the last end equals a known total. {0, 50, 50}, {50, 60,
  // 90} fails against 100 because it stops at 90. No segments at all pass, and without a total the
  // last end may be anything up to the 64-bit maximum.
  struct Case {
    std::vector<Segment> segments;
    std::optional<std::uint64_t> total;
    bool ok;
  } cases[] = {
      {{}, 100, true},
      {{{0, 50, 50}, {50, 60, 100}}, 100, true},
      {{{0, 10, 100}}, std::nullopt, true},
      {{{0, 10, max}}, std::nullopt, true},
      {{{0, 0, 0}}, 0, true},
      {{{0, 50, 50}, {50, 60, 90}}, 100, false},        // short of the size
      {{{0, 50, 60}, {50, 60, 100}}, 100, false},       // overlap
      {{{0, 40, 40}, {50, 60, 100}}, 100, false},       // hole
      {{{10, 20, 100}}, 100, false},                    // not from 0
      {{{0, 120, 100}}, 100, false},                    // position past the end
      {{{50, 60, 100}, {0, 50, 50}}, 100, false},       // not sorted
      {{{0, 5, 10}, {10, 5, 20}}, std::nullopt, false}, // position before the start
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(segments_consistent(cases[i].segments, cases[i].total), cases[i].ok) << i;
}

TEST(DownloadRecord, RepairOnLoad) {
  // All four records start out equal with id 1; each then gets its own id and, except for the
  // last, its own segments. Record 0 is consistent and must come through untouched.
  std::vector<DownloadRecord> records(4, minimal_record());
  records[0].id = 5;
  records[0].total_size = 100;
  records[0].segments = {{0, 50, 50}, {50, 60, 100}};
  records[0].downloaded = 60;
  records[1].id = 5; // repeated id
  records[1].total_size = 100;
  records[1].segments = {{0, 150, 100}}; // position past the end
  records[1].downloaded = 150;
  records[2].id = 2;
  records[2].kind = DownloadKind::Dash;
  records[2].total_size = 300;
  records[2].video_size = 200;
  records[2].segments = {{0, 200, 200}};
  // The audio size is what the total leaves beside the video: 300 - 200 = 100. This range ends at
  // 50, so the list does not cover it.
  records[2].audio_segments = {{0, 10, 50}}; // short of the audio size
  records[2].downloaded = 210;
  records[3].id = 5; // repeated again
  // The result counts changed records, not repairs: record 1 gets a new id and also loses its
  // segments, but counts once.
  EXPECT_EQ(repair_loaded_records(records), 3u);
  EXPECT_EQ(records[0].id, 5u);
  EXPECT_EQ(records[0].segments.size(), 2u);
  EXPECT_EQ(records[0].downloaded, 60u);
  // The first holder keeps id 5. Later ones get numbers above the highest id in the list, 6 here
  // and 7 for the last record.
  EXPECT_EQ(records[1].id, 6u);
  EXPECT_TRUE(records[1].segments.empty());
  EXPECT_EQ(records[1].downloaded, 0u);
  EXPECT_EQ(records[2].segments.size(), 1u);
  EXPECT_TRUE(records[2].audio_segments.empty());
  // Only the audio list is dropped, so its 10 bytes leave the sum and 210 becomes 200. The video
  // list is valid and stays.
  EXPECT_EQ(records[2].downloaded, 200u);
  EXPECT_EQ(records[3].id, 7u);
}

// A list is checked in the file's order, whatever order it was written in: one that tiles the file keeps
// every position; one that does not is dropped.
TEST(DownloadRecord, ListsWrittenInAnyOrderKeepTheirPositions) {
  // segments is the list as stored and loaded what must be left after the repair; an empty loaded
  // means the list was dropped. Sorting by start alone does not settle the case with the empty
  // range: {40, 40, 40} has to come before {40, 45, 100}, or the ranges would not join up.
  struct Case {
    const char *name;
    std::vector<Segment> segments;
    std::vector<Segment> loaded;
  } cases[] = {
      {"in order", {{0, 50, 50}, {50, 60, 100}}, {{0, 50, 50}, {50, 60, 100}}},
      {"split halves at the end",
       {{0, 20, 25}, {50, 70, 75}, {75, 80, 100}, {25, 30, 50}},
       {{0, 20, 25}, {25, 30, 50}, {50, 70, 75}, {75, 80, 100}}},
      {"reversed", {{50, 60, 100}, {0, 50, 50}}, {{0, 50, 50}, {50, 60, 100}}},
      {"an empty range after the one that starts where it lies",
       {{0, 40, 40}, {40, 45, 100}, {40, 40, 40}},
       {{0, 40, 40}, {40, 40, 40}, {40, 45, 100}}},
      {"a hole, in any order", {{50, 60, 100}, {0, 40, 40}}, {}},
      {"an overlap, in any order", {{40, 60, 100}, {0, 50, 50}}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The same list is tried in two places: as the only segments of a file of 100 bytes, and as
    // the audio part of a Dash record, where 200 - 100 leaves the same 100 bytes.
    std::vector<DownloadRecord> records(2, minimal_record());
    records[0].total_size = 100;
    records[0].segments = c.segments;
    records[1].id = 2;
    records[1].kind = DownloadKind::Dash;
    records[1].total_size = 200;
    records[1].video_size = 100;
    records[1].segments = {{0, 100, 100}};
    records[1].audio_segments = c.segments;
    repair_loaded_records(records);
    EXPECT_EQ(records[0].segments, c.loaded);
    EXPECT_EQ(records[1].audio_segments, c.loaded);
    uint64_t done = 0;
    for (const auto &s : c.loaded)
      done += s.done_bytes();
    // The sum is checked only where the list had to change; the records start with downloaded at
    // 0, and a list already in order does not have its sum looked at here. The split halves have
    // 20 + 5 + 20 + 5 = 50 bytes done, so the Dash record comes to 150 with its finished video.
    if (c.loaded != c.segments) {
      EXPECT_EQ(records[0].downloaded, done);
      EXPECT_EQ(records[1].downloaded, 100 + done);
    }
  }
}

TEST(DownloadRecord, Words) {
  // The index serves both as enumerator and as place in the word table, so the two have to keep
  // the same order; a word added in the middle of only one of them breaks the pairs after it.
  for (std::size_t i = 0; i < download_kind_words.size(); ++i)
    EXPECT_EQ(download_kind_from_word(download_kind_word(static_cast<DownloadKind>(i))),
              static_cast<DownloadKind>(i));
  for (std::size_t i = 0; i < download_status_words.size(); ++i)
    EXPECT_EQ(download_status_from_word(download_status_word(static_cast<DownloadStatus>(i))),
              static_cast<DownloadStatus>(i));
  // Words are matched with their case, so http is not Http.
  EXPECT_FALSE(download_kind_from_word("http"));
  EXPECT_EQ(after_done_action_from_word("Shutdown"), AfterDoneAction::Shutdown);
  EXPECT_FALSE(after_done_action_from_word("shutdown"));
}

// Without threads to be had (a process limit), large lists are still written and read, on the caller's
// thread.
TEST(DownloadRecord, LargeListsWithoutSpareThreads) {
  std::vector<DownloadRecord> records;
  for (std::uint64_t i = 0; i < 7001; ++i) {
    DownloadRecord r = i % 2 ? full_record() : minimal_record();
    r.id = i + 1;
    records.push_back(std::move(r));
  }
  // The limit and the change of user cannot simply be undone, so they are made in a child process.
  // The child reports by exit code: 0 for a good round trip, 1 for a bad one, 3 when the situation
  // cannot be set up.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The process limit does not hold for root, so the child first turns into an unprivileged
    // user.
    if (::geteuid() == 0 && ::setuid(65534) != 0)
      ::_exit(3);
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0 || std::thread::hardware_concurrency() < 2)
      ::_exit(3);
    // Tries the limit out: starting a thread must throw std::system_error. If a thread does start,
    // the round trip would prove nothing, and the test is skipped.
    try {
      std::thread([] {}).join();
      ::_exit(3); // the limit did not hold here
    } catch (const std::system_error &) {
    }
    // No thread can be started from here on, so both calls have to do their work on this one. If
    // writing fails, its error is passed on as the reading result, which ends in exit code 1.
    auto text = download_list_text(records);
    auto back = text ? parse_download_list_text(*text) : fail(text.error());
    ::_exit(back && *back == records ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // An exception that escapes from a refused thread would end the child by a signal and not by an
  // exit code, so this is checked before the code is read.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == 3)
    GTEST_SKIP() << "no way to refuse threads here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DownloadRecord, LargeListsKeepTheirOrderAndFirstError) {
  std::vector<DownloadRecord> records;
  for (std::uint64_t i = 0; i < 7001; ++i) {
    DownloadRecord r = i % 2 ? full_record() : minimal_record();
    r.id = i + 1;
    // The numbered names make each record easy to find in the text, so that one chosen record can
    // be damaged below.
    r.file_name = "file-" + std::to_string(i);
    records.push_back(std::move(r));
  }
  const std::string text = text_of(records);
  // Parsing the text and laying it out again must give the same bytes, so joins between separately
  // written pieces may not show in commas or indentation.
  EXPECT_EQ(json_pretty_text(nlohmann::ordered_json::parse(text)), text);
  auto back = parse_download_list_text(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, records);

  // Two faults far apart: the one earlier in the text is reported.
  std::string damaged = text;
  // The quoted name is 11 characters long, nine plus two quotes, and is replaced by a bare number.
  // The quotes also keep the search from stopping at a longer name.
  damaged.replace(damaged.rfind("\"file-6500\""), 11, "6500");
  damaged.replace(damaged.find("\"file-4000\""), 11, "4000");
  auto r = parse_download_list_text(damaged);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message.rfind("invalid type: integer `4000`, expected a string", 0), 0u)
      << r.error().message;

  // One bad path deep inside the list is enough to fail the whole writing; no shortened list comes
  // back.
  records[5000].save_dir = std::string("/bad/\xff");
  EXPECT_FALSE(download_list_text(records));
}

TEST(DownloadRecord, ListsReadInSlicesMatchTheOneThreadReading) {
  std::vector<DownloadRecord> records;
  for (std::uint64_t i = 0; i < 60; ++i) {
    DownloadRecord r = i % 3 ? full_record() : minimal_record();
    r.id = i + 1;
    r.file_name = "file-" + std::to_string(i);
    records.push_back(std::move(r));
  }
  const std::string text = text_of(records);
  // Works on a copy of the valid text and replaces the first place where each pattern occurs. A
  // pattern has to occur, as replace throws when find returns npos.
  auto with = [&](std::initializer_list<std::pair<std::string, std::string>> changes) {
    std::string t = text;
    for (const auto &[from, to] : changes)
      t.replace(t.find(from), from.size(), to);
    return t;
  };
  // Between two field errors the earlier one in the text wins: record 20 before record 50. A
  // syntax error wins even over an earlier field error, as with records 5 and 55. The record cut
  // short keeps the JSON well formed but adds two elements, a number and an object, so slices
  // cannot count on every element being a whole record.
  const struct {
    const char *name;
    std::string text;
    const char *error; // how the message starts
  } cases[] = {
      {"valid", text, ""},
      {"empty", "[\n]", ""},
      {"early field error", with({{"\"file-1\"", "1"}}), "invalid type: integer `1`"},
      {"late field error", with({{"\"file-58\"", "58"}}), "invalid type: integer `58`"},
      {"two field errors", with({{"\"file-50\"", "50"}, {"\"file-20\"", "true"}}),
       "invalid type: boolean `true`"},
      {"field error, then a syntax error", with({{"\"file-5\"", "5"}, {"\"file-55\"", "\"file-55\" x"}}),
       "expected `,` or `}`"},
      {"record cut short, then a number", with({{"\"file-30\"", "\"file-30\"}, 7, {\"a\": 1"}}),
       "missing field `save_dir`"},
      {"missing field", with({{"\"category\"", "\"kategory\""}}), "missing field `category`"},
      {"not a list", "{\"a\": " + text + "}", "invalid type: map, expected a sequence"},
  };
  // The reading on one thread is the reference that the sliced readings are held against.
  const JsonParseOptions one_thread{std::numeric_limits<std::size_t>::max(), 1};
  for (const auto &c : cases) {
    const auto whole = parse_download_list_text(c.text, one_thread);
    if (whole)
      EXPECT_EQ(*c.error, '\0') << c.name;
    else
      EXPECT_EQ(whole.error().message.rfind(c.error, 0), 0u) << c.name << ": " << whole.error().message;
    for (unsigned threads : {2u, 4u}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      // The messages are compared in full, with line and column, so a fault found inside a slice
      // has to be reported at its position in the whole text.
      const auto sliced = parse_download_list_text(c.text, JsonParseOptions{0, threads});
      ASSERT_EQ(sliced.has_value(), whole.has_value());
      if (whole)
        EXPECT_EQ(*sliced, *whole);
      else
        EXPECT_EQ(sliced.error().message, whole.error().message);
    }
  }
  // The loop compares the readings only with each other; this holds a sliced one against the
  // records that were written.
  auto back = parse_download_list_text(text, JsonParseOptions{0, 4});
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, records);
}
