/*
 * Turns an engine view into the texts of one list row in two steps. `listed_download` first
 * reduces the view to the fields the list keeps, and `build_download_row` then works out each text
 * from that record alone. A caller that builds many rows can pass a `SharedTexts`, through which
 * repeated texts end up sharing one buffer. Translated texts are fixed when the row is built, so a
 * change of language needs new rows.
 */
#include "download_rows.h"

#include <filesystem>

#include <fmt/format.h>

#include "i18n.h"
#include "size_text.h"

namespace yorv::app {

namespace eng = yorv::engine;

namespace {

std::string size_text(std::uint64_t bytes) {
  return eng::format_size(bytes);
}

bool is_active(eng::DownloadStatus s) {
  return s == eng::DownloadStatus::Connecting || s == eng::DownloadStatus::Downloading ||
         s == eng::DownloadStatus::Assembling;
}

QString q(const std::string &s) {
  return QString::fromStdString(s);
}

constexpr qsizetype shared_texts_limit = 1 << 16;

} // namespace

// Takes the view by value so that its strings can be moved out; a caller that passes an lvalue
// pays for one copy.
ListedDownload listed_download(eng::DownloadView v) {
  ListedDownload d;
  d.total_size = v.total_size;
  d.time_left = v.time_left;
  d.queue = v.queue;
  d.finished_at = v.finished_at;
  d.last_try = v.last_try;
  d.added_at = v.added_at;
  d.id = v.id;
  d.downloaded = v.downloaded;
  d.torrent_uploaded = v.torrent_uploaded;
  d.torrent_upload_speed = v.torrent_upload_speed;
  d.speed = v.speed;
  d.url = std::move(v.url);
  d.file_name = std::move(v.file_name);
  // On POSIX systems the native form is a std::string, which the folder sort key can split at '/'.
  d.path = v.path.native();
  d.category = std::move(v.category);
  d.error = RareText(std::move(v.error));
  d.description = RareText(std::move(v.description));
  d.page = RareText(std::move(v.page));
  d.referer = RareText(std::move(v.headers.referer));
  d.peers = v.peers;
  d.parts_total = v.parts_total;
  d.parts_done = v.parts_done;
  d.kind = v.kind;
  d.status = v.status;
  return d;
}

QString SharedTexts::take(QString text) {
  if (text.isEmpty())
    return text;
  // QString shares its buffer between copies, so returning the stored one lets the caller's
  // duplicate be freed.
  if (const auto found = texts_.constFind(text); found != texts_.cend())
    return *found;
  // Checked before the insert, so the set never holds more than 65536 texts. Clearing it does not
  // harm rows, whose own copies keep their buffers alive.
  if (texts_.size() >= shared_texts_limit)
    texts_.clear();
  texts_.insert(text);
  return text;
}

ui::DownloadRowData build_download_row(const eng::DownloadView &view) {
  return build_download_row(listed_download(view));
}

ui::DownloadRowData build_download_row(const ListedDownload &v, SharedTexts *shared) {
  ui::DownloadRowData row;
  const float progress = download_progress(v.status, v.total_size, v.downloaded, v.parts_done, v.parts_total);
  // A total of 0 counts as unknown here: such a download with 3 of 10 parts done reads "3/10
  // parts" instead of a percentage.
  const bool known_total = v.total_size.has_value() && *v.total_size > 0;
  // `progress` is a fraction, so 0.5 becomes "50.00%".
  const std::string percent = fmt::format("{:.2f}%", 100.0 * static_cast<double>(progress));

  std::string status;
  switch (v.status) {
  case eng::DownloadStatus::Queued:
    status = tr("Queued");
    break;
  case eng::DownloadStatus::Connecting:
    status = tr("Connecting…");
    break;
  case eng::DownloadStatus::Downloading:
    if (known_total)
      status = percent;
    else if (v.parts_total > 0)
      status = tr_fmt("{}/{} parts", v.parts_done, v.parts_total);
    else
      status = size_text(v.downloaded);
    break;
  case eng::DownloadStatus::Assembling:
    status = tr("Merging…");
    break;
  case eng::DownloadStatus::Paused:
    // Without a usable total the status text of a paused download stays empty.
    if (known_total)
      status = percent;
    break;
  case eng::DownloadStatus::Completed:
    status = tr("Complete");
    break;
  case eng::DownloadStatus::Failed:
    status = v.error ? error_category(*v.error).title : tr("Download failed");
    break;
  }

  std::string desc;
  // For a failed download the cause replaces its own description, matching the title in the status
  // text.
  if (v.status == eng::DownloadStatus::Failed) {
    desc = v.error ? error_category(*v.error).cause : tr("The download failed");
  } else if (v.description) {
    desc = *v.description;
  } else {
    // Translated only for this text; `row.category` below keeps the category as stored.
    const std::string c = tr(v.category);
    switch (v.kind) {
    case eng::DownloadKind::Http:
      desc = c;
      break;
    case eng::DownloadKind::Hls:
      desc = tr_fmt("{}: stream", c);
      break;
    case eng::DownloadKind::Dash:
      desc = tr_fmt("{}: video + audio", c);
      break;
    case eng::DownloadKind::Torrent:
      desc = tr_fmt("{}: BitTorrent", c);
      break;
    }
  }

  const std::string kind = complete_icon_kind(v.file_name, v.kind);

  std::string size;
  // A known total wins even when it is 0. With no total and nothing downloaded the text stays
  // empty.
  if (v.total_size)
    size = size_text(*v.total_size);
  else if (v.downloaded > 0)
    size = size_text(v.downloaded);

  std::string speed;
  if (is_active(v.status) && v.speed > 0.0)
    speed = eng::format_speed(v.speed);

  std::string save_to;
  // A torrent shows its path whole; other kinds show the folder, so "/home/me/a.zip" gives
  // "/home/me".
  if (v.kind == eng::DownloadKind::Torrent) {
    save_to = v.path;
  } else {
    const std::filesystem::path path(v.path);
    if (path.has_parent_path())
      save_to = path.parent_path().string();
  }

  std::string torrent;
  if (v.kind == eng::DownloadKind::Torrent) {
    torrent = tr_fmt("{} peers · ↑{}/s · {} uploaded", v.peers, size_text(v.torrent_upload_speed),
                     size_text(v.torrent_uploaded));
  }

  const std::string referer = v.referer.value_or("");
  // Without a shared set the text passes through unchanged.
  const auto common = [shared](QString text) { return shared ? shared->take(std::move(text)) : text; };
  row.added = common(q(format_timestamp(v.added_at)));
  row.category = common(q(v.category));
  row.description = common(q(desc));
  row.eta = v.time_left ? q(time_left_text(*v.time_left)) : QString();
  row.id = static_cast<qint64>(v.id);
  row.kind = common(q(kind));
  // Must follow the same fallback as `date_of` in the list copy, or the column would disagree with
  // the date order.
  row.last_try = common(q(format_timestamp(v.finished_at ? *v.finished_at
                                           : v.last_try  ? *v.last_try
                                                         : v.added_at)));
  // Not shared: file names seldom repeat and would mostly use up places in the bounded set.
  row.name = q(v.file_name);
  // The same choice as the "parent" sort key: the page, or else the referer.
  row.parent = common(q(v.page ? *v.page : referer));
  row.progress = progress;
  row.q = v.queue ? common(QString::number(*v.queue)) : QString();
  row.referer = common(q(referer));
  row.save_to = common(q(save_to));
  row.size = common(q(size));
  row.speed = q(speed);
  row.status_class = status_group(v.status);
  row.status = common(q(status));
  row.torrent = q(torrent);
  return row;
}

} // namespace yorv::app
