#pragma once
// Strict JSON record mapping, shared by every record kept in the data folder.
//
// Reading happens in two steps:
// 1. `parse_json` (json_tree.h) turns the text into a `JsonValue` tree. Object members keep their order,
// duplicates
//    included, and every value knows where it starts and ends. Syntax errors, invalid UTF-8, a byte-order
//    mark and nesting deeper than `json_max_depth` are errors.
// 2. `json_read` maps a value onto a C++ value through `JsonCodec<T>`. Kinds are strict (no number as text,
//    no boolean as number, no null unless the value is optional), integers are range-checked, and records
//    accept their object form (keys in any order, unknown keys skipped, duplicates and missing required keys
//    refused) and their positional array form (values in field order; never written).
// Every error is an `Error` of kind `Parse` whose message ends with " at line {} column {}": the place where
// a reader that consumes values and only peeks at brackets would stop (after a refused scalar, before a
// refused container or a closing bracket, at the first extra element of an array).
//
// Writing: `json_write` turns a value into `nlohmann::ordered_json`, records with every field in field order
// and an absent optional as null. The file text comes from `json_pretty_text` (atomic_file.h).
//
// A record declares its fields once, and that one list drives reading and writing:
//
//   struct ServerLimit {
//     std::string host;
//     uint32_t connections = 0;
//
//     static constexpr std::string_view json_name = "ServerLimit"; // as in "struct ServerLimit"
//     template <class Self, class F> static void json_fields(Self &self, F &&field) {
//       field("host", self.host, JsonReq::Required);
//       field("connections", self.connections, JsonReq::Required);
//     }
//   };
//
// A field's value on entry to reading is its default: a missing optional key keeps it. Give the record's
// members default initializers equal to their "when missing" values, or read into a prepared record with
// `json_read_into`. Field types: bool, the integer types, double, std::string, std::filesystem::path,
// `JsonTimestamp`, std::optional<T>, std::vector<T>, std::array<T, N>, std::pair<A, B>,
// std::map<std::string, T>, enumerations with a `JsonEnumWords` specialisation, and records. Other types (or
// wrappers with rules of their own) get a `JsonCodec` specialisation with `read` and `write` as below.

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "after_done.h"
#include "error.h"
#include "json_tree.h"
#include "rfc3339.h"

namespace yorv::engine {

// A path's text, or "path contains invalid UTF-8 characters".
Result<std::string> path_utf8(const std::filesystem::path &path);

// ---- Codecs ----

// Which fields a record requires. Positional: optional in the object form (keeps its default) but required in
// the positional form (for an optional value without a default of its own).
enum class JsonReq { Optional, Required, Positional };

// How a type is read and written:
//   static Status read(const JsonValue &value, T &out);  // `out` holds the default on entry
//   static Result<nlohmann::ordered_json> write(const T &value);
template <class T, class = void> struct JsonCodec;

// Words of an enumeration whose values are 0, 1, 2 ... in word order. Specialise with
//   static constexpr std::string_view name = "AfterDoneAction";
//   static constexpr std::array<std::string_view, N> words = {...};
template <class E> struct JsonEnumWords;

template <class T>
concept JsonRecord = requires(T &t) {
  { T::json_name } -> std::convertible_to<std::string_view>;
};

template <class T>
concept JsonEnum = std::is_enum_v<T> && requires {
  JsonEnumWords<T>::words;
};

template <class T> Status json_read_into(const JsonValue &value, T &out) {
  return JsonCodec<T>::read(value, out);
}

// Reads a value starting from T's default.
template <class T> Result<T> json_read(const JsonValue &value) {
  T out{};
  if (auto st = JsonCodec<T>::read(value, out); !st)
    return fail(st.error());
  return out;
}

template <class T> Result<nlohmann::ordered_json> json_write(const T &value) {
  return JsonCodec<T>::write(value);
}

// Parses a document and reads it into `base`, which holds the defaults on entry.
template <class T> Result<T> json_read_document(std::string_view text, T base) {
  auto tree = parse_json(text);
  if (!tree)
    return fail(tree.error());
  if (auto st = JsonCodec<T>::read(*tree, base); !st)
    return fail(st.error());
  return base;
}

namespace json_detail {
template <class T> constexpr std::string_view int_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>)
    return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return "u32";
  else if constexpr (std::is_same_v<T, std::uint64_t>)
    return "u64";
  else if constexpr (std::is_same_v<T, std::int8_t>)
    return "i8";
  else if constexpr (std::is_same_v<T, std::int16_t>)
    return "i16";
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return "i32";
  else
    return "i64";
}
// Reads an integer of the given range into a 64-bit value; the name is used in the messages.
Status read_unsigned(const JsonValue &v, std::uint64_t max, std::string_view name, std::uint64_t &out);
Status read_signed(const JsonValue &v, std::int64_t min, std::int64_t max, std::string_view name,
                   std::int64_t &out);
