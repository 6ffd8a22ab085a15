#include "json_tree.h"

#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <thread>

#include <nlohmann/json.hpp>

#include "text_util.h"
#include "utf8_text.h"

namespace yorv::engine {

const JsonValue *JsonValue::find(std::string_view key) const {
  for (const auto &m : members)
    if (m.key == key)
      return &m.value;
  return nullptr;
}

// ---- Parsing ----

namespace {

class SliceInput;

// What the parser reads. A slice of a large array is read with its two cut commas seen as brackets.
struct ReadState {
  const char *next = nullptr; // where reading starts
  const char *end = nullptr;
  const char *open = nullptr;        // read as '['
  const char *close = nullptr;       // read as ']'
  const SliceInput *input = nullptr; // the parser's input, once it has its place
};

// Contiguous input for nlohmann's parser. It tells the read state where it lives, so that the tree builder
// can see how far the parser has read.
class SliceInput {
public:
  using char_type = char;

  explicit SliceInput(ReadState *state) : s_(state), next_(state->next) {
    special_ = s_->open ? s_->open : s_->close ? s_->close : s_->end;
    s_->input = this;
  }
  SliceInput(SliceInput &&other) noexcept : s_(other.s_), next_(other.next_), special_(other.special_) {
    s_->input = this;
  }
  SliceInput &operator=(SliceInput &&) = delete;

  std::char_traits<char>::int_type get_character() {
    if (next_ == special_) [[unlikely]]
      return special();
    return std::char_traits<char>::to_int_type(*next_++);
  }

  const char *next() const { return next_; }

private:
  std::char_traits<char>::int_type special() {
    const char *p = next_;
    if (p == s_->end)
      return std::char_traits<char>::eof();
    ++next_;
    if (p == s_->open) {
      special_ = s_->close ? s_->close : s_->end;
      return '[';
    }
    special_ = s_->end;
    return ']';
  }

