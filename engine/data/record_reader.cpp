/*
 * Turns JSON into DownloadRecord values, for single values of a parsed tree as well as for a whole
 * list text. A list is first read as a stream, each element becoming a record at once; if the
 * stream is refused, the text is parsed into one tree and its elements are read in slices. Both
 * ways go through read_download_record, which maps a key or an array position to a field index and
 * hands the value to read_record_field. The readers are templates over the constness of the value:
 * a mutable tree gives its texts away, a const one is left intact.
 */
#include "record_reader.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "crypto_dpapi.h"
#include "record_parts.h"

namespace yorv::engine {

namespace {

// Fallback for types without an overload of their own. Const values of text and path types also
// land here, because the moving overloads below take a mutable JsonValue.
template <class T> Status read_as(const JsonValue &v, T &out) {
  return JsonCodec<T>::read(v, out);
}

// Texts are moved out of a tree that the list reader owns and drops afterwards.
Status read_as(JsonValue &v, std::string &out) {
  if (v.kind != JsonKind::String)
    return fail(json_invalid_type(v, "a string"));
  // The tree's text is given away here, so a value can be read this way once.
  out = std::move(v.text);
  return {};
}

// Null clears the field; a string, even an empty one, sets it.
Status read_as(JsonValue &v, std::optional<std::string> &out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (v.kind != JsonKind::String)
    return fail(json_invalid_type(v, "a string"));
  out = std::move(v.text);
  return {};
}

Status read_as(JsonValue &v, std::filesystem::path &out) {
  if (v.kind != JsonKind::String)
    return fail(json_invalid_type(v, "path string"));
  out = std::filesystem::path(std::move(v.text));
  return {};
}

Status read_as(JsonValue &v, std::optional<std::filesystem::path> &out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  // Read into a local first, so a value of the wrong kind leaves `out` as it was.
  std::filesystem::path p;
  if (auto st = read_as(v, p); !st)
    return st;
  out = std::move(p);
  return {};
}

// An instant outside the kept range costs only its own value: the required one is held at the nearest end of
// the range, an optional one is dropped. Any other fault of the text fails the record.
Status read_time(const JsonValue &v, DateTime &out, bool &clamped) {
  if (auto st = json_detail::check_string(v, "an RFC 3339 formatted date and time string"); !st)
    return st;
  // `clamped` is not reset in this function, so callers pass it in as false.
  auto t = parse_rfc3339_clamped(v.text, clamped);
  if (!t)
    return fail(json_error(t.error().message, v.end));
  out = *t;
  return {};
}

// The flag is ignored on purpose: a required instant outside the range stays at the end it was
// held at.
Status read_as(const JsonValue &v, DateTime &out) {
  bool clamped = false;
  return read_time(v, out, clamped);
}

Status read_as(const JsonValue &v, std::optional<DateTime> &out) {
  out.reset();
  if (v.is_null())
    return {};
  DateTime t;
  bool clamped = false;
  if (auto st = read_time(v, t, clamped); !st)
    return st;
  // A clamped instant is not the one that was stored, so the field stays empty instead of showing
  // a made-up time.
  if (!clamped)
    out = t;
  return {};
}

// The position of the word in `words` becomes the enumerator's value, so the table must keep the
// order of the enum: the word at index 2 yields the enumerator with value 2.
template <class E, std::size_t N>
Status read_word(const JsonValue &v, std::string_view name, const std::array<std::string_view, N> &words,
                 E &out) {
  std::size_t i = 0;
  if (auto st = json_detail::read_enum(v, name, words.data(), words.size(), i); !st)
    return st;
  out = static_cast<E>(i);
  return {};
}

template <class V> Status read_optional_text(V &v, std::optional<std::string> &out) {
  return read_as(v, out);
}

// A stored secret that can't be opened is kept as stored (never used, written back unchanged).
template <class V>
Status read_cookies_field(V &v, std::optional<std::string> &out, std::optional<std::string> &sealed) {
  // At most one of `out` and `sealed` is set at the end: the opened text, or the stored form if it
  // can't be opened. Null, or a secret that opens to an empty text, leaves both unset.
  std::optional<std::string> stored;
  if (auto st = read_optional_text(v, stored); !st)
    return st;
  out.reset();
  sealed.reset();
  if (!stored)
    return {};
  auto plain = dpapi_unprotect(*stored);
  if (!plain)
    sealed = std::move(*stored);
  else if (!plain->empty())
    out = std::move(*plain);
  return {};
}

Status read_header_pairs(const JsonValue &v, std::vector<HeaderPair> &out) {
  return read_as(v, out);
}

// Just the second half of the pair is protected; the first is stored in the clear. When the second
// can't be opened, the whole pair goes to `sealed`, from where put_headers writes it back.
Status read_auth_field(const JsonValue &v, std::optional<std::pair<std::string, std::string>> &out,
                       std::optional<std::pair<std::string, std::string>> &sealed) {
  std::optional<std::pair<std::string, std::string>> stored;
  if (auto st = read_as(v, stored); !st)
    return st;
  out.reset();
  sealed.reset();
  if (!stored)
    return {};
  // An empty password is written without sealing, so it must not be passed to dpapi_unprotect.
  if (stored->second.empty()) {
    out = std::move(stored);
    return {};
  }
  auto plain = dpapi_unprotect(stored->second);
  if (!plain)
    sealed = std::move(stored);
  else if (!plain->empty())
    out.emplace(std::move(stored->first), std::move(*plain));
  return {};
}

// The order is that of the positional form and of the cases in read_header_field; all three have
// to change together.
constexpr std::array<std::string_view, 5> header_keys = {"referer", "cookies", "user_agent", "extra", "auth"};

template <class V> Status read_header_field(std::size_t i, V &v, RequestHeaders &h) {
  switch (i) {
  case 0:
    return read_optional_text(v, h.referer);
  case 1:
    return read_cookies_field(v, h.cookies, h.sealed_cookies);
  case 2:
    return read_optional_text(v, h.user_agent);
  case 3:
    return read_header_pairs(v, h.extra);
  default:
    return read_auth_field(v, h.auth, h.sealed_auth);
  }
}

template <class V> Status read_request_headers(V &v, RequestHeaders &out) {
  // Filled aside and moved to `out` at the end, so a failure halfway leaves the caller's headers
  // untouched.
  RequestHeaders h;
  if (v.kind == JsonKind::Object) {
    std::array<bool, header_keys.size()> seen{};
    for (auto &m : v.members) {
      auto it = std::find(header_keys.begin(), header_keys.end(), m.key);
      // Unknown keys are skipped, not refused.
      if (it == header_keys.end())
        continue;
      auto i = static_cast<std::size_t>(it - header_keys.begin());
      if (seen[i])
        return fail(json_error("duplicate field `" + m.key + "`", m.key_end));
      seen[i] = true;
      if (auto st = read_header_field(i, m.value, h); !st)
        return st;
    }
  } else if (v.kind == JsonKind::Array) {
    static const std::string expected = "struct RequestHeaders with 5 elements";
    for (std::size_t i = 0; i < header_keys.size(); ++i) {
      if (i < v.items.size()) {
        if (auto st = read_header_field(i, v.items[i], h); !st)
          return st;
      } else if (i == 0 || i == 2) {
        // Only referer and user_agent are demanded by position, which makes three elements the
        // minimum: with two, index 2 fails, while with three, `extra` and `auth` keep their
        // defaults.
        return fail(json_invalid_length(i, expected, v.end));
      }
    }
    if (v.items.size() > header_keys.size())
      return fail(json_error("trailing characters", v.items[header_keys.size()].end));
  } else {
    return fail(json_invalid_type(v, "struct RequestHeaders"));
  }
  out = std::move(h);
  return {};
}

} // namespace

Status deserialize_segments(const JsonValue &v, std::vector<Segment> &out) {
  return read_as(v, out);
}

// The const parameter selects the copy of the template that leaves the tree's texts in place.
Status deserialize_request_headers(const JsonValue &v, RequestHeaders &out) {
  return read_request_headers(v, out);
}

Status deserialize_download_kind(const JsonValue &v, DownloadKind &out) {
  return read_word(v, "DownloadKind", download_kind_words, out);
}

Status deserialize_download_status(const JsonValue &v, DownloadStatus &out) {
  return read_word(v, "DownloadStatus", download_status_words, out);
}

namespace {

// `i` is both the index in download_record_keys and the place in the positional form. A new field
// needs its key, its case here, and, if it is mandatory, its entry in the row tables below. The
// default case serves index 40 and would take any higher index too, so callers check the bound
// first.
template <class V> Status read_record_field(std::size_t i, V &v, DownloadRecord &r) {
  switch (i) {
  case 0:
    return read_as(v, r.id);
  case 1:
    return read_as(v, r.url);
  case 2:
    return read_as(v, r.final_url);
  case 3:
    return read_as(v, r.file_name);
  case 4:
    return read_as(v, r.save_dir);
  case 5:
    return read_as(v, r.torrent_folder);
  case 6:
    return deserialize_download_kind(v, r.kind);
  case 7:
    return read_as(v, r.total_size);
  case 8:
    return read_as(v, r.resumable);
  case 9:
    return deserialize_segments(v, r.segments);
  case 10:
    return read_as(v, r.audio_url);
  case 11:
    return deserialize_segments(v, r.audio_segments);
  case 12:
    return read_as(v, r.video_size);
  case 13:
    return read_as(v, r.source_page);
  case 14:
    return read_as(v, r.source_key);
  case 15:
    return read_as(v, r.queue);
  case 16:
    return read_as(v, r.auto_name);
  case 17:
    return read_as(v, r.description);
  case 18:
    return read_as(v, r.speed_limit_kb);
  case 19:
    return read_word(v, "AfterDoneAction", after_done_action_words, r.on_complete);
  case 20:
    return read_as(v, r.downloaded);
  case 21:
    return read_as(v, r.parts_total);
  case 22:
    return read_as(v, r.parts_done);
  case 23:
    return deserialize_download_status(v, r.status);
  case 24:
    return read_as(v, r.error);
  case 25:
    // Calls the template directly, since deserialize_request_headers would make the value const
    // and lose the moves.
    return read_request_headers(v, r.headers);
  case 26:
    return read_as(v, r.connections);
  case 27:
    return read_as(v, r.category);
  case 28:
    return read_as(v, r.added_at);
  case 29:
    return read_as(v, r.finished_at);
  case 30:
    return read_as(v, r.temp_dir);
  case 31:
    return read_as(v, r.queue_pos);
  case 32:
    return read_as(v, r.last_try);
  case 33:
    return read_as(v, r.server_time);
  case 34:
    return read_as(v, r.etag);
  case 35:
    return read_as(v, r.audio_server_time);
  case 36:
    return read_as(v, r.audio_etag);
  case 37:
    return read_as(v, r.retry_count);
  case 38:
    return read_as(v, r.pick_quality);
  case 39:
    return read_as(v, r.checksum);
  default:
    return read_as(v, r.work_stem);
  }
}

// Required in the object form: id, url, file_name, save_dir, kind, resumable, status, connections, category,
// added_at. The positional form also needs final_url, total_size, error and finished_at.
constexpr std::array<std::size_t, 10> required_rows = {0, 1, 3, 4, 6, 8, 23, 26, 27, 28};
// The highest row is 29, so an array needs at least 30 elements. One with 12 passes the optional
// rows 12 to 22 and fails at 23; one with 30 leaves fields 30 to 40 at their defaults.
constexpr std::array<std::size_t, 14> positional_rows = {0, 1, 2, 3, 4, 6, 7, 8, 23, 24, 26, 27, 28, 29};

// The field of a key; `hint` is the field tried first (keys mostly come in field order).
std::size_t record_key_index(std::string_view key, std::size_t hint) {
  // After the last key the hint equals the table size, hence the bound check.
  if (hint < download_record_keys.size() && download_record_keys[hint] == key)
    return hint;
  for (std::size_t i = 0; i < download_record_keys.size(); ++i)
    if (download_record_keys[i].size() == key.size() && download_record_keys[i] == key)
      return i;
  // One past the last index stands for an unknown key.
  return download_record_field_count;
}

template <class V> Status read_download_record(V &v, DownloadRecord &out) {
  // Fields absent from the input keep the defaults of this fresh record, and `out` changes only on
  // success.
  DownloadRecord r;
  if (v.kind == JsonKind::Object) {
    std::array<bool, download_record_field_count> seen{};
    std::size_t next = 0;
    for (auto &m : v.members) {
      const std::size_t i = record_key_index(m.key, next);
      if (i == download_record_field_count)
        continue;
      // If a key is left out, the hint misses once and recovers: after `url` (1) the hint is 2,
      // `file_name` is found by the scan at 3, and the hint moves to 4. Unknown keys don't move
      // it.
      next = i + 1;
      if (seen[i])
        return fail(json_error("duplicate field `" + m.key + "`", m.key_end));
      seen[i] = true;
      if (auto st = read_record_field(i, m.value, r); !st)
        return st;
    }
    // Checked after the members, so a bad value or a duplicate is reported ahead of a missing
    // field.
    for (std::size_t i : required_rows)
      if (!seen[i])
        return fail(json_error("missing field `" + std::string(download_record_keys[i]) + "`", v.end));
  } else if (v.kind == JsonKind::Array) {
    // Values are read in order, as a sequence reader meets them.
    for (std::size_t i = 0; i < download_record_field_count; ++i) {
      if (i < v.items.size()) {
        if (auto st = read_record_field(i, v.items[i], r); !st)
          return st;
      } else if (std::find(positional_rows.begin(), positional_rows.end(), i) != positional_rows.end()) {
        return fail(json_invalid_length(i, "struct DownloadRecord with 41 elements", v.end));
      }
    }
    if (v.items.size() > download_record_field_count)
      return fail(json_error("trailing characters", v.items[download_record_field_count].end));
  } else {
    return fail(json_invalid_type(v, "struct DownloadRecord"));
  }
  out = std::move(r);
  return {};
}

} // namespace

Status deserialize_download_record(const JsonValue &v, DownloadRecord &out) {
  return read_download_record(v, out);
}

Result<std::vector<DownloadRecord>> parse_download_list_text(std::string_view text) {
  return parse_download_list_text(text, JsonParseOptions{});
}

Result<std::vector<DownloadRecord>> parse_download_list_text(std::string_view text,
                                                             const JsonParseOptions &options) {
  // Each record is read as soon as its element is parsed, on the thread of its slice; a slice stops at
  // its first failure, so the first failure of the first failing slice is the first in document order.
  {
    // One list and one error slot per slice, so slices on different threads share no element and
    // need no lock.
    std::array<std::vector<DownloadRecord>, json_max_parse_slices> parts;
    std::array<std::optional<Error>, json_max_parse_slices> failures;
    const bool streamed = stream_json_array(text, options, [&](unsigned slice, JsonValue &element) {
      if (failures[slice])
        return;
      try {
        DownloadRecord r;
        if (auto st = read_download_record(element, r); !st)
          failures[slice] = st.error();
        else
          parts[slice].push_back(std::move(r));
      } catch (const std::bad_alloc &) {
        // Memory failure becomes the slice's error instead of an exception passing through the
        // parser's callback.
        failures[slice] = Error("out of memory");
      }
    });
    if (streamed) {
      for (const auto &f : failures)
        if (f)
          return fail(*f);
      // Slices are joined in slice order, which keeps the records in document order.
      std::vector<DownloadRecord> records = std::move(parts[0]);
      std::size_t total = 0;
      for (const auto &p : parts)
        total += p.size();
      records.reserve(total);
      for (std::size_t p = 1; p < parts.size(); ++p)
        std::move(parts[p].begin(), parts[p].end(), std::back_inserter(records));
      return records;
    }
  }
  // Not a valid list: the whole tree tells why.
  auto tree = parse_json(text, JsonParseOptions{std::numeric_limits<std::size_t>::max(), 1});
  if (!tree)
    return fail(tree.error());
  if (tree->kind != JsonKind::Array)
    return fail(json_invalid_type(*tree, "a sequence"));
  // Sized up front so that each part can fill its own index range in place, without a later merge.
  std::vector<DownloadRecord> records(tree->items.size());
  // The first failure in document order is the one reported.
  std::vector<std::pair<std::size_t, Error>> failures(max_parts);
  // Bytes and not std::vector<bool>, whose packed bits would make parts on different threads write
  // to the same memory.
  std::vector<char> failed(max_parts, 0);
  // With 3500 records and at least two hardware threads there are two parts, [0, 1750) and [1750,
  // 3500).
  for_parts(records.size(), [&](std::size_t part, std::size_t begin, std::size_t end) {
    try {
      for (std::size_t i = begin; i < end; ++i)
        if (auto st = read_download_record(tree->items[i], records[i]); !st) {
          failures[part] = {i, st.error()};
          failed[part] = 1;
          return;
        }
    } catch (const std::bad_alloc &) {
      // An exception that left a thread's function would end the program, so it is caught inside
      // the part.
      failures[part] = {begin, Error("out of memory")};
      failed[part] = 1;
    }
  });
  // Parts cover rising ranges and stop at their first failure, so the lowest failed part holds the
  // earliest one.
  for (std::size_t p = 0; p < max_parts; ++p)
    if (failed[p])
      return fail(failures[p].second);
  return records;
}

} // namespace yorv::engine
