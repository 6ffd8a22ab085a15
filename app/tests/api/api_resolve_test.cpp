// The video resolution routes of the local API.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "api.h"
#include "api_resolve.h"
#include "test_processes.h"
#include "test_support.h"

using namespace yorv::app;
using namespace std::chrono_literals;
namespace t = yorv::test;

namespace {

// One request on its own connection; the whole answer (the server closes after it).
std::string post(std::uint16_t port, const std::string &path, const std::string &body) {
  // Close-on-exec matters because the server under test runs in this same process and may start a
  // tool meanwhile. A child holding a copy of this descriptor would keep the connection half alive
  // after the close below.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A refused connection gives an empty string, which fails the callers' search for a status line
  // just as a missing answer does.
  if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    ::close(fd);
    return {};
  }
  // The Host line must name this very port and X-Tovimar must be present, or the server answers
  // 403 before it looks at the route. "Connection: close" makes the server end the connection, and
  // that end is what finishes the reading loop below.
  const std::string req = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nX-Tovimar: 1\r\nConnection: close\r\nContent-Type: application/json\r\n"
                          "Content-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
  (void)!::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string out;
  char buf[65536];
  // The 20 s cover the whole answer. Each poll waits at most 100 ms, so the clock is looked at
  // again about ten times a second even when nothing arrives. Once the time is up, whatever came
  // so far is returned.
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) != 1)
      continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0)
      break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// Returns what follows the first blank line exactly as it came over the wire, without undoing any
// transfer encoding; an answer cut off before its blank line gives an empty body.
std::string body_of(const std::string &answer) {
  auto p = answer.find("\r\n\r\n");
  return p == std::string::npos ? std::string() : answer.substr(p + 4);
}

