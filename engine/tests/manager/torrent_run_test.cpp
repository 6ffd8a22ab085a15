#include "torrent_run.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "file_moves.h"
#include "private_network.h"
#include "socket_reads.h"
#include "test_processes.h"
#include "torrent_peers.h"

using namespace yorv::engine;
using namespace yorv::engine::testing;
using namespace yorv::test;

namespace {

TorrentDefaults quiet_defaults() {
  TorrentDefaults d;
  d.trackers.clear();
  d.dht_bootstrap.clear();
  d.port_mapping = false;
  return d;
}

class TorrentRun : public EngineFixture {
public:
  void SetUp() override {
    use_fake = false;
    start();
    quiet();
  }
  // Nothing of a test's sessions may look for peers beyond the namespace.
  void quiet() {
    engine->hooks.torrent = quiet_defaults();
    engine->hooks.proxy_status = [this] { return proxy; };
  }
  uint64_t add(const std::string &url) {
    NewDownloadRequest req;
    req.url = url;
    return add_downloads(engine, req);
  }
  // What the views showed while the download ran.
  struct Seen {
    uint32_t peers = 0;
    double speed = 0;
    std::optional<uint64_t> total;
    std::set<std::string> names;
  };
  Seen follow(uint64_t id, DownloadStatus until = DownloadStatus::Completed,
              std::function<bool(const DownloadView &)> stop = nullptr) {
    Seen seen;
    wait_until(
        [&] {
          auto v = get_download_view(*engine, id);
          if (!v)
            return true;
          seen.peers = std::max(seen.peers, v->peers);
          seen.speed = std::max(seen.speed, v->speed);
          if (v->total_size)
            seen.total = v->total_size;
          seen.names.insert(v->file_name);
          if (stop && stop(*v))
            return true;
          return (v->status == until || v->status == DownloadStatus::Failed) && !running(id);
        },
        120000ms, 20ms);
    return seen;
  }
  std::string error(uint64_t id) { return record(id).error.value_or(""); }
  fs::path work() const { return std::getenv(private_network_env); }

