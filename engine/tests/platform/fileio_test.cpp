#include "fileio.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace yorv::engine {
namespace {

namespace fs = std::filesystem;
namespace t = yorv::test;

TEST(OutputFile, WritesAtOffsetsAndKeepsWhatIsThere) {
  t::TempDir dir("yorv-fileio");
  const fs::path part = dir.path / "a.bin.tvpart";
  t::write_file(part, "abcdef");
  auto f = OutputFile::open(part);
  ASSERT_TRUE(f) << f.error().message;
  ASSERT_TRUE((*f)->write_at(2, "XY"));
  ASSERT_TRUE((*f)->set_size(8));
  ASSERT_TRUE((*f)->flush());
  EXPECT_EQ(t::read_file(part), std::string("abXYef\0\0", 8));
}

TEST(OutputFile, NeverWritesThroughALink) {
  t::TempDir dir("yorv-fileio");
  const fs::path victim = dir.path / "elsewhere.txt";
  t::write_file(victim, "keep me");
  const fs::path part = dir.path / "a.bin.tvpart";
  fs::create_symlink(victim, part);
  auto f = OutputFile::open(part);
  ASSERT_FALSE(f);
  EXPECT_NE(f.error().message.find("os error 40"), std::string::npos) << f.error().message;
  EXPECT_EQ(t::read_file(victim), "keep me");
}

} // namespace
} // namespace yorv::engine
