#pragma once
// The JSON tree: a strict parse of a document into values that keep their member order and their places in
// the text (syntax errors, invalid UTF-8, a byte-order mark and nesting deeper than `json_max_depth` are
// errors), a parse of large arrays in slices on several threads, and the error texts of the readers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace yorv::engine {

// ---- The tree ----

// A place in the text: the line (from 1) and the column (bytes read on that line) after reading a character.
struct JsonPos {
  std::uint32_t line = 1;
  std::uint32_t column = 0;
  bool operator==(const JsonPos &) const = default;
};

enum class JsonKind { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

struct JsonMember;

struct JsonValue {
  JsonKind kind = JsonKind::Null;
  JsonPos start;                    // after reading its first character
  JsonPos end;                      // after reading its last character (the closing bracket of a container)
  bool boolean = false;             // Bool
  std::uint64_t unsigned_value = 0; // Unsigned: a non-negative integer
  std::int64_t signed_value = 0;    // Signed: a negative integer
  double float_value = 0;           // Float: a number with fraction or exponent, or an integer too large
  std::string text;                 // String: the decoded text; Float: the number as written
  std::vector<JsonValue> items;     // Array
  std::vector<JsonMember> members;  // Object, in document order, duplicates kept

  bool is_null() const { return kind == JsonKind::Null; }
  // The first member with this key, or nullptr.
  const JsonValue *find(std::string_view key) const;
};

struct JsonMember {
  std::string key;
  JsonPos key_end; // after the key's closing quote
  JsonValue value;
};

inline constexpr int json_max_depth = 128;

// Just before the one-character token that ends at `p`: where a reader that only peeked at it stops.
inline JsonPos json_before(JsonPos p) {
  return JsonPos{p.line, p.column ? p.column - 1 : 0};
}

// Parses a whole document: one value, with only JSON white space around it.
Result<JsonValue> parse_json(std::string_view text);

inline constexpr unsigned json_max_parse_threads = 4;
inline constexpr unsigned json_slices_per_thread = 4;
inline constexpr unsigned json_max_parse_slices = json_max_parse_threads * json_slices_per_thread;

// A top-level array of at least `parallel_min_bytes` is cut between elements into slices, up to
// json_slices_per_thread for each of `max_threads` threads (0: one a processor core, at most
// json_max_parse_threads), which take the slices one after another. The tree is the one a single parse
// gives, positions included; when a slice fails, the whole text is parsed again on one thread, so errors are
// the same too.
struct JsonParseOptions {
  std::size_t parallel_min_bytes = std::size_t{1} << 20;
  unsigned max_threads = 0;
};

// How a document was parsed.
struct JsonParseInfo {
  unsigned slices = 1;    // the slices the text was cut into
  bool fell_back = false; // a slice failed (parse_json then parses the text again whole)
};

Result<JsonValue> parse_json(std::string_view text, const JsonParseOptions &options,
                             JsonParseInfo *info = nullptr);

// Parses a document that should be an array and hands each element, as soon as it is read, to
// `sink(slice, element)`, which may move from it; the element is dropped afterwards. A large text is parsed
// in slices as parse_json does, each slice calling the sink on one of the threads with its elements in
// document order; calls for different slices may run at the same time (slices are numbered from 0 in
// document order, below json_max_parse_slices). False when
// the text is not a valid JSON array, or could not be read so: what the sink was given is then to be
// forgotten, and parse_json tells what is wrong.
bool stream_json_array(std::string_view text, const JsonParseOptions &options,
                       const std::function<void(unsigned slice, JsonValue &element)> &sink,
                       JsonParseInfo *info = nullptr);

// ---- Errors ----

// `message` + " at line {} column {}", kind Parse.
Error json_error(std::string_view message, JsonPos pos);
// What a value is, in the wording of the type errors: null, boolean `true`, integer `5`, floating point
// `1.5`, string "8", sequence, map.
std::string json_unexpected(const JsonValue &value);
// "invalid type: {found}, expected {expected}"
Error json_invalid_type(const JsonValue &value, std::string_view expected);
// "invalid value: {found}, expected {expected}"
Error json_invalid_value(std::string_view found, std::string_view expected, JsonPos pos);
// "invalid length {length}, expected {expected}"
Error json_invalid_length(std::size_t length, std::string_view expected, JsonPos pos);
// "unknown variant `{word}`, expected one of `A`, `B`, ..."
Error json_unknown_variant(std::string_view word, const std::string_view *words, std::size_t count,
                           JsonPos pos);

} // namespace yorv::engine
