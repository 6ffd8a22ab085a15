/*
 * Checks how links are taken out of a page's HTML. extract_page_links first collects anchors with
 * their text, then quoted link attributes of any element, and resolves what it finds against the
 * page's address. resolve_page_link does this for one link: it drops those that lead nowhere,
 * decodes entities and adds an address to the collector once. The later tests cover big pages,
 * overlong links and bad UTF-8, where the result must equal that of the repaired text.
 */
#include "page_links.h"

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "utf8_text.h"

using namespace yorv::engine;

namespace {

using Links = std::vector<std::pair<std::string, std::string>>;

// A blank link is dropped before entities are decoded. "&nbsp;" is not blank at that point, so it
// is joined as an empty link and gives the page itself. Schemes are recognised in any letter case.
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
    // The collector remembers the addresses it has, so each row needs a new one.
    PageLinkCollector col;
    col.page = "http://h.test/dir/page.html";
    resolve_page_link(col, c.link, "t");
    if (!c.want) {
      EXPECT_TRUE(col.links.empty()) << c.link << " gave " << (col.links.empty() ? "" : col.links[0].first);
    } else {
      // Must stop here on a mismatch: the next line reads links[0].
      ASSERT_EQ(col.links.size(), 1u) << c.link;
      EXPECT_EQ(col.links[0].first, c.want) << c.link;
    }
  }
}

TEST(PageLinks, EachAddressOnceWithItsFirstText) {
  PageLinkCollector col;
  col.page = "http://h.test/dir/page.html";
  // Addresses are compared after resolving and without their fragment, so all three calls mean the
  // same page. The later empty texts do not replace "Download".
  resolve_page_link(col, "page2.html#part", "Download");
  resolve_page_link(col, "page2.html#other", "");
  resolve_page_link(col, "http://h.test/dir/page2.html", "");
  ASSERT_EQ(col.links.size(), 1u);
  EXPECT_EQ(col.links[0], (std::pair<std::string, std::string>{"http://h.test/dir/page2.html", "Download"}));
}

