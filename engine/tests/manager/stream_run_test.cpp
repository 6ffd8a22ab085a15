// Stream downloads through the engine: HLS playlists and separate video and audio joined by ffmpeg.
#include <sys/stat.h>

#include "engine_fixture.h"
#include "media_tools.h"
#include "test_processes.h"
#include "work_files.h"

using namespace yorv::engine;
using namespace yorv::engine::testing;
namespace t = yorv::test;

namespace {

class StreamRun : public EngineFixture {
public:
  static void SetUpTestSuite() {
    t::unset_proxy_variables();
    media_ = new t::TempDir("yorv-streams");
    const fs::path r = media_->path;
    t::make_source(r / "src.mp4", 6);
    auto ff = [](std::vector<std::string> a) {
      a.insert(a.begin(), {"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y"});
      ASSERT_TRUE(t::run_tool(a));
    };
    ff({"-i", (r / "src.mp4").string(), "-an", "-c", "copy", (r / "video.mp4").string()});
    ff({"-i", (r / "src.mp4").string(), "-vn", "-c", "copy", (r / "audio.m4a").string()});
    fs::create_directories(r / "hls");
    t::write_file(r / "hls/key.bin", std::string(16, '\x42'));
    t::write_file(r / "hls/key.info", "key.bin\n" + (r / "hls/key.bin").string() + "\n");
    ff({"-i", (r / "src.mp4").string(), "-c", "copy", "-f", "hls", "-hls_time", "1", "-hls_playlist_type",
        "vod", "-hls_key_info_file", (r / "hls/key.info").string(), (r / "hls/index.m3u8").string()});
    nginx_ = new t::Nginx(r);
  }
  static void TearDownTestSuite() {
    delete nginx_;
    delete media_;
  }
  void SetUp() override {
    use_fake = false;
    start();
  }
  bool wait_end(uint64_t id) {
    return wait_until(
        [&] {
          auto s = status(id);
          return (s == DownloadStatus::Completed || s == DownloadStatus::Failed) && !running(id);
        },
        60000ms);
  }
  static t::TempDir *media_;
  static t::Nginx *nginx_;
};
t::TempDir *StreamRun::media_ = nullptr;
t::Nginx *StreamRun::nginx_ = nullptr;

TEST_F(StreamRun, HlsPlaylistRuns) {
  NewDownloadRequest req;
  req.url = nginx_->url("/hls/index.m3u8");
  req.file_name = "clip.ts";
  uint64_t id = add_downloads(engine, req);
  EXPECT_EQ(record(id).kind, DownloadKind::Hls);
  ASSERT_TRUE(wait_end(id));
  auto r = record(id);
  ASSERT_EQ(r.status, DownloadStatus::Completed) << r.error.value_or("");
  const fs::path out = download_target_path(r);
  EXPECT_EQ(t::probe_streams(out), "video,audio");
  EXPECT_EQ(t::decoded_frames(out.string(), "v"),
            t::decoded_frames((media_->path / "src.mp4").string(), "v"));
  EXPECT_FALSE(fs::exists(segment_parts_path(r)));
  EXPECT_FALSE(fs::exists(part_file_path(r)));
}

// The playlist is fetched beside the probe and taken by the run when the probe went with the same headers:
// one fetch of it besides the probe. A server that refuses the download's cookie makes the probe fall back to
// fewer headers, and the run then fetches the playlist again with those.
TEST_F(StreamRun, ThePlaylistFetchedBesideTheProbeIsTakenOnlyWithItsHeaders) {
  t::FaultServer server(media_->path);
  struct Case {
    const char *name;
    const char *query;
    std::optional<std::string> cookies;
    size_t playlist_requests; // 0: not counted
  };
  const Case cases[] = {
      {"same headers", "", std::nullopt, 2},
      {"the cookie refused", "?deny_cookie=1", std::string("session=1"), 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    t::http_get(server.url("/_reset"));
    NewDownloadRequest req;
    req.url = server.url(std::string("/hls/index.m3u8") + c.query);
    req.file_name = std::string("beside") + (c.cookies ? "1" : "0") + ".ts";
    req.headers.cookies = c.cookies;
    uint64_t id = add_downloads(engine, req);
    ASSERT_EQ(record(id).kind, DownloadKind::Hls);
    ASSERT_TRUE(wait_end(id));
    auto r = record(id);
    ASSERT_EQ(r.status, DownloadStatus::Completed) << r.error.value_or("");
    EXPECT_TRUE(t::decoded_frames(download_target_path(r).string(), "v") ==
                t::decoded_frames((media_->path / "src.mp4").string(), "v"));
    if (c.playlist_requests) {
      const std::string stats = t::http_get(server.url("/_stats"));
      size_t n = 0;
      for (size_t at = stats.find("\"/hls/index.m3u8"); at != std::string::npos;
           at = stats.find("\"/hls/index.m3u8", at + 1))
        ++n;
      EXPECT_EQ(n, c.playlist_requests) << stats;
    }
  }
}

TEST_F(StreamRun, SeparateVideoAndAudioAreJoined) {
  NewDownloadRequest req;
  req.url = nginx_->url("/video.mp4");
  req.audio_url = nginx_->url("/audio.m4a");
  req.file_name = "clip.mp4";
  uint64_t id = add_downloads(engine, req);
  EXPECT_EQ(record(id).kind, DownloadKind::Dash);
  ASSERT_TRUE(wait_end(id));
  auto r = record(id);
  ASSERT_EQ(r.status, DownloadStatus::Completed) << r.error.value_or("");
  const fs::path out = download_target_path(r);
  EXPECT_EQ(t::probe_streams(out), "video,audio");
  EXPECT_NEAR(t::probe_duration(out), t::probe_duration(media_->path / "src.mp4"), 0.1);
  for (const char *kind : {"v", "a"})
    EXPECT_EQ(t::decoded_frames(out.string(), kind),
              t::decoded_frames((media_->path / "src.mp4").string(), kind));
  EXPECT_EQ(r.total_size,
            fs::file_size(media_->path / "video.mp4") + fs::file_size(media_->path / "audio.m4a"));
  EXPECT_EQ(r.video_size, fs::file_size(media_->path / "video.mp4"));
  EXPECT_FALSE(fs::exists(video_part_path(r)));
  EXPECT_FALSE(fs::exists(audio_part_path(r)));
}

TEST_F(StreamRun, FailedJoinKeepsBothStreamsAndResumeOnlyJoins) {
  // A converter in the tools folder that fails; it wins over the system's copy.
  const fs::path tools = dir / "tools";
  fs::create_directories(tools);
  t::write_file(tools / "ffmpeg", "#!/bin/sh\necho 'Conversion failed!' >&2\nexit 1\n");
  ::chmod((tools / "ffmpeg").c_str(), 0755);
  t::FaultServer server(media_->path);
  NewDownloadRequest req;
  req.url = server.url("/video.mp4");
  req.audio_url = server.url("/audio.m4a");
  req.file_name = "clip.mkv";
  uint64_t id = add_downloads(engine, req);
  ASSERT_TRUE(wait_end(id));
  auto r = record(id);
  ASSERT_EQ(r.status, DownloadStatus::Failed);
  EXPECT_EQ(r.error, "ffmpeg could not merge video and audio: Conversion failed!");
  EXPECT_TRUE(fs::exists(video_part_path(r)));
  EXPECT_TRUE(fs::exists(audio_part_path(r)));

  fs::remove(tools / "ffmpeg");
  t::http_get(server.url("/_reset"));
  resume_download(engine, id);
  ASSERT_TRUE(wait_until([&] { return status(id) != DownloadStatus::Failed; }, 5000ms));
  ASSERT_TRUE(wait_end(id));
  r = record(id);
  ASSERT_EQ(r.status, DownloadStatus::Completed) << r.error.value_or("");
  // Both streams were complete on disk: no request went out again.
  EXPECT_EQ(t::http_get(server.url("/_stats")).find("/video.mp4"), std::string::npos);
  EXPECT_EQ(t::probe_streams(download_target_path(r)), "video,audio");
}

TEST_F(StreamRun, DashWithoutAudioAddressFails) {
  DownloadRecord rec;
  rec.kind = DownloadKind::Dash;
  rec.url = nginx_->url("/video.mp4");
  rec.status = DownloadStatus::Queued;
  uint64_t id = insert(rec);
  dispatch_queued(engine);
  ASSERT_TRUE(wait_end(id));
  EXPECT_EQ(record(id).error, "this download has no audio stream");
}

TEST_F(StreamRun, AudioAddressOfAPageIsAskedAgainAfterTheVideo) {
  // A stand-in for the video downloader in the tools folder: the page now gives another audio address.
  const fs::path tools = dir / "tools";
  fs::create_directories(tools);
  // The same file under its new address (same validators), as a site's renewed address serves it.
  fs::remove(media_->path / "audio-now.m4a");
  fs::create_hard_link(media_->path / "audio.m4a", media_->path / "audio-now.m4a");
  const std::string page_json =
      R"({"title":"T","formats":[{"format_id":"v","url":")" + nginx_->url("/video.mp4") +
      R"(","ext":"mp4","vcodec":"avc1","acodec":"none","height":240},)" + R"({"format_id":"a","url":")" +
      nginx_->url("/audio-now.m4a") + R"(","ext":"m4a","vcodec":"none","acodec":"mp4a"}]})";
  t::write_file(tools / "yt-dlp",
                "#!/bin/sh\necho \"$@\" >> '" + (dir / "asked").string() + "'\necho '" + page_json + "'\n");
  ::chmod((tools / "yt-dlp").c_str(), 0755);
  DownloadRecord rec;
  rec.kind = DownloadKind::Dash;
  rec.url = nginx_->url("/video.mp4");
  rec.audio_url = nginx_->url("/audio.m4a");
  rec.source_page = "https://site.test/watch";
  rec.source_key = "240p|MP4";
  rec.added_at = engine->utc_now(); // fresh: the stored addresses are used at the start
  rec.file_name = "clip.mp4";
  rec.status = DownloadStatus::Queued;
  rec.connections = 4;
  uint64_t id = insert(rec);
  dispatch_queued(engine);
  ASSERT_TRUE(wait_end(id));
  auto r = record(id);
  ASSERT_EQ(r.status, DownloadStatus::Completed) << r.error.value_or("");
  EXPECT_NE(t::read_file(dir / "asked").find("-- https://site.test/watch"), std::string::npos);
  EXPECT_EQ(t::probe_streams(download_target_path(r)), "video,audio");
}

} // namespace
