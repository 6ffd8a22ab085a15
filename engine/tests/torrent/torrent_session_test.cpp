/*
 * Checks how torrent options are built as pure computation, then whole downloads between a
 * TorrentSession and real seeders, trackers and a SOCKS5 proxy on loopback. A download test builds
 * a Swarm, starts a session on a state folder, adds the torrent and polls until a condition holds;
 * once finished, the output's digests must equal the source's. The InnerTorrentSession tests skip
 * themselves outside a private network, and TorrentSessionNetwork at the end runs each of them by
 * name inside one. In the restart tests the first session must have left its state on disk and be
 * gone before another opens the same folder.
 */
#include "torrent_session.h"
#include "torrent_start.h"

#include <dirent.h>
#include <sys/stat.h>

#include <future>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "private_network.h"
#include "runtime.h"
#include "test_processes.h"
#include "test_support.h"
#include "torrent_peers.h"

using namespace yorv::engine;
using namespace yorv::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

TEST(TorrentOptions, PeerLimitFollowsConnections) {
  // Eight peers for each connection, held between 64 and 500: 9 connections give 72 and 62 give
  // 496, while 8 or fewer stay at 64 and 63 (8 * 63 = 504) is cut to 500.
  const std::pair<uint32_t, unsigned> cases[] = {{0, 64},   {1, 64},   {8, 64},   {9, 72},
                                                 {62, 496}, {63, 500}, {200, 500}};
  for (auto [c, want] : cases)
    EXPECT_EQ(torrent_peer_limit(c), want) << c;
}

