#include "video_page.h"

#include <sched.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "media_tools.h"
#include "private_network.h"
#include "test_processes.h"
#include "test_support.h"
#include "tools.h"

using namespace yorv::engine;
namespace t = yorv::test;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const std::string dot = "\xC2\xB7";

json fmt_(std::string id, std::string ext, int height, std::string vcodec, std::string acodec,
          std::string url = "") {
  json f = {{"format_id", id}, {"ext", ext}, {"vcodec", vcodec}, {"acodec", acodec}, {"protocol", "https"}};
  f["url"] = url.empty() ? "https://cdn.test/" + id : url;
  if (height)
    f["height"] = height;
  return f;
}

TEST(YtdlpJson, FormatsThatAreDropped) {
  json formats = json::array();
  formats.push_back(fmt_("a", "mp4", 0, "", ""));
  formats.back()["protocol"] = "f4m";
  formats.push_back(fmt_("b", "mp4", 0, "", ""));
  formats.back()["protocol"] = "mhtml";
  formats.push_back(fmt_("c", "mp4", 0, "", ""));
  formats.back()["has_drm"] = true;
  formats.push_back(fmt_("d", "MHTML", 0, "", ""));
  json kept = {{"format_id", "e"}, {"url", "https://cdn.test/e"}}; // no protocol, no codecs
  formats.push_back(kept);
  auto info = parse_ytdlp_json({{"title", "T"}, {"formats", formats}});
  ASSERT_EQ(info.options.size(), 1u);
  EXPECT_EQ(info.options[0].key, "Video|MP4+A");
  EXPECT_EQ(info.options[0].label, "Video " + dot + " MP4");
  EXPECT_EQ(info.options[0].sub, "size unknown");
}

TEST(YtdlpJson, PairsVideoWithAudioTracks) {
  json formats = json::array();
  auto v1 = fmt_("137", "mp4", 1080, "avc1.640028", "none");
  v1["filesize"] = 1000;
  auto v2 = fmt_("399", "mp4", 1080, "av01.0.08M.08", "none");
  auto en = fmt_("140", "m4a", 0, "none", "mp4a.40.2");
  en["language"] = "en";
  en["language_preference"] = 10;
  en["filesize"] = 24;
  auto es = fmt_("140-1", "m4a", 0, "none", "mp4a.40.2");
  es["language"] = "es";
  es["language_preference"] = -1;
  auto webm = fmt_("248", "webm", 1080, "vp9", "none");
  formats = {v2, v1, en, es, webm};
  auto info = parse_ytdlp_json({{"title", "T"}, {"formats", formats}});
  std::vector<std::string> keys;
  for (const auto &o : info.options)
    keys.push_back(o.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"1080p|MP4", "1080p|MP4|audio:140-1", "1080p|WEBM", "audio|M4A",
                                            "audio|M4A|track:140-1"}));
  EXPECT_EQ(info.options[0].video_url, "https://cdn.test/137"); // avc1 sorts before av01
  EXPECT_EQ(info.options[0].size, 1024u);
  EXPECT_EQ(info.options[0].sub, "1.00 KB " + dot + " English " + dot + " Original");
  EXPECT_EQ(info.options[1].sub, "size unknown " + dot + " Spanish " + dot + " Dub");
  EXPECT_EQ(info.options[2].label, "1080p " + dot + " MKV");
  EXPECT_EQ(info.options[2].ext, "mkv");
  EXPECT_EQ(info.options[3].label, "Audio only " + dot + " M4A");
}

TEST(YtdlpJson, SmallRules) {
  EXPECT_EQ(size_text(0), "size unknown");
  EXPECT_EQ(size_text(512), "512 B");
  EXPECT_EQ(size_text(1023), "1023 B");
  EXPECT_EQ(size_text(1024), "1.00 KB");
  EXPECT_EQ(size_text(1536), "1.50 KB");
  EXPECT_EQ(size_text(5242880), "5.00 MB");
  struct H {
    const char *q;
    uint64_t h;
  } hs[] = {{"1080p60", 1080}, {"720p", 720},  {"MEDIUM", 0}, {"Video", 0},
            {"audio", 0},      {"+480p", 480}, {"+", 0}};
  for (const auto &c : hs)
    EXPECT_EQ(quality_height(c.q), c.h) << c.q;
  auto noted = fmt_("x", "mp4", 0, "avc1", "mp4a");
  noted["format_note"] = "medium";
  noted["fps"] = 59.94;
  EXPECT_EQ(parse_ytdlp_json({{"formats", {noted}}}).options[0].label, "MEDIUM60 " + dot + " MP4");
}

