/*
 * Pins down the exact behaviour of mapping JSON text to C++ structs and back: values read, error
 * messages with their line and column, written text and timestamps. Two sample structs and an enum
 * serve as targets; a struct names its fields once, and that one list drives reading by key,
 * reading by position and writing. Later tests build a large array text, damage it at chosen
 * places and compare a parse cut into slices, and a streamed parse, with the tree one thread
 * gives. That one-thread tree is the reference, so those tests prove agreement, while the earlier
 * tables fix what the right answer is.
 */
#include "json_map.h"
#include "utf8_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "atomic_file.h"

using namespace yorv::engine;

namespace {

// Enumerator order must match the `words` table further down, where the text for a value sits at
// that value's index.
enum class Colour { Red, Green, Blue };

// Covers the three field rules in one small struct: `name` must be present, `count` may be left
// out and then keeps 7, and `folder` must have its place filled when the struct is written as an
// array. That is why `["a", 2]` fails with "invalid length 2" although `count`, the last value
// given, is valid.
struct Inner {
  std::string name;
  std::uint32_t count = 7;
  std::optional<std::filesystem::path> folder;

  static constexpr std::string_view json_name = "Inner";
  // `Self` is deduced, so the same list serves a mutable object while reading and a const one
  // while writing. The order of the calls is the element order of the array form and the key order
  // of the output.
  template <class Self, class F> static void json_fields(Self &self, F &&field) {
    field("name", self.name, JsonReq::Required);
    field("count", self.count);
    field("folder", self.folder, JsonReq::Positional);
  }
  bool operator==(const Inner &) const = default;
};

// Holds one field for each sort of value the mapping is tested on. Several defaults are
// deliberately not zero or empty (true, 80, `Green`, three true bits), so a field that was wrongly
// reset differs from one that kept its default.
struct Outer {
  std::uint64_t id = 0;
  bool flag = true;
  std::uint16_t port = 80;
  std::int64_t delta = 0;
  Colour colour = Colour::Green;
  std::vector<Inner> inners;
  std::array<bool, 3> bits{true, true, true};
  std::map<std::string, std::filesystem::path> dirs;
  std::optional<JsonTimestamp> when;
  std::vector<std::pair<std::string, std::string>> pairs;

  static constexpr std::string_view json_name = "Outer";
  // Ten calls, and the tests depend on that number: the message for `[]` says "struct Outer with
  // 10 elements", and the positional test passes eleven to overflow it. A new field here changes
  // both, as well as the full text expected by the writing test.
  template <class Self, class F> static void json_fields(Self &self, F &&field) {
    field("id", self.id, JsonReq::Required);
    field("flag", self.flag);
    field("port", self.port);
    field("delta", self.delta);
    field("colour", self.colour);
    field("inners", self.inners);
    field("bits", self.bits);
    field("dirs", self.dirs);
    field("when", self.when);
    field("pairs", self.pairs);
  }
  // Compares all members, so the default-keeping and round-trip tests also notice a change in a
  // field they do not mention. It relies on the equality of `Inner` for the vector.
  bool operator==(const Outer &) const = default;
};

} // namespace

// A specialization has to be declared in a namespace that encloses the primary template, so the
// unnamed namespace is closed before it and opened again after. It must also come before the first
// use that would instantiate the template for `Colour`.
template <> struct yorv::engine::JsonEnumWords<Colour> {
  static constexpr std::string_view name = "Colour";
  // Spelling and case are exact: "red" is refused. The order also shows up in the error text,
  // "expected one of `Red`, `Green`, `Blue`".
  static constexpr std::array<std::string_view, 3> words = {"Red", "Green", "Blue"};
};

