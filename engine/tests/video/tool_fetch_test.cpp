#include "tool_fetch.h"

#include <future>
#include <random>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <gtest/gtest.h>
#include <re2/re2.h>

#include "media_tools.h"
#include "runtime.h"
#include "sha256.h"
#include "test_processes.h"
#include "test_support.h"
#include "tools.h"

using namespace yorv::engine;
namespace t = yorv::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The stamp file of an installed converter holds this name and the update time with a blank
// between them, so both values must match what publish_ffmpeg writes into the release record.
const std::string ffmpeg_build = "ffmpeg-n7.1-latest-linux64-gpl-7.1.tar.xz";
const std::string ffmpeg_updated = "2026-12-01T10:00:00Z";

// A stand-in tool: notes each start in "ran.log" two folders up (the data folder), prints `out` and ends
// with `code`. Padded past the 1023-byte floor.
std::string stub_tool(const std::string &out, int code, const std::string &tag = "new") {
  std::string s =
      "#!/bin/sh\n# " + tag + "\necho \"$(basename \"$0\") $*\" >> \"$(dirname \"$0\")/../ran.log\"\n";
  // The text is a printf format inside single quotes, so it must hold no single quote or percent
  // sign. The shell's printf turns a written `\n` into a line end.
  if (!out.empty())
    s += "printf '" + out + "'\n";
  // The padding stands after `exit`, in a comment, so the shell does not run it. Its 1100
  // characters alone lift the file over the floor.
  s += "exit " + std::to_string(code) + "\n#" + std::string(1100, '#') + "\n";
  return s;
}

// Goes through a file because sha256_file reads from a path. The folder is gone again when the
// function returns.
std::string sha_hex(const std::string &bytes) {
  t::TempDir d("yorv-sha");
  t::write_file(d.path / "f", bytes);
  return *sha256_file(d.path / "f");
}

// Moves both the access and the modification time of the file back by `age`. A negative age puts
// them in the future: -60s gives a time one minute ahead.
void set_age(const fs::path &p, std::chrono::seconds age) {
  const auto when = std::chrono::system_clock::now() - age;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = static_cast<time_t>(ns / 1000000000);
  ts[0].tv_nsec = ts[1].tv_nsec = static_cast<long>(ns % 1000000000);
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
}

// A test authority and a server certificate for the release hosts' names.
struct TestAuthority {
  fs::path ca, cert, key;
  explicit TestAuthority(const fs::path &dir)
      : ca(dir / "ca.pem"), cert(dir / "leaf.pem"), key(dir / "leaf.key") {
    const fs::path ca_key = dir / "ca.key", csr = dir / "leaf.csr", ext = dir / "leaf.ext";
    // The authority signs itself. Its certificate is the only one the test client is told to
    // trust, through `ca_file`.
    EXPECT_TRUE(
        t::run_tool({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                     "-subj", "/CN=Yorv test authority", "-keyout", ca_key.string(), "-out", ca.string()}));
    // The server's key and a signing request are made first; the authority turns the request into
    // a certificate below.
    EXPECT_TRUE(t::run_tool({"/usr/bin/openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj",
                             "/CN=web.test", "-keyout", key.string(), "-out", csr.string()}));
    // Host names are matched against this list, so a new test host must be added here as well as
    // in client().
    t::write_file(ext, "subjectAltName=DNS:web.test,DNS:api.test,DNS:files.test\n");
    EXPECT_TRUE(t::run_tool({"/usr/bin/openssl", "x509", "-req", "-in", csr.string(), "-CA", ca.string(),
                             "-CAkey", ca_key.string(), "-CAcreateserial", "-days", "2", "-out",
                             cert.string(), "-extfile", ext.string()}));
  }
};

