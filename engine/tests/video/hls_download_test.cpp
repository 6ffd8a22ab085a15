#include "hls_download.h"

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <gtest/gtest.h>

#include "media_tools.h"
#include "runtime.h"
#include "small_disk.h"
#include "socket_reads.h"
#include "test_processes.h"
#include "test_support.h"

using namespace yorv::engine;
namespace t = yorv::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string key_a = "00112233445566778899aabbccddeeff";
const std::string key_b = "ffeeddccbbaa99887766554433221100";

std::string hex_bytes(const std::string &hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

void ffmpeg_hls(const fs::path &src, const fs::path &dir, std::vector<std::string> extra,
                const std::string &playlist = "index.m3u8") {
  fs::create_directories(dir);
  std::vector<std::string> a = {"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i",
                                src.string()};
  a.insert(a.end(), extra.begin(), extra.end());
  a.push_back((dir / playlist).string());
  ASSERT_TRUE(t::run_tool(a));
}

std::vector<std::string> hls_args(std::vector<std::string> more = {}) {
  std::vector<std::string> a = {"-c",  "copy",          "-f", "hls", "-hls_time", "1", "-hls_playlist_type",
                                "vod", "-start_number", "105"};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

class HlsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    t::unset_proxy_variables();
    root_ = new t::TempDir("yorv-hls");
    const fs::path r = root_->path;
    t::make_source(r / "src.mp4");
    ffmpeg_hls(r / "src.mp4", r / "clear",
               hls_args({"-hls_segment_filename", (r / "clear/s%d.ts").string()}));
    for (const char *name : {"aes_seq", "aes_iv"}) {
      fs::create_directories(r / name);
      t::write_file(r / name / "key.bin", hex_bytes(key_a));
      std::string info = "key.bin\n" + (r / name / "key.bin").string() + "\n";
      if (std::string(name) == "aes_iv")
        info += "0f0e0d0c0b0a09080706050403020100\n";
      t::write_file(r / name / "key.info", info);
      ffmpeg_hls(r / "src.mp4", r / name,
                 hls_args({"-hls_key_info_file", (r / name / "key.info").string(), "-hls_segment_filename",
                           (r / name / "s%d.ts").string()}));
    }
    ffmpeg_hls(r / "src.mp4", r / "fmp4",
               hls_args({"-hls_segment_type", "fmp4", "-hls_fmp4_init_filename", "init.mp4",
                         "-hls_segment_filename", (r / "fmp4/s%d.m4s").string()}));
    ffmpeg_hls(r / "src.mp4", r / "range", hls_args({"-hls_flags", "single_file"}));
    ffmpeg_hls(r / "src.mp4", r / "master",
               {"-map",
                "0:v",
                "-map",
                "0:v",
                "-map",
                "0:a",
                "-c:v",
                "libx264",
                "-preset",
                "ultrafast",
                "-g",
                "25",
                "-sc_threshold",
                "0",
                "-b:v:0",
                "600k",
                "-b:v:1",
                "150k",
                "-s:v:1",
                "160x120",
                "-c:a",
                "aac",
                "-f",
                "hls",
                "-hls_time",
                "1",
                "-hls_playlist_type",
                "vod",
                "-master_pl_name",
                "master.m3u8",
                "-var_stream_map",
                "v:0,agroup:aud v:1,agroup:aud a:0,agroup:aud",
                "-hls_segment_filename",
                (r / "master/v%v_%d.ts").string()},
               "v%v.m3u8");
    make_rotation(r);
    nginx_ = new t::Nginx(r);
    faults_ = new t::FaultServer(r);
  }
  static void TearDownTestSuite() {
    delete faults_;
    delete nginx_;
    delete root_;
  }

  // The clear segments encrypted again by hand: the first half under key A with its own vector, the rest
  // under key B with the sequence number as vector.
  static void make_rotation(const fs::path &r) {
    fs::create_directories(r / "rotation");
    t::write_file(r / "rotation/a.key", hex_bytes(key_a));
    t::write_file(r / "rotation/b.key", hex_bytes(key_b));
    auto segs = segment_names(t::read_file(r / "clear/index.m3u8"));
    std::string pl = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:105\n";
    for (size_t i = 0; i < segs.size(); ++i) {
      const bool first_half = i < segs.size() / 2;
      const uint64_t seq = 105 + i;
      std::string iv_hex = first_half ? "000102030405060708090a0b0c0d0e0f" : "";
      if (!first_half) {
        char buf[33];
        std::snprintf(buf, sizeof buf, "%032llx", static_cast<unsigned long long>(seq));
        iv_hex = buf;
      }
      if (i == 0)
        pl += "#EXT-X-KEY:METHOD=AES-128,URI=\"a.key\",IV=0x000102030405060708090A0B0C0D0E0F\n";
      if (i == segs.size() / 2)
        pl += "#EXT-X-KEY:METHOD=AES-128,URI=\"b.key\"\n";
      ASSERT_TRUE(t::run_tool({"/usr/bin/openssl", "enc", "-aes-128-cbc", "-K", first_half ? key_a : key_b,
                               "-iv", iv_hex, "-in", (r / "clear" / segs[i]).string(), "-out",
                               (r / "rotation" / segs[i]).string()}));
      pl += "#EXTINF:1.0,\n" + segs[i] + "\n";
    }
    pl += "#EXT-X-ENDLIST\n";
    t::write_file(r / "rotation/index.m3u8", pl);
  }

  static std::vector<std::string> segment_names(const std::string &playlist) {
    std::vector<std::string> out;
    std::istringstream in(playlist);
    std::string line;
    while (std::getline(in, line))
      if (!line.empty() && line[0] != '#')
        out.push_back(line);
    return out;
  }

  HlsJob job(const std::string &url) {
    HlsJob j;
    j.url = url;
    j.user_agent = "YorvTest/1";
    j.target = out_.path / "video.ts";
    j.parts_dir = out_.path / ".video.ts.tvparts";
    j.limiter = std::make_shared<SpeedLimiter>(0);
    j.global_limiter = std::make_shared<SpeedLimiter>(0);
    j.client = *build_http_client(ProxyConfig{"", "", "", "", 0, 0});
    j.connections = 8;
    j.retries = 3;
    j.retry_unit = 5ms;
    j.io = &runtime_.io();
    j.pool = &runtime_.pool();
    return j;
  }

  Status run(HlsJob j, CancelToken token = {}) {
    std::promise<Status> p;
    auto f = p.get_future();
    asio::co_spawn(runtime_.new_strand(), run_hls(std::move(j), progress_, token),
                   [&p](std::exception_ptr, Status s) { p.set_value(std::move(s)); });
    return f.get();
  }

  // Our file decodes to the same frames as ffmpeg's own download of the playlist, and its pictures to those
  // of the source (the source's container hides the audio encoder's priming frame, a transport stream does
  // not).
  void expect_same_media(const fs::path &file, const std::string &url, const std::string &kinds = "v,a") {
    const fs::path ref = out_.path / ("ref" + file.extension().string());
    // A master playlist: ffmpeg's download of the variant we take, the one of the highest bandwidth.
    const std::string ref_url =
        url.find("master.m3u8") != std::string::npos ? url.substr(0, url.rfind('/')) + "/v0.m3u8" : url;
    ASSERT_TRUE(t::run_tool({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", ref_url,
                             "-map", "0", "-c", "copy", ref.string()}));
    EXPECT_EQ(t::probe_streams(file), kinds == "v" ? "video" : "video,audio");
    EXPECT_NEAR(t::probe_duration(file), t::probe_duration(root_->path / "src.mp4"), 0.25);
    for (std::string kind : {"v", "a"}) {
      if (kinds.find(kind) == std::string::npos)
        continue;
      auto ours = t::decoded_frames(file.string(), kind);
      EXPECT_GT(ours.size(), 10u);
      EXPECT_EQ(ours, t::decoded_frames(ref.string(), kind)) << kind;
      if (url.find("master") == std::string::npos && kind == "v") {
        EXPECT_EQ(ours, t::decoded_frames((root_->path / "src.mp4").string(), kind)) << kind;
      }
    }
  }

  static t::TempDir *root_;
  static t::Nginx *nginx_;
  static t::FaultServer *faults_;
  Runtime runtime_;
  t::TempDir out_{"yorv-hls-out"};
  SharedProgress progress_ = std::make_shared<LiveProgress>();
};
t::TempDir *HlsTest::root_ = nullptr;
t::Nginx *HlsTest::nginx_ = nullptr;
t::FaultServer *HlsTest::faults_ = nullptr;

