/*
 * Talks to the local HTTP API over loopback sockets and compares its answers and what reaches the
 * UI side through the channel. A test binds a server to a free port, starts it and sends
 * hand-written HTTP text, so that odd hosts, origins and lengths can be tried too. The UI side is
 * played by UiSide, whose taken() hands over what arrived, or by a test that drains the channel
 * itself. Tests that need their own network or a low descriptor limit run this program again as a
 * child; an environment variable tells the inner test to run and not to skip itself.
 */
#include "api.h"
#include "api_ui_side.h"
#include "private_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern char **environ;

using namespace yorv::app;
using yorv::app::test::UiSide;
using namespace std::chrono_literals;

namespace {

// What api_config_json() turns into the answer to /config. The numbers differ so that a mix-up
// would show: panel_min_video_kb 1 and panel_min_audio_kb 2 come back as "minVideoKb":1 and
// "minAudioKb":2, and the text "zip mp4" comes back as a list of two.
struct CaptureSettings {
  std::string capture_exts = "zip mp4";
  std::string skip_sites = "a.example";
  std::vector<std::string> skip_addresses;
  std::string skip_key = "Alt";
  std::string force_key = "";
  bool panel_enabled = false;
  std::string panel_skip_sites;
  std::uint64_t panel_min_video_kb = 1;
  std::uint64_t panel_min_audio_kb = 2;
};

// The caller owns the descriptor; -1 means no connection. Success means that the system has set up
// the connection, not that the server has accepted it, so tests that depend on acceptance wait for
// an answer first.
int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads until the peer closes or `limit` passes; returns what arrived.
std::string read_all(int fd, std::chrono::milliseconds limit = 5s) {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + limit;
  char buf[65536];
  for (;;) {
    // Worked out anew in each round, so that the limit holds for the whole reading and not for
    // each piece. The check below also keeps a negative number away from poll, which would take it
    // as waiting forever.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left <= 0ms)
      break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) != 1)
      break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0)
      break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// One send may take just a part of the data, hence the loop. A failure ends it quietly, because
// the server may refuse a long body unread and close; the tests judge by the answer. MSG_NOSIGNAL
// keeps such a close from killing the program with SIGPIPE.
void send_all(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0)
      return;
    done += static_cast<std::size_t>(n);
  }
}

struct Reply {
  // Stays 0 when no complete head arrived, which no expected status matches.
  int status = 0;
  std::string head;
  std::string body;
};

Reply parse_reply(const std::string &raw) {
  Reply r;
  const auto end = raw.find("\r\n\r\n");
  if (raw.size() < 12 || end == std::string::npos)
    return r;
  // In "HTTP/1.1 200 OK" the status takes the three characters from position 9. The size check
  // above makes sure that they are there.
  r.status = std::atoi(raw.substr(9, 3).c_str());
  r.head = raw.substr(0, end);
  r.body = raw.substr(end + 4);
  return r;
}

// One request on a fresh connection; the request is written from another thread so that a
// large body never blocks the reading of the answer.
Reply http_exchange(std::uint16_t port, const std::string &request) {
  const int fd = connect_to(port);
  if (fd < 0)
    return {};
  // request is held by reference, which works because the thread is joined before this function
  // returns.
  std::thread writer([fd, &request] { send_all(fd, request); });
  const std::string raw = read_all(fd);
  // Joined before the descriptor is closed: a writer still at work could otherwise send into a new
  // connection that got the same number.
  writer.join();
  ::close(fd);
  return parse_reply(raw);
}

std::string lower(std::string s) {
  // The cast matters: tolower is not defined for the negative values a plain char can have.
  for (auto &c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class ApiServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Port 0 lets the system choose a free one. The 600 ms are the patience with slow clients,
    // kept short so that the test about them ends soon.
    auto s = ApiServer::bind(0, ApiServerOptions{600ms});
    ASSERT_TRUE(s) << s.error().message;
    server = std::move(*s);
    port = server->port();
    server->start({channel, [] { return api_config_json(CaptureSettings{}); }});
    host = "127.0.0.1:" + std::to_string(port);
  }

  // Builds the text of one request. extra holds complete header lines, each with its own line end.
  // Tests that bring their own Host line pass with_host as false, so that there are not two. A
  // POST gets a Content-Length even when its body is empty, and "Connection: close" lets
  // read_all() end with the answer and not with its time limit.
  std::string request(std::string_view method, std::string_view target, std::string_view body = "",
                      std::string extra = "X-Tovimar: 1\r\n", bool with_host = true) const {
    std::string r = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
    if (with_host)
      r += "Host: " + host + "\r\n";
    r += extra;
    if (!body.empty() || method == "POST")
      r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    r += "Connection: close\r\n\r\n";
    r += body;
    return r;
  }

  // The order of the members counts. ui is built from channel, and since members are destroyed in
  // reverse, the server goes first while the channel and the UI side are still there.
  std::shared_ptr<ApiChannel> channel = ApiChannel::create();
  UiSide ui{channel};
  std::unique_ptr<ApiServer> server;
  std::uint16_t port = 0;
  std::string host;
};

