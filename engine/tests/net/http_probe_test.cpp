/*
 * Tests the HTTP probe, the request that learns a download's size, name, resumability and final
 * address, against a local fault server whose query parameters choose how it misbehaves. The
 * fixture starts one server over one temporary directory for the whole suite and turns the
 * callback-based start_probe into a blocking call. Tests then compare the probe's result with the
 * server's own log of requests, read from /_stats. That log lives as long as the server, so a test
 * that counts requests must call /_reset first. The tests at the end need no server and check the
 * parsing and decision rules directly.
 */
#include "http_probe.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <future>
#include <vector>

#include <gtest/gtest.h>

#include "test_processes.h"

namespace yorv::engine {
namespace {

using namespace std::chrono_literals;
namespace t = yorv::test;

// Directory and server are static because gtest builds a new fixture object for each test, while
// SetUpTestSuite runs once. Everything the server has logged therefore carries over from one test
// to the next until it is reset.
class ProbeTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Runs before any fixture object builds its client, so proxy variables in the environment
    // cannot send these loopback requests elsewhere.
    t::unset_proxy_variables();
    root_ = new t::TempDir("yorv-probe");
    // The length 12345 is the total size the tests expect wherever file.zip is fetched. Change
    // both together; the same holds for the 13 bytes of page below.
    t::write_file(root_->path / "file.zip", t::pattern_bytes(12345));
    t::write_file(root_->path / "index.m3u8", "#EXTM3U\n");
    std::filesystem::create_directories(root_->path / "hls/a/b");
    t::write_file(root_->path / "hls/a/b/index.m3u8", "#EXTM3U\n");
    t::write_file(root_->path / "live.php", "#EXTM3U\n");
    t::write_file(root_->path / "page", "<html></html>");
    server_ = new t::FaultServer(root_->path);
  }
  static void TearDownTestSuite() {
    // The server was given the directory's path, so it goes first and the directory outlives it.
    delete server_;
    delete root_;
  }

  // Starts a probe and blocks until its callback delivers the result. The promise is a local
  // captured by reference, so this function must not return before the callback has run, which
  // f.get() ensures. The callback has to run exactly once: a second set_value would throw, and a
  // missing call would hang the test.
  Result<ProbeInfo> probe(const std::string &url, const RequestHeaders &h = {},
                          HttpTimeouts to = {5000ms, 5000ms}) {
    std::promise<Result<ProbeInfo>> p;
    auto f = p.get_future();
    start_probe(
        client_, url, h, "YorvTest/1", [&](Result<ProbeInfo> r) { p.set_value(std::move(r)); }, to);
    return f.get();
  }

  // Counts logged requests by counting the quoted key "path" in the stats text. The exact counts
  // expected by the tests hold only because /_reset and /_stats do not appear in the log
  // themselves.
  size_t requests() {
    const std::string s = t::http_get(server_->url("/_stats"));
    size_t n = 0;
    for (size_t at = s.find("\"path\""); at != std::string::npos; at = s.find("\"path\"", at + 1))
      ++n;
    return n - 0;
  }

  // The request targets the server has seen since its last reset, in order.
  std::vector<std::string> request_paths() {
    const std::string s = t::http_get(server_->url("/_stats"));
    std::vector<std::string> out;
    const std::string key = "\"path\": \"";
    // After each entry the search resumes at the closing quote of the path just read, so a path's
    // own text is never searched for the key.
    for (size_t at = s.find(key); at != std::string::npos; at = s.find(key, at)) {
      at += key.size();
      std::string path;
      // Undoes backslash escapes by keeping the character after the backslash, so an escaped quote
      // does not end the path early.
      for (; at < s.size() && s[at] != '"'; ++at)
        path.push_back(s[at] == '\\' ? s[++at] : s[at]);
      out.push_back(path);
    }
    return out;
  }

  static t::TempDir *root_;
  static t::FaultServer *server_;
  // Built anew with every test's fixture object, unlike the shared server.
  SharedHttpClient client_ = *build_http_client(ProxyConfig{"", "", "", "", 0, 0});
};
t::TempDir *ProbeTest::root_ = nullptr;
t::FaultServer *ProbeTest::server_ = nullptr;