TEST(YtdlpJson, NumbersOutOfRangeAreClamped) {
  const uint64_t top = std::numeric_limits<uint64_t>::max();
  // Audio bit rates: rounded, negatives dropped, the too large capped.
  struct Rate {
    json abr, tbr;
    std::string label;
  } rates[] = {
      {1e300, nullptr, "Audio only " + dot + " M4A 18446744073709551615k"},
      {-1e300, nullptr, "Audio only " + dot + " M4A"},
      {nullptr, 1.8446744073709552e19, "Audio only " + dot + " M4A 18446744073709551615k"},
      {127.5, nullptr, "Audio only " + dot + " M4A 128k"},
      {0.4, nullptr, "Audio only " + dot + " M4A"},
  };
  for (const auto &c : rates) {
    auto a = fmt_("140", "m4a", 0, "none", "mp4a");
    if (!c.abr.is_null())
      a["abr"] = c.abr;
    if (!c.tbr.is_null())
      a["tbr"] = c.tbr;
    auto info = parse_ytdlp_json({{"formats", {a}}});
    ASSERT_EQ(info.options.size(), 1u);
    EXPECT_EQ(info.options[0].label, c.label) << a.dump();
  }
  // A video size and an audio size whose sum does not fit: the size is unknown.
  struct Sizes {
    json video, audio;
    uint64_t size;
  } sizes[] = {
      {top, 2, 0}, {1e300, 1, 0}, {top - 1, 1, top}, {top, 0, 0}, {1000, 24, 1024},
  };
  for (const auto &c : sizes) {
    auto v = fmt_("137", "mp4", 1080, "avc1", "none");
    v["filesize"] = c.video;
    auto a = fmt_("140", "m4a", 0, "none", "mp4a");
    a["filesize"] = c.audio;
    auto info = parse_ytdlp_json({{"formats", {v, a}}});
    ASSERT_FALSE(info.options.empty());
    EXPECT_EQ(info.options[0].key, "1080p|MP4");
    EXPECT_EQ(info.options[0].size, c.size) << c.video << " + " << c.audio;
    EXPECT_EQ(info.options[0].sub.rfind(size_text(c.size), 0), 0u) << info.options[0].sub;
  }
}

std::vector<VideoOption> options_of(std::vector<std::pair<std::string, std::string>> keys_ext) {
  std::vector<VideoOption> out;
  for (auto &[k, ext] : keys_ext) {
    VideoOption o;
    o.key = k;
    o.ext = ext;
    o.quality = k.substr(0, k.find('|'));
    out.push_back(o);
  }
  return out;
}

TEST(SelectStreamFormats, Cases) {
  auto opts =
      options_of({{"1080p|WEBM", "webm"}, {"1080p|MP4", "mp4"}, {"720p|MP4", "mp4"}, {"audio|M4A", "m4a"}});
  struct Case {
    const char *wanted;
    std::optional<std::string> key;
  } cases[] = {{"1080", "1080p|MP4"}, {"1440", "1080p|MP4"}, {"240", "720p|MP4"}, {"best", "1080p|MP4"},
               {"", "1080p|MP4"},     {"720p", "1080p|MP4"}, {"720", "720p|MP4"}, {"audio", "audio|M4A"}};
  for (const auto &c : cases) {
    auto r = select_stream_formats(opts, c.wanted);
    EXPECT_EQ(r ? std::optional(r->key) : std::nullopt, c.key) << c.wanted;
  }
  EXPECT_FALSE(select_stream_formats(options_of({{"720p|MP4", "mp4"}}), "audio"));
  EXPECT_EQ(select_stream_formats(options_of({{"audio|M4A", "m4a"}}), "1080")->key, "audio|M4A");
  EXPECT_EQ(select_stream_formats(options_of({{"HIGH|WEBM", "webm"}, {"LOW|MP4", "mp4"}}), "480")->key,
            "LOW|MP4");
}

