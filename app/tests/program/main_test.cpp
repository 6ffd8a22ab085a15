// The whole program, started as a user would start it, inside a private network namespace with a
// temporary home: a second copy hands over and ends, a lone copy starts normally, "--background"
// keeps the window hidden while the tray holds the program.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "crypto_dpapi.h"
#include "private_network.h"
#include "small_disk.h"
#include "store.h"
#include "test_processes.h"
#include "x_display.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace eng = yorv::engine;

namespace {

constexpr const char *kInner = "YORV_MAIN_TEST_INNER";

const std::string program = std::string(YORV_BINARY_DIR) + "/app/OxelDownload";

std::string read_file(const fs::path &p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// How long a step that is expected to happen may take on a busy machine; reached only when it fails.
constexpr auto kLong = 60s;

bool wait_for(const std::function<bool()> &cond, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (cond())
      return true;
    std::this_thread::sleep_for(50ms);
  }
  return cond();
}

// A temporary home with the XDG folders, and the environment a started program gets.
class Home {
public:
  Home() {
    char tmpl[] = "/tmp/yorv-main-test-XXXXXX";
    root = ::mkdtemp(tmpl);
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);
    env = {{"HOME", (root / "home").string()},
           {"XDG_CONFIG_HOME", (root / "config").string()},
           {"XDG_DATA_HOME", (root / "data").string()},
           {"XDG_CACHE_HOME", (root / "cache").string()},
           {"XDG_RUNTIME_DIR", (root / "runtime").string()},
           {"QT_QPA_PLATFORM", "offscreen"},
           {"PATH", "/usr/bin:/bin"}};
  }
  ~Home() { fs::remove_all(root); }

  fs::path data_folder() const { return root / "data" / "Oxel" / "OxelDownload" / "data"; }
  std::string downloads() const { return read_file(data_folder() / "downloads.json"); }
  // Addresses handed over go straight into the list, without the new-download dialog.
  void hand_overs_to_the_list() const {
    fs::create_directories(data_folder());
    std::ofstream(data_folder() / "settings.json") << "{\"show_start_dialog\": false}";
  }

  fs::path root;
  std::map<std::string, std::string> env;
};

struct Child {
  pid_t pid = -1;
  fs::path log;

  Child() = default;
  Child(const Child &) = delete;
  Child(Child &&o) noexcept : pid(std::exchange(o.pid, -1)), log(std::move(o.log)) {}
  Child &operator=(Child &&o) noexcept {
    std::swap(pid, o.pid);
    std::swap(log, o.log);
    return *this;
  }
  // A child left behind by a failed check is never left running.
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // Exit status, or -1 when it did not end within the limit. A child never started or already reaped
  // has none: waitpid(-1) would reap another child of the test and take its status.
  int wait(std::chrono::milliseconds limit) {
    if (pid <= 0)
      return -1;
    int status = 0;
    const bool ended = wait_for([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
    if (!ended)
      return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // A child found ended is reaped and forgotten, so that no later signal can reach a reused pid.
  bool running() {
    if (pid <= 0)
      return false;
    if (::waitpid(pid, nullptr, WNOHANG) == 0)
      return true;
    pid = -1;
    return false;
  }
  void stop() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      if (wait(30s) < 0) {
        ::kill(pid, SIGKILL);
        wait(30s);
      }
    }
  }
};

Child spawn(const std::vector<std::string> &args, const std::map<std::string, std::string> &env,
            const fs::path &log, const fs::path &cwd = {}) {
  std::vector<std::string> env_text;
  for (const auto &[k, v] : env)
    env_text.push_back(k + "=" + v);
  std::vector<char *> argv, envp;
  for (const auto &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto &e : env_text)
    envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  if (!cwd.empty())
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  Child c;
  c.log = log;
  posix_spawn(&c.pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return c;
}

// True when the local API on the default port answers "/ping".
bool api_answers(std::uint16_t port = 9614) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = false;
  if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
    const std::string req = "GET /ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                            "\r\nX-Tovimar: 1\r\nConnection: close\r\n\r\n";
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    char buf[512];
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) == 1) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      ok = n > 12 && std::string(buf, static_cast<std::size_t>(n)).starts_with("HTTP/1.1 200");
    }
  }
  ::close(fd);
  return ok;
}

// Only inside the namespace that the RunInPrivateNetwork cases make.
#define SKIP_UNLESS_INNER()                                                                                  \
  if (!std::getenv(kInner))                                                                                  \
  GTEST_SKIP() << "runs inside its own network namespace"