// Gives each test its own server, folders and runtime. SetUp changes environment variables of the
// whole process and TearDown puts them back, so tests of this fixture must not run side by side in
// one process.
class ToolFetchTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A proxy named in the environment could otherwise take the requests that are meant for the
    // local server.
    t::unset_proxy_variables();
    // The old value is kept for TearDown. Temporary folders then land in tmp_, which is where
    // stage_left() looks for them.
    if (const char *old = std::getenv("TMPDIR"))
      old_tmp_ = old;
    ::setenv("TMPDIR", tmp_.path.c_str(), 1);
    // A search path without the system's yt-dlp and ffmpeg: no test here may start those (they would reach
    // out to the network); the stand-ins and the unpacking need only these.
    if (const char *old = std::getenv("PATH"))
      old_path_ = old;
    fs::create_directories(bin_.path);
    for (const char *tool : {"basename", "dirname", "xz", "cat"})
      fs::create_symlink(fs::path("/usr/bin") / tool, bin_.path / tool);
    ::setenv("PATH", bin_.path.c_str(), 1);
    // PATH is already narrowed here, so openssl and python3 are started by their full paths.
    authority_ = std::make_unique<TestAuthority>(certs_.path);
    server_ = std::make_unique<t::ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3",
                                 std::string(YORV_SOURCE_DIR) + "/tests/support/http_fault_server.py",
                                 "--root", site_.path.string(), "--tls-cert", authority_->cert.string(),
                                 "--tls-key", authority_->key.string()},
        true);
    // The server's first line of output is its port. atoi gives 0 for a line without a number, and
    // the check below then ends the set-up.
    port_ = std::atoi(server_->read_line().c_str());
    ASSERT_TRUE(port_ > 0 && t::wait_for_port(port_));
    fs::create_directories(data_.path);
  }

  // An unset TMPDIR is removed again rather than set to something, so later tests see the
  // environment they would have seen without this one.
  void TearDown() override {
    if (old_path_)
      ::setenv("PATH", old_path_->c_str(), 1);
    if (old_tmp_)
      ::setenv("TMPDIR", old_tmp_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

  std::string web(const std::string &path) const {
    return "https://web.test:" + std::to_string(port_) + path;
  }
  std::string api(const std::string &path) const {
    return "https://api.test:" + std::to_string(port_) + path;
  }

  SharedHttpClient client() const {
    HttpClientOptions o;
    o.ca_file = authority_->ca.string();
    o.connect_timeout = 2s;
    for (int port : {port_, extra_port_})
      for (const char *host : {"web.test", "api.test", "files.test"})
        if (port)
          o.connect_to.push_back(std::string(host) + ":" + std::to_string(port) +
                                 ":127.0.0.1:" + std::to_string(port));
    return *build_http_client(ProxyConfig{}, o);
  }

  // The sources of one release under `/<rel>/` on the test hosts.
  ToolSources sources(const std::string &rel, int port = 0) const {
    // Port 0 stands for the fixture's own server; the test of a silent server passes another port.
    const std::string p = ":" + std::to_string(port ? port : port_);
    ToolSources s;
    s.ytdlp_url = "https://web.test" + p + "/" + rel + "/yt-dlp/yt-dlp/releases/latest/download/yt-dlp";
    s.ytdlp_checksums_url =
        "https://web.test" + p + "/" + rel + "/yt-dlp/yt-dlp/releases/latest/download/SHA2-256SUMS";
    s.ffmpeg_release_url =
        "https://api.test" + p + "/" + rel + "/repos/builds/FFmpeg-Builds/releases/tags/latest";
    // The archive address in the release record must begin with this origin, or the converter's
    // download is refused.
    s.download_origin = "https://web.test" + p + "/";
    // The limits are short so that a server that stalls for ten seconds is given up on well before
    // it answers.
    s.timeouts.head = 2s;
    s.timeouts.chunk = 2s;
    s.small_file_limit = 3s;
    s.tool_run_limit = 30s;
    return s;
  }

  // A video downloader release: the file and the checksum file (with `sums` in place of the right one).
  void publish_ytdlp(const std::string &rel, const std::string &bytes, std::optional<std::string> sums = {}) {
    // The right checksum file lists another program first, so a reader that takes the first line
    // instead of looking for the name would fail.
    const fs::path d = site_.path / rel / "yt-dlp/yt-dlp/releases/latest/download";
    fs::create_directories(d);
    t::write_file(d / "yt-dlp", bytes);
    t::write_file(d / "SHA2-256SUMS",
                  sums ? *sums : sha_hex("other") + "  yt-dlp_linux\n" + sha_hex(bytes) + "  yt-dlp\n");
  }

  // A media converter release whose build holds `ffmpeg` in "<build>/bin"; `digest` replaces the right one.
  std::string publish_ffmpeg(const std::string &rel, const std::string &tool,
                             std::optional<std::string> digest = {}, const std::string &archive_query = "",
                             const std::string &tool_name = "ffmpeg") {
    // The archive and its checksum file go into the served folder, while the tree to be packed
    // stays in work_, outside the server's reach.
    const fs::path files = site_.path / rel / "dl";
    const fs::path build = work_.path / rel / "ffmpeg-n7.1-latest-linux64-gpl-7.1";
    fs::create_directories(build / "bin");
    fs::create_directories(build / "doc");
    // With another `tool_name` the archive is sound and matches its checksum but holds no ffmpeg.
    t::write_file(build / "bin" / tool_name, tool);
    // Bytes that do not compress, so that the archive is well past the download floor.
    std::mt19937 noise(7);
    std::string doc(4096, '\0');
    for (char &c : doc)
      c = static_cast<char>(noise());
    t::write_file(build / "doc/ffmpeg.html", doc);
    fs::create_directories(files);
    // tar starts `xz` for `-J` and finds it through the narrowed PATH. `-C` keeps the test folder
    // out of the archive, so its top entry is the build folder.
    EXPECT_TRUE(t::run_tool({"/bin/tar", "-cJf", (files / ffmpeg_build).string(), "-C",
                             (work_.path / rel).string(), "ffmpeg-n7.1-latest-linux64-gpl-7.1"}));
    const std::string real = *sha256_file(files / ffmpeg_build);
    // `digest` replaces just the published checksum. The archive stays as it is, and the returned
    // value is its real digest.
    t::write_file(files / "checksums.sha256", (digest ? *digest : real) + "  " + ffmpeg_build + "\n");
    const std::string base = web("/" + rel + "/dl/");
    // The record also offers an older build and a Windows build, so the right one has to be picked
    // by name. `archive_query` is added to the address but not to the name, which keeps the
    // checksum lookup working while the server is told to misbehave.
    const std::string json =
        R"({"tag_name":"latest","assets":[)"
        R"({"name":"ffmpeg-n6.1.2-latest-linux64-gpl-6.1.tar.xz","browser_download_url":")" +
        base +
        R"(old.tar.xz","updated_at":"2026-01-01T00:00:00Z"},)"
        R"({"name":"ffmpeg-n7.1-latest-win64-gpl-7.1.zip","browser_download_url":")" +
        base +
        R"(win.zip","updated_at":"x"},)"
        R"({"name":")" +
        ffmpeg_build + R"(","browser_download_url":")" + base + ffmpeg_build + archive_query +
        R"(","updated_at":")" + ffmpeg_updated +
        R"("},)"
        R"({"name":"checksums.sha256","browser_download_url":")" +
        base + R"(checksums.sha256","updated_at":"y"}]})";
    const fs::path rd = site_.path / rel / "repos/builds/FFmpeg-Builds/releases/tags";
    fs::create_directories(rd);
    t::write_file(rd / "latest", json);
    return real;
  }

  // Each pass gets a new client, built from the ports set at that moment. The pool belongs to
  // runtime_, and the pass holds only a pointer to it.
  ToolsPass pass(ToolSources s) {
    ToolsPass p;
    p.client = client();
    p.data_folder = data_.path;
    p.sources = std::move(s);
    p.blocking = &runtime_.pool();
    return p;
  }

  // Runs a coroutine on the runtime and blocks the test thread until it ends. The handler refers
  // to the local promise, which lives long enough because get() waits for it. An exception in the
  // task is thrown again here.
  template <class T> T run(asio::awaitable<T> task) {
    std::promise<T> p;
    auto f = p.get_future();
    asio::co_spawn(runtime_.new_strand(), std::move(task), [&p](std::exception_ptr e, T v) {
      if (e)
        p.set_exception(e);
      else
        p.set_value(std::move(v));
    });
    return f.get();
  }
  // The exception of a pass is dropped, so a test that uses this must look at files and at the log
  // to learn how the pass went.
  void run_pass(ToolSources s) {
    std::promise<void> p;
    auto f = p.get_future();
    asio::co_spawn(runtime_.new_strand(), update_tools(pass(std::move(s))),
                   [&p](std::exception_ptr) { p.set_value(); });
    f.get();
  }

  fs::path tools() const { return data_.path / "tools"; }
  std::string ran() const { return t::read_file(data_.path / "ran.log"); }
  // A stage folder is known by its prefix: rfind with position 0 matches only at the start of the
  // name.
  bool stage_left() const {
    for (const auto &e : fs::directory_iterator(tmp_.path))
      if (e.path().filename().string().rfind("oxel-ffmpeg-", 0) == 0)
        return true;
    return false;
  }
  // Sorted because a folder is listed in no fixed order, while the tests compare whole lists. A
  // missing tools folder gives an empty list.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    if (fs::exists(tools()))
      for (const auto &e : fs::directory_iterator(tools()))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Members are destroyed in reverse order, so server_ goes before the folders with its site and
  // certificates, and runtime_ goes last.
  Runtime runtime_;
  t::TempDir certs_{"yorv-tools-ca"}, site_{"yorv-tools-site"}, work_{"yorv-tools-work"},
      tmp_{"yorv-tools-tmp"};
  t::TempDir data_{"yorv-tools-data"};
  std::unique_ptr<TestAuthority> authority_;
  std::unique_ptr<t::ChildProcess> server_;
  int port_ = 0;
  std::optional<std::string> old_tmp_, old_path_;
  t::TempDir bin_{"yorv-tools-bin"};
  int extra_port_ = 0; // a second server's port under the same names
};