TEST(FilterExtraHeaders, MergesAndDrops) {
  RequestHeaders h;
  h.user_agent = "old";
  filter_extra_headers(h, {{"Referer", "a"},
                           {"X-Extra", "1"},
                           {"x-extra", "2"},
                           {"Accept", "*/*"},
                           {"User-Agent", "new"},
                           {"Accept-Encoding", "gzip"},
                           {"Cookie", "c"}});
  EXPECT_EQ(h.referer, "a");
  EXPECT_EQ(h.user_agent, "new");
  EXPECT_EQ(h.extra, (std::vector<HeaderPair>{{"x-extra", "2"}}));
}

TEST(CookieFile, Lines) {
  std::vector<BrowserCookie> cookies = {
      {".site.test", "sid", "v1", "", true, std::nullopt},
      {"site.test", "n", "v2", "/p", false, 1700000000.9},
      {"site.test", "tab", "a\tb", "/", false, std::nullopt},
      {"", "x", "y", "/", false, std::nullopt},
  };
  EXPECT_EQ(write_cookie_file(cookies), "# Netscape HTTP Cookie File\n"
                                        ".site.test\tTRUE\t/\tTRUE\t2147483647\tsid\tv1\n"
                                        "site.test\tFALSE\t/p\tFALSE\t1700000000\tn\tv2\n");
}