// Holds two headers that the fallback can drop, which makes three header sets and, with and
// without Range, six requests.
RequestHeaders with_cookies_and_referer() {
  RequestHeaders h;
  h.cookies = "sid=1";
  h.referer = "http://127.0.0.1/page";
  return h;
}

// One probe and its expected outcome. For rows with an error, size, resumable and file_name are
// mere fillers, since they are compared only on success.
struct Case {
  const char *name;
  std::string path;
  RequestHeaders headers;
  const char *error; // nullptr: success
  std::optional<uint64_t> size;
  bool resumable;
  const char *file_name;
  size_t requests; // 0: not checked
};

TEST_F(ProbeTest, Cases) {
  // Kept in a named string because the table stores its c_str() pointer, which must stay valid
  // while the loop runs.
  const std::string too_many_redirects = too_many_redirects_error(15).message;
  RequestHeaders login;
  login.auth = std::make_pair(std::string("u"), std::string("p"));
  // The request counts follow from the retry rules. A plain 404 is tried with and without Range,
  // making 2, while a 401 or 500 ends after 1. Fifteen hops plus the file make 16; with sixteen,
  // the sixteenth answer is one redirect too many, so the count is again 16. An answer whose head
  // holds a NUL byte is asked for twice, so the endless loop doubles to 32.
  const Case cases[] = {
      {"range served", "/file.zip", {}, nullptr, 12345, true, "file.zip", 1},
      {"200 to the range", "/file.zip?ignore_range=1", {}, nullptr, 12345, false, "file.zip", 1},
      {"416 then 200 without Range", "/file.zip?range_status=416", {}, nullptr, 12345, false, "file.zip", 2},
      {"403 everywhere: six requests", "/file.zip?status=403", with_cookies_and_referer(),
       "server answered HTTP 403", std::nullopt, false, "", 6},
      {"401 stops at once", "/file.zip?auth=u:p", with_cookies_and_referer(), auth_required_message.data(),
       std::nullopt, false, "", 1},
      {"login accepted", "/file.zip?auth=u:p", login, nullptr, 12345, true, "file.zip", 1},
      {"other status fails",
       "/file.zip?status=500",
       {},
       "server answered HTTP 500",
       std::nullopt,
       false,
       "",
       1},
      {"bad Content-Range",
       "/file.zip?bad_range=1",
       {},
       "server returned an invalid Content-Range",
       std::nullopt,
       false,
       "",
       1},
      {"redirect", "/redirect?to=/file.zip", {}, nullptr, 12345, true, "file.zip", 2},
      {"Content-Disposition extended name",
       "/file.zip?cd=attachment%3B%20filename*%3DUTF-8%27%27na%25C3%25AFve.txt",
       {},
       nullptr,
       12345,
       true,
       "na\xc3\xafve.txt",
       1},
      {"Content-Disposition traversal",
       "/file.zip?cd=attachment%3B%20filename%3D%22..%2F..%2Fetc%2Fpasswd%22",
       {},
       nullptr,
       12345,
       true,
       ".._.._etc_passwd",
       1},
      {"Content-Disposition hiding name", "/file.zip?cd=attachment", {}, nullptr, 12345, true, "file.zip", 1},
      {"content type names the extension",
       "/page?ctype=application/pdf",
       {},
       nullptr,
       13,
       true,
       "page.pdf",
       1},
      {"playlist by type",
       "/index.m3u8?ctype=application/vnd.apple.mpegURL",
       {},
       nullptr,
       std::nullopt,
       false,
       "index.ts",
       1},
      {"playlist with a dynamic-page name",
       "/live.php?ctype=application/x-mpegurl",
       {},
       nullptr,
       std::nullopt,
       false,
       "live.php",
       1},
      {"not found", "/missing.bin", {}, "server answered HTTP 404", std::nullopt, false, "", 2},
      {"fifteen redirects are followed",
       "/redirect?hops=15&to=/file.zip",
       {},
       nullptr,
       12345,
       true,
       "file.zip",
       16},
      {"sixteen redirects are too many",
       "/redirect?hops=16&to=/file.zip",
       {},
       too_many_redirects.c_str(),
       std::nullopt,
       false,
       "",
       16},
      {"a redirect loop", "/redirect?loop=1", {}, too_many_redirects.c_str(), std::nullopt, false, "", 16},
      // A header with a NUL byte counts as absent (the request goes again over a connection of its own).
      {"a NUL byte in a header value", "/file.zip?nul_header=value", {}, nullptr, 12345, true, "file.zip", 2},
      {"a NUL byte in a header name", "/file.zip?nul_header=name", {}, nullptr, 12345, true, "file.zip", 2},
      {"a NUL byte in the file name", "/file.zip?nul_header=cd", {}, nullptr, 12345, true, "file.zip", 2},
      {"a NUL byte after a redirect",
       "/redirect?to=/file.zip%3Fnul_header%3Dvalue",
       {},
       nullptr,
       12345,
       true,
       "file.zip",
       3},
      {"a NUL byte in a redirect",
       "/redirect?to=/file.zip&nul_header=1",
       {},
       nullptr,
       12345,
       true,
       "file.zip",
       3},
      {"NUL bytes in a redirect loop",
       "/redirect?loop=1&nul_header=1",
       {},
       too_many_redirects.c_str(),
       std::nullopt,
       false,
       "",
       32},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    t::http_get(server_->url("/_reset"));
    auto r = probe(server_->url(c.path), c.headers);
    if (c.error) {
      // A failed ASSERT leaves the whole test function, so later rows are not run; a failed EXPECT
      // lets them go on.
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.error);
    }
    if (!c.error) {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(r->total_size, c.size);
      EXPECT_EQ(r->resumable, c.resumable);
      EXPECT_EQ(r->file_name, c.file_name);
      // No successful row had to give up a header. Dropping Range alone, as in the 416 row, does
      // not count as using other headers.
      EXPECT_FALSE(r->headers_used.has_value());
    }
    if (c.requests) {
      EXPECT_EQ(requests(), c.requests);
    }
  }
}

