#include "download_rows.h"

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

} // namespace

ui::DownloadRowData build_download_row(const eng::DownloadView &v) {
  ui::DownloadRowData row;
  const float progress = download_progress(v);
  const bool known_total = v.total_size.has_value() && *v.total_size > 0;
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
  if (v.status == eng::DownloadStatus::Failed) {
    desc = v.error ? error_category(*v.error).cause : tr("The download failed");
  } else if (v.description) {
    desc = *v.description;
  } else {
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
  if (v.total_size)
    size = size_text(*v.total_size);
  else if (v.downloaded > 0)
    size = size_text(v.downloaded);

  std::string speed;
  if (is_active(v.status) && v.speed > 0.0)
    speed = eng::format_speed(v.speed);

  std::string save_to;
  if (v.kind == eng::DownloadKind::Torrent)
    save_to = v.path.string();
  else if (v.path.has_parent_path())
    save_to = v.path.parent_path().string();

  std::string torrent;
  if (v.kind == eng::DownloadKind::Torrent) {
    torrent = tr_fmt("{} peers · ↑{}/s · {} uploaded", v.peers, size_text(v.torrent_upload_speed),
                     size_text(v.torrent_uploaded));
  }

  const std::string referer = v.headers.referer.value_or("");
  row.added = q(format_timestamp(v.added_at));
  row.category = q(v.category);
  row.description = q(desc);
  row.eta = v.time_left ? q(time_left_text(*v.time_left)) : QString();
  row.id = static_cast<qint64>(v.id);
  row.kind = q(kind);
  row.last_try = q(format_timestamp(v.finished_at ? *v.finished_at : v.last_try ? *v.last_try : v.added_at));
  row.name = q(v.file_name);
  row.parent = q(v.page ? *v.page : referer);
  row.progress = progress;
  row.q = v.queue ? QString::number(*v.queue) : QString();
  row.referer = q(referer);
  row.save_to = q(save_to);
  row.size = q(size);
  row.speed = q(speed);
  row.status_class = status_group(v.status);
  row.status = q(status);
  row.torrent = q(torrent);
  return row;
}

} // namespace yorv::app