TEST(CookieFile, ControlCharactersInAnyFieldDropTheCookie) {
  const BrowserCookie good{".site.test", "sid", "v", "/", true, std::nullopt};
  const std::string good_line = ".site.test\tTRUE\t/\tTRUE\t2147483647\tsid\tv\n";
  struct Case {
    const char *name;
    BrowserCookie cookie;
  } cases[] = {
      {"tab in the domain", {"a.test\tTRUE\t/\tTRUE\t0\tx\ty\nother.test", "n", "v", "/", false, {}}},
      {"line feed in the domain", {"a.test\nother.test", "n", "v", "/", false, {}}},
      {"carriage return in the domain", {"a.test\rother.test", "n", "v", "/", false, {}}},
      {"tab in the path", {"a.test", "n", "v", "/\tFALSE\t0\tx\ty\n", false, {}}},
      {"line feed in the path", {"a.test", "n", "v", "/\nevil.test\tFALSE\t/\tFALSE\t0\tx\ty", false, {}}},
      {"zero byte in the path", {"a.test", "n", "v", std::string("/a\0b", 4), false, {}}},
      {"carriage return in the name", {"a.test", "n\r", "v", "/", false, {}}},
      {"control character in the name", {"a.test", "n\x01", "v", "/", false, {}}},
      {"delete in the value", {"a.test", "n", "v\x7f", "/", false, {}}},
      {"escape in the domain", {"a.test\x1b", "n", "v", "/", false, {}}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(write_cookie_file({c.cookie, good}), "# Netscape HTTP Cookie File\n" + good_line) << c.name;
  // Text beyond ASCII stays.
  EXPECT_EQ(write_cookie_file({{"a.test", "n", "caf\xC3\xA9", "/\xC3\xA9", false, 0.0}}),
            "# Netscape HTTP Cookie File\na.test\tFALSE\t/\xC3\xA9\tFALSE\t0\tn\tcaf\xC3\xA9\n");
}

TEST(YtdlpErrorLine, Choice) {
  struct Case {
    const char *err, *line;
  } cases[] = {{"WARNING: x\nERROR: y\n", "y"},
               {"WARNING: x\n", "WARNING: x"},
               {"\n  \n", "unknown error"},
               {"ERROR:ERROR: [site] abc: Sign in to confirm your age\r\n",
                "[site] abc: Sign in to confirm your age"}};
  for (const auto &c : cases)
    EXPECT_EQ(ytdlp_error_line(c.err), c.line);
}

// A stand-in for the tool: its arguments go to a file, then it answers as the script says.
struct Stub {
  t::TempDir dir{"yorv-ytdlp"};
  fs::path path = dir.path / "yt-dlp";
  explicit Stub(const std::string &body) {
    t::write_file(path, "#!/bin/sh\necho \"$@\" >> '" + (dir.path / "args").string() + "'\n" + body);
    ::chmod(path.c_str(), 0755);
  }
  std::vector<std::string> runs() {
    std::vector<std::string> out;
    std::istringstream in(t::read_file(dir.path / "args"));
    for (std::string l; std::getline(in, l);)
      out.push_back(l);
    return out;
  }
};

TEST(GrabVideoPage, CookieRetryAndErrors) {
  const std::string page_json = R"({"title":"T","formats":[{"url":"https://cdn.test/v.mp4","ext":"mp4"}]})";
  // Fails without cookies, answers with them; the cookie file must exist during that run.
  Stub stub("case \"$*\" in *--cookies*) for a; do :; done; f=$(echo \"$*\" | sed 's/.*--cookies \\([^ "
            "]*\\).*/\\1/');"
            " test -f \"$f\" || exit 9; echo '" +
            page_json +
            "';; *) echo 'ERROR: [site] x: Sign in to confirm you'\"'\"'re not a bot' >&2; exit 1;; esac\n");
  VideoToolOptions o;
  o.ytdlp = stub.path;
  o.temp_dir = stub.dir.path;
  std::vector<BrowserCookie> cookies = {{".site.test", "sid", "v", "/", true, std::nullopt}};
  auto r = grab_video_page("https://site.test/v", cookies, o);
  ASSERT_TRUE(r) << message_chain(r.error());
  EXPECT_EQ(r->options.size(), 1u);
  auto runs = stub.runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], "--ignore-config -J --no-playlist --no-warnings --no-progress --socket-timeout 20 -- "
                     "https://site.test/v");
  EXPECT_NE(runs[1].find("--socket-timeout 20 --cookies "), std::string::npos);
  EXPECT_NE(runs[1].find(" -- https://site.test/v"), std::string::npos);
  for (const auto &e : fs::directory_iterator(stub.dir.path))
    EXPECT_EQ(e.path().filename().string().find("oxel-cookies-"), std::string::npos);

  // A cookie file that cannot be made: the error names it.
  o.temp_dir = stub.dir.path / "missing";
  const std::string err = grab_video_page("https://site.test/v", cookies, o).error().message;
  const std::string named = "could not write the cookie file " + (o.temp_dir / "oxel-cookies-").string();
  EXPECT_EQ(err.substr(0, named.size()), named) << err;
  EXPECT_TRUE(err.ends_with(".txt: No such file or directory")) << err;
  o.temp_dir = stub.dir.path;

  // Without cookies: one run, its error as it is.
  Stub once("echo 'ERROR: [site] x: Sign in to confirm you are not a bot' >&2; exit 1\n");
  o.ytdlp = once.path;
  EXPECT_EQ(grab_video_page("https://site.test/v", {}, o).error().message,
            "[site] x: Sign in to confirm you are not a bot");
  EXPECT_EQ(once.runs().size(), 1u);
  // No retry word: one run even with cookies.
  Stub unsupported("echo 'ERROR: Unsupported URL: https://site.test/v' >&2; exit 1\n");
  o.ytdlp = unsupported.path;
  EXPECT_EQ(grab_video_page("https://site.test/v", cookies, o).error().message,
            "Unsupported URL: https://site.test/v");
  EXPECT_EQ(unsupported.runs().size(), 1u);
  // HTML instead of JSON.
  Stub html("echo '<html></html>'\n");
  o.ytdlp = html.path;
  auto bad = grab_video_page("https://site.test/v", {}, o);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "yt-dlp returned something unexpected");
  // Only formats with DRM.
  Stub drm("echo '{\"formats\":[{\"url\":\"https://c/v\",\"has_drm\":true}]}'\n");
  o.ytdlp = drm.path;
  EXPECT_EQ(grab_video_page("https://site.test/v", {}, o).error().message,
            "no downloadable video was found on this page");
  Stub good("echo '" + page_json + "'\n");
  o.ytdlp = good.path;
  EXPECT_EQ(find_video_option("https://site.test/v", "1080p|MP4", o).error().message,
            "this quality is not offered any more");
  EXPECT_EQ(find_video_option("https://site.test/v", "Video|MP4+A", o)->video_url, "https://cdn.test/v.mp4");
  VideoToolOptions none;
  EXPECT_EQ(
      grab_video_page("https://site.test/v", {}, none).error().message,
      "yt-dlp is missing. Yorv Download gets it by itself in a minute (internet needed), then try again");
}