TEST_F(ToolFetchTest, GoodReleaseInstallsBothToolsThenTheNextPassUpdatesTheVideoDownloaderOnly) {
  const std::string ytdlp = stub_tool("Updated yt-dlp to stub\n", 0);
  publish_ytdlp("good", ytdlp);
  const std::string ffmpeg = stub_tool("ffmpeg version stub\n", 0, "ffmpeg");
  publish_ffmpeg("good", ffmpeg);
  run_pass(sources("good"));

  EXPECT_EQ(t::read_file(tools() / "yt-dlp"), ytdlp);
  EXPECT_EQ(t::read_file(tools() / "ffmpeg"), ffmpeg);
  struct stat st {};
  ASSERT_EQ(::stat((tools() / "yt-dlp").c_str(), &st), 0);
  // The download must come out executable, otherwise the self-update of the next pass could not
  // start it.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(t::read_file(tools() / "ffmpeg-version.txt"), ffmpeg_build + " " + ffmpeg_updated);
  EXPECT_EQ(t::read_file(data_.path / "ffmpeg-checked"), "ok");
  EXPECT_FALSE(fs::exists(data_.path / "yt-dlp-updated")); // a fresh download writes no marker
  EXPECT_EQ(ran(), "");                                    // nothing ran yet
  EXPECT_FALSE(stage_left());
  EXPECT_EQ(leftovers(), (std::vector<std::string>{"ffmpeg", "ffmpeg-version.txt", "yt-dlp"}));
  EXPECT_EQ(find_tool_exe("yt-dlp", tool_dirs(data_.path)), tools() / "yt-dlp");

  // The next pass: the copy has no marker, so its self-update runs; the converter's marker is fresh.
  fs::remove_all(site_.path / "good/repos");
  run_pass(sources("good"));
  // The release record was removed before this pass, so a new look at the converter's release
  // would find nothing. The log line is the program's name followed by its arguments.
  EXPECT_EQ(ran(), "yt-dlp -U\n");
  EXPECT_EQ(t::read_file(data_.path / "yt-dlp-updated"), "ok");
  EXPECT_EQ(t::read_file(tools() / "ffmpeg"), ffmpeg);

  // Both markers fresh: nothing runs, nothing is asked for.
  run_pass(sources("good"));
  // The log still has its one line from the pass before, so this pass added none.
  EXPECT_EQ(ran(), "yt-dlp -U\n");
}

