/*
 * Checks how copy_of judges a path against a source: whole, cut short, or no copy at all. One
 * small source tree serves all cases and is only read; each case makes its candidate at a new
 * path, and the verdict is then compared with the wanted one. File cases write their bytes
 * directly, while most folder cases start from a true copy and change one thing in it.
 */
#include "file_moves.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace yorv::engine {
namespace {

namespace fs = std::filesystem;
namespace t = yorv::test;

// What a copy left is told apart from anything else at its place: only a file or folder with at least one
// byte, every one of them the source's, counts as the copy's.
TEST(CopyOf, OnlyTheSourcesBytesMakeACopy) {
  t::TempDir dir("yorv-copy-of");
  const fs::path src = dir.path / "src";
  // The folders are not made beforehand; write_file has to create them.
  t::write_file(src / "a.bin", "abcdef");
  t::write_file(src / "sub" / "b.bin", "xyz");
  // Lets a folder holding just this file agree with the source and still be refused, because no
  // byte backs it up.
  t::write_file(src / "empty", "");
  fs::create_symlink("a.bin", src / "link");
  struct Case {
    const char *name;
    const char *source; // under src
    std::function<void(const fs::path &)> make;
    CopyOf want;
  };
  // The bytes are captured by value because the returned lambda runs long after this call has
  // ended.
  const auto file = [](std::string bytes) { return [bytes](const fs::path &p) { t::write_file(p, bytes); }; };
  // Makes a faithful copy and then applies one change, so the verdict hangs on that change alone.
  // Links are copied as links; followed instead, "link" would become a regular file and even the
  // unchanged copy would differ from the source.
  const auto copied = [&](std::function<void(const fs::path &)> change) {
    return [&src, change](const fs::path &p) {
      fs::copy(src, p, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
      change(p);
    };
  };
  // For files, "abc" is the first 3 of the 6 source bytes and counts as cut, while "abX" is as
  // short but differs in its third byte and counts as no copy. A second name of the source has all
  // the right bytes, yet it is the source itself.
  const Case cases[] = {
      {"a whole file", "a.bin", file("abcdef"), CopyOf::Whole},
      {"a file cut short", "a.bin", file("abc"), CopyOf::Cut},
      {"an empty file", "a.bin", file(""), CopyOf::No},
      {"a file of other bytes", "a.bin", file("abX"), CopyOf::No},
      {"a longer file", "a.bin", file("abcdefg"), CopyOf::No},
      {"a link to the source", "a.bin", [&](const fs::path &p) { fs::create_symlink(src / "a.bin", p); },
       CopyOf::No},
      {"a whole folder", "", copied([](const fs::path &) {}), CopyOf::Whole},
      {"a folder with a file cut short", "",
       copied([](const fs::path &p) { fs::resize_file(p / "a.bin", 2); }), CopyOf::Cut},
      {"a folder without one of its files", "",
       copied([](const fs::path &p) { fs::remove(p / "sub" / "b.bin"); }), CopyOf::Cut},
      {"a folder with a file of its own", "",
       copied([](const fs::path &p) { t::write_file(p / "mine", "m"); }), CopyOf::No},
      {"a folder with a file of other bytes", "",
       copied([](const fs::path &p) { t::write_file(p / "sub" / "b.bin", "xyQ"); }), CopyOf::No},
      {"a folder with another link", "", copied([](const fs::path &p) {
         // The old link has to go first, since create_symlink fails on a name that is taken.
         fs::remove(p / "link");
         fs::create_symlink("sub", p / "link");
       }),
       CopyOf::No},
      {"an empty folder", "", [](const fs::path &p) { fs::create_directories(p); }, CopyOf::No},
      {"a folder of empty files", "", [](const fs::path &p) { t::write_file(p / "empty", ""); }, CopyOf::No},
      {"nothing", "a.bin", [](const fs::path &) {}, CopyOf::No},
      {"a second name of the source", "a.bin",
       [&](const fs::path &p) { fs::create_hard_link(src / "a.bin", p); }, CopyOf::No},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A number for each case keeps what one case left from being judged in the next.
    const fs::path copy = dir.path / ("copy-" + std::to_string(++n));
    c.make(copy);
    EXPECT_EQ(copy_of(copy, src / c.source), c.want);
  }
}

} // namespace
} // namespace yorv::engine
