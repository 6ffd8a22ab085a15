#include "download_run.h"

#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "child_engine.h"
#include "engine_fixture.h"
#include "media_tools.h"
#include "os_error.h"
#include "private_network.h"
#include "segments.h"
#include "sha256.h"
#include "store.h"
#include "test_processes.h"
#include "work_files.h"

using namespace yorv::engine;
using namespace yorv::engine::testing;

namespace {

// nginx serving a folder with a per-connection rate, logging the body bytes of every response.
class CountingNginx {
public:
  CountingNginx(const fs::path &root, const std::string &limit_rate)
      : dir_(make_temp_dir("nginx")), port_(yorv::test::free_port()) {
    fs::create_directories(dir_ / "logs");
    std::ofstream conf(dir_ / "nginx.conf");
    std::string d = dir_.string();
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << d << "/nginx.pid;\nerror_log "
         << d
         << "/logs/error.log;\nevents { worker_connections 1024; }\nhttp {\n log_format bytes "
            "'$body_bytes_sent $http_range $connection $uri';\n"
         << " access_log " << d
         << "/logs/access.log bytes;\n sendfile off;\n output_buffers 2 16k;\n client_body_temp_path " << d
         << ";\n proxy_temp_path " << d << ";\n fastcgi_temp_path " << d << ";\n uwsgi_temp_path " << d
         << ";\n scgi_temp_path " << d << ";\n server {\n  listen 127.0.0.1:" << port_ << ";\n  root "
         << root.string() << ";\n"
         << (limit_rate.empty() ? "" : "  limit_rate " + limit_rate + ";\n") << " }\n}\n";
    conf.close();
    proc_ = std::make_unique<yorv::test::ChildProcess>(
        std::vector<std::string>{"/usr/sbin/nginx", "-p", d, "-c", d + "/nginx.conf"});
    if (!yorv::test::wait_for_port(port_))
      throw std::runtime_error("nginx did not start");
  }
  ~CountingNginx() {
    proc_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Body bytes of every logged response (a response is logged when it ends, also when cut off).
  uint64_t bytes_sent() const {
    uint64_t sum = 0;
    for (const auto &line : log_lines())
      sum += std::strtoull(line.c_str(), nullptr, 10);
    return sum;
  }
  // One line per logged response: its body bytes, the Range it asked for ("-" for none), the serial number of
  // its connection and its path.
  std::vector<std::string> log_lines() const {
    std::ifstream in(dir_ / "logs/access.log");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
      out.push_back(line);
    return out;
  }

private:
  fs::path dir_;
  int port_;
  std::unique_ptr<yorv::test::ChildProcess> proc_;
};

// A kill test's folders, removed when it goes: the child engine's data folder, with settings that save into
// downloads/, and the server's folder www/ holding `file`, `size` pattern bytes from `seed`; the child's
// command line runs InnerDownloadRun.EngineProcess.
struct KillRun {
  KillRun(const std::string &tag, const std::string &file, size_t size, unsigned seed)
      : base(make_temp_dir(tag)), data(base / "data"), www(base / "www"),
        settings(child_engine_settings(base / "downloads")) {
    fs::create_directories(data);
    fs::create_directories(www);
    yorv::test::write_file(www / file, yorv::test::pattern_bytes(size, seed));
    saved = static_cast<bool>(save_settings(settings, data / "settings.json"));
  }
  ~KillRun() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  // The child's environment: the data folder, the address `url` and `more`, with a home under `base`.
  std::vector<std::string> env(const std::string &url, std::vector<std::string> more = {}) const {
    more.insert(more.begin(), {"YORV_CHILD_DATA=" + data.string(), "YORV_CHILD_URL=" + url});
    return with_home_under(base, std::move(more));
  }
  // Whether the list in the data folder holds one download, completed with the bytes of www/`file`.
  ::testing::AssertionResult ended_whole(const std::string &file) const {
    auto list = load_download_list(data / "downloads.json");
    if (!list || list->size() != 1)
      return ::testing::AssertionFailure() << "the list holds " << (list ? list->size() : 0) << " downloads";
    const auto &r = (*list)[0];
    if (r.status != DownloadStatus::Completed)
      return ::testing::AssertionFailure() << "not completed: " << r.error.value_or("");
    if (sha256_of(download_target_path(r)) != sha256_of(www / file))
      return ::testing::AssertionFailure() << "other bytes than the server's " << file;
    return ::testing::AssertionSuccess();
  }

