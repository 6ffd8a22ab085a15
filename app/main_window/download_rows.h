#pragma once
// One download as a row of the main window's list: its status, detail, size and speed texts, and the
// part of a download's view that the list keeps to build its row, sort and filter it.

#include <memory>
#include <optional>
#include <string>

#include <QSet>
#include <QString>

#include "download_texts.h"
#include "manager.h"
#include "row_records.h"

namespace yorv::app {

// A text that most downloads lack, kept out of line: a null pointer while absent.
class RareText {
public:
  RareText() = default;
  explicit RareText(std::optional<std::string> &&text)
      : text_(text ? std::make_unique<std::string>(std::move(*text)) : nullptr) {}
  explicit operator bool() const { return text_ != nullptr; }
  const std::string &operator*() const { return *text_; }
  const std::string *operator->() const { return text_.get(); }
  std::string value_or(const std::string &absent) const { return text_ ? *text_ : absent; }
  bool operator==(const RareText &o) const { return text_ ? o.text_ && *text_ == *o.text_ : !o.text_; }

private:
  std::unique_ptr<std::string> text_;
};

// What the list keeps of a download's view: the fields its row, its sort keys, the side bar and the
// filter read, with the path as one text.
struct ListedDownload {
  std::optional<std::uint64_t> total_size;
  std::optional<std::uint64_t> time_left;
  std::optional<std::uint64_t> queue;
  std::optional<engine::DateTime> finished_at;
  std::optional<engine::DateTime> last_try;
  engine::DateTime added_at{};
  std::uint64_t id = 0;
  std::uint64_t downloaded = 0;
  std::uint64_t torrent_uploaded = 0;
  std::uint64_t torrent_upload_speed = 0;
  double speed = 0.0;
  std::string url;
  std::string file_name;
  std::string path;
  std::string category;
  RareText error;
  RareText description;
  RareText page;
  RareText referer;
  std::uint32_t peers = 0;
  std::uint32_t parts_total = 0;
  std::uint32_t parts_done = 0;
  engine::DownloadKind kind = engine::DownloadKind::Http;
  engine::DownloadStatus status = engine::DownloadStatus::Queued;
};

ListedDownload listed_download(engine::DownloadView view);

// Texts that many rows share (folders, categories, minutes, statuses, details), each kept once. Bounded:
// past its limit it starts afresh (rows keep what they hold).
class SharedTexts {
public:
  QString take(QString text);
  void clear() { texts_.clear(); }

private:
  QSet<QString> texts_;
};

// The row of one download; `selected` is false. Texts that rows share come from `shared` when given.
ui::DownloadRowData build_download_row(const ListedDownload &download, SharedTexts *shared = nullptr);
ui::DownloadRowData build_download_row(const engine::DownloadView &view);

} // namespace yorv::app