TEST(InnerMainProgram, SecondCopyForwardsAndEnds) {
  SKIP_UNLESS_INNER();
  Home home;
  home.hand_overs_to_the_list();
  Child first = spawn({program}, home.env, home.root / "first.log");
  ASSERT_TRUE(wait_for([] { return api_answers(); }, kLong)) << read_file(first.log);

  // A second copy with an address hands it over and ends quietly.
  const auto t0 = std::chrono::steady_clock::now();
  Child second =
      spawn({program, "  \"https://files.example/Report.PDF\" "}, home.env, home.root / "second.log");
  EXPECT_EQ(second.wait(kLong), 0) << read_file(second.log);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  EXPECT_TRUE(wait_for(
      [&] { return home.downloads().find("https://files.example/Report.PDF") != std::string::npos; }, kLong))
      << home.downloads();

  // A magnet link, and a start without an item (the running copy brings its window forward).
  Child third = spawn({program, "MAGNET:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"}, home.env,
                      home.root / "third.log");
  EXPECT_EQ(third.wait(kLong), 0);
  Child fourth = spawn({program, "--background"}, home.env, home.root / "fourth.log");
  EXPECT_EQ(fourth.wait(kLong), 0);
  EXPECT_TRUE(wait_for(
      [&] { return home.downloads().find("MAGNET:?xt=urn:btih:0123456789") != std::string::npos; }, kLong));
  EXPECT_TRUE(first.running());

  // The first start registered the autostart entry and remembered it.
  const std::string entry = read_file(home.root / "config" / "autostart" / "OxelDownload.desktop");
  EXPECT_NE(entry.find("Exec=\"" + program + "\" --background\n"), std::string::npos) << entry;
  first.stop();
  EXPECT_NE(read_file(home.data_folder() / "settings.json").find("\"autostart_set\": true"),
            std::string::npos);
  EXPECT_NE(home.downloads().find("Report.PDF"), std::string::npos);
}

TEST(InnerMainProgram, LoneCopyStartsNormally) {
  SKIP_UNLESS_INNER();
  Home home;
  // Started with an address and nobody to hand it to: it becomes the running copy itself.
  Child lone = spawn({program, "https://files.example/alone.iso"}, home.env, home.root / "lone.log");
  ASSERT_TRUE(wait_for([] { return api_answers(); }, kLong)) << read_file(lone.log);
  EXPECT_TRUE(lone.running());
  EXPECT_TRUE(wait_for(
      [&] { return home.downloads().find("https://files.example/alone.iso") != std::string::npos; }, kLong));
  // A lock left by a copy that ended is no obstacle: the lock goes with its process.
  lone.stop();
  Child again = spawn({program}, home.env, home.root / "again.log");
  EXPECT_TRUE(wait_for([] { return api_answers(); }, kLong)) << read_file(again.log);
  again.stop();
}

// A server that takes connections and never answers: a download from it holds its place in the queue.
struct SilentServer {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int port = 0;
  SilentServer() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd, 64) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
      port = ntohs(a.sin_port);
  }
  ~SilentServer() { ::close(fd); }
};

// A link that the local API says it added is on the list on disk by then: a kill right after the answer
// finds it listed at the next start, with every link added before it. The links wait behind one that holds
// the only place, so that no run of theirs saves the list: only the answer's save does.
TEST(InnerMainProgram, ApiAddIsSavedBeforeItsAnswer) {
  SKIP_UNLESS_INNER();
  Home home;
  fs::create_directories(home.data_folder());
  std::ofstream(home.data_folder() / "settings.json") << "{\"show_start_dialog\": false, \"max_active\": 1}";
  SilentServer silent;
  ASSERT_GT(silent.port, 0);
  std::vector<std::string> added;
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Child c = spawn({program}, home.env, home.root / ("run" + std::to_string(run) + ".log"));
    ASSERT_TRUE(wait_for([] { return api_answers(); }, kLong)) << read_file(c.log);
    const std::string held =
        "http://127.0.0.1:" + std::to_string(silent.port) + "/held-" + std::to_string(run) + ".bin";
    ASSERT_TRUE(yorv::test::post_to_api_add(9614, "{\"url\":\"" + held + "\"}").starts_with("HTTP/1.1 200"));
    for (int k = 1; k <= 2; ++k) {
      added.push_back("https://files.example/answered-" + std::to_string(run) + "-" + std::to_string(k) +
                      ".zip");
      const std::string reply = yorv::test::post_to_api_add(9614, "{\"url\":\"" + added.back() + "\"}");
      ASSERT_TRUE(reply.starts_with("HTTP/1.1 200")) << reply;
    }
    ::kill(c.pid, SIGKILL);
    ASSERT_GE(c.wait(kLong), 0);
    auto list = eng::load_download_list(home.data_folder() / "downloads.json");
    ASSERT_TRUE(list) << home.downloads();
    for (const auto &url : added)
      EXPECT_TRUE(std::any_of(list->begin(), list->end(), [&](const auto &r) { return r.url == url; }))
          << url << " was answered as added and then lost";
  }
}

// An add whose list the full disk refuses is answered as not added, and nothing of it stays: not in the
// list once the disk has room, and no file of it.
TEST(InnerMainProgram, ApiAddOnAFullDiskIsRefused) {
  SKIP_UNLESS_INNER();
  Home home;
  fs::create_directories(home.data_folder());
  ASSERT_EQ(::mount("tmpfs", home.data_folder().c_str(), "tmpfs", 0, "size=256k,mode=0700"), 0);
  std::ofstream(home.data_folder() / "settings.json")
      << "{\"show_start_dialog\": false, \"download_dir\": \"" + (home.root / "downloads").string() +
             "\", \"category_folders\": false}";
  SilentServer silent;
  ASSERT_GT(silent.port, 0);
  Child c = spawn({program}, home.env, home.root / "full.log");
  ASSERT_TRUE(wait_for([] { return api_answers(); }, kLong)) << read_file(c.log);
  yorv::test::fill_disk(home.data_folder() / "filler");
  const std::string url = "http://127.0.0.1:" + std::to_string(silent.port) + "/refused.bin";
  const std::string reply = yorv::test::post_to_api_add(9614, "{\"url\":\"" + url + "\"}");
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 500")) << reply;
  EXPECT_NE(reply.find(R"({"error":"the download list could not be saved"})"), std::string::npos) << reply;
  fs::remove(home.data_folder() / "filler");
  c.stop();
  EXPECT_EQ(home.downloads().find(url), std::string::npos) << home.downloads();
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home.root / "downloads", ec);
       !ec && it != fs::recursive_directory_iterator(); ++it)
    EXPECT_TRUE(it->is_directory()) << "left behind: " << it->path();
  ::umount(home.data_folder().c_str());
}