namespace {

// Turns a read into one string, so a table row can hold either a message or "ok". The kind is
// checked here for every failing row. It uses EXPECT because the ASSERT macros need a function
// that returns void.
std::string read_error(std::string_view text) {
  auto r = json_read_document<Outer>(text, Outer{});
  if (r)
    return "ok";
  EXPECT_EQ(r.error().kind, ErrorKind::Parse);
  return r.error().message;
}

struct ErrorCase {
  const char *text;
  const char *message;
};

// Columns count bytes from 1. A wrong scalar is reported at its last byte: in `{"id": -1}` the `1`
// is byte 9. A wrong container is reported just before its opening bracket: in `{"id": 1,
// "inners": {}}` the inner brace is byte 21 and the message says 20. A missing field is reported
// just before the closing brace, so `{"flag": true}`, 14 bytes long, gives 13.
TEST(JsonMapTest, ErrorTexts) {
  const ErrorCase cases[] = {
      {R"({"id": 1})", "ok"},
      {R"({})", "missing field `id` at line 1 column 1"},
      {R"({"flag": true})", "missing field `id` at line 1 column 13"},
      {R"({"id": 1, "id": 2})", "duplicate field `id` at line 1 column 14"},
      {R"({"id": "1"})", "invalid type: string \"1\", expected u64 at line 1 column 10"},
      {R"({"id": -1})", "invalid value: integer `-1`, expected u64 at line 1 column 9"},
      {R"({"id": 1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 10"},
      {R"({"id": 10.0})", "invalid type: floating point `10.0`, expected u64 at line 1 column 11"},
      {R"({"id": 1e3})", "invalid type: floating point `1000.0`, expected u64 at line 1 column 10"},
      {R"({"id": 18446744073709551616})",
       "invalid value: integer `18446744073709551616`, expected u64 at line 1 column 27"},
      {R"({"id": null})", "invalid type: null, expected u64 at line 1 column 11"},
      {R"({"id": true})", "invalid type: boolean `true`, expected u64 at line 1 column 11"},
      {R"({"id": 1, "port": 70000})", "invalid value: integer `70000`, expected u16 at line 1 column 23"},
      {R"({"id": 1, "flag": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 19"},
      {R"({"id": 1, "flag": "true"})",
       "invalid type: string \"true\", expected a boolean at line 1 column 24"},
      {R"({"id": 1, "delta": -9223372036854775809})",
       "invalid value: integer `-9223372036854775809`, expected i64 at line 1 column 39"},
      {R"({"id": 1, "colour": "red"})",
       "unknown variant `red`, expected one of `Red`, `Green`, `Blue` at line 1 column 25"},
      {R"({"id": 1, "colour": {"Blue": 1}})",
       "invalid type: integer `1`, expected unit variant at line 1 column 30"},
      {R"({"id": 1, "colour": 2})", "expected value at line 1 column 21"},
      {R"({"id": 1, "inners": {}})", "invalid type: map, expected a sequence at line 1 column 20"},
      {R"({"id": 1, "inners": [5]})", "invalid type: integer `5`, expected struct Inner at line 1 column 22"},
      {R"({"id": 1, "inners": [{"count": 2}]})", "missing field `name` at line 1 column 32"},
      {R"({"id": 1, "inners": [[]]})",
       "invalid length 0, expected struct Inner with 3 elements at line 1 column 22"},
      {R"({"id": 1, "inners": [["a", 2]]})",
       "invalid length 2, expected struct Inner with 3 elements at line 1 column 28"},
      {R"({"id": 1, "inners": [["a", 2, null, 4]]})", "trailing characters at line 1 column 37"},
      {R"({"id": 1, "bits": [true, false]})",
       "invalid length 2, expected an array of length 3 at line 1 column 30"},
      {R"({"id": 1, "bits": [true, false, true, true]})", "trailing characters at line 1 column 39"},
      {R"({"id": 1, "bits": [true, false, true,]})", "trailing comma at line 1 column 38"},
      {R"({"id": 1, "bits": "x"})",
       "invalid type: string \"x\", expected an array of length 3 at line 1 column 21"},
      {R"({"id": 1, "dirs": {"a": 1}})",
       "invalid type: integer `1`, expected path string at line 1 column 25"},
      {R"({"id": 1, "when": "2024-13-01T00:00:00Z"})", "input is out of range at line 1 column 40"},
      {R"({"id": 1, "when": "yesterday"})", "input contains invalid characters at line 1 column 29"},
      {R"({"id": 1, "when": 5})",
       "invalid type: integer `5`, expected an RFC 3339 formatted date and time string at line 1 column 19"},
      {R"({"id": 1, "pairs": [["a"]]})", "invalid length 1, expected a tuple of size 2 at line 1 column 24"},
      {R"({"id": 1, "pairs": [["a", "b", "c"]]})", "trailing characters at line 1 column 32"},
      {"{\n  \"id\": 1,\n  \"flag\": 0\n}",
       "invalid type: integer `0`, expected a boolean at line 3 column 11"},
      {R"([])", "invalid length 0, expected struct Outer with 10 elements at line 1 column 1"},
      {R"("x")", "invalid type: string \"x\", expected struct Outer at line 1 column 3"},
      // Syntax.
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"{\"id\": 1", "EOF while parsing an object at line 1 column 8"},
      {"{\"id\": 1} x", "trailing characters at line 1 column 11"},
      {"{\"id\": 1}\n\n   ", "ok"},
      {"\xEF\xBB\xBF{\"id\": 1}", "expected value at line 1 column 1"},
      {"{\"id\": 1, \"x\": \"\xC3\x28\"}", "invalid unicode code point at line 1 column 18"},
      {"{\"id\": 1,}", "trailing comma at line 1 column 10"},
      {"{\"id\" 1}", "expected `:` at line 1 column 7"},
      {"{\"id\": 1 \"flag\": true}", "expected `,` or `}` at line 1 column 15"},
      {"{\"id\": tru}", "expected value at line 1 column 11"},
      {"{\"id\": \"abc", "EOF while parsing a string at line 1 column 11"},
      {"[1, tru", "EOF while parsing a value at line 1 column 7"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"[\"a\nb\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
  };
  // The input is streamed into the failure message, since a row has no name of its own.
  for (const auto &c : cases)
    EXPECT_EQ(read_error(c.text), c.message) << c.text;
}

// The unknown key comes first and holds nested containers, so the reader has to step over a whole
// value and find `id` right behind it. Comparing with a default `Outer` that has two fields
// changed proves the other eight were left alone.
TEST(JsonMapTest, UnknownKeysSkippedAndDefaultsKept) {
  auto r = json_read_document<Outer>(R"({"zzz": [{"a": [1, {"b": null}]}], "id": 5, "port": 8080})", Outer{});
  ASSERT_TRUE(r) << r.error().message;
  Outer expected;
  expected.id = 5;
  expected.port = 8080;
  EXPECT_EQ(*r, expected);
}

// The duplicate check covers known fields: `id` given twice is an error in the table above, while
// a repeated key that matches no field is skipped both times.
TEST(JsonMapTest, DuplicateUnknownKeysAreFine) {
  auto r = json_read_document<Outer>(R"({"x": 1, "x": 2, "id": 3})", Outer{});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->id, 3u);
}