  ReadState *s_;
  const char *next_;
  const char *special_; // the first of open, close and end still ahead
};

// A known place in the text: `offset` bytes in, on line `line`, which starts at `line_start`.
struct LineMark {
  std::size_t offset = 0;
  std::uint32_t line = 1;
  std::size_t line_start = 0;
};

bool is_ws(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Builds the tree from the parser's events; nlohmann's own DOM would drop duplicate keys.
class TreeBuilder {
public:
  using json = nlohmann::json;

  // `from` is where the parser starts reading. With a sink, each element of a top-level array goes to it
  // once read, and is dropped afterwards.
  TreeBuilder(std::string_view text, const ReadState *read, LineMark from,
              const std::function<void(JsonValue &)> *sink = nullptr)
      : text_(text), read_(read), from_(from), sink_(sink), prev_end_(from.offset), last_off_(from.offset),
        next_nl_(newline_from(from.offset)), line_(from.line), line_start_(from.line_start) {}

  bool null() {
    put(JsonKind::Null);
    return placed();
  }
  bool boolean(bool b) {
    put(JsonKind::Bool).boolean = b;
    return placed();
  }
  bool number_integer(json::number_integer_t n) {
    if (n >= 0)
      put(JsonKind::Unsigned, true).unsigned_value = static_cast<std::uint64_t>(n);
    else
      put(JsonKind::Signed, true).signed_value = n;
    return placed();
  }
  bool number_unsigned(json::number_unsigned_t n) {
    put(JsonKind::Unsigned, true).unsigned_value = n;
    return placed();
  }
  bool number_float(json::number_float_t f, const json::string_t &s) {
    JsonValue &v = put(JsonKind::Float, true);
    v.float_value = f;
    v.text = s;
    return placed();
  }
  bool string(json::string_t &s) {
    put(JsonKind::String).text = s; // a copy: the parser's buffer keeps its room for the next string
    return placed();
  }
  bool binary(json::binary_t &) { return false; }
  bool start_object(std::size_t) { return open(JsonKind::Object); }
  bool key(json::string_t &k) {
    prev_end_ = consumed();
    JsonMember &m = members_[stack_.size() - 1].emplace_back();
    m.key = k;
    m.key_end = pos_after(prev_end_);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(JsonKind::Array); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &ex) {
    if (!error_)
      error_ = describe_error(ex.what(), position);
    return false;
  }

  std::optional<Error> error_;
  std::optional<JsonValue> root_;
  bool done_ = false; // the top-level value is complete
  std::size_t root_end_ = 0;
  std::size_t streamed_ = 0; // elements given to the sink

private:
  std::size_t consumed() const { return static_cast<std::size_t>(read_->input->next() - text_.data()); }

  std::size_t newline_from(std::size_t offset) const {
    const void *nl = std::memchr(text_.data() + offset, '\n', text_.size() - offset);
    return nl ? static_cast<std::size_t>(static_cast<const char *>(nl) - text_.data()) : text_.size();
  }

  // The position after reading the first `offset` bytes. Offsets mostly grow, so the count of lines goes on
  // from the last call; the next line feed is looked for once per line.
  JsonPos pos_after(std::size_t offset) {
    if (offset < last_off_) {
      line_ = from_.line;
      line_start_ = from_.line_start;
      next_nl_ = newline_from(from_.offset);
      offset = std::max(offset, from_.offset);
    }
    last_off_ = offset;
    while (next_nl_ < offset) {
      ++line_;
      line_start_ = next_nl_ + 1;
      next_nl_ = newline_from(line_start_);
    }
    return JsonPos{line_, static_cast<std::uint32_t>(offset - line_start_)};
  }

  // Where the next value goes: the root, the open array's next element or the open object's last member.
  // Values are built in place; a container's place stays put while it is open, as its parent's list only
  // grows after it closes.
  JsonValue &slot(std::size_t end) {
    if (stack_.empty()) {
      root_end_ = end;
      return root_.emplace();
    }
    const std::size_t depth = stack_.size() - 1;
    if (stack_.back()->kind == JsonKind::Array)
      return items_[depth].emplace_back();
    return members_[depth].back().value;
  }

  // A scalar, with its place in the text.
  JsonValue &put(JsonKind kind, bool number = false) {
    std::size_t end = consumed();
    // A number is known to end only once the character after it was read.
    if (number && end > 0 && !(text_[end - 1] >= '0' && text_[end - 1] <= '9'))
      --end;
    std::size_t start = prev_end_;
    while (start < end && (is_ws(text_[start]) || text_[start] == ',' || text_[start] == ':'))
      ++start;
    if (stack_.empty())
      done_ = true;
    JsonValue &v = slot(end);
    v.kind = kind;
    v.start = pos_after(start + 1);
    v.end = pos_after(end);
    prev_end_ = end;
    return v;
  }

  bool open(JsonKind kind) {
    if (stack_.size() >= static_cast<std::size_t>(json_max_depth)) {
      error_ = json_error("recursion limit exceeded", pos_after(consumed()));
      return false;
    }
    prev_end_ = consumed();
    JsonValue &v = slot(prev_end_);
    v.kind = kind;
    v.start = pos_after(prev_end_);
    stack_.push_back(&v);
    if (items_.size() < stack_.size()) {
      items_.resize(stack_.size());
      members_.resize(stack_.size());
    }
    return true;
  }

  // Elements gather in a list kept for each depth. A closed container takes that list as it is, and the next
  // one at its depth starts with room for as many elements (siblings are mostly alike).
  template <class T> static void take(std::vector<T> &gathered, std::vector<T> &out) {
    const std::size_t n = gathered.size();
    if (n == 0)
      return;
    out.swap(gathered);
    if (out.capacity() > 2 * n + 8)
      out.shrink_to_fit();
    gathered.reserve(n);
  }

  bool close() {
    std::size_t end = consumed();
    prev_end_ = end;
    const std::size_t depth = stack_.size() - 1;
    JsonValue &v = *stack_.back();
    stack_.pop_back();
    if (v.kind == JsonKind::Array)
      take(items_[depth], v.items);
    else
      take(members_[depth], v.members);
    v.end = pos_after(end);
    if (stack_.empty()) {
      done_ = true;
      root_end_ = end;
    }
    return placed();
  }

  // A value is complete: an element of a top-level array goes to the sink.
  bool placed() {
    if (sink_ && stack_.size() == 1 && stack_[0]->kind == JsonKind::Array) {
      auto &items = items_[0];
      (*sink_)(items.back());
      items.pop_back();
      ++streamed_;
    }
    return true;
  }

  // Our own texts for the parser's errors; `position` counts the bytes read, one more at the end of
  // input.
  Error describe_error(std::string_view what, std::size_t position) {
    const bool eof = position > text_.size();
    std::size_t at = std::min(position, text_.size());
    auto has = [&](std::string_view s) { return what.find(s) != std::string_view::npos; };
    if (done_) {
      std::size_t k = root_end_;
      while (k < text_.size() && is_ws(text_[k]))
        ++k;
      return json_error("trailing characters", pos_after(std::min(k + 1, text_.size())));
    }
    if (has("ill-formed UTF-8") || has("surrogate") || has("code point"))
      return json_error("invalid unicode code point", pos_after(at));
    if (has("control character"))
      return json_error("control character (\\u0000-\\u001F) found while parsing a string", pos_after(at));
    if (eof || (at == text_.size() && has("end of input"))) {
      const char *what_eof = "EOF while parsing a value";
      if (has("missing closing quote"))
        what_eof = "EOF while parsing a string";
      else if (has("invalid literal") || has("invalid number"))
        what_eof = "EOF while parsing a value";
      else if (!stack_.empty())
        what_eof = stack_.back()->kind == JsonKind::Array ? "EOF while parsing a list"
                                                          : "EOF while parsing an object";
      return json_error(what_eof, pos_after(text_.size()));
    }
    if (at > 0 && (text_[at - 1] == ']' || text_[at - 1] == '}')) {
      std::size_t k = at - 1;
      while (k > 0 && is_ws(text_[k - 1]))
        --k;
      if (k > 0 && text_[k - 1] == ',')
        return json_error("trailing comma", pos_after(at));
    }
    if (has("forbidden character after backslash") || has("'\\u' must be followed"))
      return json_error("invalid escape", pos_after(at));
    if (has("number overflow"))
      return json_error("number out of range", pos_after(at));
    if (has("invalid number"))
      return json_error("invalid number", pos_after(at));
    if (has("while parsing object key"))
      return json_error("key must be a string", pos_after(at));
    if (has("while parsing object separator"))
      return json_error("expected `:`", pos_after(at));
    if (has("while parsing object"))
      return json_error("expected `,` or `}`", pos_after(at));
    if (has("while parsing array"))
      return json_error("expected `,` or `]`", pos_after(at));
    return json_error("expected value", pos_after(at));
  }

  std::string_view text_;
  const ReadState *read_;
  LineMark from_;
  const std::function<void(JsonValue &)> *sink_;
  std::vector<JsonValue *> stack_; // open containers; their elements are in items_ and members_
  std::vector<std::vector<JsonValue>> items_;
  std::vector<std::vector<JsonMember>> members_;
  std::size_t prev_end_ = 0; // where the last token ended
  std::size_t last_off_ = 0;
  std::size_t next_nl_ = 0; // the first line feed at or after line_start_ (the text's size if none)
  std::uint32_t line_ = 1;
  std::size_t line_start_ = 0;
};

// Parses what `read` gives, with positions counted from `from`; `streamed` counts the elements given to
// the sink.
Result<JsonValue> run_parser(std::string_view text, ReadState read, LineMark from,
                             const std::function<void(JsonValue &)> *sink = nullptr,
                             std::size_t *streamed = nullptr) {
  TreeBuilder builder(text, &read, from, sink);
  bool ok = false;
  try {
    nlohmann::detail::parser<nlohmann::json, SliceInput> parser(SliceInput(&read), nullptr, true, false);
    ok = parser.sax_parse(&builder, true);
  } catch (const std::exception &e) {
    return fail(std::string("JSON reader failed: ") + e.what(), ErrorKind::Parse);
  }
  if (!ok || !builder.done_) {
    if (builder.error_)
      return fail(*builder.error_);
    return fail(json_error("expected value", JsonPos{}));
  }
  if (streamed)
    *streamed = builder.streamed_;
  return std::move(*builder.root_);
}

// Runs work(0) .. work(count - 1) on up to `threads` threads (this one included) that each take the next
// job when done with one, and waits for them. Jobs still waiting are skipped once `stop` is set.
template <class F>
void run_pool(std::size_t count, unsigned threads, F &&work, const std::atomic<bool> *stop = nullptr) {
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < count;)
      if (!stop || !stop->load(std::memory_order_relaxed))
        work(k);
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < std::min<std::size_t>(threads, count); ++t) {
    try {
      pool.emplace_back(worker);
    } catch (const std::exception &) {
      break; // fewer threads share the jobs
    }
  }
  worker();
  for (auto &t : pool)
    t.join();
}

// What one stretch of the text holds, read from a line start (outside any string in valid JSON).
struct ChunkScan {
  struct Comma {
    std::size_t offset = std::string_view::npos;
    std::uint32_t lines = 0;    // line feeds in the stretch before it
    std::size_t line_start = 0; // where its line starts
  };
  int depth = 0;                            // brackets opened less brackets closed
  std::uint32_t lines = 0;                  // line feeds
  std::array<Comma, json_max_depth> commas; // the first comma at each depth 0, -1, ... below the start
};

// Follows strings (with their escapes), brackets and line feeds through text[begin, end).
void scan_chunk(std::string_view text, std::size_t begin, std::size_t end, ChunkScan &out) {
  static const auto marks = [] {
    std::array<bool, 256> m{};
    for (unsigned char c : std::string_view("\n\"[]{},"))
      m[c] = true;
    return m;
  }();
  const char *s = text.data();
  int depth = 0;
  std::uint32_t lines = 0;
  std::size_t line_start = begin;
  for (std::size_t i = begin;; ++i) {
    while (i < end && !marks[static_cast<unsigned char>(s[i])])
      ++i;
    if (i >= end)
      break;
    switch (s[i]) {
    case '\n':
      ++lines;
      line_start = i + 1;
      break;
    case '"': {
      // The closing quote is the first one after an even run of backslashes.
      const char *open = s + i;
      const char *q = open + 1;
      for (;;) {
        q = static_cast<const char *>(std::memchr(q, '"', static_cast<std::size_t>(s + text.size() - q)));
        if (!q) {
          i = end;
          break;
        }
        const char *b = q;
        while (b - 1 > open && b[-1] == '\\')
          --b;
        if ((q - b) % 2 == 0)
          break;
        ++q;
      }
      if (q)
        i = static_cast<std::size_t>(q - s);
      break;
    }
    case '[':
    case '{':
      ++depth;
      break;
    case ']':
    case '}':
      --depth;
      break;
    default: // ','
      if (depth <= 0 && -depth < json_max_depth) {
        auto &c = out.commas[static_cast<std::size_t>(-depth)];
        if (c.offset == std::string_view::npos)
          c = ChunkScan::Comma{i, lines, line_start};
      }
      break;
    }
    if (i >= end)
      break;
  }
  out.depth = depth;
  out.lines = lines;
}

// Commas between elements of a top-level array, about one for each even share of the text, at most
// `slices - 1` of them. The text is read in stretches on threads, each from the start of a line; what a
// stretch holds is known once the depth at its start is. Only valid JSON gives exact results, which is
// all that is needed: a cut in a damaged text makes a slice fail. Empty when the text is no array or has
// no lines to cut at.
std::vector<LineMark> cut_top_array(std::string_view text, unsigned slices, unsigned threads) {
  std::vector<LineMark> cuts;
  const std::size_t n = text.size();
  std::size_t first = 0;
  while (first < n && is_ws(text[first]))
    ++first;
  if (first == n || text[first] != '[')
    return cuts;
  std::vector<std::size_t> starts{0};
  for (unsigned k = 1; k < slices; ++k) {
    const void *nl = std::memchr(text.data() + n / slices * k, '\n', n - n / slices * k);
    if (!nl)
      break;
    const auto at = static_cast<std::size_t>(static_cast<const char *>(nl) - text.data()) + 1;
    if (at > starts.back() && at < n)
      starts.push_back(at);
  }
  if (starts.size() < 2)
    return cuts;
  std::vector<ChunkScan> chunks(starts.size());
  run_pool(starts.size(), threads, [&](std::size_t k) {
    scan_chunk(text, starts[k], k + 1 < starts.size() ? starts[k + 1] : n, chunks[k]);
  });
  int depth = chunks[0].depth;
  std::uint32_t lines = chunks[0].lines;
  for (std::size_t k = 1; k < chunks.size(); ++k) {
    const int want = 1 - depth; // a comma of the top-level array, seen from the stretch's start
    if (depth >= 1 && -want < json_max_depth) {
      const auto &c = chunks[k].commas[static_cast<std::size_t>(-want)];
      if (c.offset != std::string_view::npos)
        cuts.push_back(LineMark{c.offset, 1 + lines + c.lines, c.line_start});
    }
    depth += chunks[k].depth;
    lines += chunks[k].lines;
  }
  return cuts;
}

using ElementSink = std::function<void(unsigned slice, JsonValue &element)>;

// Parses the slices between the cuts at once, each as an array of its own with the document's positions, and
// joins their elements, or hands them to the sink. Nothing when a slice fails or comes out empty.
std::optional<JsonValue> parse_slices(std::string_view text, const std::vector<LineMark> &cuts,
                                      unsigned threads, const ElementSink *sink = nullptr) {
  const std::size_t count = cuts.size() + 1;
  std::vector<std::optional<JsonValue>> roots(count);
  std::atomic<bool> failed{false};
  auto work = [&](std::size_t k) {
    ReadState read;
    LineMark from;
    read.next = text.data();
    if (k > 0) {
      from = cuts[k - 1];
      read.next = text.data() + from.offset;
      read.open = read.next;
    }
    read.end = text.data() + text.size();
    if (k + 1 < count) {
      read.close = text.data() + cuts[k].offset;
      read.end = read.close + 1;
    }
    try {
      std::function<void(JsonValue &)> each;
      if (sink)
        each = [sink, k](JsonValue &element) { (*sink)(static_cast<unsigned>(k), element); };
      std::size_t streamed = 0;
      auto tree = run_parser(text, read, from, sink ? &each : nullptr, &streamed);
      if (tree && tree->kind == JsonKind::Array && (tree->items.size() + streamed) > 0)
        roots[k] = std::move(*tree);
    } catch (const std::exception &) {
      // Left empty: the whole text is parsed again.
    }
    if (!roots[k])
      failed = true;
  };
  run_pool(count, threads, work, &failed);
  std::size_t total = 0;
  for (const auto &root : roots) {
    if (!root)
      return std::nullopt;
    total += root->items.size();
  }
  JsonValue joined = std::move(*roots[0]);
  joined.items.reserve(total);
  for (std::size_t k = 1; k < count; ++k)
    std::move(roots[k]->items.begin(), roots[k]->items.end(), std::back_inserter(joined.items));
  joined.end = roots.back()->end;
  return joined;
}

// How many threads may parse a text.
unsigned thread_count(std::string_view text, const JsonParseOptions &options) {
  unsigned threads = options.max_threads;
  if (threads == 0)
    threads = std::max(1u, std::thread::hardware_concurrency());
  threads = std::min(threads, json_max_parse_threads);
  return text.size() >= options.parallel_min_bytes ? threads : 1;
}

} // namespace