// An item on the command line reaches the list the same way whether this copy runs or hands it over:
// a relative .torrent path as its absolute path, an address without the blanks and quotes around it.
TEST(InnerMainProgram, CommandLineItemTakenAlikeByBothCopies) {
  SKIP_UNLESS_INNER();
  struct Case {
    const char *name;
    bool second_copy;
    std::string argument;
    std::string listed; // as it stands in the saved list
  };
  Home home;
  fs::create_directories(home.root / "files");
  fs::create_directories(home.root / "elsewhere");
  for (const char *name : {"Own.torrent", "Handed.torrent"})
    std::ofstream(home.root / "files" / name) << "d4:infod4:name1:xee";
  const Case cases[] = {
      {"own relative .torrent", false, "Own.torrent",
       "\"" + (home.root / "files" / "Own.torrent").string() + "\""},
      {"own quoted address", false, " \"https://files.example/Quoted.bin\" ",
       "\"https://files.example/Quoted.bin\""},
      {"handed-over relative .torrent", true, "../files/Handed.torrent",
       "\"" + (home.root / "files" / "Handed.torrent").string() + "\""},
      {"handed-over quoted address", true, " \"https://files.example/Handed.bin\" ",
       "\"https://files.example/Handed.bin\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.second_copy) {
      Child own = spawn({program, c.argument}, home.env, home.root / "own.log", home.root / "files");
      ASSERT_TRUE(wait_for([] { return api_answers(); }, kLong)) << read_file(own.log);
      EXPECT_TRUE(wait_for([&] { return home.downloads().find(c.listed) != std::string::npos; }, kLong))
          << home.downloads();
      own.stop();
      continue;
    }
    Child first = spawn({program}, home.env, home.root / "first.log");
    ASSERT_TRUE(wait_for([] { return api_answers(); }, kLong)) << read_file(first.log);
    Child second = spawn({program, c.argument}, home.env, home.root / "second.log", home.root / "elsewhere");
    EXPECT_EQ(second.wait(kLong), 0) << read_file(second.log);
    EXPECT_TRUE(wait_for([&] { return home.downloads().find(c.listed) != std::string::npos; }, kLong))
        << home.downloads();
    first.stop();
  }
}

// Many idle local connections never keep "/ping" waiting, also under an open-file limit the program
// cannot raise; a limit it can raise is raised.
TEST(InnerMainProgram, IdleConnectionsDoNotStopTheApi) {
  SKIP_UNLESS_INNER();
  rlimit own{};
  ::getrlimit(RLIMIT_NOFILE, &own);
  own.rlim_cur = own.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &own);
  if (own.rlim_cur < 2048)
    GTEST_SKIP() << "the test itself needs more than 1,100 descriptors";
  struct Case {
    const char *name;
    std::string limit; // soft:hard
    std::string soft_after;
  } cases[] = {{"fixed at 1024", "1024:1024", "1024"}, {"raisable from 1024", "1024:2048", "2048"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    Child first =
        spawn({"/usr/bin/prlimit", "--nofile=" + c.limit, program}, home.env, home.root / "first.log");
    ASSERT_TRUE(wait_for([] { return api_answers(); }, kLong)) << read_file(first.log);
    const std::string limits = read_file("/proc/" + std::to_string(first.pid) + "/limits");
    const auto row = limits.find("Max open files");
    ASSERT_NE(row, std::string::npos) << limits;
    std::istringstream fields(limits.substr(row + std::string("Max open files").size()));
    std::string soft;
    fields >> soft;
    EXPECT_EQ(soft, c.soft_after) << limits;
    std::vector<int> idle;
    for (int i = 0; i < 1100; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(9614);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0) << i;
      idle.push_back(fd);
    }
    // Well before the 10 s after which an idle connection is dropped anyway.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_for([] { return api_answers(); }, 4s));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 8s);
    for (int fd : idle)
      ::close(fd);
    EXPECT_TRUE(first.running()) << read_file(first.log);
    first.stop();
  }
}