// The text has two faults, a negative `port` and a second `id`. The first one met must be
// reported, at byte 11, where `-1` ends; finding duplicates in a pass of its own before converting
// values would change the result.
TEST(JsonMapTest, FirstErrorInDocumentOrderWins) {
  EXPECT_EQ(read_error(R"({"port": -1, "id": 1, "id": 2})"),
            "invalid value: integer `-1`, expected u16 at line 1 column 11");
}

// An array fills the fields in the order of `json_fields`. A short one is accepted as long as the
// places left empty belong to optional fields: `[9, false]` sets `id` and `flag`, and `port` stays
// 80.
TEST(JsonMapTest, PositionalForm) {
  auto r = json_read_document<Outer>(R"([9, false])", Outer{});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->id, 9u);
  EXPECT_FALSE(r->flag);
  EXPECT_EQ(r->port, 80);

  // All three elements are given because `folder` may not be left out in this form.
  auto inner = json_read_document<Inner>(R"(["n", 3, "/tmp"])", Inner{});
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->folder, std::filesystem::path("/tmp"));
  // Ten valid elements and then a `5`. The error points at byte 50, the `5` itself, so the first
  // ten were accepted before the surplus was noticed.
  auto too_many =
      json_read_document<Outer>(R"([1,true,1,1,"Red",[],[true,true,true],{},null,[],5])", Outer{});
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().message, "trailing characters at line 1 column 50");
}

// A variant may also be written as an object whose key is the variant name. Its value must be
// null; the error table shows `{"Blue": 1}` refused with "expected unit variant".
TEST(JsonMapTest, EnumObjectForm) {
  auto r = json_read_document<Outer>(R"({"id": 1, "colour": {"Blue": null}})", Outer{});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->colour, Colour::Blue);
}

// For map entries a repeated key is no error, unlike for struct fields: the later "/c" replaces
// "/a". Order is by byte, and `V` (0x56) comes before `v` (0x76), so "Video" is first although it
// was read second.
TEST(JsonMapTest, MapKeepsLaterValueAndByteOrder) {
  auto r = json_read_document<Outer>(R"({"id": 1, "dirs": {"video": "/a", "Video": "/b", "video": "/c"}})",
                                     Outer{});
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->dirs.size(), 2u);
  EXPECT_EQ(r->dirs.begin()->first, "Video");
  // `operator[]` would insert an empty path if the key were absent, so the size is asserted first,
  // before this lookup could alter the map.
  EXPECT_EQ(r->dirs["video"], std::filesystem::path("/c"));
  auto j = json_write(*r);
  ASSERT_TRUE(j);
  EXPECT_EQ((*j)["dirs"].dump(), R"({"Video":"/b","video":"/c"})");
}

