/*
 * Checks how separate video and audio files are joined by running ffmpeg. The pure parts, the
 * container choice and the argument list, are compared as values. One test runs the real converter
 * and compares the result with its source; the others put a shell script in its place to bring
 * about failures, a hang and a cancel.
 */
#include "media_join.h"

#include <csignal>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "media_tools.h"
#include "test_support.h"
#include "tools.h"

using namespace yorv::engine;
namespace t = yorv::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Only the text after the last dot counts, in either case, so `b.tar.webm` is webm. A name whose
// only dot comes first has no extension, and whatever is not recognised becomes matroska.
TEST(ContainerForName, Extensions) {
  struct Case {
    const char *name, *container;
  } cases[] = {{"a.mp4", "mp4"},      {"a.MOV", "mp4"},      {"a.m4a", "mp4"},      {"x.m4v", "mp4"},
               {"a.webm", "webm"},    {"a.mkv", "matroska"}, {"a.avi", "matroska"}, {"noext", "matroska"},
               {".webm", "matroska"}, {"a.", "matroska"},    {"b.tar.webm", "webm"}};
  for (const auto &c : cases)
    EXPECT_EQ(container_for_name(c.name), c.container) << c.name;
}

// The container follows the fourth argument, the final name, and not the output path `o`. `-c
// copy` takes the streams over without encoding them again, and the maps pick the first video of
// one input and the first audio of the other.
TEST(JoinArguments, FaststartOnlyForMp4) {
  auto mp4 = join_arguments("v", "a", "o", "x.mov");
  EXPECT_EQ(mp4, (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-y", "-i", "v", "-i", "a",
                                           "-map", "0:v:0", "-map", "1:a:0", "-c", "copy", "-movflags",
                                           "+faststart", "-f", "mp4", "o"}));
  auto webm = join_arguments("v", "a", "o", "x.webm");
  EXPECT_EQ(std::find(webm.begin(), webm.end(), "-movflags"), webm.end());
  EXPECT_EQ(webm[webm.size() - 2], "webm");
}

// The script has the fixed name `ffmpeg`, so a second call for the same folder replaces the first
// one.
fs::path stub(const fs::path &dir, const std::string &body) {
  fs::path p = dir / "ffmpeg";
  t::write_file(p, "#!/bin/sh\n" + body);
  ::chmod(p.c_str(), 0755);
  return p;
}

TEST(MuxWithFfmpeg, JoinsSeparateVideoAndAudio) {
  t::TempDir dir("yorv-join");
  t::make_source(dir.path / "src.mp4", 4);
  ASSERT_TRUE(t::run_tool({"/usr/bin/ffmpeg", "-loglevel", "error", "-i", (dir.path / "src.mp4").string(),
                           "-an", "-c", "copy", (dir.path / "v.mp4").string()}));
  ASSERT_TRUE(t::run_tool({"/usr/bin/ffmpeg", "-loglevel", "error", "-i", (dir.path / "src.mp4").string(),
                           "-vn", "-c", "copy", (dir.path / "a.m4a").string()}));
  JoinOptions o;
  o.ffmpeg = find_tool_exe("ffmpeg", {});
  ASSERT_TRUE(o.ffmpeg);
  // The suffix tells ffmpeg nothing about the format; that has to come from `clip.mp4` through the
  // `-f` argument.
  const fs::path out = dir.path / "out.tvpart";
  Status st = mux_with_ffmpeg(dir.path / "v.mp4", dir.path / "a.m4a", out, "clip.mp4", o);
  ASSERT_TRUE(st) << message_chain(st.error());
  EXPECT_EQ(t::probe_streams(out), "video,audio");
  EXPECT_NEAR(t::probe_duration(out), t::probe_duration(dir.path / "src.mp4"), 0.1);
  for (const char *kind : {"v", "a"})
    EXPECT_EQ(t::decoded_frames(out.string(), kind),
              t::decoded_frames((dir.path / "src.mp4").string(), kind));
  const std::string bytes = t::read_file(out);
  EXPECT_LT(bytes.find("moov"), bytes.find("mdat")); // faststart
}

// The message takes the last line of the error output that is not blank: `first` and the two blank
// lines are passed over. A converter that prints nothing gives `unknown error`.
TEST(MuxWithFfmpeg, Failures) {
  t::TempDir dir("yorv-join");
  struct Case {
    const char *script;
    std::string message;
  } cases[] = {
      {"echo first >&2\necho 'Invalid data found' >&2\necho >&2\necho '  ' >&2\nexit 1\n",
       "ffmpeg could not merge video and audio: Invalid data found"},
      {"exit 3\n", "ffmpeg could not merge video and audio: unknown error"},
  };
  for (const auto &c : cases) {
    JoinOptions o;
    o.ffmpeg = stub(dir.path, c.script);
    Status st = mux_with_ffmpeg(dir.path / "v", dir.path / "a", dir.path / "o", "x.mkv", o);
    ASSERT_FALSE(st);
    EXPECT_EQ(message_chain(st.error()), c.message);
  }
  JoinOptions missing;
  EXPECT_EQ(
      mux_with_ffmpeg("v", "a", "o", "x.mp4", missing).error().message,
      "ffmpeg is missing. Yorv Download gets it by itself in a few minutes (internet needed) - then press "
      "Resume to join video and audio");
}

TEST(MuxWithFfmpeg, HangingConverterIsStoppedAndItsOutputRemoved) {
  t::TempDir dir("yorv-join");
  JoinOptions o;
  // The loop leaves the last argument, the output path, in `out`, so a partial file exists before
  // the hang. `exec` turns the shell itself into the sleep, leaving one process to stop.
  o.ffmpeg = stub(dir.path, "for a; do out=\"$a\"; done\necho partial > \"$out\"\nexec sleep 60\n");
  o.limit = 300ms;
  const fs::path out = dir.path / "o.mkv";
  Status st = mux_with_ffmpeg(dir.path / "v", dir.path / "a", out, "x.mkv", o);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message.find("ffmpeg did not finish within"), std::string::npos);
  EXPECT_FALSE(fs::exists(out));
}

// The process name in the stat line may hold blanks and brackets, so the state is looked for after
// the last `)`: in `12 (sleep) Z 1` it stands two characters on. A zombie counts as ended because
// it only waits to be reaped.
bool gone_or_zombie(pid_t pid) {
  const std::string stat = t::read_file("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty())
    return true;
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

TEST(MuxWithFfmpeg, CancelEndsTheConverterAndItsChildren) {
  t::TempDir dir("yorv-join");
  JoinOptions o;
  const fs::path pidfile = dir.path / "child.pid";
  // The script starts a child, notes its process number and waits. Ending just the shell would
  // leave that child running, which the last check would show.
  o.ffmpeg = stub(dir.path, "sleep 60 &\necho $! > '" + pidfile.string() + "'\nwait\n");
  std::atomic<bool> cancel{false};
  o.cancel = &cancel;
  Status st;
  std::thread join([&] { st = mux_with_ffmpeg(dir.path / "v", dir.path / "a", dir.path / "o", "x.mkv", o); });
  ASSERT_TRUE(t::wait_until([&] { return !t::read_file(pidfile).empty(); }, 10s));
  const pid_t child = std::stoi(t::read_file(pidfile));
  cancel = true;
  join.join();
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().cancelled());
  EXPECT_TRUE(t::wait_until([&] { return gone_or_zombie(child); }, 5s));
}

} // namespace
