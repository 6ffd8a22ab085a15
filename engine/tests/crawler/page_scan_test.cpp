#include "page_scan.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_patterns.h"

using namespace yorv::engine;

namespace {

std::vector<std::vector<std::string>> as_text(const std::vector<PatternMatch> &matches, int groups) {
  std::vector<std::vector<std::string>> out;
  for (const auto &m : matches) {
    std::vector<std::string> row = {std::to_string(m.start), std::to_string(m.end)};
    for (int g = 0; g < groups; ++g)
      row.push_back(m.groups[g].data() ? std::string(m.groups[g].data(), m.groups[g].size()) : "(unset)");
    out.push_back(std::move(row));
  }
  return out;
}

// Pieces scanned side by side find what one scan finds, also where matches run over the pieces' bounds:
// anchors left open, quotes left open, tags across lines, upper case and non-ASCII text.
TEST(PageScan, PiecesAgreeWithOneScan) {
  const auto &rx = grabber_link_regexes();
  const char *const bits[] = {"<a ",   "<a href=",  "href=\"", "'",    "\"",    ">",   "</a>", " src='",
                              "x",     "\xC3\xA9",  "\n",      " ",    "<",     "=",   "A",    "HREF",
                              "</A >", "poster=\"", "<b>",     "<a\n", "data-", "src", "</a",  "\t"};
  std::mt19937 gen(5);
  for (int round = 0; round < 40; ++round) {
    std::string text;
    const size_t size = 200 + gen() % 60000;
    // Some texts lean on one bit, so that long stretches without a closing tag or quote occur.
    const size_t lean = gen() % (sizeof bits / sizeof *bits);
    while (text.size() < size)
      text += bits[gen() % 3 == 0 ? lean : gen() % (sizeof bits / sizeof *bits)];
    for (const auto &[re, groups] : {std::pair<const RE2 *, int>{&rx.anchors, 5}, {&rx.attribute_links, 3}}) {
      const auto one = as_text(successive_matches(*re, text, groups, 1), groups);
      for (unsigned pieces : {2u, 3u, 7u, 16u})
        ASSERT_EQ(as_text(successive_matches(*re, text, groups, pieces), groups), one)
            << "round " << round << ", " << pieces << " pieces";
    }
  }
}

TEST(PageScan, SmallAndEmptyTexts) {
  const auto &rx = grabber_link_regexes();
  for (const char *text : {"", "<", "<a href=x>y</a>", "\xC3\xA9\xC3\xA9"}) {
    const auto one = as_text(successive_matches(rx.anchors, text, 5, 1), 5);
    EXPECT_EQ(as_text(successive_matches(rx.anchors, text, 5, 8), 5), one) << text;
  }
  // A pattern that matches the empty text is scanned in one piece, each empty match once.
  const RE2 maybe("x*");
  const auto m = successive_matches(maybe, "axxb", 1, 4);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[1].start, 1u);
  EXPECT_EQ(m[1].end, 3u);
}

} // namespace
