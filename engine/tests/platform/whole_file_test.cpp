/*
 * Checks reading a whole file, replacing one atomically and clearing temporary files left by
 * writers that died. The tests compare bytes, modes and errno codes, and look at the folder
 * afterwards, since a failed write must leave the target and its neighbours as they were. The
 * cleanup test forks real processes, because whether a file goes depends on the process id at the
 * end of its name.
 */
#include "whole_file.h"

#include <cerrno>
#include <set>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support.h"

namespace yorv::engine {
namespace {

namespace fs = std::filesystem;
namespace t = yorv::test;

// Counts the entries with another name, so an empty folder passes too.
bool only_entry(const fs::path &dir, const fs::path &name) {
  std::size_t n = 0;
  for (const auto &e : fs::directory_iterator(dir))
    n += e.path().filename() == name ? 0 : 1;
  return n == 0;
}

TEST(WholeFile, ReadsBytesOrTellsTheErrno) {
  t::TempDir dir("yorv-whole");
  // Multiplying by 7 runs through all 256 byte values, so NULs and bytes above 127 must come back
  // unchanged.
  std::string big(300000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 7);
  t::write_file(dir.path / "big", big);
  t::write_file(dir.path / "empty", "");
  // An err of 0 means the read must succeed. "." is the folder itself and must give EISDIR, not an
  // empty result.
  struct Case {
    const char *name;
    int err;
    std::string want;
  } cases[] = {{"big", 0, big}, {"empty", 0, ""}, {"missing", ENOENT, ""}, {".", EISDIR, ""}};
  for (const auto &c : cases) {
    auto r = read_whole_file(dir.path / c.name);
    if (c.err == 0) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().message;
      EXPECT_EQ(*r, c.want) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().code, c.err) << c.name;
      EXPECT_EQ(r.error().kind, ErrorKind::Io) << c.name;
    }
  }
}

TEST(WholeFile, WriteReplacesOrKeepsWhatIsThere) {
  t::TempDir dir("yorv-whole");
  const fs::path target = dir.path / "list.json";
  ASSERT_TRUE(write_file_atomic(target, "one"));
  ASSERT_TRUE(write_file_atomic(target, "two"));
  EXPECT_EQ(t::read_file(target), "two");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The default mode lets only the owner read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // With never_replace an existing target gives EEXIST and keeps its text, while a free name is
  // written as usual.
  auto kept = write_file_atomic(target, "three", AtomicWrite::never_replace());
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().code, EEXIST);
  EXPECT_EQ(t::read_file(target), "two");
  ASSERT_TRUE(write_file_atomic(dir.path / "new.json", "four", AtomicWrite::never_replace()));
  EXPECT_EQ(t::read_file(dir.path / "new.json"), "four");

  AtomicWrite shared;
  shared.mode = 0644;
  ASSERT_TRUE(write_file_atomic(dir.path / "entry.desktop", "x", shared));
  ASSERT_EQ(::stat((dir.path / "entry.desktop").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(WholeFile, FailedWriteLeavesNoTemporaryFile) {
  t::TempDir dir("yorv-whole");
  // A folder in the target's place: the rename fails, the temporary file must go.
  const fs::path target = dir.path / "taken";
  // The folder isn't empty, and a file can't be renamed over a folder in any case.
  fs::create_directories(target / "inside");
  EXPECT_FALSE(write_file_atomic(target, "bytes"));
  EXPECT_TRUE(only_entry(dir.path, "taken"));
}

TEST(WholeFile, NeverWritesThroughALinkAtTheTemporaryName) {
  t::TempDir dir("yorv-whole");
  const fs::path victim = dir.path / "victim";
  t::write_file(victim, "keep me");
  const fs::path target = dir.path / "settings.json";
  AtomicWrite how;
  // Setting the temporary name lets the test put a link there beforehand. The write has to fail
  // instead of following it, or "victim" would be overwritten.
  how.temp = dir.path / "planted";
  fs::create_symlink(victim, *how.temp);
  EXPECT_FALSE(write_file_atomic(target, "new", how));
  EXPECT_EQ(t::read_file(victim), "keep me");
  EXPECT_FALSE(fs::exists(target));
}

// A process that stays until it is killed: a forked copy of this program, or another program.
struct Running {
  pid_t pid = -1;
  // If execl fails, the child falls into the pause loop and remains a copy of this program. The
  // loop never returns, so the child can't run on into the test.
  explicit Running(bool this_program) {
    pid = ::fork();
    if (pid == 0) {
      if (!this_program)
        ::execl("/bin/sleep", "sleep", "60", static_cast<char *>(nullptr));
      for (;;)
        ::pause();
    }
  }
  // waitpid collects the killed child, which would otherwise stay as a zombie.
  ~Running() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
};

// Temporary files of writes that were killed are removed once their process is gone or is another program;
// those of this process and of running copies of this program stay, and so does everything else.
TEST(WholeFile, StaleTemporaryFilesOfEndedProcessesAreRemoved) {
  t::TempDir dir("yorv-whole");
  // _exit ends the child without running the test program's exit handlers. The parent then waits
  // for it, so the id no longer belongs to any process.
  pid_t ended = ::fork();
  if (ended == 0)
    ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  Running copy(true), other(false);
  // Until the exec has happened, the child's exe link still names this test program, and its file
  // would count as one of a running copy and stay.
  ASSERT_TRUE(t::wait_until([&] {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(other.pid) + "/exe", ec).filename() == "sleep";
  }));
  const std::string own = std::to_string(::getpid());
  // A name matches only with text before ".tmp." and nothing but digits after it, so ".tmp." with
  // an ended id stays, as does "12ab".
  struct Case {
    std::string name;
    bool stays;
  } cases[] = {
      {"downloads.json.tmp." + std::to_string(ended), false},
      {"downloads.json.json.tmp." + std::to_string(ended), false},
      {"settings.json.tmp." + std::to_string(other.pid), false},
      {"settings.json.corrupt.tmp.4194305", false}, // above any process id
      {"downloads.json.tmp." + std::to_string(copy.pid), true},
      {"downloads.json.tmp." + own, true},
      {"downloads.json.tmp.12ab", true},
      {"downloads.json.tmp.", true},
      {"notes.tmp", true},
      {"downloads.json", true},
      {".tmp." + std::to_string(ended), true},
  };
  for (const auto &c : cases)
    t::write_file(dir.path / c.name, std::string(1000, 'x'));
  // The folder and the link carry matching names with an ended id, yet must stay: only regular
  // files are removed.
  fs::create_directory(dir.path / ("folder.tmp." + std::to_string(ended)));
  fs::create_symlink(dir.path / "downloads.json", dir.path / ("link.tmp." + std::to_string(ended)));

  std::size_t gone = 0;
  for (const auto &c : cases)
    gone += c.stays ? 0 : 1;
  EXPECT_EQ(remove_stale_temp_files(dir.path), gone);
  for (const auto &c : cases)
    EXPECT_EQ(fs::exists(dir.path / c.name), c.stays) << c.name;
  EXPECT_TRUE(fs::is_directory(dir.path / ("folder.tmp." + std::to_string(ended))));
  EXPECT_TRUE(fs::is_symlink(dir.path / ("link.tmp." + std::to_string(ended))));
  // A missing folder counts as nothing to remove, not as an error.
  EXPECT_EQ(remove_stale_temp_files(dir.path / "missing"), 0u);
}

} // namespace
} // namespace yorv::engine