TEST_F(HlsTest, StreamsDecodeAsTheSource) {
  struct Case {
    const char *path, *target, *kinds;
  } cases[] = {
      {"/clear/index.m3u8", "video.ts", "v,a"},  {"/aes_seq/index.m3u8", "video.ts", "v,a"},
      {"/aes_iv/index.m3u8", "video.ts", "v,a"}, {"/rotation/index.m3u8", "video.ts", "v,a"},
      {"/fmp4/index.m3u8", "video.mp4", "v,a"},  {"/range/index.m3u8", "video.ts", "v,a"},
      {"/master/master.m3u8", "video.ts", "v"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    HlsJob j = job(nginx_->url(c.path));
    j.target = out_.path / c.target;
    Status st = run(j);
    ASSERT_TRUE(st) << message_chain(st.error());
    EXPECT_FALSE(fs::exists(j.parts_dir));
    EXPECT_EQ(progress_->parts_done.load(), progress_->parts_total.load());
    EXPECT_EQ(progress_->downloaded.load() + (std::string(c.path).find("fmp4") != std::string::npos
                                                  ? fs::file_size(root_->path / "fmp4/init.mp4")
                                                  : 0),
              fs::file_size(j.target));
    expect_same_media(j.target, nginx_->url(c.path), c.kinds);
    fs::remove(j.target);
  }
}

TEST_F(HlsTest, MasterPlaylistTakesTheHighestBandwidthVariant) {
  const std::string master = t::read_file(root_->path / "master/master.m3u8");
  ASSERT_NE(master.find("EXT-X-MEDIA"), std::string::npos);
  HlsJob j = job(nginx_->url("/master/master.m3u8"));
  ASSERT_TRUE(run(j));
  // The 320x240 variant, the one of the higher bit rate.
  EXPECT_EQ(t::decoded_frames(j.target.string(), "v"),
            t::decoded_frames(nginx_->url("/master/v0.m3u8"), "v"));
}

TEST_F(HlsTest, ALimitedStreamIsPaidForAsItComes) {
  // About one part's worth per second: a part read whole before it is paid for would put two in one second.
  const auto names = segment_names(t::read_file(root_->path / "clear/index.m3u8"));
  ASSERT_GE(names.size(), 4u);
  uint64_t total = 0;
  for (const auto &n : names)
    total += fs::file_size(root_->path / "clear" / n);
  const uint64_t rate = std::max<uint64_t>(total / names.size(), 32 << 10);
  HlsJob j = job(nginx_->url("/clear/index.m3u8"));
  j.global_limiter = std::make_shared<SpeedLimiter>(rate);
  j.connections = 2;
  using clock = std::chrono::steady_clock;
  std::vector<std::pair<clock::time_point, uint64_t>> reads;
  std::map<std::string, uint64_t> seen;
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done.load()) {
      reads.emplace_back(clock::now(), t::read_from_ports({nginx_->port()}, seen));
      std::this_thread::sleep_for(20ms);
    }
  });
  Status st = run(j);
  done = true;
  sampler.join();
  ASSERT_TRUE(st) << message_chain(st.error());
  ASSERT_FALSE(reads.empty());
  EXPECT_GE(reads.back().second, total) << "the connections' counts were not read";
  // Past the bucket's first second, any second reads the rate, and the small pieces each connection reads
  // ahead of its payment, with room for the samples' timing.
  double most = 0;
  for (size_t i = 0, k = 0; i < reads.size(); ++i) {
    if (reads[i].first - reads.front().first < 1500ms)
      continue;
    while (k < reads.size() && reads[k].first - reads[i].first < 1s)
      ++k;
    if (k == reads.size())
      break;
    most = std::max(most, static_cast<double>(reads[k].second - reads[i].second));
  }
  std::printf("the busiest second past the first: %.0f B at a limit of %llu B/s\n", most,
              static_cast<unsigned long long>(rate));
  EXPECT_LE(most, 1.3 * static_cast<double>(rate) + 2 * (16 << 10)) << "rate " << rate;
  expect_same_media(j.target, nginx_->url("/clear/index.m3u8"));
}

