/*
 * Checks the reading and writing of download lists in two forms: blocks, where an address and its
 * "key: value" lines stand between "<" and ">", and plain text with one address per line. String
 * functions turn text into ListFileEntry records and records into text, and two file functions put
 * such text on disk and read it back as records. The first tests compare the conversions with
 * tables of exact results. The later ones work in a temporary folder and look at file mode,
 * overwriting, a full disk and damaged UTF-8.
 */
#include "list_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "small_disk.h"
#include "test_support.h"

using namespace yorv::engine;
namespace fs = std::filesystem;
using yorv::test::read_file;
using yorv::test::TempDir;

namespace {

// Sets the address alone and leaves the five other fields unset. Unset is not the same as "": the
// export tests expect no referer line for the first and "referer: " for the second.
ListFileEntry address(std::string url) {
  return ListFileEntry{std::move(url), {}, {}, {}, {}, {}};
}

} // namespace

TEST(ListFiles, Import) {
  ListFileEntry ftp_block = address("ftp://files.test/a.iso");
  ftp_block.referer = "http://ref.test/page";
  ftp_block.cookie = "a=1; b=2";
  ftp_block.user_agent = "Agent/1.0";
  // The value holds three colons of its own, so a key line has to be split at its first colon
  // only.
  ListFileEntry colons = address("http://x.test/f");
  colons.referer = "http://ref.test:8080/p?q=a:b";
  ListFileEntry names = address("http://x.test/g");
  names.filename = "keep.bin";
  names.description = "second";
  struct Case {
    const char *name;
    std::string text;
    std::vector<ListFileEntry> want;
  } cases[] = {
      {"plain LF",
       "http://a.test/1\n  https://b.test/2  \nftp://c.test/3\n",
       {address("http://a.test/1"), address("https://b.test/2"), address("ftp://c.test/3")}},
      {"plain CRLF",
       "http://a.test/1\r\n  https://b.test/2  \r\nftp://c.test/3",
       {address("http://a.test/1"), address("https://b.test/2"), address("ftp://c.test/3")}},
      {"plain lines of other schemes", "magnet:?xt=urn:btih:abc\nfile:///etc/passwd\nFTP://c.test/3\n", {}},
      {"block with keys in any case",
       "<\r\nftp://files.test/a.iso\r\nReferer:   http://ref.test/page \r\n"
       "COOKIE: a=1; b=2\r\nuser-agent: Agent/1.0\r\n>\r\n",
       {ftp_block}},
      {"block without address", "<\nreferer: http://r.test/\n>\n", {}},
      {"block with another scheme", "<\nmagnet:?xt=urn:btih:abc\n>\n", {}},
      {"reopened block",
       "<\nhttp://first.test/\n<\nhttp://second.test/\n>\n",
       {address("http://second.test/")}},
      {"unclosed block", "<\nhttp://first.test/\n", {}},
      {"colons in a value", "<\nhttp://x.test/f\nreferer: http://ref.test:8080/p?q=a:b\n>", {colons}},
      {"empty value keeps the earlier, later wins",
       "<\nhttp://x.test/g\nfilename: keep.bin\nfilename:\ndescription: first\ndescription: second\n"
       "http://ignored.test/\nunknown: x\nno colon\n>\n",
       {names}},
      {"stray close and blank lines", ">\n\n   \n\t\nhttp://a.test/1", {address("http://a.test/1")}},
      {"CR alone does not end a line",
       "http://a.test/1\rhttp://b.test/2",
       {address("http://a.test/1\rhttp://b.test/2")}},
      {"no-break spaces are trimmed", "\xc2\xa0http://a.test/1\xe3\x80\x80", {address("http://a.test/1")}},
      {"empty", "", {}},
      {"blank lines", "\n\r\n  \n", {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(import_list_text(c.text), c.want) << c.name;
}

TEST(ListFiles, Export) {
  ListFileEntry full = address("http://x.test/f");
  full.referer = "http://r.test/";
  full.cookie = "k=v";
  full.user_agent = "UA";
  full.filename = "f.bin";
  full.description = "d";
  ListFileEntry empty_value = address("http://x.test/e");
  empty_value.referer = "";
  // Line ends kept inside a value would close the block and open another one on import. Each
  // control character becomes one blank: "\r\n" gives two, while the bytes C2 85, which form the
  // single character U+0085, give one.
  ListFileEntry injected = address("http://x.test/i");
  injected.description = "one\r\n>\r\n<\r\nhttp://evil.test/\r\nfilename: x";
  // The literal is split because a hex escape takes in all hex digits after it: "\x7fc" would be
  // one escape, not DEL followed by "c".
  injected.cookie = "a\tb\x7f"
                    "c\xc2\x85"
                    "d";
  struct Case {
    const char *name;
    std::vector<ListFileEntry> entries;
    std::string want;
  } cases[] = {
      {"only an address", {address("http://x.test/a")}, "<\r\nhttp://x.test/a\r\n>\r\n"},
      {"every field",
       {full},
       "<\r\nhttp://x.test/f\r\nreferer: http://r.test/\r\ncookie: k=v\r\nUser-Agent: UA\r\nfilename: "
       "f.bin\r\n"
       "description: d\r\n>\r\n"},
      {"present but empty", {empty_value}, "<\r\nhttp://x.test/e\r\nreferer: \r\n>\r\n"},
      {"control characters become blanks",
       {injected},
       "<\r\nhttp://x.test/i\r\ncookie: a b c d\r\ndescription: one  >  <  http://evil.test/  filename: "
       "x\r\n>\r\n"},
      {"empty list", {}, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(export_list_text(c.entries), c.want) << c.name;
  // In the plain form CRLF stands between addresses and not after the last one, unlike the block
  // form, which ends with a line end.
  EXPECT_EQ(export_plain_list_text({"http://a.test/1", "https://b.test/2"}),
            "http://a.test/1\r\nhttps://b.test/2");
  EXPECT_EQ(export_plain_list_text({}), "");
}

TEST(ListFiles, RoundTripThroughFiles) {
  TempDir dir("yorv-lists");
  ListFileEntry arabic = address("https://موقع.test/ملف.zip");
  arabic.description = "تنزيل الملف";
  arabic.filename = "ملف.zip";
  arabic.user_agent = "Mozilla/5.0 (X11; Linux x86_64)";
  ListFileEntry broken = address("http://x.test/multi");
  broken.description = "first line\nsecond line";
  broken.referer = "http://r.test/?a=1\r\nfilename: injected";
  broken.cookie = "sid=abc; théme=sombre";
  ListFileEntry ftp = address("ftp://files.test/a.iso");
  ftp.referer = "http://ref.test:8080/p?q=a:b";
  const std::vector<ListFileEntry> entries = {address("http://a.test/1"), arabic, broken, ftp};

  const fs::path block_file = dir.path / std::string(default_block_list_name);
  ASSERT_TRUE(write_list_file(block_file, export_list_text(entries)));
  struct stat st {};
  ASSERT_EQ(::stat(block_file.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner
  // alone, since a list can hold cookies.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto back = read_list_file(block_file);
  ASSERT_TRUE(back);
  // Blanks took the place of the line ends on export, one for "\n" and two for "\r\n", so these
  // two fields come back changed. The text "filename: injected" must stay part of the referer and
  // leave the filename unset.
  ListFileEntry broken_back = broken;
  broken_back.description = "first line second line";
  broken_back.referer = "http://r.test/?a=1  filename: injected";
  EXPECT_EQ(*back, (std::vector<ListFileEntry>{address("http://a.test/1"), arabic, broken_back, ftp}));

  const fs::path plain_file = dir.path / std::string(default_plain_list_name);
  ASSERT_TRUE(write_list_file(
      plain_file,
      export_plain_list_text({"http://a.test/1", "https://موقع.test/ملف.zip", "ftp://files.test/a.iso"})));
  ASSERT_EQ(::stat(plain_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto plain = read_list_file(plain_file);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain,
            (std::vector<ListFileEntry>{address("http://a.test/1"), address("https://موقع.test/ملف.zip"),
                                        address("ftp://files.test/a.iso")}));

  // An existing file is made private when it is overwritten.
  ::chmod(plain_file.c_str(), 0644);
  ASSERT_TRUE(write_list_file(plain_file, "http://c.test/"));
  ASSERT_EQ(::stat(plain_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The new text is shorter than the list it replaces, so a tail of the old bytes would show here.
  EXPECT_EQ(read_file(plain_file), "http://c.test/");
}

// An export that meets a full disk fails, and the file of that name keeps its earlier bytes; no partial
// file and no temporary file stay.
TEST(ListFiles, ExportOnAFullDiskKeepsTheEarlierFile) {
  TempDir dir("yorv-lists");
  const fs::path mnt = dir.path / "disk";
  // The body returns its findings as one text, which is compared after it has ended. No result at
  // all means the small disk was not available, and the test is skipped.
  auto got = yorv::test::on_small_disk(mnt, 128, [&]() -> std::string {
    const fs::path target = mnt / std::string(default_plain_list_name);
    if (!write_list_file(target, "http://a.test/1"))
      return "first export failed";
    // The disk is filled only after the first export has succeeded, so that there is an earlier
    // file to keep.
    yorv::test::fill_disk(mnt / "filler");
    std::string out = write_list_file(target, std::string(300000, 'x')) ? "written\n" : "failed\n";
    for (const auto &e : fs::directory_iterator(mnt))
      if (e.path() != target && e.path().filename() != "filler")
        out += "left: " + e.path().filename().string() + "\n";
    out += read_file(target).substr(0, 40) + "\n";
    return out;
  });
  if (!got)
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK("no private mount namespace here");
  EXPECT_EQ(*got, "failed\nhttp://a.test/1\n");
}

TEST(ListFiles, ReadingReplacesInvalidUtf8) {
  TempDir dir("yorv-lists");
  const fs::path file = dir.path / "bad.ef2";
  // The stream is a temporary, closed at the end of this statement and so before the read. The
  // lone C3 announces a two-byte character, but a line end follows: it must become one U+FFFD
  // without swallowing the "\n", or the line end before ">" would be lost.
  std::ofstream(file, std::ios::binary) << "<\nhttp://x.test/\xff\xfe\ndescription: a\xc3\n>\n";
  auto entries = read_list_file(file);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].url, "http://x.test/\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ((*entries)[0].description, "a\xef\xbf\xbd");
  EXPECT_FALSE(read_list_file(dir.path / "missing.ef2"));
  // A folder is a read error, never an empty list.
  auto folder = read_list_file(dir.path);
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().message.find("could not read"), std::string::npos) << folder.error().message;
  EXPECT_EQ(folder.error().code, EISDIR);
}