// The limit is inclusive: `json_max_depth` brackets parse and one more fails at that bracket. The
// expected column 129 ties the test to a limit of 128, so changing the constant means changing
// this text and looking again at the depths used in `sample_array` and `slice_cases`.
TEST(JsonMapTest, NestingLimit) {
  std::string ok(json_max_depth, '[');
  ok += std::string(json_max_depth, ']');
  EXPECT_TRUE(parse_json(ok));
  std::string deep(json_max_depth + 1, '[');
  deep += std::string(json_max_depth + 1, ']');
  auto r = parse_json(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "recursion limit exceeded at line 1 column 129");
  // A million open brackets under an unknown key show that skipping a value obeys the same limit,
  // instead of recursing until the stack runs out. Only the start of the message is compared, as
  // the column is not the point here.
  std::string huge(1000000, '[');
  auto h = json_read_document<Outer>(R"({"id": 1, "x": )" + huge, Outer{});
  ASSERT_FALSE(h);
  EXPECT_TRUE(h.error().message.starts_with("recursion limit exceeded")) << h.error().message;
}

TEST(JsonMapTest, TreeKeepsDuplicatesAndPositions) {
  auto r = parse_json("{\"a\": 1,\n \"a\": [true, \"x\"],\n \"b\": -2.5e1}");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->members.size(), 3u);
  EXPECT_EQ(r->members[0].key, "a");
  EXPECT_EQ(r->members[1].key, "a");
  EXPECT_EQ(r->members[0].value.end, (JsonPos{1, 7}));
  EXPECT_EQ(r->members[1].key_end, (JsonPos{2, 4}));
  EXPECT_EQ(r->members[1].value.end, (JsonPos{2, 17}));
  EXPECT_EQ(r->members[1].value.start, (JsonPos{2, 7}));
  EXPECT_EQ(r->members[1].value.items[1].start, (JsonPos{2, 14}));
  EXPECT_EQ(r->members[1].value.items[1].end, (JsonPos{2, 16}));
  EXPECT_EQ(r->members[2].value.start, (JsonPos{3, 7}));
  // Without its exponent the number is -2.5; the exponent makes it the whole number -25, yet the
  // kind stays Float because the spelling decides it.
  EXPECT_EQ(r->members[2].value.kind, JsonKind::Float);
  EXPECT_EQ(r->members[2].value.float_value, -25.0);
  EXPECT_EQ(r->end, (JsonPos{3, 13}));
}

// Every field is written, including those that still hold defaults; an empty optional becomes null
// and an empty map `{}`.
TEST(JsonMapTest, WriteAllFieldsInOrder) {
  Outer o;
  o.id = 3;
  o.inners.push_back(Inner{"x", 2, std::nullopt});
  o.pairs.push_back({"Accept", "*/*"});
  auto j = json_write(o);
  ASSERT_TRUE(j) << j.error().message;
  EXPECT_EQ(json_pretty_text(*j), R"({
  "id": 3,
  "flag": true,
  "port": 80,
  "delta": 0,
  "colour": "Green",
  "inners": [
    {
      "name": "x",
      "count": 2,
      "folder": null
    }
  ],
  "bits": [
    true,
    true,
    true
  ],
  "dirs": {},
  "when": null,
  "pairs": [
    [
      "Accept",
      "*/*"
    ]
  ]
})");
  // Reading the text back must give an equal object, which also shows that null is accepted for
  // `folder` and `when`.
  auto back = json_read_document<Outer>(json_pretty_text(*j), Outer{});
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, o);
}

// Output is checked as well as input. The byte 0xFF cannot occur in UTF-8, and C0 80 is an
// overlong form of the zero character. The first goes through a path and the second through a
// plain string, since both kinds of field need the check.
TEST(JsonMapTest, WriteRefusesInvalidUtf8) {
  Outer o;
  o.dirs["a"] = std::filesystem::path("/tmp/\xFF");
  auto j = json_write(o);
  ASSERT_FALSE(j);
  EXPECT_EQ(j.error().message, "path contains invalid UTF-8 characters");
  Inner i;
  i.name = "\xC0\x80";
  EXPECT_FALSE(json_write(i));
}

// The text is parsed and then formatted again, so `written` is the normal form in UTC and need not
// equal the input.
struct TimeCase {
  const char *text;
  const char *written; // nullptr: an error
};

