#include "page_scan.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "utf8_text.h"

namespace yorv::engine {
namespace {

struct Search {
  const RE2 &re;
  std::string_view text;
  int groups;
  std::size_t group_limit;

  // The match at `from` or after it, or false.
  bool match_from(std::size_t from, PatternMatch &m) const {
    m = PatternMatch{};
    const re2::StringPiece all(text.data(), text.size());
    if (from > text.size() || !re.Match(all, from, text.size(), RE2::UNANCHORED, m.groups, 1))
      return false;
    m.start = static_cast<std::size_t>(m.groups[0].data() - text.data());
    m.end = m.start + m.groups[0].size();
    if (groups > 1 && m.end - m.start > group_limit)
      m.whole_only = true;
    else if (groups > 1)
      re.Match(all, m.start, m.end, RE2::ANCHOR_START, m.groups, groups);
    return true;
  }
};

// The matches of one scan from `from` that start before `stop`; false when one of them was empty.
bool scan(const Search &search, std::size_t from, std::size_t stop, std::vector<PatternMatch> &out) {
  PatternMatch m;
  while (search.match_from(from, m) && m.start < stop) {
    if (m.end == m.start)
      return false;
    out.push_back(m);
    from = m.end;
  }
  return true;
}

} // namespace

std::vector<PatternMatch> successive_matches(const RE2 &re, std::string_view text, int groups,
                                             unsigned pieces, std::size_t group_limit) {
  groups = std::clamp(groups, 1, 5);
  const Search search{re, text, groups, group_limit};
  pieces = std::max(1u, pieces);
  if (re.Match(re2::StringPiece(), 0, 0, RE2::UNANCHORED, nullptr, 0))
    pieces = 1; // an empty match would break the stepping below
  // Piece i covers the matches that start in [bounds[i], bounds[i + 1]); bounds fall on character starts.
  std::vector<std::size_t> bounds = {0};
  for (unsigned i = 1; i < pieces; ++i) {
    std::size_t b = std::max(bounds.back(), text.size() * i / pieces);
    while (b < text.size() && (static_cast<unsigned char>(text[b]) & 0xC0) == 0x80)
      ++b;
    bounds.push_back(b);
  }
  bounds.push_back(text.size() + 1);
  std::vector<std::vector<PatternMatch>> found(pieces);
  std::vector<char> clean(pieces, 1);
  auto work = [&](unsigned i) { clean[i] = scan(search, bounds[i], bounds[i + 1], found[i]); };
  std::vector<std::thread> helpers;
  std::vector<unsigned> here = {0};
  for (unsigned i = 1; i < pieces; ++i) {
    try {
      helpers.emplace_back(work, i);
    } catch (const std::system_error &) {
      here.push_back(i);
    }
  }
  for (unsigned i : here)
    work(i);
  for (auto &h : helpers)
    h.join();
  if (std::find(clean.begin(), clean.end(), 0) != clean.end()) {
    std::vector<PatternMatch> all;
    PatternMatch m;
    for (std::size_t from = 0; search.match_from(from, m);) {
      all.push_back(m);
      from = m.end > m.start ? m.end : m.end + 1;
    }
    return all;
  }

  // The whole-text scan stands at `at` and finds no match that starts before the current piece.
  std::vector<PatternMatch> out = std::move(found[0]);
  for (unsigned i = 1; i < pieces; ++i) {
    const std::size_t at = out.empty() ? 0 : out.back().end;
    const std::vector<PatternMatch> &piece = found[i];
    if (at <= bounds[i]) {
      out.insert(out.end(), piece.begin(), piece.end());
      continue;
    }
    // The last match runs into this piece. The piece's scan is in step from its first match that starts at
    // or after `at` and whose own scan came from no later than `at`.
    auto first = std::lower_bound(piece.begin(), piece.end(), at,
                                  [](const PatternMatch &m, std::size_t v) { return m.start < v; });
    const std::size_t came_from = first == piece.begin() ? bounds[i] : std::prev(first)->end;
    if (first != piece.end() && came_from <= at) {
      out.insert(out.end(), first, piece.end());
      continue;
    }
    // Otherwise scan from `at` until a match meets one of the piece's, or leaves the piece.
    PatternMatch m;
    for (std::size_t from = at; search.match_from(from, m) && m.start < bounds[i + 1];) {
      auto same = std::lower_bound(piece.begin(), piece.end(), m.start,
                                   [](const PatternMatch &x, std::size_t v) { return x.start < v; });
      if (same != piece.end() && same->start == m.start) {
        out.insert(out.end(), same, piece.end());
        break;
      }
      out.push_back(m);
      from = m.end;
    }
  }
  return out;
}

} // namespace yorv::engine
