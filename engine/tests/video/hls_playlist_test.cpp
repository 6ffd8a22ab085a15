/*
 * Checks the HLS playlist reader on texts held in memory. The first tests cover the helpers that
 * split attribute lists, recognise playlists and resolve references against the playlist's
 * address. The later ones give whole playlists to parse_master_playlist, which yields one variant
 * address or none, and to parse_media_playlist, which yields parts with sequence number, key and
 * byte range. Both return a value or an error, and the refusal tests compare the exact message
 * through expect_refused.
 */
#include "hls_playlist.h"

#include <gtest/gtest.h>

using namespace yorv::engine;

namespace {

const std::string base = "http://h.test/path/index.m3u8";

TEST(AttributeList, QuotedCommasUpperCaseNamesAndLaterWins) {
  // A comma inside quotes does not split the list. Names are trimmed and put in capitals, while an
  // unquoted value keeps its blanks, so ` spaced = a b ` gives SPACED with ` a b `. The second
  // METHOD overwrites the first.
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

// References are resolved as URLs, not joined as strings. `?v=2` keeps the base's file name, a
// backslash counts as a slash, and the encoded dots in `%2e%2e/up.ts` climb from `/path/` to `/`.
// Host names come out in small letters and port 80 is dropped for http.
TEST(ResolveAddress, RelativeRootAndAbsolute) {
  struct Case {
    const char *ref, *want;
  } cases[] = {{"seg1.ts", "http://h.test/path/seg1.ts"},
               {"/other/seg1.ts", "http://h.test/other/seg1.ts"},
               {"https://x.test/a.ts", "https://x.test/a.ts"},
               {"//cdn.test/b.ts", "http://cdn.test/b.ts"},
               {"  seg2.ts  ", "http://h.test/path/seg2.ts"},
               {"?v=2", "http://h.test/path/index.m3u8?v=2"},
               {"sub\\seg 3.ts", "http://h.test/path/sub/seg%203.ts"},
               {"%2e%2e/up.ts", "http://h.test/up.ts"},
               {"http://H.test:80/k.bin", "http://h.test/k.bin"}};
  for (const auto &c : cases) {
    auto r = resolve_address(base, c.ref);
    ASSERT_TRUE(r) << c.ref;
    EXPECT_EQ(*r, c.want);
  }
  EXPECT_EQ(resolve_address("not a url", "a.ts").error().message, "relative URL without a base");
  EXPECT_EQ(resolve_address(base, "http://").error().message, "empty host");
  EXPECT_EQ(resolve_address(base, "http://h.test:70000/a.ts").error().message, "invalid port number");
}

// The greatest bandwidth wins, and the first among equals, so hi1 beats hi2. A variant without a
// bandwidth can still be chosen. A tag that no address follows is not an error: the result is a
// success that holds no address.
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

// A key tag applies to the parts after it until the next key tag: a.ts gets k1, b.ts gets k2, and
// METHOD=NONE leaves c.ts without a key. Parts count up from the sequence tag: 105, 106, 107.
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
  // The 32 hex digits become 16 bytes in written order, so the last pair, `0F`, is byte 15.
  EXPECT_EQ((*r->segments[0].key->iv)[15], 0x0f);
  EXPECT_EQ(r->segments[0].key->address, "http://h.test/path/k1");
  ASSERT_TRUE(r->segments[1].key);
  // The second key names no vector and does not inherit the one of k1.
  EXPECT_FALSE(r->segments[1].key->iv);
  EXPECT_FALSE(r->segments[2].key);
}

// A sequence that is no number counts as 0, so the second part is number 1. A vector of two bytes
// instead of sixteen is dropped while its key stays; neither makes the playlist fail.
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

// The second playlist has no parts, yet its key is refused: a key tag is checked even when no part
// uses it.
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

// The text writes length@offset, while ByteRange holds the offset first, so `500@100` is {100,
// 500}. A range without an offset starts where the previous range of the same address ended, here
// 100 + 500 = 600. other.ts is a different address, so its range starts at 0.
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

const std::string not_http = "the playlist names an address that is not http or https: ";
const std::string late_sequence = "the playlist sets its media sequence after its first part";
const std::string sequence_wraps = "the playlist's media sequence numbers do not fit in 64 bits";
const std::string range_too_large = "the playlist has a byte range that does not fit in 64 bits";

// The base belongs to the case so that a playlist that itself has a file: address can be tried
// too.
struct Refused {
  const char *name;
  std::string base, text, message;
};

// A failed ASSERT leaves only this function, so the caller's loop goes on to the next case. The
// trace says which case failed.
void expect_refused(const Refused &c, bool master) {
  SCOPED_TRACE(c.name);
  if (master) {
    auto r = parse_master_playlist(c.base, c.text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.message);
  } else {
    auto r = parse_media_playlist(c.base, c.text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.message);
  }
}

// The scheme is judged on the resolved address, so a relative part of a file: playlist is refused
// too, and `FILE:` appears in small letters in the message. Keys that govern no part and maps
// replaced by a later tag are checked as well.
TEST(MediaPlaylist, AddressesOtherThanHttpAreRefused) {
  const Refused cases[] = {
      {"part file:", base, "#EXTM3U\nfile:///etc/passwd\n#EXT-X-ENDLIST\n", not_http + "file:///etc/passwd"},
      {"part in capitals", base, "#EXTM3U\nFILE:///etc/passwd\n", not_http + "file:///etc/passwd"},
      {"part ftp:", base, "#EXTM3U\na.ts\nftp://h.test/b.ts\n", not_http + "ftp://h.test/b.ts"},
      {"part gopher:", base, "#EXTM3U\ngopher://h.test:70/1\n", not_http + "gopher://h.test:70/1"},
      {"part smb:", base, "#EXTM3U\nsmb://h.test/share/a.ts\n", not_http + "smb://h.test/share/a.ts"},
      {"relative part of a file: playlist", "file:///tmp/index.m3u8", "#EXTM3U\na.ts\n",
       not_http + "file:///tmp/a.ts"},
      {"key", base, "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"file:///root/.ssh/id_rsa\"\na.ts\n",
       not_http + "file:///root/.ssh/id_rsa"},
      {"key that governs no part", base, "#EXTM3U\na.ts\n#EXT-X-KEY:METHOD=AES-128,URI=\"dict://h.test/k\"\n",
       not_http + "dict://h.test/k"},
      {"map", base, "#EXTM3U\n#EXT-X-MAP:URI=\"tftp://h.test/init.mp4\"\na.m4s\n",
       not_http + "tftp://h.test/init.mp4"},
      {"map replaced later", base,
       "#EXTM3U\n#EXT-X-MAP:URI=\"ldap://h.test/i\"\n#EXT-X-MAP:URI=\"init.mp4\"\na.m4s\n",
       not_http + "ldap://h.test/i"},
  };
  for (const auto &c : cases)
    expect_refused(c, false);

  // http and https in any case, absolute, relative and network-path references stay.
  auto r = parse_media_playlist(
      "https://h.test/p/index.m3u8",
      "#EXTM3U\n#EXT-X-MAP:URI=\"//cdn.test/i.mp4\"\n#EXT-X-KEY:METHOD=AES-128,URI=\"/k\"\n"
      "HTTP://H.TEST/a.ts\nHttps://x.test/b.ts\nc.ts\n#EXT-X-ENDLIST\n");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->init_address, "https://cdn.test/i.mp4");
  EXPECT_EQ(r->segments.at(0).key->address, "https://h.test/k");
  EXPECT_EQ(r->segments.at(0).address, "http://h.test/a.ts");
  EXPECT_EQ(r->segments.at(1).address, "https://x.test/b.ts");
  EXPECT_EQ(r->segments.at(2).address, "https://h.test/p/c.ts");
}