// An offset is subtracted to reach UTC: 07:08:09+02:30 becomes 04:38:09Z, and 23:08:09-01:00 moves
// on to 00:08:09Z the next day. The fraction is written with no digits, 3, 6 or 9, whichever is
// the fewest that loses nothing, so `.5` gives `.500` and `.1234567` gives `.123456700`. A time
// without a zone is refused, since it names no instant.
TEST(JsonMapTest, Rfc3339) {
  const TimeCase cases[] = {
      {"2024-05-06T07:08:09Z", "2024-05-06T07:08:09Z"},
      {"2024-05-06t07:08:09z", "2024-05-06T07:08:09Z"},
      {"2024-05-06 07:08:09UTC", "2024-05-06T07:08:09Z"},
      {"2024-05-06T07:08:09utc", "2024-05-06T07:08:09Z"},
      {"2024-05-06T07:08:09+02:30", "2024-05-06T04:38:09Z"},
      {"2024-05-06T23:08:09-01:00", "2024-05-07T00:08:09Z"},
      {"2024-05-06T07:08:09.5Z", "2024-05-06T07:08:09.500Z"},
      {"2024-05-06T07:08:09.000000Z", "2024-05-06T07:08:09Z"},
      {"2024-05-06T07:08:09.123456Z", "2024-05-06T07:08:09.123456Z"},
      {"2024-05-06T07:08:09.1234567Z", "2024-05-06T07:08:09.123456700Z"},
      {"1969-12-31T23:59:59.25Z", "1969-12-31T23:59:59.250Z"},
      {"2024-02-30T00:00:00Z", nullptr},
      {"2024-05-06T07:08:09", nullptr},
      {"2024-05-06T07:08:09Zx", nullptr},
      {"2024-05-06", nullptr},
      {"9999-01-01T00:00:00Z", nullptr},
      // One range for every instant kept, checked on the instant and not on its fields.
      {"1678-01-01T00:00:00Z", "1678-01-01T00:00:00Z"},
      {"2261-12-31T23:59:59.999999999Z", "2261-12-31T23:59:59.999999999Z"},
      {"1677-12-31T23:30:00-01:00", "1678-01-01T00:30:00Z"},
      {"2262-01-01T00:30:00+01:00", "2261-12-31T23:30:00Z"},
      {"2261-12-31T23:59:60Z", nullptr},
      {"2261-12-31T23:30:00-01:00", nullptr},
      {"1678-01-01T00:30:00+01:00", nullptr},
      {"1677-12-31T23:59:59Z", nullptr},
      {"2262-01-01T00:00:00Z", nullptr},
      {"2262-04-11T23:47:16Z", nullptr},
  };
  for (const auto &c : cases) {
    auto t = parse_rfc3339(c.text);
    // A row that expects an error ends here, because there is no value to format.
    if (!c.written) {
      EXPECT_FALSE(t) << c.text;
      continue;
    }
    ASSERT_TRUE(t) << c.text << ": " << t.error().message;
    EXPECT_EQ(format_rfc3339(*t), c.written) << c.text;
  }
}

