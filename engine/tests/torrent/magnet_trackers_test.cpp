// Magnet links of the proxied form and with the default trackers, as the BitTorrent library itself reads
// them.
#include <algorithm>

#include <gtest/gtest.h>
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/magnet_uri.hpp>

#include "netproxy.h"

namespace yorv::engine {
// From torrent_start.h, whose standalone asio cannot meet the library's boost asio in one file.
std::string magnet_with_trackers(std::string_view link, const std::vector<std::string> &trackers);
} // namespace yorv::engine

using namespace yorv::engine;

namespace {

// The trackers the library itself reads from a magnet link.
std::vector<std::string> library_trackers(const std::string &magnet) {
  lt::error_code ec;
  lt::add_torrent_params p = lt::parse_magnet_uri(magnet, ec);
  EXPECT_FALSE(ec) << magnet << ": " << ec.message();
  return p.trackers;
}

TEST(ProxiedMagnet, NoFormOfUdpTrackerReachesTheLibrary) {
  const std::string xt = "xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
  const std::string head = "magnet:?" + xt + "&dn=x";
  const std::string kept = "&tr=http%3A%2F%2Fh.test%2Fannounce";
  struct Case {
    const char *name;
    std::string link;
  } cases[] = {
      {"tr=", head + "&tr=udp%3A%2F%2Fa.test%3A1" + kept},
      {"TR=", head + "&TR=udp%3A%2F%2Fa.test%3A1" + kept},
      {"Tr= and tR=", head + "&Tr=udp://a.test:1&tR=udp://b.test:2" + kept},
      {"tr.1=", head + "&tr.1=udp%3A%2F%2Fa.test%3A1" + kept},
      {"TR.2= and tr.10=", head + "&TR.2=udp://a.test:1&tr.10=UDP://b.test:2" + kept},
      {"tr.=", head + "&tr.=udp://a.test:1" + kept},
      {"tr.01=", head + "&tr.01=udp://a.test:1" + kept},
      {"plus for a space", head + "&tr=+udp://a.test:1" + kept},
      {"escaped scheme", head + "&tr=%75dp%3a//a.test:1" + kept},
      {"escaped space", head + "&tr.3=%20UDP://a.test:1" + kept},
      {"first parameter", "magnet:?TR=udp://a.test:1&" + xt + kept},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The library does read the form as a tracker.
    ASSERT_EQ(library_trackers(c.link).size(), c.link.find("b.test") == std::string::npos ? 2u : 3u);
    EXPECT_EQ(library_trackers(strip_udp_trackers(c.link)),
              std::vector<std::string>{"http://h.test/announce"});
  }
  // Names the library does not read as trackers are left as they are.
  const std::string others = head + "&tr.x=udp://a.test:1&xtr=udp://a.test:1&tr.1.2=udp://a.test:1" + kept;
  ASSERT_EQ(library_trackers(others).size(), 1u);
  EXPECT_EQ(strip_udp_trackers(others), others);
}

TEST(DefaultTrackers, EveryOneReachesTheLibrary) {
  const std::vector<std::string> trackers = {"udp://a.test:1/announce", "http://b.test/announce",
                                             "udp://c.test:3"};
  const std::string xt = "xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
  struct Case {
    const char *name;
    std::string link;
    std::vector<std::string> own; // the link's own trackers
  } cases[] = {
      {"plain", "magnet:?" + xt, {}},
      {"last parameter without a value", "magnet:?" + xt + "&x", {}},
      {"last parameter named like a tracker", "magnet:?" + xt + "&tr", {}},
      {"own tracker, then a bare name", "magnet:?" + xt + "&tr=http://own.test/a&dn", {"http://own.test/a"}},
      {"closing ampersand", "magnet:?" + xt + "&", {}},
      {"a name of its own", "magnet:?" + xt + "&dn=file", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = magnet_with_trackers(c.link, trackers);
    std::vector<std::string> want = c.own;
    want.insert(want.end(), trackers.begin(), trackers.end());
    std::vector<std::string> got = library_trackers(link);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want) << link;
    // The link's own parameters stay as they were.
    lt::error_code ec;
    EXPECT_EQ(lt::parse_magnet_uri(link, ec).name, lt::parse_magnet_uri(c.link, ec).name) << link;
  }
  // The bare name stays in the link, after the trackers.
  EXPECT_EQ(magnet_with_trackers("magnet:?" + xt + "&x", {"udp://a.test:1"}),
            "magnet:?" + xt + "&tr=udp%3A%2F%2Fa%2Etest%3A1&x");
}

} // namespace
