/*
 * Turns request bodies into the structs the API acts on, and checks links, torrent paths,
 * arguments and text. A body streams through a JSON reader into TreeBuilder, which keeps what the
 * TreeShape names and passes the elements of the record's one list to a sink as they complete.
 * read_record then walks the small tree and takes over the collected list, so the parse must have
 * finished first. A refusal at either stage fails the whole body. The remembered browser
 * hand-backs are process-wide state behind one mutex.
 */
#include "api_request.h"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>

#include "text_util.h"
#include "utf8_text.h"
#include "version.h"
#include "web_url.h"

namespace yorv::app {
namespace {

using engine::ascii_lower;
using engine::is_unicode_space;
using engine::next_code_point;
using engine::trim_unicode_space;

using engine::ErrorKind;
using engine::fail;

// Node and Member contain each other. std::vector accepts the incomplete Member inside Node, while
// Member holds a complete Node, so the order of these definitions matters.
struct Member;

// A parsed JSON value. Containers deeper than the builder's limit are kept as Opaque: their
// content was checked for well-formedness but is not needed by any reader.
struct Node {
  enum class Kind { Null, Bool, Number, String, Array, Object, Opaque };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Node> items;
  std::size_t skipped_items = 0; // elements past the array's cap: counted, not kept
  bool streamed = false;         // the record's list: its elements went to the reader one by one
  std::vector<Member> members;   // an object's members, in the order sent

  // Elements sent, not elements kept: with a cap of 2, ["a","b","c"] leaves two items but counts
  // 3, so a reader can refuse the surplus. A streamed list counts 0.
  std::size_t item_count() const { return items.size() + skipped_items; }
};

struct Member {
  std::string key;
  Node value;
};

// What a reader needs of a body, so that nothing else is kept: the member names it reads (others
// are skipped whole), and per depth how many elements of an array it can use (0: any number).
struct TreeShape {
  // Not tied to a depth: element keys such as "text" stand beside the record's own. One found at
  // the wrong depth is kept and then passed over by read_record, unless it is an array directly in
  // the record, which open() refuses.
  std::vector<std::string_view> keys;
  // The streamed list is index 1 and its elements index 2, so {9, 0, 2} means nine positional
  // values, any number of headers and two strings per header.
  std::vector<std::size_t> item_caps; // index 0 for arrays at depth 1
  // The record's one list (its key, and its place in the positional form). Each element is handed
  // to the reader's sink as soon as it is complete and is not kept in the tree; any other array
  // directly inside the record is a value of the wrong kind.
  std::string_view list_key;
  // Counted from 0; it must equal the list's index in the fields given to read_record.
  std::size_t list_position = 0;
};
using ElementSink = std::function<bool(const Node &)>;

// Handler for the JSON reader's events; a callback that returns false ends the parse. depth_
// counts the open containers including dropped ones, opaque_ those from a dropped one inward, and
// stack_ holds the ones being filled.
class TreeBuilder {
public:
  // build_depth: containers nested deeper are not built. fail_depth: more levels fail (0: no limit).
  TreeBuilder(std::size_t build_depth, std::size_t fail_depth, const TreeShape &shape, ElementSink sink)
      : build_depth_(build_depth), fail_depth_(fail_depth), shape_(shape), sink_(std::move(sink)) {}

  Node root;
  std::string error;