// The formatter gives the exact text of any instant the type holds, down to its two ends.
TEST(JsonMapTest, Rfc3339OfEveryInstant) {
  using std::chrono::nanoseconds;
  const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  const std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  // The rows below zero show that seconds must round down, not towards zero. -1 ns lies in second
  // -1 with a fraction of 999999999. The lowest value is -9223372036.854775808 s, so its second is
  // -9223372037 and its fraction 1 - 0.854775808 = 0.145224192; adding 854775808 ns lands exactly
  // on the next whole second, 00:12:44.
  const struct {
    std::int64_t ns;
    const char *text;
  } cases[] = {
      {lowest, "1677-09-21T00:12:43.145224192Z"},  {lowest + 854775808, "1677-09-21T00:12:44Z"},
      {-1, "1969-12-31T23:59:59.999999999Z"},      {0, "1970-01-01T00:00:00Z"},
      {highest, "2262-04-11T23:47:16.854775807Z"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(format_rfc3339(JsonTimestamp(nanoseconds(c.ns))), c.text) << c.ns;
  // The bounds for parsed instants are narrower than the type and fall on whole calendar years, so
  // the parser refuses 2262-04-11 although the formatter can print it.
  EXPECT_EQ(format_rfc3339(timestamp_min), "1678-01-01T00:00:00Z");
  EXPECT_EQ(format_rfc3339(timestamp_max), "2261-12-31T23:59:59.999999999Z");
}

TEST(JsonMapTest, Utf8Validation) {
  EXPECT_TRUE(valid_utf8("plain ascii"));
  EXPECT_TRUE(valid_utf8("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7")); // Arabic
  // Four bytes for U+1F600, a character outside the 16-bit range.
  EXPECT_TRUE(valid_utf8("\xF0\x9F\x98\x80"));
  EXPECT_FALSE(valid_utf8("\xED\xA0\x80")); // surrogate
  EXPECT_FALSE(valid_utf8("\xE0\x80\x80")); // overlong
  // This would decode to U+110000, one past the last code point U+10FFFF.
  EXPECT_FALSE(valid_utf8("\xF4\x90\x80\x80"));
  // A lead byte that promises one more byte, with the text ending right after it.
  EXPECT_FALSE(valid_utf8("\xC3"));
}

// ---- Parsing in slices ----

const JsonParseOptions one_thread{std::numeric_limits<std::size_t>::max(), 1};

// The first difference between two trees, or "".
std::string tree_difference(const JsonValue &a, const JsonValue &b, const std::string &path) {
  auto pos = [](JsonPos p) { return std::to_string(p.line) + ":" + std::to_string(p.column); };
  // The kind is compared before the contents, so a mismatch is named by its cause and not by a
  // differing value field.
  if (a.kind != b.kind)
    return path + ": kind";
  if (a.start != b.start)
    return path + ": start " + pos(a.start) + " vs " + pos(b.start);
  if (a.end != b.end)
    return path + ": end " + pos(a.end) + " vs " + pos(b.end);
  // All value fields are compared whatever the kind, so the ones a kind does not use must hold the
  // same content in both trees too. Writing the float test as a negated equality makes a NaN count
  // as a difference.
  if (a.boolean != b.boolean || a.unsigned_value != b.unsigned_value || a.signed_value != b.signed_value ||
      !(a.float_value == b.float_value) || a.text != b.text)
    return path + ": value";
  // Equal sizes are required before the loops below, which index both trees with one counter.
  if (a.items.size() != b.items.size() || a.members.size() != b.members.size())
    return path + ": size";
  for (std::size_t i = 0; i < a.items.size(); ++i)
    if (auto d = tree_difference(a.items[i], b.items[i], path + "[" + std::to_string(i) + "]"); !d.empty())
      return d;
  for (std::size_t i = 0; i < a.members.size(); ++i) {
    const auto &ma = a.members[i];
    const auto &mb = b.members[i];
    if (ma.key != mb.key || ma.key_end != mb.key_end)
      return path + "." + ma.key + ": key";
    if (auto d = tree_difference(ma.value, mb.value, path + "." + ma.key); !d.empty())
      return d;
  }
  return "";
}

// An array of varied elements laid out in several ways: strings holding brackets, commas and escaped
// quotes, numbers of every kind, nested containers (one element nested `deep` levels), CR LF line ends and
// several elements on one line.
std::string sample_array(int count, int deep = 100) {
  // The bracket is neither the first byte nor on the first line, so line counting is tested from
  // the start.
  std::string t = "\r\n [";
  // The seven layouts repeat in turn. Two of them add several elements, three for remainder 2 and
  // two for remainder 5, so one round of seven gives ten elements and a `count` of 140 makes an
  // array of 200.
  for (int i = 0; i < count; ++i) {
    t += i ? "," : "";
    switch (i % 7) {
    case 0:
      // The string holds `],[{`, escaped quotes and a comma, and the last one ends in an escaped
      // backslash, so the quote after it really closes it. A scan for cut points that misread
      // either would take text for structure. The key `a` appears twice on purpose.
      t += "\n  {\n    \"id\": " + std::to_string(i) + ",\n    \"name\": \"n],[{\\\"q\\\" \\\\\",\n" +
           "    \"list\": [1, -2, 3.5e2, true, false, null, 18446744073709551616],\n" +
           "    \"deep\": {\"a\": {\"b\": []}, \"a\": {}},\n    \"tail\": \"x\\\\\"\n  }";
      break;
    case 1:
      t += "\n  \"} ] , \\\" [ {\\u00e9 \xc3\xa9 \xf0\x9f\x98\x80\"";
      break;
    case 2:
      t += " -9223372036854775808, 0.5, " + std::to_string(i);
      break;
    case 3:
      // `element_at` searches for the start of this text, a CR LF, two spaces and `[[]`. No other
      // layout may begin that way, and changing it here means changing it there.
      t += "\r\n  [[], {}, [[1], {\"k\": [\",\"]}]]";
      break;
    case 4:
      // With the enclosing array the default of 100 reaches level 101, still under the nesting
      // limit.
      t += "\n" + std::string(static_cast<std::size_t>(deep), '[') + "\"bottom\"" +
           std::string(static_cast<std::size_t>(deep), ']');
      break;
    case 5:
      t += "\n  {\"a\":1,\"b\":[2,3],\"c\":{\"d\":\"e\"}}, {\"z\" : null}";
      break;
    default:
      t += "\n\n  \"" + std::string(300, 'w') + "\"";
    }
  }
  return t + "\n]\n";
}

// Puts `what` right after the first line feed at or after `at`.
std::string damaged_at(std::string text, std::size_t at, const std::string &what) {
  // Line feeds occur inside elements as well as between them, so the insertion may land in either.
  // With none left, the text is added at the end.
  at = text.find('\n', at);
  text.insert(at == std::string::npos ? text.size() : at + 1, what);
  return text;
}

// Puts `what` as an element of its own before the first element of the fourth kind at or after `at`.
std::string element_at(std::string text, std::size_t at, const std::string &what) {
  // The match starts after the comma of the previous element, so `what` plus its own comma forms a
  // complete element and the only fault is the one inside `what`.
  at = text.find("\r\n  [[]", at);
  EXPECT_NE(at, std::string::npos);
  text.insert(at == std::string::npos ? text.size() : at, what + ",");
  return text;
}

// Changes one occurrence, the first or, with `last`, the final one. A pattern that is not found
// fails the test, since an unchanged text would silently turn a damaged case into a valid one.
std::string replaced_once(std::string text, const std::string &from, const std::string &to,
                          bool last = false) {
  auto at = last ? text.rfind(from) : text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

std::string repeated(const std::string &part, int times) {
  std::string t;
  for (int i = 0; i < times; ++i)
    t += part;
  return t;
}

// The name carries meaning: a case whose name starts with "valid" must parse, and any other must
// fail.
struct SliceCase {
  const char *name;
  std::string text;
  bool sliced; // the parallel path is tried
};

std::vector<SliceCase> slice_cases() {
  const std::string doc = sample_array(140);
  // Length of the undamaged text, used to place faults by fraction so that they reach different
  // slices.
  const std::size_t n = doc.size();
  const std::string lines = "[\n" + repeated("1,\n", 2000) + "2\n]";
  // Cases expected to stay in one piece include an array whose commas and line feeds all lie
  // inside one huge element, and an object at the top. "end: truncated" drops six bytes: the
  // closing `\n]\n`, the last quote and two letters, which leaves a string open.
  std::vector<SliceCase> cases = {
      {"valid, one number a line", lines, true},
      {"valid", doc, true},
      {"valid, shallow nesting", sample_array(90, 3), true},
      {"valid, compact one line", replaced_once(R"([1, "a,]", {"b": [2]}, 3])", "3", "4"), false},
      {"valid, one huge element", "[\n{\"a\": [\n" + repeated("1,\n", 3000) + "2]}\n]", false},
      {"valid, object at the top", "{\"a\": " + doc + ",\n\"b\": 1}", false},
      {"start: missing comma", replaced_once(doc, "},\n  \"}", "}\n  \"}"), true},
      {"start: stray byte", replaced_once(doc, "\"id\": 0", "\"id\": 0x"), true},
      {"start: lone comma", damaged_at(doc, doc.find("{"), ",\n"), true},
      {"start: leading comma element", replaced_once(doc, " [\n", " [,\n"), true},
      {"middle: unescaped quote", element_at(doc, n / 2, "\"a\"b\""), true},
      {"middle: invalid UTF-8", replaced_once(doc, "bottom", "bot\xfftom", true), true},
      {"middle: raw line feed in a string", element_at(doc, n / 2, "\"a\nb\""), true},
      {"middle: trailing comma in an element", element_at(doc, n / 2, "[1, 2,]"), true},
      {"middle: too deep", element_at(doc, n / 2, std::string(130, '[') + std::string(130, ']')), true},
      {"middle: open string", element_at(doc, n / 2, "\"abc\n"), true},
      {"middle: missing colon", element_at(doc, n / 2, "{\"a\" 1}"), true},
      {"middle: bad escape", element_at(doc, n / 2, "\"\\x\""), true},
      {"middle: number out of range", element_at(doc, n / 2, "1e999"), true},
      {"middle: bad literal", element_at(doc, n / 2, "nul"), true},
      {"middle: comma in an object", damaged_at(doc, n / 2, ",\n"), true},
      {"middle: empty element", element_at(doc, n / 2, " "), true},
      {"quarter: lone comma", damaged_at(doc, n / 4, ",\n"), true},
      {"cut: slice ending in a comma", damaged_at(lines, lines.size() / 2, ",\n"), true},
      {"cut: empty first slice", "[" + std::string(4000, '\n') + ", 1, 2, 3]", true},
      {"three quarters: lone comma", damaged_at(doc, n / 4 * 3, ",\n"), true},
      {"three quarters: closing bracket", damaged_at(doc, n / 4 * 3, "],\n"), true},
      {"end: truncated", doc.substr(0, n - 6), true},
      {"end: missing bracket", replaced_once(doc, "\n]\n", "\n\n", true), true},
      {"end: trailing characters", doc + " x", true},
      {"end: second value", doc + "[]", true},
      {"end: trailing comma", replaced_once(doc, "\n]\n", ",\n]\n", true), true},
      {"byte-order mark", "\xEF\xBB\xBF" + doc, false},
  };
  return cases;
}

// Slicing must not be visible in the result. Each text is parsed once by one thread, and the
// sliced parse has to give the same tree with the same positions, or the same message.
TEST(JsonMapTest, SlicesGiveTheOneThreadTreeAndErrors) {
  for (const auto &c : slice_cases()) {
    const auto whole = parse_json(c.text, one_thread);
    EXPECT_EQ(whole.has_value(), std::string_view(c.name).starts_with("valid")) << c.name;
    for (unsigned threads : {2u, 3u, 4u}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      JsonParseInfo info;
      // A threshold of 0 lets even the shortest case be considered for slicing, so the text alone
      // decides whether it is cut.
      const auto sliced = parse_json(c.text, JsonParseOptions{0, threads}, &info);
      EXPECT_EQ(info.slices > 1, c.sliced) << info.slices;
      EXPECT_LE(info.slices, threads * json_slices_per_thread);
      // Asserted because the branches below read the value or the error of both results.
      ASSERT_EQ(sliced.has_value(), whole.has_value())
          << (whole ? sliced.error().message : whole.error().message);
      if (whole) {
        EXPECT_FALSE(info.fell_back);
        EXPECT_EQ(tree_difference(*sliced, *whole, "$"), "");
      } else {
        // A fault in a sliced text must lead to the fallback, which is how the message and
        // position come out the same as for one thread. A text that was never cut has nothing to
        // fall back from.
        EXPECT_EQ(info.fell_back, c.sliced);
        EXPECT_EQ(sliced.error().message, whole.error().message);
        EXPECT_EQ(sliced.error().kind, ErrorKind::Parse);
      }
      // Below the threshold nothing is cut.
      const auto small = parse_json(c.text, JsonParseOptions{c.text.size() + 1, threads}, &info);
      EXPECT_EQ(info.slices, 1u);
      EXPECT_EQ(small.has_value(), whole.has_value());
    }
  }
}

// Streaming hands over the top-level elements one at a time instead of building the array. Joined
// in slice order, they must equal the items of the one-thread tree, positions included.
TEST(JsonMapTest, StreamedElementsAreTheTreeElements) {
  for (const auto &c : slice_cases()) {
    SCOPED_TRACE(c.name);
    const auto whole = parse_json(c.text, one_thread);
    for (const JsonParseOptions &options : {JsonParseOptions{0, 4}, one_thread}) {
      // One list for each possible slice number, made before the call. The callback then never
      // resizes the outer vector, and slices running at the same time append to different lists.
      // `at` throws if a number exceeds the limit.
      std::vector<std::vector<JsonValue>> got(json_max_parse_slices);
      JsonParseInfo info;
      const bool ok = stream_json_array(
          c.text, options,
          [&](unsigned slice, JsonValue &element) { got.at(slice).push_back(std::move(element)); }, &info);
      // A valid document is not enough: the one with an object at the top parses, yet streaming it
      // must return false. Elements received before a failure are not looked at.
      const bool array = whole && whole->kind == JsonKind::Array;
      ASSERT_EQ(ok, array);
      if (!ok)
        continue;
      std::vector<JsonValue> all;
      for (std::size_t k = 0; k < got.size(); ++k) {
        // Slice numbers have no gaps: each one below `info.slices` delivered at least one element,
        // and none above did.
        EXPECT_EQ(got[k].empty(), k >= info.slices) << k;
        for (auto &v : got[k])
          all.push_back(std::move(v));
      }
      ASSERT_EQ(all.size(), whole->items.size());
      for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(tree_difference(all[i], whole->items[i], "$[" + std::to_string(i) + "]"), "");
    }
  }
  // An empty array streams nothing.
  std::size_t calls = 0;
  EXPECT_TRUE(stream_json_array(" [ ] ", JsonParseOptions{0, 4}, [&](unsigned, JsonValue &) { ++calls; }));
  EXPECT_EQ(calls, 0u);
}

} // namespace
