#include "download_record.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_set>

#include <charconv>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "crypto_dpapi.h"
#include "utf8_text.h"

namespace yorv::engine {

const std::array<std::string_view, download_record_field_count> download_record_keys = {"id",
                                                                                        "url",
                                                                                        "final_url",
                                                                                        "file_name",
                                                                                        "save_dir",
                                                                                        "torrent_folder",
                                                                                        "kind",
                                                                                        "total_size",
                                                                                        "resumable",
                                                                                        "segments",
                                                                                        "audio_url",
                                                                                        "audio_segments",
                                                                                        "video_size",
                                                                                        "source_page",
                                                                                        "source_key",
                                                                                        "queue",
                                                                                        "auto_name",
                                                                                        "description",
                                                                                        "speed_limit_kb",
                                                                                        "on_complete",
                                                                                        "downloaded",
                                                                                        "parts_total",
                                                                                        "parts_done",
                                                                                        "status",
                                                                                        "error",
                                                                                        "headers",
                                                                                        "connections",
                                                                                        "category",
                                                                                        "added_at",
                                                                                        "finished_at",
                                                                                        "temp_dir",
                                                                                        "queue_pos",
                                                                                        "last_try",
                                                                                        "server_time",
                                                                                        "etag",
                                                                                        "audio_server_time",
                                                                                        "audio_etag",
                                                                                        "retry_count",
                                                                                        "pick_quality",
                                                                                        "checksum",
                                                                                        "work_stem"};

std::string_view download_kind_word(DownloadKind kind) {
  auto i = static_cast<std::size_t>(kind);
  return i < download_kind_words.size() ? download_kind_words[i] : download_kind_words[0];
}

std::string_view download_status_word(DownloadStatus status) {
  auto i = static_cast<std::size_t>(status);
  return i < download_status_words.size() ? download_status_words[i] : download_status_words[0];
}

std::optional<DownloadKind> download_kind_from_word(std::string_view word) {
  for (std::size_t i = 0; i < download_kind_words.size(); ++i)
    if (download_kind_words[i] == word)
      return static_cast<DownloadKind>(i);
  return std::nullopt;
}

std::optional<DownloadStatus> download_status_from_word(std::string_view word) {
  for (std::size_t i = 0; i < download_status_words.size(); ++i)
    if (download_status_words[i] == word)
      return static_cast<DownloadStatus>(i);
  return std::nullopt;
}

// ---- segment checks ----

bool segments_consistent(const std::vector<Segment> &segments, std::optional<std::uint64_t> expected_end) {
  if (segments.empty())
    return true;
  std::uint64_t next = 0;
  for (const Segment &s : segments) {
    if (s.start != next || s.start > s.pos || s.pos > s.end)
      return false;
    next = s.end;
  }
  if (expected_end && next != *expected_end && next != std::numeric_limits<std::uint64_t>::max())
    return false;
  return true;
}

namespace {

std::uint64_t done_bytes(const std::vector<Segment> &segments) {
  std::uint64_t sum = 0;
  for (const Segment &s : segments)
    sum += s.done_bytes();
  return sum;
}

} // namespace

std::size_t repair_loaded_records(std::vector<DownloadRecord> &records) {
  std::size_t changed = 0;
  std::uint64_t max_id = 0;
  for (const DownloadRecord &r : records)
    max_id = std::max(max_id, r.id);
  std::unordered_set<std::uint64_t> seen;
  for (DownloadRecord &r : records) {
    bool touched = false;
    std::optional<std::uint64_t> video_end, audio_end;
    if (r.kind == DownloadKind::Http) {
      video_end = r.total_size;
    } else if (r.kind == DownloadKind::Dash) {
      video_end = r.video_size;
      if (r.total_size && r.video_size && *r.total_size >= *r.video_size)
        audio_end = *r.total_size - *r.video_size;
    }
    if (!segments_consistent(r.segments, video_end)) {
      r.segments.clear();
      touched = true;
    }
    if (!segments_consistent(r.audio_segments, audio_end)) {
      r.audio_segments.clear();
      touched = true;
    }
    if (touched && r.kind != DownloadKind::Hls)
      r.downloaded = done_bytes(r.segments) + done_bytes(r.audio_segments);
    if (!seen.insert(r.id).second && max_id < std::numeric_limits<std::uint64_t>::max()) {
      r.id = ++max_id;
      seen.insert(r.id);
      touched = true;
    }
    if (touched)
      ++changed;
  }
  return changed;
}

} // namespace yorv::engine