TEST_F(ProbeTest, ValidatorsAndFinalAddress) {
  // The escaped %3F and %3D keep lastmod inside the redirect's target, so it reaches /file.zip and
  // not the redirect itself.
  auto r = probe(server_->url("/redirect?to=/file.zip%3Flastmod%3D1"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->final_url, server_->url("/file.zip?lastmod=1"));
  ASSERT_TRUE(r->etag);
  // The tag is kept with its quotes, in the form it must have when sent back.
  EXPECT_EQ(r->etag->front(), '"');
  ASSERT_TRUE(r->last_modified);
  EXPECT_EQ(http_date(*r->last_modified), "Tue, 14 Nov 2023 22:13:21 GMT");
  EXPECT_EQ(r->content_type, "application/octet-stream");

  // A weak tag (W/ prefix) and an unquoted one both count as no tag. If-Range needs a strong
  // validator, so neither could guard a resumed download.
  auto weak = probe(server_->url("/file.zip?etag=W/%22x%22"));
  ASSERT_TRUE(weak);
  EXPECT_FALSE(weak->etag);
  auto bare = probe(server_->url("/file.zip?etag=abc"));
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->etag);
}

// A redirect's Location is read against the address that answered as a browser reads it: the server gets
// the request line a browser sends.
TEST_F(ProbeTest, RedirectTargetsAreReadAsBrowsersRead) {
  const std::string want = "/hls/a/b/index.m3u8?tok=1";
  const std::string self = "127.0.0.1:" + std::to_string(server_->port());
  // Locations are resolved against /r1/redirect, so one step up leads to the root. For example,
  // /r1/.%2E/hls/a/x/%2e./b/ first drops r1, then x, leaving /hls/a/b/.
  const struct {
    const char *name;
    std::string location;
    std::string final_suffix; // after the address asked for
  } cases[] = {
      {"backslashes", "..\\hls\\a\\b\\index.m3u8?tok=1", ""},
      {"dot segments in percent escapes", "%2e%2e/hls/a/%2E/b/index.m3u8?tok=1", ""},
      {"dot segments spelt otherwise", "/r1/.%2E/hls/a/x/%2e./b/index.m3u8?tok=1", ""},
      {"scheme-relative", "//" + self + "/hls/a/b/index.m3u8?tok=1", ""},
      {"scheme-relative with backslashes", "\\\\" + self + "\\hls\\a\\b\\index.m3u8?tok=1", ""},
      {"a fragment, which is not sent", "../hls/a/b/index.m3u8?tok=1#t=10", "#t=10"},
  };
  // Escapes everything but letters and digits, so that a location with ?, # or a backslash travels
  // as a single query value. An existing escape is escaped again: %2e becomes %252e, and the
  // server's decoding gives back %2e.
  auto escaped = [](const std::string &s) {
    std::string out;
    // Read as unsigned char because isalnum is undefined for negative values, and so that %02X
    // yields two digits, which with the percent sign and terminator fill the four bytes of hex.
    for (unsigned char c : s) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    return out;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    t::http_get(server_->url("/_reset"));
    const std::string first = "/r1/redirect?to=" + escaped(c.location);
    auto r = probe(server_->url(first));
    // Checked before the ASSERT, so the paths actually requested are reported even when the probe
    // fails.
    EXPECT_EQ(request_paths(), (std::vector<std::string>{first, want}));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->final_url, server_->url(want) + c.final_suffix);
  }

  auto broken = probe(server_->url("/r1/redirect?to=http%3A%2F%2F%5B%3A%3A1"));
  ASSERT_FALSE(broken);
  ASSERT_TRUE(broken.error().cause);
  EXPECT_EQ(broken.error().cause->message, "the server redirected to an address that is not valid");
}