// Two passes at once (the task's and the menu's) take turns: the first downloads, the second then finds the
// copy and runs its self-update once; the user's check waits for them.
TEST_F(ToolFetchTest, PassesAndTheUsersCheckTakeTurns) {
  const std::string ytdlp = stub_tool("Updated\\n", 0);
  publish_ytdlp("turns", ytdlp);
  publish_ffmpeg("turns", stub_tool("", 0, "ffmpeg"));
  ToolSources s = sources("turns");
  s.ytdlp_url += "?throttle=2000"; // about a second for the download
  std::vector<std::future<void>> passes;
  // Each promise is shared with its handler because the loop's own pointer is gone before the pass
  // ends.
  for (int i = 0; i < 2; ++i) {
    auto p = std::make_shared<std::promise<void>>();
    passes.push_back(p->get_future());
    asio::co_spawn(runtime_.new_strand(), update_tools(pass(s)), [p](std::exception_ptr) { p->set_value(); });
  }
  // The work file shows that the first pass is in the middle of its download. Starting the user's
  // check earlier could let it go first, with no tool installed yet.
  ASSERT_TRUE(t::wait_until([&] { return fs::exists(tools() / "yt-dlp.download"); }, 10000ms));
  auto user = std::async(std::launch::async, [&] { return update_video_downloader(tool_dirs(data_.path)); });
  for (auto &f : passes)
    f.get();
  auto r = user.get();
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(t::read_file(tools() / "yt-dlp"), ytdlp);
  // The user's check ran its tool after the download, not Debian's copy during it.
  EXPECT_EQ(ran(), "yt-dlp -U\nyt-dlp -U\n");
}

// Neither the task nor a pass keeps the runtime from shutting down: both end when the engine stops, the
// task in its wait and a pass in the middle of a transfer.
TEST_F(ToolFetchTest, TheTaskAndAPassEndWhenStopped) {
  publish_ytdlp("stopped", stub_tool("", 0));
  ToolSources s = sources("stopped");
  // The server holds its answer back for 20 seconds and the limits are raised to 60, both longer
  // than the 10 seconds allowed below. Only the cancel can therefore end the pass in time.
  s.ytdlp_checksums_url += "?stall_head=20";
  s.timeouts.head = 60s;
  s.small_file_limit = 60s;
  CancelToken stop;
  spawn_tools_task(runtime_, client(), data_.path, s, stop);
  start_tools_pass_now(runtime_, client(), data_.path, s, stop);
  ASSERT_TRUE(t::wait_until([&] { return fs::exists(tools()); }, 10000ms)); // the pass chose its folder
  // One is the task in its wait, the other the pass started by hand.
  EXPECT_EQ(runtime_.live_tasks(), 2u);
  stop.cancel();
  EXPECT_TRUE(t::wait_until([&] { return runtime_.live_tasks() == 0; }, 10000ms));
  EXPECT_FALSE(fs::exists(tools() / "yt-dlp"));
}

TEST_F(ToolFetchTest, AnInstalledBuildThatIsCurrentIsKeptAndOnlyTheMarkerIsWritten) {
  publish_ffmpeg("current", stub_tool("", 0, "released"));
  fs::create_directories(tools());
  const std::string mine = stub_tool("", 0, "mine");
  t::write_file(tools() / "ffmpeg", mine);
  t::write_file(tools() / "ffmpeg-version.txt", ffmpeg_build + " " + ffmpeg_updated + "\n");
  run(fetch_ffmpeg(pass(sources("current"))));
  EXPECT_EQ(t::read_file(tools() / "ffmpeg"), mine);
  EXPECT_EQ(t::read_file(data_.path / "ffmpeg-checked"), "ok");
}

