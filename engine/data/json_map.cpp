/*
 * Turns single parsed JSON values into C++ integers, enumeration indexes, booleans, doubles, text,
 * paths and timestamps, and builds the JSON for text and paths. The integer and enumeration
 * readers work on 64-bit values or word indexes; the templates in json_map.h pass in the limits or
 * word list and cast the result to the field's type. Each reader checks the value's kind first and
 * returns a failed Status instead of converting between kinds, except that a double also takes
 * integers.
 */
#include "json_map.h"

#include <cmath>

#include "text_util.h"
#include "utf8_text.h"

namespace yorv::engine {

namespace {

bool integral_text(std::string_view s) {
  return s.find_first_of(".eE") == std::string_view::npos;
}

} // namespace

// Binding native() to a std::string reference needs a platform whose paths are stored as char, as
// on POSIX.
Result<std::string> path_utf8(const std::filesystem::path &path) {
  const std::string &s = path.native();
  if (!valid_utf8(s))
    return fail("path contains invalid UTF-8 characters");
  return s;
}

// ---- Codecs ----

namespace json_detail {

// With max 255, 256 is refused as an invalid value, while 1e2 is refused as an invalid type
// although 100 would fit. On failure out is left untouched.
Status read_unsigned(const JsonValue &v, std::uint64_t max, std::string_view name, std::uint64_t &out) {
  switch (v.kind) {
  case JsonKind::Unsigned:
    if (v.unsigned_value > max)
      return fail(json_invalid_value(json_unexpected(v), name, v.end));
    out = v.unsigned_value;
    return {};
  case JsonKind::Signed:
    return fail(json_invalid_value(json_unexpected(v), name, v.end));
  case JsonKind::Float:
    if (integral_text(v.text)) // an integer beyond 64 bits
      return fail(json_invalid_value("integer `" + v.text + "`", name, v.end));
    return fail(json_invalid_type(v, name));
  default:
    return fail(json_invalid_type(v, name));
  }
}

Status read_signed(const JsonValue &v, std::int64_t min, std::int64_t max, std::string_view name,
                   std::int64_t &out) {
  switch (v.kind) {
  case JsonKind::Unsigned:
    // The comparison is made unsigned, so max must not be negative. It also ensures that the cast
    // below fits: for i8, 200 exceeds 127 and stops here.
    if (v.unsigned_value > static_cast<std::uint64_t>(max))
      return fail(json_invalid_value(json_unexpected(v), name, v.end));
    out = static_cast<std::int64_t>(v.unsigned_value);
    return {};
  case JsonKind::Signed:
    if (v.signed_value < min || v.signed_value > max)
      return fail(json_invalid_value(json_unexpected(v), name, v.end));
    out = v.signed_value;
    return {};
  case JsonKind::Float:
    if (integral_text(v.text))
      return fail(json_invalid_value("integer `" + v.text + "`", name, v.end));
    return fail(json_invalid_type(v, name));
  default:
    return fail(json_invalid_type(v, name));
  }
}

// Gives the position of the word in the list, which the caller casts to the enumeration, so word
// order must match the enumerator values.
Status read_enum(const JsonValue &v, std::string_view, const std::string_view *words, std::size_t count,
                 std::size_t &out) {
  auto lookup = [&](const std::string &word, JsonPos pos) -> Status {
    for (std::size_t i = 0; i < count; ++i)
      if (words[i] == word) {
        out = i;
        return {};
      }
    return fail(json_unknown_variant(word, words, count, pos));
  };
  if (v.kind == JsonKind::String)
    return lookup(v.text, v.end);
  if (v.kind == JsonKind::Object) {
    if (v.members.empty())
      return fail(json_error("expected value", v.end));
    // The first member's word is checked first, then its null, then whether more members follow,
    // so the earliest problem in the text is the one reported. By then out may already be set, so
    // callers should use it only on success.
    const auto &m = v.members.front();
    if (auto st = lookup(m.key, m.key_end); !st)
      return st;
    if (!m.value.is_null())
      return fail(json_invalid_type(m.value, "unit variant"));
    if (v.members.size() > 1)
      return fail(json_error("expected `}`", v.members[1].key_end));
    return {};
  }
  return fail(json_error("expected value", v.start));
}

Status check_string(const JsonValue &v, std::string_view expected) {
  if (v.kind != JsonKind::String)
    return fail(json_invalid_type(v, expected));
  return {};
}

Result<nlohmann::ordered_json> write_text(const std::string &text) {
  // nlohmann accepts any bytes here and by default throws only when the value is dumped; checking
  // now makes bad text an ordinary error.
  if (!valid_utf8(text))
    return fail("text contains invalid UTF-8 characters");
  return nlohmann::ordered_json(text);
}

} // namespace json_detail

Status JsonCodec<bool>::read(const JsonValue &v, bool &out) {
  if (v.kind != JsonKind::Bool)
    return fail(json_invalid_type(v, "a boolean"));
  out = v.boolean;
  return {};
}

Status JsonCodec<double>::read(const JsonValue &v, double &out) {
  switch (v.kind) {
  case JsonKind::Float:
    out = v.float_value;
    return {};
  case JsonKind::Unsigned:
    // Integers above 2^53 may round: 9007199254740993 becomes 9007199254740992.
    out = static_cast<double>(v.unsigned_value);
    return {};
  case JsonKind::Signed:
    out = static_cast<double>(v.signed_value);
    return {};
  default:
    return fail(json_invalid_type(v, "f64"));
  }
}

Status JsonCodec<std::string>::read(const JsonValue &v, std::string &out) {
  if (auto st = json_detail::check_string(v, "a string"); !st)
    return st;
  out = v.text;
  return {};
}

Status JsonCodec<std::filesystem::path>::read(const JsonValue &v, std::filesystem::path &out) {
  if (auto st = json_detail::check_string(v, "path string"); !st)
    return st;
  out = std::filesystem::path(v.text);
  return {};
}

Result<nlohmann::ordered_json> JsonCodec<std::filesystem::path>::write(const std::filesystem::path &v) {
  auto s = path_utf8(v);
  if (!s)
    return fail(s.error());
  // path_utf8 has already checked the encoding, so write_text is not needed.
  return nlohmann::ordered_json(*s);
}

Status JsonCodec<JsonTimestamp>::read(const JsonValue &v, JsonTimestamp &out) {
  if (auto st = json_detail::check_string(v, "an RFC 3339 formatted date and time string"); !st)
    return st;
  auto t = parse_rfc3339(v.text);
  // The parse error's message is passed on with the position of the string's end.
  if (!t)
    return fail(json_error(t.error().message, v.end));
  out = *t;
  return {};
}

} // namespace yorv::engine