// Beyond the single answers, the table fixes the order of the checks. An OPTIONS request without a
// Host gets "forbidden" and not "bad host", so the method comes before the host; a bad origin
// without the marker gets "forbidden" and not "missing header", so the origin comes before the
// marker. An unknown route is a 404 after these have passed.
TEST_F(ApiServerTest, GuardsAndRoutes) {
  const std::string p = std::to_string(port);
  const auto torrent =
      std::filesystem::temp_directory_path() / ("api-test-" + std::to_string(::getpid()) + ".torrent");
  // The temporary stream is closed at the end of this statement, so the file is complete before a
  // request names it. It holds a tiny bencoded dictionary whose info has the name "x".
  std::ofstream(torrent) << "d4:infod4:name1:xee";
  const std::string torrent_body = R"({"path":")" + torrent.string() + R"("})";
  struct Case {
    std::string name;
    std::string raw;
    int status;
    std::string body;
  } cases[] = {
      {"options first", request("OPTIONS", "/add", "", "X-Tovimar: 1\r\nOrigin: chrome-extension://abc\r\n"),
       403, R"({"error":"forbidden"})"},
      {"options bare", "OPTIONS /ping HTTP/1.1\r\nConnection: close\r\n\r\n", 403,
       R"({"error":"forbidden"})"},
      {"no host", request("GET", "/ping", "", "X-Tovimar: 1\r\n", false), 403, R"({"error":"bad host"})"},
      {"host capitals", request("GET", "/ping", "", "Host: LOCALHOST:" + p + "\r\nX-Tovimar: 1\r\n", false),
       200, R"({"app":"OxelDownload","version":"1.1.4","ext":"1.1.0"})"},
      {"host blanks", request("GET", "/ping", "", "Host:   127.0.0.1:" + p + "  \r\nX-Tovimar: 1\r\n", false),
       200, R"({"app":"OxelDownload","version":"1.1.4","ext":"1.1.0"})"},
      {"host without port", request("GET", "/ping", "", "Host: localhost\r\nX-Tovimar: 1\r\n", false), 403,
       R"({"error":"bad host"})"},
      {"host other port", request("GET", "/ping", "", "Host: 127.0.0.1:1\r\nX-Tovimar: 1\r\n", false), 403,
       R"({"error":"bad host"})"},
      {"host rebinding", request("GET", "/ping", "", "Host: evil.test:" + p + "\r\nX-Tovimar: 1\r\n", false),
       403, R"({"error":"bad host"})"},
      {"host ipv6", request("GET", "/ping", "", "Host: [::1]:" + p + "\r\nX-Tovimar: 1\r\n", false), 403,
       R"({"error":"bad host"})"},
      {"origin web page", request("GET", "/ping", "", "X-Tovimar: 1\r\nOrigin: https://evil.example\r\n"),
       403, R"({"error":"forbidden"})"},
      {"origin null", request("GET", "/ping", "", "X-Tovimar: 1\r\nOrigin: null\r\n"), 403,
       R"({"error":"forbidden"})"},
      {"origin capitals", request("GET", "/ping", "", "X-Tovimar: 1\r\nOrigin: CHROME-EXTENSION://abc\r\n"),
       403, R"({"error":"forbidden"})"},
      {"origin moz", request("GET", "/ping", "", "X-Tovimar: 1\r\nOrigin: moz-extension://abc\r\n"), 200,
       R"({"app":"OxelDownload","version":"1.1.4","ext":"1.1.0"})"},
      {"origin chrome", request("GET", "/ping", "", "X-Tovimar: 1\r\nOrigin: chrome-extension://abc\r\n"),
       200, R"({"app":"OxelDownload","version":"1.1.4","ext":"1.1.0"})"},
      {"origin plain", request("GET", "/ping", "", "X-Tovimar: 1\r\nOrigin: extension://abc\r\n"), 200,
       R"({"app":"OxelDownload","version":"1.1.4","ext":"1.1.0"})"},
      {"bad origin before marker", request("GET", "/ping", "", "Origin: https://evil.example\r\n"), 403,
       R"({"error":"forbidden"})"},
      {"no marker", request("GET", "/ping", "", ""), 403, R"({"error":"missing header"})"},
      {"marker small empty", request("GET", "/ping", "", "x-tovimar:\r\n"), 200,
       R"({"app":"OxelDownload","version":"1.1.4","ext":"1.1.0"})"},
      {"marker no marker on post", request("POST", "/add", R"({"url":"http://a/b"})", ""), 403,
       R"({"error":"missing header"})"},
      {"config", request("GET", "/config"), 200,
       R"({"captureExts":["zip","mp4"],"forceKey":"","ok":true,"panel":{"enabled":false,"minAudioKb":2,)"
       R"("minVideoKb":1,"skipSites":[]},"skipAddresses":[],"skipKey":"Alt","skipSites":["a.example"]})"},
      {"get add", request("GET", "/add"), 404, R"({"error":"not found"})"},
      {"post ping", request("POST", "/ping"), 404, R"({"error":"not found"})"},
      {"put add", request("PUT", "/add", R"({"url":"http://a/b"})"), 404, R"({"error":"not found"})"},
      {"add slash", request("POST", "/add/", R"({"url":"http://a/b"})"), 404, R"({"error":"not found"})"},
      {"add capitals", request("POST", "/ADD", R"({"url":"http://a/b"})"), 404, R"({"error":"not found"})"},
      {"resolve ftp", request("POST", "/resolve", R"({"url":"ftp://a/b"})"), 400,
       R"({"error":"not a web address"})"},
      {"youtube not json", request("POST", "/youtube", "url=x"), 400, R"({"error":"invalid request"})"},
      {"add", request("POST", "/add", R"({"url":"http://a/b"})"), 200, R"({"ok":true})"},
      {"add query", request("POST", "/add?x=1&y", R"({"url":"magnet:?xt=urn:btih:1"})"), 200,
       R"({"ok":true})"},
      {"add not json", request("POST", "/add", "url=x"), 400, R"({"error":"invalid request"})"},
      {"add ftp", request("POST", "/add", R"({"url":"ftp://a/b"})"), 400, R"({"error":"invalid request"})"},
      {"add audio ftp", request("POST", "/add", R"({"url":"http://a/b","audioUrl":"ftp://a"})"), 400,
       R"({"error":"invalid request"})"},
      {"add empty", request("POST", "/add", ""), 400, R"({"error":"invalid request"})"},
      {"show", request("POST", "/show"), 200, R"({"ok":true,"app":"Oxel"})"},
      {"links none left", request("POST", "/links", R"({"links":[{"url":"ftp://x"},["mailto:a","t"]]})"), 200,
       R"({"ok":true})"},
      {"links bad", request("POST", "/links", R"({"page":"p"})"), 400, R"({"error":"invalid request"})"},
      {"browser not json", request("POST", "/browser", "nope"), 200, R"({"browser":false})"},
      {"browser unknown", request("POST", "/browser", R"({"urls":["http://never/x"]})"), 200,
       R"({"browser":false})"},
      {"torrent number", request("POST", "/open-torrent", R"({"path": 5})"), 400,
       R"({"error":"not a torrent file"})"},
      {"torrent missing", request("POST", "/open-torrent", R"({"path":"/nonexistent/a.torrent"})"), 400,
       R"({"error":"not a torrent file"})"},
      {"torrent", request("POST", "/open-torrent", torrent_body), 200, R"({"ok":true})"},
  };
  // The rows run in the order of the table, and the check of what reached the UI side relies on
  // that.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Reply r = http_exchange(port, c.raw);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    // Header names may come in any mix of capitals, so they are compared in small letters.
    const std::string head = lower(r.head);
    EXPECT_NE(head.find("content-type: application/json"), std::string::npos);
    EXPECT_NE(head.find("cache-control: no-store"), std::string::npos);
    // No answer carries an access-control header, not even one to an extension's origin. Without
    // it a browser does not let a page from elsewhere read the answer.
    EXPECT_EQ(head.find("access-control"), std::string::npos);
  }
  // What reached the UI side, in order.
  const auto got = ui.taken();
  // Two adds, the show, the links and the torrent. The links request arrives although its list
  // ended up empty; the requests answered with 403, 404 or 400 left nothing here.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(std::get<AddRequest>(got[0]).url, "http://a/b");
  EXPECT_EQ(std::get<AddRequest>(got[1]).url, "magnet:?xt=urn:btih:1");
  EXPECT_TRUE(std::holds_alternative<ApiShow>(got[2]));
  EXPECT_TRUE(std::get<LinksRequest>(got[3]).links.empty());
  EXPECT_EQ(std::get<ApiOpen>(got[4]).path, torrent.string());
  std::filesystem::remove(torrent);
}

// An added address is read as a browser reads it (a raw space goes as %20), and one that could not be
// fetched is refused in the answer rather than failing on the list.
TEST_F(ApiServerTest, AddedAddressesAreReadAsBrowsersRead) {
  const struct {
    const char *name;
    std::string body;
    const char *url; // nullptr: refused
    // Empty where the request is expected to arrive without an audio address.
    std::optional<std::string> audio;
  } cases[] = {
      {"a raw space",
       R"({"url":"http://a.test/my file.zip?n=a b"})",
       "http://a.test/my%20file.zip?n=a%20b",
       {}},
      {"blanks and quotes around", R"({"url":" \"HTTP://A.test/x y\" "})", "http://a.test/x%20y", {}},
      {"the audio address too", R"({"url":"http://a.test/v.mp4","audioUrl":"http://a.test/a u.m4a"})",
       "http://a.test/v.mp4", "http://a.test/a%20u.m4a"},
      {"a magnet link as given",
       R"({"url":"magnet:?xt=urn:btih:1&dn=a b"})",
       "magnet:?xt=urn:btih:1&dn=a b",
       {}},
      {"a space in the host", R"({"url":"http://a b.test/x"})", nullptr, {}},
      {"no host", R"({"url":"http://"})", nullptr, {}},
      {"an audio address that does not parse",
       R"({"url":"http://a.test/v.mp4","audioUrl":"http://[::1/a"})",
       nullptr,
       {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Reply r = http_exchange(port, request("POST", "/add", c.body));
    // taken() hands over what came since the last call, so the size of 1 below holds in each
    // round. It can be called right after the answer, because an add is answered once the UI side
    // has done with it.
    const auto got = ui.taken();
    if (!c.url) {
      EXPECT_EQ(r.status, 400);
      EXPECT_EQ(r.body, R"({"error":"invalid request"})");
      EXPECT_TRUE(got.empty());
      continue;
    }
    EXPECT_EQ(r.status, 200);
    ASSERT_EQ(got.size(), 1u);
    const auto &add = std::get<AddRequest>(got[0]);
    EXPECT_EQ(add.url, c.url);
    EXPECT_EQ(add.audio_url, c.audio);
  }
}

TEST_F(ApiServerTest, LinksKeepOnlyDownloadLinks) {
  const Reply r =
      http_exchange(port, request("POST", "/links",
                                  R"({"page":"http://p","links":[{"url":"http://a","text":"A"},)"
                                  R"({"url":"javascript:x"},["HTTPS://b","B"]],"cookies":"c=1"})"));
  EXPECT_EQ(r.status, 200);
  const auto got = ui.taken();
  ASSERT_EQ(got.size(), 1u);
  const auto &links = std::get<LinksRequest>(got[0]);
  EXPECT_EQ(links.page, "http://p");
  EXPECT_EQ(links.cookies, "c=1");
  ASSERT_EQ(links.links.size(), 2u);
  EXPECT_EQ(links.links[0], (PageLink{"http://a", "A"}));
  EXPECT_EQ(links.links[1], (PageLink{"HTTPS://b", "B"}));
}

TEST_F(ApiServerTest, BrowserHandBack) {
  // The remembered addresses are kept outside the server, so what other tests left has to go
  // first.
  clear_browser_handbacks();
  remember_browser_handback("http://handed/back");
  const auto q = request("POST", "/browser", R"({"urls":["http://other","http://handed/back"]})");
  EXPECT_EQ(http_exchange(port, q).body, R"({"browser":true})");
  // The same question again: the first answer used the address up, so it is handed back to the
  // browser once.
  EXPECT_EQ(http_exchange(port, q).body, R"({"browser":false})");
}

TEST_F(ApiServerTest, BodyLimits) {
  // A valid body of exactly the limit passes; a longer one is refused unread, also when the record
  // itself ends within the limit and only padding follows.
  const std::string prefix = R"({"url":"http://a/b","fileName":")";
  const std::string suffix = R"("})";
  // Gives a valid body of exactly `total` bytes by stretching the file name. prefix has 32
  // characters and suffix 2, so for 1 MiB, 1048576 bytes, the name gets 1048542. total must be at
  // least 34, or the unsigned subtraction would wrap around.
  auto add_body = [&](std::size_t total) {
    return prefix + std::string(total - prefix.size() - suffix.size(), 'x') + suffix;
  };
  const std::size_t kib = 1024, mib = 1024 * kib;
  const auto torrent =
      std::filesystem::temp_directory_path() / ("api-limit-" + std::to_string(::getpid()) + ".torrent");
  std::ofstream(torrent) << "d4:infod4:name1:xee";
  clear_browser_handbacks();
  // Remembered so that the padded /browser request names a known address. Its "browser":false can
  // then come from nothing but the length of the body.
  remember_browser_handback("http://handed/back");
  // The bodies go past 1 MiB for /add, 64 KiB for /browser and /open-torrent and 16 MiB for
  // /links. Each route refuses with its usual failure, which for /browser is a 200 with false. In
  // the padded rows the JSON record is complete and followed by blanks, so a server that read up
  // to the limit and parsed that much would wrongly take it.
  struct Case {
    std::string name;
    std::string target;
    std::string body;
    int status;
    std::string reply;
  } cases[] = {
      {"add at limit", "/add", add_body(mib), 200, R"({"ok":true})"},
      {"add over limit", "/add", add_body(mib + 1), 400, R"({"error":"invalid request"})"},
      {"browser over limit", "/browser", R"({"urls":[")" + std::string(64 * kib, 'u') + R"("]})", 200,
       R"({"browser":false})"},
      {"torrent over limit", "/open-torrent", R"({"path":")" + std::string(64 * kib, 'p') + R"("})", 400,
       R"({"error":"not a torrent file"})"},
      {"links over limit", "/links", R"({"links":[],"page":")" + std::string(16 * mib, 'p') + R"("})", 400,
       R"({"error":"invalid request"})"},
      {"add padded past the limit", "/add", R"({"url":"http://a/padded"})" + std::string(mib, ' '), 400,
       R"({"error":"invalid request"})"},
      {"links padded past the limit", "/links",
       R"({"links":[["http://a/l","t"]]})" + std::string(16 * mib, ' '), 400,
       R"({"error":"invalid request"})"},
      {"browser padded past the limit", "/browser",
       R"({"urls":["http://handed/back"]})" + std::string(64 * kib, ' '), 200, R"({"browser":false})"},
      {"torrent padded past the limit", "/open-torrent",
       R"({"path":")" + torrent.string() + R"("})" + std::string(64 * kib, ' '), 400,
       R"({"error":"not a torrent file"})"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Reply r = http_exchange(port, request("POST", c.target, c.body));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.reply);
  }
  // Chunked bodies count the same way, in one chunk or in many small ones.
  auto chunked = [&](const std::string &body, std::size_t piece) {
    std::string out = "POST /add HTTP/1.1\r\nHost: " + host +
                      "\r\nX-Tovimar: 1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    // Each chunk is its size in hexadecimal, a line end, the bytes and another line end; a chunk
    // of size 0 ends the body. With pieces of 5, the 26 bytes of the last request below go out as
    // five full chunks and one of a single byte. substr makes the last piece shorter by itself.
    for (std::size_t at = 0; at < body.size(); at += piece) {
      const std::string part = body.substr(at, piece);
      char size_line[32];
      std::snprintf(size_line, sizeof size_line, "%zx\r\n", part.size());
      out += size_line + part + "\r\n";
    }
    return out + "0\r\n\r\n";
  };
  // There is no Content-Length here to refuse by, so the limit has to be applied to the bytes as
  // they come in.
  EXPECT_EQ(http_exchange(port, chunked(std::string(mib + 10, ' '), mib + 10)).body,
            R"({"error":"invalid request"})");
  EXPECT_EQ(http_exchange(port, chunked(R"({"url":"http://a/chunks"})" + std::string(mib, ' '), 4096)).body,
            R"({"error":"invalid request"})");
  EXPECT_EQ(http_exchange(port, chunked(R"({"url":"http://a/chunked"})", 5)).body, R"({"ok":true})");
  const auto got = ui.taken();
  // Out of all the requests above, just the body of exactly 1 MiB and the short chunked one came
  // through.
  ASSERT_EQ(got.size(), 2u);
  // The long name arrives whole: the limit refuses, it does not cut.
  EXPECT_EQ(std::get<AddRequest>(got[0]).file_name->size(), mib - prefix.size() - suffix.size());
  EXPECT_EQ(std::get<AddRequest>(got[1]).url, "http://a/chunked");
  std::filesystem::remove(torrent);
}

// A client that announces its body with "Expect: 100-continue" is told to go on, unless the body is
// refused by its length alone; the answer to HEAD holds no body, so the connection stays in step.
TEST_F(ApiServerTest, ContinueAndHead) {
  const std::string body = R"({"url":"http://a/continued"})";
  struct Case {
    std::string name;
    // The length as announced. In the second row it is one byte over 1 MiB and no body is ever
    // sent, so the refusal must rest on this number alone.
    std::string length;
    bool continued;
    std::string reply;
  } cases[] = {
      {"within the limit", std::to_string(body.size()), true, R"({"ok":true})"},
      {"over the limit", std::to_string(1024 * 1024 + 1), false, R"({"error":"invalid request"})"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    send_all(fd, "POST /add HTTP/1.1\r\nHost: " + host +
                     "\r\nX-Tovimar: 1\r\nContent-Type: application/json\r\nContent-Length: " + c.length +
                     "\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n");
    // The first answer comes before any body byte is sent.
    std::string raw;
    const auto end = std::chrono::steady_clock::now() + 5s;
    // Stops at the first blank line, which ends either the interim "100 Continue" or the head of
    // the final answer. Nothing has been sent of the body yet, so a server that waited for it
    // would run into the 5 s.
    while (raw.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
      char buf[4096];
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) == 1) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
          break;
        raw.append(buf, static_cast<std::size_t>(n));
      }
    }
    if (c.continued) {
      EXPECT_EQ(raw, "HTTP/1.1 100 Continue\r\n\r\n");
      send_all(fd, body);
      raw += read_all(fd, 5s);
      // The interim answer is cut off, so that parse_reply() sees the final status line at the
      // start.
      raw.erase(0, raw.find("\r\n\r\n") + 4);
    } else {
      // The loop above stopped at the end of the head, so the body of the refusal may still be on
      // its way.
      raw += read_all(fd, 5s);
    }
    const Reply r = parse_reply(raw);
    EXPECT_EQ(r.body, c.reply) << raw;
    ::close(fd);
  }
  const auto got = ui.taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<AddRequest>(got[0]).url, "http://a/continued");

  // HEAD of a route and of nothing, then GET on the same connection.
  const int fd = connect_to(port);
  ASSERT_GE(fd, 0);
  // The text from the end of the request line to the blank line, shared by the three requests.
  const std::string head_of = "\r\nHost: " + host + "\r\nX-Tovimar: 1\r\n\r\n";
  // The three requests go out in one piece on one connection. For the last one the closing line
  // end of head_of is taken off, so that "Connection: close" still falls inside its head.
  send_all(fd, "HEAD /ping HTTP/1.1" + head_of + "HEAD /nothing HTTP/1.1" + head_of + "GET /ping HTTP/1.1" +
                   head_of.substr(0, head_of.size() - 2) + "Connection: close\r\n\r\n");
  const std::string raw = read_all(fd, 5s);
  ::close(fd);
  const auto first_end = raw.find("\r\n\r\n");
  ASSERT_NE(first_end, std::string::npos) << raw;
  EXPECT_EQ(raw.find("HTTP/1.1 404"), 0u) << raw;
  // An answer to HEAD ends at its blank line, so the next status line must start right there. If a
  // body had been sent, these four characters further on would be its text and not "HTTP/1.1".
  const auto second = first_end + 4;
  EXPECT_EQ(raw.compare(second, 12, "HTTP/1.1 404"), 0) << raw;
  const auto third = raw.find("\r\n\r\n", second) + 4;
  EXPECT_EQ(raw.compare(third, 12, "HTTP/1.1 200"), 0) << raw;
  EXPECT_TRUE(raw.ends_with(R"({"app":"OxelDownload","version":"1.1.4","ext":"1.1.0"})")) << raw;
  // The head still tells the length that the body would have had: {"error":"not found"} is 21
  // bytes long.
  EXPECT_NE(lower(raw.substr(0, first_end)).find("content-length: 21"), std::string::npos) << raw;
}

// Neither request asks for the connection to be closed, so its end cannot mark the end of the
// answers. The loop counts the ends of the two bodies and stops at the second.
TEST_F(ApiServerTest, KeepAliveServesSeveralRequests) {
  const int fd = connect_to(port);
  ASSERT_GE(fd, 0);
  const std::string ping = "GET /ping HTTP/1.1\r\nHost: " + host + "\r\nX-Tovimar: 1\r\n\r\n";
  send_all(fd, ping + ping);
  std::string raw;
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < end) {
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) == 1) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0)
        break;
      raw.append(buf, static_cast<std::size_t>(n));
    }
    // Counted from the start in each round, because the text looked for can be split between two
    // reads.
    std::size_t count = 0;
    for (auto at = raw.find("\"ext\":\"1.1.0\"}"); at != std::string::npos;
         at = raw.find("\"ext\":\"1.1.0\"}", at + 1))
      ++count;
    if (count == 2)
      break;
  }
  EXPECT_EQ(raw.find("HTTP/1.1 200"), 0u);
  // Searching from position 10 skips the first status line, so this finds the one of the second
  // answer.
  EXPECT_NE(raw.find("HTTP/1.1 200", 10), std::string::npos);
  ::close(fd);
}

TEST_F(ApiServerTest, SlowClientsAreDroppedAndOthersServed) {
  // Clients that connect and say nothing, that send half a head, and that send a head but no body.
  std::vector<int> slow;
  for (int i = 0; i < 3; ++i)
    slow.push_back(connect_to(port));
  send_all(slow[1], "POST /add HTTP/1.1\r\nHost: " + host);
  // Promises 100 bytes and sends 7, so the server is left waiting for the rest.
  send_all(slow[2], "POST /add HTTP/1.1\r\nHost: " + host +
                        "\r\nX-Tovimar: 1\r\nContent-Length: 100\r\n\r\n{\"url\":");
  for (int fd : slow)
    ASSERT_GE(fd, 0);

  const auto t0 = std::chrono::steady_clock::now();
  const Reply r = http_exchange(port, request("GET", "/ping"));
  EXPECT_EQ(r.status, 200);
  // 500 ms is less than the 600 ms after which slow clients are dropped, so the answer came while
  // the three were still connected.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);

  for (int fd : slow) {
    const auto start = std::chrono::steady_clock::now();
    const std::string got = read_all(fd, 5s);
    // The server may say something before it closes, but not that the request went well.
    EXPECT_EQ(got.find("200"), std::string::npos) << got;
    // Under the 5 s that read_all() would wait, so it was the server's close that ended the
    // reading.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    ::close(fd);
  }
  EXPECT_TRUE(ui.taken().empty());
  EXPECT_EQ(http_exchange(port, request("GET", "/ping")).status, 200);
}

// The first server is never started: being bound is enough to hold the port.
TEST(ApiServerBind, PortInUseFails) {
  auto a = ApiServer::bind(0);
  ASSERT_TRUE(a);
  auto b = ApiServer::bind((*a)->port());
  EXPECT_FALSE(b);
}

// --- A real browser: a page on another port tries to reach the API and must get nothing through.

std::string find_free_port_text() {
  // The port in the address stays 0, so the system picks a free one, and getsockname reads back
  // which. The socket is closed again, so the number is free but not reserved.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  const int port = ntohs(a.sin_port);
  ::close(fd);
  return std::to_string(port);
}

// Starts a program and returns its process id, which the caller has to wait for. The first
// argument must be a full path, because posix_spawn does not search PATH. Without out_file the
// child shares this program's standard output; without err_file its error output is thrown away.
pid_t spawn(const std::vector<std::string> &args, const std::string &out_file = {},
            const std::string &err_file = {}) {
  std::vector<char *> argv;
  for (const auto &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  // The list of arguments has to end with a null pointer. The others point into args, which stays
  // alive during the call.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!out_file.empty())
    posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err_file.empty() ? "/dev/null" : err_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Runs inside a private network namespace (started by the test below), so that the browser can
// reach nothing but this machine's loopback.
TEST(InnerApiBrowser, HostilePageGetsNothing) {
  // The variable is both the sign to run and the name of the temporary folder that the outer test
  // made.
  if (!std::getenv("YORV_API_BROWSER_INNER"))
    GTEST_SKIP() << "runs inside its own network namespace";
  // Nobody drains this channel while the page is at work, so whatever got through would still be
  // in it at the end.
  auto channel = ApiChannel::create();
  auto server = ApiServer::bind(0);
  ASSERT_TRUE(server);
  (*server)->start({channel, [] { return std::string(R"({"ok":true})"); }});
  const std::string api = "http://127.0.0.1:" + std::to_string((*server)->port());

  const auto dir = std::filesystem::path(std::getenv("YORV_API_BROWSER_INNER"));
  std::ofstream(dir / "page.html") << R"(<!doctype html><html><body><pre id="out">running</pre>
<form id="f" method="POST" action=")" + api +
                                          R"(/add" enctype="text/plain" target="sink">
<input name='{"url":"http://evil/x","a":"' value='"}'></form><iframe name="sink"></iframe>
<img src=")" + api + R"(/show">
<script>
const api = ")" + api + R"(";
const results = [];
async function attempt(name, fn) {
  try { const r = String(await fn()); results.push(name + ".read." + (r.replace(/[^A-Za-z0-9]/g, "_") || "EMPTY")); }
  catch (e) { results.push(name + ".blocked"); }
}
(async () => {
  await attempt("fetch-marker", async () => (await fetch(api + "/add", {method: "POST",
      headers: {"X-Tovimar": "1", "Content-Type": "application/json"},
      body: JSON.stringify({url: "http://evil/1"})})).text());
  await attempt("fetch-ping", async () => (await fetch(api + "/ping", {headers: {"X-Tovimar": "1"}})).text());
  await attempt("fetch-ping-plain", async () => (await fetch(api + "/ping")).text());
  await attempt("no-cors", async () => { const r = await fetch(api + "/add", {method: "POST", mode: "no-cors",
      body: JSON.stringify({url: "http://evil/2"})}); return r.type + "/" + (await r.text()); });
  await attempt("xhr", () => new Promise((ok, bad) => { const x = new XMLHttpRequest();
      x.open("POST", api + "/add"); x.setRequestHeader("X-Tovimar", "1");
      x.onload = () => ok(x.responseText); x.onerror = () => bad(); x.send('{"url":"http://evil/3"}'); }));
  await attempt("websocket", () => new Promise((ok, bad) => { const w = new WebSocket(api.replace("http", "ws") + "/add");
      w.onopen = () => ok("open"); w.onerror = () => bad(); }));
  await attempt("beacon", async () => navigator.sendBeacon(api + "/add", '{"url":"http://evil/4"}') ? "queued" : "no");
  document.getElementById("f").submit();
  await new Promise(r => setTimeout(r, 500));
  new Image().src = "/report?DONE." + results.join(".");
})();
</script></body></html>)";

  // The page comes from a port of its own. A browser counts another port as another origin, so the
  // page is a stranger to the API although both are on 127.0.0.1.
  const std::string web_port = find_free_port_text();
  // Python's http.server writes its request log to standard error, so that goes into web.log,
  // where the page's report is found.
  const pid_t web = spawn(
      {"/usr/bin/python3", "-m", "http.server", web_port, "--bind", "127.0.0.1", "--directory", dir.string()},
      "/dev/null", (dir / "web.log").string());
  // Waits up to 5 s, 100 times 50 ms, until the page server takes connections; the browser would
  // otherwise load an error page.
  for (int i = 0; i < 100; ++i) {
    const int fd = connect_to(static_cast<std::uint16_t>(std::stoi(web_port)));
    if (fd >= 0) {
      ::close(fd);
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  std::vector<std::string> args = {"/usr/bin/chromium",
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + (dir / "profile").string()};
  // Chromium does not start as root with its sandbox on.
  if (::geteuid() == 0)
    args.push_back("--no-sandbox");
  args.push_back("http://127.0.0.1:" + web_port + "/page.html");
  const pid_t browser = spawn(args, "/dev/null");
  // The page reports its findings with one request to the page server, whose log is read here.
  std::string log;
  // Up to 60 s, 600 times 100 ms. The log is read from its start in each round, so a line half
  // written in one round is whole in the next.
  for (int i = 0; i < 600 && log.find("/report?DONE") == std::string::npos; ++i) {
    std::this_thread::sleep_for(100ms);
    std::ifstream in(dir / "web.log");
    log.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Both programs are ended and collected before the checks, so a failing check does not leave
  // them running.
  int status = 0;
  ::kill(browser, SIGKILL);
  ::waitpid(browser, &status, 0);
  ::kill(web, SIGTERM);
  ::waitpid(web, &status, 0);

  const auto at = log.find("/report?DONE");
  ASSERT_NE(at, std::string::npos) << log;
  // In the log the address is followed by a blank and the protocol, so the report ends at that
  // blank.
  const std::string report = log.substr(at, log.find(' ', at) - at);
  // "OxelDownload" would come from a /ping answer the page could read, and "ok" from one to /add
  // or /show. None of the attempts' names, nor "blocked", contains "ok".
  EXPECT_EQ(report.find("OxelDownload"), std::string::npos) << report;
  EXPECT_EQ(report.find("ok"), std::string::npos) << report;
  // The dot in front belongs to the name, as the results follow "DONE." and are joined with dots.
  // The no-cors request is the one that does not fail in the page, but its answer is opaque: the
  // type "opaque", a slash and an empty text become "opaque_".
  for (const char *name : {".fetch-marker.blocked", ".fetch-ping.blocked", ".fetch-ping-plain.blocked",
                           ".xhr.blocked", ".websocket.blocked", ".no-cors.read.opaque_."})
    EXPECT_NE(report.find(name), std::string::npos) << name << "\n" << report;
  // The page being unable to read an answer is half of it; this shows that none of its requests
  // had an effect either.
  EXPECT_TRUE(channel->drain().empty());
}

// Runs the inner test in network and process namespaces of its own and judges it by its exit code
// and its report. In the inner run, where the variable is set, it steps aside so that it does not
// start itself again.
TEST(ApiBrowser, RunInPrivateNetwork) {
  if (std::getenv("YORV_API_BROWSER_INNER"))
    GTEST_SKIP();
  if (::access("/usr/bin/chromium", X_OK) != 0)
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK("needs /usr/bin/chromium");
  if (const auto why = yorv::test::no_unshare({"-n", "-p", "-f", "--mount-proc"}); !why.empty())
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK(why);
  // A writable array, because mkdtemp puts the name it chose in place of the X characters.
  char tmpl[] = "/tmp/yorv-api-browser-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string self = yorv::test::own_program();
  // Loopback is down in a new network namespace, so it is brought up before anything can connect.
  // The home, config, cache and data folders all point into the temporary folder, which keeps the
  // browser away from the user's own profile.
  const std::string script = "ip link set lo up && HOME='" + dir + "' XDG_CONFIG_HOME='" + dir +
                             "/config' XDG_CACHE_HOME='" + dir + "/cache' XDG_DATA_HOME='" + dir +
                             "/data' YORV_API_BROWSER_INNER='" + dir + "' exec '" + self +
                             "' --gtest_filter=InnerApiBrowser.HostilePageGetsNothing";
  // A process namespace too: the browser leaves helper processes behind (a crash reporter among
  // them) that would go on writing into the temporary folder; they all end with the inner test.
  const pid_t pid = spawn({"/usr/bin/unshare", "-n", "-p", "-f", "--mount-proc", "/bin/sh", "-c", script},
                          dir + "/inner.log");
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::ifstream in(dir + "/inner.log");
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
  // The exit code would be 0 for a skipped test too, so the report has to say that one passed.
  EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  // A folder that some leftover process still wrote to could fail to go away, so the removal is
  // checked as well.
  EXPECT_FALSE(ec) << ec.message();
}

} // namespace

namespace {

// A child process started while the API runs (the program an opened file goes to, a sound player)
// inherits none of its sockets: once the server is gone the port is free and clients see the end.
TEST(ApiServerBind, ChildProcessesKeepNoSocketOfTheApi) {
  auto first = ApiServer::bind(0);
  ASSERT_TRUE(first);
  // Kept in a variable, since the port is needed again after the server is gone.
  const std::uint16_t port = (*first)->port();
  (*first)->start({ApiChannel::create(), nullptr});
  const int client = connect_to(port);
  ASSERT_GE(client, 0);
  // The connection is accepted once the server answers on it.
  send_all(client,
           "GET /ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Tovimar: 1\r\n\r\n");
  char buf[4096];
  pollfd p{client, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  // The answer is taken out here, so that the next thing to read on this connection is its end.
  ASSERT_GT(::recv(client, buf, sizeof buf, 0), 0);

  // Started while the listening socket and an accepted connection are both open. Without
  // close-on-exec the child would get copies of both and hold them for 30 s.
  const pid_t child = spawn({"/bin/sleep", "30"});
  ASSERT_GT(child, 0);
  struct Reap {
    pid_t pid;
    // Runs on every way out of the test, a failed ASSERT included, so the sleeping child is ended
    // and collected.
    ~Reap() {
      int status = 0;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
  } reap{child};
  first->reset();
  // The connection ends: no copy of its socket lives on in the child.
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  EXPECT_EQ(::recv(client, buf, sizeof buf, 0), 0);
  ::close(client);
  // A listening socket still open in the child would keep the port taken and make this fail.
  auto again = ApiServer::bind(port);
  EXPECT_TRUE(again) << (again ? "" : again.error().message);
}

// Whether the server has closed the connection (an end of stream is waiting), within `limit`.
bool closed_by_server(int fd, std::chrono::milliseconds limit) {
  // Poll reports both data and an end of stream as readable, so one byte is looked at to tell them
  // apart: 0 is the end. MSG_PEEK leaves data where it is, so the call changes nothing. A limit of
  // 0 ms asks how things stand right now.
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) != 1)
    return false;
  char c;
  return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Reads until what arrived holds `end`, the peer closes or `limit` passes.
std::string read_until(int fd, std::string_view end, std::chrono::milliseconds limit = 5s) {
  std::string out;
  const auto stop = std::chrono::steady_clock::now() + limit;
  // The whole text is searched again in each round, so an `end` split between two reads is found.
  // Bytes that arrive together with `end` are returned too.
  while (out.find(end) == std::string::npos && std::chrono::steady_clock::now() < stop) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) != 1)
      continue;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0)
      break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// An add is answered once the UI side has done with it, not when it is read; one the UI side never takes
// (its channel closed) is still answered.
TEST(ApiAddAnswer, ComesOnceTheUiSideHasTakenTheLink) {
  auto channel = ApiChannel::create();
  auto server = ApiServer::bind(0);
  ASSERT_TRUE(server);
  (*server)->start({channel, nullptr});
  const std::uint16_t port = (*server)->port();
  const std::string body = R"({"url":"http://a/answered"})";
  // Sends the same add on a new connection and hands back its descriptor without waiting for the
  // answer, so the test can act as the UI side in between.
  auto send_add = [&] {
    const int fd = connect_to(port);
    send_all(fd, "POST /add HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                     "\r\nX-Tovimar: 1\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body);
    return fd;
  };
  const int fd = send_add();
  ASSERT_GE(fd, 0);
  std::vector<ApiUiRequest> got;
  const auto end = std::chrono::steady_clock::now() + 10s;
  // Drained by hand and not through UiSide, because the test itself has to decide when the answer
  // is given.
  while (got.empty() && std::chrono::steady_clock::now() < end) {
    got = channel->drain();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(got.size(), 1u);
  auto &add = std::get<AddRequest>(got[0]);
  EXPECT_EQ(add.url, "http://a/answered");
  ASSERT_TRUE(add.answer);
  pollfd p{fd, POLLIN, 0};
  // For 300 ms nothing may arrive: the request has been taken from the channel, but give() has not
  // been called yet.
  EXPECT_EQ(::poll(&p, 1, 300), 0) << "answered before the UI side was done with the link";
  // Without an outcome give() stands for a link that was taken, and the client gets the 200.
  add.answer->give();
  const auto taken = parse_reply(read_all(fd, 5s));
  EXPECT_EQ(taken.status, 200);
  EXPECT_EQ(taken.body, R"({"ok":true})");
  ::close(fd);

  // A link the UI side did not keep is answered as such, each outcome by its own status.
  const struct {
    const char *name;
    AddOutcome outcome;
    int status;
    std::string_view body;
  } outcomes[] = {
      {"not saved", AddOutcome::NotSaved, 500, R"({"error":"the download list could not be saved"})"},
      {"just added", AddOutcome::JustAdded, 409, R"({"error":"this address was just added"})"},
  };
  for (const auto &c : outcomes) {
    SCOPED_TRACE(c.name);
    const int refused = send_add();
    ASSERT_GE(refused, 0);
    // Emptied, as the loop below runs just as long as got is empty and would otherwise stop at the
    // request of the round before.
    got.clear();
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (got.empty() && std::chrono::steady_clock::now() < until) {
      got = channel->drain();
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(got.size(), 1u);
    std::get<AddRequest>(got[0]).answer->give(c.outcome);
    const auto answer = parse_reply(read_all(refused, 5s));
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
    ::close(refused);
  }

  // Closed last, since the rounds above need the channel. There is nobody left to call give() now,
  // and the client must still not be left waiting.
  channel->close();
  const int dropped = send_add();
  ASSERT_GE(dropped, 0);
  EXPECT_EQ(parse_reply(read_all(dropped, 5s)).body, R"({"ok":true})");
  ::close(dropped);
}

// At the cap a new connection takes the place of the one idle the longest; one in the middle of a
// request keeps its place and is served.
TEST(ApiServerCap, NewConnectionsDropTheLongestIdle) {
  auto channel = ApiChannel::create();
  UiSide ui(channel);
  // A cap of four connections, and 30 s of patience, so that a connection closed within the few
  // seconds of this test was closed for the cap and not for being slow.
  auto server = ApiServer::bind(0, ApiServerOptions{30s, 4});
  ASSERT_TRUE(server);
  (*server)->start({channel, nullptr});
  const std::uint16_t port = (*server)->port();
  const std::string host = "127.0.0.1:" + std::to_string(port);
  const std::string body = R"({"url":"http://a/busy"})";

  const int busy = connect_to(port);
  ASSERT_GE(busy, 0);
  // Asking for "100 Continue" gives a point to wait for: once it arrives, the server has read the
  // head and is in the middle of this request.
  send_all(busy, "POST /add HTTP/1.1\r\nHost: " + host + "\r\nX-Tovimar: 1\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n");
  ASSERT_EQ(read_until(busy, "\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n"); // now it waits for the body
  std::vector<int> idle;
  // With the busy one, idle 0, 1 and 2 fill the four places. Idle 3 then pushes out idle 0, and
  // idle 4 pushes out idle 1, which leaves the busy one and idle 2, 3 and 4. The busy one is the
  // oldest of all, so going by age alone would have dropped it first.
  for (int i = 0; i < 5; ++i) {
    idle.push_back(connect_to(port));
    ASSERT_GE(idle.back(), 0);
    // Accepted in this order: each one answers before the next is opened.
    send_all(idle.back(), "GET /ping HTTP/1.1\r\nHost: " + host + "\r\nX-Tovimar: 1\r\n\r\n");
    const std::string got = read_until(idle.back(), R"("ext":"1.1.0"})");
    ASSERT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got;
  }
  // Five idle and one busy on a cap of four: the first two idle ones went, in the order they went idle.
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(closed_by_server(idle[i], 5s)) << i;
  // Asked with no waiting, after the two expected closes have been seen.
  for (int i = 2; i < 5; ++i)
    EXPECT_FALSE(closed_by_server(idle[i], 0ms)) << i;
  EXPECT_FALSE(closed_by_server(busy, 0ms));
  // The busy one finishes its request.
  send_all(busy, body);
  EXPECT_EQ(parse_reply(read_all(busy, 5s)).body, R"({"ok":true})");
  EXPECT_EQ(std::get<AddRequest>(ui.taken().at(0)).url, "http://a/busy");
  for (int fd : idle)
    ::close(fd);
  ::close(busy);
}

// The server half of the test below: an API under a low open-file limit that nothing can raise.
TEST(InnerApiLowLimit, Serve) {
  const char *limit = std::getenv("YORV_API_LOW_LIMIT");
  if (!limit)
    GTEST_SKIP() << "runs in a child process of its own";
  ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the test that started it
  const rlim_t n = std::strtoul(limit, nullptr, 10);
  // The soft and the hard limit are both lowered, so the process cannot raise its own limit again
  // later.
  const rlimit rl{n, n};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &rl), 0);
  // 120 s of patience, so that idle connections are not closed for their age while the test counts
  // them.
  auto server = ApiServer::bind(0, ApiServerOptions{120s});
  ASSERT_TRUE(server);
  (*server)->start({ApiChannel::create(), nullptr});
  std::printf("port %u\n", static_cast<unsigned>((*server)->port()));
  // Standard output goes to a file here and is buffered. This process never ends by itself, so
  // without the flush the waiting test would not see the port.
  std::fflush(stdout);
  // pause() returns after a signal that was handled, hence the loop; the process ends when it is
  // killed.
  for (;;)
    ::pause();
}

// Far more idle local connections than the open-file limit allows: "/ping" is still answered at once,
// and the connections dropped for it are the oldest.
TEST(ApiServerCap, IdleConnectionsPastTheDescriptorLimit) {
  const auto out = std::filesystem::temp_directory_path() / ("api-low-limit-" + std::to_string(::getpid()));
  const std::string self = yorv::test::own_program();
  ::setenv("YORV_API_LOW_LIMIT", "256", 1);
  // The child gets the variable through environ, copied when it is started. It is removed right
  // after, so that programs started later do not see it.
  const pid_t child = spawn({self, "--gtest_filter=InnerApiLowLimit.Serve"}, out.string());
  ::unsetenv("YORV_API_LOW_LIMIT");
  std::uint16_t port = 0;
  // Up to 10 s, 200 times 50 ms. The test framework writes its own lines to the same file, so the
  // words are gone through until "port" is followed by a number.
  for (int i = 0; i < 200 && port == 0; ++i) {
    std::ifstream in(out);
    std::string word;
    unsigned p = 0;
    while (in >> word)
      if (word == "port" && in >> p)
        port = static_cast<std::uint16_t>(p);
    if (port == 0)
      std::this_thread::sleep_for(50ms);
  }
  ASSERT_NE(port, 0);
  // More than the 256 descriptors the server may have, so it could not hold them all even if it
  // wanted to.
  constexpr int idle_count = 300;
  std::vector<int> idle;
  for (int i = 0; i < idle_count; ++i) {
    idle.push_back(connect_to(port));
    ASSERT_GE(idle.back(), 0) << i;
  }
  const std::string host = "127.0.0.1:" + std::to_string(port);
  const Reply r = http_exchange(port, "GET /ping HTTP/1.1\r\nHost: " + host +
                                          "\r\nX-Tovimar: 1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(r.status, 200);
  // A cap of a quarter of 256: the newest 63 idle ones stay, with "/ping" beside them for a moment.
  const int kept = 256 / 4 - 1;
  int dropped = 0;
  const auto end = std::chrono::steady_clock::now() + 10s;
  // The index moves on just when that connection is found closed, and a round without success asks
  // about the same one again. The count is therefore the length of an unbroken run from the
  // oldest: with 300 opened and 63 kept it must reach 237, idle 0 to 236.
  while (dropped < idle_count - kept && std::chrono::steady_clock::now() < end)
    dropped += closed_by_server(idle[dropped], 100ms) ? 1 : 0;
  EXPECT_EQ(dropped, idle_count - kept);
  // The remaining 63, idle 237 to 299, must still be open; a server that dropped too many would
  // show here.
  for (int i = idle_count - kept; i < idle_count; ++i)
    EXPECT_FALSE(closed_by_server(idle[i], 0ms)) << i;
  for (int fd : idle)
    ::close(fd);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::filesystem::remove(out);
}

} // namespace
