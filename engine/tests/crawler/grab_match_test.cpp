/*
 * Checks by tables the functions that decide whether a link counts as a file. A link's extension
 * is taken from its parsed address and matched against a pattern list, which comes either from a
 * numbered preset or from typed text. An empty list means anything but a page extension; once
 * there are patterns, they alone decide, so "*" takes "html" as well. The last table covers the
 * file name derived from an address as text, without a parsed URL.
 */
#include "grab_match.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace yorv::engine;

namespace {

// The comparison is case-sensitive: "HTML" is no page extension. Callers must pass lower case, as
// link_extension returns it.
TEST(GrabMatch, PageExtensions) {
  struct Case {
    const char *ext;
    bool want;
  } cases[] = {
      {"", true},      {"pl", true},    {"htm", true},   {"php", true},    {"asp", true},
      {"jsp", true},   {"cfm", true},   {"cgi", true},   {"html", true},   {"aspx", true},
      {"shtml", true}, {"xhtml", true}, {"phtml", true}, {"HTML", false},  {"jspx", false},
      {"zip", false},  {"h", false},    {"pdf", false},  {"html5", false}, {"xml", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(is_page_extension(c.ext), c.want) << c.ext;
}

// Only the last path segment counts, percent-decoded first: the dots in "/a.b/c" and "?name=x.zip"
// give nothing. Lower-casing is for ASCII alone, so "%C3%89X" becomes the bytes C3 89 and "x".
TEST(GrabMatch, LinkExtension) {
  struct Case {
    const char *address, *want;
  } cases[] = {
      {"http://h.test/files/archive.tar.gz", "gz"},
      {"http://h.test/files/.hidden", ""},
      {"http://h.test/files/name.", ""},
      {"http://h.test/files/report%20final.PDF", "pdf"},
      {"http://h.test/files/", ""},
      {"http://h.test", ""},
      {"http://h.test/dl.php?file=x.zip", "php"},
      {"http://h.test/get?name=x.zip", ""},
      {"http://h.test/a.b/c", ""},
      {"http://h.test/%C3%A9t%C3%A9.MP3", "mp3"},
      {"http://h.test/song.%C3%89X", "\xC3\x89x"},
      {"http://h.test/bad%FF.zip#part.iso", "zip"},
  };
  for (const auto &c : cases) {
    const auto url = parse_url(c.address);
    ASSERT_TRUE(url) << c.address;
    EXPECT_EQ(link_extension(*url), c.want) << c.address;
  }
}

TEST(GrabMatch, Filter) {
  using P = std::vector<std::string>;
  // Case and leading dots of a pattern are ignored, "?" stands for exactly one character, and an
  // empty pattern matches a link without an extension.
  struct Case {
    P patterns;
    const char *ext;
    bool want;
  } cases[] = {
      {{}, "zip", true},
      {{}, "html", false},
      {{}, "", false},
      {{".mp3"}, "mp3", true},
      {{"MP3"}, "mp3", true},
      {{"..zip"}, "zip", true},
      {{"*"}, "html", true},
      {{"*"}, "", true},
      {{""}, "", true},
      {{""}, "zip", false},
      {{"mp?"}, "mp3", true},
      {{"mp?"}, "mpeg", false},
      {{"t*z"}, "tgz", true},
      {{"jpg", "png"}, "png", true},
      {{"jpg", "png"}, "gif", false},
      {{"zip,rar"}, "zip", false},
  };
  for (const auto &c : cases) {
    std::string shown;
    for (const auto &p : c.patterns)
      shown += "[" + p + "]";
    EXPECT_EQ(grab_filter_matches(c.patterns, c.ext), c.want) << shown << " ~ " << c.ext;
  }
}

// Index 0 and those from 6 up give an empty list, which the filter reads as "all but pages".
TEST(GrabMatch, Presets) {
  using P = std::vector<std::string>;
  struct Case {
    unsigned index;
    P want;
  } cases[] = {
      {0, {}},
      {1, {"jpg", "jpeg", "png", "gif", "webp", "bmp", "svg", "tif", "tiff", "ico", "heic"}},
      {2, {"mp4", "mkv", "avi", "mov", "wmv", "flv", "webm", "m4v", "ts", "3gp", "mpg", "mpeg"}},
      {3, {"mp3", "wav", "flac", "aac", "ogg", "m4a", "wma", "opus"}},
      {4, {"zip", "rar", "7z", "tar", "gz", "tgz", "bz2", "xz", "iso", "exe", "msi", "apk", "dmg"}},
      {5, {"pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt", "epub"}},
      {6, {}},
      {7, {}},
      {1000, {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(grab_preset_patterns(c.index), c.want) << c.index;
}

// Any white space splits, the no-break space C2 A0 included, but a comma does not. Duplicates
// stay, and "." is kept as an empty pattern.
TEST(GrabMatch, TypedPatterns) {
  using P = std::vector<std::string>;
  struct Case {
    const char *typed;
    P want;
  } cases[] = {
      {".mp3 MP3", {"mp3", "mp3"}},
      {"zip,rar  7z", {"zip,rar", "7z"}},
      {".", {""}},
      {"  ..Tar.GZ\t\xC2\xA0\xC3\x84"
       "BC\n",
       {"tar.gz", "\xC3\xA4"
                  "bc"}},
      {"", {}},
      {" \t ", {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(custom_grab_patterns(c.typed), c.want) << c.typed;
}

// Trimming comes after decoding, so "%20%20" leaves no name. A file name in the query wins over
// "dl.php".
TEST(GrabMatch, FileNameOfAnAddress) {
  struct Case {
    const char *address;
    std::optional<std::string> want;
  } cases[] = {
      {"http://h.test/files/report.pdf", "report.pdf"},
      {"https://h.test/dl.php?file=a.zip", "a.zip"},
      {"http://h.test/get?filename=report%20final.pdf", "report final.pdf"},
      {"http://h.test/dir/", "dir"},
      {"http://h.test/", std::nullopt},
      {"http://h.test/files/movie.torrent", "movie.torrent"},
      {"http://h.test/a/%20spaced%20.zip", "spaced .zip"},
      {"http://h.test/a/%20%20", std::nullopt},
      {"  http://h.test/x.iso  ", "x.iso"},
      {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=My%20File", "My File"},
      {"not an address", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(url_file_name(c.address), c.want) << c.address;
}

} // namespace
