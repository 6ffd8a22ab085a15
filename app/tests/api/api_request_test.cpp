#include "api_request.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace yorv::app;

namespace {

std::string nested(int levels, std::string_view inner) {
  return std::string(static_cast<std::size_t>(levels), '[') + std::string(inner) +
         std::string(static_cast<std::size_t>(levels), ']');
}

TEST(ApiRequest, AddBodies) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string body;
    bool ok;
    AddRequest expect;
  };
  AddRequest u;
  u.url = "u";
  AddRequest full;
  full.url = "http://h/f";
  full.referrer = "r";
  full.cookies = "c=1";
  full.user_agent = "ua";
  full.file_name = "f.bin";
  full.audio_url = "http://h/a";
  full.headers = Headers{{"A", "1"}};
  full.source_page = "p";
  full.source_key = "k";
  AddRequest empty_headers = u;
  empty_headers.headers = Headers{};
  AddRequest three = u;
  three.headers = Headers{{"A", "1"}, {"B", "2"}, {"B", "3"}};
  AddRequest empty_url;
  const Case cases[] = {
      {R"({"url":"u"})", true, u},
      {R"(["u"])", true, u},
      {R"(["u",null,null,null,null,null,null,null,null])", true, u},
      {R"(["u",null,null,null,null,null,null,null,null,null])", false, {}},
      {R"({"url":"u","url":"v"})", false, {}},
      {R"({"url":"u","extra":1,"extra":{"deep":[1,[2,[3]]]}})", true, u},
      {R"({"URL":"u"})", false, {}},
      {R"({"url":null})", false, {}},
      {R"({"url":5})", false, {}},
      {R"({"url":""})", true, empty_url},
      {R"({"url":"u","cookies":null,"headers":null})", true, u},
      {R"({"url":"u","headers":[]})", true, empty_headers},
      {R"({"url":"u","headers":[["A","1"],["B","2"],["B","3"]]})", true, three},
      {R"({"url":"u","headers":[["A"]]})", false, {}},
      {R"({"url":"u","headers":[["A","1","2"]]})", false, {}},
      {R"({"url":"u","headers":["A"]})", false, {}},
      {"{\"url\":\"u\"}\n", true, u},
      {"  \t\r\n{\"url\":\"u\"}  \r\n", true, u},
      {R"({"url":"u"}{"url":"v"})", false, {}},
      {R"({"url":"u"}x)", false, {}},
      {"", false, {}},
      {"   ", false, {}},
      {"\xEF\xBB\xBF{\"url\":\"u\"}", false, {}},
      {"\f{\"url\":\"u\"}", false, {}},
      {"{\"url\":\"\xC3\x28\"}", false, {}},
      {R"({"url":"a\u0041"})", true,
       [] {
         AddRequest r;
         r.url = "aA";
         return r;
       }()},
      {R"({"url":"u")", false, {}},
      {R"("u")", false, {}},
      {R"({"referrer":"r"})", false, {}},
      {R"({"url":"u","unknown":)" + nested(5000, "1") + "}", true, u},
      {R"({"url":"u","unknown":)" + nested(50, "1") + "", false, {}},
      {R"({"url":"http://h/f","referrer":"r","cookies":"c=1","userAgent":"ua","fileName":"f.bin",)"
       R"("audioUrl":"http://h/a","headers":[["A","1"]],"sourcePage":"p","sourceKey":"k"})",
       true, full},
      {R"(["http://h/f","r","c=1","ua","f.bin","http://h/a",[["A","1"]],"p","k"])", true, full},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.body.substr(0, 120));
    const auto r = parse_add_body(c.body);
    ASSERT_EQ(r.has_value(), c.ok) << (r ? "" : r.error().message);
    if (c.ok) {
      EXPECT_EQ(*r, c.expect);
    }
  }
}

