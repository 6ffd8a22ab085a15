/*
 * Runs real programs and small shell scripts to check how processes are started, watched and
 * ended. Most tests fill a ProcessSpec, hand it to run_process, and compare the exit status,
 * signal and captured output. Others cover start_detached, whose child is not waited for and
 * reports through a file, and find_on_path, which needs no process. Time limits are kept well
 * below the children's own running time, so a child that was not stopped shows as a failure.
 */
#include "process.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

using namespace yorv::engine;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using yorv::test::read_file;

namespace {

// Gives each test a temporary folder of its own, because gtest builds a new fixture object for
// every test.
class Process : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(fs::is_directory(root)); }
  fs::path script(const std::string &name, const std::string &body) {
    auto p = root / name;
    // The stream is a temporary and closes at the end of this statement. That matters: Linux
    // refuses to run a file that is still open for writing.
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return p;
  }
  yorv::test::TempDir dir{"yorv-process"};
  // Initialised from dir, so it must stay declared after it.
  fs::path root = dir.path;
};

// True once the file has something in it.
bool wait_for_file(const fs::path &p, std::chrono::milliseconds limit) {
  return yorv::test::wait_until(
      [&] {
        std::error_code ec;
        // For a missing file file_size returns the largest value, which is above 0, so the error
        // code has to be looked at too.
        return fs::file_size(p, ec) > 0 && !ec;
      },
      limit, 5ms);
}

} // namespace

TEST_F(Process, ArgumentsArriveUnchanged) {
  const std::vector<std::string> args = {"a b", "$(id)", "'\";rm -rf x", "line\nbreak", "", "--", "*", "\\"};
  ProcessSpec spec;
  // printf repeats its format for each argument, so every one comes out in its own brackets: "a b"
  // as [a b], the empty one as []. Joined, split or expanded arguments would change the text.
  spec.argv = {"/usr/bin/printf", "[%s]"};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.capture_output = true;
  auto r = run_process(spec);
  ASSERT_TRUE(r) << r.error().message;
  std::string want;
  for (const auto &a : args)
    want += "[" + a + "]";
  EXPECT_EQ(r->out, want);
  EXPECT_TRUE(r->succeeded());
}

TEST_F(Process, ExitStatusSignalsAndStreams) {
  struct Case {
    std::string body;
    // A child ended by a signal has exit code -1 and the signal's number; one that exits by itself
    // has signal 0.
    int exit_code, signal;
    std::string out, err;
  } cases[] = {
      {"exit 0", 0, 0, "", ""},
      {"exit 3", 3, 0, "", ""},
      {"echo out; echo err >&2; exit 1", 1, 0, "out\n", "err\n"},
      {"kill -TERM $$", -1, 15, "", ""},
      {"head -c 300000 /dev/zero | tr '\\0' x", 0, 0, std::string(300000, 'x'), ""},
  };
  // The 300000 bytes of the last case are more than a pipe holds by default on Linux, so the
  // output has to be read while the child runs, or both would wait for each other.
  for (const auto &c : cases) {
    ProcessSpec spec;
    spec.argv = {script("s.sh", c.body).string()};
    spec.capture_output = true;
    auto r = run_process(spec);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->exit_code, c.exit_code) << c.body;
    EXPECT_EQ(r->signal, c.signal) << c.body;
    EXPECT_EQ(r->out, c.out) << c.body;
    EXPECT_EQ(r->err, c.err) << c.body;
    EXPECT_FALSE(r->timed_out);
  }
}

TEST_F(Process, StartFailures) {
  struct Case {
    std::vector<std::string> argv;
    std::string want;
  } cases[] = {
      {{}, "could not start the program: no program given"},
      {{"/nonexistent/prog"}, "could not start /nonexistent/prog: No such file or directory"},
      {{"printf", "x"}, "could not start printf: No such file or directory"}, // never searched
  };
  for (const auto &c : cases) {
    ProcessSpec spec;
    spec.argv = c.argv;
    auto r = run_process(spec);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.want);
    // A detached start must report the same failures at once instead of giving back a pid.
    EXPECT_FALSE(start_detached(spec));
  }
  auto plain = root / "plain.txt";
  std::ofstream(plain) << "not a program";
  ProcessSpec spec;
  // The file exists but has no execute permission, which gives EACCES instead of the missing file
  // error above.
  spec.argv = {plain.string()};
  auto r = run_process(spec);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, EACCES);
}

// Gone, or a zombie waiting for its new parent: either way it runs no more.
bool ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  if (!in)
    return true;
  std::string line;
  std::getline(in, line);
  // The program name stands in brackets and may itself hold spaces or brackets, so the last one is
  // searched for. The state letter follows after one space: in "12 (a) b) Z 1" it is the Z.
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST_F(Process, TimeoutKillsTheWholeGroup) {
  auto pidfile = root / "grandchild.pid";
  ProcessSpec spec;
  // The shell starts a background sleep, notes its pid and waits. Killing just the shell would
  // leave that sleep running for 30 seconds with the output pipe open.
  spec.argv = {
      script("slow.sh", "sleep 30 & echo $! > '" + pidfile.string() + "'; echo started; wait").string()};
  spec.capture_output = true;
  spec.timeout = 1500ms; // room for the shell to start on a loaded machine
  auto start = std::chrono::steady_clock::now();
  auto r = run_process(spec);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->timed_out);
  EXPECT_FALSE(r->succeeded());
  EXPECT_EQ(r->signal, SIGKILL);
  EXPECT_EQ(r->out, "started\n");
  // Far above the 1.5 second limit but far below the 30 seconds of the sleep.
  EXPECT_LT(took, 10s);
  pid_t grandchild = std::stoi(read_file(pidfile));
  auto end = std::chrono::steady_clock::now() + 5s;
  // The signal is sent to the grandchild without anyone here waiting for its end, so it gets up to
  // 5 seconds to disappear.
  while (!ended(grandchild) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(ended(grandchild));
}

