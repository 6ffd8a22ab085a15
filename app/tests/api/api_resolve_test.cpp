// The video resolution routes of the local API.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "api.h"
#include "test_support.h"

using namespace yorv::app;
using namespace std::chrono_literals;
namespace t = yorv::test;

namespace {

// One request on its own connection; the whole answer (the server closes after it).
std::string post(std::uint16_t port, const std::string &path, const std::string &body) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    ::close(fd);
    return {};
  }
  const std::string req = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nX-Tovimar: 1\r\nConnection: close\r\nContent-Type: application/json\r\n"
                          "Content-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
  (void)!::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string out;
  char buf[65536];
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) != 1)
      continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0)
      break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::string body_of(const std::string &answer) {
  auto p = answer.find("\r\n\r\n");
  return p == std::string::npos ? std::string() : answer.substr(p + 4);
}

TEST(ApiResolve, RoutesAnswerFromTheirWorkers) {
  auto server = ApiServer::bind(0);
  ASSERT_TRUE(server);
  std::mutex m;
  std::condition_variable cv;
  int inside = 0;
  // Each resolution waits until both are inside: the two requests must be resolved at the same time.
  (*server)->set_resolve([&](const ResolveRequest &r) {
    std::unique_lock lock(m);
    ++inside;
    cv.notify_all();
    const bool both = cv.wait_for(lock, 10s, [&] { return inside >= 2; });
    return std::string(R"({"ok":true,"url":")") + r.url + "\",\"both\":" + (both ? "true" : "false") +
           ",\"cookies\":" + std::to_string(r.cookie_list.size()) + "}";
  });
  (*server)->start({});
  const auto port = (*server)->port();
  std::string a, b;
  std::thread ta([&] { a = post(port, "/resolve", R"({"url":"https://site.test/a","cookieList":[]})"); });
  std::thread tb([&] {
    b = post(
        port, "/youtube",
        R"({"url":"https://site.test/b","cookieList":[{"domain":".site.test","name":"n","value":"v"}]})");
  });
  ta.join();
  tb.join();
  EXPECT_NE(a.find("HTTP/1.1 200"), std::string::npos) << a;
  EXPECT_EQ(body_of(a), R"({"ok":true,"url":"https://site.test/a","both":true,"cookies":0})");
  EXPECT_EQ(body_of(b), R"({"ok":true,"url":"https://site.test/b","both":true,"cookies":1})");

  struct Case {
    const char *body, *status, *reply;
  } cases[] = {{R"({"url":"not an address","cookieList":[]})", "400", R"({"error":"not a web address"})"},
               {R"({"cookieList":[]})", "400", R"({"error":"invalid request"})"},
               {"[1,2", "400", R"({"error":"invalid request"})"}};
  for (const auto &c : cases) {
    const std::string r = post(port, "/resolve", c.body);
    EXPECT_NE(r.find(std::string("HTTP/1.1 ") + c.status), std::string::npos) << r;
    EXPECT_EQ(body_of(r), c.reply);
  }
}

TEST(ApiResolve, TheVideoDownloadersErrorBecomesTheFailureReply) {
  t::TempDir dir("yorv-resolve");
  t::EnvGuard env;
  env.set("XDG_DATA_HOME", dir.path.string());
  env.set("HOME", dir.path.string());
  const auto tools = dir.path / "Oxel/OxelDownload/data/tools";
  std::filesystem::create_directories(tools);
  t::write_file(tools / "yt-dlp", "#!/bin/sh\necho 'ERROR: [generic] x: Unsupported URL: x' >&2\nexit 1\n");
  ::chmod((tools / "yt-dlp").c_str(), 0755);
  auto server = ApiServer::bind(0);
  ASSERT_TRUE(server);
  (*server)->start({});
  const std::string r =
      post((*server)->port(), "/resolve", R"({"url":"https://site.test/v","cookieList":[]})");
  EXPECT_NE(r.find("HTTP/1.1 200"), std::string::npos) << r;
  EXPECT_EQ(body_of(r), R"({"error":"[generic] x: Unsupported URL: x","ok":false})");
}

} // namespace