TEST(ApiRequest, LinksResolveAndBrowserBodies) {
  {
    auto r = parse_links_body(R"({"links":[]})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->page, "");
    EXPECT_FALSE(r->cookies);
    EXPECT_TRUE(r->links.empty());
  }
  EXPECT_FALSE(parse_links_body(R"({"page":"p"})"));
  EXPECT_FALSE(parse_links_body(R"(["p"])"));
  {
    auto r = parse_links_body(R"({"links":[{"url":"a"}]})");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->links.size(), 1u);
    EXPECT_EQ(r->links[0], (PageLink{"a", ""}));
  }
  EXPECT_FALSE(parse_links_body(R"({"links":[{"url":"a","text":null}]})"));
  {
    auto r = parse_links_body(R"({"links":[["a","t"]],"page":"p","userAgent":"ua"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->links[0], (PageLink{"a", "t"}));
    EXPECT_EQ(r->page, "p");
    EXPECT_EQ(r->user_agent, "ua");
  }
  {
    auto r = parse_resolve_body(R"({"url":"u"})");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->cookie_list.empty());
  }
  EXPECT_FALSE(parse_resolve_body(R"({"url":"u","cookieList":null})"));
  struct CookieCase {
    std::string cookie;
    bool ok;
    BrowserCookie expect;
  } cookies[] = {
      {R"({"domain":"d","name":"n","value":"v"})", true, {"d", "n", "v", "/", false, std::nullopt}},
      {R"({"domain":"d","name":"n","value":"v","expirationDate":2})", true, {"d", "n", "v", "/", false, 2.0}},
      {R"({"domain":"d","name":"n","value":"v","expirationDate":2.5})",
       true,
       {"d", "n", "v", "/", false, 2.5}},
      {R"({"domain":"d","name":"n","value":"v","expirationDate":"2"})", false, {}},
      {R"({"domain":"d","name":"n","value":"v","secure":null})", false, {}},
      {R"({"domain":"d","name":"n","value":"v","secure":1})", false, {}},
      {R"({"domain":"d","name":"n","value":"v","secure":true,"path":""})",
       true,
       {"d", "n", "v", "", true, {}}},
      {R"({"domain":"d","name":"n","value":"v","path":null})", false, {}},
      {R"(["d","n","v"])", true, {"d", "n", "v", "/", false, std::nullopt}},
      {R"(["d","n"])", false, {}},
  };
  for (const auto &c : cookies) {
    SCOPED_TRACE(c.cookie);
    auto r = parse_resolve_body(R"({"url":"u","cookieList":[)" + c.cookie + "]}");
    ASSERT_EQ(r.has_value(), c.ok);
    if (c.ok) {
      ASSERT_EQ(r->cookie_list.size(), 1u);
      EXPECT_EQ(r->cookie_list[0], c.expect);
    }
  }
  EXPECT_TRUE(parse_browser_body(R"({"urls":[]})"));
  EXPECT_FALSE(parse_browser_body(R"({"urls":"u"})"));
  EXPECT_FALSE(parse_browser_body("{}"));
  EXPECT_EQ(parse_browser_body(R"({"urls":["a","b"]})")->urls, (std::vector<std::string>{"a", "b"}));
}