// Every refused release leaves the installed tools as they were: nothing new in the tools folder, no work
// file, no stage folder, no marker, and no tool started.
TEST_F(ToolFetchTest, RefusedReleasesInstallNothingKeepTheOldToolAndRunNothing) {
  // A listener that never accepts: the connection opens, the TLS greeting never comes back.
  const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The address names port 0, so the system picks a free port, and getsockname reads it back.
  // listen() alone is enough for connections to open, as the kernel completes them without an
  // accept.
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(silent, 16), 0);
  socklen_t len = sizeof a;
  ::getsockname(silent, reinterpret_cast<sockaddr *>(&a), &len);
  const int silent_port = ntohs(a.sin_port);
  // Set before a client is built, so that the test names lead to the silent port as well.
  extra_port_ = silent_port;

  const std::string good = stub_tool("", 0);
  struct Case {
    std::string name;
    // Run inside the loop, after the data folder has been emptied, so a release is published only
    // when its case comes up.
    std::function<ToolSources()> set_up;
    std::string ytdlp_error, ffmpeg_error; // a part of each step's message
  };
  const std::vector<Case> cases = {
      {"checksum",
       [&] {
         // The checksum line names the right file, so the lookup succeeds and only the comparison
         // can refuse the download.
         publish_ytdlp("checksum", good, sha_hex("something else") + "  yt-dlp\n");
         publish_ffmpeg("checksum", good, sha_hex("something else"));
         return sources("checksum");
       },
       "does not match its published checksum", "does not match its published checksum"},
      {"no checksum published",
       [&] {
         // The digest is right but stands beside `yt-dlp_linux`. Names are compared whole, so it
         // must not be used for `yt-dlp`.
         publish_ytdlp("nosum", good, sha_hex(good) + "  yt-dlp_linux\n");
         publish_ffmpeg("nosum", good);
         t::write_file(site_.path / "nosum/dl/checksums.sha256", sha_hex(good) + "  other.tar.xz\n");
         return sources("nosum");
       },
       "publishes no checksum for yt-dlp", "publishes no checksum for " + ffmpeg_build},
      {"truncated with a length",
       [&] {
         publish_ytdlp("short", good);
         publish_ffmpeg("short", good, std::nullopt, "?short=1");
         auto s = sources("short");
         s.ytdlp_url += "?short=1";
         return s;
       },
       "", ""},
      {"truncated without a length",
       [&] {
         publish_ytdlp("cut", good);
         // Without a length the client cannot tell that the body was cut. Both cuts, at 1500 and
         // 1100 bytes, lie above the size floor, which leaves the checksum to find them.
         publish_ffmpeg("cut", good, std::nullopt, "?no_length=1&cut_at=1500");
         auto s = sources("cut");
         s.ytdlp_url += "?no_length=1&cut_at=1100";
         return s;
       },
       "does not match its published checksum", "does not match its published checksum"},
      {"server does not answer", [&] { return sources("none", silent_port); }, "", ""},
      {"server stalls before its answer",
       [&] {
         publish_ytdlp("stall", good);
         publish_ffmpeg("stall", good);
         auto s = sources("stall");
         // The stall is put on the small files asked for before the downloads themselves, and its
         // 10 seconds are longer than the limits set in sources().
         s.ytdlp_checksums_url += "?stall_head=10";
         s.ffmpeg_release_url += "?stall_head=10";
         return s;
       },
       "timed out", "timed out"},
      {"error pages",
       [&] {
         // Nothing is published under this name, so both steps meet a missing page.
         auto s = sources("missing");
         return s;
       },
       "HTTP 404", "HTTP 404"},
      {"plain HTTP addresses",
       [&] {
         publish_ytdlp("plain", good);
         publish_ffmpeg("plain", good);
         auto s = sources("plain");
         // The record still gives addresses on web.test, which no longer begin with the expected
         // origin. The video downloader takes the other road to refusal: its HTTPS address
         // redirects to plain HTTP.
         s.download_origin = "https://files.test:" + std::to_string(port_) + "/";
         s.ytdlp_url = "https://web.test:" + std::to_string(port_) +
                       "/redirect?to=http://127.0.0.1:" + std::to_string(port_) + "/plain/yt-dlp";
         return s;
       },
       "", "unexpected ffmpeg download address"},
      {"an archive without the tool",
       [&] {
         // No video downloader is published in this case, hence its 404. The archive is valid but
         // has `ffprobe` in the place of ffmpeg.
         publish_ffmpeg("notool", good, std::nullopt, "", "ffprobe");
         return sources("notool");
       },
       "HTTP 404", "ffmpeg was not found in the download"},
      {"a body under the floor",
       [&] {
         // One byte below the smallest accepted body of 1024. Its checksum is right, so the size
         // is the reason for the refusal. No converter is published here, which explains the 404
         // in the second text.
         const std::string small(1023, 'x');
         publish_ytdlp("small", small);
         return sources("small");
       },
       "was too small", "HTTP 404"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so that markers, tools and log lines of one case cannot decide the
    // next.
    fs::remove_all(data_.path);
    fs::create_directories(data_.path);
    ToolSources s = c.set_up();
    // The video downloader: nothing is installed.
    Status y = run(fetch_video_downloader(pass(s)));
    ASSERT_FALSE(y);
    EXPECT_NE(message_chain(y.error()).find(c.ytdlp_error), std::string::npos) << message_chain(y.error());
    EXPECT_FALSE(fs::exists(tools() / "yt-dlp"));
    // A work file may stay behind only when the transfer ended before its announced length; in the
    // other cases it must be gone.
    EXPECT_FALSE(fs::exists(tools() / "yt-dlp.download") && c.name != "truncated with a length");
    // The media converter: an older build is installed and stays.
    const std::string old = stub_tool("", 0, "old");
    t::write_file(tools() / "ffmpeg", old);
    ::chmod((tools() / "ffmpeg").c_str(), 0755);
    // The stamp names an older build than the published one. Were it current, the step would keep
    // the tool and succeed without reaching the fault under test.
    t::write_file(tools() / "ffmpeg-version.txt", "ffmpeg-n7.0-latest-linux64-gpl-7.0.tar.xz 2025");
    Status f = run(fetch_ffmpeg(pass(s)));
    ASSERT_FALSE(f);
    EXPECT_NE(message_chain(f.error()).find(c.ffmpeg_error), std::string::npos) << message_chain(f.error());
    EXPECT_EQ(t::read_file(tools() / "ffmpeg"), old);
    EXPECT_EQ(t::read_file(tools() / "ffmpeg-version.txt"), "ffmpeg-n7.0-latest-linux64-gpl-7.0.tar.xz 2025");
    // The new converter must not be left beside the old one under its working name.
    EXPECT_FALSE(fs::exists(tools() / "ffmpeg.new"));
    EXPECT_FALSE(fs::exists(data_.path / "ffmpeg-checked"));
    EXPECT_FALSE(stage_left());
    // The log would also name a new tool started for a trial run, so an empty log shows that no
    // refused file was executed.
    EXPECT_EQ(ran(), "");
  }
  ::close(silent);
}

