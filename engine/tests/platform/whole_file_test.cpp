#include "whole_file.h"

#include <cerrno>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support.h"

namespace yorv::engine {
namespace {

namespace fs = std::filesystem;
namespace t = yorv::test;

bool only_entry(const fs::path &dir, const fs::path &name) {
  std::size_t n = 0;
  for (const auto &e : fs::directory_iterator(dir))
    n += e.path().filename() == name ? 0 : 1;
  return n == 0;
}

TEST(WholeFile, ReadsBytesOrTellsTheErrno) {
  t::TempDir dir("yorv-whole");
  std::string big(300000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 7);
  t::write_file(dir.path / "big", big);
  t::write_file(dir.path / "empty", "");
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
  EXPECT_EQ(st.st_mode & 0777, 0600u);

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
  how.temp = dir.path / "planted";
  fs::create_symlink(victim, *how.temp);
  EXPECT_FALSE(write_file_atomic(target, "new", how));
  EXPECT_EQ(t::read_file(victim), "keep me");
  EXPECT_FALSE(fs::exists(target));
}

} // namespace
} // namespace yorv::engine
