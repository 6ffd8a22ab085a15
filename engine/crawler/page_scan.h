#pragma once
// Every successive non-overlapping match of a pattern in a text, as one scan from the start finds them, with
// the text cut into pieces that are scanned side by side. A scan piece that starts inside a match of the one
// before is brought back in step with the whole-text scan: from the same place, a pattern always takes the
// same match.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <re2/re2.h>

namespace yorv::engine {

struct PatternMatch {
  std::size_t start = 0, end = 0;
  re2::StringPiece groups[5]; // 0: the whole match, then the pattern's groups (unset ones have no data)
  bool whole_only = false;    // longer than the limit: only group 0 is set
};

// `groups` counts the whole match, at most 5. Patterns that can match an empty text are scanned in one piece.
// A match is found whole first; its groups are looked for within it when it is at most `group_limit` long,
// so the costly part of a search is bounded per match.
std::vector<PatternMatch> successive_matches(const RE2 &re, std::string_view text, int groups,
                                             unsigned pieces, std::size_t group_limit = SIZE_MAX);

} // namespace yorv::engine
