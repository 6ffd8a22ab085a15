/*
 * Runs one table of byte strings through both valid_utf8 and utf8_lossy, so the verdict and the
 * repaired text are checked on the same input.
 */
#include "utf8_text.h"

#include <gtest/gtest.h>

using namespace yorv::engine;

TEST(Utf8Text, ValidAndLossy) {
  // U+FFFD, the replacement character, as its three UTF-8 bytes.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    bool valid;
    // Equals `in` when valid. A cut-short but possible prefix gives one `r` (E2 82), while ED A0
    // 80 gives three, as A0 cannot follow ED.
    std::string lossy;
  } cases[] = {
      {"", true, ""},
      {"plain", true, "plain"},
      {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", true, "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a\x80z", false, "a" + r + "z"},
      {"\xC0\xAF", false, r + r},                 // overlong
      {"\xED\xA0\x80", false, r + r + r},         // surrogate
      {"\xF4\x90\x80\x80", false, r + r + r + r}, // above U+10FFFF
      {"\xE2\x82", false, r},                     // cut short: one replacement
      {"\xF0\x9F\x98x", false, r + "x"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(valid_utf8(c.in), c.valid) << c.in;
    EXPECT_EQ(utf8_lossy(c.in), c.lossy) << c.in;
  }
}