// A variant is checked even when it would lose on bandwidth, so one refused address fails the
// whole master playlist.
TEST(MasterPlaylist, VariantsOtherThanHttpAreRefused) {
  const Refused cases[] = {
      {"only variant", base, "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nfile:///etc/passwd\n",
       not_http + "file:///etc/passwd"},
      {"variant that would win", base,
       "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nlow.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=9\nftp://h.test/"
       "v.m3u8\n",
       not_http + "ftp://h.test/v.m3u8"},
      {"variant that would not win", base,
       "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=9\nhi.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=1\nfile:///x.m3u8\n",
       not_http + "file:///x.m3u8"},
  };
  for (const auto &c : cases)
    expect_refused(c, true);
  // An address line that follows no variant tag is no variant and is not looked at.
  auto r = parse_master_playlist(base, "#EXTM3U\nfile:///x\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "http://h.test/path/v.m3u8");
}

// A sequence tag after the first part is refused even when it repeats the earlier value or no part
// follows it. Counting past the largest 64-bit number is refused too, since the numbers would
// start again at 0.
TEST(MediaPlaylist, SequenceNumbersThatRepeatAreRefused) {
  const std::string top = "18446744073709551615";
  const Refused cases[] = {
      {"second tag after a part", base,
       "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:5\na.ts\n#EXT-X-MEDIA-SEQUENCE:5\nb.ts\n", late_sequence},
      {"first tag after a part", base, "#EXTM3U\na.ts\n#EXT-X-MEDIA-SEQUENCE:9\nb.ts\n", late_sequence},
      {"tag after the last part", base, "#EXTM3U\na.ts\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-ENDLIST\n",
       late_sequence},
      {"the largest number, then a part more", base,
       "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:" + top + "\na.ts\nb.ts\n", sequence_wraps},
      {"a number of more than 64 bits counts as 0, then a tag after a part", base,
       "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:18446744073709551616\na.ts\n#EXT-X-MEDIA-SEQUENCE:0\nb.ts\n",
       late_sequence},
  };
  for (const auto &c : cases)
    expect_refused(c, false);

  // The largest number for the last part, and a tag written twice before the first part.
  auto r = parse_media_playlist(base, "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:3\n#EXT-X-MEDIA-SEQUENCE:" +
                                          std::to_string(UINT64_MAX - 1) + "\na.ts\nb.ts\n#EXT-X-ENDLIST\n");
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->segments.size(), 2u);
  // The later of the two tags counts, and the second part then takes the largest number itself.
  EXPECT_EQ(r->segments[0].sequence, UINT64_MAX - 1);
  EXPECT_EQ(r->segments[1].sequence, UINT64_MAX);
}

