// The check of a new-download entry: which entries are torrents, and what the torrent branch answers
// without any network traffic (a local .torrent file is read for its size).

#include "item_check.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace fs = std::filesystem;
using namespace yorv::engine;

namespace {

// Builds the bencoded text of a torrent with one file. The name's byte count and the pieces' byte
// count are computed as prefixes, because a bencoded string is read by its stated length and a
// wrong count would shift everything after it.
std::string single_file_torrent(const std::string &name, std::uint64_t length) {
  // One 20-byte hash stands for each piece of 16384 bytes, rounded up: 100000 bytes give 116383 /
  // 16384 = 7 pieces and 140 bytes, and 5 bytes give one piece and 20 bytes.
  const std::string pieces((length + 16383) / 16384 * 20, 'x');
  return "d4:infod6:lengthi" + std::to_string(length) + "e4:name" + std::to_string(name.size()) + ":" + name +
         "12:piece lengthi16384e6:pieces" + std::to_string(pieces.size()) + ":" + pieces + "ee";
}

// Two files of 10 and 20 bytes in the folder "pack". The counts are written by hand here, so a
// change to a name or to the hash text needs its prefix changed too.
std::string two_file_torrent() {
  return "d4:infod5:filesld6:lengthi10e4:pathl5:a.txteed6:lengthi20e4:pathl5:b.txteee4:name4:pack"
         "12:piece lengthi16384e6:pieces20:xxxxxxxxxxxxxxxxxxxxee";
}

TEST(ItemCheck, TorrentEntriesAreToldApartFromOtherAddresses) {
  struct Case {
    const char *entry;
    bool torrent;
  } cases[] = {
      {"magnet:?xt=urn:btih:abc", true},
      {"MAGNET:?xt=urn:btih:abc", true},
      {"https://files.test/a.torrent", true},
      {"https://files.test/a.TORRENT?x=1", true},
      {"file:///tmp/a.torrent", true},
      {"  /tmp/Pack.Torrent  ", true},
      {"/tmp/.torrent", true}, // by the text rule, as the kind of a new download has it
      {"https://files.test/a.torrent.zip", false},
      {"https://files.test/a.zip?name=b.torrent", true}, // its last path component reads as "….torrent"
      {"https://files.test/a.zip?name=b", false},
      {"https://files.test/a.zip", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(is_torrent_entry(c.entry), c.torrent);
  }
}

TEST(ItemCheck, TorrentBranchNamesEntriesAndReadsOnlyLocalFiles) {
  yorv::test::TempDir dir("item-check");
  yorv::test::write_file(dir.path / "Pack.TORRENT", two_file_torrent());
  yorv::test::write_file(dir.path / "one.torrent", single_file_torrent("disc.iso", 100000));
  yorv::test::write_file(dir.path / "bad.torrent", "not a torrent at all");
  fs::create_directories(dir.path / "folder.torrent");
  struct Case {
    std::string entry;
    std::string name;
    std::optional<std::uint64_t> size;
    bool fails = false;
  } cases[] = {
      {"MAGNET:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Some%20Film", "Some Film",
       std::nullopt},
      {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", "torrent-01234567", std::nullopt},
      {"https://files.test/a.torrent", "a", std::nullopt},
      {"https://files.test/a.torrent?x=1", "a", std::nullopt},
      {(dir.path / "Pack.TORRENT").string(), "Pack", 30},
      {(dir.path / "one.torrent").string(), "one", 100000},
      {(dir.path / "missing.torrent").string(), "missing", std::nullopt},
      {(dir.path / "folder.torrent").string(), "folder", std::nullopt},
      {"file://" + (dir.path / "one.torrent").string(), "one", std::nullopt},
      {(dir.path / "bad.torrent").string(), "", std::nullopt, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.entry);
    const auto info = check_torrent_entry(c.entry);
    if (c.fails) {
      EXPECT_FALSE(info);
      continue;
    }
    // ASSERT rather than EXPECT, since the lines below dereference the result.
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_EQ(info->file_name, c.name);
    EXPECT_EQ(info->total_size, c.size);
    EXPECT_EQ(info->final_url, c.entry);
    EXPECT_EQ(info->content_type, std::string(torrent_content_type));
    EXPECT_TRUE(info->resumable);
  }
}

// Names in a torrent with several files begin with the torrent's own name, as in "pack/a.txt"; a
// torrent of one file gives its bare name. An empty info dictionary is an error and not an empty
// list.
TEST(ItemCheck, TorrentFileListKeepsTheTorrentsOrder) {
  const auto files = list_torrent_files(two_file_torrent());
  ASSERT_TRUE(files) << files.error().message;
  ASSERT_EQ(files->size(), 2u);
  EXPECT_EQ((*files)[0].name, "pack/a.txt");
  EXPECT_EQ((*files)[0].length, 10u);
  EXPECT_EQ((*files)[1].length, 20u);
  const auto one = list_torrent_files(single_file_torrent("disc.iso", 5));
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0].name, "disc.iso");
  EXPECT_FALSE(list_torrent_files("d4:infodee"));
}

} // namespace
