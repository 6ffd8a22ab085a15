#include "record_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "crypto_dpapi.h"
#include "record_parts.h"
#include "utf8_text.h"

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
  const UtcFields f = utc_fields(t);
  std::uint32_t frac = f.nanosecond;
  char buf[40];
  char *p = buf;
  auto two = [&p](unsigned v) {
    *p++ = static_cast<char>('0' + v / 10);
    *p++ = static_cast<char>('0' + v % 10);
  };
  *p++ = '"';
  two(static_cast<unsigned>(f.year / 100));
  two(static_cast<unsigned>(f.year % 100));
  *p++ = '-';
  two(f.month);
  *p++ = '-';
  two(f.day);
  *p++ = 'T';
  two(f.hour);
  *p++ = ':';
  two(f.minute);
  *p++ = ':';
  two(f.second);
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
  // Only instants that the reader takes back are written: the required one is held inside the range, an
  // optional one outside it is left out.
  void time(DateTime t) { put_time(out_, clamp_timestamp(t)); }
  void optional_time(const std::optional<DateTime> &t) { t &&timestamp_in_range(*t) ? time(*t) : null(); }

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
  // A plain secret is written sealed (null when sealing fails: never in the clear); without one, a stored
  // secret that could not be opened is written back as it was.
  w.key("cookies");
  if (h.cookies && !h.cookies->empty())
    w.optional_text(protect_secret(*h.cookies));
  else
    w.optional_text(h.sealed_cookies);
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
    if (h.sealed_auth)
      w.pair(h.sealed_auth->first, h.sealed_auth->second);
    else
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
  texts[0].push_back('[');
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
