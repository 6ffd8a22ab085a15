/*
 * Turns raw error messages, file names and numbers of seconds into the words a user reads, and
 * checks the results against tables. Some error texts are literals, others are built by os_error,
 * so the category rules meet the engine's own wording as well as fixed samples. The tests share no
 * state and can run in any order.
 */
#include "download_texts.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "i18n.h"
#include "os_error.h"

using namespace yorv::app;
namespace eng = yorv::engine;

namespace {

// Failure categories of error texts as the engine writes them.
TEST(ErrorCategory, EngineErrorTexts) {
  // The strings are owned because several texts are built at run time by os_error; a pointer into
  // such a temporary result would not outlive its row.
  struct Case {
    std::string text;
    std::string title;
  };
  // Some rows pin down which hint wins. A status of 200 is no failure, so in "status: 200, timed
  // out" the words after it decide, while 99999 is not a three-digit status and falls through to
  // the general title. The empty text ends at the same fallback.
  const Case cases[] = {
      {"server answered HTTP 404", "Not found"},
      {"server answered HTTP 403", "Access denied"},
      {"server answered HTTP 401", "Access denied"},
      {"server answered HTTP 429", "Rate limited"},
      {"server answered HTTP 503", "Server error"},
      {"server answered HTTP 410", "HTTP error"},
      {"server did not accept the byte range (HTTP 416)", "HTTP error"},
      {"HTTP status 404 Not Found", "Not found"},
      {"status: 200, timed out", "Network error"},
      {"HTTP 200 then connection reset by peer", "Network error"},
      {"status code 99999 then nothing", "Download failed"},
      {eng::os_error(ENOSPC, "write part file").message, "Disk full"},
      // The engine's own check of the space before a download.
      {"Not enough free space on the disk: the file needs 90.00 MB more and 16.00 MB must stay free, only "
       "26.00 MB free.",
       "Disk full"},
      {eng::os_error(EACCES, "open target").message, "No write access"},
      {eng::os_error(EPERM, "rename").message, "No write access"},
      {eng::os_error(EROFS, "create").message, "No write access"},
      {eng::os_error(EHOSTUNREACH, "connect").message, "Network error"},
      {eng::os_error(ENETUNREACH, "connect").message, "Network error"},
      {eng::os_error(ECONNREFUSED, "connect").message, "Network error"},
      {eng::os_error(ETIMEDOUT, "connect").message, "Network error"},
      // Whole numbers only: error 112 (a host that is down) is no disk error, 1 is not 13 and 113
      // is not 13 or 1.
      {"write (os error 112)", "Network error"},
      {"open (os error 130)", "Download failed"},
      {"Timeout was reached", "Network error"},
      {"saved resume data does not match", "Data damaged"},
      {"checksum mismatch", "Data damaged"},
      {"something else", "Download failed"},
      {"", "Download failed"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(error_category(c.text).title, c.title) << c.text;
}

// The table above compares titles only; this one makes sure that the longer texts of a category
// belong to its title.
TEST(ErrorCategory, CauseAndAdviceFollowTheTitle) {
  const auto c = error_category("server answered HTTP 404");
  EXPECT_EQ(c.cause, "The file was not found");
  EXPECT_EQ(c.advice, "Check that the address is current and points to a file, then retry.");
  const auto d = error_category(eng::os_error(ENOSPC, "write").message);
  EXPECT_EQ(d.cause, "The destination disk is full");
}

// Letter case does not matter. A dot at the very start or end of a name gives no extension, so
// ".hidden" and "name." count as general.
TEST(FileCategoryKey, Extensions) {
  const std::pair<const char *, const char *> cases[] = {
      {"archive.TAR", "archive"}, {"a.torrent", "archive"}, {".hidden", "general"}, {"name.", "general"},
      {"noext", "general"},       {"clip.mkv", "video"},    {"song.flac", "audio"}, {"doc.pdf", "pdf"},
      {"x.deb", "exe"},           {"x.apk", "apk"},         {"p.heic", "image"},    {"s.xlsx", "sheet"},
      {"d.iso", "disc"},          {"t.json", "text"},       {"p.pptx", "slides"},   {"e.epub", "doc"},
  };
  for (const auto &[name, key] : cases)
    EXPECT_EQ(file_category_key(name), key) << name;
}

// The values sit on both sides of a change of unit: 59 stays in seconds and 60 becomes "1m 00s".
// From an hour on the seconds are dropped, so 3900 gives "1h 05m", and hours are not turned into
// days: 90000 / 3600 = 25.
TEST(TimeLeftText, Boundaries) {
  const std::pair<std::uint64_t, const char *> cases[] = {
      {0, "0s"},         {9, "9s"},        {59, "59s"},      {60, "1m 00s"},     {247, "4m 07s"},
      {3599, "59m 59s"}, {3600, "1h 00m"}, {3900, "1h 05m"}, {90000, "25h 00m"},
  };
  for (const auto &[s, text] : cases)
    EXPECT_EQ(time_left_text(s), text) << s;
}

} // namespace