Status read_enum(const JsonValue &v, std::string_view enum_name, const std::string_view *words,
                 std::size_t count, std::size_t &out);
Status check_string(const JsonValue &v, std::string_view expected);
Result<nlohmann::ordered_json> write_text(const std::string &text);
} // namespace json_detail

template <> struct JsonCodec<bool> {
  static Status read(const JsonValue &v, bool &out);
  static Result<nlohmann::ordered_json> write(bool v) { return nlohmann::ordered_json(v); }
};

template <class T> struct JsonCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static Status read(const JsonValue &v, T &out) {
    if constexpr (std::is_unsigned_v<T>) {
      std::uint64_t x = 0;
      if (auto st =
              json_detail::read_unsigned(v, std::numeric_limits<T>::max(), json_detail::int_name<T>(), x);
          !st)
        return st;
      out = static_cast<T>(x);
    } else {
      std::int64_t x = 0;
      if (auto st = json_detail::read_signed(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                                             json_detail::int_name<T>(), x);
          !st)
        return st;
      out = static_cast<T>(x);
    }
    return {};
  }
  static Result<nlohmann::ordered_json> write(T v) { return nlohmann::ordered_json(v); }
};

template <> struct JsonCodec<double> {
  static Status read(const JsonValue &v, double &out);
  static Result<nlohmann::ordered_json> write(double v) { return nlohmann::ordered_json(v); }
};

// Text must be a JSON string. Writing refuses text that is not valid UTF-8.
template <> struct JsonCodec<std::string> {
  static Status read(const JsonValue &v, std::string &out);
  static Result<nlohmann::ordered_json> write(const std::string &v) { return json_detail::write_text(v); }
};

// A path is any JSON string (expected "path string"); writing needs valid UTF-8.
template <> struct JsonCodec<std::filesystem::path> {
  static Status read(const JsonValue &v, std::filesystem::path &out);
  static Result<nlohmann::ordered_json> write(const std::filesystem::path &v);
};

template <> struct JsonCodec<JsonTimestamp> {
  static Status read(const JsonValue &v, JsonTimestamp &out);
  static Result<nlohmann::ordered_json> write(const JsonTimestamp &v) {
    return nlohmann::ordered_json(format_rfc3339(clamp_timestamp(v)));
  }
};

// null is nothing; anything else is read as T (from T's default).
template <class T> struct JsonCodec<std::optional<T>> {
  static Status read(const JsonValue &v, std::optional<T> &out) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    T x{};
    if (auto st = JsonCodec<T>::read(v, x); !st)
      return st;
    out = std::move(x);
    return {};
  }
  static Result<nlohmann::ordered_json> write(const std::optional<T> &v) {
    if (!v)
      return nlohmann::ordered_json(nullptr);
    return JsonCodec<T>::write(*v);
  }
};

template <class T> struct JsonCodec<std::vector<T>> {
  static Status read(const JsonValue &v, std::vector<T> &out) {
    if (v.kind != JsonKind::Array)
      return fail(json_invalid_type(v, "a sequence"));
    std::vector<T> list;
    list.reserve(v.items.size());
    for (const auto &item : v.items) {
      T x{};
      if (auto st = JsonCodec<T>::read(item, x); !st)
        return st;
      list.push_back(std::move(x));
    }
    out = std::move(list);
    return {};
  }
  static Result<nlohmann::ordered_json> write(const std::vector<T> &v) {
    auto arr = nlohmann::ordered_json::array();
    for (const auto &x : v) {
      auto j = JsonCodec<T>::write(x);
      if (!j)
        return j;
      arr.push_back(std::move(*j));
    }
    return arr;
  }
};