// The server refuses requests that carry a cookie, so the probe succeeds only with a later header
// set. headers_used reports that set: cookies gone, referer kept, and Range still sent, hence
// resumable.
TEST_F(ProbeTest, FallsBackToFewerHeaders) {
  auto h = with_cookies_and_referer();
  auto r = probe(server_->url("/file.zip?deny_cookie=1"), h);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_TRUE(r->headers_used);
  EXPECT_FALSE(r->headers_used->cookies);
  EXPECT_EQ(r->headers_used->referer, h.referer);
  EXPECT_TRUE(r->resumable);
}

TEST_F(ProbeTest, ConnectionFailuresAndTimeLimits) {
  // Nothing listens on the free port, so the connection is refused. 111 is ECONNREFUSED on Linux,
  // which ties these expectations to that platform.
  auto refused = probe("http://127.0.0.1:" + std::to_string(t::free_port()) + "/x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "could not connect to server");
  ASSERT_TRUE(refused.error().cause);
  EXPECT_NE(refused.error().cause->message.find("(os error 111)"), std::string::npos)
      << refused.error().cause->message;
  EXPECT_EQ(refused.error().code, 111);

  // The 300ms limits replace the default of 5000ms, so the wait for the stalled head ends quickly.
  auto slow = probe(server_->url("/file.zip?stall_head=3"), {}, {300ms, 300ms});
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().message, "timed out waiting for response headers");
}

TEST_F(ProbeTest, OnlyHttpAndHttpsAreFetched) {
  // The file really exists, so the failure comes from the scheme and not from a missing file. The
  // ftp case below shows that the limit also covers redirect targets.
  const auto secret = root_->path / "file.zip";
  auto local = probe("file://" + secret.string());
  ASSERT_FALSE(local);
  EXPECT_EQ(local.error().message, "could not connect to server");
  auto ftp = probe(server_->url("/redirect?to=ftp://127.0.0.1/x"));
  ASSERT_FALSE(ftp);
  EXPECT_EQ(ftp.error().message, "could not connect to server");
}

TEST_F(ProbeTest, HeaderInjectionIsRefusedBeforeSending) {
  t::http_get(server_->url("/_reset"));
  RequestHeaders h;
  // Sent as it stands, the CR LF would end the Referer line and start a header of its own. The
  // count of zero requests shows the refusal comes before anything is sent.
  h.referer = "http://a/\r\nX-Injected: 1";
  auto r = probe(server_->url("/file.zip"), h);
  ASSERT_FALSE(r);
  EXPECT_EQ(requests(), 0u);
  RequestHeaders nul;
  // The length 3 is passed because building the string from the literal alone would stop at the
  // NUL and give just "a".
  nul.extra = {{"X-A", std::string("a\0b", 3)}};
  EXPECT_FALSE(probe(server_->url("/file.zip"), nul));
  EXPECT_EQ(requests(), 0u);
}