// Whether a process of that id is still there (a zombie counts as gone).
bool process_alive(pid_t pid) {
  const std::string stat = t::read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(GrabVideoPage, ToolRunsStopAtTheTimeLimit) {
  // The tool never ends, and leaves a child of its own; with cookies and a retry word in its output.
  Stub stub("pids=\"$(dirname \"$0\")/pids\"\necho $$ >> \"$pids\"\necho 'ERROR: Sign in' >&2\n"
            "sleep 600 &\necho $! >> \"$pids\"\nwait\n");
  VideoToolOptions o;
  o.ytdlp = stub.path;
  o.temp_dir = stub.dir.path;
  o.time_limit = std::chrono::milliseconds(2000);
  std::vector<BrowserCookie> cookies = {{".site.test", "sid", "v", "/", true, std::nullopt}};
  auto r = grab_video_page("https://site.test/v", cookies, o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "yt-dlp did not finish within 2 s and was stopped");
  // One run, not tried again with the cookies; the tool and its child are gone.
  EXPECT_EQ(stub.runs().size(), 1u);
  std::istringstream pids(t::read_file(stub.dir.path / "pids"));
  int count = 0;
  for (pid_t pid; pids >> pid; ++count)
    EXPECT_TRUE(t::wait_until([&] { return !process_alive(pid); })) << pid;
  EXPECT_EQ(count, 2);
}

TEST(ResolveReply, Forms) {
  VideoPageInfo info;
  info.title = "T\"";
  info.site = "S";
  VideoOption o;
  o.key = "k";
  o.video_url = "v";
  o.ext = "mp4";
  o.headers = {{"Referer", "r"}};
  info.options.push_back(o);
  EXPECT_EQ(resolve_reply(info),
            R"({"ok":true,"options":[{"audioTrack":null,"audioUrl":null,"ext":"mp4",)"
            R"("headers":[["Referer","r"]],"key":"k","label":"","quality":"","size":0,"sub":"",)"
            R"("videoUrl":"v"}],"site":"S","title":"T\""})");
  Error e = Error("c2").wrap("c1").wrap("top");
  EXPECT_EQ(resolve_reply(tl::unexpected(e)), R"({"error":"top: c1: c2","ok":false})");
}