// A running copy that is stopped keeps a second copy's request unanswered: the second copy says so
// and does not claim the item lost, and the item arrives once the running copy goes on.
TEST(InnerMainProgram, SecondCopyOfAStoppedCopySaysWhatHappened) {
  SKIP_UNLESS_INNER();
  struct Case {
    const char *name;
    std::optional<std::string> item;
    std::string message;
  } cases[] = {
      {"with an item", "https://files.example/late.zip",
       "Yorv Download is already running but did not answer in time. The item was passed to it and may still "
       "be added.\n"},
      {"without an item", std::nullopt, "Yorv Download is already running but did not answer in time.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    Child first = spawn({program}, home.env, home.root / "first.log");
    ASSERT_TRUE(wait_for([] { return api_answers(); }, kLong)) << read_file(first.log);
    ASSERT_EQ(::kill(first.pid, SIGSTOP), 0);
    // Without a display the second copy writes its message to the error stream.
    auto env = home.env;
    env.erase("QT_QPA_PLATFORM");
    std::vector<std::string> args = {program};
    if (c.item)
      args.push_back(*c.item);
    Child second = spawn(args, env, home.root / "second.log");
    EXPECT_EQ(second.wait(kLong), 0);
    EXPECT_EQ(read_file(second.log), c.message);
    ::kill(first.pid, SIGCONT);
    if (c.item) {
      EXPECT_TRUE(wait_for([&] { return home.downloads().find(*c.item) != std::string::npos; }, kLong))
          << home.downloads();
    }
    first.stop();
  }
}

// A socket that takes connections on the local API's default port and never answers; -1 when the port
// could not be taken.
int hold_api_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(9614);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(InnerMainProgram, PortHeldByAnotherProgram) {
  SKIP_UNLESS_INNER();
  Home home;
  // Something that is not this program holds the port: the program runs without its local API.
  const int fd = hold_api_port();
  ASSERT_GE(fd, 0);
  Child c = spawn({program}, home.env, home.root / "held.log");
  // Its hand-over attempt waits up to 2 s for an answer; then it starts as the running copy, and its
  // first start stores in the settings that the autostart entry is made.
  EXPECT_TRUE(wait_for(
      [&] {
        return read_file(home.data_folder() / "settings.json").find("\"autostart_set\": true") !=
                   std::string::npos ||
               !c.running();
      },
      kLong))
      << read_file(c.log);
  EXPECT_TRUE(c.running()) << read_file(c.log);
  ::close(fd);
  c.stop();
}

TEST(InnerMainProgram, FirstCopyWhosePortIsTakenHandsOver) {
  SKIP_UNLESS_INNER();
  Home home;
  Child running = spawn({program}, home.env, home.root / "running.log");
  ASSERT_TRUE(wait_for([] { return api_answers(); }, kLong)) << read_file(running.log);
  // Another lock folder makes this start a first copy; the port is the running copy's, so the
  // item goes there and this copy ends without a window or message.
  auto env = home.env;
  env["XDG_RUNTIME_DIR"] = (home.root / "other-runtime").string();
  fs::create_directories(home.root / "other-runtime");
  Child other = spawn({program, "https://files.example/handed.bin"}, env, home.root / "other.log");
  EXPECT_EQ(other.wait(kLong), 0) << read_file(other.log);
  EXPECT_TRUE(wait_for(
      [&] { return home.downloads().find("https://files.example/handed.bin") != std::string::npos; }, kLong));
  EXPECT_TRUE(running.running());
  running.stop();
}

// --- Window visibility on a real X server, with and without a notification area.

struct Display {
  Child xvfb;
  Child tray;
  std::string name;
};

// The environment of `home` as "NAME=value" entries, for the shared X helpers.
std::vector<std::string> env_entries(const Home &home) {
  std::vector<std::string> env;
  for (const auto &[name, value] : home.env)
    env.push_back(name + "=" + value);
  return env;
}

// Whether the notification area is there.
bool tray_ready(const Home &home) {
  return yorv::test::notification_area_ready(env_entries(home));
}

Display start_display(Home &home, bool with_tray) {
  Display d;
  // The X server takes the first display number free on this machine (its lock files in /tmp are
  // shared with every other test and session) and writes it out once it listens. It does not reset
  // when its last client leaves: on a busy machine a program started during the reset finds no display.
  // On a busy machine the server now and then ends at once (its keyboard map fails to compile): it is
  // started again.
  const fs::path number = home.root / "display";
  for (int attempt = 0; attempt < 3 && d.name.empty(); ++attempt) {
    fs::remove(number);
    d.xvfb = spawn({"/bin/sh", "-c",
                    "exec /usr/bin/Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 800x600x24 3>'" +
                        number.string() + "'"},
                   home.env, home.root / "xvfb.log");
    if (wait_for([&] { return read_file(number).find('\n') != std::string::npos || !d.xvfb.running(); },
                 kLong) &&
        d.xvfb.running()) {
      const std::string n = read_file(number);
      d.name = ":" + n.substr(0, n.find('\n'));
    }
  }
  home.env["DISPLAY"] = d.name;
  home.env["QT_QPA_PLATFORM"] = "xcb";
  if (!d.name.empty() && !wait_for(
                             [&] {
                               Child probe = spawn({"/usr/bin/xdotool", "getdisplaygeometry"}, home.env,
                                                   home.root / "probe.log");
                               return probe.wait(30s) == 0;
                             },
                             kLong))
    d.name.clear();
  if (with_tray && !d.name.empty()) {
    // The program is started only once the notification area is ready. On a busy machine the panel now
    // and then fails to reach the new server and ends at once: it is started again.
    bool up = false;
    for (int attempt = 0; attempt < 3 && !up; ++attempt) {
      d.tray = spawn({"/usr/bin/trayer", "--edge", "top", "--widthtype", "request"}, home.env,
                     home.root / "tray.log");
      up = wait_for([&] { return tray_ready(home) || !d.tray.running(); }, kLong) && d.tray.running();
      if (!up)
        d.tray.stop();
    }
    if (!up)
      d.name.clear();
  }
  return d;
}

void stop_display(Display &d) {
  d.tray.stop();
  d.xvfb.stop();
}

// The ids `xdotool search` prints for these criteria, on the display of `home`.
std::vector<std::string> search_windows(const Home &home, const std::vector<std::string> &criteria) {
  return yorv::test::search_windows(criteria, env_entries(home));
}

// Waits for a second copy that hands an item over to end; its exit status, or -1.
int wait_hand_over(const Home &home, Child &second);

bool window_visible(const Home &home) {
  return !search_windows(home, {"--onlyvisible", "--name", "^Yorv Download$"}).empty();
}

TEST(InnerMainProgram, BackgroundStartStaysInTheTray) {
  SKIP_UNLESS_INNER();
  Home home;
  // Handed-over addresses go into the list without a window of their own.
  fs::create_directories(home.data_folder());
  std::ofstream(home.data_folder() / "settings.json")
      << "{\"show_start_dialog\": false, \"show_progress_window\": false}";
  Display d = start_display(home, true);
  ASSERT_FALSE(d.name.empty()) << read_file(home.root / "xvfb.log") << read_file(home.root / "tray.log");
  Child c = spawn({program, "--background"}, home.env, home.root / "bg.log");
  ASSERT_TRUE(wait_for([] { return api_answers(); }, kLong))
      << read_file(c.log) << read_file(home.root / "xvfb.log") << read_file(home.root / "tray.log");
  // A shown window is raised again up to 1.2 s after start-up, by timers of the event loop. A hand-over
  // reaches the list through that loop: the first one in the list means that start-up is over, and one
  // sent 1.5 s later and in the list means that each of those raises would have come before it.
  const auto handed_over = [&](const std::string &address) {
    Child second = spawn({program, address}, home.env, home.root / "hand-over.log");
    return wait_hand_over(home, second) == 0 &&
           wait_for([&] { return home.downloads().find(address) != std::string::npos; }, kLong);
  };
  ASSERT_TRUE(handed_over("https://files.example/started.bin")) << read_file(c.log);
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(handed_over("https://files.example/later.bin")) << read_file(c.log);
  EXPECT_FALSE(window_visible(home)) << read_file(c.log);
  EXPECT_TRUE(c.running());
  // A second start without an item brings the window forward.
  Child show = spawn({program}, home.env, home.root / "show.log");
  EXPECT_EQ(show.wait(kLong), 0);
  EXPECT_TRUE(wait_for([&] { return window_visible(home); }, kLong)) << read_file(c.log);
  c.stop();
  stop_display(d);
}

TEST(InnerMainProgram, WindowShownWithoutTrayOrWithBackground) {
  SKIP_UNLESS_INNER();
  for (const bool tray : {false, true}) {
    SCOPED_TRACE(tray ? "tray, no --background" : "no tray, --background");
    Home home;
    Display d = start_display(home, tray);
    ASSERT_FALSE(d.name.empty()) << read_file(home.root / "xvfb.log") << read_file(home.root / "tray.log");
    Child c =
        spawn(tray ? std::vector<std::string>{program} : std::vector<std::string>{program, "--background"},
              home.env, home.root / "shown.log");
    EXPECT_TRUE(wait_for([&] { return window_visible(home); }, kLong)) << read_file(c.log);
    c.stop();
    stop_display(d);
  }
}

// Ending the program while its window is on screen and the tray holds it: a signal ends it in order,
// with the list saved. Which window Qt would ask first to close differs from run to run, so each case
// runs a few times.
TEST(InnerMainProgram, SignalsEndTheProgramWhileTheWindowIsShown) {
  SKIP_UNLESS_INNER();
  struct Case {
    const char *name;
    int signal;
    bool tray;
    int runs;
  };
  for (const Case c : {Case{"SIGTERM, tray", SIGTERM, true, 3}, Case{"SIGINT, tray", SIGINT, true, 3},
                       Case{"SIGHUP, tray", SIGHUP, true, 2}, Case{"SIGTERM, no tray", SIGTERM, false, 1}}) {
    for (int run = 0; run < c.runs; ++run) {
      SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(run + 1));
      Home home;
      home.hand_overs_to_the_list();
      Display d = start_display(home, c.tray);
      ASSERT_FALSE(d.name.empty()) << read_file(home.root / "xvfb.log") << read_file(home.root / "tray.log");
      Child first = spawn({program}, home.env, home.root / "first.log");
      ASSERT_TRUE(wait_for([&] { return window_visible(home); }, kLong)) << read_file(first.log);
      ASSERT_TRUE(wait_for([] { return api_answers(); }, kLong)) << read_file(first.log);
      Child second =
          spawn({program, "https://files.example/kept-at-exit.zip"}, home.env, home.root / "second.log");
      EXPECT_EQ(wait_hand_over(home, second), 0) << read_file(second.log);
      // The hand-over raises the window, and a raise that sets it above the others maps it again: the answer
      // comes once the link is saved, which may be within that moment.
      ASSERT_TRUE(wait_for([&] { return window_visible(home); }, kLong));
      ::kill(first.pid, c.signal);
      EXPECT_EQ(first.wait(kLong), 0) << read_file(first.log);
      EXPECT_NE(home.downloads().find("https://files.example/kept-at-exit.zip"), std::string::npos)
          << home.downloads();
      stop_display(d);
    }
  }
}