// ---- writing ----

namespace yorv::engine {

namespace {

constexpr std::string_view path_error = "path contains invalid UTF-8 characters";

// Appends a JSON string with the escapes of the pretty writer in atomic_file; invalid UTF-8 becomes U+FFFD.
void put_string(std::string &out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string fixed;
  for (char ch : text)
    if (static_cast<unsigned char>(ch) >= 0x80) {
      if (!valid_utf8(text)) {
        fixed = utf8_lossy(text);
        text = fixed;
      }
      break;
    }
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\')
      continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

// The same text as format_rfc3339, without building a string per instant.
void put_time(std::string &out, DateTime t) {
  using namespace std::chrono;
  const sys_days day = floor<days>(t);
  const year_month_day ymd(day);
  const std::int64_t in_day = (t - day).count();
  const std::int64_t secs = in_day / 1000000000;
  std::int64_t frac = in_day % 1000000000;
  char buf[40];
  char *p = buf;
  auto two = [&p](unsigned v) {
    *p++ = static_cast<char>('0' + v / 10);
    *p++ = static_cast<char>('0' + v % 10);
  };
  const int y = static_cast<int>(ymd.year());
  *p++ = '"';
  two(static_cast<unsigned>(y / 100));
  two(static_cast<unsigned>(y % 100));
  *p++ = '-';
  two(static_cast<unsigned>(ymd.month()));
  *p++ = '-';
  two(static_cast<unsigned>(ymd.day()));
  *p++ = 'T';
  two(static_cast<unsigned>(secs / 3600));
  *p++ = ':';
  two(static_cast<unsigned>(secs / 60 % 60));
  *p++ = ':';
  two(static_cast<unsigned>(secs % 60));
  if (frac != 0) {
    int digits = 9;
    if (frac % 1000000 == 0) {
      frac /= 1000000;
      digits = 3;
    } else if (frac % 1000 == 0) {
      frac /= 1000;
      digits = 6;
    }
    *p++ = '.';
    for (int k = digits - 1; k >= 0; --k) {
      p[k] = static_cast<char>('0' + frac % 10);
      frac /= 10;
    }
    p += digits;
  }
  *p++ = 'Z';
  *p++ = '"';
  out.append(buf, static_cast<std::size_t>(p - buf));
}

// The pretty layout: one member or element a line, two spaces a level, "[]" for an empty list.
class Writer {
public:
  Writer(std::string &out, int level) : out_(out), level_(level) {}

  void open(char bracket) {
    out_ += bracket;
    ++level_;
    first_ = true;
  }
  void close(char bracket) {
    --level_;
    if (first_) { // nothing inside
      out_ += bracket;
      first_ = false;
      return;
    }
    line_break(false);
    out_ += bracket;
  }
  void next_line() {
    line_break(!first_);
    first_ = false;
  }
  void key(std::string_view name) {
    next_line();
    char buf[64];
    if (name.size() + 4 > sizeof buf) {
      out_ += '"';
      out_ += name;
      out_ += "\": ";
      return;
    }
    buf[0] = '"';
    std::memcpy(buf + 1, name.data(), name.size());
    std::memcpy(buf + 1 + name.size(), "\": ", 3);
    out_.append(buf, name.size() + 4);
  }

  void null() { out_ += "null"; }
  void boolean(bool b) { out_ += b ? "true" : "false"; }
  void number(std::uint64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, static_cast<std::size_t>(r.ptr - buf));
  }
  void text(std::string_view s) { put_string(out_, s); }
  void word(std::string_view w) {
    out_ += '"';
    out_ += w;
    out_ += '"';
  }
  template <class T> void optional_number(const std::optional<T> &v) { v ? number(*v) : null(); }
  void optional_text(const std::optional<std::string> &v) { v ? text(*v) : null(); }
  void time(DateTime t) { put_time(out_, t); }
  void optional_time(const std::optional<DateTime> &t) { t ? time(*t) : null(); }

  void segments(const std::vector<Segment> &list) {
    open('[');
    for (const Segment &s : list) {
      next_line();
      open('{');
      key("start");
      number(s.start);
      key("pos");
      number(s.pos);
      key("end");
      number(s.end);
      close('}');
    }
    close(']');
  }

  void pair(std::string_view a, std::string_view b) {
    open('[');
    next_line();
    text(a);
    next_line();
    text(b);
    close(']');
  }

private:
  // A line feed and the indentation of the current level, led by a comma when `comma`.
  void line_break(bool comma) {
    static constexpr std::string_view breaks =
        ",\n                                                                ";
    const std::size_t n = 1 + static_cast<std::size_t>(level_) * 2;
    if (n + 1 > breaks.size()) {
      if (comma)
        out_ += ',';
      out_ += '\n';
      out_.append(n - 1, ' ');
      return;
    }
    if (comma)
      out_.append(breaks.data(), n + 1);
    else
      out_.append(breaks.data() + 1, n);
  }

  std::string &out_;
  int level_;
  bool first_ = true;
};

// The stored form of a secret, or nothing when it cannot be protected.
std::optional<std::string> protect_secret(const std::string &plain) {
  auto stored = dpapi_protect(plain);
  if (!stored || stored->empty())
    return std::nullopt;
  return std::move(*stored);
}

void put_headers(Writer &w, const RequestHeaders &h) {
  w.open('{');
  w.key("referer");
  w.optional_text(h.referer);
  w.key("cookies");
  w.optional_text(h.cookies && !h.cookies->empty() ? protect_secret(*h.cookies) : std::nullopt);
  w.key("user_agent");
  w.optional_text(h.user_agent);
  w.key("extra");
  w.open('[');
  for (const auto &[name, value] : h.extra) {
    w.next_line();
    w.pair(name, value);
  }
  w.close(']');
  w.key("auth");
  if (!h.auth) {
    w.null();
  } else if (h.auth->second.empty()) {
    w.pair(h.auth->first, "");
  } else if (auto password = protect_secret(h.auth->second)) {
    w.pair(h.auth->first, *password);
  } else {
    w.null(); // neither the user nor the password is kept
  }
  w.close('}');
}

} // namespace

Status serialize_download_record(const DownloadRecord &r, std::string &out) {
  // Paths first, so that nothing is appended for a record that cannot be written.
  const std::string save_dir = r.save_dir.string();
  if (!valid_utf8(save_dir) || (r.temp_dir && !valid_utf8(r.temp_dir->string())))
    return fail(std::string(path_error));

  Writer w(out, 1);
  w.open('{');
  w.key("id");
  w.number(r.id);
  w.key("url");
  w.text(r.url);
  w.key("final_url");
  w.optional_text(r.final_url);
  w.key("file_name");
  w.text(r.file_name);
  w.key("save_dir");
  w.text(save_dir);
  w.key("torrent_folder");
  w.optional_text(r.torrent_folder);
  w.key("kind");
  w.word(download_kind_word(r.kind));
  w.key("total_size");
  w.optional_number(r.total_size);
  w.key("resumable");
  w.boolean(r.resumable);
  w.key("segments");
  w.segments(r.segments);
  w.key("audio_url");
  w.optional_text(r.audio_url);
  w.key("audio_segments");
  w.segments(r.audio_segments);
  w.key("video_size");
  w.optional_number(r.video_size);
  w.key("source_page");
  w.optional_text(r.source_page);
  w.key("source_key");
  w.optional_text(r.source_key);
  w.key("queue");
  w.optional_number(r.queue);
  w.key("auto_name");
  w.boolean(r.auto_name);
  w.key("description");
  w.optional_text(r.description);
  w.key("speed_limit_kb");
  w.optional_number(r.speed_limit_kb);
  w.key("on_complete");
  w.word(after_done_action_word(r.on_complete));
  w.key("downloaded");
  w.number(r.downloaded);
  w.key("parts_total");
  w.number(r.parts_total);
  w.key("parts_done");
  w.number(r.parts_done);
  w.key("status");
  w.word(download_status_word(r.status));
  w.key("error");
  w.optional_text(r.error);
  w.key("headers");
  put_headers(w, r.headers);
  w.key("connections");
  w.number(r.connections);
  w.key("category");
  w.text(r.category);
  w.key("added_at");
  w.time(r.added_at);
  w.key("finished_at");
  w.optional_time(r.finished_at);
  w.key("temp_dir");
  if (r.temp_dir)
    w.text(r.temp_dir->string());
  else
    w.null();
  w.key("queue_pos");
  w.number(r.queue_pos);
  w.key("last_try");
  w.optional_time(r.last_try);
  w.key("server_time");
  w.optional_time(r.server_time);
  w.key("etag");
  w.optional_text(r.etag);
  w.key("audio_server_time");
  w.optional_time(r.audio_server_time);
  w.key("audio_etag");
  w.optional_text(r.audio_etag);
  w.key("retry_count");
  w.number(r.retry_count);
  w.key("pick_quality");
  w.optional_text(r.pick_quality);
  w.key("checksum");
  w.optional_text(r.checksum);
  w.key("work_stem");
  w.optional_text(r.work_stem);
  w.close('}');
  return {};
}

namespace {

// Large lists are split over a few short-lived threads; each part keeps its records in list order.
constexpr std::size_t records_per_part = 1500;
constexpr std::size_t max_parts = 4;

template <class F> void for_parts(std::size_t count, F &&work) {
  const std::size_t parts = std::clamp<std::size_t>(
      count / records_per_part, 1,
      std::min<std::size_t>(max_parts, std::max(1u, std::thread::hardware_concurrency())));
  if (parts == 1) {
    work(0, std::size_t{0}, count);
    return;
  }
  std::vector<std::thread> threads;
  for (std::size_t p = 1; p < parts; ++p) {
    try {
      threads.emplace_back([&work, p, parts, count] { work(p, count * p / parts, count * (p + 1) / parts); });
    } catch (const std::system_error &) { // no thread to be had: this part runs here
      work(p, count * p / parts, count * (p + 1) / parts);
    }
  }
  work(0, std::size_t{0}, count / parts);
  for (auto &t : threads)
    t.join();
}

// Records [begin, end) as array elements, each led by its separator.
Status serialize_range(const std::vector<DownloadRecord> &records, std::size_t begin, std::size_t end,
                       std::string &out) {
  // Room for a typical record; pages of the reserve that stay untouched cost no memory.
  out.reserve(out.size() + std::min<std::size_t>(end - begin, 1 << 16) * 4096);
  for (std::size_t i = begin; i < end; ++i) {
    out += i == 0 ? "\n  " : ",\n  ";
    if (auto st = serialize_download_record(records[i], out); !st)
      return st;
  }
  return {};
}

} // namespace

Result<std::string> download_list_text(const std::vector<DownloadRecord> &records) {
  if (records.empty())
    return std::string("[]");
  std::vector<std::string> texts(max_parts);
  std::vector<Status> results(max_parts);
  // The first part holds the whole text in the end: room for all of it, as in serialize_range.
  texts[0].reserve(std::min<std::size_t>(records.size(), std::size_t{1} << 16) * 4096 + 2);
  texts[0] = "[";
  for_parts(records.size(), [&](std::size_t part, std::size_t begin, std::size_t end) {
    try {
      results[part] = serialize_range(records, begin, end, texts[part]);
    } catch (const std::bad_alloc &) {
      results[part] = fail("out of memory");
    }
  });
  for (const Status &st : results)
    if (!st)
      return fail(st.error());
  std::string out = std::move(texts[0]);
  std::size_t total = out.size() + 2;
  for (std::size_t p = 1; p < texts.size(); ++p)
    total += texts[p].size();
  out.reserve(total);
  for (std::size_t p = 1; p < texts.size(); ++p)
    out += texts[p];
  out += "\n]";
  return out;
}

} // namespace yorv::engine

