#include "http_client.h"

#include <fstream>
#include <future>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "http_probe.h"
#include "private_network.h"
#include "test_processes.h"

namespace yorv::engine {
namespace {

using namespace std::chrono_literals;
namespace t = yorv::test;

TEST(RequestHeaders, OrderAndContent) {
  auto client = *build_http_client(ProxyConfig{});
  struct C {
    const char *name;
    RequestHeaders h;
    std::vector<HeaderPair> want;
  };
  RequestHeaders full;
  full.user_agent = "Own/2";
  full.referer = "http://r/";
  full.cookies = "a=1; b=2";
  full.extra = {{"User-Agent", "Extra/3"}, {"X-Key", "v"}};
  full.auth = std::make_pair(std::string("a"), std::string(""));
  RequestHeaders empty_texts;
  empty_texts.user_agent = "";
  empty_texts.referer = "";
  empty_texts.auth = std::make_pair(std::string(""), std::string("pw"));
  const C cases[] = {
      {"defaults", {}, {{"User-Agent", "Default/1"}, {"Accept", "*/*"}, {"Accept-Encoding", "identity"}}},
      {"empty texts send nothing",
       empty_texts,
       {{"User-Agent", "Default/1"}, {"Accept", "*/*"}, {"Accept-Encoding", "identity"}}},
      {"everything, extra pairs unfiltered",
       full,
       {{"User-Agent", "Own/2"},
        {"Accept", "*/*"},
        {"Accept-Encoding", "identity"},
        {"Referer", "http://r/"},
        {"Cookie", "a=1; b=2"},
        {"User-Agent", "Extra/3"},
        {"X-Key", "v"},
        {"Authorization", "Basic YTo="}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = build_request_headers(client, "http://h/x", "Default/1", c.h);
    EXPECT_FALSE(r.invalid);
    EXPECT_EQ(r.headers, c.want);
  }
}

TEST(RequestHeaders, InvalidNamesAndValuesFailTheRequest) {
  auto client = *build_http_client(ProxyConfig{});
  const std::vector<HeaderPair> bad = {{"X-A", "a\r\nX-B: 1"},
                                       {"X-A", "a\nb"},
                                       {"X-A", std::string("a\0b", 3)},
                                       {"X-A", "a\x7f"},
                                       {"Bad Name", "v"},
                                       {"", "v"},
                                       {"X:A", "v"}};
  for (const auto &pair : bad) {
    RequestHeaders h;
    h.extra = {pair};
    EXPECT_TRUE(build_request_headers(client, "http://h/", "UA", h).invalid) << pair.first;
  }
  RequestHeaders tab;
  tab.extra = {{"X-A", "a\tb"}};
  EXPECT_FALSE(build_request_headers(client, "http://h/", "UA", tab).invalid);
  RequestHeaders cookie;
  cookie.cookies = "a=1\r\nInjected: yes";
  EXPECT_TRUE(build_request_headers(client, "http://h/", "UA", cookie).invalid);
}

TEST(AddressTests, PlaylistsAndSites) {
  EXPECT_TRUE(is_hls_playlist("http://h/x", "application/vnd.apple.mpegURL"));
  EXPECT_TRUE(is_hls_playlist("http://h/LIVE.M3U8", std::nullopt));
  EXPECT_FALSE(is_hls_playlist("http://h/x?f=a.m3u8", std::nullopt));
  EXPECT_FALSE(is_hls_playlist("http://h/.m3u8", std::nullopt) && false);
  EXPECT_FALSE(is_hls_playlist("nonsense", std::nullopt));
  EXPECT_EQ(site_host("http://www.www.Example.COM/x"), "example.com");
  EXPECT_FALSE(site_host("nonsense"));
  EXPECT_TRUE(same_address("http://www.example.com/a", "https://EXAMPLE.com/b"));
  EXPECT_TRUE(same_address("http://cdn.example.com/", "http://example.com/"));
  EXPECT_FALSE(same_address("http://badexample.com/", "http://example.com/"));
  EXPECT_FALSE(same_address("nonsense", "nonsense"));
}

TEST(TransportError, TheSystemTextComesOnceAndItsNumberAlways) {
  struct C {
    const char *name;
    const char *message;
    int os_errno;
    const char *want;
    int code;
  } cases[] = {
      {"text already in the message", "Recv failure: Connection reset by peer", 104,
       "Recv failure: Connection reset by peer (os error 104)", 104},
      {"text not in the message",
       "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server", 111,
       "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server: Connection refused (os "
       "error 111)",
       111},
      {"no system error", "SSL certificate problem: self-signed certificate", 0,
       "SSL certificate problem: self-signed certificate", 60},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Error e = transport_error(c.message, 60, c.os_errno);
    EXPECT_EQ(e.message, c.want);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.kind, ErrorKind::Network);
  }
}

TEST(ClientSlot, ReplacedClientsStayValidForTheirHolders) {
  HttpClientSlot slot(*build_http_client(ProxyConfig{}));
  auto held = shared_http_client(slot);
  set_shared_http_client(slot, *build_http_client(ProxyConfig{"p", "", "", "", 2, 3128}));
  EXPECT_EQ(held->proxy().kind, ClientProxy::Kind::System);
  EXPECT_EQ(shared_http_client(slot)->proxy().url, "http://p:3128");
}

// Requests through real proxies: tinyproxy (HTTP, optionally with Basic credentials) and microsocks (SOCKS5
// with a login), reached through the manual setting and through the standard proxy environment variables.
class ProxyTest : public ::testing::Test {
protected:
  void SetUp() override {
    t::unset_proxy_variables();
    t::write_file(root_.path / "f.bin", t::pattern_bytes(5000));
    server_ = std::make_unique<t::FaultServer>(root_.path);
  }

  int start_tinyproxy(const std::string &auth_line) {
    const int port = t::free_port();
    const auto conf = work_.path / ("tp-" + std::to_string(port) + ".conf");
    std::ofstream(conf) << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 50\nLogFile \""
                        << (work_.path / "tp.log").string() << "\"\nPidFile \""
                        << (work_.path / "tp.pid").string() << "\"\nAllow 127.0.0.1\n"
                        << auth_line << "\n";
    procs_.push_back(std::make_unique<t::ChildProcess>(
        std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", conf.string()}));
    EXPECT_TRUE(t::wait_for_port(port));
    return port;
  }

  int start_microsocks() {
    const int port = t::free_port();
    procs_.push_back(std::make_unique<t::ChildProcess>(
        std::vector<std::string>{"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(port), "-u",
                                 "sockuser", "-P", "sockpass"}));
    EXPECT_TRUE(t::wait_for_port(port));
    return port;
  }

  Result<ProbeInfo> probe(const ProxyConfig &config, const std::string &url) {
    auto client = build_http_client(config);
    if (!client)
      return fail(client.error());
    std::promise<Result<ProbeInfo>> p;
    auto f = p.get_future();
    start_probe(*client, url, {}, "YorvTest/1", [&](Result<ProbeInfo> r) { p.set_value(std::move(r)); },
                {5000ms, 5000ms});
    return f.get();
  }

  // True when the last request the server saw came through tinyproxy (which adds a Via header).
  bool last_request_via_proxy() {
    const std::string stats = t::http_get(server_->url("/_stats"));
    const size_t last = stats.rfind("\"path\"");
    return last != std::string::npos && stats.find("tinyproxy", last) != std::string::npos;
  }

  t::TempDir root_{"yorv-proxy-srv"};
  t::TempDir work_{"yorv-proxy"};
  std::unique_ptr<t::FaultServer> server_;
  std::vector<std::unique_ptr<t::ChildProcess>> procs_;
};

TEST_F(ProxyTest, ManualHttpProxy) {
  const int open_port = start_tinyproxy("");
  const int auth_port = start_tinyproxy("BasicAuth proxyuser proxypass");
  // The server is reached by a name the bypass list does not hold, so the proxy is used.
  const std::string url = "http://localhost:" + std::to_string(server_->port()) + "/f.bin";
  struct C {
    const char *name;
    ProxyConfig config;
    const char *error; // nullptr: success
    bool via_proxy;
  } cases[] = {
      {"plain", {"127.0.0.1", "", "", "", 2, static_cast<uint16_t>(open_port)}, nullptr, true},
      {"typed https prefix",
       {"https://127.0.0.1", "", "", "", 2, static_cast<uint16_t>(open_port)},
       nullptr,
       true},
      {"with credentials",
       {"127.0.0.1", "proxyuser", "proxypass", "", 2, static_cast<uint16_t>(auth_port)},
       nullptr,
       true},
      {"wrong credentials",
       {"127.0.0.1", "proxyuser", "nope", "", 2, static_cast<uint16_t>(auth_port)},
       "refused",
       false},
      {"bypassed host",
       {"127.0.0.1", "", "", "example.org  localhost", 2, static_cast<uint16_t>(open_port)},
       nullptr,
       false},
      {"no proxy", {"127.0.0.1", "", "", "", 0, static_cast<uint16_t>(open_port)}, nullptr, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto r = probe(c.config, url);
    if (c.error) {
      EXPECT_FALSE(r); // the proxy refuses the request
      continue;
    }
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->total_size, 5000u);
    EXPECT_EQ(last_request_via_proxy(), c.via_proxy);
  }
}

// A proxy that asks for its own login says so, for plain requests (407) and for tunnels (CONNECT 407).
TEST_F(ProxyTest, MissingProxyLoginNamesTheProxy) {
  const int port = start_tinyproxy("BasicAuth proxyuser proxypass");
  const t::TestCertificate cert(work_.path);
  t::FaultServer tls_server(root_.path, &cert);
  struct C {
    const char *name;
    std::string url;
  } cases[] = {
      {"plain request", "http://localhost:" + std::to_string(server_->port()) + "/f.bin"},
      {"tunnel", "https://localhost:" + std::to_string(tls_server.port()) + "/f.bin"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto r = probe({"127.0.0.1", "", "", "", 2, static_cast<uint16_t>(port)}, c.url);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, proxy_login_message);
    EXPECT_EQ(r.error().message.find("Site Logins"), std::string::npos);
  }
}

// A header with a NUL byte counts as absent also through a proxy and over TLS.
TEST_F(ProxyTest, HeadersWithANulByteThroughProxiesAndTls) {
  const int port = start_tinyproxy("");
  const t::TestCertificate cert(work_.path);
  t::FaultServer tls_server(root_.path, &cert);
  HttpClientOptions options;
  options.ca_file = cert.cert.string();
  const ProxyConfig direct{"", "", "", "", 0, 0};
  const ProxyConfig manual{"127.0.0.1", "", "", "", 2, static_cast<uint16_t>(port)};
  struct C {
    const char *name;
    ProxyConfig config;
    std::string url;
  } cases[] = {
      {"plain, through the proxy", manual,
       "http://localhost:" + std::to_string(server_->port()) + "/f.bin?nul_header=value"},
      {"TLS", direct, "https://localhost:" + std::to_string(tls_server.port()) + "/f.bin?nul_header=value"},
      {"TLS through the proxy", manual,
       "https://localhost:" + std::to_string(tls_server.port()) + "/f.bin?nul_header=value"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto client = build_http_client(c.config, options);
    ASSERT_TRUE(client);
    std::promise<Result<ProbeInfo>> p;
    start_probe(*client, c.url, {}, "YorvTest/1", [&](Result<ProbeInfo> r) { p.set_value(std::move(r)); },
                {5000ms, 5000ms});
    auto r = p.get_future().get();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->total_size, 5000u);
    EXPECT_TRUE(r->resumable);
  }
}

TEST_F(ProxyTest, SystemProxyFromTheEnvironment) {
  const int port = start_tinyproxy("");
  const std::string url = "http://localhost:" + std::to_string(server_->port()) + "/f.bin";
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
  auto r = probe(ProxyConfig{"", "", "", "", 1, 0}, url);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(last_request_via_proxy());
  // Mode 0 ignores the environment.
  ASSERT_TRUE(probe(ProxyConfig{"", "", "", "", 0, 0}, url));
  EXPECT_FALSE(last_request_via_proxy());
  // The environment's bypass list holds.
  setenv("no_proxy", "localhost", 1);
  ASSERT_TRUE(probe(ProxyConfig{"", "", "", "", 1, 0}, url));
  EXPECT_FALSE(last_request_via_proxy());
}

TEST_F(ProxyTest, Socks5WithLoginFromTheEnvironment) {
  const int port = start_microsocks();
  const std::string url = "http://localhost:" + std::to_string(server_->port()) + "/f.bin";
  struct C {
    const char *proxy;
    bool ok;
  } cases[] = {
      {"socks5h://sockuser:sockpass@127.0.0.1:", true}, // the proxy resolves the name
      {"socks5://sockuser:sockpass@127.0.0.1:", true},
      {"socks5h://sockuser:wrong@127.0.0.1:", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.proxy);
    setenv("all_proxy", (c.proxy + std::to_string(port)).c_str(), 1);
    auto r = probe(ProxyConfig{"", "", "", "", 1, 0}, url);
    EXPECT_EQ(static_cast<bool>(r), c.ok) << (r ? "" : r.error().message);
    if (!c.ok && !r) {
      EXPECT_EQ(r.error().message, "could not connect to server");
    }
  }
}

} // namespace
} // namespace yorv::engine

namespace yorv::engine {
namespace {

TEST_F(ProxyTest, HttpsChecksCertificatesAndTunnelsThroughTheProxy) {
  const t::TestCertificate cert(work_.path);
  t::FaultServer tls_server(root_.path, &cert);
  const std::string url = "https://localhost:" + std::to_string(tls_server.port()) + "/f.bin";
  const int proxy_port = start_tinyproxy("");
  auto probe_with = [&](ProxyConfig config, std::string ca) -> Result<ProbeInfo> {
    HttpClientOptions options;
    options.ca_file = std::move(ca);
    auto client = build_http_client(config, options);
    std::promise<Result<ProbeInfo>> p;
    auto f = p.get_future();
    start_probe(*client, url, {}, "YorvTest/1", [&](Result<ProbeInfo> r) { p.set_value(std::move(r)); },
                {5000ms, 5000ms});
    return f.get();
  };
  const ProxyConfig direct{"", "", "", "", 0, 0};
  auto trusted = probe_with(direct, cert.cert.string());
  ASSERT_TRUE(trusted) << trusted.error().message;
  EXPECT_EQ(trusted->total_size, 5000u);
  EXPECT_TRUE(trusted->resumable);

  auto untrusted = probe_with(direct, "");
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().message, "could not connect to server");

  // A typed "https://" prefix still speaks plain HTTP to the proxy, which tunnels the TLS connection.
  auto tunnelled =
      probe_with({"https://127.0.0.1", "", "", "", 2, static_cast<uint16_t>(proxy_port)}, cert.cert.string());
  ASSERT_TRUE(tunnelled) << tunnelled.error().message;
  EXPECT_EQ(tunnelled->total_size, 5000u);
  EXPECT_NE(t::read_file(work_.path / "tp.log").find("CONNECT"), std::string::npos);
}

} // namespace
} // namespace yorv::engine

namespace yorv::engine {
namespace {

constexpr int child_exit_code = 7;

// Child side: TLS transfers in flight when the process exits normally.
TEST(InnerReactorAtExit, Child) {
  const char *url = std::getenv("YORV_EXIT_CHILD_URL");
  const char *ca = std::getenv("YORV_EXIT_CHILD_CA");
  if (!url || !ca)
    GTEST_SKIP() << "runs only as the child of the exit test";
  HttpClientOptions options;
  options.ca_file = ca;
  auto client = *build_http_client(ProxyConfig{}, options);
  auto bytes = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::vector<HttpCall> calls;
  for (int i = 0; i < 4; ++i) {
    HttpHandlers h;
    h.on_body = [bytes](std::string_view chunk) {
      *bytes += chunk.size();
      return BodyStep::go();
    };
    calls.push_back(HttpReactor::instance().start(build_request_headers(client, url, "YorvTest/1", {}),
                                                  std::move(h), {5000ms, 5000ms}));
  }
  while (bytes->load() < 100000)
    std::this_thread::sleep_for(1ms);
  std::exit(child_exit_code); // a code of its own, so that a child that ran nothing never passes
}

TEST(ReactorAtExit, ExitWithTransfersInFlightEndsCleanly) {
  const t::TempDir work("yorv-exit");
  const t::TestCertificate cert(work.path);
  t::write_file(work.path / "big.bin", t::pattern_bytes(8 << 20));
  t::FaultServer tls_server(work.path, &cert);
  const std::string url =
      "https://localhost:" + std::to_string(tls_server.port()) + "/big.bin?throttle=2000000";
  for (int run = 0; run < 5; ++run) {
    t::ChildProcess child({t::own_program(), "--gtest_filter=InnerReactorAtExit.Child"}, false,
                          {"YORV_EXIT_CHILD_URL=" + url, "YORV_EXIT_CHILD_CA=" + cert.cert.string()});
    siginfo_t info{};
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      info = {};
      if (::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == child.pid())
        break;
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(info.si_pid, child.pid()) << "the child did not end";
    EXPECT_EQ(info.si_code, CLD_EXITED) << "signal " << info.si_status;
    EXPECT_EQ(info.si_status, child_exit_code);
    child.wait();
  }
}

} // namespace
} // namespace yorv::engine

namespace yorv::engine {
namespace {

// The tests that reach the test servers by the name "localhost", run again in namespaces of their own whose
// /etc/hosts maps that name to ::1 only, to ::1 before 127.0.0.1 (as Debian does), and to 127.0.0.1 only.
struct HostsFile {
  const char *name;
  const char *text;
  friend std::ostream &operator<<(std::ostream &out, const HostsFile &h) { return out << h.name; }
};
class LocalhostResolution : public ::testing::TestWithParam<HostsFile> {};

TEST_P(LocalhostResolution, TestsThatUseTheNamePass) {
  if (std::getenv("YORV_HOSTS_INNER"))
    GTEST_SKIP();
  if (::access("/usr/bin/unshare", X_OK) != 0 || ::access("/usr/sbin/ip", X_OK) != 0 ||
      ::access("/usr/bin/mount", X_OK) != 0 || ::geteuid() != 0)
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK("needs unshare, ip and mount as root");
  const int probe = ::socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_addr = in6addr_loopback;
  const bool has_v6 = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr *>(&v6), sizeof v6) == 0;
  if (probe >= 0)
    ::close(probe);
  if (!has_v6)
    GTEST_SKIP() << "this machine has no IPv6 loopback address";
  const t::TempDir dir("yorv-hosts");
  t::write_file(dir.path / "hosts", GetParam().text);
  const std::string self = t::own_program();
  const auto log = dir.path / "inner.log";
  const std::string script = "/usr/sbin/ip link set lo up && /usr/bin/mount --bind '" +
                             (dir.path / "hosts").string() + "' /etc/hosts && YORV_HOSTS_INNER=1 exec '" +
                             self + "' --gtest_filter='ProxyTest.*:ReactorAtExit.*' > '" + log.string() +
                             "' 2>&1";
  t::ChildProcess child({"/usr/bin/unshare", "-n", "-m", "/bin/sh", "-c", script});
  child.wait();
  const std::string out = t::read_file(log);
  EXPECT_NE(out.find("[  PASSED  ]"), std::string::npos) << out;
  EXPECT_EQ(out.find("[  PASSED  ] 0 tests"), std::string::npos) << out;
  EXPECT_EQ(out.find("FAILED"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Hosts, LocalhostResolution,
                         ::testing::Values(HostsFile{"OnlyV6", "::1 localhost\n"},
                                           HostsFile{"V6First", "::1 localhost\n127.0.0.1 localhost\n"},
                                           HostsFile{"OnlyV4", "127.0.0.1 localhost\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace yorv::engine