// A playlist of our own on the fault server, over the clear segments.
std::string clear_playlist(const std::vector<std::string> &names, const std::string &head = "",
                           const std::function<std::string(size_t)> &query = nullptr, bool end = true) {
  std::string pl = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n" + head;
  for (size_t i = 0; i < names.size(); ++i)
    pl += "#EXTINF:1.0,\n" + names[i] + (query ? query(i) : "") + "\n";
  if (end)
    pl += "#EXT-X-ENDLIST\n";
  return pl;
}

TEST_F(HlsTest, SegmentThatFailsTwiceThenSucceeds) {
  auto names = segment_names(t::read_file(root_->path / "clear/index.m3u8"));
  t::write_file(root_->path / "clear/flaky.m3u8", clear_playlist(names, "", [](size_t i) {
                  return i == 2 ? "?drop_after=0&drop_times=2" : "";
                }));
  HlsJob j = job(faults_->url("/clear/flaky.m3u8"));
  j.retries = 2;
  Status st = run(j);
  ASSERT_TRUE(st) << message_chain(st.error());
  EXPECT_EQ(t::decoded_frames(j.target.string(), "v"),
            t::decoded_frames((root_->path / "src.mp4").string(), "v"));
}

TEST_F(HlsTest, FailuresEndTheRunWithoutATarget) {
  auto names = segment_names(t::read_file(root_->path / "clear/index.m3u8"));
  const std::string key_line = "#EXT-X-KEY:METHOD=AES-128,URI=\"/aes_seq/key.bin?status=404\"\n";
  struct Case {
    const char *name;
    std::string playlist;
    std::string message;
  } cases[] = {
      {"dropped.m3u8", clear_playlist(names, "", [](size_t i) { return i == 3 ? "?short=1" : ""; }),
       "stream part 4 of " + std::to_string(names.size()) + " failed after 2 tries: connection closed early"},
      {"nokey.m3u8", clear_playlist(names, key_line),
       "could not load key: HTTP 404 for " + faults_->url("/aes_seq/key.bin?status=404")},
      {"sample.m3u8", clear_playlist(names, "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\"\n"),
       "this stream is DRM protected (SAMPLE-AES) and cannot be downloaded"},
      {"live.m3u8", clear_playlist(names, "", nullptr, false),
       "live streams are not supported (the playlist has no end)"},
      {"empty.m3u8", "#EXTM3U\n#EXT-X-ENDLIST\n", "the playlist has no parts"},
      {"page.m3u8", "<html></html>", "not a valid HLS playlist"},
      {"gone.m3u8", "", "could not load playlist: HTTP 404 for " + faults_->url("/clear/gone.m3u8")},
      {"local.m3u8", "#EXTM3U\n#EXTINF:1.0,\nfile:///etc/passwd\n#EXT-X-ENDLIST\n",
       "the playlist names an address that is not http or https: file:///etc/passwd"},
      {"renumbered.m3u8",
       "#EXTM3U\n#EXTINF:1.0,\n" + names[0] + "\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.0,\n" + names[1] +
           "\n#EXT-X-ENDLIST\n",
       "the playlist sets its media sequence after its first part"},
      {"huge_range.m3u8",
       "#EXTM3U\n#EXT-X-BYTERANGE:2@18446744073709551615\n#EXTINF:1.0,\n" + names[0] + "\n#EXT-X-ENDLIST\n",
       "the playlist has a byte range that does not fit in 64 bits"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.playlist.empty())
      t::write_file(root_->path / "clear" / c.name, c.playlist);
    HlsJob j = job(faults_->url(std::string("/clear/") + c.name));
    j.retries = 1;
    Status st = run(j);
    ASSERT_FALSE(st);
    EXPECT_EQ(message_chain(st.error()), c.message);
    EXPECT_FALSE(fs::exists(j.target));
  }
}