  fs::path base, data, www;
  Settings settings;
  bool saved = false; // the settings file was written
  const std::vector<std::string> argv = {yorv::test::own_program(),
                                         "--gtest_filter=InnerDownloadRun.EngineProcess"};
};

} // namespace

class DownloadRun : public EngineFixture {
public:
  void SetUp() override {
    use_fake = false;
    start();
    root = dir / "www";
    fs::create_directories(root);
  }
  fs::path root;
};

TEST(DownloadRunPure, ResumeValidatorTable) {
  DateTime t1 = DateTime(std::chrono::seconds(1000)), t2 = DateTime(std::chrono::seconds(2000));
  struct Case {
    std::optional<std::string> se;
    std::optional<DateTime> st;
    std::optional<std::string> ne;
    std::optional<DateTime> nt;
    bool changed;
  };
  const Case cases[] = {
      {"\"a\"", {}, "\"a\"", {}, false},
      {"\"a\"", {}, "\"b\"", {}, true},
      {"\"a\"", {}, {}, {}, true},
      {{}, {}, "\"a\"", {}, true},
      {{}, {}, {}, {}, false},
      {{}, t1, {}, t1, false},
      {{}, t1, {}, t2, true},
      {{}, t1, {}, {}, true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(resume_validator_changed(c.se, c.st, c.ne, c.nt), c.changed);
}

TEST_F(DownloadRun, CompletesWithTheRightHash) {
  struct Case {
    const char *name;
    size_t size;
    uint32_t connections;
  };
  const Case cases[] = {{"one connection", 1 << 20, 1}, {"eight connections", 3 << 20, 8}, {"tiny", 10, 4}};
  CountingNginx server(root, "");
  for (const auto &c : cases) {
    std::string name = std::string("file-") + std::to_string(c.size) + ".bin";
    yorv::test::write_file(root / name, yorv::test::pattern_bytes(c.size, static_cast<unsigned>(c.size)));
    NewDownloadRequest req;
    req.url = server.url("/" + name);
    req.connections = c.connections;
    uint64_t id = add_downloads(engine, req);
    ASSERT_TRUE(wait_until(
        [&] { return status(id) == DownloadStatus::Completed || status(id) == DownloadStatus::Failed; },
        20000ms))
        << c.name;
    auto r = record(id);
    ASSERT_EQ(r.status, DownloadStatus::Completed) << c.name << ": " << r.error.value_or("");
    EXPECT_EQ(sha256_of(download_target_path(r)), sha256_of(root / name)) << c.name;
    EXPECT_FALSE(fs::exists(part_file_path(r))) << c.name;
    EXPECT_EQ(r.total_size, c.size);
    EXPECT_TRUE(r.segments.empty());
  }
}

TEST_F(DownloadRun, PauseAndResume) {
  const size_t size = 4 << 20;
  yorv::test::write_file(root / "slow.bin", yorv::test::pattern_bytes(size, 7));
  CountingNginx server(root, "512k");
  NewDownloadRequest req;
  req.url = server.url("/slow.bin");
  req.connections = 4;
  uint64_t id = add_downloads(engine, req);
  ASSERT_TRUE(wait_until([&] { return get_download_view(*engine, id)->downloaded > 300000; }, 20000ms));
  pause_download(*engine, id);
  ASSERT_TRUE(wait_status(id, DownloadStatus::Paused));
  auto paused = record(id);
  uint64_t done = 0;
  for (const auto &s : paused.segments)
    done += s.done_bytes();
  EXPECT_GT(done, 0u);
  EXPECT_LT(done, size);
  EXPECT_TRUE(fs::exists(part_file_path(paused)));
  // The traffic stops: nothing more arrives once paused. nginx logs a cut-off response only when it notices
  // the closed connection, so the count must first settle.
  uint64_t sent = server.bytes_sent();
  ASSERT_TRUE(wait_until(
      [&] {
        const uint64_t before = server.bytes_sent();
        std::this_thread::sleep_for(300ms);
        sent = server.bytes_sent();
        return sent == before;
      },
      10000ms));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(server.bytes_sent(), sent);
  resume_download(engine, id);
  ASSERT_TRUE(wait_until(
      [&] { return status(id) == DownloadStatus::Completed || status(id) == DownloadStatus::Failed; },
      30000ms));
  auto r = record(id);
  ASSERT_EQ(r.status, DownloadStatus::Completed) << r.error.value_or("");
  EXPECT_EQ(sha256_of(download_target_path(r)), sha256_of(root / "slow.bin"));
  // Resumed, not restarted: every range with saved progress was asked for again from its saved position.
  std::string ranges;
  for (const auto &line : server.log_lines())
    ranges += line.substr(line.find(' ') + 1) + "\n";
  for (const auto &s : paused.segments) {
    if (s.pos > s.start && s.pos < s.end) {
      EXPECT_NE(ranges.find("bytes=" + std::to_string(s.pos) + "-"), std::string::npos) << ranges;
    }
  }
  EXPECT_LT(server.bytes_sent(), 2 * size);
}

TEST_F(DownloadRun, ErrorsReachTheRecord) {
  struct Case {
    const char *name;
    std::string path;
    std::string error;
  };
  yorv::test::FaultServer server(root);
  yorv::test::write_file(root / "page.bin", "<html><body>hi</body></html>");
  const Case cases[] = {
      {"not found", "/missing.bin", "404"},
      {"web page", "/page.bin?ctype=text/html",
       "the address opens a web page, not a file (the link may have expired - use \"Refresh download "
       "address\")"},
  };
  for (const auto &c : cases) {
    NewDownloadRequest req;
    req.url = server.url(c.path);
    uint64_t id = add_downloads(engine, req);
    ASSERT_TRUE(wait_status(id, DownloadStatus::Failed))
        << c.name << ": " << static_cast<int>(status(id)) << " " << record(id).error.value_or("");
    EXPECT_NE(record(id).error.value_or("").find(c.error), std::string::npos)
        << c.name << ": " << record(id).error.value_or("");
  }
}

// A part file cut, deleted or replaced while its download runs: the download fails with a message that names
// the file, no finished file appears, and the positions that described the file go (the next start begins it
// again).
TEST_F(DownloadRun, APartFileChangedUnderItsDownloadNeverEndsCompleted) {
  const size_t size = 2 << 20;
  yorv::test::write_file(root / "under.bin", yorv::test::pattern_bytes(size, 31));
  yorv::test::FaultServer server(root);
  struct Case {
    const char *name;
    const char *query;
    std::function<void(const fs::path &)> act;
    const char *says;
  };
  const Case cases[] = {
      {"cut to nothing", "", [](const fs::path &p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); },
       " was cut to "},
      {"cut in half", "",
       [&](const fs::path &p) { ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(size / 2)), 0); },
       " was cut to "},
      {"one stream cut to nothing", "&ignore_range=1",
       [](const fs::path &p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }, " was cut to "},
      {"deleted", "", [](const fs::path &p) { ASSERT_TRUE(fs::remove(p)); },
       " was deleted while the download ran"},
      {"one stream deleted", "&ignore_range=1", [](const fs::path &p) { ASSERT_TRUE(fs::remove(p)); },
       " was deleted while the download ran"},
      {"moved away, another file in its place", "",
       [&](const fs::path &p) {
         fs::rename(p, p.string() + ".moved");
         yorv::test::write_file(p, yorv::test::pattern_bytes(size, 99));
       },
       " was replaced by another file while the download ran"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    NewDownloadRequest req;
    req.url = server.url(std::string("/under.bin?throttle=300000") + c.query);
    req.connections = 4;
    const uint64_t id = add_downloads(engine, req);
    ASSERT_TRUE(wait_until(
        [&] {
          const auto v = get_download_view(*engine, id);
          return v->downloaded > 200000 || v->status == DownloadStatus::Failed;
        },
        20000ms));
    const fs::path part = part_file_path(record(id));
    ASSERT_TRUE(fs::exists(part));
    c.act(part);
    ASSERT_TRUE(wait_until(
        [&] { return status(id) == DownloadStatus::Completed || status(id) == DownloadStatus::Failed; },
        30000ms));
    const auto r = record(id);
    EXPECT_EQ(r.status, DownloadStatus::Failed);
    const std::string error = r.error.value_or("");
    EXPECT_NE(error.find("the partial file " + part.string() + c.says), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(download_target_path(r))) << download_target_path(r);
    EXPECT_TRUE(r.segments.empty());
    EXPECT_EQ(r.downloaded, 0u);
    remove_downloads(engine, {id}, true);
  }
}

// The same for a stream whose parts are joined into the part file while they arrive: with the last part held
// back by the server, the part file is changed; the last part's append sees it and the download fails without
// a finished file. Its next start joins the stream again, from the parts on disk, into a whole file.
TEST_F(DownloadRun, AStreamPartFileChangedUnderItsDownloadNeverEndsCompleted) {
  namespace t = yorv::test;
  t::make_source(root / "src.mp4", 4);
  ASSERT_TRUE(t::run_tool({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i",
                           (root / "src.mp4").string(), "-c", "copy", "-f", "hls", "-hls_time", "1",
                           "-hls_playlist_type", "vod", (root / "clip.m3u8").string()}));
  std::vector<std::string> lines;
  {
    std::istringstream in(t::read_file(root / "clip.m3u8"));
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
  }
  uint64_t before_last = 0;
  size_t last = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty() && lines[i][0] != '#')
      last = i;
  std::string playlist;
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool segment = !lines[i].empty() && lines[i][0] != '#';
    if (segment && i != last)
      before_last += fs::file_size(root / lines[i]);
    playlist += lines[i] + (i == last ? "?stall_head=3" : "") + "\n";
  }
  t::write_file(root / "held.m3u8", playlist);
  const auto source_frames = t::decoded_frames((root / "src.mp4").string(), "v");
  yorv::test::FaultServer server(root);
  struct Case {
    const char *name;
    std::function<void(const fs::path &)> act;
    const char *says;
  };
  const Case cases[] = {
      {"cut to nothing", [](const fs::path &p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); },
       " was cut to 0 bytes while the download ran ("},
      {"cut in half",
       [&](const fs::path &p) { ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(before_last / 2)), 0); },
       " was cut to "},
      {"deleted", [](const fs::path &p) { ASSERT_TRUE(fs::remove(p)); },
       " was deleted while the download ran"},
      {"moved away, another file in its place",
       [&](const fs::path &p) {
         fs::rename(p, p.string() + ".moved");
         t::write_file(p, t::pattern_bytes(before_last, 99));
       },
       " was replaced by another file while the download ran"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    NewDownloadRequest req;
    req.url = server.url("/held.m3u8");
    req.connections = 4;
    const uint64_t id = add_downloads(engine, req);
    ASSERT_EQ(record(id).kind, DownloadKind::Hls);
    fs::path part;
    ASSERT_TRUE(wait_until(
        [&] {
          std::error_code ec;
          part = part_file_path(record(id)); // named once the probe has answered
          return fs::file_size(part, ec) == before_last || status(id) == DownloadStatus::Failed;
        },
        20000ms))
        << part;
    ASSERT_NE(status(id), DownloadStatus::Failed) << record(id).error.value_or("");
    c.act(part);
    ASSERT_TRUE(wait_until(
        [&] {
          return (status(id) == DownloadStatus::Completed || status(id) == DownloadStatus::Failed) &&
                 !running(id);
        },
        30000ms));
    const auto r = record(id);
    EXPECT_EQ(r.status, DownloadStatus::Failed);
    const std::string error = r.error.value_or("");
    EXPECT_NE(error.find("the partial file " + part.string() + c.says), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(download_target_path(r))) << download_target_path(r);

    resume_download(engine, id);
    ASSERT_TRUE(wait_until([&] { return status(id) == DownloadStatus::Completed && !running(id); }, 30000ms))
        << record(id).error.value_or("");
    const auto done = record(id);
    EXPECT_TRUE(t::decoded_frames(download_target_path(done).string(), "v") == source_frames);
    remove_downloads(engine, {id}, true);
  }
}