// The first visible top-level window with this exact title, or none.
std::optional<std::string> visible_window(const Home &home, const std::string &title) {
  const auto ids = search_windows(home, {"--onlyvisible", "--name", "^" + title + "$"});
  return ids.empty() ? std::nullopt : std::optional<std::string>(ids.front());
}

// Sends the key to the window. While the window has the input focus xdotool presses the key through the X
// server's test extension, but it sends the release to the window itself once the focus has moved, and that
// fails when the press has closed the window: the key then stays down in the server, and its auto-repeat
// answers whatever window takes the focus next (the next start's question, before the test has seen it).
// A release through the test extension lets go of the key in every case.
void press(const Home &home, const std::string &window, const std::string &key) {
  Child c = spawn({"/usr/bin/xdotool", "key", "--window", window, key}, home.env, home.root / "press.log");
  c.wait(30s);
  Child up = spawn({"/usr/bin/xdotool", "keyup", key}, home.env, home.root / "press.log");
  up.wait(30s);
}

// Whether the window with this id and title is still on screen.
bool still_visible(const Home &home, const std::string &window, const std::string &title);

// Presses the key on the window until it leaves the screen: on a busy machine a window may be mapped
// a moment before it takes keys, and a key sent then is lost.
bool press_until_gone(const Home &home, const std::string &window, const std::string &title,
                      const std::string &key) {
  const auto end = std::chrono::steady_clock::now() + kLong;
  while (std::chrono::steady_clock::now() < end) {
    press(home, window, key);
    if (wait_for([&] { return !still_visible(home, window, title); }, 3s))
      return true;
  }
  return false;
}

