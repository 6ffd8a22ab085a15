#include "hls_playlist.h"

#include <gtest/gtest.h>

using namespace yorv::engine;

namespace {

const std::string base = "http://h.test/path/index.m3u8";

TEST(AttributeList, QuotedCommasUpperCaseNamesAndLaterWins) {
  auto a = parse_attribute_list("METHOD=AES-128,uri=\"k,1.bin\",IV=0x01, spaced = a b ,METHOD=NONE");
  EXPECT_EQ(a.at("METHOD"), "NONE");
  EXPECT_EQ(a.at("URI"), "k,1.bin");
  EXPECT_EQ(a.at("IV"), "0x01");
  EXPECT_EQ(a.at("SPACED"), " a b ");
  EXPECT_TRUE(parse_attribute_list("").empty());
}

TEST(Recognition, Cases) {
  struct Case {
    const char *text;
    bool playlist;
  } cases[] = {
      {"#EXTM3U\n", true}, {"\n \t#EXTM3U", true}, {"EXTM3U\n", false}, {"#EXTM3", false}, {"", false}};
  for (const auto &c : cases)
    EXPECT_EQ(is_hls_playlist_text(c.text), c.playlist) << c.text;
  EXPECT_TRUE(is_master_playlist("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\na.m3u8\n"));
  EXPECT_FALSE(is_master_playlist("#EXTM3U\na.ts\n"));
}

TEST(ResolveAddress, RelativeRootAndAbsolute) {
  struct Case {
    const char *ref, *want;
  } cases[] = {{"seg1.ts", "http://h.test/path/seg1.ts"},
               {"/other/seg1.ts", "http://h.test/other/seg1.ts"},
               {"https://x.test/a.ts", "https://x.test/a.ts"},
               {"//cdn.test/b.ts", "http://cdn.test/b.ts"},
               {"  seg2.ts  ", "http://h.test/path/seg2.ts"}};
  for (const auto &c : cases) {
    auto r = resolve_address(base, c.ref);
    ASSERT_TRUE(r) << c.ref;
    EXPECT_EQ(*r, c.want);
  }
  EXPECT_FALSE(resolve_address("not a url", "a.ts"));
}

TEST(MasterPlaylist, HighestBandwidthFirstOfEquals) {
  struct Case {
    const char *text;
    std::optional<std::string> want;
  } cases[] = {
      {"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=2500000\nhi1."
       "m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=2500000\nhi2.m3u8\n",
       "http://h.test/path/hi1.m3u8"},
      {"#EXTM3U\n#EXT-X-STREAM-INF:RESOLUTION=1x1\nonly.m3u8\n", "http://h.test/path/only.m3u8"},
      {"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=5\n# comment\nv.m3u8\n", "http://h.test/path/v.m3u8"},
      {"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=5\n#x\n", std::nullopt},
      {"#EXTM3U\nstray.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n", "http://h.test/path/v.m3u8"},
  };
  for (const auto &c : cases) {
    auto r = parse_master_playlist(base, c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(*r, c.want) << c.text;
  }
}

TEST(MediaPlaylist, SequenceKeysMapAndEnd) {
  const char *text =
      "#EXTM3U\r\n#EXT-X-MEDIA-SEQUENCE:105\r\n#EXT-X-MAP:URI=\"init.mp4\"\r\n"
      "#EXT-X-KEY:METHOD=aes-128,URI=\"k1\",IV=0X000102030405060708090A0B0C0D0E0F\r\n"
      "a.ts\r\n#EXT-X-KEY:METHOD=AES-128,URI=\"k2\"\r\nb.ts\r\n#EXT-X-KEY:METHOD=NONE\r\nc.ts\r\n"
      "#EXT-X-ENDLIST\r\n";
  auto r = parse_media_playlist(base, text);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->segments.size(), 3u);
  EXPECT_TRUE(r->ended);
  EXPECT_EQ(r->init_address, "http://h.test/path/init.mp4");
  EXPECT_EQ(r->segments[0].sequence, 105u);
  EXPECT_EQ(r->segments[2].sequence, 107u);
  ASSERT_TRUE(r->segments[0].key && r->segments[0].key->iv);
  EXPECT_EQ((*r->segments[0].key->iv)[15], 0x0f);
  EXPECT_EQ(r->segments[0].key->address, "http://h.test/path/k1");
  ASSERT_TRUE(r->segments[1].key);
  EXPECT_FALSE(r->segments[1].key->iv);
  EXPECT_FALSE(r->segments[2].key);
}

TEST(MediaPlaylist, NumbersAndVectorsThatCannotBeRead) {
  auto r = parse_media_playlist(
      base, "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:abc\n#EXT-X-KEY:METHOD=AES-128,URI=k,IV=0x0102\n"
            "a.ts\nb.ts\n");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->ended);
  EXPECT_EQ(r->segments[1].sequence, 1u);
  EXPECT_FALSE(r->segments[0].key->iv);
  // The same vector with and without its prefix, in either case.
  auto a = parse_media_playlist(base,
                                "#EXT-X-KEY:METHOD=AES-128,URI=k,IV=0xAABBCCDDEEFF00112233445566778899\na\n");
  auto b =
      parse_media_playlist(base, "#EXT-X-KEY:METHOD=AES-128,URI=k,IV=aabbccddeeff00112233445566778899\na\n");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->segments[0].key, b->segments[0].key);
}

TEST(MediaPlaylist, Failures) {
  struct Case {
    const char *text, *message;
  } cases[] = {
      {"#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\"\na.ts\n",
       "this stream is DRM protected (SAMPLE-AES) and cannot be downloaded"},
      {"#EXTM3U\n#EXT-X-KEY:METHOD=AES-128\n#EXT-X-ENDLIST\n", "AES-128 key without URI"},
  };
  for (const auto &c : cases) {
    auto r = parse_media_playlist(base, c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.message);
  }
}

TEST(MediaPlaylist, ByteRanges) {
  auto r = parse_media_playlist(base, "#EXTM3U\n#EXT-X-MAP:URI=\"all.mp4\",BYTERANGE=\"100@0\"\n"
                                      "#EXT-X-BYTERANGE:500@100\nall.mp4\n#EXT-X-BYTERANGE:300\nall.mp4\n"
                                      "#EXT-X-BYTERANGE:40\nother.ts\n#EXT-X-ENDLIST\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->init_range, (ByteRange{0, 100}));
  ASSERT_EQ(r->segments.size(), 3u);
  EXPECT_EQ(r->segments[0].range, (ByteRange{100, 500}));
  EXPECT_EQ(r->segments[1].range, (ByteRange{600, 300}));
  EXPECT_EQ(r->segments[2].range, (ByteRange{0, 40}));
}

} // namespace