// The time limit of a fetch is one for a stall: a part that takes many times that limit to come, but keeps
// coming, is never cut; one whose server goes silent, before its head or in its body, is tried its number of
// times and then fails the run with a message that says so.
TEST_F(HlsTest, ASlowPartFinishesAndAStalledOneSpendsItsTries) {
  auto names = segment_names(t::read_file(root_->path / "clear/index.m3u8"));
  const size_t slow = 2;
  const uint64_t size = fs::file_size(root_->path / "clear" / names[slow]);
  const std::string stalled = "stream part 3 of " + std::to_string(names.size()) + " failed after 2 tries: ";
  struct Case {
    const char *name;
    std::string query;
    std::string message; // empty: the run succeeds
  } cases[] = {
      // About four limits in all, in pieces a twentieth of a second apart.
      {"slow.m3u8", "?throttle=" + std::to_string(size / 4), ""},
      {"silent_body.m3u8", "?stall_body=20", stalled + "timed out loading "},
      {"silent_head.m3u8", "?stall_head=20", stalled + "timed out loading "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    t::write_file(root_->path / "clear" / c.name,
                  clear_playlist(names, "", [&](size_t i) { return i == slow ? c.query : std::string(); }));
    HlsJob j = job(faults_->url(std::string("/clear/") + c.name));
    j.stall = 1s;
    j.retries = 1;
    const auto started = std::chrono::steady_clock::now();
    Status st = run(j);
    if (c.message.empty()) {
      ASSERT_TRUE(st) << message_chain(st.error());
      EXPECT_GT(std::chrono::steady_clock::now() - started, 3s); // the slow part took several limits
      EXPECT_TRUE(t::decoded_frames(j.target.string(), "v") ==
                  t::decoded_frames((root_->path / "src.mp4").string(), "v"));
      fs::remove(j.target);
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(message_chain(st.error()), c.message + faults_->url("/clear/" + names[slow] + c.query));
      EXPECT_FALSE(fs::exists(j.target));
    }
  }
}

// Every connection has a part coming before the first part has come, also from a server that queues only
// five new connections before it takes them, as Python's own servers do: one it drops is tried again by the
// system a second later, long after the first parts ended.
TEST_F(HlsTest, EveryConnectionIsAtWorkBeforeTheFirstPartEnds) {
  const auto names = segment_names(t::read_file(root_->path / "clear/index.m3u8"));
  std::vector<std::string> parts = names;
  parts.insert(parts.end(), names.begin(), names.end());
  ASSERT_GE(parts.size(), 16u);
  parts.resize(16);
  // Each part's body comes in about half a second.
  t::write_file(root_->path / "clear/wide.m3u8", clear_playlist(parts, "", [&](size_t i) {
                  return "?throttle=" + std::to_string(2 * fs::file_size(root_->path / "clear" / parts[i]));
                }));
  t::FaultServer small_queue(root_->path, nullptr, {"--backlog", "5"});
  HlsJob j = job(small_queue.url("/clear/wide.m3u8"));
  j.connections = 16;
  Status st = run(j);
  ASSERT_TRUE(st) << message_chain(st.error());
  const std::string stats = t::http_get(small_queue.url("/_stats"));
  const size_t first_end = stats.find("\"end /clear/s");
  ASSERT_NE(first_end, std::string::npos) << stats;
  size_t begun = 0;
  for (size_t at = stats.find("\"begin /clear/s"); at < first_end;
       at = stats.find("\"begin /clear/s", at + 1))
    ++begun;
  EXPECT_EQ(begun, 16u) << stats;
  EXPECT_EQ(t::read_file(j.target), [&] {
    std::string all;
    for (const auto &name : parts)
      all += t::read_file(root_->path / "clear" / name);
    return all;
  }());
}

TEST_F(HlsTest, StoppedRunResumesWithThePartsOnDisk) {
  auto names = segment_names(t::read_file(root_->path / "clear/index.m3u8"));
  t::write_file(root_->path / "clear/slow.m3u8",
                clear_playlist(names, "", [](size_t) { return std::string("?throttle=400000"); }));
  HlsJob j = job(faults_->url("/clear/slow.m3u8"));
  j.connections = 2;
  CancelToken token;
  std::thread stopper([&] {
    t::wait_until([&] { return progress_->parts_done.load() >= 3; }, 60s);
    token.cancel();
  });
  Status first = run(j, token);
  stopper.join();
  ASSERT_FALSE(first);
  EXPECT_TRUE(first.error().cancelled());
  std::vector<std::string> kept;
  for (size_t i = 0; i < names.size(); ++i)
    if (fs::exists(j.parts_dir / hls_part_name(i)))
      kept.push_back(names[i]);
  ASSERT_GE(kept.size(), 3u);
  ASSERT_LT(kept.size(), names.size());

  t::http_get(faults_->url("/_reset"));
  progress_ = std::make_shared<LiveProgress>();
  Status second = run(j);
  ASSERT_TRUE(second) << message_chain(second.error());
  const std::string stats = t::http_get(faults_->url("/_stats"));
  for (const auto &name : kept)
    EXPECT_EQ(stats.find("/clear/" + name + "?"), std::string::npos) << name;
  EXPECT_EQ(t::decoded_frames(j.target.string(), "v"),
            t::decoded_frames((root_->path / "src.mp4").string(), "v"));
}

// A part counts as done at a start only with the length noted when it was written: one cut or grown while the
// program was down, one whose note was cut short by a crash, and the parts of a folder written before lengths
// were noted are fetched again; the others are not, and the file decodes as the source.
TEST_F(HlsTest, APartThatLostItsLengthIsFetchedAgain) {
  auto names = segment_names(t::read_file(root_->path / "clear/index.m3u8"));
  t::write_file(root_->path / "clear/slow.m3u8",
                clear_playlist(names, "", [](size_t) { return std::string("?throttle=400000"); }));
  struct Case {
    const char *name;
    // Changes the parts folder of a stopped run whose parts `kept` are on disk; returns the parts that must
    // be fetched again.
    std::function<std::vector<size_t>(const fs::path &, const std::vector<size_t> &)> change;
  };
  auto record = [](const fs::path &dir) { return dir / std::string(hls_sizes_name); };
  const Case cases[] = {
      {"a part cut to half",
       [](const fs::path &dir, const std::vector<size_t> &kept) {
         const fs::path p = dir / hls_part_name(kept[0]);
         fs::resize_file(p, fs::file_size(p) / 2);
         return std::vector<size_t>{kept[0]};
       }},
      {"a part grown",
       [](const fs::path &dir, const std::vector<size_t> &kept) {
         const fs::path p = dir / hls_part_name(kept[1]);
         fs::resize_file(p, fs::file_size(p) + 188);
         return std::vector<size_t>{kept[1]};
       }},
      {"the last length noted cut short",
       [&](const fs::path &dir, const std::vector<size_t> &) {
         std::string text = t::read_file(record(dir));
         text.pop_back(); // the line end
         const size_t start = text.rfind('\n') + 1;
         const size_t index = std::stoul(text.substr(start));
         t::write_file(record(dir), text);
         return std::vector<size_t>{index};
       }},
      {"a folder without lengths",
       [&](const fs::path &dir, const std::vector<size_t> &kept) {
         fs::remove(record(dir));
         return kept;
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    HlsJob j = job(faults_->url("/clear/slow.m3u8"));
    j.connections = 2;
    progress_ = std::make_shared<LiveProgress>();
    CancelToken token;
    std::thread stopper([&] {
      t::wait_until([&] { return progress_->parts_done.load() >= 3; }, 60s);
      token.cancel();
    });
    Status first = run(j, token);
    stopper.join();
    ASSERT_FALSE(first);
    std::vector<size_t> kept;
    for (size_t i = 0; i < names.size(); ++i)
      if (fs::exists(j.parts_dir / hls_part_name(i)))
        kept.push_back(i);
    ASSERT_GE(kept.size(), 3u);
    const std::vector<size_t> again = c.change(j.parts_dir, kept);

    t::http_get(faults_->url("/_reset"));
    progress_ = std::make_shared<LiveProgress>();
    Status second = run(j);
    ASSERT_TRUE(second) << message_chain(second.error());
    const std::string stats = t::http_get(faults_->url("/_stats"));
    for (size_t i : kept) {
      const bool fetched = stats.find("/clear/" + names[i] + "?") != std::string::npos;
      const bool must = std::find(again.begin(), again.end(), i) != again.end();
      EXPECT_EQ(fetched, must) << names[i];
    }
    EXPECT_TRUE(t::decoded_frames(j.target.string(), "v") ==
                t::decoded_frames((root_->path / "src.mp4").string(), "v"));
    EXPECT_FALSE(fs::exists(j.parts_dir));
    fs::remove(j.target);
  }
}

// A part counts as done at a later start by its length alone, so its bytes are on the disk before that
// length is noted: each part is flushed whole before its line, and a part whose flush fails is neither noted
// nor left behind.
TEST_F(HlsTest, APartIsOnTheDiskBeforeItsLengthIsNoted) {
  const auto names = segment_names(t::read_file(root_->path / "clear/index.m3u8"));
  const uint64_t count = names.size();
  struct Flush {
    uint64_t index;
    uint64_t size; // the bytes written when it came
    bool noted;    // the part's length was noted already
  };
  struct Case {
    const char *name;
    std::optional<uint64_t> failing; // a part whose flush fails
  };
  const Case cases[] = {{"flushes that succeed", std::nullopt}, {"a flush that fails", 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    HlsJob j = job(nginx_->url("/clear/index.m3u8"));
    j.retries = 1;
    auto mutex = std::make_shared<std::mutex>();
    auto flushes = std::make_shared<std::vector<Flush>>();
    j.flush_part = [mutex, flushes, parts = j.parts_dir, count, failing = c.failing](int fd, uint64_t index) {
      struct stat st {};
      EXPECT_EQ(::fstat(fd, &st), 0);
      const bool noted = read_hls_part_sizes(parts, count)[index].has_value();
      {
        std::lock_guard lock(*mutex);
        flushes->push_back({index, static_cast<uint64_t>(st.st_size), noted});
      }
      if (failing == index)
        return EIO;
      return ::fdatasync(fd) == 0 ? 0 : errno;
    };
    progress_ = std::make_shared<LiveProgress>();
    Status st = run(j);
    std::lock_guard lock(*mutex);
    for (const auto &f : *flushes) {
      EXPECT_FALSE(f.noted) << "part " << f.index << " was noted before its flush";
      EXPECT_EQ(f.size, fs::file_size(root_->path / "clear" / names[f.index])) << "part " << f.index;
    }
    if (!c.failing) {
      ASSERT_TRUE(st) << message_chain(st.error());
      std::set<uint64_t> flushed;
      for (const auto &f : *flushes)
        flushed.insert(f.index);
      EXPECT_EQ(flushes->size(), count);
      EXPECT_EQ(flushed.size(), count);
      EXPECT_EQ(t::decoded_frames(j.target.string(), "v"),
                t::decoded_frames((root_->path / "src.mp4").string(), "v"));
      fs::remove(j.target);
    } else {
      ASSERT_FALSE(st);
      const std::string tmp = (j.parts_dir / "000002.tmp").string();
      EXPECT_EQ(message_chain(st.error()), "stream part 3 of " + std::to_string(count) +
                                               " failed after 2 tries: could not flush " + tmp +
                                               ": Input/output error");
      EXPECT_FALSE(read_hls_part_sizes(j.parts_dir, count)[2]);
      EXPECT_FALSE(fs::exists(j.parts_dir / hls_part_name(2)));
      EXPECT_FALSE(fs::exists(tmp));
      EXPECT_FALSE(fs::exists(j.target));
      fs::remove_all(j.parts_dir);
    }
  }
}

// A connection fetches its next part while the part before is written: with the first part's flush held,
// the second part is asked for and comes, and the third waits for the first to be on the disk (one part a
// connection waits for the disk). Nothing counts as done before it is on the disk.
TEST_F(HlsTest, TheNextPartComesWhileAPartIsWritten) {
  const auto names = segment_names(t::read_file(root_->path / "aes_seq/index.m3u8"));
  ASSERT_GE(names.size(), 3u);
  auto seen = [&](const std::string &event, size_t part) {
    return t::http_get(faults_->url("/_stats")).find("\"" + event + " /aes_seq/" + names[part] + "\"") !=
           std::string::npos;
  };
  HlsJob j = job(faults_->url("/aes_seq/index.m3u8"));
  j.connections = 1;
  struct Held {
    bool second_came = false, third_asked = true;
    uint32_t done = 1;
  };
  auto held = std::make_shared<Held>();
  j.flush_part = [&, held](int fd, uint64_t index) {
    if (index == 0) {
      held->second_came = t::wait_until([&] { return seen("end", 1); }, 20s);
      held->third_asked = seen("begin", 2);
      held->done = progress_->parts_done.load();
    }
    return ::fdatasync(fd) == 0 ? 0 : errno;
  };
  t::http_get(faults_->url("/_reset"));
  Status st = run(j);
  ASSERT_TRUE(st) << message_chain(st.error());
  EXPECT_TRUE(held->second_came) << "the second part was not fetched while the first was written";
  EXPECT_FALSE(held->third_asked) << "a third part was asked for before the first was on the disk";
  EXPECT_EQ(held->done, 0u);
  expect_same_media(j.target, nginx_->url("/aes_seq/index.m3u8"));
}

// A resumed stream fetches the keys its missing parts need, also a key whose first part is on disk, and no
// part that is on disk.
TEST_F(HlsTest, AResumedStreamFetchesTheKeysOfItsMissingParts) {
  const std::string text = t::read_file(root_->path / "rotation/index.m3u8");
  const auto names = segment_names(text);
  HlsJob j = job(faults_->url("/rotation/index.m3u8"));
  fs::create_directories(j.parts_dir);
  t::write_file(j.parts_dir / "playlist.id", playlist_identity(text, std::nullopt));
  const std::string first = t::read_file(root_->path / "clear" / names[0]); // part 0, decrypted
  ASSERT_TRUE(write_hls_part(j.parts_dir, 0, first));
  t::write_file(j.parts_dir / std::string(hls_sizes_name), "0 " + std::to_string(first.size()) + "\n");
  t::http_get(faults_->url("/_reset"));
  Status st = run(j);
  ASSERT_TRUE(st) << message_chain(st.error());
  const std::string stats = t::http_get(faults_->url("/_stats"));
  EXPECT_EQ(stats.find("/rotation/" + names[0] + "\""), std::string::npos);
  EXPECT_NE(stats.find("/rotation/a.key"), std::string::npos);
  EXPECT_TRUE(t::decoded_frames(j.target.string(), "v") ==
              t::decoded_frames((root_->path / "src.mp4").string(), "v"));
}

// The target grows while the parts arrive: with the last part held back by the server, every part before it
// is in the target already. A run stopped then leaves no target and keeps its parts.
TEST_F(HlsTest, PartsAreJoinedWhileTheLastOneIsStillComing) {
  auto names = segment_names(t::read_file(root_->path / "clear/index.m3u8"));
  ASSERT_GE(names.size(), 3u);
  t::write_file(root_->path / "clear/held.m3u8", clear_playlist(names, "", [&](size_t i) {
                  return i + 1 == names.size() ? "?stall_head=30" : "";
                }));
  uint64_t before_last = 0;
  for (size_t i = 0; i + 1 < names.size(); ++i)
    before_last += fs::file_size(root_->path / "clear" / names[i]);
  HlsJob j = job(faults_->url("/clear/held.m3u8"));
  CancelToken token;
  std::atomic<bool> joined{false};
  std::thread watcher([&] {
    joined = t::wait_until(
        [&] {
          std::error_code ec;
          return fs::file_size(j.target, ec) == before_last && !ec;
        },
        20s);
    token.cancel();
  });
  Status st = run(j, token);
  watcher.join();
  EXPECT_TRUE(joined.load()) << "the parts before the last were not in the target while it was coming";
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().cancelled());
  EXPECT_FALSE(fs::exists(j.target));
  for (size_t i = 0; i + 1 < names.size(); ++i)
    EXPECT_TRUE(fs::exists(j.parts_dir / hls_part_name(i))) << i;
  std::string prefix;
  for (size_t i = 0; i + 1 < names.size(); ++i)
    prefix += t::read_file(root_->path / "clear" / names[i]);
  std::string parts;
  for (size_t i = 0; i + 1 < names.size(); ++i)
    parts += t::read_file(j.parts_dir / hls_part_name(i));
  EXPECT_TRUE(parts == prefix);
}

TEST_F(HlsTest, PartsOfAnotherPlaylistAreNotJoined) {
  HlsJob j = job(nginx_->url("/clear/index.m3u8"));
  fs::create_directories(j.parts_dir);
  t::write_file(j.parts_dir / "playlist.id", "0000000000000000");
  t::write_file(j.parts_dir / "000000.part", "not a segment");
  t::write_file(j.parts_dir / "000003.tmp", "stray");
  ASSERT_TRUE(run(j));
  EXPECT_EQ(t::decoded_frames(j.target.string(), "v"),
            t::decoded_frames((root_->path / "src.mp4").string(), "v"));
}

// On a disk that fills up, a part that cannot be written leaves no temporary file, and a join that cannot be
// written leaves no partial target (its parts stay for the next attempt).
TEST(HlsPieces, FailedWritesLeaveNoPartialFiles) {
  struct Case {
    const char *name;
    bool join;
  };
  const Case cases[] = {{"a part written into a full folder", false}, {"the join into a full folder", true}};
  for (const auto &c : cases) {
    t::TempDir dir("yorv-hls-disk");
    const fs::path small = dir.path / "small", parts = dir.path / "parts";
    fs::create_directories(parts);
    const std::string part(384 * 1024, 'p');
    if (c.join) {
      for (uint64_t i = 0; i < 3; ++i)
        ASSERT_TRUE(write_hls_part(parts, i, part)) << c.name;
    }
    auto got = t::on_small_disk(small, 512, [&]() -> std::string {
      Status st = c.join
                      ? join_hls_parts(small / "video.ts", parts, "", std::vector<uint64_t>(3, part.size()))
                      : write_hls_part(small, 7, part + part);
      if (st)
        return "the write did not fail";
      std::string left;
      for (const auto &e : fs::directory_iterator(small))
        left += " " + e.path().filename().string();
      return left.empty() ? "ok" : "left:" + left;
    });
    if (!got) {
      YORV_SKIP_WITHOUT_PRIVATE_NETWORK("no private mount namespace here");
    }
    EXPECT_EQ(*got, "ok") << c.name;
    if (c.join) {
      EXPECT_TRUE(fs::exists(parts / hls_part_name(2))) << c.name;
    }
  }
}

TEST(HlsPieces, DecryptionRules) {
  std::string data(16, '\x10'); // one block of padding only, "encrypted" below
  std::array<uint8_t, 16> iv = sequence_iv(5);
  EXPECT_EQ(iv[15], 5);
  EXPECT_EQ(iv[0], 0);
  std::string bad_len(15, 'x');
  EXPECT_EQ(decrypt_segment_aes128(std::string(15, 'k'), iv, data).error().message, "invalid AES key length");
  EXPECT_EQ(decrypt_segment_aes128(std::string(17, 'k'), iv, data).error().message, "invalid AES key length");
  EXPECT_EQ(decrypt_segment_aes128(std::string(16, 'k'), iv, bad_len).error().message,
            "could not decrypt stream part");
  std::string empty;
  EXPECT_EQ(decrypt_segment_aes128(std::string(16, 'k'), iv, empty).error().message,
            "could not decrypt stream part");
  EXPECT_EQ(hls_part_name(0), "000000.part");
  EXPECT_EQ(hls_part_name(12), "000012.part");
  EXPECT_EQ(hls_part_name(1234567), "1234567.part");
  // SipHash-1-3 of the empty input with zero keys.
  EXPECT_EQ(playlist_identity("", std::nullopt).size(), 16u);
  EXPECT_NE(playlist_identity("a", std::nullopt), playlist_identity("a", std::string("i")));
}

} // namespace
