#include "utf8_text.h"

#include <vector>

#include <gtest/gtest.h>

using namespace yorv::engine;

TEST(Utf8Text, ValidAndLossy) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    bool valid;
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

TEST(Utf8Text, UnicodeWhiteSpace) {
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                     U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'})
    EXPECT_TRUE(is_unicode_space(c)) << static_cast<unsigned>(c);
  for (char32_t c : {U'x', U'\0', U'\u0008', U'\u200B', U'\uFEFF', U'\u180E', U'\u2060'})
    EXPECT_FALSE(is_unicode_space(c)) << static_cast<unsigned>(c);
}

TEST(Utf8Text, TrimUnicodeSpace) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {" \t\r\n ", ""},
      {"\xC2\xA0name\xE3\x80\x80", "name"},      // no-break and ideographic space
      {"\xE2\x80\x83 a b \xE2\x80\xA9", "a b"},  // inner blanks stay
      {"\x85x\x85", "\x85x\x85"},                // a lone byte 0x85 is not U+0085
      {"\xC2\x85x\xC2\x85", "x"},                // U+0085 itself is
      {"\xE2\x80x ", "\xE2\x80x"},               // a cut sequence is not white space
      {" \xE2\x80\x8B ", "\xE2\x80\x8B"},        // zero-width space is not white space
      {"\xF0\x9F\x98\x80 ", "\xF0\x9F\x98\x80"}, // a four-byte character before a blank
  };
  for (const auto &c : cases)
    EXPECT_EQ(trim_unicode_space(c.in), c.want) << c.in;
}

// Decoding one character at a time: valid sequences whole, any other byte on its own.
TEST(Utf8Text, NextCodePoint) {
  struct Case {
    std::string in;
    std::vector<char32_t> want;
  } cases[] = {
      {"a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", {U'a', U'\u00E4', U'\u20AC', U'\U0001F600'}},
      {"\xC0\xA0", {0xC0, 0xA0}},           // an overlong blank is two bytes, not a blank
      {"\xED\xA0\x80", {0xED, 0xA0, 0x80}}, // a surrogate
      {"\xE2\x82", {0xE2, 0x82}},           // cut short at the end
      {"\x80z", {0x80, U'z'}},
  };
  for (const auto &c : cases) {
    std::vector<char32_t> got;
    for (std::size_t i = 0; i < c.in.size();)
      got.push_back(next_code_point(c.in, i));
    EXPECT_EQ(got, c.want) << c.in;
  }
}
