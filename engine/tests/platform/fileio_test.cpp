/*
 * Checks the file that a download writes into: opening, writing at offsets, sizing, and noticing
 * that someone else touched it. The checks come in two kinds that complement each other:
 * check_whole asks the open file, check_same_file asks what now lies at the path. The last test
 * runs both after each kind of interference and compares their exact messages.
 */
#include "fileio.h"

#include <functional>

#include <unistd.h>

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
  // Bytes 2 and 3 are replaced, giving "abXYef"; growing to 8 then adds two zero bytes at the end.
  // Had open emptied the file, "ab" and "ef" would be lost.
  ASSERT_TRUE((*f)->write_at(2, "XY"));
  ASSERT_TRUE((*f)->set_size(8));
  ASSERT_TRUE((*f)->flush());
  // The length is given because the text holds zero bytes, at the first of which the string would
  // otherwise end.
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
  // Error 40 is ELOOP on Linux, the answer to opening a link when links must not be followed.
  EXPECT_NE(f.error().message.find("os error 40"), std::string::npos) << f.error().message;
  EXPECT_EQ(t::read_file(victim), "keep me");
}

// What the checks of an open part file say after something happened to it (or did not).
TEST(OutputFile, ChecksTellAFileChangedUnderItsWriter) {
  t::TempDir dir("yorv-fileio");
  struct Case {
    const char *name;
    // Acts on the path from outside while the writer still holds the file open.
    std::function<void(const fs::path &)> act;
    std::string whole;     // what check_whole says with 8 bytes expected; empty: nothing
    std::string same_file; // what check_same_file says of the path; empty: nothing
  } cases[] = {
      {"left alone", [](const fs::path &) {}, "", ""},
      {"cut", [](const fs::path &p) { ASSERT_EQ(::truncate(p.c_str(), 3), 0); },
       " was cut to 3 bytes while the download ran (8 bytes expected)", ""},
      {"grown", [](const fs::path &p) { ASSERT_EQ(::truncate(p.c_str(), 9), 0); },
       " grew to 9 bytes while the download ran (8 bytes expected)", ""},
      {"deleted", [](const fs::path &p) { fs::remove(p); }, " was deleted while the download ran",
       " was deleted while the download ran"},
      {"replaced",
       [](const fs::path &p) {
         // The new file has the expected 8 bytes, so its size can't give it away.
         t::write_file(p.string() + ".new", "12345678");
         fs::rename(p.string() + ".new", p);
       },
       " was replaced by another file while the download ran",
       " was replaced by another file while the download ran"},
      {"moved away, another in its place",
       [](const fs::path &p) {
         // The open file lives on under another name with its 8 bytes, so check_whole finds
         // nothing wrong; only the look at the path tells.
         fs::rename(p, p.string() + ".away");
         t::write_file(p, "12345678");
       },
       "", " was replaced by another file while the download ran"},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path part = dir.path / ("f" + std::to_string(++n) + ".tvpart");
    auto f = OutputFile::open(part);
    ASSERT_TRUE(f) << f.error().message;
    ASSERT_TRUE((*f)->set_size(8));
    // Has to be taken before the interference, as it is what the path is compared with afterwards.
    const auto id = (*f)->identity();
    ASSERT_TRUE(id);
    // A failed ASSERT within act leaves only that lambda, so the checks below still run.
    c.act(part);
    // f is still open here, so the system can't reuse the old file's inode for the one put in its
    // place.
    const Status whole = (*f)->check_whole(8), same = check_same_file(part, *id);
    EXPECT_EQ(whole ? "" : whole.error().message,
              c.whole.empty() ? "" : "the partial file " + part.string() + c.whole);
    EXPECT_EQ(same ? "" : same.error().message,
              c.same_file.empty() ? "" : "the partial file " + part.string() + c.same_file);
  }
}

} // namespace
} // namespace yorv::engine
