/*
 * Covers the conversion of proxy settings into the form the client uses, the initial proxy status,
 * and the removal of UDP trackers from magnet links and torrent bytes. The larger tests are tables
 * that pair an input with its expected outcome. Settings and torrent bytes can be refused, so
 * their rows also allow for an error text or an empty optional.
 */
#include "netproxy.h"

#include <gtest/gtest.h>

namespace yorv::engine {
namespace {

// A config lists host, user, password and bypass list, then mode and port. Mode 0 gives Off, 1
// System and 2 Manual, while 7 falls back to System. Manual with an empty host also ends as System
// and drops the user "u". A scheme typed before the host is stripped, even when doubled, and runs
// of spaces in the bypass list become single commas.
TEST(NetProxy, ClientProxyFromConfig) {
  struct C {
    const char *name;
    ProxyConfig config;
    ClientProxy::Kind kind;
    const char *url;
    const char *user;
    const char *no_proxy;
    const char *error;
  } cases[] = {
      {"none", {"h", "", "", "", 0, 8080}, ClientProxy::Kind::Off, "", "", "", nullptr},
      {"system", {"h", "", "", "", 1, 8080}, ClientProxy::Kind::System, "", "", "", nullptr},
      {"manual",
       {"proxy.lan", "", "", "", 2, 8080},
       ClientProxy::Kind::Manual,
       "http://proxy.lan:8080",
       "",
       "",
       nullptr},
      {"https prefix dropped",
       {"https://proxy.lan", "", "", "", 2, 8080},
       ClientProxy::Kind::Manual,
       "http://proxy.lan:8080",
       "",
       "",
       nullptr},
      {"http twice dropped",
       {"http://http://proxy.lan", "", "", "", 2, 8080},
       ClientProxy::Kind::Manual,
       "http://proxy.lan:8080",
       "",
       "",
       nullptr},
      {"empty host is the system's",
       {"", "u", "p", "", 2, 8080},
       ClientProxy::Kind::System,
       "",
       "",
       "",
       nullptr},
      {"unknown mode is the system's",
       {"h", "", "", "", 7, 1},
       ClientProxy::Kind::System,
       "",
       "",
       "",
       nullptr},
      {"host with a space",
       {"bad host", "", "", "", 2, 8080},
       ClientProxy::Kind::Off,
       "",
       "",
       "",
       "the proxy address is not valid"},
      {"user without password",
       {"p", "u", "", "", 2, 1},
       ClientProxy::Kind::Manual,
       "http://p:1",
       "u",
       "",
       nullptr},
      {"password without user",
       {"p", "", "pw", "", 2, 1},
       ClientProxy::Kind::Manual,
       "http://p:1",
       "",
       "",
       nullptr},
      {"bypass list",
       {"p", "", "", "a  b c", 2, 1},
       ClientProxy::Kind::Manual,
       "http://p:1",
       "",
       "a,b,c",
       nullptr},
      {"default bypass",
       {"p", "", "", "localhost 127.0.0.1", 2, 1},
       ClientProxy::Kind::Manual,
       "http://p:1",
       "",
       "localhost,127.0.0.1",
       nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = client_proxy_from_config(c.config);
    // A null error marks a row that must succeed. The others end here, because a failed result has
    // no proxy to compare.
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.error);
      EXPECT_TRUE(r.error().cause);
      continue;
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, c.kind);
    EXPECT_EQ(r->url, c.url);
    EXPECT_EQ(r->user, c.user);
    EXPECT_EQ(r->no_proxy, c.no_proxy);
  }
}

TEST(NetProxy, StatusSnapshotKeepsItsInitialValue) {
  const auto s = proxy_status_snapshot();
  EXPECT_FALSE(s.link_proxy);
  EXPECT_FALSE(s.torrent_proxy);
  EXPECT_FALSE(s.strict_blocked);
  // Pins the length of the message, so a change to its wording has to be made here too.
  EXPECT_EQ(strict_proxy_message.size(), 81u);
}

// Leading blanks and upper case don't hide the scheme, but "://" has to follow it, and "udp" as
// the host of an http address doesn't count.
TEST(NetProxy, UdpTrackers) {
  EXPECT_TRUE(is_udp_tracker(" UDP://tracker:80"));
  EXPECT_FALSE(is_udp_tracker("udp"));
  EXPECT_FALSE(is_udp_tracker("http://udp:1"));
  // The tracker address is percent-encoded, so it must be recognised in that form. The whole tr
  // parameter goes with its separator, and the others keep their order and encoding.
  EXPECT_EQ(
      strip_udp_trackers("magnet:?xt=urn:btih:x&tr=udp%3A%2F%2Fa%3A1&dn=n&tr=http%3A%2F%2Fb%2Fannounce"),
      "magnet:?xt=urn:btih:x&dn=n&tr=http%3A%2F%2Fb%2Fannounce");
  EXPECT_EQ(strip_udp_trackers("magnet:no-query"), "magnet:no-query");
}

// The info dictionary has to come out byte for byte, because a torrent's identity is a hash over
// exactly those bytes. Keys left without a tracker disappear entirely, and the stray integer i5e
// in the announce list goes too. The nested lists in the last row are balanced, so it is their
// depth of 100,000 that gets them refused.
TEST(NetProxy, TorrentTrackers) {
  const std::string info = "4:infod6:lengthi5e4:name1:xe";
  struct C {
    const char *name;
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"only udp", "d8:announce11:udp://a:1/a13:announce-listll11:udp://b:1/aee" + info + "e",
       "d" + info + "e"},
      {"mixed", "d8:announce10:http://h/a13:announce-listll11:udp://b:1/a10:http://c/aei5ee" + info + "e",
       "d8:announce10:http://h/a13:announce-listll10:http://c/aee" + info + "e"},
      {"bytes after the end are dropped", "de-trailing", "de"},
      {"not a dictionary", "l4:spame", std::nullopt},
      {"empty", "", std::nullopt},
      {"no closing e", "d3:fooi1e", std::nullopt},
      {"length beyond the input", "d3:foo99:x", std::nullopt},
      {"malformed announce-list", "d13:announce-listli1ee", std::nullopt},
      {"deep nesting", "d1:a" + std::string(100000, 'l') + std::string(100000, 'e') + "e", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(strip_torrent_udp_trackers(c.in), c.out) << c.name;
}

} // namespace
} // namespace yorv::engine