Result<JsonValue> parse_json(std::string_view text) {
  return parse_json(text, JsonParseOptions{});
}

Result<JsonValue> parse_json(std::string_view text, const JsonParseOptions &options, JsonParseInfo *info) {
  if (info)
    *info = JsonParseInfo{};
  // nlohmann skips a byte-order mark by itself; a document here must not start with one.
  if (text.starts_with("\xEF\xBB\xBF"))
    return fail(json_error("expected value", JsonPos{1, 1}));
  const unsigned threads = thread_count(text, options);
  if (threads > 1) {
    auto cuts = cut_top_array(text, threads * json_slices_per_thread, threads);
    if (!cuts.empty()) {
      if (info)
        info->slices = static_cast<unsigned>(cuts.size() + 1);
      if (auto tree = parse_slices(text, cuts, threads))
        return std::move(*tree);
      if (info)
        info->fell_back = true;
    }
  }
  ReadState read;
  read.next = text.data();
  read.end = text.data() + text.size();
  return run_parser(text, read, LineMark{});
}

bool stream_json_array(std::string_view text, const JsonParseOptions &options, const ElementSink &sink,
                       JsonParseInfo *info) {
  if (info)
    *info = JsonParseInfo{};
  if (text.starts_with("\xEF\xBB\xBF"))
    return false;
  const unsigned threads = thread_count(text, options);
  if (threads > 1) {
    auto cuts = cut_top_array(text, threads * json_slices_per_thread, threads);
    if (!cuts.empty()) {
      if (info)
        info->slices = static_cast<unsigned>(cuts.size() + 1);
      if (parse_slices(text, cuts, threads, &sink))
        return true;
      if (info)
        info->fell_back = true;
      return false;
    }
  }
  ReadState read;
  read.next = text.data();
  read.end = text.data() + text.size();
  std::function<void(JsonValue &)> each = [&sink](JsonValue &element) { sink(0, element); };
  auto tree = run_parser(text, read, LineMark{}, &each);
  return tree && tree->kind == JsonKind::Array;
}

