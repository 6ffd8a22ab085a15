#include "engine_patterns.h"

#include <gtest/gtest.h>

using namespace yorv::engine;

TEST(EnginePatterns, AnchorsAndAttributes) {
  const auto &rx = grabber_link_regexes();
  ASSERT_TRUE(rx.tag_stripper.ok() && rx.attribute_links.ok() && rx.anchors.ok());
  std::string html = "<A HREF=/files/a.zip class=x>Get <b>the\nfile</b></a >";
  std::string q1, q2, bare, text;
  ASSERT_TRUE(RE2::PartialMatch(html, rx.anchors, &q1, &q2, &bare, &text));
  EXPECT_EQ(bare, "/files/a.zip");
  EXPECT_EQ(text, "Get <b>the\nfile</b>");
  RE2::GlobalReplace(&text, rx.tag_stripper, "");
  EXPECT_EQ(text, "Get the\nfile");
  struct Case {
    const char *html;
    const char *value;
  };
  const Case cases[] = {{"<img SRC=\"a.png\">", "a.png"},
                        {"<video Poster='p.jpg'>", "p.jpg"},
                        {"<div data-HREF=\"d.bin\">", "d.bin"}};
  for (const auto &c : cases) {
    std::string d, s;
    ASSERT_TRUE(RE2::PartialMatch(c.html, rx.attribute_links, &d, &s)) << c.html;
    EXPECT_EQ(d.empty() ? s : d, c.value);
  }
}

// The page patterns read UTF-8, with a memory budget of their own.
TEST(EnginePatterns, PageTextOptions) {
  const auto &rx = grabber_link_regexes();
  for (const RE2 *re : {&rx.tag_stripper, &rx.attribute_links, &rx.anchors}) {
    EXPECT_EQ(re->options().encoding(), RE2::Options::EncodingUTF8);
    EXPECT_EQ(re->options().max_mem(), int64_t(16) << 20);
  }
  std::string q1, q2, bare, text;
  ASSERT_TRUE(RE2::PartialMatch("<a href=\"caf\xC3\xA9.zip\">\xC3\x89t\xC3\xA9</a>", rx.anchors, &q1, &q2,
                                &bare, &text));
  EXPECT_EQ(q1, "caf\xC3\xA9.zip");
  EXPECT_EQ(text, "\xC3\x89t\xC3\xA9");
}

TEST(EnginePatterns, FfmpegAssetTable) {
  struct Case {
    std::vector<std::string> names;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {{"ffmpeg-n7.0.2-latest-win64-gpl-7.0.zip", "ffmpeg-n7.1-latest-win64-gpl-7.1.zip"},
       "ffmpeg-n7.1-latest-win64-gpl-7.1.zip"},
      {{"ffmpeg-n7.1.1-latest-win64-gpl-7.1.zip", "ffmpeg-n7.1-latest-win64-gpl-7.1.zip"},
       "ffmpeg-n7.1.1-latest-win64-gpl-7.1.zip"},
      {{"ffmpeg-master-latest-win64-gpl.zip", "readme.txt"}, "ffmpeg-master-latest-win64-gpl.zip"},
      {{"readme.txt"}, std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(choose_ffmpeg_asset(c.names), c.want);
}