  bool null() { return add(Node{}); }
  bool boolean(bool v) {
    Node n;
    n.kind = Node::Kind::Bool;
    n.boolean = v;
    return add(std::move(n));
  }
  // A double is exact for integers up to 2^53; beyond that 9007199254740993 is read as
  // 9007199254740992. The one number a reader uses is a cookie's expirationDate.
  bool number_integer(std::int64_t v) { return add_number(static_cast<double>(v)); }
  bool number_unsigned(std::uint64_t v) { return add_number(static_cast<double>(v)); }
  bool number_float(double v, const std::string &) { return add_number(v); }
  // The reader passes its text by reference so that it can be moved out rather than copied.
  bool string(std::string &v) {
    Node n;
    n.kind = Node::Kind::String;
    n.text = std::move(v);
    return add(std::move(n));
  }
  // JSON text has no binary values, but the reader's interface asks for this callback.
  bool binary(nlohmann::json::binary_t &) { return add(Node{}); }
  bool start_object(std::size_t) { return open(Node::Kind::Object); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Node::Kind::Array); }
  bool end_array() { return close(); }
  bool key(std::string &k) {
    // Inside a dropped container skip_value_ must stay untouched: nothing there clears it, so a
    // nested unknown key would make a later, wanted value disappear.
    if (opaque_ > 0)
      return true;
    if (std::find(shape_.keys.begin(), shape_.keys.end(), k) == shape_.keys.end())
      skip_value_ = true; // a member no reader looks at
    else
      pending_key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string &, const nlohmann::json::exception &ex) {
    error = ex.what();
    return false;
  }

private:
  bool add_number(double v) {
    Node n;
    n.kind = Node::Kind::Number;
    n.number = v;
    return add(std::move(n));
  }

  // The pointer is good until the same container gains another value, because its vector may then
  // move its elements.
  Node *add_slot() {
    if (stack_.empty()) {
      have_root_ = true;
      return &root;
    }
    Node *top = stack_.back();
    if (top->kind == Node::Kind::Array) {
      top->items.emplace_back();
      return &top->items.back();
    }
    top->members.push_back({std::move(pending_key_), Node{}});
    return &top->members.back().value;
  }

  // Whether the next value is not kept: a skipped member, or an array element past its cap.
  bool skip_next() {
    // The flag is cleared on reading and the surplus is counted below, so this must run exactly
    // once per value, and not for values inside a dropped container.
    if (skip_value_) {
      skip_value_ = false;
      return true;
    }
    if (stack_.empty() || stack_.back()->kind != Node::Kind::Array)
      return false;
    Node *top = stack_.back();
    const std::size_t level = stack_.size() - 1;
    const std::size_t cap = level < shape_.item_caps.size() ? shape_.item_caps[level] : 0;
    if (cap == 0 || top->items.size() < cap)
      return false;
    ++top->skipped_items;
    return true;
  }

  // With the record and its list alone on the stack, the next value is a list element. While a
  // container element is open the size is 3, and its contents are stored in the usual way.
  bool in_list() const { return streaming_ && stack_.size() == 2; }

  bool hand_over(const Node &element) {
    // One refused element ends the parse, so a single malformed link or cookie refuses the whole
    // body.
    if (sink_(element))
      return true;
    error = "unusable list element";
    return false;
  }

  bool add(Node n) {
    if (opaque_ > 0 || skip_next())
      return true;
    // A scalar element goes straight to the sink; the list's node in the tree stays empty.
    if (in_list())
      return hand_over(n);
    *add_slot() = std::move(n);
    return true;
  }

  bool open(Node::Kind kind) {
    ++depth_;
    // Tested before dropped content is set aside, so nesting inside a skipped member counts
    // towards the limit as well.
    if (fail_depth_ != 0 && depth_ > fail_depth_) {
      error = "nesting too deep";
      return false;
    }
    if (opaque_ > 0) {
      ++opaque_;
      return true;
    }
    if (skip_next()) {
      // Building resumes when this is back at 0: for a skipped {"a":[1]} it goes 1, 2, 1, 0.
      opaque_ = 1;
      return true;
    }
    Node *slot = nullptr;
    if (in_list()) {
      // One node is reused for the container elements in turn, so it must be emptied before the
      // next is read into it.
      element_ = Node{};
      slot = &element_;
    } else if (sink_ && stack_.size() == 1 && kind == Node::Kind::Array) {
      // In the positional form, the count of values before this one is its index: in an add body
      // an array is accepted after exactly six values, as headers.
      const Node &record = *stack_.back();
      const bool is_list = record.kind == Node::Kind::Object ? pending_key_ == shape_.list_key
                                                             : record.item_count() == shape_.list_position;
      if (!is_list) {
        error = "an array where the record holds none";
        return false;
      }
      // The list keeps a node although its elements do not, so that later positions still count
      // right and read_record sees that the list was given.
      slot = add_slot();
      slot->kind = kind;
      slot->streamed = true;
      stack_.push_back(slot);
      streaming_ = true;
      return true;
    } else {
      slot = add_slot();
    }
    // The slot is already in place, so the reader meets a kind it refuses rather than a missing
    // value. In the header ["A",["b"]] the inner array is at depth 4, becomes Opaque, and
    // read_header_pair returns false.
    if (depth_ > build_depth_) {
      slot->kind = Node::Kind::Opaque;
      opaque_ = 1;
      return true;
    }
    slot->kind = kind;
    stack_.push_back(slot);
    return true;
  }