  ProxyStatus proxy;
};

TEST_F(TorrentRun, NameAndSizeReachTheTable) {
  struct Case {
    const char *name;
    std::string file_name;
    std::optional<uint64_t> total;
    std::string torrent_name;
    uint64_t size;
    std::string want_name;
    std::optional<uint64_t> want_total;
  };
  const Case cases[] = {
      {"placeholder replaced", "torrent-0123abcd", std::nullopt, "Album", 10, "Album", 10},
      {"empty name replaced", "", 5, "Album", 10, "Album", 10},
      {"chosen name kept", "mine", std::nullopt, "Album", 10, "mine", 10},
      {"size 0 keeps the total", "torrent-x", 7, "Album", 0, "Album", 7},
      {"no name yet", "torrent-x", std::nullopt, "", 3, "torrent-x", 3},
      {"name cleaned", "torrent-x", std::nullopt, "a:b?c", 3, "a_b_c", 3},
  };
  for (const auto &c : cases) {
    DownloadRecord r;
    r.kind = DownloadKind::Torrent;
    r.file_name = c.file_name;
    r.total_size = c.total;
    if (c.file_name.empty())
      r.file_name = "";
    uint64_t id = insert(r);
    {
      StateLock lock(engine->state_mutex);
      engine->state.table.at(id).record.file_name = c.file_name;
      engine->state.dirty = false;
    }
    set_torrent_name_and_size(*engine, id, c.torrent_name, c.size);
    EXPECT_EQ(record(id).file_name, c.want_name) << c.name;
    EXPECT_EQ(record(id).total_size, c.want_total) << c.name;
    StateLock lock(engine->state_mutex);
    EXPECT_TRUE(engine->state.dirty) << c.name;
  }
  set_torrent_name_and_size(*engine, 999, "x", 1); // a missing entry only marks the list
}

TEST_F(TorrentRun, StrictProxyStopsBeforeAnySession) {
  proxy.strict_blocked = true;
  uint64_t id = add("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
  ASSERT_TRUE(wait_status(id, DownloadStatus::Failed));
  EXPECT_EQ(error(id), "Strict Proxy is on and the proxy is not connected, so the torrent was not started");
  EXPECT_FALSE(fs::exists(dir / "torrent-sessions"));
}

TEST_F(TorrentRun, UnreadableTorrentFileFails) {
  const std::string missing = (dir / "missing.torrent").string();
  struct Case {
    std::string url, want;
  };
  const Case cases[] = {
      {missing, "Cannot read torrent file '" + missing + "': No such file or directory"},
      {"file://" + missing, "Cannot read torrent file '" + missing + "': No such file or directory"},
      {"file://other.host/x.torrent", "Invalid local torrent file URL: "},
  };
  for (const auto &c : cases) {
    uint64_t id = add(c.url);
    ASSERT_TRUE(wait_status(id, DownloadStatus::Failed)) << c.url;
    EXPECT_EQ(error(id).rfind(c.want, 0), 0u) << c.url << ": " << error(id);
  }
}

// ---- against real peers, inside a private network namespace ----

class InnerTorrentRun : public TorrentRun {};

struct Content {
  fs::path parent, root, torrent;
  std::map<std::string, std::pair<uint64_t, std::string>> digests;
};

Content single_file(const fs::path &dir, const std::string &announce, uint64_t size) {
  Content c;
  c.parent = dir / "seed";
  c.root = c.parent / "big.bin";
  write_random_file(c.root, size, static_cast<uint32_t>(std::hash<std::string>{}(dir.string())));
  c.digests = tree_digests(c.root);
  c.torrent = dir / "www" / "big.torrent";
  fs::create_directories(c.torrent.parent_path());
  make_torrent(c.root, c.torrent, announce);
  return c;
}

Content folder_of_files(const fs::path &dir, const std::string &announce) {
  Content c;
  c.parent = dir / "seed-multi";
  c.root = c.parent / "album";
  write_random_file(c.root / "one.bin", 3 << 20, 21);
  write_random_file(c.root / "two.bin", 1 << 20, 22);
  write_random_file(c.root / "notes" / "three.txt", 123457, 23);
  write_random_file(c.root / "notes" / "empty-not.bin", 1, 24);
  c.digests = tree_digests(c.root);
  c.torrent = dir / "album.torrent";
  make_torrent(c.root, c.torrent, announce);
  return c;
}

TEST_F(InnerTorrentRun, EveryKindOfAddress) {
  if (!in_private_network())
    GTEST_SKIP();
  Tracker tracker(work() / "tracker");
  // Content of its own for each case, so that no swarm is joined twice by this machine's one address.
  std::vector<Content> contents;
  std::vector<fs::path> torrents;
  for (int i = 0; i < 4; ++i) {
    contents.push_back(single_file(work() / ("case" + std::to_string(i)), tracker.announce(), 24 << 20));
    torrents.push_back(contents.back().torrent);
  }
  ASSERT_TRUE(tracker.start(torrents));
  Nginx web(contents[2].torrent.parent_path());
  struct Case {
    const char *name;
    std::string url;
    bool placeholder; // starts with a "torrent-" name
  };
  const Case cases[] = {
      {".torrent file", contents[0].torrent.string(), false},
      {"file: address", "file://" + contents[1].torrent.string(), false},
      {".torrent address", web.url("/big.torrent"), false},
      {"magnet with a peer and no tracker",
       "magnet:?xt=urn:btih:" + torrent_infohash(contents[3].torrent) + "&x.pe=127.0.0.1:", true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &k = cases[i];
    const Content &c = contents[i];
    Seeder seeder(c.torrent, c.parent, 8 << 20);
    ASSERT_TRUE(seeder.ready());
    uint64_t id = add(k.placeholder ? k.url + std::to_string(seeder.port()) : k.url);
    EXPECT_EQ(record(id).file_name.rfind("torrent-", 0) == 0, k.placeholder) << k.name;
    Seen seen = follow(id);
    ASSERT_EQ(status(id), DownloadStatus::Completed) << k.name << ": " << error(id);
    EXPECT_EQ(seen.total, std::optional<uint64_t>(24u << 20)) << k.name;
    EXPECT_GE(seen.peers, 1u) << k.name;
    EXPECT_GT(seen.speed, 0.0) << k.name;
    const DownloadRecord r = record(id);
    if (k.placeholder) {
      EXPECT_EQ(r.file_name, "big.bin") << k.name;
    }
    EXPECT_EQ(r.total_size, std::optional<uint64_t>(24u << 20)) << k.name;
    EXPECT_EQ(tree_digests(download_target_path(r) / "big.bin"), c.digests) << k.name;
    EXPECT_TRUE(fs::exists(torrent_session_folder(*engine, r) / "session.json")) << k.name;
    EXPECT_TRUE(fs::exists(torrent_session_folder(*engine, r) / "dht.json")) << k.name;
  }
}

TEST_F(InnerTorrentRun, FolderOfFilesFromAnotherClient) {
  if (!in_private_network())
    GTEST_SKIP();
  // No tracker: every peer here shares 127.0.0.1, and two connections between the same two clients (one
  // each way, after both announced) end as none. The metadata comes from the peer too.
  Content c = folder_of_files(work(), "http://127.0.0.1:1/announce");
  Aria2Seeder seeder(c.torrent, c.parent);
  ASSERT_TRUE(seeder.ready());
  uint64_t id = add("magnet:?xt=urn:btih:" + torrent_infohash(c.torrent) +
                    "&x.pe=127.0.0.1:" + std::to_string(seeder.port()));
  EXPECT_EQ(record(id).file_name.rfind("torrent-", 0), 0u);
  follow(id);
  ASSERT_EQ(status(id), DownloadStatus::Completed) << error(id);
  const DownloadRecord r = record(id);
  EXPECT_EQ(r.file_name, "album");
  EXPECT_EQ(tree_digests(download_target_path(r) / "album"), c.digests);
  EXPECT_EQ(r.total_size, std::optional<uint64_t>((4u << 20) + 123457 + 1));
}

TEST_F(InnerTorrentRun, PausedTorrentContinuesAfterRestart) {
  if (!in_private_network())
    GTEST_SKIP();
  Tracker tracker(work() / "tracker");
  Content c = single_file(work(), tracker.announce(), 16 << 20);
  ASSERT_TRUE(tracker.start({c.torrent}));
  Seeder seeder(c.torrent, c.parent, 3 << 20);
  ASSERT_TRUE(seeder.ready());
  uint64_t id = add("magnet:?xt=urn:btih:" + seeder.infohash() + "&tr=" + tracker.announce());
  follow(id, DownloadStatus::Completed, [](const DownloadView &v) { return v.downloaded >= (4u << 20); });
  ASSERT_EQ(status(id), DownloadStatus::Downloading) << error(id);
  pause_download(*engine, id);
  ASSERT_TRUE(wait_status(id, DownloadStatus::Paused));
  const uint64_t had = record(id).downloaded;
  EXPECT_GE(had, 4u << 20);
  EXPECT_EQ(record(id).file_name, "big.bin");
  EXPECT_TRUE(fs::exists(torrent_session_folder(*engine, record(id)) / "session.json"));

  // A new engine on the same data folder.
  engine_stop(engine);
  save_on_exit(*engine);
  ASSERT_TRUE(wait_until([&] { return runtime->live_tasks() == 0; }, 10000ms));
  runtime->shutdown();
  engine.reset();
  runtime.reset();
  start(false);
  quiet();
  EXPECT_EQ(status(id), DownloadStatus::Paused);
  EXPECT_GE(get_download_view(*engine, id)->downloaded, had);
  resume_download(engine, id);
  follow(id);
  ASSERT_EQ(status(id), DownloadStatus::Completed) << error(id);
  const DownloadRecord r = record(id);
  EXPECT_EQ(r.file_name, "big.bin");
  EXPECT_EQ(tree_digests(download_target_path(r) / "big.bin"), c.digests);
}

// A speed limit holds for peers on the local network too, which the library leaves unlimited by default: the
// download's own limit, and the limit of all downloads.
TEST_F(InnerTorrentRun, SpeedLimitHoldsForPeersOnTheLocalNetwork) {
  if (!in_private_network())
    GTEST_SKIP();
  struct Case {
    const char *name;
    bool own;
  } cases[] = {{"own-limit", true}, {"limit-of-all", false}};
  constexpr uint64_t size = 5 << 20, from = 1 << 20, kb = 1024;
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    Content c = single_file(work() / k.name, "http://127.0.0.1:1/announce", size);
    Seeder seeder(c.torrent, c.parent);
    ASSERT_TRUE(seeder.ready());
    Settings s = engine_settings(*engine);
    s.speed_limit_on = !k.own;
    s.speed_limit_kb = kb;
    ASSERT_TRUE(engine_set_settings(engine, s));
    const uint64_t id =
        add("magnet:?xt=urn:btih:" + seeder.infohash() + "&x.pe=127.0.0.1:" + std::to_string(seeder.port()));
    if (k.own)
      set_download_speed_limit(*engine, id, true, kb);
    follow(id, DownloadStatus::Completed, [&](const DownloadView &v) { return v.downloaded >= from; });
    const auto start = std::chrono::steady_clock::now();
    follow(id);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(status(id), DownloadStatus::Completed) << error(id);
    EXPECT_EQ(tree_digests(download_target_path(record(id)) / "big.bin"), c.digests);
    // The rest comes at most at the limit: (size - from) / limit is 4 s; half of it allows for the library's
    // bursts and for the half-second figures.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    std::printf("%s: the last %llu bytes took %lld ms at a limit of %llu KB/s\n", k.name,
                static_cast<unsigned long long>(size - from), static_cast<long long>(ms),
                static_cast<unsigned long long>(kb));
    EXPECT_GE(took, 2000ms) << ms << " ms";
  }
  Settings s = engine_settings(*engine);
  s.speed_limit_on = false;
  ASSERT_TRUE(engine_set_settings(engine, s));
}

// A torrent that finishes on a disk with room for its moves file but not for the list: the finish, whose
// move the list on disk does not hold, is no success, and the data stays whole where the download names it.
// The disk is full before the finish, or fills once the list before the folder's move is saved, so that
// the save after the move fails as a kill then would leave it. Once there is room, the download finishes
// with it: in the same engine, or after the engine was stopped or killed and started again on the same
// folders, where the list names the whole data and no copy lies under a name no list holds. The seeder is
// gone by then: only the data on disk can finish it.
TEST_F(InnerTorrentRun, AFinishWhoseListIsNotSavedIsNoSuccess) {
  if (!in_private_network())
    GTEST_SKIP();
  enum class Then { GoOn, Stop, Kill };
  struct Case {
    const char *name;
    bool full_at_move; // the disk fills once the list before the move is saved
    Then then;
  } cases[] = {{"same-engine", false, Then::GoOn}, {"stopped", false, Then::Stop},
               {"killed", false, Then::Kill},      {"move-same-engine", true, Then::GoOn},
               {"move-stopped", true, Then::Stop}, {"move-killed", true, Then::Kill}};
  constexpr uint64_t size = 4 << 20;
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    Content c = single_file(work() / k.name, "http://127.0.0.1:1/announce", size);
    auto got = on_own_small_disk(
        [&]() -> std::string {
          quiet();
          std::optional<Seeder> seeder(std::in_place, c.torrent, c.parent);
          if (!seeder->ready())
            return "the seeder did not start";
          std::string out;
          NewDownloadRequest req;
          req.url = "magnet:?xt=urn:btih:" + seeder->infohash() +
                    "&x.pe=127.0.0.1:" + std::to_string(seeder->port());
          req.start = false;
          const uint64_t id = add_downloads(engine, req);
          if (!save_download_list_now(*engine))
            return "the first list was not saved";
          // A list far larger than its last copy, which the next save keeps as the backup: that save needs
          // the room of the whole list.
          DownloadRecord big;
          big.status = DownloadStatus::Paused;
          big.description = std::string(2 << 20, 'd');
          const uint64_t big_id = insert(big);
          if (!save_download_list_now(*engine))
            return "the large list was not saved";
          // Room for the data with 1 MiB to spare, for the session's files and the moves file; or, once the
          // list is saved while the folder is about to move, room for the moves file only.
          const fs::path room = dir / "room", filler = dir / ".filler";
          auto fill = [&](uint64_t spare) {
            yorv::test::write_file(room, std::string(spare, 'r'));
            yorv::test::fill_disk(filler);
            fs::remove(room);
          };
          auto filled = std::make_shared<std::atomic<bool>>(false);
          if (!k.full_at_move) {
            fill(size + (1 << 20));
          } else {
            // A save while the finished folder is about to move, the list holding the name the download
            // learnt; then the list grows beyond the room its last copy leaves when it goes.
            engine->hooks.list_saved = [this, id, big_id, filled, fill] {
              StateLock lock(engine->state_mutex);
              auto it = engine->state.table.find(id);
              if (it == engine->state.table.end() || !it->second.file_work)
                return;
              const DownloadRecord &r = it->second.record;
              if (r.file_name != "big.bin" || !r.torrent_folder ||
                  !fs::exists(r.save_dir / *r.torrent_folder) || fs::exists(r.save_dir / "big.bin") ||
                  filled->exchange(true))
                return;
              fill(64 << 10);
              engine->state.table.at(big_id).record.description = std::string(3 << 20, 'e');
              engine->state.dirty = true;
            };
          }

          resume_download(engine, id);
          follow(id);
          engine->hooks.list_saved = nullptr;
          if (k.full_at_move && !*filled)
            return "the list was not saved with the download's name before its folder moved";
          const DownloadRecord failed = record(id);
          if (failed.status == DownloadStatus::Completed)
            out += "reported finished while the list on disk does not hold its finish;";
          if (failed.error.value_or("").find("No space left") == std::string::npos)
            out += "the error does not say the disk is full: " + failed.error.value_or("none") + ";";
          if (tree_digests(download_target_path(failed) / "big.bin") != c.digests)
            out += "the data is not whole where the download names it;";
          seeder.reset();

          if (k.then != Then::GoOn) {
            if (k.then == Then::Stop) {
              engine_stop(engine);
              save_on_exit(*engine);
              if (!wait_until([&] { return runtime->live_tasks() == 0; }, 10000ms))
                return out + "the stopped engine's tasks did not end;";
              runtime->shutdown();
              engine.reset();
              runtime.reset();
            } else if (!stop_as_killed()) {
              return out + "the killed engine's tasks did not end;";
            }
            start(false);
            quiet();
            {
              StateLock lock(engine->state_mutex);
              if (!engine->state.table.count(id))
                return out + "after the restart the download is not listed;";
            }
            const DownloadRecord listed = record(id);
            if (tree_digests(download_target_path(listed) / "big.bin") != c.digests)
              return out + "after the restart the data is not whole where the list names it (" +
                     download_target_path(listed).string() + ");";
            for (const auto &e : fs::directory_iterator(listed.save_dir))
              if (!same_path(e.path(), download_target_path(listed)))
                out += "after the restart " + e.path().string() + " lies beside the listed data;";
          }

          fs::remove(filler);
          resume_download(engine, id);
          follow(id);
          const DownloadRecord done = record(id);
          if (done.status != DownloadStatus::Completed)
            out += "with room, it did not finish: " + done.error.value_or("") + ";";
          if (tree_digests(download_target_path(done) / "big.bin") != c.digests)
            out += "with room, the data is not whole;";
          return out;
        },
        16 << 10);
    if (!got)
      YORV_SKIP_WITHOUT_PRIVATE_NETWORK("no private mount namespace here");
    EXPECT_EQ(*got, "ok");
  }
}