TEST_F(Process, CancelStopsTheChild) {
  std::atomic<bool> cancel{false};
  ProcessSpec spec;
  spec.argv = {"/bin/sleep", "20"};
  spec.cancel = &cancel;
  std::thread t([&] {
    std::this_thread::sleep_for(100ms);
    cancel = true;
  });
  auto start = std::chrono::steady_clock::now();
  auto r = run_process(spec);
  // Joined before any ASSERT can return from the test; destroying a thread that is still joinable
  // ends the whole program.
  t.join();
  ASSERT_FALSE(r);
  // Cancelling gives an error and no result, unlike a timeout, which gives a result with timed_out
  // set.
  EXPECT_TRUE(r.error().cancelled());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(Process, WorkingFolderEnvironmentAndFds) {
  // A descriptor without close-on-exec must not leak into the child.
  int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  ::setenv("YORV_PROCESS_INHERITED", "kept", 1);
  ProcessSpec spec;
  spec.argv = {
      script("env.sh", "pwd; printf '%s|%s\\n' \"$YORV_X\" \"$YORV_PROCESS_INHERITED\"; ls /proc/$$/fd")
          .string()};
  spec.working_dir = root;
  // The second name is also set in this process, as "kept"; the child must see "over", so the
  // given values win over inherited ones.
  spec.env = {{"YORV_X", "v a l"}, {"YORV_PROCESS_INHERITED", "over"}};
  spec.capture_output = true;
  std::string seen;
  // Capturing and the callback are both on, and each must get the same bytes.
  spec.on_stdout = [&](std::string_view chunk) { seen.append(chunk); };
  auto r = run_process(spec);
  ::close(leaky);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->out, seen);
  std::istringstream lines(r->out);
  std::string line;
  std::getline(lines, line);
  // pwd may print the path with links resolved, so the folder is made canonical before the
  // comparison.
  EXPECT_EQ(fs::path(line), fs::canonical(root));
  std::getline(lines, line);
  EXPECT_EQ(line, "v a l|over");
  std::vector<std::string> fds;
  while (std::getline(lines, line))
    fds.push_back(line);
  // Besides the three standard streams, numbers from 10 up are accepted because shells keep the
  // script they are reading there. A leaked descriptor would normally have a low number, such as
  // 3.
  for (const auto &fd : fds)
    EXPECT_TRUE(fd == "0" || fd == "1" || fd == "2" || std::stoi(fd) >= 10) << "leaked fd " << fd;
  ::unsetenv("YORV_PROCESS_INHERITED");
}

TEST_F(Process, OutputIsCappedButDrained) {
  ProcessSpec spec;
  spec.argv = {script("big.sh", "head -c 1000000 /dev/zero").string()};
  spec.capture_output = true;
  spec.max_output = 1000;
  auto r = run_process(spec);
  ASSERT_TRUE(r);
  // Success shows that the rest was read and thrown away: with 1000 bytes kept of 1000000, a
  // reader that stopped there would leave head blocked or killed by a broken pipe.
  EXPECT_TRUE(r->succeeded());
  EXPECT_EQ(r->out.size(), 1000u);
}

TEST_F(Process, DetachedChildRunsInItsOwnSession) {
  auto out = root / "detached.txt";
  ProcessSpec spec;
  // The sixth field of the stat line is the session id, hence the five names read before it. This
  // simple split works because the script's name has no spaces.
  spec.argv = {
      script("d.sh", "read a b c d e sid rest < /proc/$$/stat; echo \"$$ $sid\" > '" + out.string() + "'")
          .string()};
  auto pid = start_detached(spec);
  ASSERT_TRUE(pid) << pid.error().message;
  ASSERT_TRUE(wait_for_file(out, 5s));
  std::this_thread::sleep_for(20ms); // let the line be complete
  std::istringstream in(read_file(out));
  pid_t self = 0, sid = 0;
  in >> self >> sid;
  EXPECT_EQ(self, *pid);
  // A process whose session id equals its own pid leads that session.
  EXPECT_EQ(sid, *pid);
}

TEST_F(Process, FindOnPathSkipsRelativeFolders) {
  auto bin = root / "bin";
  auto local = root / "local";
  fs::create_directories(bin);
  fs::create_directories(local);
  auto make = [](const fs::path &p, bool exec) {
    std::ofstream(p) << "#!/bin/sh\n";
    fs::permissions(p, exec ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
  };
  // A working program that only the relative entries of PATH lead to; finding it would show that
  // they were searched.
  make(local / "tool", true);
  make(bin / "noexec", false);
  make(bin / "tool", true);
  yorv::test::EnvGuard env;
  // Makes "local" and "./local" point at the real folder, so they are passed over for being
  // relative and not for being absent.
  ASSERT_EQ(::chdir(root.c_str()), 0);
  env.set("PATH", "local::./local:" + bin.string());
  EXPECT_EQ(find_on_path("tool"), bin / "tool");
  // The file lies in a folder that is searched, but it is not executable.
  EXPECT_EQ(find_on_path("noexec"), std::nullopt);
  EXPECT_EQ(find_on_path("missing"), std::nullopt);
  EXPECT_EQ(find_on_path(""), std::nullopt);
  EXPECT_EQ(find_on_path((bin / "tool").string()), bin / "tool");
  // Leaves the temporary folder before it is removed, so that later tests have a working folder
  // that exists.
  ASSERT_EQ(::chdir("/"), 0);
}
