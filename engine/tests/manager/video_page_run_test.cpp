// Video-page downloads through the engine with the real video downloader, on pages served from 127.0.0.1
// inside a private network namespace.
#include <sched.h>

#include <sstream>

#include "engine_fixture.h"
#include "media_tools.h"
#include "private_network.h"
#include "sha256.h"
#include "test_processes.h"
#include "work_files.h"

using namespace yorv::engine;
using namespace yorv::engine::testing;
namespace t = yorv::test;

namespace {

// The web root and its nginx are static: built once for the suite and shared by its tests, while
// SetUp starts a fresh engine for each test. The namespace has to be entered first, then the
// loopback brought up, then the pages made, and only then the server started on them.
class VideoPageRun : public EngineFixture {
public:
  static void SetUpTestSuite() {
    // Before any thread starts: every thread and child of this process then lives in the namespace.
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0) {
      // Only noted here, since SetUp is what skips each test. Nothing has been made yet, so media_
      // and nginx_ stay null.
      skip_ = true;
      return;
    }
    t::run_tool({"/usr/sbin/ip", "link", "set", "lo", "up"});
    // A proxy taken from the environment could be handed the requests for the local pages, and it
    // is out of reach from inside this namespace.
    t::unset_proxy_variables();
    media_ = new t::TempDir("yorv-pages");
    const fs::path r = media_->path;
    ASSERT_TRUE(t::make_video_pages(r));
    t::write_file(r / "empty.html", "<html><head><title>Nothing</title></head><body>text</body></html>");
    nginx_ = new t::Nginx(r);
  }
  static void TearDownTestSuite() {
    // The server goes before the folder it serves. After a skip both pointers are null, and
    // deleting null does nothing.
    delete nginx_;
    delete media_;
  }
  void SetUp() override {
    if (skip_)
      YORV_SKIP_WITHOUT_PRIVATE_NETWORK("needs root for a private network namespace");
    use_fake = false;
    start();
  }
  // Waits for a final status and also for running() to turn false, so that the record and the file
  // are read only after the download's work is over. Gives up after 60 s with false, which the
  // callers assert on.
  bool wait_end(uint64_t id) {
    return wait_until(
        [&] {
          auto s = status(id);
          return (s == DownloadStatus::Completed || s == DownloadStatus::Failed) && !running(id);
        },
        60000ms);
  }
  static inline bool skip_ = false;
  static inline t::TempDir *media_ = nullptr;
  static inline t::Nginx *nginx_ = nullptr;
};

TEST_F(VideoPageRun, PagesResolveAndDownload) {
  struct Case {
    const char *page, *quality, *name;
  } cases[] = {{"/page.html", "best", "clip.mp4"},
               {"/hls.html", "240p|MP4+A", "stream.ts"},
               {"/hls.html", "100", "low.ts"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.quality);
    NewDownloadRequest req;
    req.url = nginx_->url(c.page);
    req.pick_quality = c.quality;
    req.file_name = c.name;
    uint64_t id = add_downloads(engine, req);
    ASSERT_TRUE(wait_end(id));
    auto r = record(id);
    ASSERT_EQ(r.status, DownloadStatus::Completed) << r.error.value_or("");
    const fs::path out = download_target_path(r);
    if (std::string(c.page) == "/page.html") {
      // The page's clip is one served file, so the download must match it byte for byte.
      EXPECT_EQ(*sha256_file(out), *sha256_file(media_->path / "clip.mp4"));
    } else {
      // A stream is put together from the segments of one variant, so there is no single source
      // file to hash; the decoded video frames are compared instead. Quality "100" must give the
      // frames of v1.m3u8, and "240p|MP4+A" those of v0.m3u8.
      const std::string variant = std::string(c.quality) == "100" ? "/hls/v1.m3u8" : "/hls/v0.m3u8";
      EXPECT_EQ(t::decoded_frames(out.string(), "v"), t::decoded_frames(nginx_->url(variant), "v"));
    }
  }
}

TEST_F(VideoPageRun, PageWithoutVideoFails) {
  NewDownloadRequest req;
  req.url = nginx_->url("/empty.html");
  req.pick_quality = "best";
  uint64_t id = add_downloads(engine, req);
  ASSERT_TRUE(wait_end(id));
  auto r = record(id);
  EXPECT_EQ(r.status, DownloadStatus::Failed);
  EXPECT_NE(r.error.value_or("").find("Unsupported URL"), std::string::npos) << r.error.value_or("");
}