TEST_F(ToolFetchTest, ABodyOfExactlyTheFloorIsInstalled) {
  // The text before the padding has 10 + 7 + 1 = 18 characters, so 1024 - 18 more give 1024, the
  // smallest size that is accepted.
  const std::string bytes = "#!/bin/sh\nexit 0\n#" + std::string(1024 - 18, '#');
  ASSERT_EQ(bytes.size(), 1024u);
  publish_ytdlp("floor", bytes);
  Status y = run(fetch_video_downloader(pass(sources("floor"))));
  ASSERT_TRUE(y) << message_chain(y.error());
  EXPECT_EQ(t::read_file(tools() / "yt-dlp"), bytes);
}

// A marker is fresh for 20 hours. The case at that edge uses two seconds less, because time goes
// on between setting the age and reading it. A marker from the future does not count as fresh, so
// a wrong clock cannot hold updates back.
TEST_F(ToolFetchTest, SelfUpdateRunsOnlyWhenTheMarkerIsNotFresh) {
  struct Case {
    std::string name;
    std::optional<std::chrono::seconds> age; // none: no marker
    bool runs;
  };
  const std::vector<Case> cases = {
      {"no marker", std::nullopt, true},      {"19 hours", 19h, false},
      {"exactly 20 hours", 20h - 2s, false},  {"21 hours", 21h, true},
      {"a second in the future", -60s, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data_.path);
    fs::create_directories(tools());
    t::write_file(tools() / "yt-dlp", stub_tool("", 0));
    ::chmod((tools() / "yt-dlp").c_str(), 0755);
    if (c.age) {
      t::write_file(data_.path / "yt-dlp-updated", "ok");
      set_age(data_.path / "yt-dlp-updated", *c.age);
    }
    // Nothing is published under `unused`, so success shows that an installed copy is not
    // downloaded again.
    Status y = run(fetch_video_downloader(pass(sources("unused"))));
    EXPECT_TRUE(y);
    EXPECT_EQ(ran(), c.runs ? "yt-dlp -U\n" : "");
  }
  // A failing self-update writes no marker.
  fs::remove_all(data_.path);
  fs::create_directories(tools());
  // The exit code of 1 makes the self-update fail, and its last line of output becomes the error
  // message. Without a marker the next pass tries again.
  t::write_file(tools() / "yt-dlp", stub_tool("ERROR: cannot update\n", 1));
  ::chmod((tools() / "yt-dlp").c_str(), 0755);
  Status y = run(fetch_video_downloader(pass(sources("unused"))));
  ASSERT_FALSE(y);
  EXPECT_EQ(y.error().message, "ERROR: cannot update");
  EXPECT_FALSE(fs::exists(data_.path / "yt-dlp-updated"));
}

TEST_F(ToolFetchTest, ThePassRemovesOldCopiesAndKeepsEverythingElse) {
  fs::create_directories(tools());
  for (const char *name : {"yt-dlp", "ffmpeg"})
    t::write_file(tools() / name, stub_tool("", 0));
  ::chmod((tools() / "yt-dlp").c_str(), 0755);
  for (const char *name : {"yt-dlp.old", "ffmpeg.old", "ffmpeg-version.txt", "notes.txt"})
    t::write_file(tools() / name, "x");
  // Both markers are fresh, so no update or download is due and the clean-up is all that the pass
  // has to do.
  t::write_file(data_.path / "yt-dlp-updated", "ok");
  t::write_file(data_.path / "ffmpeg-checked", "ok");
  run_pass(sources("unused"));
  EXPECT_EQ(leftovers(), (std::vector<std::string>{"ffmpeg", "ffmpeg-version.txt", "notes.txt", "yt-dlp"}));
  EXPECT_EQ(ran(), "");
}