TEST_F(InnerTorrentRun, GlobalLimitHoldsForAllDownloadsTogether) {
  if (!in_private_network())
    GTEST_SKIP();
  constexpr uint64_t kb = 2048, limit = kb * 1024;
  // The benchmark asks for a longer run; each download lasts it through.
  const auto length = std::chrono::seconds(
      std::getenv("YORV_LIMIT_SECONDS") ? std::atoi(std::getenv("YORV_LIMIT_SECONDS")) : 12);
  const uint64_t size = std::max<uint64_t>(32 << 20, static_cast<uint64_t>(length.count()) * limit);
  Content one = single_file(work() / "one", "http://127.0.0.1:1/announce", size);
  Content two = single_file(work() / "two", "http://127.0.0.1:1/announce", size);
  write_random_file(work() / "www" / "file.bin", size, 33);
  Nginx web(work() / "www");
  Seeder seed_one(one.torrent, one.parent), seed_two(two.torrent, two.parent);
  ASSERT_TRUE(seed_one.ready() && seed_two.ready());
  Settings s = engine_settings(*engine);
  s.speed_limit_on = true;
  s.speed_limit_kb = kb;
  ASSERT_TRUE(engine_set_settings(engine, s));
  auto magnet = [](const Seeder &seeder) {
    return "magnet:?xt=urn:btih:" + seeder.infohash() + "&x.pe=127.0.0.1:" + std::to_string(seeder.port());
  };
  const std::vector<uint64_t> ids = {add(magnet(seed_one)), add(magnet(seed_two)), add(web.url("/file.bin"))};
  auto downloaded = [&](uint64_t id) {
    auto v = get_download_view(*engine, id);
    return v ? v->downloaded : 0;
  };
  // Counted once all three receive bytes (the limit's bucket lets its first second through at once).
  ASSERT_TRUE(wait_until(
      [&] { return std::all_of(ids.begin(), ids.end(), [&](uint64_t id) { return downloaded(id) > 0; }); },
      60000ms, 20ms));
  std::this_thread::sleep_for(1500ms);
  std::vector<uint64_t> first;
  for (uint64_t id : ids)
    first.push_back(downloaded(id));
  // 12 s of the three downloads' bytes together, every 50 ms; each 5 s window (any start) within the limit
  // and 5 %.
  using clock = std::chrono::steady_clock;
  std::vector<std::pair<clock::time_point, uint64_t>> samples, wire, reads;
  const std::set<int> sources = {seed_one.port(), seed_two.port(), web.port()};
  std::map<std::string, uint64_t> read_by;
  std::vector<std::vector<uint64_t>> per;
  // Every byte in this namespace crosses the loopback device once: the three downloads, their requests and
  // the packets' headers.
  auto loopback = [] {
    std::ifstream in("/proc/self/net/dev"); // this namespace's, unlike /sys
    std::string line;
    while (std::getline(in, line)) {
      const size_t colon = line.find(':');
      if (colon == std::string::npos || line.substr(0, colon).find("lo") == std::string::npos)
        continue;
      return static_cast<uint64_t>(std::stoull(line.substr(colon + 1)));
    }
    return uint64_t{0};
  };
  const auto t0 = clock::now();
  while (clock::now() - t0 < length + 250ms) { // the last whole window ends within the samples
    uint64_t sum = 0;
    std::vector<uint64_t> each;
    for (uint64_t id : ids) {
      each.push_back(downloaded(id));
      sum += each.back();
    }
    per.push_back(each);
    samples.emplace_back(clock::now(), sum);
    wire.emplace_back(samples.back().first, loopback());
    reads.emplace_back(samples.back().first, read_from_ports(sources, read_by));
    std::this_thread::sleep_for(50ms);
  }
  // The busiest 5 s window of a series, and its whole mean, in bytes per second.
  auto busiest = [](const std::vector<std::pair<clock::time_point, uint64_t>> &series) {
    double most = 0;
    for (size_t i = 0, j = 0; i < series.size(); ++i) {
      while (j < series.size() && series[j].first - series[i].first < 5s)
        ++j;
      if (j == series.size())
        break;
      const double secs = std::chrono::duration<double>(series[j].first - series[i].first).count();
      most = std::max(most, static_cast<double>(series[j].second - series[i].second) / secs);
    }
    return most;
  };
  const double most = busiest(samples), most_read = busiest(reads);
  const double secs = std::chrono::duration<double>(samples.back().first - samples.front().first).count();
  const double all = static_cast<double>(samples.back().second - samples.front().second) / secs;
  // Each whole 5 s window from the start, as the benchmark shows them.
  for (size_t i = 0, j = 0; i < samples.size(); i = j) {
    while (j < samples.size() && samples[j].first - samples[i].first < 5s)
      ++j;
    if (j == samples.size())
      break;
    const double w = std::chrono::duration<double>(samples[j].first - samples[i].first).count();
    std::printf("window %.1f s: %.3f MiB/s\n", std::chrono::duration<double>(samples[i].first - t0).count(),
                static_cast<double>(samples[j].second - samples[i].second) / w / 1048576.0);
  }
  std::printf("on the wire (loopback, with headers): the busiest 5 s window %.3f MiB/s\n",
              busiest(wire) / 1048576.0);
  if (std::getenv("YORV_LIMIT_TRACE"))
    for (size_t i = 10; i < samples.size(); i += 10)
      std::printf("trace %.1f s: %.0f wire %.0f each %.0f %.0f %.0f KiB/s\n",
                  std::chrono::duration<double>(samples[i].first - t0).count(),
                  (samples[i].second - samples[i - 10].second) / 1024.0 / 0.5,
                  (wire[i].second - wire[i - 10].second) / 1024.0 / 0.5,
                  (per[i][0] - per[i - 10][0]) / 1024.0 / 0.5, (per[i][1] - per[i - 10][1]) / 1024.0 / 0.5,
                  (per[i][2] - per[i - 10][2]) / 1024.0 / 0.5);
  std::printf("read from the connections: the busiest 5 s window %.3f MiB/s\n", most_read / 1048576.0);
  std::printf("limit %llu B/s: the busiest 5 s window %.0f B/s, all %.0f B/s; each:",
              (unsigned long long)limit, most, all);
  for (size_t k = 0; k < ids.size(); ++k)
    std::printf(" %.0f", static_cast<double>(downloaded(ids[k]) - first[k]) / secs);
  std::printf(" B/s\n");
  // All of them together keep to the limit, and so does each 5 s window. What the program read from its
  // connections is the close measure: within the limit and 5 %, and a little room for the samples' timing
  // and a busy machine. Its own figures move in whole pieces, written twice a second: they get more room.
  // Taking the whole limit each, the three reach 3 times it.
  EXPECT_LE(all, limit * 1.05);
  EXPECT_LE(most_read, limit * 1.08);
  EXPECT_GE(reads.back().second - reads.front().second,
            (samples.back().second - samples.front().second) * 9 / 10)
      << "the connections' counts were not read";
  EXPECT_LE(most, limit * 1.3);
  // The limit is used, and by each of them.
  EXPECT_GE(all, limit * 0.6);
  for (size_t k = 0; k < ids.size(); ++k)
    EXPECT_GT(downloaded(ids[k]), first[k] + limit / 2) << k;
  pause_all(*engine);
  s.speed_limit_on = false;
  ASSERT_TRUE(engine_set_settings(engine, s));
}