TEST_F(ProbeTest, CredentialsStayWithTheirHost) {
  t::http_get(server_->url("/_reset"));
  RequestHeaders h;
  h.cookies = "sid=secret";
  h.auth = std::make_pair(std::string("user"), std::string("pw"));
  // The same server under another host name, so both requests land in one log although their hosts
  // differ.
  const std::string other = "http://localhost:" + std::to_string(server_->port()) + "/file.zip";
  auto r = probe(server_->url("/redirect?to=" + other), h);
  ASSERT_TRUE(r) << r.error().message;
  const std::string stats = t::http_get(server_->url("/_stats"));
  // Splits the log at the second request. The redirect's own path also contains /file.zip, but not
  // directly after the opening quote, so it does not match.
  const size_t second = stats.find("\"path\": \"/file.zip\"");
  ASSERT_NE(second, std::string::npos);
  const std::string after = stats.substr(second);
  EXPECT_EQ(after.find("Authorization"), std::string::npos);
  EXPECT_EQ(after.find("sid=secret"), std::string::npos);
  const std::string before = stats.substr(0, second);
  // Shows that the credentials were sent to the first host; without this, the absence checks above
  // would also pass if they were never sent at all.
  EXPECT_NE(before.find("Authorization"), std::string::npos);

  // Same host, another port: still another origin.
  t::FaultServer other_port(root_->path);
  auto r2 = probe(server_->url("/redirect?to=" + other_port.url("/file.zip")), h);
  ASSERT_TRUE(r2) << r2.error().message;
  const std::string seen = t::http_get(other_port.url("/_stats"));
  // The request must have arrived for the absence checks that follow to mean anything.
  EXPECT_NE(seen.find("/file.zip"), std::string::npos);
  EXPECT_EQ(seen.find("Authorization"), std::string::npos);
  EXPECT_EQ(seen.find("sid=secret"), std::string::npos);

  // Redirects and answers whose heads hold a NUL byte are read by the engine itself: the same rule holds.
  t::http_get(other_port.url("/_reset"));
  // The plain nul_header=1 applies to the redirect, while the escaped one belongs to the target,
  // so both answers hold a NUL byte.
  auto r3 =
      probe(server_->url("/redirect?nul_header=1&to=" + other_port.url("/file.zip%3Fnul_header%3Dvalue")), h);
  ASSERT_TRUE(r3) << r3.error().message;
  EXPECT_EQ(r3->total_size, 12345u);
  const std::string far = t::http_get(other_port.url("/_stats"));
  EXPECT_NE(far.find("nul_header=value"), std::string::npos);
  EXPECT_EQ(far.find("Authorization"), std::string::npos);
  EXPECT_EQ(far.find("sid=secret"), std::string::npos);
}