// A part file that lost bytes while the program was down (cut, or cut and then grown again by writes further
// on, as a kill before the cut was seen leaves it): every range resumes from the first byte the file may not
// hold, no range from further on, and the rest of the file is kept.
TEST_F(DownloadRun, AResumeFetchesAgainWhatThePartFileNoLongerHolds) {
  const uint64_t size = 1 << 20, quarter = size / 4, done = 200000;
  const std::string data = yorv::test::pattern_bytes(size, 12);
  CountingNginx server(root, "");
  struct Case {
    const char *name;
    uint64_t cut;
    bool grown; // the last range's bytes written again after the cut
  };
  const Case cases[] = {
      {"cut inside the second range", 300000, false},
      {"cut inside the second range, grown again", 300000, true},
      {"cut at a block's edge, grown again", 4096 * 80, true},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "holes" + std::to_string(++n) + ".bin";
    yorv::test::write_file(root / name, data);
    DownloadRecord r;
    {
      // The validator nginx sends for the file: its time and size in hexadecimal.
      struct stat sb {};
      ASSERT_EQ(::stat((root / name).c_str(), &sb), 0);
      char etag[64];
      std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", static_cast<unsigned long long>(sb.st_mtime),
                    static_cast<unsigned long long>(sb.st_size));
      r.etag = etag;
    }
    r.url = server.url("/" + name);
    r.file_name = name;
    r.total_size = size;
    r.resumable = true;
    r.connections = 4;
    r.status = DownloadStatus::Paused;
    for (uint64_t i = 0; i < 4; ++i)
      r.segments.push_back({i * quarter, i * quarter + done, (i + 1) * quarter});
    const uint64_t id = insert(r);
    {
      // The part file as the transfer left it, then cut.
      const fs::path part = part_file_path(record(id));
      fs::create_directories(part.parent_path());
      std::string bytes(size, '\0');
      for (const auto &s : r.segments)
        bytes.replace(s.start, s.pos - s.start, data, s.start, s.pos - s.start);
      yorv::test::write_file(part, bytes);
      ASSERT_EQ(::truncate(part.c_str(), static_cast<off_t>(c.cut)), 0);
      if (c.grown) {
        std::fstream f(part, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(3 * quarter));
        f.write(data.data() + 3 * quarter, static_cast<std::streamsize>(done));
      }
    }
    resume_download(engine, id);
    ASSERT_TRUE(wait_until(
        [&] { return status(id) == DownloadStatus::Completed || status(id) == DownloadStatus::Failed; },
        30000ms));
    const auto after = record(id);
    ASSERT_EQ(after.status, DownloadStatus::Completed) << after.error.value_or("");
    EXPECT_EQ(sha256_of(download_target_path(after)), sha256_of(root / name)) << "a file with holes";
    // Kept: the first range's bytes and the second's up to the cut (a block less at most). No request asks
    // for any of them again. (What the server sent is no measure: a range handed over to an idle connection
    // ends a request whose bytes were on their way.)
    const std::pair<uint64_t, uint64_t> kept[] = {{0, done}, {quarter, c.cut - 4096}};
    for (const auto &line : server.log_lines()) {
      if (!line.ends_with(" /" + name))
        continue;
      std::istringstream words(line);
      std::string sent, range;
      words >> sent >> range;
      uint64_t first = 0, last = size - 1;
      ASSERT_EQ(std::sscanf(range.c_str(), "bytes=%" SCNu64 "-%" SCNu64, &first, &last), 2) << line;
      if (first == 0 && last == 0)
        continue; // the check of the server's copy asks for its first byte
      for (const auto &[from, to] : kept)
        EXPECT_TRUE(last < from || first >= to) << "fetched again: " << line;
    }
  }
}

