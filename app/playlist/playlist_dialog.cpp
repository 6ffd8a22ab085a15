/*
 * Carries a playlist from a pasted address to a queue of downloads. fetch() runs the listing as a
 * job, and show_result() turns its answer into checked rows, a title and a proposed folder in the
 * view. add_checked() reads those same view fields back, so what the user edits in between counts.
 * The counter `listing_` ties an answer to its request. The status and error lines are kept as
 * functions, which lets retranslate() write them again in another language.
 */
#include "playlist_dialog.h"

#include <algorithm>
#include <array>
#include <system_error>

#include <QPointer>

#include "filename.h"
#include "i18n.h"
#include "queue_ops.h"
#include "settings_ops.h"
#include "work_files.h"
#include "workers.h"

namespace yorv::app {

namespace eng = yorv::engine;

namespace {

QString q(const std::string &s) {
  return QString::fromStdString(s);
}

std::string two_digits(std::uint64_t n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

} // namespace

std::string playlist_length_text(std::uint64_t seconds) {
  if (seconds == 0)
    return {};
  // 3725 seconds give h = 1, m = 125 / 60 = 2 and s = 5, written "1:02:05"; 125 seconds give
  // "2:05", with the leading minutes unpadded.
  const std::uint64_t h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
  if (h == 0)
    return std::to_string(m) + ":" + two_digits(s);
  return std::to_string(h) + ":" + two_digits(m) + ":" + two_digits(s);
}

PlaylistQuality playlist_quality(int index) {
  static const std::array<const char *, 6> picks = {"best", "1080", "720", "480", "360", "audio"};
  // The clamp keeps the array access in range: -1 reads as "best" and 9 as "audio".
  const std::string pick = picks[static_cast<std::size_t>(std::clamp(index, 0, 5))];
  return {pick, pick == "audio" ? "m4a" : "mp4"};
}

std::string playlist_queue_name(const std::string &title) {
  QString name = q(title).trimmed();
  // Sixty characters, not sixty UTF-16 units: a pair is never cut.
  int units = 0;
  // A character outside the basic plane takes two units, so a title of 70 emoji keeps 60 of them,
  // which is 120 units. The test of `units + 1` counts a lone high surrogate at the end as one and
  // keeps `units` within the string.
  for (int chars = 0; units < name.size() && chars < 60; ++chars)
    units += name.at(units).isHighSurrogate() && units + 1 < name.size() ? 2 : 1;
  name.truncate(units);
  // The cut can fall right after a space, so the ends are trimmed once more.
  name = name.trimmed();
  return name.isEmpty() ? std::string("Playlist") : name.toStdString();
}

int playlist_number_width(std::size_t checked) {
  return std::max<int>(2, static_cast<int>(std::to_string(checked).size()));
}

std::string playlist_file_name(const std::string &title, const std::string &number, bool numbered, int width,
                               const std::string &extension) {
  std::string name = eng::sanitize_file_name(title);
  if (numbered) {
    std::string digits = number;
    // "7" at width 3 becomes "007". A number that is already wide enough stays whole, and the test
    // keeps the unsigned subtraction below from wrapping.
    if (digits.size() < static_cast<std::size_t>(width))
      digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    name = digits + " - " + name;
  }
  // The title was cleaned alone; number and extension have since made the name longer, so the
  // whole name is cleaned again.
  name = eng::sanitize_file_name(name + "." + extension);
  return eng::name_stays_in_folder(name) ? name : eng::sanitize_file_name("video." + extension);
}

std::filesystem::path playlist_folder(const std::filesystem::path &base, const std::string &title) {
  std::string name = eng::sanitize_file_name(title);
  // A title that would lead out of `base` even after cleaning is replaced by a fixed name.
  if (!eng::name_stays_in_folder(name))
    name = "Playlist";
  return base / name;
}

PlaylistController::PlaylistController(PlaylistDialog &view, eng::EngineHandle engine, PlaylistPorts ports)
    : view_(view), engine_(std::move(engine)), ports_(std::move(ports)) {
  // The view is the context object of these connections, so they end with the view and not with
  // the controller. Each lambda holds `this`: the controller must be there for as long as the view
  // can send signals.
  QObject::connect(&view_, &PlaylistDialog::get_videos, &view_, [this] { fetch(); });
  QObject::connect(&view_, &PlaylistDialog::choose_folder, &view_, [this] { choose_folder(); });
  QObject::connect(&view_, &PlaylistDialog::set_all_checked, &view_,
                   [this](bool on) { set_all_checked(on); });
  QObject::connect(&view_, &PlaylistDialog::toggle_video, &view_, [this](int row) { toggle(row); });
  QObject::connect(&view_, &PlaylistDialog::download_checked, &view_, [this] { add_checked(); });
  QObject::connect(&view_, &PlaylistDialog::close_dialog, &view_, [this] { view_.write_shown(false); });
  QObject::connect(&view_, &DialogView::close_requested, &view_, [this] { view_.write_shown(false); });
  update_checked_text();
}

void PlaylistController::open() {
  // A dialog already on screen keeps its address and error line, so opening it again does not
  // disturb what the user is typing.
  if (!view_.shown()) {
    const QString text = ports_.clipboard_text ? q(ports_.clipboard_text()).trimmed() : QString();
    if (text.contains(QLatin1String("list=")) || text.contains(QLatin1String("/playlist")) ||
        text.contains(QLatin1String("/@")))
      view_.write_address(text);
    show_error({});
  }
  view_.write_shown(true);
  view_.request_raise();
}

void PlaylistController::fetch() {
  const std::string address = view_.address().trimmed().toStdString();
  if (!address.starts_with("http://") && !address.starts_with("https://")) {
    show_error([] { return tr("Paste the playlist address (https://…/playlist?list=…)"); });
    return;
  }
  show_error({});
  view_.write_loading(true);
  show_status([] { return tr("Getting the list of videos… (a few seconds)"); });
  // The folder is read when the request starts and travels with it, so a settings change during
  // the listing does not affect this answer.
  const std::filesystem::path base = eng::category_save_dir(eng::engine_settings(*engine_), "Video");
  const std::uint64_t listing = ++listing_;
  // The answer can come after the dialog is gone. The pointer turns null with the view, and `this`
  // is then left alone, which covers the controller only while both are destroyed together.
  QPointer<PlaylistDialog> alive(&view_);
  // The job gets its own copies of the lister and the address, so the worker reads nothing from
  // the controller or the view.
  run_job_and_post<eng::Result<eng::PlaylistListing>>(
      [list = ports_.list, address]() -> eng::Result<eng::PlaylistListing> {
        if (!list)
          return eng::fail("no video tool");
        return list(address);
      },
      [this, alive, listing, base](eng::Result<eng::PlaylistListing> result) {
        if (alive)
          show_result(listing, std::move(result), base);
      });
}

void PlaylistController::show_result(std::uint64_t listing, eng::Result<eng::PlaylistListing> result,
                                     const std::filesystem::path &base) {
  // A newer listing was started since: its answer decides.
  if (listing != listing_)
    return;
  // Only the answer of the newest listing gets here, so an older one cannot end the loading state
  // of a listing that still runs.
  view_.write_loading(false);
  if (!result) {
    show_status(
        [why = eng::message_chain(result.error())] { return tr_fmt("Could not get the list: {}", why); });
    return;
  }
  // A failed or empty listing returns before the rows, title and folder are written, so those of
  // an earlier listing stay usable.
  if (result->videos.empty()) {
    show_status([] { return tr("No videos were found at this address."); });
    return;
  }
  std::vector<ui::GrabbedLinkRowData> rows;
  rows.reserve(result->videos.size());
  for (std::size_t i = 0; i < result->videos.size(); ++i) {
    const auto &v = result->videos[i];
    ui::GrabbedLinkRowData row;
    row.checked = true;
    // This row type is shared with grabbed links; here its `ext` field carries the video's length,
    // not a file extension.
    row.ext = q(playlist_length_text(v.duration));
    row.kind = QStringLiteral("video");
    row.name = q(v.title);
    // The place in the whole playlist, counted from 1, which add_checked() later puts in front of
    // the file name. Checking only the third and fifth videos therefore gives 03 and 05, not 01
    // and 02.
    row.text = QString::number(i + 1);
    row.url = q(v.url);
    rows.push_back(std::move(row));
  }
  view_.videos().set_rows(std::move(rows));
  update_checked_text();
  view_.write_playlist_title(q(result->title));
  show_status([n = result->videos.size()] { return tr_fmt("{} videos", n); });
  // Each successful listing replaces the folder, even one the user picked before it.
  view_.write_save_folder(q(playlist_folder(base, result->title).string()));
}

void PlaylistController::update_checked_text() {
  const auto &rows = view_.videos().rows();
  const auto checked = std::count_if(rows.begin(), rows.end(), [](const auto &r) { return r.checked; });
  view_.write_checked_text(q(tr_fmt("{} of {} videos checked", checked, rows.size())));
}

void PlaylistController::show_status(std::function<std::string()> text) {
  status_ = std::move(text);
  view_.write_status_text(status_ ? q(status_()) : QString());
}

void PlaylistController::show_error(std::function<std::string()> text) {
  error_ = std::move(text);
  view_.write_error_text(error_ ? q(error_()) : QString());
}

void PlaylistController::retranslate() {
  update_checked_text();
  // The function moves out through the by-value parameter and back into the same member, so an
  // unset one stays unset and writes an empty line.
  show_status(std::move(status_));
  show_error(std::move(error_));
}

void PlaylistController::set_all_checked(bool checked) {
  auto &model = view_.videos();
  for (std::size_t i = 0; i < model.rows().size(); ++i) {
    auto row = model.rows()[i];
    row.checked = checked;
    model.set_row_at(i, std::move(row));
  }
  update_checked_text();
}

void PlaylistController::toggle(int index) {
  auto &model = view_.videos();
  // The sign is tested before the cast, since -1 as an unsigned value would be a huge index.
  if (index >= 0 && static_cast<std::size_t>(index) < model.rows().size()) {
    auto row = model.rows()[static_cast<std::size_t>(index)];
    row.checked = !row.checked;
    model.set_row_at(static_cast<std::size_t>(index), std::move(row));
  }
  update_checked_text();
}

void PlaylistController::add_checked() {
  // This is a reference into the view's model, so nothing before the end of the loop below may
  // replace the rows.
  const auto &rows = view_.videos().rows();
  const std::size_t checked = static_cast<std::size_t>(
      std::count_if(rows.begin(), rows.end(), [](const auto &r) { return r.checked; }));
  if (checked == 0) {
    show_error([] { return tr("Check the videos you want first"); });
    return;
  }
  const std::string folder = view_.save_folder().trimmed().toStdString();
  if (folder.empty()) {
    show_error([] { return tr("Choose where to save the videos"); });
    return;
  }
  const PlaylistQuality quality = playlist_quality(view_.quality_index());
  const auto parallel = static_cast<std::uint32_t>(std::clamp(view_.parallel_files(), 1, 8));
  // The queue is made only after the checks above have passed, so a refused click leaves no empty
  // queue behind.
  const auto queue = eng::add_queue(engine_, playlist_queue_name(view_.playlist_title().toStdString()),
                                    parallel, std::nullopt);
  if (!queue) {
    show_error([why = eng::message_chain(queue.error())] { return why; });
    return;
  }
  // The width follows the count of checked videos while the numbers are playlist places: with 5
  // checked, the width is 2, "7" becomes "07" and "120" stays as it is.
  const int width = playlist_number_width(checked);
  std::vector<eng::NewDownloadRequest> requests;
  for (const auto &row : rows) {
    if (!row.checked)
      continue;
    eng::NewDownloadRequest r;
    r.url = row.url.toStdString();
    r.source_page = r.url;
    r.pick_quality = quality.pick;
    r.file_name = playlist_file_name(row.name.toStdString(), row.text.toStdString(), view_.number_files(),
                                     width, quality.extension);
    r.folder = std::filesystem::path(folder);
    r.queue = *queue;
    r.start = view_.start_now();
    requests.push_back(std::move(r));
  }
  eng::add_download_list(engine_, std::move(requests));
  if (view_.start_now())
    eng::start_queue(engine_, *queue);
  if (ports_.write_sidebar_key)
    ports_.write_sidebar_key("queue:" + std::to_string(*queue));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  view_.write_shown(false);
  if (ports_.request_refresh)
    ports_.request_refresh();
}

void PlaylistController::choose_folder() {
  if (!ports_.choose_folder)
    return;
  const std::string chosen = ports_.choose_folder();
  if (!chosen.empty())
    view_.write_save_folder(q(chosen));
}

} // namespace yorv::app