// Units match in any case and a leading plus is accepted, but an unknown part, a reversed range or
// an end not below the total is refused. The last number is 2^64, one more than uint64_t holds: if
// it wrapped to 0, the value would pass as the valid 0-0/1.
TEST(ProbeRules, ContentRange) {
  struct C {
    const char *v;
    std::optional<ContentRange> want;
  } cases[] = {
      {"bytes 0-0/12345", ContentRange{0, 0, 12345}},
      {"BYTES 5-9/10", ContentRange{5, 9, 10}},
      {"bytes +1-+2/+3", ContentRange{1, 2, 3}},
      {"bytes 0-0/0", std::nullopt},
      {"bytes 2-1/10", std::nullopt},
      {"bytes */10", std::nullopt},
      {"bytes 0-0/*", std::nullopt},
      {"items 0-0/1", std::nullopt},
      {"bytes 0-18446744073709551616/1", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse_content_range(c.v), c.want) << c.v;
}

// Each header set yields two variants, first with Range and then without, so the counts are twice
// the number of sets. Cookies with referer give three sets, an origin or a custom user agent gives
// two, and a login adds none because it is never dropped.
TEST(ProbeRules, Variants) {
  struct C {
    RequestHeaders h;
    size_t count;
  };
  RequestHeaders origin;
  origin.extra = {{"ORIGIN", "http://a"}, {"X-Other", "1"}};
  RequestHeaders login;
  login.auth = std::make_pair(std::string("u"), std::string(""));
  RequestHeaders agent;
  agent.user_agent = "own";
  const C cases[] = {{{}, 2}, {with_cookies_and_referer(), 6}, {origin, 4}, {login, 2}, {agent, 4}};
  for (const auto &c : cases) {
    const auto v = header_fallback_variants(c.h);
    ASSERT_EQ(v.size(), c.count);
    for (size_t i = 0; i < v.size(); ++i) {
      EXPECT_EQ(v[i].range, i % 2 == 0);
      EXPECT_EQ(v[i].headers.auth, c.h.auth);
    }
  }
  // Index 2 is the first variant of the second header set. ORIGIN is gone whatever its case, while
  // the unrelated X-Other stays.
  const auto o = header_fallback_variants(origin);
  EXPECT_EQ(o[2].headers.extra.size(), 1u);
  EXPECT_EQ(o[2].headers.extra[0].first, "X-Other");
}

TEST(ProbeRules, IfRangeAndCdnAndWebPage) {
  const DateTime when{std::chrono::seconds(784111777)};
  // The entity tag wins over the date, the date is used when there is no tag, and with neither
  // there is no value.
  EXPECT_EQ(if_range_value(std::string("\"e\""), when), "\"e\"");
  EXPECT_EQ(if_range_value(std::nullopt, when), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(if_range_value(std::nullopt, std::nullopt), std::nullopt);
  // The match looks at the host only, ignoring case and accepting subdomains; the same name in a
  // path does not count.
  EXPECT_TRUE(is_video_cdn_url("https://r1---sn.GoogleVideo.com/videoplayback?x=1"));
  EXPECT_TRUE(is_video_cdn_url("https://googlevideo.com/"));
  EXPECT_FALSE(is_video_cdn_url("https://example.com/googlevideo.com"));
  EXPECT_FALSE(is_video_cdn_url("not an address"));
  // An HTML answer counts as a web page when the file name is not itself an HTML name. Thus a.php
  // is one, while a.HTML is taken as a file that was asked for, and without a content type the
  // answer is no.
  ProbeInfo p;
  p.content_type = "text/html; charset=utf-8";
  p.file_name = "a.php";
  EXPECT_TRUE(is_web_page_response(p));
  p.file_name = "a.HTML";
  EXPECT_FALSE(is_web_page_response(p));
  p.content_type.reset();
  EXPECT_FALSE(is_web_page_response(p));
}

} // namespace
} // namespace yorv::engine

namespace yorv::engine {
namespace {

// Parses each text and writes it back, so both directions are checked together. Accepted dates run
// from the start of 1678 to the last second of 2261, whole years that fit in a signed 64-bit count
// of nanoseconds around 1970.
TEST(ProbeRules, HttpDates) {
  struct Case {
    const char *text;
    std::optional<const char *> want; // as written back, or no date
  } cases[] = {
      {"Tue, 14 Nov 2023 22:13:21 GMT", "Tue, 14 Nov 2023 22:13:21 GMT"},
      {"Thu, 01 Jan 1970 00:00:00 GMT", "Thu, 01 Jan 1970 00:00:00 GMT"},
      {"not a date", std::nullopt},
      {"Fri, 01 Jan 2300 00:00:00 GMT", std::nullopt}, // beyond what a timestamp holds
      {"Mon, 01 Jan 1600 00:00:00 GMT", std::nullopt},
      // The range of every instant the program keeps, to the second.
      {"Tue, 31 Dec 2261 23:59:59 GMT", "Tue, 31 Dec 2261 23:59:59 GMT"},
      {"Sat, 01 Jan 2262 00:00:00 GMT", std::nullopt},
      {"Sat, 01 Jan 1678 00:00:00 GMT", "Sat, 01 Jan 1678 00:00:00 GMT"},
      {"Fri, 31 Dec 1677 23:59:59 GMT", std::nullopt},
  };
  for (const auto &c : cases) {
    auto d = parse_http_date(c.text);
    ASSERT_EQ(d.has_value(), c.want.has_value()) << c.text;
    // The ASSERT also passes when both sides are empty, and then there is nothing to dereference.
    if (d) {
      EXPECT_EQ(http_date(*d), *c.want) << c.text;
    }
  }
}

} // namespace
} // namespace yorv::engine
