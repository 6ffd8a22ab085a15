// Stream downloads through the engine: HLS playlists and separate video and audio joined by ffmpeg.
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

#include "engine_fixture.h"
#include "file_moves.h"
#include "media_tools.h"
#include "store.h"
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
  // A stand-in for the video downloader in the tools folder: the page gives the video and the audio at these
  // paths of the server; each run's arguments go to the file "asked".
  void video_tool_giving(const std::string &video, const std::string &audio) {
    const fs::path tools = dir / "tools";
    fs::create_directories(tools);
    const std::string page_json = R"({"title":"T","formats":[{"format_id":"v","url":")" + nginx_->url(video) +
                                  R"(","ext":"mp4","vcodec":"avc1","acodec":"none","height":240},)" +
                                  R"({"format_id":"a","url":")" + nginx_->url(audio) +
                                  R"(","ext":"m4a","vcodec":"none","acodec":"mp4a"}]})";
    t::write_file(tools / "yt-dlp",
                  "#!/bin/sh\necho \"$@\" >> '" + (dir / "asked").string() + "'\necho '" + page_json + "'\n");
    ::chmod((tools / "yt-dlp").c_str(), 0755);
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

// The parts of a whole stream are deleted after the finish, not on its way: the download is finished, in the
// list on disk too, while the deletion of its parts, under their clean-up name, has not begun; then they go.
TEST_F(StreamRun, AStreamIsFinishedBeforeItsPartsAreDeleted) {
  struct Held {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<fs::path> folder;
    size_t parts = 0;
    bool go = false;
  };
  auto held = std::make_shared<Held>();
  engine->hooks.delete_stream_parts = [held](const fs::path &p) {
    std::unique_lock lock(held->mutex);
    held->folder = p;
    for (const auto &e : fs::directory_iterator(p))
      held->parts += e.path().extension() == ".part";
    held->changed.notify_all();
    held->changed.wait_for(lock, 60s, [&] { return held->go; });
    remove_path(p);
  };
  NewDownloadRequest req;
  req.url = nginx_->url("/hls/index.m3u8");
  req.file_name = "held.ts";
  const uint64_t id = add_downloads(engine, req);
  ASSERT_TRUE(wait_end(id));
  const DownloadRecord r = record(id);
  ASSERT_EQ(r.status, DownloadStatus::Completed) << r.error.value_or("");
  {
    std::unique_lock lock(held->mutex);
    ASSERT_TRUE(held->changed.wait_for(lock, 60s, [&] { return held->folder.has_value(); }))
        << "the parts were never deleted";
    EXPECT_TRUE(is_parts_cleanup_name(held->folder->filename().string())) << *held->folder;
    EXPECT_EQ(held->folder->parent_path(), work_dir(r));
    EXPECT_EQ(held->parts, r.parts_total) << "the parts folder was not whole when its deletion began";
    EXPECT_FALSE(held->go);
  }
  auto listed = load_download_list(dir / "downloads.json");
  ASSERT_TRUE(listed && listed->size() == 1);
  EXPECT_EQ(listed->front().status, DownloadStatus::Completed);
  EXPECT_FALSE(fs::exists(segment_parts_path(r)));
  EXPECT_EQ(t::decoded_frames(download_target_path(r).string(), "v"),
            t::decoded_frames((media_->path / "src.mp4").string(), "v"));
  {
    std::lock_guard lock(held->mutex);
    held->go = true;
    held->changed.notify_all();
  }
  ASSERT_TRUE(wait_until([&] { return runtime->live_tasks() == 0; }, 60000ms));
  for (const auto &e : fs::directory_iterator(work_dir(r)))
    EXPECT_EQ(e.path(), download_target_path(r)) << "left behind";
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
  // The page now gives another audio address: the same file under its new address (same validators), as a
  // site's renewed address serves it.
  fs::remove(media_->path / "audio-now.m4a");
  fs::create_hard_link(media_->path / "audio.m4a", media_->path / "audio-now.m4a");
  video_tool_giving("/video.mp4", "/audio-now.m4a");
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

// The validator nginx sends for a file: its time and size in hexadecimal.
std::string nginx_etag(const fs::path &p) {
  struct stat sb {};
  if (::stat(p.c_str(), &sb) != 0)
    return {};
  char etag[64];
  std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", static_cast<unsigned long long>(sb.st_mtime),
                static_cast<unsigned long long>(sb.st_size));
  return etag;
}