  bool close() {
    --depth_;
    if (opaque_ > 0) {
      --opaque_;
      return true;
    }
    const Node *closed = stack_.back();
    stack_.pop_back();
    // The address tells a finished list element from other containers; it is handed over now,
    // before the next element overwrites it.
    if (closed == &element_)
      return hand_over(element_);
    // Only the record is left open, so the list itself has just ended.
    if (streaming_ && stack_.size() == 1)
      streaming_ = false;
    return true;
  }

  std::size_t build_depth_;
  std::size_t fail_depth_;
  // Held by reference, so the shape must outlive the builder; the parse functions below keep
  // theirs static.
  const TreeShape &shape_;
  ElementSink sink_;
  bool streaming_ = false;
  Node element_; // the list element being read
  bool skip_value_ = false;
  std::size_t depth_ = 0;
  std::size_t opaque_ = 0;
  bool have_root_ = false;
  std::string pending_key_;
  // These pointers into parent vectors stay valid because a container gains values only while it
  // is on top, never while a child of it is open.
  std::vector<Node *> stack_;
};

Result<Node> parse_tree(std::string_view body, std::size_t build_depth, std::size_t fail_depth,
                        const TreeShape &shape, ElementSink sink = nullptr) {
  // The JSON reader would skip a byte order mark; it is not white space here.
  if (body.size() >= 3 && static_cast<unsigned char>(body[0]) == 0xEF &&
      static_cast<unsigned char>(body[1]) == 0xBB && static_cast<unsigned char>(body[2]) == 0xBF)
    return fail("not JSON: byte order mark", ErrorKind::Parse);
  TreeBuilder builder(build_depth, fail_depth, shape, std::move(sink));
  bool ok = false;
  // Syntax errors arrive as false through parse_error; the catch turns exceptions thrown while
  // building, such as a failed allocation, into the same kind of failure.
  try {
    // The final argument makes text after the first value an error, so {"path":"x"} y is refused.
    ok = nlohmann::json::sax_parse(body.begin(), body.end(), &builder, nlohmann::json::input_format_t::json,
                                   true);
  } catch (const std::exception &ex) {
    return fail(std::string("not JSON: ") + ex.what(), ErrorKind::Parse);
  }
  if (!ok)
    return fail("not JSON: " + builder.error, ErrorKind::Parse);
  return std::move(builder.root);
}

// One member of a record: its key, whether it must be given, and how its value is read.
struct Field {
  std::string_view key;
  bool required;
  // Returns false for a value of the wrong kind. It writes through references into the record
  // being filled, so the fields must not outlive that record.
  std::function<bool(const Node &)> read;
};

// Fills a record from an object or from an array of values in the order of fields, which makes
// that order part of the accepted format. A failure can leave the target partly filled, so callers
// must discard it.
engine::Status read_record(const Node &node, std::vector<Field> &fields) {
  std::vector<bool> seen(fields.size(), false);
  if (node.kind == Node::Kind::Object) {
    for (const auto &[k, v] : node.members) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key != k)
          continue;
        // A repeated key is refused rather than letting the first or last one win.
        if (seen[i])
          return fail("repeated key " + k, ErrorKind::Parse);
        seen[i] = true;
        if (!fields[i].read(v))
          return fail("wrong kind of value for " + k, ErrorKind::Parse);
        break;
      }
    }
  } else if (node.kind == Node::Kind::Array) {
    // This bound also keeps the index into fields valid in the loop below.
    if (node.item_count() > fields.size())
      return fail("too many values", ErrorKind::Parse);
    // The array may stop early: ["u"] for an add body reads url and leaves the other eight unseen,
    // which is accepted because none of them is required.
    for (std::size_t i = 0; i < node.items.size(); ++i) {
      seen[i] = true;
      if (!fields[i].read(node.items[i]))
        return fail("wrong kind of value for " + std::string(fields[i].key), ErrorKind::Parse);
    }
  } else {
    return fail("a record was expected", ErrorKind::Parse);
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && fields[i].required)
      return fail("missing key " + std::string(fields[i].key), ErrorKind::Parse);
  }
  return {};
}