TEST(PlaylistJson, Entries) {
  const json doc = json::parse(R"({"_type":"playlist","title":"List","entries":[
    {"id":"abc","title":"First","duration":61.5},
    {"url":"about:blank","webpage_url":"https://site.test/w2","title":"Second"},
    {"url":"https://site.test/w3","title":"[Private video]"},
    {"url":"https://site.test/w4","title":"[private video]"},
    {"url":"https://site.test/w5"},
    {"title":"no address"}]})");
  auto l = parse_playlist_json(doc);
  EXPECT_EQ(l.title, "List");
  EXPECT_EQ(l.videos, (std::vector<PlaylistVideo>{{"https://www.youtube.com/watch?v=abc", "First", 62},
                                                  {"https://site.test/w2", "Second", 0},
                                                  {"https://site.test/w4", "[private video]", 0},
                                                  {"https://site.test/w5", "video", 0}}));
  auto single =
      parse_playlist_json(json::parse(R"({"title":"One","webpage_url":"https://site.test/v","duration":3})"));
  EXPECT_EQ(single.videos, (std::vector<PlaylistVideo>{{"https://site.test/v", "One", 3}}));
  EXPECT_EQ(parse_playlist_json(json::parse(R"({"_type":"playlist"})")).title, "Playlist");
}

TEST(PlaylistListing, ToolRunAndErrors) {
  Stub stub("echo 'WARNING: x' >&2; echo 'ERROR: y' >&2; exit 1\n");
  VideoToolOptions o;
  o.ytdlp = stub.path;
  EXPECT_EQ(list_playlist_videos("https://site.test/list", o).error().message, "WARNING: x");
  EXPECT_EQ(stub.runs()[0],
            "--ignore-config -J --flat-playlist --yes-playlist --no-warnings --socket-timeout 20 -- "
            "https://site.test/list");
  Stub html("echo '<html>'\n");
  o.ytdlp = html.path;
  EXPECT_EQ(list_playlist_videos("https://site.test/list", o).error().message,
            "yt-dlp returned something unexpected");
}

// The real tool on pages served from 127.0.0.1, in a private network namespace: nothing else is reachable.
class RealYtdlp : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0) {
      skip_ = true;
      return;
    }
    t::run_tool({"/usr/sbin/ip", "link", "set", "lo", "up"});
    root_ = new t::TempDir("yorv-pages");
    const fs::path r = root_->path;
    ASSERT_TRUE(t::make_video_pages(r));
    t::write_file(r / "two.html",
                  "<html><head><title>Two clips</title></head><body>"
                  "<video controls><source src=\"/clip.mp4\" type=\"video/mp4\"></video>"
                  "<video controls><source src=\"/hls/master.m3u8\" type=\"application/x-mpegURL\">"
                  "</video></body></html>");
    nginx_ = new t::Nginx(r);
  }
  static void TearDownTestSuite() {
    delete nginx_;
    delete root_;
  }
  void SetUp() override {
    if (skip_)
      YORV_SKIP_WITHOUT_PRIVATE_NETWORK("needs root for a private network namespace");
    options_.ytdlp = find_tool_exe("yt-dlp", {});
    ASSERT_TRUE(options_.ytdlp);
  }
  static inline bool skip_ = false;
  static inline t::TempDir *root_ = nullptr;
  static inline t::Nginx *nginx_ = nullptr;
  VideoToolOptions options_;
};

TEST_F(RealYtdlp, PageWithAVideoSource) {
  auto info = grab_video_page(nginx_->url("/page.html"), {}, options_);
  ASSERT_TRUE(info) << message_chain(info.error());
  ASSERT_EQ(info->options.size(), 1u);
  const VideoOption &o = info->options[0];
  // Computed by hand: one format of unknown codecs and height gives one "+A" choice.
  EXPECT_EQ(o.key, "Video|MP4+A");
  EXPECT_EQ(o.label, "Video " + dot + " MP4");
  EXPECT_EQ(o.sub, "size unknown");
  EXPECT_EQ(o.quality, "Video");
  EXPECT_EQ(o.video_url, nginx_->url("/clip.mp4"));
  EXPECT_FALSE(o.audio_url);
  EXPECT_EQ(o.ext, "mp4");
  EXPECT_FALSE(o.audio_track);
  const json reply = json::parse(resolve_reply(info));
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["options"][0]["videoUrl"], nginx_->url("/clip.mp4"));
  EXPECT_TRUE(reply["options"][0]["audioUrl"].is_null());
}

TEST_F(RealYtdlp, PageWithAnHlsMasterPlaylist) {
  auto info = grab_video_page(nginx_->url("/hls.html"), {}, options_);
  ASSERT_TRUE(info) << message_chain(info.error());
  ASSERT_EQ(info->options.size(), 2u);
  EXPECT_EQ(info->options[0].key, "240p|MP4+A");
  EXPECT_EQ(info->options[0].label, "240p " + dot + " TS");
  EXPECT_EQ(info->options[0].ext, "ts");
  EXPECT_EQ(info->options[0].video_url, nginx_->url("/hls/v0.m3u8"));
  EXPECT_EQ(info->options[1].key, "120p|MP4+A");
  EXPECT_EQ(select_stream_formats(info->options, "best")->key, "240p|MP4+A");
}

TEST_F(RealYtdlp, PageWithSeveralVideosListsThem) {
  auto l = list_playlist_videos(nginx_->url("/two.html"), options_);
  ASSERT_TRUE(l) << message_chain(l.error());
  ASSERT_EQ(l->videos.size(), 2u);
  EXPECT_EQ(l->videos[0].url, nginx_->url("/clip.mp4"));
  // The tool gives the stream of the highest bandwidth as the entry's address.
  EXPECT_EQ(l->videos[1].url, nginx_->url("/hls/v0.m3u8"));
}

} // namespace
