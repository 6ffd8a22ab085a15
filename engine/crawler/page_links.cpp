#include "page_links.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "engine_patterns.h"
#include "link_join.h"
#include "page_scan.h"
#include "text_util.h"
#include "utf8_text.h"

namespace yorv::engine {
namespace {

// The collector's page, parsed on first use; null when it does not parse.
const LinkBase *parsed_page(PageLinkCollector &collector) {
  if (!collector.page_parsed) {
    collector.page_parsed = true;
    collector.parsed_page = std::make_shared<const LinkBase>(collector.page);
  }
  return collector.parsed_page->parsed() ? collector.parsed_page.get() : nullptr;
}

void replace_all(std::string &text, std::string_view from, std::string_view to) {
  if (text.find(from) == std::string::npos)
    return;
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  for (size_t at; (at = text.find(from, i)) != std::string::npos; i = at + from.size()) {
    out.append(text, i, at - i);
    out.append(to);
  }
  out.append(text, i, std::string::npos);
  text.swap(out);
}

// Pieces between runs of Unicode white space, joined with one space.
std::string collapse_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool gap = false;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    if (is_unicode_space(next_code_point(text, i))) {
      gap = !out.empty();
      continue;
    }
    if (gap)
      out.push_back(' ');
    gap = false;
    out.append(text.substr(start, i - start));
  }
  return out;
}

// The groups of the match at `pos` or after it, and where the match ends; false when there is none.
bool next_match(const RE2 &re, std::string_view text, size_t &pos, re2::StringPiece *groups, int count) {
  if (pos > text.size() ||
      !re.Match(re2::StringPiece(text.data(), text.size()), pos, text.size(), RE2::UNANCHORED, groups, count))
    return false;
  pos = static_cast<size_t>(groups[0].data() - text.data()) + groups[0].size();
  if (groups[0].empty()) { // the next search starts after the character at an empty match
    if (pos < text.size())
      next_code_point(text, pos);
    else
      ++pos;
  }
  return true;
}

std::string_view view(const re2::StringPiece &s) {
  return std::string_view(s.data(), s.size());
}

// Every tag replaced by one space.
std::string strip_tags(std::string_view inner) {
  if (inner.find('<') == std::string_view::npos)
    return std::string(inner);
  std::string out;
  out.reserve(inner.size());
  re2::StringPiece tag;
  size_t done = 0;
  for (size_t pos = 0; next_match(grabber_link_regexes().tag_stripper, inner, pos, &tag, 1);) {
    out.append(inner.substr(done, static_cast<size_t>(tag.data() - inner.data()) - done));
    out.push_back(' ');
    done = pos;
  }
  out.append(inner.substr(done));
  return out;
}

} // namespace

std::string decode_html_entities(std::string_view text) {
  static const std::pair<std::string_view, std::string_view> refs[] = {
      {"&amp;", "&"}, {"&#38;", "&"}, {"&quot;", "\""}, {"&#39;", "'"},
      {"&lt;", "<"},  {"&gt;", ">"},  {"&nbsp;", " "}};
  std::string out(text);
  if (out.find('&') == std::string::npos)
    return out;
  for (const auto &[ref, ch] : refs)
    replace_all(out, ref, ch);
  return out;
}

namespace {

// A link longer than this is dropped unread: servers refuse request lines a fraction of its length.
constexpr size_t longest_link = size_t(64) << 10;

// The absolute form of one raw address against the parsed page, or none when it gives no usable link.
std::optional<std::string> resolve_address(const LinkBase &page, std::string_view address) {
  if (address.size() > longest_link)
    return std::nullopt;
  const std::string_view trimmed = trim_unicode_space(address);
  std::string decoded;
  if (trimmed.find('&') != std::string_view::npos)
    decoded = decode_html_entities(trimmed);
  const std::string_view link = decoded.empty() ? trimmed : std::string_view(decoded);
  if (link.empty() || link.front() == '#')
    return std::nullopt;
  const std::string lower = ascii_lower(link.substr(0, 11));
  for (std::string_view scheme : {"javascript:", "mailto:", "data:", "tel:", "about:"})
    if (std::string_view(lower).starts_with(scheme))
      return std::nullopt;
  return page.join(link);
}

// One match of a page: its raw address and, for an anchor, its inner markup and then its text.
struct Candidate {
  std::string_view raw;
  std::string_view inner;
  bool anchor = false;
  std::string text;
  std::optional<std::string> address;
};

// Runs `fn(begin, end)` over [0, n) in up to `threads` slices at once, this thread taking the first and any
// slice whose thread could not be started.
void in_slices(size_t n, unsigned threads, const std::function<void(size_t, size_t)> &fn) {
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(n / 512 + 1)));
  const size_t per = (n + threads - 1) / threads;
  auto slice = [&fn, per, n](unsigned t) { fn(std::min(n, t * per), std::min(n, (t + 1) * per)); };
  std::vector<std::thread> helpers;
  std::vector<unsigned> here = {0};
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(slice, t);
    } catch (const std::system_error &) {
      here.push_back(t);
    }
  }
  for (unsigned t : here)
    slice(t);
  for (auto &h : helpers)
    h.join();
}

// Matches longer than this are taken apart with care: a whole match is found quickly, its groups at a cost
// that grows with its length.
constexpr size_t longest_match = longest_link + (size_t(4) << 10);