// Null is refused here, so a field read this way may be left out if optional but not sent as null.
auto text_into(std::string &out) {
  return [&out](const Node &n) {
    if (n.kind != Node::Kind::String)
      return false;
    out = n.text;
    return true;
  };
}

// Null gives the same result as leaving the member out, while an empty string counts as a given
// value.
auto optional_text_into(std::optional<std::string> &out) {
  return [&out](const Node &n) {
    if (n.kind == Node::Kind::Null) {
      out.reset();
      return true;
    }
    if (n.kind != Node::Kind::String)
      return false;
    out = n.text;
    return true;
  };
}

// Goes through read_record, so a link may be {"url":"u","text":"t"} or ["u","t"].
bool read_page_link(const Node &n, PageLink &link) {
  std::vector<Field> fields = {{"url", true, text_into(link.url)}, {"text", false, text_into(link.text)}};
  return read_record(n, fields).has_value();
}

bool read_cookie(const Node &n, BrowserCookie &c) {
  std::vector<Field> fields = {
      {"domain", true, text_into(c.domain)},
      {"name", true, text_into(c.name)},
      {"value", true, text_into(c.value)},
      {"path", false, text_into(c.path)},
      {"secure", false,
       [&c](const Node &v) {
         if (v.kind != Node::Kind::Bool)
           return false;
         c.secure = v.boolean;
         return true;
       }},
      {"expirationDate", false,
       [&c](const Node &v) {
         if (v.kind == Node::Kind::Null) {
           c.expiration_date.reset();
           return true;
         }
         if (v.kind != Node::Kind::Number)
           return false;
         c.expiration_date = v.number;
         return true;
       }},
  };
  return read_record(n, fields).has_value();
}

// The record's list, whose elements the sink collected while the body was read.
template <class T> auto collected_into(T &out, T &collected) {
  // The node only proves that a list was sent; its content comes from collected. Null is refused,
  // so even an optional list must be left out rather than sent as null.
  return [&out, &collected](const Node &n) {
    if (n.kind != Node::Kind::Array)
      return false;
    out = std::move(collected);
    return true;
  };
}

// Each element is read into a fresh value and stored only when the reader accepts it. The sink
// refers to collected, which must stay alive until the parse ends.
template <class T, class F> ElementSink collect_into(std::vector<T> &collected, F read_one) {
  return [&collected, read_one](const Node &n) {
    T value;
    if (!read_one(n, value))
      return false;
    collected.push_back(std::move(value));
    return true;
  };
}

bool read_text(const Node &n, std::string &out) {
  if (n.kind != Node::Kind::String)
    return false;
  out = n.text;
  return true;
}

bool read_header_pair(const Node &n, std::pair<std::string, std::string> &out) {
  // The count comes first because it makes both indexes valid; a third value is past the cap but
  // still counted, so it is refused.
  if (n.kind != Node::Kind::Array || n.item_count() != 2 || n.items[0].kind != Node::Kind::String ||
      n.items[1].kind != Node::Kind::String)
    return false;
  out = {n.items[0].text, n.items[1].text};
  return true;
}