TEST(ApiRequest, OpenTorrentBodies) {
  const std::string deep126 = R"({"path":"x","other":)" + nested(126, "") + "}";
  const std::string deep127 = R"({"path":"x","other":)" + nested(127, "") + "}";
  struct Case {
    std::string body;
    std::optional<std::string> out;
  } cases[] = {
      {R"({"path":"p"})", "p"},
      {R"({"path":"C:\\t\\a.torrent"})", "C:\\t\\a.torrent"},
      {R"({"path":"x","path":"y"})", "y"},
      {R"({"path":"x","path":5})", std::nullopt},
      {R"({"path":5})", std::nullopt},
      {R"({"Path":"x"})", std::nullopt},
      {R"(["x"])", std::nullopt},
      {R"("x")", std::nullopt},
      {R"({"path":""})", ""},
      {"", std::nullopt},
      {" ", std::nullopt},
      {R"({"path":"x"} x)", std::nullopt},
      {deep126, "x"},
      {deep127, std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse_open_torrent_body(c.body), c.out) << c.body.substr(0, 60);
}

TEST(ApiRequest, DownloadLinkTest) {
  struct Case {
    const char *text;
    bool yes;
  } cases[] = {
      {"http://a/b", true},
      {"HTTPS://a/b", true},
      {"  HTTP://a ", true},
      {"\"https://a\"", true},
      {"\"\"magnet:?xt=1\"", true},
      {"magnet:", true},
      {"http://", true},
      {"ftp://a/b", false},
      {"a/b", false},
      {"", false},
      {"\xE3\x80\x80http://a", true},
      {"file:///etc/passwd", false},
      {" \" http://a", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(is_download_link(c.text), c.yes) << c.text;
}

TEST(ApiRequest, TorrentPathTest) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("api-request-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "folder.torrent");
  auto write = [&](const std::string &name, std::size_t size) {
    std::ofstream(dir / name, std::ios::binary) << std::string(size, 'd');
    return (dir / name).string();
  };
  const auto ok = write("a.torrent", 1024);
  const auto caps = write("b.TORRENT", 1);
  const auto empty = write("c.torrent", 0);
  const auto txt = write("d.torrent.txt", 10);
  const auto only_ext = write(".torrent", 10);
  const auto big = write("big.torrent", 32 * 1024 * 1024 + 1);
  const auto max = write("max.torrent", 32 * 1024 * 1024);
  std::filesystem::create_symlink(ok, dir / "link.torrent");
  struct Case {
    std::string path;
    bool yes;
  } cases[] = {
      {ok, true},
      {caps, true},
      {empty, false},
      {txt, false},
      {only_ext, false},
      {big, false},
      {max, true},
      {(dir / "folder.torrent").string(), false},
      {(dir / "missing.torrent").string(), false},
      {(dir / "link.torrent").string(), true},
      {"a.torrent", false},
      {std::filesystem::relative(ok).string(), false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(is_torrent_path(c.path), c.yes) << c.path;
  std::filesystem::remove_all(dir);
}

TEST(ApiRequest, CommandLineAndTruncate) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(first_item_argument(Args{"prog", "--background", "magnet:?x"}), "magnet:?x");
  EXPECT_EQ(first_item_argument(Args{"prog", "--background"}), std::nullopt);
  EXPECT_EQ(first_item_argument(Args{"prog", "-x", "y"}), "-x");
  EXPECT_EQ(first_item_argument(Args{"prog", "-"}), "-");
  EXPECT_EQ(first_item_argument(Args{"prog", ""}), "");
  EXPECT_EQ(first_item_argument(Args{"prog"}), std::nullopt);
  EXPECT_EQ(first_item_argument(Args{"--background"}), std::nullopt);
  EXPECT_TRUE(has_background_flag(Args{"prog", "x", "--background"}));
  EXPECT_TRUE(has_background_flag(Args{"--background"}));
  EXPECT_FALSE(has_background_flag(Args{"prog", "--Background", "--background=1"}));

  std::string s300;
  for (int i = 0; i < 300; ++i)
    s300 += static_cast<char>('a' + i % 26);
  EXPECT_EQ(truncate_text(s300, 200), s300.substr(0, 200));
  EXPECT_EQ(truncate_text("abc", 3), "abc");
  EXPECT_EQ(truncate_text("abc", 0), "");
  EXPECT_EQ(truncate_text("\xF0\x9F\x98\x80\xF0\x9F\x98\x81x", 1), "\xF0\x9F\x98\x80");
  EXPECT_EQ(truncate_text("\xD8\xB9\xD8\xB1", 1), "\xD8\xB9");
}

TEST(ApiRequest, Handbacks) {
  clear_browser_handbacks();
  const auto t0 = HandbackClock::now();
  using namespace std::chrono_literals;
  remember_browser_handback("http://a/x", t0);
  EXPECT_TRUE(browser_handback_check({{"http://a/x"}}, t0 + 10s));
  EXPECT_FALSE(browser_handback_check({{"http://a/x"}}, t0 + 10s));

  remember_browser_handback("http://a/old", t0);
  EXPECT_TRUE(browser_handback_check({{"http://a/old"}}, t0 + 299s + 999ms));
  remember_browser_handback("http://a/old", t0);
  EXPECT_FALSE(browser_handback_check({{"http://a/old"}}, t0 + 300s));

  remember_browser_handback("http://a/1", t0);
  remember_browser_handback("http://a/2", t0 + 1s);
  EXPECT_TRUE(browser_handback_check({{"http://a/2", "http://a/1"}}, t0 + 2s));
  EXPECT_TRUE(browser_handback_check({{"http://a/2"}}, t0 + 2s));
  EXPECT_FALSE(browser_handback_check({{"http://a/1"}}, t0 + 2s));

  remember_browser_handback("http://a/c", t0);
  EXPECT_FALSE(browser_handback_check({{"http://A/c", "http://a/c/"}}, t0 + 1s));
  remember_browser_handback("magnet:?xt=1", t0);
  remember_browser_handback("HTTP://a/up", t0);
  EXPECT_FALSE(browser_handback_check({{"magnet:?xt=1", "HTTP://a/up"}}, t0 + 1s));

  remember_browser_handback("http://a/twice", t0);
  remember_browser_handback("http://a/twice", t0);
  EXPECT_TRUE(browser_handback_check({{"http://a/twice"}}, t0 + 1s));
  EXPECT_TRUE(browser_handback_check({{"http://a/twice"}}, t0 + 1s));
  EXPECT_FALSE(browser_handback_check({{"http://a/twice"}}, t0 + 1s));
  clear_browser_handbacks();
}

struct CaptureSettings {
  std::string capture_exts = "ZIP  Mp4\nexe";
  std::string skip_sites;
  std::vector<std::string> skip_addresses = {"http://x/*", "y"};
  std::string skip_key = "Alt";
  std::string force_key = "Ctrl";
  bool panel_enabled = true;
  std::string panel_skip_sites = "a.example b.example";
  std::uint64_t panel_min_video_kb = 500;
  std::uint64_t panel_min_audio_kb = 100;
};

TEST(ApiRequest, PingAndConfigReplies) {
  EXPECT_EQ(read_extension_manifest(), "1.1.0");
  EXPECT_EQ(ping_reply(), R"({"app":"OxelDownload","version":"1.1.4","ext":"1.1.0"})");
  EXPECT_EQ(api_config_json(CaptureSettings{}),
            R"({"captureExts":["zip","mp4","exe"],"forceKey":"Ctrl","ok":true,"panel":{"enabled":true,)"
            R"("minAudioKb":100,"minVideoKb":500,"skipSites":["a.example","b.example"]},)"
            R"("skipAddresses":["http://x/*","y"],"skipKey":"Alt","skipSites":[]})");
}

// A record's list in both forms, in order, and arrays where the record holds no list.
TEST(ApiRequest, ListsInEveryForm) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  {
    auto r = parse_links_body(R"(["p",[["a","t"],{"url":"b"},["c"]],"k=v"])");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->page, "p");
    EXPECT_EQ(r->links, (std::vector<PageLink>{{"a", "t"}, {"b", ""}, {"c", ""}}));
    EXPECT_EQ(r->cookies, "k=v");
  }
  auto add = parse_add_body(R"(["u",null,null,null,null,null,[["A","1"],["B","2"],["B","3"]]])");
  ASSERT_TRUE(add) << add.error().message;
  EXPECT_EQ(add->headers, (Pairs{{"A", "1"}, {"B", "2"}, {"B", "3"}}));
  auto resolve = parse_resolve_body(R"(["u",[["d","n","v"],{"domain":"e","name":"m","value":"w"}]])");
  ASSERT_TRUE(resolve);
  ASSERT_EQ(resolve->cookie_list.size(), 2u);
  EXPECT_EQ(resolve->cookie_list[1].domain, "e");
  EXPECT_EQ(parse_browser_body(R"([["x","y"]])")->urls, (std::vector<std::string>{"x", "y"}));
  const char *refused[] = {
      R"({"links":[],"links":[]})",   // the list twice
      R"({"page":[],"links":[]})",    // an array for a text
      R"([[],[]])",                   // the same, positional
      R"({"links":[{"url":"a"},1]})", // an element of the wrong kind after a good one
      R"({"links":[{}]})",            // an element without its address
  };
  for (const char *body : refused)
    EXPECT_FALSE(parse_links_body(body)) << body;
  EXPECT_FALSE(parse_add_body(R"({"url":"u","referrer":["r"]})"));
  EXPECT_FALSE(parse_browser_body(R"({"urls":["a",["b"]]})"));
}

// Parts of a body that no reader uses are checked and dropped, never kept: a body at the largest
// route limit holding only such parts costs little memory beyond its own bytes.
TEST(ApiRequest, UnusedPartsOfABodyAreNotKept) {
  auto filled = [](std::string head, std::string tail) {
    while (head.size() < 16 * 1024 * 1024)
      head += "1,";
    return head + "1" + tail;
  };
  auto peak_mb = [] {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
  };
  struct Case {
    std::string name;
    std::function<bool()> parse;
    bool ok;
  } cases[] = {
      {"unknown member", [&] { return parse_links_body(filled(R"({"links":[],"x":[)", "]}")).has_value(); },
       true},
      {"unknown member of a link",
       [&] { return parse_links_body(filled(R"({"links":[{"url":"a","x":[)", "]}]}")).has_value(); }, true},
      {"extra positional value",
       [&] {
         return parse_add_body(filled(R"(["u",null,null,null,null,null,null,null,null,[)", "]]")).has_value();
       },
       false},
      {"long header pair",
       [&] { return parse_add_body(filled(R"({"url":"u","headers":[["A","1",)", "]]}")).has_value(); },
       false},
      {"links without addresses",
       [&] {
         std::string body = R"({"links":[)";
         while (body.size() < 16 * 1024 * 1024)
           body += "{},";
         return parse_links_body(body + "{}]}").has_value();
       },
       false},
      {"open-torrent member",
       [&] { return parse_open_torrent_body(filled(R"({"path":"p","x":[)", "]}")).has_value(); }, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const long before = peak_mb();
    EXPECT_EQ(c.parse(), c.ok);
    // The body itself and its copy inside the case take about 50 MB; a kept tree would take ~800.
    EXPECT_LT(peak_mb() - before, 200);
  }
}

} // namespace