// Exactly N values ("an array of length N"); fewer is an invalid length, more is "trailing characters".
template <class T, std::size_t N> struct JsonCodec<std::array<T, N>> {
  static Status read(const JsonValue &v, std::array<T, N> &out) {
    static const std::string expected = "an array of length " + std::to_string(N);
    if (v.kind != JsonKind::Array)
      return fail(json_invalid_type(v, expected));
    if (v.items.size() < N)
      return fail(json_invalid_length(v.items.size(), expected, json_before(v.end)));
    if (v.items.size() > N)
      return fail(json_error("trailing characters", v.items[N].start));
    std::array<T, N> a{};
    for (std::size_t i = 0; i < N; ++i)
      if (auto st = JsonCodec<T>::read(v.items[i], a[i]); !st)
        return st;
    out = std::move(a);
    return {};
  }
  static Result<nlohmann::ordered_json> write(const std::array<T, N> &v) {
    auto arr = nlohmann::ordered_json::array();
    for (const auto &x : v) {
      auto j = JsonCodec<T>::write(x);
      if (!j)
        return j;
      arr.push_back(std::move(*j));
    }
    return arr;
  }
};

// A two-element array ("a tuple of size 2").
template <class A, class B> struct JsonCodec<std::pair<A, B>> {
  static Status read(const JsonValue &v, std::pair<A, B> &out) {
    if (v.kind != JsonKind::Array)
      return fail(json_invalid_type(v, "a tuple of size 2"));
    if (v.items.size() < 2)
      return fail(json_invalid_length(v.items.size(), "a tuple of size 2", json_before(v.end)));
    if (v.items.size() > 2)
      return fail(json_error("trailing characters", v.items[2].start));
    std::pair<A, B> p{};
    if (auto st = JsonCodec<A>::read(v.items[0], p.first); !st)
      return st;
    if (auto st = JsonCodec<B>::read(v.items[1], p.second); !st)
      return st;
    out = std::move(p);
    return {};
  }
  static Result<nlohmann::ordered_json> write(const std::pair<A, B> &v) {
    auto a = JsonCodec<A>::write(v.first);
    if (!a)
      return a;
    auto b = JsonCodec<B>::write(v.second);
    if (!b)
      return b;
    auto arr = nlohmann::ordered_json::array();
    arr.push_back(std::move(*a));
    arr.push_back(std::move(*b));
    return arr;
  }
};

// An object from text to T; a key given twice keeps its place and takes the later value. Written in the map's
// (byte) order.
template <class T> struct JsonCodec<std::map<std::string, T>> {
  static Status read(const JsonValue &v, std::map<std::string, T> &out) {
    if (v.kind != JsonKind::Object)
      return fail(json_invalid_type(v, "a map"));
    std::map<std::string, T> m;
    for (const auto &member : v.members) {
      T x{};
      if (auto st = JsonCodec<T>::read(member.value, x); !st)
        return st;
      m[member.key] = std::move(x);
    }
    out = std::move(m);
    return {};
  }
  static Result<nlohmann::ordered_json> write(const std::map<std::string, T> &v) {
    auto obj = nlohmann::ordered_json::object();
    for (const auto &[key, x] : v) {
      auto k = json_detail::write_text(key);
      if (!k)
        return k;
      auto j = JsonCodec<T>::write(x);
      if (!j)
        return j;
      obj[key] = std::move(*j);
    }
    return obj;
  }
};

// An enumeration: its word as a JSON string, or an object whose one member is the word with the value null.
template <JsonEnum E> struct JsonCodec<E> {
  using W = JsonEnumWords<E>;
  static Status read(const JsonValue &v, E &out) {
    std::size_t i = 0;
    if (auto st = json_detail::read_enum(v, W::name, W::words.data(), W::words.size(), i); !st)
      return st;
    out = static_cast<E>(i);
    return {};
  }
  static Result<nlohmann::ordered_json> write(E v) {
    auto i = static_cast<std::size_t>(v);
    return nlohmann::ordered_json(std::string(i < W::words.size() ? W::words[i] : W::words[0]));
  }
};