// Records nest at most three levels of their own (record, list, element).
constexpr std::size_t kRecordDepth = 3;
// Used for the torrent body, where 127 open levels are accepted and a 128th fails the parse.
constexpr std::size_t kGenericDepthLimit = 127;

// The program's copy of the browser extension's manifest; only "version" is read.
constexpr std::string_view kExtensionManifest = R"({
  "manifest_version": 3,
  "name": "Yorv Download",
  "version": "1.1.0",
  "description": "Hands downloads, links and videos from the browser to Yorv Download.",
  "permissions": ["downloads", "contextMenus", "cookies", "storage", "tabs", "webRequest"],
  "host_permissions": ["<all_urls>"],
  "background": { "service_worker": "background.js" },
  "action": { "default_popup": "popup.html", "default_title": "Yorv Download" },
  "icons": { "16": "icons/16.png", "48": "icons/48.png", "128": "icons/128.png" },
  "content_scripts": [
    { "matches": ["<all_urls>"], "js": ["content.js"], "run_at": "document_idle", "all_frames": true }
  ]
})";

struct Handback {
  std::string url;
  HandbackClock::time_point handed_at;
};

// Taken by the public hand-back functions; purge_handbacks takes no lock itself and needs its
// caller to hold it.
std::mutex g_handback_mutex;
// In the order remembered. The same address may stand here more than once, and each entry answers
// one query.
std::deque<Handback> g_handbacks;

void purge_handbacks(HandbackClock::time_point now) {
  std::erase_if(g_handbacks, [now](const Handback &h) {
    // An entry stamped later than now is kept, as its age would be negative.
    if (now < h.handed_at)
      return false;
    // The age is cut to whole seconds, so an entry 299.9 seconds old stays and one of 300 seconds
    // goes.
    return std::chrono::duration_cast<std::chrono::seconds>(now - h.handed_at).count() > 299;
  });
}

} // namespace

Result<AddRequest> parse_add_body(std::string_view body) {
  // The 6 is the index of headers in the positional form and must move with its place in fields
  // below.
  static const TreeShape shape{{"url", "referrer", "cookies", "userAgent", "fileName", "audioUrl", "headers",
                                "sourcePage", "sourceKey"},
                               {9, 0, 2},
                               "headers",
                               6};
  std::vector<std::pair<std::string, std::string>> pairs;
  auto tree = parse_tree(body, kRecordDepth, 0, shape, collect_into(pairs, read_header_pair));
  if (!tree)
    return fail(tree.error());
  AddRequest r;
  std::vector<Field> fields = {
      {"url", true, text_into(r.url)},
      {"referrer", false, optional_text_into(r.referrer)},
      {"cookies", false, optional_text_into(r.cookies)},
      {"userAgent", false, optional_text_into(r.user_agent)},
      {"fileName", false, optional_text_into(r.file_name)},
      {"audioUrl", false, optional_text_into(r.audio_url)},
      {"headers", false,
       [&](const Node &n) {
         // An explicit null means no headers, whereas an empty array gives a header list that is
         // present but empty.
         if (n.kind == Node::Kind::Null) {
           r.headers.reset();
           return true;
         }
         if (n.kind != Node::Kind::Array)
           return false;
         r.headers = std::move(pairs);
         return true;
       }},
      {"sourcePage", false, optional_text_into(r.source_page)},
      {"sourceKey", false, optional_text_into(r.source_key)},
  };
  if (auto st = read_record(*tree, fields); !st)
    return fail(st.error());
  return r;
}

Result<LinksRequest> parse_links_body(std::string_view body) {
  // "url" and "text" belong to the link elements; without them here those members would be skipped
  // and each link sent as an object would fail for want of its url.
  static const TreeShape shape{
      {"page", "links", "cookies", "userAgent", "url", "text"}, {4, 0, 2}, "links", 1};
  std::vector<PageLink> links;
  auto tree = parse_tree(body, kRecordDepth, 0, shape, collect_into(links, read_page_link));
  if (!tree)
    return fail(tree.error());
  LinksRequest r;
  std::vector<Field> fields = {
      {"page", false, text_into(r.page)},
      {"links", true, collected_into(r.links, links)},
      {"cookies", false, optional_text_into(r.cookies)},
      {"userAgent", false, optional_text_into(r.user_agent)},
  };
  if (auto st = read_record(*tree, fields); !st)
    return fail(st.error());
  return r;
}