// Validators stored for a copy of which nothing was kept say nothing about the copy the server holds now:
// a transfer from zero goes with what the probe saw, also when the server sends no validator at all.
TEST_F(DownloadRun, AStartFromZeroGoesWithTheValidatorsOfTheProbe) {
  yorv::test::FaultServer server(root);
  const std::string data = yorv::test::pattern_bytes(300000, 4);
  struct Case {
    const char *name;
    std::optional<std::string> etag;
    std::optional<DateTime> server_time;
    const char *query;
  };
  const Case cases[] = {
      {"stored ETag, none sent now", "\"old\"", std::nullopt, "?no_etag=1"},
      {"stored date, none sent now", std::nullopt, DateTime(std::chrono::seconds(1600000000)), "?no_etag=1"},
      {"stored ETag, another sent now", "\"old\"", std::nullopt, ""},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "fresh" + std::to_string(++n) + ".bin";
    yorv::test::write_file(root / name, data);
    DownloadRecord r;
    r.url = server.url("/" + name + c.query);
    r.etag = c.etag;
    r.server_time = c.server_time;
    r.total_size = data.size();
    r.resumable = true;
    r.connections = 4;
    r.status = DownloadStatus::Paused;
    const uint64_t id = insert(r);
    resume_download(engine, id);
    ASSERT_TRUE(wait_until(
        [&] { return status(id) == DownloadStatus::Completed || status(id) == DownloadStatus::Failed; },
        20000ms));
    const auto done = record(id);
    ASSERT_EQ(done.status, DownloadStatus::Completed) << done.error.value_or("");
    EXPECT_EQ(sha256_of(download_target_path(done)), sha256_of(root / name));
  }
}

// The engine in a child process that is killed with SIGKILL mid-download, again and again, or stopped in
// order by SIGTERM (the exit save made). It adds its download when the list is empty and ends by itself once
// the download has finished.
TEST(InnerDownloadRun, EngineProcess) {
  const char *dir = std::getenv("YORV_CHILD_DATA");
  const char *url = std::getenv("YORV_CHILD_URL");
  const char *connections = std::getenv("YORV_CHILD_CONNECTIONS");
  if (!dir || !url)
    GTEST_SKIP() << "runs only as the child of the kill test";
  run_download_in_child(dir, url,
                        connections ? static_cast<uint32_t>(std::strtoul(connections, nullptr, 10)) : 4);
}

