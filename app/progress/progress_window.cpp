/*
 * Turns a snapshot of a download into the texts, flags and fractions a progress window shows.
 * ConnectionSpeeds::update compares segment positions between calls and returns a map of speeds
 * keyed by segment start. fill_progress_window takes that map with the snapshot, writes the
 * window's properties one by one and hands the map on to build_connection_rows for the list. The
 * speed history is the only state kept here from one refresh to the next; the rest is worked out
 * afresh from the snapshot.
 */
#include "progress_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "download_texts.h"
#include "i18n.h"
#include "size_text.h"

namespace yorv::app {

namespace eng = yorv::engine;

namespace {

// The end value of a segment whose end is not known yet.
constexpr std::uint64_t open_end = std::numeric_limits<std::uint64_t>::max();

// How far back a connection's speed looks.
constexpr auto speed_window = std::chrono::milliseconds(1000);

// Engine texts are std::string and the window's properties are QString; fromStdString reads the
// bytes as UTF-8.
QString q(const std::string &s) {
  return QString::fromStdString(s);
}

std::string rate_text(double speed) {
  return eng::format_speed(speed);
}

// Decides whether an active segment may be shown as receiving: with a paused or failed download
// the row falls back to "Waiting" even if the segment still carries its active flag.
bool running(eng::DownloadStatus s) {
  return s == eng::DownloadStatus::Connecting || s == eng::DownloadStatus::Downloading ||
         s == eng::DownloadStatus::Assembling;
}

// The torrent flag is tested before the status, so a completed download that has it set reads
// "Seeding" and not "Complete".
std::string status_word(const eng::DownloadView &v) {
  if (v.torrent)
    return tr("Seeding");
  switch (v.status) {
  case eng::DownloadStatus::Queued:
    return tr("Queued");
  case eng::DownloadStatus::Connecting:
    return tr("Connecting…");
  case eng::DownloadStatus::Downloading:
    return tr("Receiving data…");
  case eng::DownloadStatus::Assembling:
    return tr("Joining the parts…");
  case eng::DownloadStatus::Paused:
    return tr("Paused");
  case eng::DownloadStatus::Completed:
    return tr("Complete");
  case eng::DownloadStatus::Failed:
    return tr("Error");
  }
  // Reached only by a value outside the listed statuses; the status text is then empty.
  return {};
}

} // namespace

std::unordered_map<std::uint64_t, double> ConnectionSpeeds::update(const std::vector<eng::Segment> &segments,
                                                                   Clock::time_point now) {
  // Both maps are built from the segments passed in, so a segment that is gone from the list drops
  // out of the result and of the history.
  std::unordered_map<std::uint64_t, double> speeds;
  std::unordered_map<std::uint64_t, std::deque<std::pair<Clock::time_point, std::uint64_t>>> kept;
  for (const eng::Segment &s : segments) {
    auto it = history_.find(s.start);
    std::deque<std::pair<Clock::time_point, std::uint64_t>> samples;
    if (it != history_.end())
      samples = std::move(it->second);
    // A position that went back (the range was fetched again) starts a new history.
    if (!samples.empty() && samples.back().second > s.pos)
      samples.clear();
    // The check above keeps positions in a history from falling, so the unsigned subtraction below
    // cannot wrap.
    samples.emplace_back(now, s.pos);
    while (samples.size() > 2 && now - samples[1].first >= speed_window)
      samples.pop_front();
    if (samples.size() >= 2) {
      // Two updates with the same time give zero seconds; the segment then gets no speed instead
      // of a division by zero.
      const double seconds = std::chrono::duration<double>(now - samples.front().first).count();
      if (seconds > 0.0)
        speeds[s.start] = static_cast<double>(s.pos - samples.front().second) / seconds;
    }
    kept[s.start] = std::move(samples);
  }
  history_ = std::move(kept);
  return speeds;
}

int initial_speed_limit_kbps(const eng::DownloadView &view) {
  // A download without a limit of its own gets the same 500 that the window's field starts with.
  if (!view.speed_limit_kb)
    return 500;
  // The cap is applied in 64 bits before the cast, so a huge stored limit cannot overflow the int:
  // 5,000,000,000 becomes 1,000,000.
  return static_cast<int>(std::min<std::uint64_t>(*view.speed_limit_kb, 1000000));
}

std::vector<ui::ConnectionRow>
build_connection_rows(const eng::DownloadView &v, const std::unordered_map<std::uint64_t, double> *speeds) {
  // The largest known end stands in for the file size; open-ended segments are left out because
  // their end value would shrink the fractions to almost nothing.
  std::uint64_t total = 0;
  for (const eng::Segment &s : v.segments)
    if (s.end != open_end)
      total = std::max(total, s.end);
  std::vector<ui::ConnectionRow> rows;
  // Also keeps the divisions below from dividing by zero.
  if (total == 0)
    return rows;
  std::vector<eng::Segment> sorted = v.segments;
  // Sorting a copy leaves the view untouched, and the stable sort keeps segments with equal starts
  // in the engine's order, so their row numbers do not swap between refreshes.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const eng::Segment &a, const eng::Segment &b) { return a.start < b.start; });
  rows.reserve(sorted.size());
  const float whole = static_cast<float>(total);
  for (size_t i = 0; i < sorted.size(); ++i) {
    const eng::Segment &s = sorted[i];
    ui::ConnectionRow row;
    row.number_text = QString::number(i + 1);
    // A position not past the start counts as 0 bytes; a plain subtraction would wrap to a huge
    // size.
    row.downloaded_text = q(eng::format_size(s.pos > s.start ? s.pos - s.start : 0));
    // Tested before the active flag, so a segment that has reached its end reads "Finished" even
    // while still marked active.
    if (s.pos >= s.end) {
      row.state_text = q(tr("Finished"));
    } else if (s.active && running(v.status)) {
      row.state_text = q(tr("Receiving data…"));
      row.active = true;
      if (speeds) {
        if (auto it = speeds->find(s.start); it != speeds->end())
          row.speed_text = q(rate_text(it->second));
      }
    } else {
      row.state_text = q(tr("Waiting"));
    }
    // The filled part of the segment, up to its position and not to its end: with a total of 1000,
    // a segment from 500 to 1000 at position 750 gives 0.5 to 0.75.
    row.end_fraction = static_cast<float>(s.pos) / whole;
    row.start_fraction = static_cast<float>(s.start) / whole;
    rows.push_back(std::move(row));
  }
  return rows;
}

void fill_progress_window(ProgressWindow &w, const eng::DownloadView &v,
                          const std::unordered_map<std::uint64_t, double> *speeds) {
  const float f = download_progress(v);
  const bool torrent = v.kind == eng::DownloadKind::Torrent;
  w.write_file_name(q(v.file_name));
  w.write_icon_kind(q(complete_icon_kind(v.file_name, v.kind)));
  // Whole percent, cut rather than rounded, so that 100% shows only once everything is there; from
  // the byte counts where they are known (a float fraction of 0.45 would cut to 44).
  std::uint64_t percent = 0;
  // The 128-bit product cannot overflow for large files, and integer division cuts: 999 of 1000
  // bytes gives 99. A known total of 0 skips the division and uses the fraction, where the small
  // addend lifts 44.9999988 to 45 before the floor.
  if (v.status == eng::DownloadStatus::Completed)
    percent = 100;
  else if (v.total_size && *v.total_size > 0)
    percent = static_cast<std::uint64_t>(
        std::min<unsigned __int128>(100, static_cast<unsigned __int128>(v.downloaded) * 100 / *v.total_size));
  else
    percent = static_cast<std::uint64_t>(std::floor(100.0 * static_cast<double>(f) + 1e-4));
  w.write_percent_text(q(fmt::format("{}%", percent)));
  w.write_address_text(q(v.url));
  w.write_status_text(q(status_word(v)));
  const bool known_total = v.total_size.has_value();
  w.write_size_text(q(known_total ? eng::format_size(*v.total_size) : tr("Unknown")));
  // With an unknown size but a known number of parts, the count of parts, such as "(3/10 parts)",
  // replaces the percentage.
  if (known_total || v.parts_total == 0)
    w.write_downloaded_text(
        q(fmt::format("{} ({:.2f} %)", eng::format_size(v.downloaded), 100.0 * static_cast<double>(f))));
  else
    w.write_downloaded_text(
        q(fmt::format("{} ({}/{} parts)", eng::format_size(v.downloaded), v.parts_done, v.parts_total)));
  w.write_transfer_rate_text(q(v.speed > 0.0 ? rate_text(v.speed) : std::string("—")));
  w.write_is_torrent(torrent);
  w.write_peers_text(QString::number(v.peers));
  w.write_upload_rate_text(q(rate_text(static_cast<double>(v.torrent_upload_speed))));
  w.write_uploaded_text(q(eng::format_size(v.torrent_uploaded)));
  w.write_seeding_text(q(tr(v.torrent ? "Yes" : "No")));
  w.write_time_left_text(q(v.time_left ? time_left_text(*v.time_left) : std::string("—")));
  w.write_resume_capability_text(q(tr(v.resumable ? "Yes" : "No")));
  w.write_resumable(v.resumable);
  w.write_error_text(q(v.error.value_or(std::string())));
  if (v.status == eng::DownloadStatus::Failed) {
    const FailureCategory c = error_category(v.error.value_or(std::string()));
    w.write_error_cause(q(c.cause));
    w.write_error_advice(q(c.advice));
  } else {
    // Cleared on every other status, so that a download that is retried does not keep the cause
    // and advice of its last failure.
    w.write_error_cause({});
    w.write_error_advice({});
  }
  w.write_progress(static_cast<double>(f));
  // Written after the texts, so a handler of the status code's change already finds the matching
  // status and error texts.
  w.write_status_code(status_group(v.status));
  w.connection_rows()->set_rows(build_connection_rows(v, speeds));
}

} // namespace yorv::app