// On a busy machine the running copy may answer after the second copy's 2 s limit: with a display the second
// copy then says in a box that the item was passed all the same, and ends once the box is closed, as a person
// closes it.
int wait_hand_over(const Home &home, Child &second) {
  int status = -1;
  std::optional<std::string> box;
  wait_for(
      [&] {
        if ((status = second.wait(0ms)) >= 0)
          return true;
        const auto ids = search_windows(home, {"--all", "--onlyvisible", "--pid", std::to_string(second.pid),
                                               "--name", "^Yorv Download$"});
        if (!ids.empty())
          box = ids.front();
        return box.has_value();
      },
      kLong);
  if (status >= 0 || !box || !press_until_gone(home, *box, "Yorv Download", "Return"))
    return status;
  return second.wait(kLong);
}

// A list with one download, kept.zip, saved by the program itself.
void save_one_download(const Home &home) {
  Child first = spawn({program}, home.env, home.root / "first.log");
  ASSERT_TRUE(wait_for([] { return api_answers(); }, kLong)) << read_file(first.log);
  Child second = spawn({program, "https://files.example/kept.zip"}, home.env, home.root / "second.log");
  EXPECT_EQ(wait_hand_over(home, second), 0);
  ASSERT_TRUE(wait_for([&] { return home.downloads().find("kept.zip") != std::string::npos; }, kLong));
  first.stop();
}

// Starts the program in `c` and answers its download-list recovery question with `key`; after "n" it also
// closes the message box that follows.
void start_and_answer_recovery(const Home &home, Child &c, const std::string &log_name,
                               const std::string &key) {
  c = spawn({program}, home.env, home.root / log_name);
  std::optional<std::string> question;
  ASSERT_TRUE(wait_for(
      [&] { return (question = visible_window(home, "Download list recovery")).has_value(); }, kLong))
      << read_file(c.log);
  ASSERT_TRUE(press_until_gone(home, *question, "Download list recovery", key));
  if (key != "n")
    return;
  std::optional<std::string> box;
  ASSERT_TRUE(wait_for([&] { return (box = visible_window(home, "Yorv Download")).has_value(); }, kLong));
  ASSERT_TRUE(press_until_gone(home, *box, "Yorv Download", "Return"));
}

// Yes to the recovery question: the program runs with the backup's download, and stops.
void yes_runs_with_the_backup(const Home &home) {
  Child c;
  ASSERT_NO_FATAL_FAILURE(start_and_answer_recovery(home, c, "yes.log", "y"));
  EXPECT_TRUE(wait_for([] { return api_answers(); }, kLong)) << read_file(c.log);
  EXPECT_TRUE(c.running());
  EXPECT_NE(home.downloads().find("kept.zip"), std::string::npos);
  c.stop();
}

TEST(InnerMainProgram, DamagedListRecoveryQuestion) {
  SKIP_UNLESS_INNER();
  Home home;
  home.hand_overs_to_the_list();
  Display d = start_display(home, false);
  ASSERT_FALSE(d.name.empty()) << read_file(home.root / "xvfb.log") << read_file(home.root / "tray.log");
  ASSERT_NO_FATAL_FAILURE(save_one_download(home));
  const auto list = home.data_folder() / "downloads.json";
  fs::copy_file(list, home.data_folder() / "downloads.json.bak", fs::copy_options::overwrite_existing);
  auto damage = [&] { std::ofstream(list, std::ios::trunc) << "{not json"; };

  // No: the program ends with the damaged-list text.
  damage();
  {
    Child c;
    ASSERT_NO_FATAL_FAILURE(start_and_answer_recovery(home, c, "no.log", "n"));
    EXPECT_EQ(c.wait(kLong), 1);
    const std::string log = read_file(c.log);
    EXPECT_NE(
        log.find(
            "Error: Could not start Yorv Download because the saved download list is damaged.\n\nPrimary "
            "list: " +
            list.string()),
        std::string::npos)
        << log;
  }
  // Yes: the backup comes back and the program runs with it.
  damage();
  ASSERT_NO_FATAL_FAILURE(yes_runs_with_the_backup(home));
  stop_display(d);
}