TEST(DownloadRunKill, SigkillAndResumeManyTimes) {
  const size_t size = 12 << 20;
  const KillRun run("kill", "big.bin", size, 11);
  ASSERT_TRUE(run.saved);
  CountingNginx server(run.www, "256k");
  const std::vector<std::string> env = run.env(server.url("/big.bin"));
  std::mt19937 gen(42);
  std::uniform_int_distribution<int> pause_ms(250, 600);
  int kills = 0;
  std::vector<uint64_t> saved_progress; // bytes the saved list holds after each kill
  for (; kills < 20; ++kills) {
    yorv::test::ChildProcess child(run.argv, false, env);
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(gen)));
    if (child_ended(child.pid())) {
      std::printf("the child finished by itself after %d kills\n", kills);
      break;
    }
    ::kill(child.pid(), SIGKILL); // reaped by the ChildProcess when it goes
    while (!child_ended(child.pid()))
      std::this_thread::sleep_for(1ms);
    if (auto saved = load_download_list(run.data / "downloads.json"); saved && !saved->empty()) {
      uint64_t done = 0;
      for (const auto &s : (*saved)[0].segments)
        done += s.done_bytes();
      saved_progress.push_back(done);
    }
  }
  {
    yorv::test::ChildProcess child(run.argv, false, env);
    auto end = std::chrono::steady_clock::now() + 120s;
    while (!child_ended(child.pid()) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(run.ended_whole("big.bin"));
  uint64_t sent = server.bytes_sent();
  std::printf("kills: %d, file size: %zu bytes, server sent: %llu bytes (%.1f%% of the file)\n", kills, size,
              static_cast<unsigned long long>(sent),
              100.0 * static_cast<double>(sent) / static_cast<double>(size));
  std::string progress_text;
  for (uint64_t p : saved_progress)
    progress_text += std::to_string(p / 1024) + " ";
  std::printf("saved progress after each kill (KiB): %s\n", progress_text.c_str());
  // The kills fell in the middle of the transfer: progress was saved between them and grew.
  ASSERT_GE(saved_progress.size(), 10u);
  EXPECT_GT(saved_progress.back(), 0u);
  EXPECT_LT(saved_progress.front(), size);
  EXPECT_GE(kills, 20);
  EXPECT_LT(sent, size * 2);
}

// The part file cut while its download runs, the transfer writing on past the cut, and a kill before the cut
// is seen: the next start fetches again what the cut took, and the file ends whole.
TEST(DownloadRunKill, APartFileCutBeforeAKillEndsWhole) {
  const size_t size = 4 << 20;
  const KillRun run("cutkill", "cut.bin", size, 17);
  ASSERT_TRUE(run.saved);
  CountingNginx server(run.www, "256k");
  const std::vector<std::string> env = run.env(server.url("/cut.bin"));
  {
    yorv::test::ChildProcess child(run.argv, false, env);
    // The list on disk holds progress in the second range and beyond.
    std::optional<DownloadRecord> saved;
    ASSERT_TRUE(wait_until(
        [&] {
          auto list = load_download_list(run.data / "downloads.json");
          if (!list || list->empty() || (*list)[0].segments.size() < 2)
            return false;
          const auto &segs = (*list)[0].segments;
          if (segs[1].done_bytes() < 150000 || segs.back().done_bytes() < 150000)
            return false;
          saved = (*list)[0];
          return true;
        },
        60000ms));
    const fs::path part = part_file_path(*saved);
    const uint64_t cut = saved->segments[1].start + 50000;
    ASSERT_EQ(::truncate(part.c_str(), static_cast<off_t>(cut)), 0);
    // The ranges further on write past the cut, and the file grows again with a hole.
    ASSERT_TRUE(wait_until(
        [&] {
          std::error_code ec;
          return fs::file_size(part, ec) > saved->segments.back().start + saved->segments.back().done_bytes();
        },
        30000ms));
    ::kill(child.pid(), SIGKILL);
    while (!child_ended(child.pid()))
      std::this_thread::sleep_for(1ms);
  }
  {
    yorv::test::ChildProcess child(run.argv, false, env);
    auto end = std::chrono::steady_clock::now() + 120s;
    while (!child_ended(child.pid()) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(run.ended_whole("cut.bin")) << "a file with holes";
  EXPECT_LT(server.bytes_sent(), size * 2);
}

// A download with more connections than its file has ranges at first, so that its ranges are split from the
// start, stopped in order and by SIGKILL once the saved list holds split ranges with progress: the next start
// goes on from every saved position and asks the server again for no byte that the list held.
TEST(DownloadRunKill, SplitRangesResumeFromEverySavedPosition) {
  struct Case {
    const char *name;
    int signal;
  };
  const Case cases[] = {{"stopped in order", SIGTERM}, {"killed", SIGKILL}};
  const size_t size = 3 << 20;
  const uint32_t connections = 32;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const KillRun run("split", "split.bin", size, 23);
    ASSERT_TRUE(run.saved);
    yorv::test::write_file(run.www / "marker", "m");
    std::set<uint64_t> first_cuts; // where the ranges of a list that was never split begin
    for (const auto &seg : initial_segments(size, connections, run.settings.min_split_kb * 1024))
      first_cuts.insert(seg.start);
    CountingNginx server(run.www, "32k");
    const std::vector<std::string> env =
        run.env(server.url("/split.bin"), {"YORV_CHILD_CONNECTIONS=" + std::to_string(connections)});
    // A split range with saved progress and bytes still to come.
    auto split_with_progress = [&](const std::vector<Segment> &list) {
      return std::any_of(list.begin(), list.end(), [&](const Segment &seg) {
        return !first_cuts.count(seg.start) && seg.pos > seg.start && seg.pos < seg.end;
      });
    };
    {
      yorv::test::ChildProcess child(run.argv, false, env);
      ASSERT_TRUE(wait_until(
          [&] {
            auto saved = read_download_list_file(run.data / "downloads.json");
            return child_ended(child.pid()) ||
                   (saved && saved->size() == 1 && split_with_progress((*saved)[0].segments));
          },
          60000ms, 5ms));
      if (child_ended(child.pid())) {
        auto saved = read_download_list_file(run.data / "downloads.json");
        FAIL() << "the download ended before its split ranges were saved: "
               << (saved && !saved->empty() ? (*saved)[0].error.value_or("no error") : "no list");
      }
      ::kill(child.pid(), c.signal);
      ASSERT_TRUE(wait_until([&] { return child_ended(child.pid()); }, 30000ms, 1ms));
    }
    // The list as written, before the checks of a load.
    auto stopped = read_download_list_file(run.data / "downloads.json");
    ASSERT_TRUE(stopped);
    ASSERT_EQ(stopped->size(), 1u);
    const std::vector<Segment> saved = (*stopped)[0].segments;
    ASSERT_NE((*stopped)[0].status, DownloadStatus::Completed);
    ASSERT_TRUE(split_with_progress(saved));
    // Written in the file's order, and the ranges tile the file.
    EXPECT_TRUE(std::is_sorted(saved.begin(), saved.end(),
                               [](const Segment &a, const Segment &b) { return a.start < b.start; }));
    EXPECT_TRUE(segments_consistent(saved, size));
    uint64_t saved_bytes = 0;
    for (const auto &seg : saved)
      saved_bytes += seg.done_bytes();
    // A request on a connection opened after this one belongs to the next start.
    (void)yorv::test::http_get(server.url("/marker"));
    uint64_t marker = 0;
    ASSERT_TRUE(wait_until([&] {
      for (const auto &line : server.log_lines()) {
        std::istringstream in(line);
        std::string bytes, range, uri;
        uint64_t conn = 0;
        if (in >> bytes >> range >> conn >> uri && uri == "/marker")
          marker = conn;
      }
      return marker != 0;
    }));
    {
      yorv::test::ChildProcess child(run.argv, false, env);
      ASSERT_TRUE(wait_until([&] { return child_ended(child.pid()); }, 120000ms, 20ms));
    }
    ASSERT_TRUE(run.ended_whole("split.bin"));
    // What the next start was sent: no byte of a saved range again, and a request from every saved position
    // of an unfinished range. The probe's one byte is left out.
    uint64_t again = 0, sent_after = 0;
    std::set<uint64_t> asked_from;
    for (const auto &line : server.log_lines()) {
      std::istringstream in(line);
      uint64_t bytes = 0, conn = 0;
      std::string range, uri;
      if (!(in >> bytes >> range >> conn >> uri) || conn <= marker || uri != "/split.bin" ||
          range == "bytes=0-0")
        continue;
      ASSERT_TRUE(range.starts_with("bytes=")) << line;
      const uint64_t from = std::strtoull(range.c_str() + 6, nullptr, 10);
      asked_from.insert(from);
      sent_after += bytes;
      for (const auto &seg : saved) {
        const uint64_t lo = std::max(from, seg.start), hi = std::min(from + bytes, seg.pos);
        if (lo < hi)
          again += hi - lo;
      }
    }
    for (const auto &seg : saved) {
      if (seg.pos > seg.start && seg.pos < seg.end) {
        EXPECT_TRUE(asked_from.count(seg.pos))
            << "range " << seg.start << "-" << seg.end << " saved at " << seg.pos << " was not resumed there";
      }
    }
    std::printf("%s: %zu ranges saved, %llu of %zu bytes; the next start was sent %llu bytes, %llu of them "
                "saved before\n",
                c.name, saved.size(), static_cast<unsigned long long>(saved_bytes), size,
                static_cast<unsigned long long>(sent_after), static_cast<unsigned long long>(again));
    EXPECT_EQ(again, 0u);
    EXPECT_GT(saved_bytes, 0u);
  }
}

TEST_F(DownloadRun, ServerNamesNeverShareAPartFile) {
  yorv::test::FaultServer server(root);
  std::vector<uint64_t> ids;
  for (int i = 0; i < 3; ++i) {
    std::string name = "src" + std::to_string(i) + ".bin";
    yorv::test::write_file(root / name, yorv::test::pattern_bytes(300000 + i, 100 + i));
    NewDownloadRequest req;
    req.url = server.url("/" + name + "?cd=attachment;%20filename=%22report.pdf%22&throttle=2000000");
    req.connections = 2;
    ids.push_back(add_downloads(engine, req));
  }
  std::set<std::string> names;
  for (size_t i = 0; i < ids.size(); ++i) {
    ASSERT_TRUE(wait_until(
        [&] {
          return status(ids[i]) == DownloadStatus::Completed || status(ids[i]) == DownloadStatus::Failed;
        },
        20000ms));
    auto r = record(ids[i]);
    ASSERT_EQ(r.status, DownloadStatus::Completed) << r.error.value_or("");
    names.insert(r.file_name);
    EXPECT_EQ(sha256_of(download_target_path(r)), sha256_of(root / ("src" + std::to_string(i) + ".bin")));
  }
  EXPECT_EQ(names, (std::set<std::string>{"report.pdf", "report (1).pdf", "report (2).pdf"}));
}

TEST_F(DownloadRun, CredentialsNeverFollowARedirectToAnotherOrigin) {
  yorv::test::FaultServer first(root), second(root);
  yorv::test::write_file(root / "moved.bin", yorv::test::pattern_bytes(200000, 9));
  struct Case {
    const char *name;
    std::string url;
    bool credentials_at_second;
  };
  const Case cases[] = {
      {"another port", first.url("/redirect?to=" + second.url("/moved.bin")), false},
      {"same origin", second.url("/redirect?to=/moved.bin"), true},
  };
  for (const auto &c : cases) {
    yorv::test::http_get(second.url("/_reset"));
    NewDownloadRequest req;
    req.url = c.url;
    req.connections = 2;
    req.headers.cookies = "sid=secret";
    req.headers.auth = std::make_pair(std::string("user"), std::string("pw"));
    req.headers.extra = {{"cookie", "other=secret"}};
    uint64_t id = add_downloads(engine, req);
    ASSERT_TRUE(wait_until(
        [&] { return status(id) == DownloadStatus::Completed || status(id) == DownloadStatus::Failed; },
        20000ms))
        << c.name;
    auto r = record(id);
    ASSERT_EQ(r.status, DownloadStatus::Completed) << c.name << ": " << r.error.value_or("");
    EXPECT_EQ(sha256_of(download_target_path(r)), sha256_of(root / "moved.bin")) << c.name;
    const std::string seen = yorv::test::http_get(second.url("/_stats"));
    ASSERT_NE(seen.find("/moved.bin"), std::string::npos) << c.name;
    EXPECT_EQ(seen.find("Authorization") != std::string::npos, c.credentials_at_second) << c.name;
    EXPECT_EQ(seen.find("secret") != std::string::npos, c.credentials_at_second) << c.name;
    // The record keeps its login for the address it was given for.
    EXPECT_TRUE(r.headers.auth.has_value()) << c.name;
  }
}

TEST_F(DownloadRun, RelocatedWhileRunningFinishesInItsNewPlace) {
  const size_t size = 600000;
  yorv::test::write_file(root / "moving.bin", yorv::test::pattern_bytes(size, 11));
  yorv::test::FaultServer server(root);
  struct Case {
    const char *name;
    bool provisional;
  };
  const Case cases[] = {{"plain download", false}, {"provisional download", true}};
  for (const auto &c : cases) {
    NewDownloadRequest req;
    req.url = server.url("/moving.bin?throttle=400000");
    req.connections = 2;
    req.provisional = c.provisional;
    uint64_t id = add_downloads(engine, req);
    ASSERT_TRUE(wait_until([&] { return get_download_view(*engine, id)->downloaded > 50000; }, 20000ms))
        << c.name;
    const std::string chosen = std::string("chosen-") + (c.provisional ? "p" : "n") + ".bin";
    ASSERT_TRUE(apply_new_download_choices(*engine, id, dir / "elsewhere", chosen, {}, {})) << c.name;
    ASSERT_TRUE(wait_until(
        [&] { return status(id) == DownloadStatus::Completed || status(id) == DownloadStatus::Failed; },
        20000ms))
        << c.name;
    auto r = record(id);
    ASSERT_EQ(r.status, DownloadStatus::Completed) << c.name << ": " << r.error.value_or("");
    EXPECT_EQ(download_target_path(r), dir / "elsewhere" / chosen) << c.name;
    EXPECT_EQ(sha256_of(download_target_path(r)), sha256_of(root / "moving.bin")) << c.name;
    EXPECT_FALSE(fs::exists(part_file_path(r))) << c.name;
  }
}

TEST_F(DownloadRun, RelocatedDuringTheProbeKeepsTheChosenPlace) {
  yorv::test::write_file(root / "late.bin", yorv::test::pattern_bytes(300000, 12));
  yorv::test::FaultServer server(root);
  struct Case {
    const char *name;
    bool provisional;
  };
  const Case cases[] = {{"plain download", false}, {"provisional download", true}};
  for (const auto &c : cases) {
    yorv::test::http_get(server.url("/_reset"));
    NewDownloadRequest req;
    req.url = server.url("/late.bin?stall_head=1");
    req.file_name = "late.bin";
    req.connections = 1;
    req.provisional = c.provisional;
    uint64_t id = add_downloads(engine, req);
    // The run holds its copy of the record once the probe has reached the server.
    ASSERT_TRUE(wait_until([&] {
      return yorv::test::http_get(server.url("/_stats")).find("late.bin") != std::string::npos;
    })) << c.name;
    const std::string chosen = std::string("picked-") + (c.provisional ? "p" : "n") + ".bin";
    ASSERT_TRUE(apply_new_download_choices(*engine, id, dir / "picked", chosen, {}, {})) << c.name;
    ASSERT_TRUE(wait_until(
        [&] { return status(id) == DownloadStatus::Completed || status(id) == DownloadStatus::Failed; },
        20000ms))
        << c.name;
    auto r = record(id);
    ASSERT_EQ(r.status, DownloadStatus::Completed) << c.name << ": " << r.error.value_or("");
    EXPECT_EQ(download_target_path(r), dir / "picked" / chosen) << c.name;
    EXPECT_EQ(sha256_of(dir / "picked" / chosen), sha256_of(root / "late.bin")) << c.name;
  }
}

// The engine in a child process with several downloads, doing what a user does at random moments (restart,
// pause and resume, removal) and printing a line at each such moment and at each completion, so that the
// killing parent can strike right after them.
TEST(InnerKillSoak, EngineProcess) {
  const char *dir = std::getenv("YORV_SOAK_DATA");
  const char *urls = std::getenv("YORV_SOAK_URLS");
  const char *seed = std::getenv("YORV_SOAK_SEED");
  if (!dir || !urls || !seed)
    GTEST_SKIP() << "runs only as the child of the kill soak";
  Runtime::Options o;
  auto rt = std::make_shared<Runtime>(o);
  EngineHooks hooks;
  hooks.save_interval = 250ms;
  hooks.loop_period = 50ms;
  auto made = engine_new(rt, dir, hooks);
  ASSERT_TRUE(made);
  auto engine = *made;
  const std::string all = urls;
  // Removals stop while half of the downloads are left, so that the parent has finished files to check.
  const size_t keep = static_cast<size_t>((std::count(all.begin(), all.end(), ',') + 1) / 2);
  if (list_download_views(*engine).empty()) {
    uint32_t n = 0;
    for (size_t at = 0; at < all.size();) {
      size_t comma = all.find(',', at);
      if (comma == std::string::npos)
        comma = all.size();
      NewDownloadRequest req;
      req.url = all.substr(at, comma - at);
      req.file_name = "soak" + std::to_string(n) + ".bin";
      req.connections = 1 + (n * 3) % 8;
      add_downloads(engine, req);
      ++n;
      at = comma + 1;
    }
  }
  resume_all(engine);
  std::mt19937 gen(static_cast<unsigned>(std::strtoul(seed, nullptr, 10)));
  auto say = [](const char *what) {
    std::printf("soak:%s\n", what);
    std::fflush(stdout);
  };
  std::set<uint64_t> completed;
  bool acted = false;
  const auto act_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(50 + gen() % 400);
  for (;;) {
    auto views = list_download_views(*engine);
    bool all_done = true;
    for (const auto &v : views) {
      if (v.status == DownloadStatus::Completed && completed.insert(v.id).second)
        say("complete");
      if (v.status != DownloadStatus::Completed && v.status != DownloadStatus::Failed)
        all_done = false;
    }
    if (all_done)
      break;
    if (!acted && std::chrono::steady_clock::now() >= act_at) {
      acted = true;
      std::vector<uint64_t> open;
      for (const auto &v : views)
        if (v.status != DownloadStatus::Completed)
          open.push_back(v.id);
      if (!open.empty()) {
        const uint64_t id = open[gen() % open.size()];
        const unsigned what = gen() % 10;
        if (what < 5) {
          pause_download(*engine, id);
          // Restart once the task has ended, unless it finished meanwhile: a restart of a finished download
          // keeps its file and fetches it again under a new name, which is not what this soak acts out.
          bool restart = false;
          for (int i = 0; i < 2000; ++i) {
            {
              StateLock lock(engine->state_mutex);
              const auto &e = engine->state.table.at(id);
              if (!e.running() && !e.file_work) {
                restart = e.record.status != DownloadStatus::Completed;
                break;
              }
            }
            std::this_thread::sleep_for(1ms);
          }
          if (restart)
            restart_download(engine, id);
          say("restart");
        } else if (what < 9 || views.size() <= keep) {
          pause_download(*engine, id);
          std::this_thread::sleep_for(std::chrono::milliseconds(gen() % 50));
          resume_download(engine, id);
          say("resume");
        } else {
          discard_download(engine, id);
          say("remove");
        }
      }
    }
    std::this_thread::sleep_for(5ms);
  }
  engine_stop(engine);
  save_on_exit(*engine);
  say("done");
  rt->shutdown(2000ms);
  std::_Exit(0);
}

// Many downloads, the engine process killed with SIGKILL again and again at random moments and right after a
// restart, a completion, a removal or a resume, part files deleted while it is down: every download that the
// list says is finished has the right bytes, and no finished file is fetched a second time under a new name.
TEST(DownloadRunKill, SoakEveryFinishedDownloadIsWhole) {
  fs::path base = make_temp_dir("soak");
  fs::path data = base / "data", www = base / "www", downloads = base / "downloads";
  fs::create_directories(data);
  fs::create_directories(www);
  const int files = 6;
  std::string urls;
  std::map<std::string, std::string> want; // file name -> SHA-256
  {
    Settings s = child_engine_settings(downloads);
    ASSERT_TRUE(save_settings(s, data / "settings.json"));
  }
  for (int i = 0; i < files; ++i) {
    const std::string src = "src" + std::to_string(i) + ".bin";
    yorv::test::write_file(www / src,
                           yorv::test::pattern_bytes((1u << 20) + static_cast<size_t>(i) * 300000, 40 + i));
    want["soak" + std::to_string(i) + ".bin"] = sha256_of(www / src);
  }
  CountingNginx server(www, "384k");
  for (int i = 0; i < files; ++i)
    urls += (i ? "," : "") + server.url("/src" + std::to_string(i) + ".bin");
  std::vector<std::string> argv = {yorv::test::own_program(), "--gtest_filter=InnerKillSoak.EngineProcess"};
  auto env_for = [&](unsigned seed) {
    return with_home_under(base, {"YORV_SOAK_DATA=" + data.string(), "YORV_SOAK_URLS=" + urls,
                                  "YORV_SOAK_SEED=" + std::to_string(seed)});
  };
  std::mt19937 gen(7);
  int kills = 0, after_marker = 0, parts_deleted = 0;
  bool finished_early = false;
  for (int cycle = 0; cycle < 36 && !finished_early; ++cycle) {
    yorv::test::ChildProcess child(argv, true, env_for(static_cast<unsigned>(cycle)));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200 + gen() % 1200);
    bool marker = false;
    while (std::chrono::steady_clock::now() < until && !child_ended(child.pid())) {
      const std::string line = child.read_line(20ms);
      if (line == "soak:done") {
        finished_early = true;
        break;
      }
      // Right after a marked moment, or (half of the time) at the random moment after it.
      if ((line == "soak:restart" || line == "soak:complete" || line == "soak:remove" ||
           line == "soak:resume") &&
          gen() % 2 == 0) {
        marker = true;
        break;
      }
    }
    if (finished_early)
      break;
    if (marker) {
      ++after_marker;
      std::this_thread::sleep_for(std::chrono::milliseconds(gen() % 40));
    }
    ::kill(child.pid(), SIGKILL);
    while (!child_ended(child.pid()))
      std::this_thread::sleep_for(1ms);
    ++kills;
    // Now and then a part file goes while the program is down.
    if (gen() % 4 == 0) {
      std::vector<fs::path> parts;
      std::error_code ec;
      for (auto it = fs::directory_iterator(downloads, ec); !ec && it != fs::directory_iterator(); ++it)
        // A part file that already has a second name is a finished file whose save the kill cut short:
        // deleting it leaves the finished file, which the list does not know yet, and no order of writes
        // can keep that one listed. Only part files that are partial go.
        if (std::error_code lc;
            it->path().extension() == ".tvpart" && fs::hard_link_count(it->path(), lc) == 1)
          parts.push_back(it->path());
      if (!parts.empty()) {
        fs::remove(parts[gen() % parts.size()], ec);
        ++parts_deleted;
      }
    }
  }
  {
    yorv::test::ChildProcess child(argv, true, env_for(1000));
    auto end = std::chrono::steady_clock::now() + 60s;
    while (!child_ended(child.pid()) && std::chrono::steady_clock::now() < end)
      (void)child.read_line(50ms);
    ASSERT_TRUE(child_ended(child.pid())) << "the last run did not finish in time";
  }
  auto list = load_download_list(data / "downloads.json");
  ASSERT_TRUE(list);
  int completed = 0;
  for (const auto &r : *list) {
    ASSERT_EQ(r.status, DownloadStatus::Completed) << r.file_name << ": " << r.error.value_or("");
    ++completed;
    ASSERT_TRUE(want.count(r.file_name)) << "a finished download under another name: " << r.file_name;
    EXPECT_EQ(sha256_of(download_target_path(r)), want[r.file_name]) << r.file_name;
  }
  std::error_code ec;
  for (auto it = fs::directory_iterator(downloads, ec); !ec && it != fs::directory_iterator(); ++it)
    EXPECT_EQ(it->path().filename().string().find(" ("), std::string::npos)
        << "a file fetched again under a new name: " << it->path();
  std::printf(
      "soak: %d kills (%d right after a restart, completion, removal or resume), %d part files deleted "
      "while down, %d of %d downloads finished and whole\n",
      kills, after_marker, parts_deleted, completed, files);
  EXPECT_GE(kills, 10);
  EXPECT_GE(completed, files / 2);
  fs::remove_all(base, ec);
}

// A download onto a small tmpfs of its own, in a private mount namespace (the parent starts this test through
// unshare). Prints "nomount" when no tmpfs can be mounted, else "result <status> <retries>
// <requests>|<error>".
TEST(InnerFullDisk, EngineProcess) {
  const char *mnt = std::getenv("YORV_DISK_MOUNT");
  const char *url = std::getenv("YORV_DISK_URL");
  const char *stats = std::getenv("YORV_DISK_STATS");
  const char *size = std::getenv("YORV_DISK_SIZE");
  const char *fill = std::getenv("YORV_DISK_FILL_AFTER");
  if (!mnt || !url || !stats || !size || !fill)
    GTEST_SKIP() << "runs only as the child of the full-disk test";
  const std::string opts = std::string("size=") + size;
  if (::mount("tmpfs", mnt, "tmpfs", 0, opts.c_str()) != 0) {
    std::printf("nomount\n");
    std::fflush(stdout);
    std::_Exit(0);
  }
  const fs::path data = fs::path(mnt) / "data", downloads = fs::path(mnt) / "downloads";
  fs::create_directories(data);
  {
    Settings s = child_engine_settings(downloads);
    for (auto &q : s.queues)
      q.retries = 3;
    ASSERT_TRUE(save_settings(s, data / "settings.json"));
  }
  auto rt = std::make_shared<Runtime>();
  EngineHooks hooks;
  hooks.retry_unit = 100ms;
  auto made = engine_new(rt, data, hooks);
  ASSERT_TRUE(made);
  auto engine = *made;
  NewDownloadRequest req;
  req.url = url;
  req.queue = 1;
  req.connections = 2;
  const uint64_t id = add_downloads(engine, req);
  const uint64_t fill_after = std::strtoull(fill, nullptr, 10);
  bool filled = fill_after == 0;
  // Up to 30 s: a disk error retried like a network error takes minutes.
  const auto end = std::chrono::steady_clock::now() + 30s;
  std::optional<DownloadView> v;
  while (std::chrono::steady_clock::now() < end) {
    v = get_download_view(*engine, id);
    if (!filled && v->downloaded > fill_after) {
      // Something else takes the rest of the disk while the download runs.
      std::ofstream filler(fs::path(mnt) / "filler", std::ios::binary);
      const std::string block(1 << 16, 'f');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
        ;
      filled = true;
    }
    if (v->status == DownloadStatus::Failed || v->status == DownloadStatus::Completed)
      break;
    std::this_thread::sleep_for(5ms);
  }
  const std::string seen = yorv::test::http_get(stats);
  size_t requests = 0;
  for (size_t at = seen.find("\"path\""); at != std::string::npos; at = seen.find("\"path\"", at + 1))
    ++requests;
  const auto r = download_list_snapshot(*engine);
  std::printf("result %d %u %zu|%s\n", static_cast<int>(v->status), r.front().retry_count, requests,
              v->error.value_or("").c_str());
  std::fflush(stdout);
  engine_stop(engine);
  pause_all(*engine);
  rt->shutdown(2000ms);
  ::umount2(mnt, MNT_DETACH);
  std::_Exit(0);
}

// A full disk fails the download at once with the disk's own message, without the transfer's retries and
// without the queue's.
TEST(DownloadRunDisk, AFullDiskFailsAtOnce) {
  if (!fs::exists("/usr/bin/unshare"))
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK(
        "unshare is not installed: no private mount namespace for a small tmpfs");
  fs::path base = make_temp_dir("fulldisk");
  fs::path www = base / "www", mnt = base / "mnt";
  fs::create_directories(www);
  fs::create_directories(mnt);
  yorv::test::write_file(www / "big.bin", yorv::test::pattern_bytes(3 << 20, 3));
  yorv::test::FaultServer server(www);
  struct Case {
    const char *name;
    std::string query;
    std::string tmpfs_size;
    uint64_t fill_after;
    std::string message;
  };
  const Case cases[] = {
      {"file of unknown size larger than the disk", "?no_length=1&ignore_range=1&throttle=2000000", "1m", 0,
       "No space left on device"},
      {"disk filled by something else while the ranges run", "?throttle=1000000", "20m", 200000,
       "No space left on device"},
      {"known size larger than the free space", "?throttle=1000000", "1m", 0,
       "Not enough free space on the disk"},
  };
  for (const auto &c : cases) {
    yorv::test::http_get(server.url("/_reset"));
    std::vector<std::string> argv = {"/usr/bin/unshare",        "-m",
                                     "--propagation",           "private",
                                     yorv::test::own_program(), "--gtest_filter=InnerFullDisk.EngineProcess"};
    std::vector<std::string> env = with_home_under(
        base, {"YORV_DISK_MOUNT=" + mnt.string(), "YORV_DISK_URL=" + server.url("/big.bin" + c.query),
               "YORV_DISK_STATS=" + server.url("/_stats"), "YORV_DISK_SIZE=" + c.tmpfs_size,
               "YORV_DISK_FILL_AFTER=" + std::to_string(c.fill_after)});
    yorv::test::ChildProcess child(argv, true, env);
    std::string line;
    for (int i = 0; i < 200 && line.rfind("result ", 0) != 0 && line != "nomount"; ++i) {
      line = child.read_line(40000ms);
      if (line.empty() && child_ended(child.pid()))
        break;
    }
    if (line == "nomount")
      YORV_SKIP_WITHOUT_PRIVATE_NETWORK("a tmpfs cannot be mounted here");
    if (line.rfind("result ", 0) != 0)
      YORV_SKIP_WITHOUT_PRIVATE_NETWORK("no private mount namespace here (unshare -m needs root)");
    int status = -1;
    unsigned retries = 0;
    size_t requests = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "result %d %u %zu|", &status, &retries, &requests), 3) << line;
    const std::string error = line.substr(line.find('|') + 1);
    EXPECT_EQ(status, static_cast<int>(DownloadStatus::Failed)) << c.name << ": " << line;
    EXPECT_EQ(retries, 0u) << c.name << ": " << line;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find("trying again"), std::string::npos) << c.name << ": " << error;
    // The probe and one request per connection, none again.
    EXPECT_LE(requests, 3u) << c.name << ": " << line;
  }
  std::error_code ec;
  fs::remove_all(base, ec);
}

// The errors that say the disk takes no more data, by number, also as the cause of another error.
TEST(DownloadRunDisk, DiskErrorsThatEndADownload) {
  struct Case {
    Error error;
    bool final;
  };
  const Case cases[] = {
      {os_error(ENOSPC), true},
      {os_error(EDQUOT), true},
      {os_error(EROFS), true},
      {os_error(EFBIG), true},
      {os_error(EIO), false},
      {os_error(EACCES), false},
      {Error("connection reset", ErrorKind::Network, ENOSPC), false},
      {os_error(ENOSPC).wrap("could not flush the part file"), true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(disk_refuses_writes(c.error), c.final) << message_chain(c.error);
}