template <> struct JsonEnumWords<AfterDoneAction> {
  static constexpr std::string_view name = "AfterDoneAction";
  static constexpr const std::array<std::string_view, 5> &words = after_done_action_words;
};

// Records: see the top of this file.
template <JsonRecord R> struct JsonCodec<R> {
  static std::size_t field_count(R &record) {
    std::size_t n = 0;
    R::json_fields(record, [&](std::string_view, auto &, JsonReq = JsonReq::Optional) { ++n; });
    return n;
  }

  static std::string struct_name() { return "struct " + std::string(R::json_name); }

  static Status read(const JsonValue &v, R &out) {
    if (v.kind == JsonKind::Object)
      return read_object(v, out);
    if (v.kind == JsonKind::Array)
      return read_array(v, out);
    return fail(json_invalid_type(v, struct_name()));
  }

  // Field names (string literals, the same for every instance) sorted for lookup, with their field index.
  static const std::vector<std::pair<std::string_view, std::size_t>> &name_index(R &record) {
    static const auto index = [&] {
      std::vector<std::pair<std::string_view, std::size_t>> names;
      R::json_fields(record, [&](std::string_view name, auto &, JsonReq = JsonReq::Optional) {
        names.emplace_back(name, names.size());
      });
      std::sort(names.begin(), names.end());
      return names;
    }();
    return index;
  }

  static Status read_object(const JsonValue &v, R &out) {
    const auto &names = name_index(out);
    std::vector<char> seen(names.size(), 0);
    for (const auto &member : v.members) {
      auto it = std::lower_bound(names.begin(), names.end(), std::string_view(member.key),
                                 [](const auto &entry, std::string_view key) { return entry.first < key; });
      if (it == names.end() || it->first != member.key)
        continue; // not a field of this record: skipped with its value
      const std::size_t wanted = it->second;
      if (seen[wanted])
        return fail(json_error("duplicate field `" + member.key + "`", member.key_end));
      seen[wanted] = 1;
      Status st;
      std::size_t index = 0;
      R::json_fields(out, [&](std::string_view, auto &field, JsonReq = JsonReq::Optional) {
        if (index++ == wanted)
          st = JsonCodec<std::remove_cvref_t<decltype(field)>>::read(member.value, field);
      });
      if (!st)
        return st;
    }
    Status missing;
    std::size_t index = 0;
    R::json_fields(out, [&](std::string_view name, auto &, JsonReq req = JsonReq::Optional) {
      std::size_t i = index++;
      if (missing && req == JsonReq::Required && !seen[i])
        missing = fail(json_error("missing field `" + std::string(name) + "`", json_before(v.end)));
    });
    return missing;
  }

  static Status read_array(const JsonValue &v, R &out) {
    const std::size_t n = field_count(out);
    Status st;
    std::size_t index = 0;
    R::json_fields(out, [&](std::string_view, auto &field, JsonReq req = JsonReq::Optional) {
      std::size_t i = index++;
      if (!st)
        return;
      if (i < v.items.size())
        st = JsonCodec<std::remove_cvref_t<decltype(field)>>::read(v.items[i], field);
      else if (req != JsonReq::Optional)
        st = fail(json_invalid_length(i, struct_name() + " with " + std::to_string(n) + " elements",
                                      json_before(v.end)));
    });
    if (!st)
      return st;
    if (v.items.size() > n)
      return fail(json_error("trailing characters", v.items[n].start));
    return {};
  }

  static Result<nlohmann::ordered_json> write(const R &value) {
    auto obj = nlohmann::ordered_json::object();
    Status st;
    R::json_fields(value, [&](std::string_view name, const auto &field, JsonReq = JsonReq::Optional) {
      if (!st)
        return;
      auto j = JsonCodec<std::remove_cvref_t<decltype(field)>>::write(field);
      if (!j) {
        st = fail(j.error());
        return;
      }
      obj[std::string(name)] = std::move(*j);
    });
    if (!st)
      return fail(st.error());
    return obj;
  }
};

} // namespace yorv::engine
