#pragma once
// Every successive non-overlapping match of a pattern in a text, as one scan from the start finds them, with
// the text cut into pieces that are scanned side by side. A scan piece that starts inside a match of the one
// before is brought back in step with the whole-text scan: from the same place, a pattern always takes the
// same match.

#include <cstddef>
#include <string_view>
#include <vector>

#include <re2/re2.h>

namespace yorv::engine {

struct PatternMatch {
  std::size_t start = 0, end = 0;
  re2::StringPiece groups[5]; // 0: the whole match, then the pattern's groups (unset ones have no data)
};

// `groups` counts the whole match, at most 5. Patterns that can match an empty text are scanned in one piece.
std::vector<PatternMatch> successive_matches(const RE2 &re, std::string_view text, int groups,
                                             unsigned pieces);

} // namespace yorv::engine
