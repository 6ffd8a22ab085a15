/*
 * Tests writing a file through a temporary neighbour that is then renamed over the target, so that
 * the target always holds one whole document. The naming and layout helpers are checked against
 * fixed tables, the write functions by looking at the folder afterwards: contents, stray names,
 * mode and error. The temporary name contains the process id, so a test can plant or look for that
 * file only because the writer runs in the same process. The last test instead forks a writer and
 * kills it.
 */
#include "atomic_file.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

using namespace yorv::engine;
namespace fs = std::filesystem;
using yorv::test::read_file;
using yorv::test::TempDir;

namespace {

std::vector<std::string> names_in(const fs::path &dir) {
  std::vector<std::string> names;
  for (auto &e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace

// Only the last extension gives way: downloads.json.bak loses .bak and gains .json.tmp. plus the
// pid, while a name without an extension just gets the suffix added.
TEST(AtomicFile, TempPathReplacesTheExtension) {
  const std::string pid = std::to_string(::getpid());
  struct Case {
    const char *target;
    std::string temp;
  } cases[] = {
      {"/d/downloads.json", "/d/downloads.json.tmp." + pid},
      {"/d/settings.json", "/d/settings.json.tmp." + pid},
      {"/d/downloads.json.bak", "/d/downloads.json.json.tmp." + pid},
      {"/d/noext", "/d/noext.json.tmp." + pid},
      {"bare.json", "bare.json.tmp." + pid},
  };
  for (const auto &c : cases)
    EXPECT_EQ(atomic_temp_path(c.target).string(), c.temp) << c.target;
  EXPECT_EQ(with_extension("/d/downloads.json", "json.bak").string(), "/d/downloads.json.bak");
  EXPECT_EQ(with_extension("/d/downloads.json", "json.corrupt").string(), "/d/downloads.json.corrupt");
}

TEST(AtomicFile, PrettyTextLayout) {
  // ordered_json keeps members as parsed, so b stays before a. Empty containers stay on one line,
  // the escaped letter comes out as its two raw UTF-8 bytes, and the line break is escaped again.
  struct Case {
    nlohmann::ordered_json value;
    const char *text;
  } cases[] = {
      {nlohmann::ordered_json::array(), "[]"},
      {nlohmann::ordered_json::object(), "{}"},
      {nlohmann::ordered_json::parse(R"({"b":1,"a":[true,null],"c":{},"d":"\u00e9\n"})"),
       "{\n  \"b\": 1,\n  \"a\": [\n    true,\n    null\n  ],\n  \"c\": {},\n  \"d\": \"\xc3\xa9\\n\"\n}"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(json_pretty_text(c.value), c.text);
}

TEST(AtomicFile, WritesCreatesFoldersAndLeavesNoTemporaryFile) {
  TempDir dir("yorv-atomic");
  const fs::path target = dir.path / "a" / "b" / "downloads.json";
  ASSERT_TRUE(write_json_atomic(target, nlohmann::ordered_json::array()));
  EXPECT_EQ(read_file(target), "[]");
  ASSERT_TRUE(write_json_atomic(target, nlohmann::ordered_json::parse("[1]")));
  EXPECT_EQ(read_file(target), "[\n  1\n]");
  // Two writes have gone through by now, so a leftover temporary file would show up as a second
  // name.
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"downloads.json"});
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AtomicFile, BareFileNameGoesToTheCurrentFolder) {
  TempDir dir("yorv-atomic");
  const fs::path old = fs::current_path();
  fs::current_path(dir.path);
  auto result = write_text_atomic("bare.json", "{}");
  // The current folder belongs to the whole process, so it is put back before the first assertion,
  // which could leave the test early.
  fs::current_path(old);
  ASSERT_TRUE(result);
  EXPECT_EQ(read_file(dir.path / "bare.json"), "{}");
  EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"bare.json"});
}

TEST(AtomicFile, FailuresLeaveTheTargetAlone) {
  TempDir dir("yorv-atomic");
  // The target is a non-empty folder: every rename fails.
  {
    const fs::path target = dir.path / "busy.json";
    fs::create_directories(target / "inside");
    auto start = std::chrono::steady_clock::now();
    auto result = write_text_atomic(target, "[]");
    auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "could not atomically replace " + target.string());
    // The write has to keep at it for about 200 ms before giving up on the rename; an immediate
    // failure does not pass.
    EXPECT_GE(waited, std::chrono::milliseconds(195));
    EXPECT_FALSE(fs::exists(atomic_temp_path(target)));
    EXPECT_TRUE(fs::is_directory(target / "inside"));
  }
  // A link planted under the temporary name is not followed.
  {
    const fs::path target = dir.path / "linked.json";
    const fs::path victim = dir.path / "victim";
    std::ofstream(victim) << "keep";
    std::ofstream(target) << "old";
    fs::create_symlink(victim, atomic_temp_path(target));
    auto result = write_text_atomic(target, "[]");
    ASSERT_FALSE(result);
    EXPECT_EQ(read_file(victim), "keep");
    EXPECT_EQ(read_file(target), "old");
  }
  // The parent folder cannot be created because a file stands in its place.
  {
    std::ofstream(dir.path / "plain") << "x";
    auto result = write_text_atomic(dir.path / "plain" / "x.json", "[]");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, yorv::engine::ErrorKind::Io);
  }
}

TEST(AtomicFile, ReplacesAnExistingTarget) {
  TempDir dir("yorv-atomic");
  const fs::path target = dir.path / "settings.json";
  std::ofstream(target) << "old contents that are longer than the new ones";
  ASSERT_TRUE(write_text_atomic(target, "{}"));
  EXPECT_EQ(read_file(target), "{}");
  // A temporary file left by an earlier failed write is truncated and used again.
  std::ofstream(atomic_temp_path(target)) << "stale stale stale stale";
  ASSERT_TRUE(write_text_atomic(target, "[]"));
  EXPECT_EQ(read_file(target), "[]");
  EXPECT_FALSE(fs::exists(atomic_temp_path(target)));
}

// A writer killed at any moment leaves either the old or the new document, whole.
TEST(AtomicFile, KilledWriterLeavesOldOrNew) {
  TempDir dir("yorv-atomic");
  const fs::path target = dir.path / "state.json";
  // The two documents differ in letter and in length, so a cut or mixed file equals neither.
  const std::string a(200000, 'a'), b(300000, 'b');
  ASSERT_TRUE(write_text_atomic(target, a));
  std::mt19937 rng(12345);
  for (int round = 0; round < 100; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child never leaves this loop by itself; only SIGKILL ends it, so it cannot run on into
    // the remaining tests. Its first write is b, since 0 % 2 is 0.
    if (child == 0) {
      for (int i = 0;; ++i)
        (void)write_text_atomic(target, i % 2 ? a : b);
    }
    ::usleep(std::uniform_int_distribution<int>(0, 5000)(rng));
    ::kill(child, SIGKILL);
    // Waiting for the child to end makes sure that no write is still under way when the file is
    // read.
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string now = read_file(target);
    ASSERT_TRUE(now == a || now == b) << "round " << round << " size " << now.size();
  }
}