Result<ResolveRequest> parse_resolve_body(std::string_view body) {
  // The 6 lets a cookie be sent as an array of its six values, in the order of the fields in
  // read_cookie.
  static const TreeShape shape{
      {"url", "cookieList", "domain", "name", "value", "path", "secure", "expirationDate"},
      {2, 0, 6},
      "cookieList",
      1};
  std::vector<BrowserCookie> cookies;
  auto tree = parse_tree(body, kRecordDepth, 0, shape, collect_into(cookies, read_cookie));
  if (!tree)
    return fail(tree.error());
  ResolveRequest r;
  std::vector<Field> fields = {
      {"url", true, text_into(r.url)},
      {"cookieList", false, collected_into(r.cookie_list, cookies)},
  };
  if (auto st = read_record(*tree, fields); !st)
    return fail(st.error());
  return r;
}

Result<BrowserQuery> parse_browser_body(std::string_view body) {
  // The elements are plain strings; an object or array among them is refused by read_text.
  static const TreeShape shape{{"urls"}, {1, 0, 1}, "urls", 0};
  std::vector<std::string> urls;
  auto tree = parse_tree(body, kRecordDepth, 0, shape, collect_into(urls, read_text));
  if (!tree)
    return fail(tree.error());
  BrowserQuery r;
  std::vector<Field> fields = {{"urls", true, collected_into(r.urls, urls)}};
  if (auto st = read_record(*tree, fields); !st)
    return fail(st.error());
  return r;
}

std::optional<std::string> parse_open_torrent_body(std::string_view body) {
  // Only the top object's members are needed; everything below is checked, not kept.
  static const TreeShape shape{{"path"}, {1}, {}, 0};
  // With a build depth of 1, an object or array given for "path" becomes Opaque and so counts as
  // no path. The positional form is not accepted here.
  auto tree = parse_tree(body, 1, kGenericDepthLimit, shape);
  if (!tree || tree->kind != Node::Kind::Object)
    return std::nullopt;
  std::optional<std::string> path;
  for (const auto &[k, v] : tree->members) {
    // The last "path" decides: {"path":"/a","path":5} gives no path.
    if (k == "path")
      path = v.kind == Node::Kind::String ? std::optional<std::string>(v.text) : std::nullopt;
  }
  return path;
}

namespace {

// A link's text without the white space and double quotes around it.
std::string_view link_core(std::string_view text) {
  // White space goes first, then the quotes, so white space inside the quotes stays part of the
  // link. The result is a view into the caller's text.
  std::string_view t = trim_unicode_space(text);
  while (!t.empty() && t.front() == '"')
    t.remove_prefix(1);
  while (!t.empty() && t.back() == '"')
    t.remove_suffix(1);
  return t;
}

bool web_scheme(const std::string &lower) {
  return lower.starts_with("http://") || lower.starts_with("https://");
}

} // namespace

// Looks at the scheme alone, in any letter case; the rest of the address is not parsed here,
// unlike in read_download_link.
bool is_download_link(std::string_view text) {
  const std::string lower = ascii_lower(link_core(text));
  return web_scheme(lower) || lower.starts_with("magnet:");
}

std::optional<std::string> read_download_link(std::string_view text) {
  const std::string_view t = link_core(text);
  const std::string lower = ascii_lower(t);
  // A magnet link is returned just as it was received, without going through the web address
  // parser.
  if (lower.starts_with("magnet:"))
    return std::string(text);
  if (!web_scheme(lower))
    return std::nullopt;
  auto url = engine::parse_web_url(t);
  if (!url)
    return std::nullopt;
  // The address as the parser writes it, which can differ from the text sent.
  return url->href();
}

