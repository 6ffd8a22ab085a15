/*
 * Checks how build_download_row turns an engine download view into the texts, group number and
 * progress of a list row. A table covers the download states, and a second test varies size,
 * speed, time left and download kind. Both start from the same hand-filled view and set just the
 * fields they are about, so no engine has to run.
 */
#include "download_rows.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "i18n.h"
#include "os_error.h"

using namespace yorv::app;
namespace eng = yorv::engine;

namespace {

// The id, path and category set here are what the table test expects back: id 7, folder
// "/tmp/folder" and detail line "Compressed". Changing them breaks those checks.
eng::DownloadView view_of(eng::DownloadStatus status) {
  eng::DownloadView v;
  v.id = 7;
  v.file_name = "file.zip";
  v.path = "/tmp/folder/file.zip";
  v.category = "Compressed";
  v.status = status;
  return v;
}

// Status texts, detail lines and progress by state.
TEST(BuildDownloadRow, StatusTexts) {
  struct Case {
    eng::DownloadStatus status;
    std::optional<std::uint64_t> total;
    std::uint64_t downloaded;
    std::uint32_t parts_done, parts_total;
    std::optional<std::string> error;
    std::string status_text;
    std::string desc;
    // Expected status_class: 0 queued, 1 connecting, downloading or merging, 2 paused, 3 complete,
    // 4 failed.
    int group;
    float progress;
  };
  using S = eng::DownloadStatus;
  // The status text of a running download depends on what is known. With a total, 451 of 1000
  // bytes gives "45.10%"; without one, 3 of 10 parts gives "3/10 parts" and progress 0.3; with
  // neither, the byte count is shown, 1536 / 1024 = "1.50 KB", and progress stays 0.
  const Case cases[] = {
      {S::Queued, std::nullopt, 0, 0, 0, {}, "Queued", "Compressed", 0, 0.0f},
      {S::Connecting, std::nullopt, 0, 0, 0, {}, "Connecting…", "Compressed", 1, 0.0f},
      {S::Downloading, 1000, 451, 0, 0, {}, "45.10%", "Compressed", 1, 0.451f},
      {S::Downloading, std::nullopt, 0, 3, 10, {}, "3/10 parts", "Compressed", 1, 0.3f},
      {S::Downloading, std::nullopt, 1536, 0, 0, {}, "1.50 KB", "Compressed", 1, 0.0f},
      {S::Assembling, 100, 100, 0, 0, {}, "Merging…", "Compressed", 1, 1.0f},
      {S::Paused, 200, 50, 0, 0, {}, "25.00%", "Compressed", 2, 0.25f},
      {S::Paused, std::nullopt, 50, 0, 0, {}, "", "Compressed", 2, 0.0f},
      {S::Completed, 10, 10, 0, 0, {}, "Complete", "Compressed", 3, 1.0f},
      {S::Failed, std::nullopt, 0, 0, 0, std::string("server answered HTTP 404"), "Not found",
       "The file was not found", 4, 0.0f},
      {S::Failed, std::nullopt, 0, 0, 0, {}, "Download failed", "The download failed", 4, 0.0f},
  };
  for (const auto &c : cases) {
    auto v = view_of(c.status);
    v.total_size = c.total;
    v.downloaded = c.downloaded;
    v.parts_done = c.parts_done;
    v.parts_total = c.parts_total;
    v.error = c.error;
    const auto row = build_download_row(v);
    EXPECT_EQ(row.status.toStdString(), c.status_text) << c.status_text;
    EXPECT_EQ(row.description.toStdString(), c.desc) << c.status_text;
    EXPECT_EQ(row.status_class, c.group) << c.status_text;
    EXPECT_FLOAT_EQ(row.progress, c.progress) << c.status_text;
    EXPECT_EQ(row.id, 7);
    EXPECT_EQ(row.save_to.toStdString(), "/tmp/folder");
    EXPECT_FALSE(row.selected);
  }
}

TEST(BuildDownloadRow, SizeSpeedEtaAndKinds) {
  auto v = view_of(eng::DownloadStatus::Downloading);
  // One byte below 1024, so the size must still be shown in bytes.
  v.total_size = 1023;
  v.speed = 1536.0;
  v.time_left = 3600;
  v.queue = 3;
  v.headers.referer = "http://127.0.0.1/page";
  auto row = build_download_row(v);
  EXPECT_EQ(row.size.toStdString(), "1023 B");
  EXPECT_EQ(row.speed.toStdString(), "1.50 KB/s");
  EXPECT_EQ(row.eta.toStdString(), "1h 00m");
  EXPECT_EQ(row.q.toStdString(), "3");
  EXPECT_EQ(row.parent.toStdString(), "http://127.0.0.1/page");
  EXPECT_EQ(row.kind.toStdString(), "archive");

  // No speed text once stopped; a speed that is not a number shows nothing.
  v.status = eng::DownloadStatus::Paused;
  EXPECT_TRUE(build_download_row(v).speed.isEmpty());
  v.status = eng::DownloadStatus::Downloading;
  v.speed = std::nan("");
  EXPECT_TRUE(build_download_row(v).speed.isEmpty());
  // Finite but far beyond any 64-bit integer; such a speed must still give some text, unlike the
  // NaN above.
  v.speed = 1e30;
  EXPECT_FALSE(build_download_row(v).speed.isEmpty());

  auto t = view_of(eng::DownloadStatus::Downloading);
  t.kind = eng::DownloadKind::Torrent;
  t.file_name = "folder";
  // For this torrent the row's save_to is the whole path, whereas the plain download in the table
  // test loses its last component.
  t.path = "/tmp/save/folder";
  t.peers = 4;
  const auto trow = build_download_row(t);
  EXPECT_EQ(trow.kind.toStdString(), "video");
  EXPECT_EQ(trow.save_to.toStdString(), "/tmp/save/folder");
  EXPECT_EQ(trow.description.toStdString(), "Compressed: BitTorrent");
  EXPECT_EQ(trow.torrent.toStdString(), "4 peers · ↑0 B/s · 0 B uploaded");

  auto h = view_of(eng::DownloadStatus::Queued);
  // The download kind adds a suffix to the category in the detail line, here ": stream".
  h.kind = eng::DownloadKind::Hls;
  EXPECT_EQ(build_download_row(h).description.toStdString(), "Compressed: stream");
  h.description = "";
  EXPECT_EQ(build_download_row(h).description.toStdString(), "");
}

} // namespace