// A stream's part file that lost bytes while the download was paused (cut, or cut and grown again by
// writes further on), also once both streams were whole and only the join was left: the stream goes on
// from the first byte its file may not hold, and the joined file has every frame of the source.
TEST_F(StreamRun, APausedStreamGoesOnOnlyFromTheBytesItsPartFileHolds) {
  const fs::path video_src = media_->path / "video.mp4", audio_src = media_->path / "audio.m4a";
  const std::string video = t::read_file(video_src), audio = t::read_file(audio_src);
  const uint64_t v = video.size(), a = audio.size();
  ASSERT_GT(v, 100000u);
  struct Case {
    const char *name;
    bool audio_cut;    // the audio part is cut, else the video part
    bool whole;        // both streams were fetched whole
    bool grown;        // the bytes of the cut part's last range written again after the cut
    bool page = false; // the streams of a video page, whose addresses are asked again
  };
  const Case cases[] = {
      {"the video part cut", false, false, false},
      {"the video part cut, then grown again", false, false, true},
      {"the audio part cut", true, false, false},
      {"both streams whole, the video part cut", false, true, false},
      {"a video page's streams, the video part cut", false, false, false, true},
  };
  // The page gives the same two addresses.
  video_tool_giving("/video.mp4", "/audio.m4a");
  const auto source_video = t::decoded_frames((media_->path / "src.mp4").string(), "v");
  const auto source_audio = t::decoded_frames((media_->path / "src.mp4").string(), "a");
  ASSERT_FALSE(source_video.empty());
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Two ranges per stream: the first fetched whole, the second to its middle (or whole).
    auto ranges = [&](uint64_t size) {
      const uint64_t half = size / 2;
      return std::vector<Segment>{{0, half, half}, {half, c.whole ? size : half + (size - half) / 2, size}};
    };
    DownloadRecord r;
    r.kind = DownloadKind::Dash;
    r.url = nginx_->url("/video.mp4");
    r.audio_url = nginx_->url("/audio.m4a");
    r.file_name = "cut-" + std::to_string(++n) + ".mp4";
    r.status = DownloadStatus::Paused;
    r.resumable = true;
    r.connections = 2;
    r.video_size = v;
    r.total_size = v + a;
    r.etag = nginx_etag(video_src);
    r.audio_etag = nginx_etag(audio_src);
    r.segments = ranges(v);
    r.audio_segments = ranges(a);
    if (c.page) {
      r.source_page = "https://site.test/watch";
      r.source_key = "240p|MP4";
    }
    const uint64_t id = insert(r);
    r = record(id);
    // The part files as the transfers left them, then one cut to a quarter of its stream.
    for (const bool is_audio : {false, true}) {
      const std::string &src = is_audio ? audio : video;
      const auto &list = is_audio ? r.audio_segments : r.segments;
      std::string bytes(src.size(), '\0');
      for (const auto &s : list)
        bytes.replace(s.start, s.pos - s.start, src, s.start, s.pos - s.start);
      const fs::path part = is_audio ? audio_part_path(r) : video_part_path(r);
      fs::create_directories(part.parent_path());
      t::write_file(part, bytes);
      if (is_audio != c.audio_cut)
        continue;
      ASSERT_EQ(::truncate(part.c_str(), static_cast<off_t>(src.size() / 4)), 0);
      if (c.grown) {
        const Segment &last = list.back();
        std::fstream f(part, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(last.start));
        f.write(src.data() + last.start, static_cast<std::streamsize>(last.pos - last.start));
      }
    }
    resume_download(engine, id);
    ASSERT_TRUE(wait_end(id));
    const auto done = record(id);
    EXPECT_EQ(done.status, DownloadStatus::Completed) << done.error.value_or("");
    if (done.status != DownloadStatus::Completed)
      continue;
    const std::string out = download_target_path(done).string();
    EXPECT_TRUE(t::decoded_frames(out, "v") == source_video) << "the video differs from the source";
    EXPECT_TRUE(t::decoded_frames(out, "a") == source_audio) << "the audio differs from the source";
    if (c.page) {
      EXPECT_NE(t::read_file(dir / "asked").find("-- https://site.test/watch"), std::string::npos);
    }
  }
}

} // namespace
