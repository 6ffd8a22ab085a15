/*
 * Checks the functions that turn addresses, response headers and raw text into file names that can
 * be saved on disk. Names read from an address or a header can come back raw, and sanitizing is
 * the separate step that strips, replaces and shortens them. Other tests pick a name that neither
 * the folder nor the list of downloads already holds, or build the key under which two names count
 * as duplicates. The tests share no state, and those that need real files create a temporary
 * folder of their own.
 */
#include "filename.h"
#include "utf8_text.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "test_processes.h"

namespace yorv::engine {
namespace {

namespace t = yorv::test;

TEST(FileName, Extension) {
  // Only the text after the last dot counts, in lower case, so "a.TAR.GZ" gives "gz". A dot at the
  // very start or the very end yields no extension.
  struct C {
    const char *name, *ext;
  } cases[] = {{"a.TAR.GZ", "gz"}, {".profile", ""}, {"summary.", ""}, {"plain", ""}, {"x.Mp4", "mp4"}};
  for (auto c : cases)
    EXPECT_EQ(file_extension(c.name), c.ext) << c.name;
}

TEST(FileName, Sanitize) {
  // Long enough to be cut. With ".zip" the result is 176 letters plus 4 bytes of extension, 180 in
  // all; without an extension 179 letters remain. Both stay below the 213-byte limit, so a
  // separate, shorter limit acts on one-byte characters.
  const std::string long300(300, 'a');
  // Forbidden characters become one underscore each, whereas blanks and dots are removed only at
  // the end. A device name counts with or without an extension, but must match whole: "COM10" and
  // ".con" pass unchanged. The NUL row passes its length of 3, since a plain literal would end at
  // the NUL.
  struct C {
    std::string in, out;
  } cases[] = {
      {" . . ", "download"},
      {"", "download"},
      {"con.txt", "_con.txt"},
      {"COM10.txt", "COM10.txt"},
      {"lpt1", "_lpt1"},
      {".con", ".con"},
      {"name . .", "name"},
      {"a\tb", "a_b"},
      {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"..", "download"},
      {".", "download"},
      {std::string("a\0b", 3), "a_b"},
      {long300 + ".zip", std::string(176, 'a') + ".zip"},
      {long300, std::string(179, 'a')},
  };
  for (const auto &c : cases)
    EXPECT_EQ(sanitize_file_name(c.in), c.out) << c.in;
}

TEST(FileName, SanitizeDropsBidirectionalControls) {
  // These controls vanish instead of turning into underscores, and they must go before the other
  // rules run: otherwise "name" would keep its blank and "con.txt" would escape the device check.
  // The last row holds the code points directly outside the two removed ranges, 202A to 202E and
  // 2066 to 2069, to catch a range that is one too wide.
  struct C {
    const char *name;
    std::string in, out;
  } cases[] = {
      {"right-to-left override", "invoice\u202Egpj.exe", "invoicegpj.exe"},
      {"embeddings and pop", "a\u202Ab\u202Bc\u202Cd\u202De.txt", "abcde.txt"},
      {"isolates", "\u2066x\u2067y\u2068z\u2069.pdf", "xyz.pdf"},
      {"marks", "\u200Ea\u200Fb\u061C.zip", "ab.zip"},
      {"only controls", "\u202E\u2066\u200F", "download"},
      {"a blank left at the end", "name \u202E", "name"},
      {"a device name behind a control", "\u202Econ.txt", "_con.txt"},
      {"other right-to-left text stays", "\u0645\u0644\u0641.txt", "\u0645\u0644\u0641.txt"},
      {"neighbours of the controls stay", "\u2065\u202F\u2029\u206A.txt", "\u2065\u202F\u2029\u206A.txt"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(sanitize_file_name(c.in), c.out) << c.name;
}

TEST(FileName, SanitizeOfACleanNameKeepsIt) {
  const std::string a178(178, 'a');
  std::string cjk70;
  for (int i = 0; i < 70; ++i)
    cjk70 += "\u6F22"; // 3 bytes each: 70 of them and a blank fill 211 of the 213 bytes
  // A cut can expose something an earlier rule would have handled. "CON" with 200 blanks and an
  // "x" is harmless at full length, but cut it ends in blanks, and trimming those leaves a device
  // name. Trimming and the device check therefore have to hold for the shortened name too.
  struct C {
    const char *name;
    std::string in, out;
  } cases[] = {
      {"blank at the cut", a178 + " " + std::string(50, 'b'), a178},
      {"blanks at the cut of a name that begins with a dot",
       "." + std::string(177, 'a') + "   " + std::string(50, 'b'), "." + std::string(177, 'a')},
      {"device name left by the cut", "CON" + std::string(200, ' ') + "x", "_CON"},
      {"blank at the byte cut", cjk70 + " " + "\u6F22\u6F22\u6F22", cjk70},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string once = sanitize_file_name(c.in);
    EXPECT_EQ(once, c.out);
    // A second pass must change nothing, so a name that was sanitized and stored can go through
    // again and still match its file.
    EXPECT_EQ(sanitize_file_name(once), once);
  }
  // Random names around the limits, from characters that the rules treat specially.
  const std::vector<std::string> pieces = {"a", " ", ".", "\u6F22", "\u202E", "CON", "/", "\t", "e", "x.zip"};
  // The fixed seed and the plain modulo give the same names on every run and platform, so a
  // failure can be repeated.
  std::mt19937 gen(5);
  for (int round = 0; round < 3000; ++round) {
    std::string in;
    // Between 150 and 299 bytes, which puts names on both sides of the limits. The last piece may
    // overshoot by up to 4 bytes.
    const size_t n = 150 + gen() % 150;
    while (in.size() < n)
      in += pieces[gen() % pieces.size()];
    const std::string once = sanitize_file_name(in);
    ASSERT_EQ(sanitize_file_name(once), once) << in;
    ASSERT_LE(once.size(), max_name_bytes);
  }
}

TEST(FileName, LongNamesFitLinuxWithTheirWorkFiles) {
  std::string cjk;
  for (int i = 0; i < 180; ++i)
    cjk += "\xe6\xbc\xa2"; // 3 bytes each
  // The input has 540 bytes before the extension. With ".mkv" taken from 213 bytes, 209 remain,
  // which is no multiple of 3, so a cut by bytes alone would split a character.
  const std::string name = sanitize_file_name(cjk + ".mkv");
  EXPECT_LE(name.size(), max_name_bytes);
  EXPECT_EQ(file_extension(name), "mkv");
  EXPECT_EQ(utf8_lossy(name), name); // cut at a character boundary
  // The longest work-file form with a numbered name still fits in 255 bytes.
  const std::string work = ".18446744073709551615-" + file_stem(name) + " (9999).mkv.video.tvpart";
  // The parts around the stem take 46 bytes: 22 for the dot, the largest 64-bit number and the
  // dash, 24 from " (9999)" to the end. 255 minus 46 leaves 209 for the stem, and 4 more for
  // ".mkv" make 213. A longer suffix needs a lower name limit.
  EXPECT_LE(work.size(), 255u);
  EXPECT_TRUE(name_stays_in_folder(name));
}

TEST(FileName, FromAddress) {
  t::TempDir dir("yorv-names");
  // The content carries no name, so "local" has to come from the path, without its extension.
  t::write_file(dir.path / "local.torrent", "d4:infode");
  // A query value is taken only if it has a dot; "download" and "nodot" fall back to the last path
  // segment. A magnet link uses its dn value, then eight digits of the hash, then a fixed name.
  struct C {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"http://h/files/a.zip/", "a.zip"},
      {"http://h/path/x.bin?filename=report.pdf", "report.pdf"},
      {"http://h/dl/x.bin?file=download", "x.bin"},
      {"http://h/dl/x.bin?name=nodot", "x.bin"},
      {"http://h/dl/A%20B.txt", "A B.txt"},
      {"http://h/", std::nullopt},
      {"not an address", std::nullopt},
      {"  \"http://h/q.iso\"  ", "q.iso"},
      {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", "torrent-01234567"},
      {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=My+Show%20S01", "My Show S01"},
      {"magnet:?tr=x", "torrent-download"},
      {"file://" + (dir.path / "local.torrent").string(), "local"},
      {(dir.path / "local.torrent").string(), "local"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(name_from_address(c.in), c.out) << c.in;
}

TEST(FileName, FromContentDisposition) {
  // The extended filename* wins over filename, even when it is empty: that row gives no name at
  // all and does not fall back.
  struct C {
    const char *in;
    std::optional<std::string> out;
  } cases[] = {
      {"attachment", std::nullopt},
      {"attachment; filename=\"a b.pdf\"", "a b.pdf"},
      {"attachment; filename=a.pdf; filename*=UTF-8''%E2%82%AC%20rates.pdf", "\xe2\x82\xac rates.pdf"},
      {"attachment; filename*=UTF-8''; filename=good.pdf", std::nullopt},
      {"inline; FILENAME=\"x%20y.txt\"", "x y.txt"},
      {"attachment; filename=\"../../etc/passwd\"", "../../etc/passwd"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(name_from_content_disposition(c.in), c.out) << c.in;
  // The header parser hands path separators through untouched, so its result must be sanitized
  // before it becomes part of a path.
  EXPECT_EQ(sanitize_file_name(*name_from_content_disposition("attachment; filename=\"../../etc/passwd\"")),
            ".._.._etc_passwd");
}

TEST(FileName, ExtensionFromContentType) {
  // A known type replaces the extension of "index.php" and "page.HTML" but leaves "data.bin"
  // alone. Parameters, case and outer blanks of the type don't matter.
  struct C {
    const char *name;
    std::optional<std::string_view> type;
    const char *out;
  } cases[] = {
      {"index.php", "text/plain", "index.txt"},  {"movie", "video/mp4; codecs=\"avc1\"", "movie.mp4"},
      {"data.bin", "video/mp4", "data.bin"},     {"movie", std::nullopt, "movie"},
      {"movie", "application/unknown", "movie"}, {"page.HTML", " Application/PDF ", "page.pdf"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ext_from_content_type(c.name, c.type), c.out) << c.name;
}

TEST(FileName, FreeAndUniqueNames) {
  t::TempDir dir("yorv-free");
  t::write_file(dir.path / "a.zip", "");
  t::write_file(dir.path / "a (1).zip", "");
  // Only the work file exists, yet "b.zip" must count as taken, because a running download will
  // need that name.
  t::write_file(dir.path / "b.zip.tvpart", "");
  EXPECT_EQ(free_name_in_folder(dir.path, "a.zip"), "a (2).zip");
  EXPECT_EQ(free_name_in_folder(dir.path, "b.zip"), "b (1).zip");
  EXPECT_EQ(free_name_in_folder(dir.path, "c.zip"), "c.zip");
  EXPECT_EQ(free_name_in_folder(dir.path, "noext"), "noext");

  DownloadRecord paused;
  paused.status = DownloadStatus::Paused;
  // The same folder spelled differently; comparing the paths as plain text would miss the clash.
  paused.save_dir = dir.path / ".";
  paused.file_name = "n.zip";
  DownloadRecord done = paused;
  done.status = DownloadStatus::Completed;
  done.file_name = "m.zip";
  const DownloadRecord *rows[] = {&paused, &done};
  EXPECT_EQ(unique_target_name(rows, dir.path, "n.zip"), "n (1).zip");
  // Neither name exists on disk, so only the rows decide: a paused row reserves its name, a
  // completed one whose file is gone does not.
  EXPECT_EQ(unique_target_name(rows, dir.path, "m.zip"), "m.zip");
}

TEST(FileName, TorrentFolderNames) {
  t::TempDir dir("yorv-tf");
  std::filesystem::create_directories(dir.path / "Taken");
  DownloadRecord other;
  other.id = 5;
  other.kind = DownloadKind::Torrent;
  other.save_dir = dir.path;
  other.torrent_folder = "Listed";
  const DownloadRecord *rows[] = {&other};
  EXPECT_EQ(unique_file_name(rows, std::nullopt, std::nullopt, dir.path, "Show.S01.mkv"), "Show.S01");
  EXPECT_EQ(unique_file_name(rows, std::nullopt, std::nullopt, dir.path, "Album.flac.torrent"), "Album.flac");
  EXPECT_EQ(unique_file_name(rows, std::nullopt, std::nullopt, dir.path, "Taken"), "Taken (1)");
  // Passing the download's own folder, or its own id as in the last check, keeps it from clashing
  // with itself and being renamed to "Taken (1)" or "Listed (1)".
  EXPECT_EQ(unique_file_name(rows, std::nullopt, dir.path / "Taken", dir.path, "Taken"), "Taken");
  EXPECT_EQ(unique_file_name(rows, std::nullopt, std::nullopt, dir.path, "Listed"), "Listed (1)");
  EXPECT_EQ(unique_file_name(rows, 5, std::nullopt, dir.path, "Listed"), "Listed");
}

TEST(FileName, DuplicateKey) {
  // A counter is dropped only if it is all digits, so "(3a)" stays. The dot is kept even without
  // an extension, and lower-casing reaches beyond ASCII.
  EXPECT_EQ(duplicate_name_key("Report (3).PDF"), duplicate_name_key("report.pdf"));
  EXPECT_EQ(duplicate_name_key("Report (3a).pdf"), "report (3a).pdf");
  EXPECT_EQ(duplicate_name_key("NOEXT"), "noext.");
  EXPECT_EQ(duplicate_name_key("\xc3\x89T\xc3\x89.txt"), "\xc3\xa9t\xc3\xa9.txt");
}

} // namespace
} // namespace yorv::engine
