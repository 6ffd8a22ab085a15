/*
 * Checks that LinkBase, built once for a page address, joins links to it as browsers do. join() is
 * compared with a fixed table, with join_by_parser() and with the hrefs node computes for the same
 * pairs of page and link. The links come from a table, from all combinations of heads, bodies and
 * tails, and from a seeded random generator. The two big sets go through expect_as_browsers, which
 * runs them against the whole list of pages.
 */
#include "link_join.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "node_url.h"
#include "private_network.h"

using namespace yorv::engine;

namespace {

// The bases differ in what a join has to carry over or normalise: missing path, query or fragment
// on the page, default and zero-padded ports, user info, IPv6 hosts, dot segments, upper case and
// non-ASCII bytes.
const char *const pages[] = {
    "http://h.test/dir/page.html",
    "https://H.Test:8443/a/b/c/",
    "http://h.test",
    "http://h.test/?x=1",
    "http://user:pw@h.test/d/p?q=/x/../y",
    "http://[::1]:8080/x/y",
    "http://[FE80::1]/x/",
    "http://h.test:80/x",
    "https://h.test:443/",
    "http://h.test:0080/x",
    "http://127.0.0.1/a%20b/c%2Fd",
    "http://h.test/dir/page.html#frag",
    "http://h.test/a/./b/../c",
    "HTTP://h.test/UP/Case;p=1",
    "http://h.test/d\xc3\xa9j\xc3\xa0/x",
    "http://xn--bcher-kva.test/x",
};

// Gives a missing result a printable form, so that it can be compared with the table as text.
std::string shown(const std::optional<std::string> &s) {
  return s ? *s : "(none)";
}

// Every link gives what a browser gives against every page (checked where node is installed), and the
// plain forms joined directly give the parser's text.
void expect_as_browsers(const std::vector<std::string> &links) {
  for (const char *page : pages) {
    // One base serves all links of a page, so a join must not leave anything behind that changes
    // the next one.
    LinkBase base(page);
    for (const auto &link : links) {
      // "!" marks a refused link. The comparison with node below uses the same mark, so node_hrefs
      // has to give "!" for a pair it refuses.
      const std::string direct = base.join(link).value_or("!"),
                        parser = base.join_by_parser(link).value_or("!");
      if (direct != parser)
        ADD_FAILURE() << "[" << page << "] + [" << link << "] gave [" << direct << "], the parser [" << parser
                      << "]";
    }
  }
  // This check comes second because it needs node; without node the comparison of the two joins
  // above has already run.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char *page : pages)
    for (const auto &link : links)
      pairs.emplace_back(page, link);
  const auto hrefs = yorv::test::node_hrefs(pairs, true);
  if (!hrefs)
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK("node is not installed");
  // The hrefs come back as one flat list. The loops must nest as they did when the pairs were
  // built, page outside and link inside, because i advances by one for each pair.
  size_t i = 0, failures = 0;
  for (const char *page : pages) {
    LinkBase base(page);
    ASSERT_TRUE(base.parsed()) << page;
    for (const auto &link : links) {
      const std::string ours = base.join(link).value_or("!"), node = (*hrefs)[i++];
      // Mismatches past the twentieth are counted but not printed. The composed links alone make
      // 12,400 links times 16 pages, so one wrong rule could otherwise flood the output.
      if (ours != node && ++failures <= 20)
        ADD_FAILURE() << "[" << page << "] + [" << link << "] gave [" << ours << "], a browser [" << node
                      << "]";
    }
  }
  EXPECT_EQ(failures, 0u);
}

TEST(LinkJoin, CommonForms) {
  struct Case {
    const char *link;
    // nullptr means that join gives nothing.
    const char *want;
  } cases[] = {
      {"x.zip", "http://h.test/dir/x.zip"},
      {"sub/x.zip", "http://h.test/dir/sub/x.zip"},
      {"/files/x.zip", "http://h.test/files/x.zip"},
      {"?p=2", "http://h.test/dir/page.html?p=2"},
      {"./x.zip", "http://h.test/dir/x.zip"},
      {"../x.zip", "http://h.test/x.zip"},
      {"../../../x.zip", "http://h.test/x.zip"},
      {"a/./b/../c.zip", "http://h.test/dir/a/c.zip"},
      {"x.zip#part", "http://h.test/dir/x.zip"},
      {"x.zip?a=1&b=%2F#f", "http://h.test/dir/x.zip?a=1&b=%2F"},
      {"report%20one.pdf", "http://h.test/dir/report%20one.pdf"},
      {"..", "http://h.test/"},
      {".", "http://h.test/dir/"},
      {"", "http://h.test/dir/page.html"},
      {"sub\\x.zip", "http://h.test/dir/sub/x.zip"},
      {"%2e%2e/x.zip", "http://h.test/x.zip"},
      {"a:b/c", nullptr},
      {"ftp://h.test/x.zip", nullptr},
      {"//", nullptr},
      {"https://h.test/x.zip#f", "https://h.test/x.zip"},
  };
  // The page has one folder, so "../../../x.zip" climbs to the root after one step and stays
  // there. The fragment is dropped and the query kept. An empty link gives the page itself, and
  // "a:b/c" is refused since "a" reads as a scheme.
  LinkBase base("http://h.test/dir/page.html");
  for (const auto &c : cases)
    EXPECT_EQ(shown(base.join(c.link)), c.want ? c.want : "(none)") << c.link;
}

TEST(LinkJoin, AsBrowsersOverComposedForms) {
  // The parts are glued without a separator, so their meaning can change at the joint: "a/.." and
  // "f.zip" make "a/..f.zip", where the dots are part of a name and no step up.
  const std::vector<std::string> heads = {"",     "./",      "../",  "../../", "/",    "./../", ".././",
                                          "//",   "///",     "/../", "/./",    "a/..", "a/../", ".//",
                                          "%2e/", "%2E%2e/", ".../", "..a/",   "a./",  "~u/"};
  const std::vector<std::string> bodies = {"",
                                           "f",
                                           "f.zip",
                                           "d/f",
                                           ".",
                                           "..",
                                           "a/./b",
                                           "a/../b",
                                           "a/b/../../..",
                                           "%41b",
                                           "%zz",
                                           "%4",
                                           "%",
                                           "x:y",
                                           "d/x:y",
                                           "@h",
                                           "a;b=c",
                                           "a+b!$'()*,~",
                                           "a b",
                                           "a\tb",
                                           "\xc3\xa9",
                                           "a\\b",
                                           "a|b",
                                           "a\"b",
                                           "<a>",
                                           "{a}",
                                           "a^b",
                                           "a`b",
                                           "a[1]",
                                           "h.test:81/x",
                                           "HTTP://O.test/x"};
  const std::vector<std::string> tails = {
      "",       "/",    "?q",   "?q=1&r=/x/../y", "#f",   "?q#f",      "?",    "#",   "?#", "?a?b",
      "?a#b#c", "#a?b", "?a b", "?%zz",           "#%zz", "?\xc3\xa9", "#a b", "/..", "/.", "?/./"};
  std::vector<std::string> links;
  for (const auto &h : heads)
    for (const auto &b : bodies)
      for (const auto &t : tails)
        links.push_back(h + b + t);
  expect_as_browsers(links);
}

TEST(LinkJoin, AsBrowsersOverRandomLinks) {
  // Dots, slashes, colons and percent escapes are pieces of their own, so that short links often
  // hold steps up, empty segments or something like a scheme.
  const std::vector<std::string> alphabet = {
      "a", "b", "/", ".", "..", "?", "#", "%2e",  "%2E",  "F", ":",  "@",  ";",     "=",       "&", "+",
      "~", "!", "$", "'", "(",  ")", "*", ",",    "_",    "-", " ",  "\t", "\\",    "\"",      "<", ">",
      "{", "}", "|", "^", "`",  "[", "]", "\x7f", "\x01", "%", "\n", "//", "[::1]", "\xc3\xa9"};
  // The fixed seed makes a failing link come up again on the next run with the same standard
  // library.
  std::mt19937 rng(20270101);
  // Both bounds are inclusive, hence size() - 1. A length of 0 gives the empty link, which is a
  // valid case.
  std::uniform_int_distribution<size_t> length(0, 14), pick(0, alphabet.size() - 1);
  std::vector<std::string> links;
  for (int i = 0; i < 6000; ++i) {
    std::string link;
    for (size_t n = length(rng); n > 0; --n)
      link += alphabet[pick(rng)];
    links.push_back(std::move(link));
  }
  expect_as_browsers(links);
}

TEST(LinkJoin, PagesThatDoNotParse) {
  // The ftp address is well formed but counts as not parsed, since a base must be http or https;
  // 99999 is above the highest port, 65535. The constructor accepts such pages, and join then
  // refuses even a plain link.
  for (const char *page : {"", "not a url", "http://[::1", "http://h.test:99999/", "ftp://h.test/"}) {
    LinkBase base(page);
    EXPECT_FALSE(base.parsed()) << page;
    EXPECT_FALSE(base.join("x.zip")) << page;
  }
}

} // namespace
