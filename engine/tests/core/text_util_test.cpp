#include "text_util.h"

#include <gtest/gtest.h>

using namespace yorv::engine;

TEST(TextUtil, CaseOnlyChangesAsciiLetters) {
  EXPECT_EQ(ascii_lower("MiXeD-09_Z\xC3\x84"), "mixed-09_z\xC3\x84");
  EXPECT_EQ(ascii_upper("MiXeD-09_z\xC3\xA4"), "MIXED-09_Z\xC3\xA4");
  struct Case {
    const char *a, *b;
    bool equal;
  } cases[] = {
      {"Content-Length", "content-length", true},
      {"", "", true},
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"\xC3\x84", "\xC3\xA4", false},
      {"[", "{", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ascii_iequal(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(TextUtil, TrimsAsciiSpaceOnly) {
  struct Case {
    const char *in, *want;
  } cases[] = {
      {" \t\r\n\f\vx y\v\f\n\r\t ", "x y"},
      {"   ", ""},
      {"", ""},
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(trim_ascii_space(c.in), c.want) << c.in;
}

TEST(TextUtil, HexAndPercent) {
  EXPECT_EQ(hex_value('0'), 0);
  EXPECT_EQ(hex_value('f'), 15);
  EXPECT_EQ(hex_value('F'), 15);
  EXPECT_EQ(hex_value('g'), -1);
  EXPECT_EQ(hex_lower(std::string_view("\x00\x7f\xab\xff", 4)), "007fabff");
  struct Case {
    const char *in, *want;
  } cases[] = {
      {"a%20b", "a b"},     {"%41%4a%4A", "AJJ"}, {"100%", "100%"},       {"%4", "%4"},
      {"%zz%4g", "%zz%4g"}, {"%25%32", "%2"},     {"%C3%A4", "\xC3\xA4"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(percent_decode_bytes(c.in), c.want) << c.in;
}

TEST(TextUtil, Base64) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"user:pässwort", "dXNlcjpww6Rzc3dvcnQ="},
      {std::string("\x00\xff\xfe\x80", 4), "AP/+gA=="},
  };
  for (const auto &c : cases)
    EXPECT_EQ(base64_encode(c.in), c.want) << c.in;
}

TEST(TextUtil, ParseU64) {
  struct Case {
    const char *in;
    std::optional<std::uint64_t> want;
  } cases[] = {
      {"0", 0},
      {"+42", 42},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1x", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse_u64(c.in), c.want) << c.in;
}

TEST(TextUtil, VisibleText) {
  EXPECT_TRUE(visible_text("bytes 0-9/10\twith tab"));
  EXPECT_TRUE(visible_text(""));
  EXPECT_FALSE(visible_text("line\nbreak"));
  EXPECT_FALSE(visible_text("del\x7f"));
  EXPECT_FALSE(visible_text("\xC3\xA4"));
}