TEST_F(InnerTorrentRun, ProxiedThroughSocks) {
  if (!in_private_network())
    GTEST_SKIP();
  Tracker tracker(work() / "tracker");
  Content c = single_file(work(), tracker.announce(), 12 << 20);
  ASSERT_TRUE(tracker.start({c.torrent}));
  Seeder seeder(c.torrent, c.parent, 6 << 20);
  ASSERT_TRUE(seeder.ready());
  Nginx web(c.torrent.parent_path());
  const int socks = free_port();
  ChildProcess microsocks({"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(socks)});
  ASSERT_TRUE(wait_for_port(socks));
  proxy.link_proxy = "socks5h://127.0.0.1:" + std::to_string(socks);
  proxy.torrent_proxy = "socks5://127.0.0.1:" + std::to_string(socks);
  const auto before = own_tcp_listeners();
  uint64_t id = add(web.url("/big.torrent"));
  std::set<std::string> opened;
  wait_until(
      [&] {
        for (const auto &l : own_tcp_listeners())
          if (!before.count(l))
            opened.insert(l);
        return status(id) == DownloadStatus::Completed || status(id) == DownloadStatus::Failed;
      },
      120000ms, 20ms);
  ASSERT_TRUE(wait_status(id, DownloadStatus::Completed)) << error(id);
  EXPECT_TRUE(opened.empty()) << *opened.begin();
  const DownloadRecord r = record(id);
  EXPECT_EQ(tree_digests(download_target_path(r) / "big.bin"), c.digests);
  EXPECT_TRUE(fs::exists(torrent_session_folder(*engine, r) / "session.json"));
  EXPECT_FALSE(fs::exists(torrent_session_folder(*engine, r) / "dht.json"));
  EXPECT_FALSE(fs::exists(dir / "dht.json"));
}

// The halves above, each in a namespace of its own.
class TorrentRunNetwork : public ::testing::TestWithParam<const char *> {};

TEST_P(TorrentRunNetwork, RunInPrivateNetwork) {
  expect_passes_in_private_network(std::string("InnerTorrentRun.") + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, TorrentRunNetwork,
                         ::testing::Values("EveryKindOfAddress", "FolderOfFilesFromAnotherClient",
                                           "PausedTorrentContinuesAfterRestart", "ProxiedThroughSocks",
                                           "SpeedLimitHoldsForPeersOnTheLocalNetwork",
                                           "GlobalLimitHoldsForAllDownloadsTogether",
                                           "AFinishWhoseListIsNotSavedIsNoSuccess"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