// ---- Errors ----

Error json_error(std::string_view message, JsonPos pos) {
  std::string m(message);
  m += " at line " + std::to_string(pos.line) + " column " + std::to_string(pos.column);
  return Error(std::move(m), ErrorKind::Parse);
}

namespace {
std::string float_text(double f) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
  std::string s = r.ec == std::errc() ? std::string(buf, r.ptr) : std::to_string(f);
  if (s.find('.') == std::string::npos && std::isfinite(f))
    s += ".0";
  return s;
}

std::string quote_text(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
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
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        char buf[12];
        std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
        out += buf;
      } else {
        out += c;
      }
    }
  }
  out += '"';
  return out;
}

} // namespace

std::string json_unexpected(const JsonValue &v) {
  switch (v.kind) {
  case JsonKind::Null:
    return "null";
  case JsonKind::Bool:
    return v.boolean ? "boolean `true`" : "boolean `false`";
  case JsonKind::Unsigned:
    return "integer `" + std::to_string(v.unsigned_value) + "`";
  case JsonKind::Signed:
    return "integer `" + std::to_string(v.signed_value) + "`";
  case JsonKind::Float:
    return "floating point `" + float_text(v.float_value) + "`";
  case JsonKind::String:
    return "string " + quote_text(v.text);
  case JsonKind::Array:
    return "sequence";
  case JsonKind::Object:
    return "map";
  }
  return "value";
}

Error json_invalid_type(const JsonValue &value, std::string_view expected) {
  // A container is refused at its opening bracket, before it is read.
  bool container = value.kind == JsonKind::Array || value.kind == JsonKind::Object;
  return json_error("invalid type: " + json_unexpected(value) + ", expected " + std::string(expected),
                    container ? json_before(value.start) : value.end);
}

Error json_invalid_value(std::string_view found, std::string_view expected, JsonPos pos) {
  return json_error("invalid value: " + std::string(found) + ", expected " + std::string(expected), pos);
}

Error json_invalid_length(std::size_t length, std::string_view expected, JsonPos pos) {
  return json_error("invalid length " + std::to_string(length) + ", expected " + std::string(expected), pos);
}

Error json_unknown_variant(std::string_view word, const std::string_view *words, std::size_t count,
                           JsonPos pos) {
  std::string m = "unknown variant `" + std::string(word) + "`, expected ";
  if (count == 0)
    m += "nothing";
  else
    m += count == 1 ? "" : "one of ";
  for (std::size_t i = 0; i < count; ++i) {
    if (i)
      m += ", ";
    m += "`" + std::string(words[i]) + "`";
  }
  return json_error(m, pos);
}

} // namespace yorv::engine