TEST(TorrentOptions, SessionFolderNameCountsMicroseconds) {
  using namespace std::chrono;
  using T = sys_time<nanoseconds>;
  struct Case {
    uint64_t id;
    T at;
    const char *want;
  };
  // The time is rounded down to whole microseconds, also before 1970: 1999 ns gives 1, and -500 ns
  // gives -1 where cutting towards zero would give 0. A negative count keeps its minus sign after
  // the separating dash, hence the two dashes in "2--1500000".
  const Case cases[] = {
      {17, T(seconds(1714557600) + milliseconds(500)), "17-1714557600500000"},
      {1, T(nanoseconds(1999)), "1-1"},
      {2, T(-seconds(1) - milliseconds(500)), "2--1500000"},
      {3, T(-nanoseconds(500)), "3--1"},
      {4, T(nanoseconds(0)), "4-0"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(torrent_session_folder_name(c.id, c.at), c.want);
}

TEST(TorrentOptions, DirectAndProxiedForms) {
  TorrentDefaults d;
  d.dht_bootstrap = {"127.0.0.1:1"};
  d.port_mapping = false;
  auto direct = torrent_session_options("/s", 72, std::nullopt, d);
  EXPECT_EQ(direct.folder, fs::path("/s"));
  EXPECT_EQ(direct.peer_limit, 72u);
  EXPECT_FALSE(direct.proxy);
  EXPECT_EQ(direct.dht_bootstrap, d.dht_bootstrap);
  // The same defaults as for the direct form, now with a proxy: the bootstrap node that the direct
  // form kept has to be gone, since the only difference between the two calls that can explain it
  // is the proxy.
  auto proxied = torrent_session_options("/s", 64, std::string("socks5://127.0.0.1:1080"), d);
  EXPECT_EQ(proxied.proxy, std::string("socks5://127.0.0.1:1080"));
  EXPECT_TRUE(proxied.dht_bootstrap.empty());
  EXPECT_FALSE(proxied.port_mapping);
  EXPECT_EQ(builtin_torrent_defaults().trackers.size(), 5u);
}

TEST(TorrentOptions, MagnetGetsTheMissingTrackers) {
  const std::vector<std::string> trackers = {"udp://a.example:1/announce", "udp://b.example:2"};
  // The form in which a tracker is appended: colons, slashes and also dots are percent-encoded, so
  // the expected links have to match it character by character.
  const std::string a = "&tr=udp%3A%2F%2Fa%2Eexample%3A1%2Fannounce";
  const std::string b = "&tr=udp%3A%2F%2Fb%2Eexample%3A2";
  struct Case {
    std::string link, want;
  };
  // A tracker counts as present when the link holds it in plain form: the second case gets only
  // the second tracker. One present in the encoded form is appended once more, so the third case
  // ends with the first tracker twice. The link's own text, including the case of its scheme,
  // stays as it was.
  const Case cases[] = {
      {"magnet:?xt=urn:btih:00", "magnet:?xt=urn:btih:00" + a + b},
      {"magnet:?xt=urn:btih:00&tr=udp://a.example:1/announce",
       "magnet:?xt=urn:btih:00&tr=udp://a.example:1/announce" + b},
      {"magnet:?xt=urn:btih:00" + a, "magnet:?xt=urn:btih:00" + a + a + b},
      {"MAGNET:?xt=urn:btih:00", "MAGNET:?xt=urn:btih:00" + a + b},
  };
  for (const auto &c : cases)
    EXPECT_EQ(magnet_with_trackers(c.link, trackers), c.want) << c.link;
}

// ---- against real peers, inside a private network namespace ----

struct Swarm {
  // The content to be downloaded and its torrent, laid out under the private network's folder. The
  // source stays in "seed" and the tests download into "out", so the two trees can be compared
  // afterwards.
  fs::path dir;
  fs::path content_parent, torrent;
  std::string name;
  std::map<std::string, std::pair<uint64_t, std::string>> digests;

  // The default announce address is for tests that reach their peers without a tracker; those that
  // need one pass the address of a running Tracker.
  explicit Swarm(uint64_t size, const std::string &announce = "http://127.0.0.1:1/announce") {
    // getenv gives null when the variable is unset, and a path cannot be made from null, so a
    // Swarm may be built only after the test's in_private_network() check.
    dir = std::getenv(private_network_env);
    content_parent = dir / "seed";
    name = "big.bin";
    write_random_file(content_parent / name, size, 7);
    // Taken from the source before any session runs, so a later comparison is against what was
    // written here and not against anything the download touched.
    digests = tree_digests(content_parent / name);
    torrent = dir / "big.torrent";
    make_torrent(content_parent / name, torrent, announce);
  }
  std::string bytes() const {
    std::ifstream in(torrent, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// Options that leave a session no contacts of its own: no default trackers, no DHT bootstrap nodes
// and no port mapping. The peers it meets then come from the torrent, the magnet link or a seeder
// that dials in, which is what lets a test tell by which way the data came.
TorrentSessionOptions quiet_options(const fs::path &folder, std::optional<std::string> proxy = std::nullopt) {
  TorrentDefaults d;
  d.trackers.clear();
  d.dht_bootstrap.clear();
  d.port_mapping = false;
  return torrent_session_options(folder, 64, std::move(proxy), d);
}

// Gives back the last poll taken, whether `done` held, the session reported an error or the limit
// ran out. The result does not say which of these it was, so callers have to check `error` and the
// field they waited for.
TorrentPoll poll_until(TorrentSession &s, const std::function<bool(const TorrentPoll &)> &done,
                       std::chrono::milliseconds limit = 60000ms) {
  TorrentPoll p;
  wait_until(
      [&] {
        p = s.poll();
        // An error ends the wait at once; without this a failed session would hold the test for
        // the full limit, a minute by default.
        return done(p) || p.error.has_value();
      },
      limit, 20ms);
  return p;
}

TEST(InnerTorrentSession, IncomingIpv4PeerDelivers) {
  if (!in_private_network())
    GTEST_SKIP();
  Swarm swarm(6 << 20);
  const fs::path folder = swarm.dir / "session";
  auto s = TorrentSession::start(quiet_options(folder));
  ASSERT_TRUE(s) << s.error().message;
  TorrentSession &session = **s;
  ASSERT_TRUE(session.add_metainfo(swarm.bytes(), swarm.dir / "out", 64));
  std::vector<uint16_t> ports;
  // The listener comes up some time after start returns, so the ports are asked for again until
  // there are at least two. The assignment inside the condition keeps the last answer for use
  // below.
  ASSERT_TRUE(wait_until([&] { return (ports = session.listen_ports()).size() >= 2; }, 10000ms));
  ASSERT_NE(ports[0], ports[1] == 0 ? 1 : 0);
  // The torrent names no reachable tracker, and this session dials nobody: the seeder has to come in over
  // IPv4 on one of the listener's ports.
  std::vector<std::string> dial;
  // Each port is dialled on the IPv4 loopback address, so it does not matter which of the
  // listener's ports takes IPv4.
  for (auto p : ports)
    dial.push_back("127.0.0.1:" + std::to_string(p));
  Seeder seeder(swarm.torrent, swarm.content_parent, 0, dial);
  ASSERT_TRUE(seeder.ready());
  TorrentPoll p = poll_until(session, [](const TorrentPoll &p) { return p.finished; });
  ASSERT_FALSE(p.error) << *p.error;
  EXPECT_TRUE(p.finished);
  EXPECT_EQ(p.name, "big.bin");
  EXPECT_EQ(p.total, 6u << 20);
  ASSERT_TRUE(session.save_state());
  EXPECT_TRUE(fs::exists(folder / "session.json"));
  EXPECT_TRUE(fs::exists(folder / "dht.json"));
  // Ends the session before its output is read, so that nothing of it is still at work on the
  // files. `session` refers to the object destroyed here and must not be used after this line.
  s->reset();
  EXPECT_EQ(tree_digests(swarm.dir / "out" / "big.bin"), swarm.digests);
}

// Downloads go out over TCP, but a peer that dials in over uTP is taken.
TEST(InnerTorrentSession, IncomingUtpPeerDelivers) {
  if (!in_private_network())
    GTEST_SKIP();
  Swarm swarm(4 << 20);
  auto s = TorrentSession::start(quiet_options(swarm.dir / "session"));
  ASSERT_TRUE(s) << s.error().message;
  ASSERT_TRUE((*s)->add_metainfo(swarm.bytes(), swarm.dir / "out", 64));
  std::vector<uint16_t> ports;
  ASSERT_TRUE(wait_until([&] { return !(ports = (*s)->listen_ports()).empty(); }, 10000ms));
  // One port is enough here. The trailing `true` is passed to no other seeder in these tests and
  // is what sets this one apart from the IPv4 test above.
  Seeder seeder(swarm.torrent, swarm.content_parent, 0, {"127.0.0.1:" + std::to_string(ports[0])}, true);
  ASSERT_TRUE(seeder.ready());
  TorrentPoll p = poll_until(**s, [](const TorrentPoll &p) { return p.finished; });
  ASSERT_TRUE(p.finished) << p.error.value_or("");
  s->reset();
  EXPECT_EQ(tree_digests(swarm.dir / "out" / "big.bin"), swarm.digests);
}

TEST(InnerTorrentSession, MagnetSchemeInCapitalsIsAdded) {
  if (!in_private_network())
    GTEST_SKIP();
  auto s = TorrentSession::start(quiet_options(fs::path(std::getenv(private_network_env)) / "session"));
  ASSERT_TRUE(s) << s.error().message;
  // The link names neither a tracker nor a peer, and the quiet options add no bootstrap node, so
  // nobody can supply the metadata. The torrent can therefore be added, but its total stays 0 and
  // it does not finish.
  ASSERT_TRUE((*s)->add_magnet("MAGNET:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=x",
                               fs::path(std::getenv(private_network_env)) / "out", 64));
  TorrentPoll p = poll_until(**s, [](const TorrentPoll &p) { return p.added; });
  EXPECT_TRUE(p.added);
  EXPECT_FALSE(p.error) << p.error.value_or("");
  EXPECT_FALSE(p.finished);
  EXPECT_EQ(p.total, 0u);
}

TEST(InnerTorrentSession, RestartContinuesFromSavedState) {
  if (!in_private_network())
    GTEST_SKIP();
  Tracker tracker(fs::path(std::getenv(private_network_env)) / "tracker");
  Swarm swarm(8 << 20, tracker.announce());
  ASSERT_TRUE(tracker.start({swarm.torrent}));
  Seeder seeder(swarm.torrent, swarm.content_parent, 2 << 20);
  ASSERT_TRUE(seeder.ready());
  const fs::path folder = swarm.dir / "session";
  uint64_t had = 0;
  {
    auto s = TorrentSession::start(quiet_options(folder));
    ASSERT_TRUE(s) << s.error().message;
    ASSERT_TRUE((*s)->add_metainfo(swarm.bytes(), swarm.dir / "out", 64));
    // Stops part of the way, at 2 MiB or more of 8 MiB. The checks that follow make sure it has
    // not finished, as there would then be nothing left for the second session to continue.
    TorrentPoll p = poll_until(**s, [](const TorrentPoll &p) { return p.downloaded >= (2u << 20); });
    ASSERT_FALSE(p.error) << *p.error;
    ASSERT_FALSE(p.finished);
    (*s)->pause();
    // The order pause, save, poll matters: if pieces kept arriving after the save, `had` could be
    // larger than what the saved state covers, and the comparison after the restart would fail for
    // no good reason.
    ASSERT_TRUE((*s)->save_state());
    had = (*s)->poll().downloaded;
    ASSERT_GE(had, 2u << 20);
  }
  auto s = TorrentSession::start(quiet_options(folder));
  ASSERT_TRUE(s) << s.error().message;
  ASSERT_TRUE((*s)->add_metainfo(swarm.bytes(), swarm.dir / "out", 64));
  // Waits for `initialised` as well as `added`, because the amount already present is compared
  // right after this and has to be the outcome of the start-up check.
  TorrentPoll first = poll_until(**s, [](const TorrentPoll &p) { return p.added && p.initialised; });
  ASSERT_FALSE(first.error) << *first.error;
  EXPECT_TRUE((*s)->resumed_from_saved_state());
  EXPECT_GE(first.downloaded, had);
  TorrentPoll p = poll_until(**s, [](const TorrentPoll &p) { return p.finished; });
  ASSERT_TRUE(p.finished) << p.error.value_or("");
  EXPECT_TRUE((*s)->resumed_from_saved_state());
  s->reset();
  EXPECT_EQ(tree_digests(swarm.dir / "out" / "big.bin"), swarm.digests);
}

// The run writes the torrent's state while it downloads: a run that ends without its final save (the
// program killed) leaves a state that the next run takes, so the pieces on disk are not checked again.
TEST(InnerTorrentSession, CrashMidDownloadLeavesStateThatSkipsTheFullCheck) {
  if (!in_private_network())
    GTEST_SKIP();
  Tracker tracker(fs::path(std::getenv(private_network_env)) / "tracker");
  Swarm swarm(16 << 20, tracker.announce());
  ASSERT_TRUE(tracker.start({swarm.torrent}));
  Seeder seeder(swarm.torrent, swarm.content_parent, 2 << 20);
  ASSERT_TRUE(seeder.ready());
  const fs::path folder = swarm.dir / "session";
  auto runtime = std::make_shared<Runtime>();
  TorrentStartSpec spec;
  spec.address = swarm.torrent.string();
  spec.target_folder = swarm.dir / "out";
  spec.progress = std::make_shared<LiveProgress>();
  // Short enough for several saves to fall within the download, so that a state is on disk before
  // the run is cut off.
  spec.save_every = 200ms;
  spec.pool = &runtime->pool();
  {
    auto s = TorrentSession::start(quiet_options(folder));
    ASSERT_TRUE(s) << s.error().message;
    // Ownership moves out of `s`, which holds a null pointer from here on. The session then goes
    // away with this scope, before the second one opens the same folder.
    std::shared_ptr<TorrentSession> session(std::move(*s));
    std::promise<Status> done;
    auto result = done.get_future();
    CancelToken token;
    // The coroutine holds references to the locals of this scope. Waiting on `result` before the
    // scope ends keeps them alive for as long as it uses them.
    runtime->spawn(
        [&]() -> asio::awaitable<void> {
          Status st = co_await start_torrent(spec, *session, token);
          done.set_value(st);
        },
        "torrent");
    // Both conditions are needed: enough data for the resumed amount to mean something, and a
    // state file that a periodic save has already written.
    ASSERT_TRUE(wait_until(
        [&] { return spec.progress->downloaded.load() >= (4u << 20) && fs::exists(folder / "session.json"); },
        60000ms));
    EXPECT_LT(spec.progress->downloaded.load(), 16u << 20);
    // Killed: the run stops without its final save and the session goes away as it is.
    token.cancel();
    // Waits for the coroutine to end; a cancelled run has to give a failed status, not a success.
    EXPECT_FALSE(result.get());
    EXPECT_FALSE(fs::exists(folder / "dht.json")); // written only by the final save
  }
  auto s = TorrentSession::start(quiet_options(folder));
  ASSERT_TRUE(s) << s.error().message;
  ASSERT_TRUE((*s)->add_metainfo(swarm.bytes(), swarm.dir / "out", 64));
  TorrentPoll first = poll_until(**s, [](const TorrentPoll &p) { return p.added && p.initialised; });
  ASSERT_FALSE(first.error) << *first.error;
  EXPECT_TRUE((*s)->resumed_from_saved_state());
  // The bound is 1 MiB although 4 MiB had arrived, because the last periodic save may be older
  // than the progress seen at the moment of the cancel.
  EXPECT_GE(first.downloaded, 1u << 20);
  TorrentPoll p = poll_until(**s, [](const TorrentPoll &p) { return p.finished; });
  ASSERT_TRUE(p.finished) << p.error.value_or("");
  EXPECT_TRUE((*s)->resumed_from_saved_state());
  s->reset();
  EXPECT_EQ(tree_digests(swarm.dir / "out" / "big.bin"), swarm.digests);
  runtime->shutdown();
}

TEST(InnerTorrentSession, ProxiedFormListensNowhereAndKeepsNoDht) {
  if (!in_private_network())
    GTEST_SKIP();
  const fs::path dir = std::getenv(private_network_env);
  Tracker tracker(dir / "tracker");
  Swarm swarm(6 << 20, tracker.announce());
  ASSERT_TRUE(tracker.start({swarm.torrent}));
  Seeder seeder(swarm.torrent, swarm.content_parent, 4 << 20);
  ASSERT_TRUE(seeder.ready());
  const int socks = free_port();
  ChildProcess proxy({"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(socks)});
  ASSERT_TRUE(wait_for_port(socks));
  // Listeners that exist before the run are noted, so that only those opened during it count
  // against the proxied form.
  const auto before = own_tcp_listeners();

  auto runtime = std::make_shared<Runtime>();
  TorrentStartSpec spec;
  spec.address = swarm.torrent.string();
  spec.target_folder = swarm.dir / "out";
  spec.torrent_proxy = "socks5://127.0.0.1:" + std::to_string(socks);
  spec.progress = std::make_shared<LiveProgress>();
  const fs::path folder = swarm.dir / "session";
  std::promise<Status> done;
  auto result = done.get_future();
  CancelToken token;
  runtime->spawn(
      [&]() -> asio::awaitable<void> {
        Status s =
            co_await run_torrent(spec, quiet_options(folder, spec.torrent_proxy), runtime->pool(), token);
        done.set_value(s);
      },
      "torrent");
  std::set<std::string> seen;
  // Looks at the listeners about every 20 ms for as long as the run lasts and collects each new
  // one, since a look after the end would miss a listener that was closed again.
  while (result.wait_for(20ms) != std::future_status::ready) {
    for (const auto &l : own_tcp_listeners())
      if (!before.count(l))
        seen.insert(l);
  }
  Status st = result.get();
  ASSERT_TRUE(st) << message_chain(st.error());
  // The streamed text is evaluated only when the check fails, so begin() is not dereferenced on an
  // empty set.
  EXPECT_TRUE(seen.empty()) << *seen.begin();
  EXPECT_TRUE(fs::exists(folder / "session.json"));
  EXPECT_FALSE(fs::exists(folder / "dht.json"));
  EXPECT_EQ(tree_digests(swarm.dir / "out" / "big.bin"), swarm.digests);
  runtime->shutdown();
}

// Decodes padded base64, or gives nullopt when OpenSSL refuses the text. EVP_DecodeBlock counts
// three bytes for every four characters, padding included, so one byte is taken off for each
// trailing '='. For "YQ==" it reports 3 and the two signs bring that down to 1.
std::optional<std::vector<char>> base64_bytes(const std::string &text) {
  std::vector<char> out(text.size() / 4 * 3 + 3);
  const int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                      reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
  if (n < 0)
    return std::nullopt;
  size_t len = static_cast<size_t>(n);
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
    --len;
  out.resize(len);
  return out;
}

// The torrent's state as the session folder holds it (the library's resume data), or an empty text.
std::string saved_resume_state(const fs::path &folder) {
  const auto doc = nlohmann::json::parse(read_file(folder / "session.json"), nullptr, false);
  // With exceptions turned off, a missing or damaged file parses to a discarded value, which is
  // not an object. The order of the tests matters, since reading an absent key of a const document
  // is undefined.
  if (!doc.is_object() || !doc.contains("resume") || !doc["resume"].is_string())
    return {};
  auto bytes = base64_bytes(doc["resume"].get<std::string>());
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Runs a magnet link to its end as the program runs a proxied torrent, through a SOCKS5 proxy of its own
// (microsocks), with the session's state in `folder`.
Status run_through_a_proxy(const std::string &magnet, const fs::path &out, const fs::path &folder) {
  const int socks = free_port();
  ChildProcess proxy({"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(socks)});
  if (!wait_for_port(socks))
    return fail("microsocks did not start");
  auto runtime = std::make_shared<Runtime>();
  TorrentStartSpec spec;
  spec.address = magnet;
  spec.target_folder = out;
  spec.torrent_proxy = "socks5://127.0.0.1:" + std::to_string(socks);
  spec.progress = std::make_shared<LiveProgress>();
  std::promise<Status> done;
  auto result = done.get_future();
  CancelToken token;
  runtime->spawn(
      [&]() -> asio::awaitable<void> {
        Status s =
            co_await run_torrent(spec, quiet_options(folder, spec.torrent_proxy), runtime->pool(), token);
        done.set_value(s);
      },
      "torrent");
  // Blocks until the coroutine has set its status. The runtime is shut down only after that, and
  // the proxy, declared before it, lives until the function returns.
  Status st = result.get();
  runtime->shutdown();
  return st;
}

TEST(InnerTorrentSession, ProxiedMagnetKeepsNoUdpTracker) {
  if (!in_private_network())
    GTEST_SKIP();
  const fs::path dir = std::getenv(private_network_env);
  Tracker tracker(dir / "tracker");
  Swarm swarm(6 << 20, tracker.announce());
  ASSERT_TRUE(tracker.start({swarm.torrent}));
  Seeder seeder(swarm.torrent, swarm.content_parent, 4 << 20);
  ASSERT_TRUE(seeder.ready());
  // Two UDP trackers in different spellings, one under a capital "TR" with an encoded address and
  // one under the numbered "tr.1" in plain form, so that dropping only a plain "tr" would not be
  // enough. The HTTP tracker and the seeder's own address are what let the download finish.
  const std::string magnet =
      "magnet:?xt=urn:btih:" + torrent_infohash(swarm.torrent) + "&TR=udp%3A%2F%2F127.0.0.1%3A" +
      std::to_string(free_port()) + "&tr.1=udp://127.0.0.1:" + std::to_string(free_port()) +
      "/announce&tr=" + tracker.announce() + "&x.pe=127.0.0.1:" + std::to_string(seeder.port());
  const fs::path folder = swarm.dir / "session";
  Status st = run_through_a_proxy(magnet, swarm.dir / "out", folder);
  ASSERT_TRUE(st) << message_chain(st.error());
  EXPECT_EQ(tree_digests(swarm.dir / "out" / "big.bin"), swarm.digests);

  // The torrent as the library held it: its saved state names the HTTP tracker and neither UDP one.
  const std::string state = saved_resume_state(folder);
  // This also guards the next check: an unreadable state comes back as an empty text, in which no
  // UDP tracker would be found either.
  EXPECT_NE(state.find(tracker.announce()), std::string::npos);
  EXPECT_EQ(state.find("udp://"), std::string::npos);
}

// A torrent first run direct keeps its UDP tracker in its saved state; run again through the proxy, the
// library does not get that tracker back from the state.
TEST(InnerTorrentSession, ProxiedRunDropsTheUdpTrackerOfAStateSavedDirect) {
  if (!in_private_network())
    GTEST_SKIP();
  const fs::path dir = std::getenv(private_network_env);
  Tracker tracker(dir / "tracker");
  Swarm swarm(8 << 20, tracker.announce());
  ASSERT_TRUE(tracker.start({swarm.torrent}));
  Seeder seeder(swarm.torrent, swarm.content_parent, 2 << 20);
  ASSERT_TRUE(seeder.ready());
  const fs::path folder = swarm.dir / "session";
  const std::string udp = "udp://127.0.0.1:" + std::to_string(free_port()) + "/announce";
  const std::string magnet = "magnet:?xt=urn:btih:" + torrent_infohash(swarm.torrent) + "&tr=" + udp +
                             "&tr=" + tracker.announce() + "&x.pe=127.0.0.1:" + std::to_string(seeder.port());
  {
    auto s = TorrentSession::start(quiet_options(folder));
    ASSERT_TRUE(s) << s.error().message;
    ASSERT_TRUE((*s)->add_magnet(magnet, swarm.dir / "out", 64));
    TorrentPoll p = poll_until(**s, [](const TorrentPoll &p) { return p.downloaded >= (2u << 20); });
    ASSERT_FALSE(p.error) << *p.error;
    ASSERT_FALSE(p.finished);
    (*s)->pause();
    ASSERT_TRUE((*s)->save_state());
  }
  // Without the UDP tracker in the state saved direct, the second half would prove nothing about
  // dropping it.
  ASSERT_NE(saved_resume_state(folder).find(udp), std::string::npos);

  // The same link, output and state folder as before, so the UDP tracker is offered twice, by the
  // link and by the saved state, and has to be gone from both.
  Status st = run_through_a_proxy(magnet, swarm.dir / "out", folder);
  ASSERT_TRUE(st) << message_chain(st.error());
  EXPECT_EQ(tree_digests(swarm.dir / "out" / "big.bin"), swarm.digests);
  const std::string state = saved_resume_state(folder);
  EXPECT_NE(state.find(tracker.announce()), std::string::npos);
  EXPECT_EQ(state.find("udp://"), std::string::npos);
}

// The halves above, each in a namespace of its own.
class TorrentSessionNetwork : public ::testing::TestWithParam<const char *> {};

// Builds the full test name, such as "InnerTorrentSession.IncomingUtpPeerDelivers", for the run
// inside the namespace.
TEST_P(TorrentSessionNetwork, RunInPrivateNetwork) {
  expect_passes_in_private_network(std::string("InnerTorrentSession.") + GetParam());
}

// The names are plain strings that must match the tests above exactly. A new InnerTorrentSession
// test has to be added here too, or an ordinary run merely skips it.
INSTANTIATE_TEST_SUITE_P(Cases, TorrentSessionNetwork,
                         ::testing::Values("IncomingIpv4PeerDelivers", "IncomingUtpPeerDelivers",
                                           "MagnetSchemeInCapitalsIsAdded", "RestartContinuesFromSavedState",
                                           "CrashMidDownloadLeavesStateThatSkipsTheFullCheck",
                                           "ProxiedFormListensNowhereAndKeepsNoDht",
                                           "ProxiedMagnetKeepsNoUdpTracker",
                                           "ProxiedRunDropsTheUdpTrackerOfAStateSavedDirect"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