TEST(ApiResolve, RoutesAnswerFromTheirWorkers) {
  auto server = ApiServer::bind(0);
  ASSERT_TRUE(server);
  std::mutex m;
  std::condition_variable cv;
  int inside = 0;
  // Each resolution waits until both are inside: the two requests must be resolved at the same time.
  (*server)->set_resolve([&](const ResolveRequest &r) {
    std::unique_lock lock(m);
    ++inside;
    cv.notify_all();
    // wait_for gives the mutex back while it waits, which is how the second call can get in. If
    // requests were resolved one after the other, the first would wait out its 10 s and say
    // "both":false. Those 10 s are below the 20 s of post(), so that failure shows in the reply
    // and not as an empty answer.
    const bool both = cv.wait_for(lock, 10s, [&] { return inside >= 2; });
    return std::string(R"({"ok":true,"url":")") + r.url + "\",\"both\":" + (both ? "true" : "false") +
           ",\"cookies\":" + std::to_string(r.cookie_list.size()) + "}";
  });
  (*server)->start({});
  const auto port = (*server)->port();
  std::string a, b;
  std::thread ta([&] { a = post(port, "/resolve", R"({"url":"https://site.test/a","cookieList":[]})"); });
  std::thread tb([&] {
    b = post(
        port, "/youtube",
        R"({"url":"https://site.test/b","cookieList":[{"domain":".site.test","name":"n","value":"v"}]})");
  });
  ta.join();
  tb.join();
  EXPECT_NE(a.find("HTTP/1.1 200"), std::string::npos) << a;
  EXPECT_EQ(body_of(a), R"({"ok":true,"url":"https://site.test/a","both":true,"cookies":0})");
  EXPECT_EQ(body_of(b), R"({"ok":true,"url":"https://site.test/b","both":true,"cookies":1})");

  // A readable request whose address is no web address has its own message; a missing url and
  // broken JSON share the general one.
  struct Case {
    const char *body, *status, *reply;
  } cases[] = {{R"({"url":"not an address","cookieList":[]})", "400", R"({"error":"not a web address"})"},
               {R"({"cookieList":[]})", "400", R"({"error":"invalid request"})"},
               {"[1,2", "400", R"({"error":"invalid request"})"}};
  for (const auto &c : cases) {
    const std::string r = post(port, "/resolve", c.body);
    EXPECT_NE(r.find(std::string("HTTP/1.1 ") + c.status), std::string::npos) << r;
    EXPECT_EQ(body_of(r), c.reply);
  }
}

// set_resolve is not called here, so the server's own resolution runs and finds the yt-dlp script
// in the tool folder below XDG_DATA_HOME.
TEST(ApiResolve, TheVideoDownloadersErrorBecomesTheFailureReply) {
  t::TempDir dir("yorv-resolve");
  t::EnvGuard env;
  env.set("XDG_DATA_HOME", dir.path.string());
  env.set("HOME", dir.path.string());
  const auto tools = dir.path / "Oxel/OxelDownload/data/tools";
  std::filesystem::create_directories(tools);
  // The script fails the way the real tool does: an ERROR line on standard error and exit code 1.
  // The reply keeps that line without its "ERROR: " prefix.
  t::write_file(tools / "yt-dlp", "#!/bin/sh\necho 'ERROR: [generic] x: Unsupported URL: x' >&2\nexit 1\n");
  ::chmod((tools / "yt-dlp").c_str(), 0755);
  auto server = ApiServer::bind(0);
  ASSERT_TRUE(server);
  (*server)->start({});
  const std::string r =
      post((*server)->port(), "/resolve", R"({"url":"https://site.test/v","cookieList":[]})");
  // A page that could not be read is still a 200, with "ok":false in the body. The 400s are for
  // requests that make no sense in themselves.
  EXPECT_NE(r.find("HTTP/1.1 200"), std::string::npos) << r;
  EXPECT_EQ(body_of(r), R"({"error":"[generic] x: Unsupported URL: x","ok":false})");
}

// A home whose tool folder holds a stand-in for the video downloader.
struct ToolHome {
  // dir has to stay the first member: the initializer of tool and the constructor both use
  // dir.path, and members are set up in the order they are declared.
  t::TempDir dir{"yorv-resolve"};
  t::EnvGuard env;
  std::filesystem::path tool = dir.path / "Oxel/OxelDownload/data/tools/yt-dlp";
  ToolHome() {
    env.set("XDG_DATA_HOME", dir.path.string());
    env.set("HOME", dir.path.string());
  }
  // The script is written under another name, made executable and then renamed over the old one.
  // The rename swaps the file in one step, so a run that starts meanwhile finds either the old
  // script or the complete new one.
  void write_tool(const std::string &script) {
    t::write_file(tool.string() + ".new", "#!/bin/sh\n" + script);
    ::chmod((tool.string() + ".new").c_str(), 0755);
    std::filesystem::rename(tool.string() + ".new", tool);
  }
};

// Signal 0 sends nothing and just asks whether the process exists. A process that has ended but
// has not been waited for still exists, so true here also means that it was collected.
bool process_gone(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(ApiResolve, ToolThatNeverEndsIsStoppedAtTheTimeLimit) {
  ToolHome home;
  const auto pids = home.dir.path / "pids";
  // The exec turns the shell into sleep under the same process id, so the number written by "echo
  // $$" is the one of the process that has to be stopped. The ">>" lets the runs add their lines
  // to one file.
  home.write_tool("echo $$ >> '" + pids.string() + "'\nexec sleep 600\n");
  auto server = ApiServer::bind(0);
  ASSERT_TRUE(server);
  (*server)->set_resolve(video_page_resolver(std::chrono::milliseconds(1500)));
  (*server)->start({});
  const auto port = (*server)->port();

  // More requests than workers: each is answered with the failure once its run is stopped.
  std::vector<std::string> answers(6);
  std::vector<std::thread> clients;
  for (auto &a : answers)
    clients.emplace_back(
        [&a, port] { a = post(port, "/resolve", R"({"url":"https://site.test/v","cookieList":[]})"); });
  for (auto &c : clients)
    c.join();
  for (const auto &a : answers) {
    EXPECT_NE(a.find("HTTP/1.1 200"), std::string::npos) << a;
    // The 1500 ms given to the resolver above appear in the message as 1.5 s.
    EXPECT_EQ(body_of(a), R"({"error":"yt-dlp did not finish within 1.5 s and was stopped","ok":false})");
  }
  std::istringstream in(t::read_file(pids));
  std::vector<pid_t> started;
  for (pid_t pid; in >> pid;)
    started.push_back(pid);
  // One run for each request: none was skipped and none was tried twice.
  EXPECT_EQ(started.size(), answers.size());
  for (pid_t pid : started) {
    // Checked without waiting, so the tool must already be stopped and collected by the time its
    // request is answered. A process that is left after all is killed here, or it would sleep on
    // for ten minutes.
    EXPECT_TRUE(process_gone(pid)) << pid;
    if (!process_gone(pid))
      ::kill(pid, SIGKILL);
  }

  // The workers are free again: the next request gets the tool's own answer.
  home.write_tool("echo 'ERROR: [generic] x: Unsupported URL: x' >&2\nexit 1\n");
  const std::string next = post(port, "/resolve", R"({"url":"https://site.test/v","cookieList":[]})");
  EXPECT_EQ(body_of(next), R"({"error":"[generic] x: Unsupported URL: x","ok":false})");
}

TEST(ApiResolve, RequestsBeyondTheQueueAreAnsweredBusy) {
  auto server = ApiServer::bind(0, ApiServerOptions{std::chrono::milliseconds(60000), 64});
  ASSERT_TRUE(server);
  std::mutex m;
  std::condition_variable cv;
  int inside = 0;
  bool release = false;
  (*server)->set_resolve([&](const ResolveRequest &) {
    std::unique_lock lock(m);
    ++inside;
    cv.wait_for(lock, 60s, [&] { return release; });
    return std::string(R"({"ok":true})");
  });
  (*server)->start({});
  const auto port = (*server)->port();
  const std::string body = R"({"url":"https://site.test/v","cookieList":[]})";

  // Four requests for the workers, as many as the queue takes, and one too many; a queue limit of
  // 8 would make 13. The vector gets its full size at once, so each thread can write its own
  // element without a lock.
  std::vector<std::string> answers(4 + resolve_queue_limit + 1);
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  // i is copied into the thread, because the parameter is gone as soon as send returns, possibly
  // before the thread has run.
  auto send = [&](size_t i) {
    clients.emplace_back([&, i] {
      answers[i] = post(port, "/resolve", body);
      ++answered;
    });
  };
  // Every worker busy, then the queue filled and one more: whichever comes last of those is refused.
  for (size_t i = 0; i < 4; ++i)
    send(i);
  // The rest may be sent only when the four are out of the queue and inside the resolver.
  // Otherwise some of them could still take up queue places, and more than one request would be
  // refused.
  ASSERT_TRUE(t::wait_until(
      [&] {
        std::lock_guard lock(m);
        return inside == 4;
      },
      20s));
  for (size_t i = 4; i < answers.size(); ++i)
    send(i);
  // The workers are held, so the one answer that can come now is the refusal. It has to come at
  // once and not when a worker gets free.
  EXPECT_TRUE(t::wait_until([&] { return answered.load() == 1; }, 20s));
  {
    std::lock_guard lock(m);
    EXPECT_EQ(inside, 4);
    // Changed under the mutex, so that a worker between its check of release and its sleep cannot
    // miss the wake-up below.
    release = true;
  }
  cv.notify_all();
  for (auto &c : clients)
    c.join();
  int busy = 0, ok = 0;
  for (const auto &a : answers) {
    const std::string b = body_of(a);
    // A comparison adds 0 or 1. An answer that is empty or says something else counts in neither
    // sum and so fails the second check below.
    busy +=
        b == R"({"error":"too many video pages are being read at once; try again in a moment","ok":false})";
    ok += b == R"({"ok":true})";
  }
  EXPECT_EQ(busy, 1);
  EXPECT_EQ(ok, static_cast<int>(answers.size()) - 1);
}

TEST(ApiResolve, ResolutionThatThrowsIsAnswered) {
  auto server = ApiServer::bind(0);
  ASSERT_TRUE(server);
  // Atomic, since the resolver is called on the server's threads. The first call throws and the
  // second answers, which shows that the exception did not cost the server its ability to resolve.
  std::atomic<int> calls{0};
  (*server)->set_resolve([&](const ResolveRequest &) -> std::string {
    if (++calls == 1)
      throw std::runtime_error("no memory for the reply");
    return R"({"ok":true})";
  });
  (*server)->start({});
  const std::string body = R"({"url":"https://site.test/v","cookieList":[]})";
  EXPECT_EQ(body_of(post((*server)->port(), "/resolve", body)),
            R"({"error":"could not read the video page: no memory for the reply","ok":false})");
  EXPECT_EQ(body_of(post((*server)->port(), "/resolve", body)), R"({"ok":true})");
}

// The server goes while a page is still being read: the connection ends with it, and the answer that comes
// later reaches nothing.
TEST(ApiResolve, ServerGoneWhileAPageIsReadEndsItsConnection) {
  auto server = ApiServer::bind(0);
  ASSERT_TRUE(server);
  std::mutex m;
  std::condition_variable cv;
  bool inside = false, release = false;
  auto held = std::make_shared<int>(0);
  const std::weak_ptr<int> job = held; // gone once no copy of the resolution is left
  (*server)->set_resolve([&, held](const ResolveRequest &) {
    std::unique_lock lock(m);
    inside = true;
    cv.notify_all();
    cv.wait_for(lock, 60s, [&] { return release; });
    return std::string(R"({"ok":true})");
  });
  // From here on the copies of the resolver are the sole owners of the value, so job expires
  // exactly when the last of them is destroyed.
  held.reset();
  (*server)->start({});
  std::string answer;
  std::atomic<bool> ended{false};
  // The port is read here, on the test's thread, while the lambda is made. The client thread must
  // not touch the server, which is destroyed further down while that thread still runs.
  std::thread client([&, port = (*server)->port()] {
    answer = post(port, "/resolve", R"({"url":"https://site.test/v","cookieList":[]})");
    ended = true;
  });
  bool reading = false;
  {
    std::unique_lock lock(m);
    reading = cv.wait_for(lock, 20s, [&] { return inside; });
  }
  // An EXPECT and not an ASSERT: returning from here would destroy a thread that was not joined,
  // and that ends the whole program.
  EXPECT_TRUE(reading);
  // The resolver is still held, as release is false. A destructor that waited for it would hang
  // here until the 60 s of its wait ran out.
  server->reset();
  EXPECT_TRUE(t::wait_until([&] { return ended.load(); }, 10s)) << "the connection outlived the server";
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  client.join();
  EXPECT_EQ(answer, "");
  // Polled, because the worker lets go of its copy a moment after the resolver returns.
  EXPECT_TRUE(t::wait_until([&] { return job.expired(); }, 20s)) << "the worker kept the resolution";
}

// Inside a process of its own: once no thread can be started, requests are still answered.
TEST(InnerApiResolve, WorkerThatCannotStartIsAnswered) {
  if (!std::getenv("YORV_INNER_RESOLVE"))
    GTEST_SKIP();
  auto server = ApiServer::bind(0);
  ASSERT_TRUE(server);
  (*server)->set_resolve([](const ResolveRequest &) { return std::string(R"({"ok":true})"); });
  (*server)->start({});
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &saved), 0);
  // Linux does not hold root to RLIMIT_NPROC, so root becomes another user first. There is no way
  // back from that, one reason for a separate process.
  if (::geteuid() == 0 && ::setuid(65534) != 0)
    GTEST_SKIP() << "no other user to be";
  // Just the soft limit goes to 0. The hard one stays, so that the saved value can be put back
  // later without privileges. Threads the server already has are not affected, since the limit
  // counts when a new one is created.
  const rlimit none{0, saved.rlim_max};
  if (::setrlimit(RLIMIT_NPROC, &none) != 0)
    GTEST_SKIP() << "no process limit here";
  bool refused = false;
  // A trial run: where a thread can still be started, the limit proves nothing and the test is
  // skipped.
  try {
    std::thread([] {}).join();
  } catch (const std::system_error &) {
    refused = true;
  }
  if (!refused) {
    ::setrlimit(RLIMIT_NPROC, &saved);
    GTEST_SKIP() << "the process limit does not hold here";
  }
  const std::string body = R"({"url":"https://site.test/v","cookieList":[]})";
  // EAGAIN is what starting a thread reports at this limit. The text comes from strerror, so it
  // matches the wording of the C library in use.
  const std::string want = std::string(R"({"error":"could not start a worker for the video page: )") +
                           std::strerror(EAGAIN) + R"(","ok":false})";
  EXPECT_EQ(body_of(post((*server)->port(), "/resolve", body)), want);
  // Asked a second time, because a worker that failed to start must not be counted as running;
  // this request would then wait in the queue for it.
  EXPECT_EQ(body_of(post((*server)->port(), "/resolve", body)), want);
  ::setrlimit(RLIMIT_NPROC, &saved);
  // With threads to be had again, the next request is resolved.
  EXPECT_EQ(body_of(post((*server)->port(), "/resolve", body)), R"({"ok":true})");
}

// Starts this same test program again with the inner test alone, so that the lowered limit and the
// change of user end with that process.
TEST(ApiResolve, WorkerThatCannotStartIsAnswered) {
  const std::filesystem::path log = t::make_temp_dir("yorv-resolve-inner") / "inner.log";
  const std::string self = yorv::test::own_program();
  const std::string filter = "--gtest_filter=InnerApiResolve.WorkerThatCannotStartIsAnswered";
  std::vector<char *> argv = {const_cast<char *>(self.c_str()), const_cast<char *>(filter.c_str()), nullptr};
  std::vector<std::string> env_store = {"YORV_INNER_RESOLVE=1"};
  for (char **e = environ; *e; ++e)
    env_store.emplace_back(*e);
  // The pointers are collected after env_store is complete; adding to it later could move the
  // strings and leave them dangling.
  std::vector<char *> env;
  for (auto &e : env_store)
    env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The order of the two actions counts: standard error becomes a copy of standard output after
  // that has been pointed at the log.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, self.c_str(), &fa, nullptr, argv.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const std::string out = t::read_file(log);
  std::filesystem::remove_all(log.parent_path());
  // A skip inside is passed on as a skip here. It has to be looked for first, since the skipped
  // run has no line about one passed test and would count as a failure below.
  if (out.find("[  SKIPPED ] 1 test") != std::string::npos)
    GTEST_SKIP() << out;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  // The exit code alone could also be 0 if the filter had matched no test.
  EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
}

} // namespace