// The stored address points at port 9, where nothing answers, so a completed download proves that
// the address was fetched again from source_page. At 31 minutes that must happen, at 10 minutes it
// must not.
TEST_F(VideoPageRun, StaleStreamAddressesAreRefreshed) {
  struct Case {
    const char *name;
    std::chrono::minutes age;
    bool completes;
  } cases[] = {{"added 31 minutes ago", std::chrono::minutes(31), true},
               {"added 10 minutes ago", std::chrono::minutes(10), false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    DownloadRecord rec;
    rec.url = "http://127.0.0.1:9/expired.mp4";
    rec.source_page = nginx_->url("/page.html");
    rec.source_key = "Video|MP4+A";
    // Set back on the engine's own clock, so the age does not depend on how that clock relates to
    // the system's.
    rec.added_at = engine->utc_now() - c.age;
    rec.status = DownloadStatus::Queued;
    rec.connections = 2;
    uint64_t id = insert(rec);
    // The record was put straight into the table instead of being added by a request, so the queue
    // is dispatched by hand.
    dispatch_queued(engine);
    ASSERT_TRUE(wait_end(id));
    auto r = record(id);
    if (c.completes) {
      ASSERT_EQ(r.status, DownloadStatus::Completed) << r.error.value_or("");
      EXPECT_EQ(r.url, nginx_->url("/clip.mp4"));
      EXPECT_EQ(*sha256_file(download_target_path(r)), *sha256_file(media_->path / "clip.mp4"));
    } else {
      EXPECT_EQ(r.status, DownloadStatus::Failed);
      EXPECT_EQ(r.url, "http://127.0.0.1:9/expired.mp4");
    }
  }
}

// A video downloader that never ends, with a child of its own: the download fails at the time limit and
// neither is left running. Needs no network.
class VideoToolLimit : public EngineFixture {
public:
  void SetUp() override {
    use_fake = false;
    start();
  }
};

// Reads the state letter from /proc. The process name stands in parentheses and may itself hold
// spaces or ')', so the last ')' is searched for: in "123 (sh) S 1" it is at 7 and the state at 9.
// A zombie ('Z') counts as ended, as does a stat text without any ')'.
bool process_alive(pid_t pid) {
  const std::string stat = t::read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST_F(VideoToolLimit, AHangingToolIsStoppedWithItsChildren) {
  const fs::path tools = dir / "tools";
  fs::create_directories(tools);
  const fs::path pids = dir / "pids";
  // The script writes its own pid, starts a sleep in the background, writes that pid too and waits
  // for it, so left alone it would run for 600 s.
  t::write_file(tools / "yt-dlp", "#!/bin/sh\necho $$ >> '" + pids.string() + "'\nsleep 600 &\necho $! >> '" +
                                      pids.string() + "'\nwait\n");
  fs::permissions(tools / "yt-dlp", fs::perms::owner_all);
  engine->hooks.video_tool_time_limit = 1500ms;
  NewDownloadRequest req;
  req.url = "http://127.0.0.1:9/page.html";
  req.pick_quality = "best";
  req.file_name = "clip.mp4";
  const uint64_t id = add_downloads(engine, req);
  ASSERT_TRUE(wait_until(
      [&] {
        auto s = status(id);
        return (s == DownloadStatus::Completed || s == DownloadStatus::Failed) && !running(id);
      },
      30000ms));
  const auto r = record(id);
  EXPECT_EQ(r.status, DownloadStatus::Failed);
  EXPECT_EQ(r.error.value_or(""), "yt-dlp did not finish within 1.5 s and was stopped");
  std::istringstream listed(t::read_file(pids));
  int count = 0;
  // A stopped process may take a moment to disappear, so each pid is polled.
  for (pid_t pid; listed >> pid; ++count)
    EXPECT_TRUE(wait_until([&] { return !process_alive(pid); })) << pid;
  // Without this count an empty pid file would pass the loop above with nothing checked.
  EXPECT_EQ(count, 2);
}

} // namespace
