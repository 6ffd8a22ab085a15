/*
 * Checks how links found on a web page become absolute addresses. Each link goes through
 * resolve_page_link, which resolves it against the collector's page and adds it to the list or
 * drops it. Repeated addresses are kept once.
 */
#include "page_links.h"

#include <gtest/gtest.h>

using namespace yorv::engine;

namespace {

// Fragments are cut off, and a link that is only a fragment is dropped. Schemes are compared
// without case, and those other than http and https are dropped.
TEST(PageLinks, Resolution) {
  struct Case {
    const char *link;
    const char *want; // nullptr: dropped
  } cases[] = {
      {"../files/x.zip", "http://h.test/files/x.zip"},
      {"?p=2", "http://h.test/dir/page.html?p=2"},
      {"//other.test/y", "http://other.test/y"},
      {"  spaced.html  ", "http://h.test/dir/spaced.html"},
      {"#top", nullptr},
      {"   ", nullptr},
      {"", nullptr},
      {"&nbsp;", "http://h.test/dir/page.html"},
      {"JavaScript:void(0)", nullptr},
      {"MAILTO:someone", nullptr},
      {"tel:123", nullptr},
      {"data:text/plain,x", nullptr},
      {"about:blank", nullptr},
      {"ftp://h.test/f", nullptr},
      {"HTTP://UPPER.TEST/Path", "http://upper.test/Path"},
      {"a&amp;b.html", "http://h.test/dir/a&b.html"},
      {"http://[::1", nullptr},
      {"page2.html#part", "http://h.test/dir/page2.html"},
  };
  for (const auto &c : cases) {
    PageLinkCollector col;
    col.page = "http://h.test/dir/page.html";
    resolve_page_link(col, c.link, "t");
    if (!c.want) {
      EXPECT_TRUE(col.links.empty()) << c.link << " gave " << (col.links.empty() ? "" : col.links[0].first);
    } else {
      ASSERT_EQ(col.links.size(), 1u) << c.link;
      EXPECT_EQ(col.links[0].first, c.want) << c.link;
    }
  }
}

// The fragment is removed before addresses are compared, so all three links are one entry and the
// first text stays.
TEST(PageLinks, EachAddressOnceWithItsFirstText) {
  PageLinkCollector col;
  col.page = "http://h.test/dir/page.html";
  resolve_page_link(col, "page2.html#part", "Download");
  resolve_page_link(col, "page2.html#other", "");
  resolve_page_link(col, "http://h.test/dir/page2.html", "");
  ASSERT_EQ(col.links.size(), 1u);
  EXPECT_EQ(col.links[0], (std::pair<std::string, std::string>{"http://h.test/dir/page2.html", "Download"}));
  // Entities are decoded once only: `&amp;amp;` becomes `&amp;` and not `&`.
  EXPECT_EQ(decode_html_entities("&lt;&#39;&quot;&#38;&gt;&amp;amp;"), "<'\"&>&amp;");
}

} // namespace
