#include "link_join.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace yorv::engine;

namespace {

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

std::string shown(const std::optional<std::string> &s) {
  return s ? *s : "(none)";
}

// Every link gives the library's own answer against every page.
void expect_same(const std::vector<std::string> &links) {
  for (const char *page : pages) {
    LinkBase base(page);
    ASSERT_TRUE(base.parsed()) << page;
    for (const auto &link : links) {
      const std::string direct = shown(base.join(link)), library = shown(base.join_by_library(link));
      if (direct != library)
        ADD_FAILURE() << "[" << page << "] + [" << link << "] gave [" << direct << "], the library ["
                      << library << "]";
    }
  }
}

TEST(LinkJoin, CommonFormsAreJoinedDirectly) {
  struct Case {
    const char *link;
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
      {"a:b/c", nullptr}, // a scheme for the library
  };
  LinkBase base("http://h.test/dir/page.html");
  for (const auto &c : cases) {
    if (!c.want) {
      EXPECT_TRUE(base.needs_library(c.link)) << c.link;
      continue;
    }
    EXPECT_FALSE(base.needs_library(c.link)) << c.link;
    EXPECT_EQ(shown(base.join(c.link)), c.want) << c.link;
    EXPECT_EQ(shown(base.join(c.link)), shown(base.join_by_library(c.link))) << c.link;
  }
}

TEST(LinkJoin, SameAsTheLibraryOverComposedForms) {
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
  expect_same(links);
}

TEST(LinkJoin, SameAsTheLibraryOverRandomLinks) {
  const std::string alphabet = "ab/./..?#%2eF:@;=&+~!$'()*,_- \t\\\"<>{}|^`[]\x7f\x01\xc3\xa9";
  std::mt19937 rng(20270101);
  std::uniform_int_distribution<size_t> length(0, 14), pick(0, alphabet.size() - 1);
  std::vector<std::string> links;
  for (int i = 0; i < 6000; ++i) {
    std::string link;
    for (size_t n = length(rng); n > 0; --n)
      link.push_back(alphabet[pick(rng)]);
    links.push_back(std::move(link));
  }
  expect_same(links);
}

TEST(LinkJoin, WhichPagesAreJoinedDirectly) {
  for (const char *page : pages) {
    LinkBase base(page);
    // A page with a fragment, or with a path the library would write otherwise, goes to the library.
    const std::string_view p(page);
    const bool plain = p.find('#') == std::string_view::npos && p.find('\xc3') == std::string_view::npos;
    EXPECT_EQ(base.needs_library("x.zip"), !plain) << page;
  }
}

TEST(LinkJoin, PagesThatDoNotParse) {
  for (const char *page : {"", "not a url", "http://[::1", "http://h.test:99999/", "http://h.test/a b/c"}) {
    LinkBase base(page);
    EXPECT_FALSE(base.parsed()) << page;
    EXPECT_FALSE(base.join("x.zip")) << page;
  }
}

} // namespace