// A list that is gone beside its backup is asked about like a damaged one, never started empty.
TEST(InnerMainProgram, MissingListRecoveryQuestion) {
  SKIP_UNLESS_INNER();
  Home home;
  home.hand_overs_to_the_list();
  Display d = start_display(home, false);
  ASSERT_FALSE(d.name.empty());
  ASSERT_NO_FATAL_FAILURE(save_one_download(home));
  const auto list = home.data_folder() / "downloads.json";
  const auto backup = home.data_folder() / "downloads.json.bak";
  fs::copy_file(list, backup, fs::copy_options::overwrite_existing);
  const std::string kept = read_file(backup);
  fs::remove(list);

  // No: the program ends, says how to start empty, and the backup is as it was.
  {
    Child c;
    ASSERT_NO_FATAL_FAILURE(start_and_answer_recovery(home, c, "no.log", "n"));
    EXPECT_EQ(c.wait(kLong), 1);
    const std::string log = read_file(c.log);
    EXPECT_NE(log.find("Error: Could not start Yorv Download because the saved download list is missing"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("remove the backup " + backup.string()), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(list));
    EXPECT_EQ(read_file(backup), kept);
  }
  // Yes: the backup's downloads come back, and stay in the list saved at the end.
  ASSERT_NO_FATAL_FAILURE(yes_runs_with_the_backup(home));
  EXPECT_NE(home.downloads().find("kept.zip"), std::string::npos);
  stop_display(d);
}

// The ids of the visible top-level windows with this exact title.
std::vector<std::string> visible_windows(const Home &home, const std::string &title) {
  return search_windows(home, {"--onlyvisible", "--name", "^" + title + "$"});
}

bool still_visible(const Home &home, const std::string &window, const std::string &title) {
  const auto ids = visible_windows(home, title);
  return std::find(ids.begin(), ids.end(), window) != ids.end();
}

std::size_t count_of(const std::string &text, const std::string &part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// Cookies and a login sealed with a key that is gone: the program says so once (standard error and a box
// beside its window), keeps running, and writes the sealed texts back as they were.
TEST(InnerMainProgram, LostSecretKeyIsSaidAndSealedSecretsKept) {
  SKIP_UNLESS_INNER();
  Home home;
  Display d = start_display(home, false);
  ASSERT_FALSE(d.name.empty());
  ::setenv("XDG_CONFIG_HOME", home.env["XDG_CONFIG_HOME"].c_str(), 1);
  eng::DownloadRecord r;
  r.id = 1;
  r.url = "https://files.example/sealed.zip";
  r.file_name = "sealed.zip";
  r.save_dir = home.root / "downloads";
  r.status = eng::DownloadStatus::Paused;
  r.connections = 1;
  r.category = "General";
  r.added_at = eng::utc_now();
  r.headers.cookies = "session=kept";
  r.headers.auth = std::make_pair("me", "login-kept");
  ASSERT_TRUE(eng::save_download_list(home.data_folder() / "downloads.json", {r}));
  auto sealed = [](const std::string &text) {
    std::vector<std::string> out;
    for (auto at = text.find("\"dpapi:"); at != std::string::npos; at = text.find("\"dpapi:", at + 1))
      out.push_back(text.substr(at, text.find('"', at + 1) - at + 1));
    return out;
  };
  const auto stored = sealed(home.downloads());
  ASSERT_EQ(stored.size(), 2u);
  fs::remove(eng::secret_key_path());

  Child c = spawn({program}, home.env, home.root / "lost.log");
  ASSERT_TRUE(wait_for([] { return api_answers(); }, kLong)) << read_file(c.log);
  EXPECT_TRUE(wait_for([&] { return visible_windows(home, "Yorv Download").size() >= 2; }, kLong))
      << read_file(c.log);
  EXPECT_TRUE(c.running());
  c.stop();
  const std::string log = read_file(c.log);
  EXPECT_EQ(count_of(log, "The secret key file "), 1u) << log;
  EXPECT_NE(log.find(" is missing, so stored passwords and cookies can't be read"), std::string::npos) << log;
  EXPECT_EQ(sealed(home.downloads()), stored) << home.downloads();
  EXPECT_NE(home.downloads().find("sealed.zip"), std::string::npos);
}

// A settings write that fails (the data folder's disk is full) is said, on standard error and in a box; the
// program goes on with the settings it had.
TEST(InnerMainProgram, FailedSettingsSaveIsSaid) {
  SKIP_UNLESS_INNER();
  Home home;
  Display d = start_display(home, false);
  ASSERT_FALSE(d.name.empty());
  fs::create_directories(home.data_folder());
  ASSERT_EQ(::mount("tmpfs", home.data_folder().c_str(), "tmpfs", 0, "size=64k,mode=0700"), 0);
  yorv::test::fill_disk(home.data_folder() / "filler");
  Child c = spawn({program}, home.env, home.root / "full.log");
  ASSERT_TRUE(wait_for([] { return api_answers(); }, kLong)) << read_file(c.log);
  EXPECT_TRUE(wait_for(
      [&] { return read_file(c.log).find("The settings could not be saved:") != std::string::npos; }, kLong))
      << read_file(c.log);
  EXPECT_TRUE(wait_for([&] { return visible_windows(home, "Yorv Download").size() >= 2; }, kLong))
      << read_file(c.log);
  EXPECT_NE(read_file(c.log).find("No space left on device"), std::string::npos) << read_file(c.log);
  EXPECT_TRUE(c.running());
  c.stop();
  EXPECT_FALSE(fs::exists(home.data_folder() / "settings.json"));
  ::umount(home.data_folder().c_str());
}

TEST(InnerMainProgram, SecondCopyThatCannotHandOverSaysSo) {
  SKIP_UNLESS_INNER();
  Home home;
  Display d = start_display(home, false);
  ASSERT_FALSE(d.name.empty()) << read_file(home.root / "xvfb.log") << read_file(home.root / "tray.log");
  // Another program holds the port and never answers, so the running copy has no local API.
  const int fd = hold_api_port();
  ASSERT_GE(fd, 0);
  Child first = spawn({program}, home.env, home.root / "first.log");
  ASSERT_TRUE(wait_for([&] { return visible_window(home, "Yorv Download").has_value(); }, kLong))
      << read_file(first.log);
  // The running copy's own window is there; the second copy's message box comes beside it, told
  // apart by the process that owns it (the running copy may raise its window over the box).
  Child second = spawn({program, "https://files.example/lost.zip"}, home.env, home.root / "second.log");
  std::optional<std::string> box;
  ASSERT_TRUE(wait_for(
      [&] {
        const auto ids = search_windows(home, {"--all", "--onlyvisible", "--pid", std::to_string(second.pid),
                                               "--name", "^Yorv Download$"});
        if (ids.empty())
          return false;
        box = ids.front();
        return true;
      },
      kLong))
      << read_file(second.log);
  EXPECT_EQ(visible_windows(home, "Yorv Download").size(), 2u);
  EXPECT_TRUE(second.running());
  ASSERT_TRUE(press_until_gone(home, *box, "Yorv Download", "Return"));
  EXPECT_EQ(second.wait(kLong), 0) << read_file(second.log);
  EXPECT_TRUE(first.running());
  EXPECT_EQ(home.downloads().find("lost.zip"), std::string::npos);
  first.stop();
  ::close(fd);
  stop_display(d);
}

// Each case runs in a network namespace of its own, so that the cases may run side by side.
class MainProgram : public ::testing::TestWithParam<const char *> {};

TEST_P(MainProgram, RunInPrivateNetwork) {
  if (std::getenv(kInner))
    GTEST_SKIP();
  if (::access("/usr/bin/unshare", X_OK) != 0 || ::geteuid() != 0)
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK("needs unshare as root");
  const std::string name = GetParam();
  if ((name.find("Tray") != std::string::npos || name.find("Window") != std::string::npos ||
       name.find("Signals") != std::string::npos || name.find("Recovery") != std::string::npos ||
       name.find("Said") != std::string::npos || name.find("SaysSo") != std::string::npos) &&
      (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/trayer", X_OK) != 0 ||
       ::access("/usr/bin/xdotool", X_OK) != 0))
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK("needs Xvfb, trayer and xdotool");
  char tmpl[] = "/tmp/yorv-main-outer-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string self = yorv::test::own_program();
  const std::string script = "ip link set lo up && HOME='" + dir + "' " + kInner + "=1 exec '" + self +
                             "' --gtest_filter='InnerMainProgram." + name + "'";
  // A mount namespace too, with private X sockets, so that parallel cases never meet each other's X server.
  std::error_code ec;
  fs::create_directories("/tmp/.X11-unix", ec);
  Child c = spawn({"/usr/bin/unshare", "-n", "-m", "/bin/sh", "-c",
                   "mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix && " + script},
                  {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}}, dir + "/inner.log");
  const int rc = c.wait(500s);
  const std::string log = read_file(dir + "/inner.log");
  EXPECT_EQ(rc, 0) << log;
  EXPECT_NE(log.find("[  PASSED  ] 1 test."), std::string::npos) << log;
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainProgram,
    ::testing::Values("SecondCopyForwardsAndEnds", "LoneCopyStartsNormally", "ApiAddIsSavedBeforeItsAnswer",
                      "ApiAddOnAFullDiskIsRefused", "CommandLineItemTakenAlikeByBothCopies",
                      "IdleConnectionsDoNotStopTheApi", "SecondCopyOfAStoppedCopySaysWhatHappened",
                      "FirstCopyWhosePortIsTakenHandsOver", "DamagedListRecoveryQuestion",
                      "MissingListRecoveryQuestion", "LostSecretKeyIsSaidAndSealedSecretsKept",
                      "FailedSettingsSaveIsSaid", "PortHeldByAnotherProgram", "BackgroundStartStaysInTheTray",
                      "SecondCopyThatCannotHandOverSaysSo", "WindowShownWithoutTrayOrWithBackground",
                      "SignalsEndTheProgramWhileTheWindowIsShown"),
    [](const auto &info) { return std::string(info.param); });

} // namespace