// The end of a range, offset plus length, must fit in 64 bits. Length 10 at 18446744073709551600
// ends at 18446744073709551610 and fits; the next 10 would end at 18446744073709551620, past the
// maximum of 18446744073709551615.
TEST(MediaPlaylist, ByteRangesPastSixtyFourBitsAreRefused) {
  const Refused cases[] = {
      {"offset at the top", base, "#EXTM3U\n#EXT-X-BYTERANGE:2@18446744073709551615\na.ts\n",
       range_too_large},
      {"length at the top", base, "#EXTM3U\n#EXT-X-BYTERANGE:18446744073709551615@1\na.ts\n",
       range_too_large},
      {"a following range runs over", base,
       "#EXTM3U\n#EXT-X-BYTERANGE:10@18446744073709551600\na.ts\n#EXT-X-BYTERANGE:10\na.ts\n",
       range_too_large},
      {"map", base, "#EXTM3U\n#EXT-X-MAP:URI=\"i.mp4\",BYTERANGE=\"16@18446744073709551609\"\na.ts\n",
       range_too_large},
  };
  for (const auto &c : cases)
    expect_refused(c, false);

  // A range that ends at the last 64-bit offset fits.
  auto r = parse_media_playlist(base,
                                "#EXTM3U\n#EXT-X-MAP:URI=\"i.mp4\",BYTERANGE=\"1@18446744073709551614\"\n"
                                "#EXT-X-BYTERANGE:5@18446744073709551600\na.ts\n#EXT-X-BYTERANGE:10\na.ts\n");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->init_range, (ByteRange{UINT64_MAX - 1, 1}));
  EXPECT_EQ(r->segments.at(1).range, (ByteRange{18446744073709551605u, 10}));
}

} // namespace