bool is_torrent_path(const std::string &path) {
  // Relative paths are refused, so the answer does not depend on the working directory.
  if (path.empty() || path.front() != '/')
    return false;
  const auto slash = path.find_last_of('/');
  const std::string name = path.substr(slash + 1);
  if (name.empty() || name == "..")
    return false;
  const auto dot = name.find_last_of('.');
  // The name needs something before its last dot: "/d/.torrent" is refused, while "/d/a.TORRENT"
  // passes.
  if (dot == std::string::npos || dot == 0 || ascii_lower(name.substr(dot + 1)) != "torrent")
    return false;
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file passes, while a directory or a device
  // does not.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  return st.st_size >= 1 && st.st_size <= 32 * 1024 * 1024;
}

std::optional<std::string> first_item_argument(std::span<const std::string> args) {
  // Starts at 1 to pass over the program's own name.
  for (std::size_t i = 1; i < args.size(); ++i) {
    // Only a double dash marks an option, so an argument such as "-x" is returned as the item.
    if (!args[i].starts_with("--"))
      return args[i];
  }
  return std::nullopt;
}

bool has_background_flag(std::span<const std::string> args) {
  for (const auto &a : args) {
    if (a == "--background")
      return true;
  }
  return false;
}

// n counts code points, not bytes, so a character is not cut in half: "héllo" with n = 2 gives
// "hé", which is 3 bytes.
std::string truncate_text(std::string_view text, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < text.size() && count < n) {
    next_code_point(text, i);
    ++count;
  }
  return std::string(text.substr(0, i));
}

// Runs of white space, also at the ends, give no empty pieces: " a  b " becomes "a" and "b".
std::vector<std::string> split_white_space(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    if (is_unicode_space(next_code_point(text, i))) {
      if (!current.empty())
        out.push_back(std::move(current));
      // A moved-from string has no specified content, so it must be cleared before it is filled
      // again.
      current.clear();
    } else {
      current.append(text.substr(start, i - start));
    }
  }
  if (!current.empty())
    out.push_back(std::move(current));
  return out;
}

// Gives an empty string when the manifest cannot be parsed or has no text under "version"; no
// exception from the parser reaches the caller.
std::string read_extension_manifest() {
  try {
    const auto j = nlohmann::json::parse(kExtensionManifest);
    if (j.is_object()) {
      const auto it = j.find("version");
      if (it != j.end() && it->is_string())
        return it->get<std::string>();
    }
  } catch (const std::exception &) {
  }
  return {};
}

// Both versions are placed in the JSON unescaped, so neither may contain a quote or a backslash.
std::string ping_reply() {
  return std::string(R"({"app":"OxelDownload","version":")") + engine::app_version + R"(","ext":")" +
         read_extension_manifest() + R"("})";
}

void remember_browser_handback(const std::string &url, HandbackClock::time_point now) {
  // The scheme is compared as written, so other schemes and upper-case ones are not remembered.
  if (!url.starts_with("http://") && !url.starts_with("https://"))
    return;
  std::lock_guard lock(g_handback_mutex);
  purge_handbacks(now);
  g_handbacks.push_back({url, now});
}

// Asks whether one of the query's addresses was remembered lately, and uses up the match. An
// address remembered once answers true once and then false; addresses are compared exactly.
bool browser_handback_check(const BrowserQuery &query, HandbackClock::time_point now) {
  std::lock_guard lock(g_handback_mutex);
  purge_handbacks(now);
  for (auto it = g_handbacks.begin(); it != g_handbacks.end(); ++it) {
    for (const auto &u : query.urls) {
      if (it->url == u) {
        // Erasing invalidates the iterator, so the function returns at once. The outer loop runs
        // over the entries, so the oldest match is used up, whatever the order of the query.
        g_handbacks.erase(it);
        return true;
      }
    }
  }
  return false;
}

void clear_browser_handbacks() {
  std::lock_guard lock(g_handback_mutex);
  g_handbacks.clear();
}

} // namespace yorv::app