// The groups of an anchor found whole and longer than `longest_match`: false when the anchor's tag up to
// the end of its address is that long too, so that its link would be dropped. Otherwise its inner text
// runs from the end of the opening tag to the closing tag, and only the tag is taken apart.
bool anchor_parts(const GrabberLinkRegexes &rx, std::string_view text, PatternMatch &m) {
  const re2::StringPiece all(text.data(), text.size());
  const auto whole = [&] { return rx.anchors.Match(all, m.start, m.end, RE2::ANCHOR_BOTH, m.groups, 5); };
  re2::StringPiece address;
  if (!rx.anchor_address.Match(all, m.start, m.end, RE2::ANCHOR_START, &address, 1))
    return whole();
  const size_t value_end = m.start + address.size();
  if (value_end - m.start > longest_match)
    return false;
  const size_t tag_end = text.find('>', value_end);
  const size_t close = text.substr(0, m.end).rfind("</");
  if (tag_end == std::string_view::npos || close == std::string_view::npos || tag_end >= close)
    return whole();
  re2::StringPiece g[4];
  if (!rx.anchor_tag.Match(all, m.start, tag_end + 1, RE2::ANCHOR_BOTH, g, 4))
    return whole();
  const re2::StringPiece &value = g[1].data() ? g[1] : g[2].data() ? g[2] : g[3];
  const size_t end = static_cast<size_t>(value.data() - text.data()) + value.size() + (g[3].data() ? 0 : 1);
  if (end != value_end)
    return whole();
  std::copy(g, g + 4, m.groups);
  m.groups[4] = re2::StringPiece(text.data() + tag_end + 1, close - tag_end - 1);
  return true;
}

// Pages above this size have their matches found and resolved by several threads.
constexpr size_t shared_work_size = size_t(256) << 10;

} // namespace

void resolve_page_link(PageLinkCollector &collector, std::string_view address, std::string text) {
  const LinkBase *page = parsed_page(collector);
  if (!page)
    return;
  std::optional<std::string> out = resolve_address(*page, address);
  if (!out || !collector.seen.insert(*out).second)
    return;
  collector.links.emplace_back(std::move(*out), std::move(text));
}

std::vector<std::pair<std::string, std::string>> extract_page_links(std::string_view page_text,
                                                                    std::string_view base) {
  PageLinkCollector collector;
  collector.page = std::string(base);
  const LinkBase *page = parsed_page(collector);
  if (!page)
    return {};
  // A page that is not valid UTF-8 is searched as bytes, and only what is kept of it is repaired: a link
  // never costs more than its own length, however long the page's bad text is.
  const std::string_view text = page_text;
  const bool bytes = !valid_utf8(text);
  const GrabberLinkRegexes &rx = bytes ? grabber_link_regexes_bytes() : grabber_link_regexes();
  const unsigned threads =
      text.size() > shared_work_size ? std::clamp(std::thread::hardware_concurrency(), 1u, 4u) : 1u;

  // The two passes over the text, each cut into pieces scanned side by side on a big page.
  std::vector<Candidate> anchors, attributes;
  for (PatternMatch &m : successive_matches(rx.anchors, text, 5, threads, longest_match)) {
    if (m.whole_only && !anchor_parts(rx, text, m))
      continue;
    const re2::StringPiece *g = m.groups;
    const re2::StringPiece &raw = g[1].data() ? g[1] : g[2].data() ? g[2] : g[3];
    anchors.push_back(Candidate{raw.data() ? view(raw) : std::string_view(), view(g[4]), true, {}, {}});
  }
  // An attribute match is a name, "=" and a quoted value: the value is what lies between the first quote
  // and the match's last byte, so the matches are found whole only.
  for (const PatternMatch &m : successive_matches(rx.attribute_links, text, 1, threads)) {
    const std::string_view match = view(m.groups[0]);
    const size_t quote = match.find_first_of("\"'");
    if (match.size() <= longest_match && quote != std::string_view::npos)
      attributes.push_back(Candidate{match.substr(quote + 1, match.size() - quote - 2), {}, false, {}, {}});
  }

  // Anchors first. The same raw value always resolves the same way, and only its first resolution can
  // add a link: later ones are left out before any work is done on them.
  std::vector<Candidate> work;
  work.reserve(anchors.size() + attributes.size());
  std::unordered_set<std::string_view> handled;
  handled.reserve(anchors.size() + attributes.size());
  for (auto *list : {&anchors, &attributes})
    for (auto &c : *list)
      if (handled.insert(c.raw).second)
        work.push_back(std::move(c));

  in_slices(work.size(), threads, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      Candidate &c = work[i];
      if (c.raw.size() > longest_link)
        continue; // no server takes an address of that length
      if (bytes) {
        const std::string raw = utf8_lossy(c.raw);
        if (c.anchor)
          c.text = collapse_space(decode_html_entities(strip_tags(utf8_lossy(c.inner))));
        c.address = resolve_address(*page, raw);
        continue;
      }
      if (c.anchor)
        c.text = collapse_space(decode_html_entities(strip_tags(c.inner)));
      c.address = resolve_address(*page, c.raw);
    }
  });

  collector.seen.reserve(work.size());
  collector.links.reserve(work.size());
  for (auto &c : work)
    if (c.address && collector.seen.insert(*c.address).second)
      collector.links.emplace_back(std::move(*c.address), std::move(c.text));
  return std::move(collector.links);
}

} // namespace yorv::engine