// One entity after the other over the whole text, the ampersand first.
TEST(PageLinks, EntitiesInTurn) {
  // "&amp;lt;" first becomes "&lt;" and then "<". "&amp;amp;" stops at "&amp;", because the
  // ampersand's turn is over and its result is not read again. Names are case-sensitive, and
  // entities outside the known set stay as written.
  struct Case {
    const char *text, *want;
  } cases[] = {
      {"&lt;&#39;&quot;&#38;&gt;&nbsp;", "<'\"&> "},
      {"&amp;lt;", "<"},
      {"&#38;gt;", ">"},
      {"&amp;quot;", "\""},
      {"&amp;amp;", "&amp;"},
      {"&amp;amp;lt;", "&amp;lt;"},
      {"&&amp;lt;", "&<"},
      {"&AMP; &LT;", "&AMP; &LT;"},
      {"&#60; &copy; &", "&#60; &copy; &"},
      {"no entity", "no entity"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(decode_html_entities(c.text), c.want) << c.text;
}

// Results come in two runs, anchors before attributes, and an address the anchors gave is not
// repeated. The unclosed anchor shows both: "one.zip" takes the text up to the first "</a>", the
// scan goes on behind it with "three.zip", and "two.zip" is met only by the attributes, without a
// text. Those need quotes, so "src=pic.png" is not found.
TEST(PageLinks, ExtractionTable) {
  const std::string base = "http://h.test/dir/page.html";
  const std::string d = "http://h.test/dir/";
  struct Case {
    const char *name;
    std::string html;
    // Compared as a list, so the order counts too.
    Links want;
    // A row that names no base uses this one. The base is the address the page was finally served
    // from, which may differ from the one asked for.
    std::string base = "http://h.test/dir/page.html";
  } cases[] = {
      {"unquoted href, found by the anchors only",
       "<a href=files/a.zip class=x>Get it</a> <img src=pic.png>",
       {{d + "files/a.zip", "Get it"}}},
      {"image anchor: no text, the image found by the attributes",
       "<a href=\"big.jpg\"><img src=\"thumb.jpg\"></a>",
       {{d + "big.jpg", ""}, {d + "thumb.jpg", ""}}},
      {"markup and entities in the text",
       "<a href=\"r.pdf\"><b>Annual</b>&nbsp;<i>report</i>\n   &amp;lt;2024&gt;</a>",
       {{d + "r.pdf", "Annual report <2024>"}}},
      {"fragment, javascript and mail links give nothing",
       "<a href=\"#top\">Top</a><a href='javascript:go()'>Go</a><a href=MAILTO:me@x.test>Mail</a>",
       {}},
      {"relative to the page's final address",
       "<a href=\"f.zip\">F</a><a href=\"../up.zip\">U</a>",
       {{"http://h.test/moved/here/f.zip", "F"}, {"http://h.test/moved/up.zip", "U"}},
       "http://h.test/moved/here/index.html"},
      {"the same address twice keeps the first text",
       "<a href=\"f.zip\">First</a> <a href=\"f.zip\">Second</a> <a href=\"./f.zip#x\">Third</a>",
       {{d + "f.zip", "First"}}},
      {"upper-case names, a text over lines",
       "<A HREF=\"U.ZIP\">Up\r\n  per</A > <IMG SRC=\"I.PNG\">",
       {{d + "U.ZIP", "Up per"}, {d + "I.PNG", ""}}},
      {"an unclosed anchor runs to the next closing tag",
       "<a href=\"one.zip\">One <a href=\"two.zip\">Two</a> <a href=\"three.zip\">Three</a>",
       {{d + "one.zip", "One Two"}, {d + "three.zip", "Three"}, {d + "two.zip", ""}}},
      {"an unclosed anchor without any closing tag",
       "<a href=\"one.zip\">One <a href=two.zip>Two",
       {{d + "one.zip", ""}}},
      {"attributes of any element",
       "<video poster='p.jpg'><source data-src=\"v.mp4\"></video><div data-href=\"d.bin\"><link "
       "href=\"s.css\">",
       {{d + "p.jpg", ""}, {d + "v.mp4", ""}, {d + "d.bin", ""}, {d + "s.css", ""}}},
      {"an entity in the address", "<a href=\"get?a=1&amp;b=2\">Get</a>", {{d + "get?a=1&b=2", "Get"}}},
      {"only http and https",
       "<a href=\"ftp://h.test/f\">F</a><a href=\"//other.test/z\">Z</a><a href=\"HTTPS://H.TEST/s\">S</a>",
       {{"http://other.test/z", "Z"}, {"https://h.test/s", "S"}}},
      {"an empty href", "<a href=\"\">Here</a>", {}},
      {"bad UTF-8 is replaced first",
       "<a href=\"caf\xE9.zip\">Caf\xE9</a>",
       {{d + "caf%EF%BF%BD.zip", "Caf\xEF\xBF\xBD"}}},
      {"a base that does not parse", "<a href=\"http://h.test/x.zip\">X</a>", {}, "no address"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(extract_page_links(c.html, c.base), c.want) << c.name;
}

// A page of a little over 4 MiB of anchors that never close: no crash, every quoted address still found.
TEST(PageLinks, BigPageOfUnclosedAnchors) {
  for (const bool closed_at_end : {false, true}) {
    // Without a closing tag, a search from each anchor to the end of the page would take quadratic
    // time; this page has many thousands of anchors.
    std::string html;
    size_t n = 0;
    // n ends as the number of anchors written, so the last address carries n - 1.
    for (; html.size() <= (size_t(4) << 20); ++n)
      html += "<a href=\"/f/" + std::to_string(n) + ".zip\">file " + std::to_string(n) + " <br>\n";
    if (closed_at_end)
      html += "</a>";
    // Both variants must give n links in page order, by different ways: without "</a>" all come
    // from the attributes, with it the first comes from the anchors and the rest from the
    // attributes.
    const Links links = extract_page_links(html, "http://h.test/index.html");
    ASSERT_EQ(links.size(), n) << closed_at_end;
    EXPECT_EQ(links.front().first, "http://h.test/f/0.zip");
    EXPECT_EQ(links.back().first, "http://h.test/f/" + std::to_string(n - 1) + ".zip");
    if (closed_at_end) {
      // The first anchor takes in the whole page.
      EXPECT_EQ(links.front().second.substr(0, 20), "file 0 file 1 file 2");
      // White space and the <br> tags are folded to single spaces, and the end is trimmed, so the
      // text ends in the last number.
      EXPECT_TRUE(links.front().second.ends_with("file " + std::to_string(n - 1)));
    } else {
      EXPECT_EQ(links.front().second, "");
    }
    EXPECT_EQ(links.back().second, "");
  }
}

// The text expected for a run of bad bytes: each becomes its own U+FFFD, three bytes long, so
// 70,000 bytes grow to 210,000.
std::string replaced(size_t bytes) {
  std::string out;
  for (size_t i = 0; i < bytes; ++i)
    out += "\xEF\xBF\xBD";
  return out;
}

// A link longer than any server takes is dropped before any work is done on it, in a page of good or bad
// UTF-8; what follows it is still read.
TEST(PageLinks, OverlongLinksAreDropped) {
  const std::string limit_path(size_t(64) << 10, 'a'); // 64 KiB
  const std::string bad(size_t(4) << 20, '\xff');
  struct Case {
    const char *name;
    std::string html;
    Links want;
  } cases[] = {
      {"a link of 64 KiB", "<a href=\"" + limit_path + "\">x</a>", {{"http://h.test/d/" + limit_path, "x"}}},
      {"a link one byte longer",
       "<a href=\"/" + limit_path + "\">x</a> <a href=\"ok.zip\">ok</a>",
       {{"http://h.test/d/ok.zip", "ok"}}},
      {"a page that is one link of bad bytes", "<a href=\"http://h.test/" + bad + "\">x</a>", {}},
      {"the same, then a link",
       "<a href=\"" + bad + "\">x</a> <a href=\"ok.zip\">o\xffk</a>",
       {{"http://h.test/d/ok.zip", "o\xEF\xBF\xBDk"}}},
      {"an image source of bad bytes",
       "<img src='" + bad + "'> <img src='ok.png'>",
       {{"http://h.test/d/ok.png", ""}}},
      // The anchor goes, its address is still met as an attribute.
      {"an anchor with a long attribute before its address",
       "<a title=\"" + bad.substr(0, 70000) + "\" href=\"ok.zip\">ok</a>",
       {{"http://h.test/d/ok.zip", ""}}},
      {"an anchor with a long text",
       "<a href=\"ok.zip\">" + bad.substr(0, 70000) + "</a>",
       {{"http://h.test/d/ok.zip", replaced(70000)}}},
  };
  for (const auto &c : cases) {
    const Links got = extract_page_links(c.html, "http://h.test/d/index.html");
    // Both lists are indexed below up to got.size(), so the sizes must agree first.
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, c.want[i].first) << c.name;
      // EXPECT_TRUE reports just the failed condition; EXPECT_EQ would print both texts, up to
      // 210,000 bytes each.
      EXPECT_TRUE(got[i].second == c.want[i].second) << c.name;
    }
  }
}

// A page with bad bytes gives the links of the same page with its bad bytes replaced first.
TEST(PageLinks, BadBytesAsIfReplaced) {
  // Some pieces are broken UTF-8 alone but valid together: "\xc3" followed by "\xa9" is one
  // letter. A cut sequence such as "\xe2\x82" can also stand right before a quote or a tag, which
  // must still be seen as such.
  const std::vector<std::string> pieces = {"<a href=\"",
                                           "<a  class=x href='",
                                           "<A HREF=",
                                           "\">",
                                           "'>",
                                           ">",
                                           "</a>",
                                           "</A >",
                                           "<img src=\"",
                                           "\"",
                                           "'",
                                           " ",
                                           "x.zip",
                                           "/f/",
                                           "..",
                                           "?q=",
                                           "#f",
                                           "&amp;",
                                           "\xff",
                                           "\xc3",
                                           "\xa9",
                                           "\xc3\xa9",
                                           "\xe2\x82",
                                           "\xf0\x9f\x98\x80",
                                           "<b>",
                                           "text",
                                           "data-src='",
                                           "poster=\"",
                                           "\n",
                                           "\t",
                                           "<"};
  std::mt19937 rng(20270101);
  std::uniform_int_distribution<size_t> length(1, 40), pick(0, pieces.size() - 1);
  for (int n = 0; n < 3000; ++n) {
    std::string html;
    for (size_t k = length(rng); k > 0; --k)
      html += pieces[pick(rng)];
    // utf8_lossy makes the repaired page, so the right side runs on valid text only. Order,
    // addresses and texts must all agree.
    EXPECT_EQ(extract_page_links(html, "http://h.test/d/p.html"),
              extract_page_links(utf8_lossy(html), "http://h.test/d/p.html"))
        << html;
  }
}

} // namespace