TEST_F(ToolFetchTest, TheUsersCheckReportsTheLastLineOfTheSelfUpdate) {
  fs::create_directories(tools());
  struct Case {
    std::string out;
    int code;
    bool ok;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"Latest version: stub\\nyt-dlp is up to date (stub)\\n\\n", 0, true, "yt-dlp is up to date (stub)"},
      {"\\n  \\n", 0, true, "done"},
      {"ERROR: You installed yt-dlp from a package manager\\n", 1, false,
       "ERROR: You installed yt-dlp from a package manager"},
  };
  for (const auto &c : cases) {
    t::write_file(tools() / "yt-dlp", stub_tool(c.out, c.code));
    ::chmod((tools() / "yt-dlp").c_str(), 0755);
    auto r = update_video_downloader(tool_dirs(data_.path));
    ASSERT_EQ(r.has_value(), c.ok);
    EXPECT_EQ(r ? *r : r.error().message, c.message);
  }
  // The marker belongs to the passes. The user's check leaves none, so it does not put off the
  // next regular self-update.
  EXPECT_FALSE(fs::exists(data_.path / "yt-dlp-updated"));
}

// The error output is treated as coming after the normal output, so its last line wins: `a`, `b`
// and then `c` give `c`. If it holds only blanks, the normal output decides. Lines are trimmed,
// including a carriage return at the end.
TEST(ToolMessages, LastNonBlankLineOfOutputThenErrorOutput) {
  struct Case {
    std::string out, err, want;
  };
  const std::vector<Case> cases = {
      {"a\nb\n", "", "b"},         {"a\nb\n", "c\r\n\n", "c"}, {"", "", "done"},
      {" \n\t\n", "\r\n", "done"}, {"  x  \r\n", "", "x"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(tool_update_message(c.out, c.err), c.want) << c.out << "|" << c.err;
}

// A star before the name marks the binary form and is not part of the name. Digests are returned
// in small letters and must have 64 digits; the line for `short` has 63 and is skipped. `yt` is
// only the start of a listed name and finds nothing.
TEST(ToolChecksums, LinesOfBothFormsAreRead) {
  const std::string a(64, 'a'), b(64, 'B');
  const std::string sums =
      a + "  yt-dlp_linux\n" + b + " *yt-dlp\r\nnot a line\n" + a.substr(1) + "  short\n";
  EXPECT_EQ(checksum_for(sums, "yt-dlp_linux"), a);
  EXPECT_EQ(checksum_for(sums, "yt-dlp"), std::string(64, 'b'));
  EXPECT_EQ(checksum_for(sums, "short"), std::nullopt);
  EXPECT_EQ(checksum_for(sums, "yt"), std::nullopt);
}

TEST(ToolAssets, TheGreatestLinuxBuildElseTheMasterBuild) {
  auto asset = [](std::string n) { return GhAsset{std::move(n), "u", ""}; };
  struct Case {
    std::vector<std::string> names;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {{"ffmpeg-n7.1-latest-linux64-gpl-7.1.tar.xz", "ffmpeg-n6.1.2-latest-linux64-gpl-6.1.tar.xz"},
       "ffmpeg-n7.1-latest-linux64-gpl-7.1.tar.xz"},
      {{"ffmpeg-n6.1.2-latest-linux64-gpl-6.1.tar.xz", "ffmpeg-n7.1-latest-linux64-gpl-7.1.tar.xz"},
       "ffmpeg-n7.1-latest-linux64-gpl-7.1.tar.xz"},
      {{"ffmpeg-n7.1.0-latest-linux64-gpl-7.1.tar.xz", "ffmpeg-n7.1-latest-linux64-gpl-7.1.tar.xz"},
       "ffmpeg-n7.1.0-latest-linux64-gpl-7.1.tar.xz"},
      {{"ffmpeg-n7.1-latest-linux64-lgpl-7.1.tar.xz", "ffmpeg-n7.1-latest-linux64-gpl-shared-7.1.tar.xz",
        "ffmpeg-n7.1-latest-win64-gpl-7.1.zip", "ffmpeg-n7.1-latest-linuxarm64-gpl-7.1.tar.xz",
        "ffmpeg-master-latest-linux64-gpl.tar.xz"},
       "ffmpeg-master-latest-linux64-gpl.tar.xz"},
      {{"FFmpeg-master-latest-linux64-gpl.tar.xz"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto &c : cases) {
    std::vector<GhAsset> assets;
    for (const auto &n : c.names)
      assets.push_back(asset(n));
    auto got = ffmpeg_asset_regex(assets);
    EXPECT_EQ(got ? std::optional<std::string>(got->name) : std::nullopt, c.want);
  }
  // Equal versions: the later one.
  std::vector<GhAsset> same = {{"ffmpeg-n7.1-latest-linux64-gpl-7.1.tar.xz", "first", ""},
                               {"ffmpeg-n7.1-latest-linux64-gpl-7.1.tar.xz", "second", ""}};
  EXPECT_EQ(ffmpeg_asset_regex(same)->browser_download_url, "second");
  // The group takes digits and dots in any mix, so odd versions reach the number reader. An empty
  // piece counts as 0, which makes `7..1` into 7, 0, 1, and a piece too large for 64 bits counts
  // as 0 too.
  RE2 pattern(R"(^ffmpeg-n([0-9.]+)-latest-linux64-gpl-[0-9.]+\.tar\.xz$)");
  EXPECT_EQ(match_ffmpeg_asset_name(pattern, asset("ffmpeg-n7..1-latest-linux64-gpl-7.tar.xz")),
            (std::vector<uint64_t>{7, 0, 1}));
  EXPECT_EQ(match_ffmpeg_asset_name(pattern, asset("ffmpeg-n7.1.-latest-linux64-gpl-7.tar.xz")),
            (std::vector<uint64_t>{7, 1, 0}));
  EXPECT_EQ(
      match_ffmpeg_asset_name(pattern, asset("ffmpeg-n99999999999999999999.1-latest-linux64-gpl-7.tar.xz")),
      (std::vector<uint64_t>{0, 1}));
}

// An empty list of assets is a valid record, while a record without the field is an error. A
// missing `updated_at` is allowed and reads as an empty text.
TEST(ToolReleaseRecord, AssetsAreRequired) {
  EXPECT_TRUE(read_release_assets(R"({"assets":[]})"));
  auto missing = read_release_assets(R"({"tag_name":"x"})");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("missing field `assets`"), std::string::npos);
  EXPECT_FALSE(read_release_assets("<html>rate limited</html>"));
  auto one = read_release_assets(R"({"assets":[{"name":"a","browser_download_url":"b"}]} )");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->at(0).updated_at, "");
}

TEST(ToolFolders, FindingInstallingAndReplacing) {
  t::TempDir d("yorv-tool-dirs");
  const auto dirs = tool_dirs(d.path);
  ASSERT_EQ(dirs, std::vector<fs::path>{d.path / "tools"});
  // A data folder that is not an absolute path gives no tool folders at all.
  EXPECT_EQ(tool_dirs("relative"), std::vector<fs::path>{});
  EXPECT_EQ(find_in_tool_dirs("yt-dlp", dirs), std::nullopt);
  // Asking for the install folder creates it. The trial file that shows whether it can be written
  // to is removed again, as the check below confirms.
  EXPECT_EQ(tools_install_dir("yt-dlp", dirs), d.path / "tools");
  EXPECT_TRUE(fs::is_directory(d.path / "tools"));
  EXPECT_FALSE(fs::exists(d.path / "tools/.oxel-write-test"));
  EXPECT_TRUE(dir_is_writable(d.path / "tools"));
  EXPECT_FALSE(dir_is_writable(d.path / "absent"));
  // The old copy goes first; the new file takes the name in one step.
  t::write_file(d.path / "tools/yt-dlp", "old");
  t::write_file(d.path / "tools/yt-dlp.old", "older");
  t::write_file(d.path / "tools/new", "new");
  // An `.old` copy from an earlier replacement is already there. It must not block the new one,
  // and none may be left afterwards.
  ASSERT_TRUE(replace_file(d.path / "tools/new", d.path / "tools/yt-dlp"));
  EXPECT_EQ(t::read_file(d.path / "tools/yt-dlp"), "new");
  EXPECT_FALSE(fs::exists(d.path / "tools/yt-dlp.old"));
  EXPECT_FALSE(fs::exists(d.path / "tools/new"));
  EXPECT_EQ(find_in_tool_dirs("yt-dlp", dirs), d.path / "tools/yt-dlp");
  EXPECT_FALSE(replace_file(d.path / "tools/absent", d.path / "tools/yt-dlp"));
  // A subfolder is searched before later entries; letters compared without case; links not followed.
  fs::create_directories(d.path / "tree/a/bin");
  t::write_file(d.path / "tree/a/bin/FFMPEG", "x");
  fs::create_directories(d.path / "elsewhere");
  t::write_file(d.path / "elsewhere/ffmpeg", "x");
  fs::create_directory_symlink(d.path / "elsewhere", d.path / "tree/link");
  // The name on disk is in capitals, and the returned path keeps the spelling found there.
  EXPECT_EQ(find_file_recursive(d.path / "tree", "ffmpeg"), d.path / "tree/a/bin/FFMPEG");
  fs::remove_all(d.path / "tree/a");
  // The only ffmpeg left is behind the linked folder, which the search does not enter. A folder
  // that does not exist gives the same empty answer instead of an exception.
  EXPECT_EQ(find_file_recursive(d.path / "tree", "ffmpeg"), std::nullopt);
  EXPECT_EQ(find_file_recursive(d.path / "nothing", "ffmpeg"), std::nullopt);
}

} // namespace