// ---- reading ----

namespace yorv::engine {

namespace {

template <class T> Status read_as(const JsonValue &v, T &out) {
  return JsonCodec<T>::read(v, out);
}

// Texts are moved out of a tree that the list reader owns and drops afterwards.
Status read_as(JsonValue &v, std::string &out) {
  if (v.kind != JsonKind::String)
    return fail(json_invalid_type(v, "a string"));
  out = std::move(v.text);
  return {};
}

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
  std::filesystem::path p;
  if (auto st = read_as(v, p); !st)
    return st;
  out = std::move(p);
  return {};
}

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

template <class V> Status read_cookies_field(V &v, std::optional<std::string> &out) {
  std::optional<std::string> stored;
  if (auto st = read_optional_text(v, stored); !st)
    return st;
  out.reset();
  if (!stored)
    return {};
  auto plain = dpapi_unprotect(*stored);
  if (plain && !plain->empty())
    out = std::move(*plain);
  return {};
}

Status read_header_pairs(const JsonValue &v, std::vector<HeaderPair> &out) {
  return read_as(v, out);
}

Status read_auth_field(const JsonValue &v, std::optional<std::pair<std::string, std::string>> &out) {
  std::optional<std::pair<std::string, std::string>> stored;
  if (auto st = read_as(v, stored); !st)
    return st;
  out.reset();
  if (!stored)
    return {};
  if (stored->second.empty()) {
    out = std::move(stored);
    return {};
  }
  auto plain = dpapi_unprotect(stored->second);
  if (plain && !plain->empty())
    out.emplace(std::move(stored->first), std::move(*plain));
  return {};
}

constexpr std::array<std::string_view, 5> header_keys = {"referer", "cookies", "user_agent", "extra", "auth"};

template <class V> Status read_header_field(std::size_t i, V &v, RequestHeaders &h) {
  switch (i) {
  case 0:
    return read_optional_text(v, h.referer);
  case 1:
    return read_cookies_field(v, h.cookies);
  case 2:
    return read_optional_text(v, h.user_agent);
  case 3:
    return read_header_pairs(v, h.extra);
  default:
    return read_auth_field(v, h.auth);
  }
}

template <class V> Status read_request_headers(V &v, RequestHeaders &out) {
  RequestHeaders h;
  if (v.kind == JsonKind::Object) {
    std::array<bool, header_keys.size()> seen{};
    for (auto &m : v.members) {
      auto it = std::find(header_keys.begin(), header_keys.end(), m.key);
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
constexpr std::array<std::size_t, 14> positional_rows = {0, 1, 2, 3, 4, 6, 7, 8, 23, 24, 26, 27, 28, 29};

// The field of a key; `hint` is the field tried first (keys mostly come in field order).
std::size_t record_key_index(std::string_view key, std::size_t hint) {
  if (hint < download_record_keys.size() && download_record_keys[hint] == key)
    return hint;
  for (std::size_t i = 0; i < download_record_keys.size(); ++i)
    if (download_record_keys[i].size() == key.size() && download_record_keys[i] == key)
      return i;
  return download_record_field_count;
}

template <class V> Status read_download_record(V &v, DownloadRecord &out) {
  DownloadRecord r;
  if (v.kind == JsonKind::Object) {
    std::array<bool, download_record_field_count> seen{};
    std::size_t next = 0;
    for (auto &m : v.members) {
      const std::size_t i = record_key_index(m.key, next);
      if (i == download_record_field_count)
        continue;
      next = i + 1;
      if (seen[i])
        return fail(json_error("duplicate field `" + m.key + "`", m.key_end));
      seen[i] = true;
      if (auto st = read_record_field(i, m.value, r); !st)
        return st;
    }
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
        failures[slice] = Error("out of memory");
      }
    });
    if (streamed) {
      for (const auto &f : failures)
        if (f)
          return fail(*f);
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
  std::vector<DownloadRecord> records(tree->items.size());
  // The first failure in document order is the one reported.
  std::vector<std::pair<std::size_t, Error>> failures(max_parts);
  std::vector<char> failed(max_parts, 0);
  for_parts(records.size(), [&](std::size_t part, std::size_t begin, std::size_t end) {
    try {
      for (std::size_t i = begin; i < end; ++i)
        if (auto st = read_download_record(tree->items[i], records[i]); !st) {
          failures[part] = {i, st.error()};
          failed[part] = 1;
          return;
        }
    } catch (const std::bad_alloc &) {
      failures[part] = {begin, Error("out of memory")};
      failed[part] = 1;
    }
  });
  for (std::size_t p = 0; p < max_parts; ++p)
    if (failed[p])
      return fail(failures[p].second);
  return records;
}

} // namespace yorv::engine
