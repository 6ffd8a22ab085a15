/*
 * Drives the scheduler window: it lists the queues, shows one queue's settings and files, and
 * sends edits and commands to the engine. `sync_views` feeds the engine's changes into a cache of
 * downloads and leaves marks, which `build_queue_rows` uses to replace as few table rows as it can
 * and then clears. `queue_ids_` and `file_ids_` turn row positions into ids, so they have to
 * change along with the tables they mirror. Edits in the form stay in the view until `apply`
 * stores them.
 */
#include "scheduler_controller.h"

#include <algorithm>
#include <unordered_map>

#include <QDate>

#include "after_done_table.h"
#include "download_texts.h"
#include "i18n.h"
#include "queue_ops.h"
#include "settings_ops.h"
#include "size_text.h"

namespace yorv::app {

namespace eng = yorv::engine;

namespace {

QString q(const std::string &s) {
  return QString::fromStdString(s);
}

// The pointer leads into `s`, so the caller's settings must outlive it; null when no queue has the
// id.
const eng::QueueDef *find_queue(const eng::Settings &s, std::uint64_t id) {
  for (const auto &def : s.queues)
    if (def.id == id)
      return &def;
  return nullptr;
}

// Exactly four, two and two digits: QDate alone takes a sign or a short field, which the
// schedule, comparing with today's zero-padded text, would never match.
bool date_ok(const QString &text) {
  // Length and hyphens come first, which keeps the digit indexes in range. "2026-2-03" fails here
  // with nine characters; "2026-02-30" passes the digit test and fails as a date.
  if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
    return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < u'0' || text[i] > u'9')
      return false;
  return QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

} // namespace

std::string queue_file_size_text(std::optional<std::uint64_t> total) {
  return total ? eng::format_size(*total) : std::string();
}

std::string queue_file_status_text(const eng::DownloadView &v) {
  const std::string word = tr(status_word(v.status));
  const bool running = v.status == eng::DownloadStatus::Downloading;
  // Other states, and downloads of unknown size, show the plain status word.
  if ((!running && v.status != eng::DownloadStatus::Paused) || !v.total_size)
    return word;
  double percent = 0.0;
  // A total of zero can't be divided by, so the share then comes from the parts: 3 of 4 done gives
  // 75.0, and with no parts it stays 0.0. The cap holds the figure at 100 when more bytes arrived
  // than the total says.
  if (*v.total_size > 0)
    percent = std::min(100.0, 100.0 * static_cast<double>(v.downloaded) / static_cast<double>(*v.total_size));
  else if (v.parts_total > 0)
    percent = std::min(100.0, 100.0 * v.parts_done / v.parts_total);
  // 300 of 1200 bytes reads "25.0%" followed by the arrow while downloading, and without the arrow
  // when paused.
  return fmt::format("{:.1f}%  ", percent) + (running ? "▶" : "");
}

// Counts up from the number of queues until a name is free: with three queues "Queue 3" is tried
// first, and "Queue 4" if that is taken.
std::string new_queue_name(const std::vector<eng::QueueDef> &queues) {
  for (std::size_t n = queues.size();; ++n) {
    const std::string name = "Queue " + std::to_string(n);
    if (std::none_of(queues.begin(), queues.end(), [&](const auto &def) { return def.name == name; }))
      return name;
  }
}

SchedulerController::SchedulerController(SchedulerWindow &view, eng::EngineHandle engine,
                                         SchedulerPorts ports)
    : view_(view), engine_(std::move(engine)), ports_(std::move(ports)) {
  // The view is also the context object, so these connections end with it.
  auto on = [this](auto signal, auto fn) { QObject::connect(&view_, signal, &view_, fn); };
  on(&SchedulerWindow::queue_chosen, [this](int row) { choose(row); });
  on(&SchedulerWindow::new_queue_clicked, [this] { new_queue(); });
  on(&SchedulerWindow::delete_queue_clicked, [this] {
    if (shown_)
      delete_queue(*shown_);
  });
  on(&SchedulerWindow::choose_folder_clicked, [this] { choose_folder(); });
  on(&SchedulerWindow::move_up_clicked, [this] { move_file(-1); });
  on(&SchedulerWindow::move_down_clicked, [this] { move_file(1); });
  on(&SchedulerWindow::remove_file_clicked, [this] { remove_file(); });
  on(&SchedulerWindow::start_now_clicked, [this] { start_now(); });
  on(&SchedulerWindow::stop_clicked, [this] { stop(); });
  on(&SchedulerWindow::apply_clicked, [this] { (void)apply(); });
  on(&SchedulerWindow::close_clicked, [this] { view_.write_shown(false); });
  on(&DialogView::close_requested, [this] { view_.write_shown(false); });
  // The table picks rows by position; the selection is kept by the download in that row.
  on(&SchedulerWindow::selected_file_changed, [this] {
    // A row outside `file_ids_`, such as -1, clears the selection.
    const int row = view_.selected_file();
    if (row >= 0 && static_cast<std::size_t>(row) < file_ids_.size())
      selected_id_ = file_ids_[static_cast<std::size_t>(row)];
    else
      selected_id_.reset();
  });
}

// Only collects changes and marks; the table is not touched here. It may run several times before
// `build_queue_rows` uses the marks, so they add up and are not reset here.
void SchedulerController::sync_views() {
  eng::DownloadChanges changes = eng::download_changes_since(*engine_, revision_);
  revision_ = changes.revision;
  if (changes.full) {
    views_.clear();
    rows_stale_ = true;
  }
  for (const auto id : changes.removed) {
    order_stale_ = order_stale_ || views_.erase(id) > 0;
    touched_.insert(id);
  }
  for (auto &v : changes.changed) {
    touched_.insert(v.id);
    const auto held = views_.find(v.id);
    // Compared with the held view before that is overwritten below. Only a new download, another
    // queue or another position calls for sorting again; mere progress does not.
    if (held == views_.end() || held->second.queue != v.queue || held->second.queue_pos != v.queue_pos)
      order_stale_ = true;
    views_.insert_or_assign(v.id, std::move(v));
  }
}

std::vector<ui::QueueListRow> SchedulerController::build_queue_list(const eng::Settings &settings) {
  sync_views();
  // Counted in one pass over the downloads. A queue without unfinished downloads has no entry and
  // shows 0.
  std::unordered_map<std::uint64_t, int> unfinished;
  for (const auto &[id, v] : views_)
    if (v.queue && v.status != eng::DownloadStatus::Completed)
      ++unfinished[*v.queue];
  std::vector<ui::QueueListRow> rows;
  rows.reserve(settings.queues.size());
  for (const auto &def : settings.queues) {
    ui::QueueListRow row;
    row.name = q(def.name);
    row.id = static_cast<qint64>(def.id);
    const auto found = unfinished.find(def.id);
    row.count = found == unfinished.end() ? 0 : found->second;
    row.running = eng::queue_has_work(*engine_, def.id);
    rows.push_back(std::move(row));
  }
  return rows;
}

void SchedulerController::show_queue_list() {
  auto rows = build_queue_list(eng::engine_settings(*engine_));
  // Filled from the same rows as the list, so that a row's position finds its queue's id.
  queue_ids_.clear();
  for (const auto &row : rows)
    queue_ids_.push_back(static_cast<std::uint64_t>(row.id));
  view_.queues().set_rows(std::move(rows));
  if (shown_) {
    const auto at = std::find(queue_ids_.begin(), queue_ids_.end(), *shown_);
    // Falls back to the first row when the shown queue is no longer in the list.
    view_.write_selected_queue(at == queue_ids_.end() ? 0 : static_cast<int>(at - queue_ids_.begin()));
  }
}

void SchedulerController::open(std::optional<std::uint64_t> queue) {
  // The queue asked for comes first, then the one chosen in the side bar, then queue 1.
  const std::uint64_t id = queue ? *queue : ports_.sidebar_queue ? ports_.sidebar_queue() : 1;
  // The list comes before the queue, because `show_queue` looks up the row to select in
  // `queue_ids_`.
  show_queue_list();
  show_queue(id);
  show_message({});
  view_.write_shown(true);
  view_.request_raise();
}

void SchedulerController::show_queue(std::uint64_t queue) {
  const eng::Settings s = eng::engine_settings(*engine_);
  const eng::QueueDef *def = find_queue(s, queue);
  // An unknown id falls back to queue 1 and then to the first queue; with no queues at all the
  // form stays as it was.
  if (!def)
    def = find_queue(s, 1);
  if (!def && !s.queues.empty())
    def = &s.queues.front();
  if (!def)
    return;
  // The rows belong to another queue now, so they must be rebuilt even if no download changed.
  if (shown_ != def->id)
    rows_stale_ = true;
  shown_ = def->id;
  const auto at = std::find(queue_ids_.begin(), queue_ids_.end(), def->id);
  view_.write_selected_queue(at == queue_ids_.end() ? 0 : static_cast<int>(at - queue_ids_.begin()));
  view_.write_is_main_queue(def->id == 1);
  view_.write_name(q(def->name));
  const auto &sc = def->schedule;
  view_.write_start_enabled(sc.start_enabled);
  view_.write_start_time(q(sc.start_time));
  view_.write_once(sc.once);
  std::string today = ports_.today ? ports_.today() : std::string();
  if (today.empty())
    today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
  // A queue without a date is offered today's, which is stored only if the user applies the form.
  view_.write_once_date(q(sc.once_date.empty() ? today : sc.once_date));
  for (int i = 0; i < 7; ++i)
    view_.write_day(i, sc.days[static_cast<std::size_t>(i)]);
  view_.write_on_startup(sc.on_startup);
  view_.write_stop_enabled(sc.stop_enabled);
  view_.write_stop_time(q(sc.stop_time));
  // Brought into the range the form works with: a stored 0 shows as 1 and a stored 100 as 32.
  view_.write_max_parallel(static_cast<int>(std::clamp<std::uint32_t>(def->max_parallel, 1, 32)));
  view_.write_retries(static_cast<int>(std::min<std::uint32_t>(def->retries, 50)));
  view_.write_folder(def->folder ? q(def->folder->string()) : QString());
  view_.write_after_done(scheduler_index_of(def->after_done));
  view_.write_open_when_done(def->open_when_done);
  // Cleared before the rows are built, since `build_queue_rows` puts back whatever selection is
  // held here.
  selected_id_.reset();
  view_.write_selected_file(-1);
  build_queue_rows();
}

void SchedulerController::build_queue_rows() {
  if (!shown_)
    return;
  sync_views();
  // The rows hold finished, translated text, so a switch to or from Arabic outdates all of them
  // though no download changed.
  if (rows_arabic_ != arabic_active()) {
    rows_arabic_ = arabic_active();
    rows_stale_ = true;
  }
  const auto row_of = [](const eng::DownloadView &v) {
    return ui::DataTableRowData{q(v.file_name), q(queue_file_size_text(v.total_size)),
                                q(queue_file_status_text(v))};
  };
  // Without marks the table is left alone, but the selection and the running state below are still
  // written.
  if (rows_stale_ || !touched_.empty()) {
    std::vector<std::uint64_t> ids;
    if (rows_stale_ || order_stale_) {
      // The queue's downloads in the order it starts them.
      std::vector<std::pair<std::uint64_t, std::uint64_t>> order;
      for (const auto &[id, v] : views_)
        if (v.queue == shown_)
          order.emplace_back(v.queue_pos, id);
      // Pairs sort by position and then by id, which gives equal positions a steady order: (2, 7),
      // (1, 9), (1, 4) yields the ids 4, 9, 7.
      std::sort(order.begin(), order.end());
      ids.reserve(order.size());
      for (const auto &entry : order)
        ids.push_back(entry.second);
      order_stale_ = false;
    } else {
      ids = file_ids_;
    }
    // The ids may have been sorted again and still come out the same, in which case the cheaper
    // path is enough. The size check makes sure that each index exists in the table.
    if (!rows_stale_ && ids == file_ids_ && view_.files().rows().size() == ids.size()) {
      // Same downloads in the same order: only rows whose downloads changed are replaced.
      for (std::size_t i = 0; i < ids.size(); ++i)
        if (touched_.count(ids[i]))
          view_.files().set_row_at(i, row_of(views_.at(ids[i])));
    } else {
      std::vector<ui::DataTableRowData> rows;
      rows.reserve(ids.size());
      for (const auto id : ids)
        rows.push_back(row_of(views_.at(id)));
      file_ids_ = std::move(ids);
      view_.files().set_rows(std::move(rows));
    }
    touched_.clear();
    rows_stale_ = false;
  }
  // A copy is needed because writing the selected row can raise `selected_file_changed`, whose
  // handler overwrites `selected_id_`. Looking the row up by id keeps the same download selected
  // when it moved.
  const std::optional<std::uint64_t> keep = selected_id_;
  int row = -1;
  if (keep) {
    const auto at = std::find(file_ids_.begin(), file_ids_.end(), *keep);
    if (at != file_ids_.end())
      row = static_cast<int>(at - file_ids_.begin());
  }
  view_.write_selected_file(row);
  selected_id_ = row >= 0 ? keep : std::nullopt;
  view_.write_queue_active(eng::queue_has_work(*engine_, *shown_));
}

// Takes the untranslated text and keeps it, so that `retranslate` can look it up again in another
// language.
void SchedulerController::show_message(std::string english) {
  message_ = std::move(english);
  view_.write_message(message_.empty() ? QString() : q(tr(message_)));
}

void SchedulerController::retranslate() {
  show_message(std::string(message_));
  if (view_.shown())
    build_queue_rows();
}

// Refreshes the queue list and the files but not the form's fields, so edits in progress survive.
void SchedulerController::reload() {
  if (!view_.shown())
    return;
  auto rows = build_queue_list(eng::engine_settings(*engine_));
  // A list of another length is left alone: adding and deleting a queue rebuild it themselves.
  if (rows.size() == view_.queues().rows().size()) {
    std::vector<std::uint64_t> ids;
    ids.reserve(rows.size());
    for (const auto &row : rows)
      ids.push_back(static_cast<std::uint64_t>(row.id));
    view_.queues().set_rows(std::move(rows));
    // The selected row is written only when the order or the set of queues changed; otherwise its
    // position still holds.
    if (ids != queue_ids_) {
      queue_ids_ = std::move(ids);
      if (shown_) {
        const auto at = std::find(queue_ids_.begin(), queue_ids_.end(), *shown_);
        view_.write_selected_queue(at == queue_ids_.end() ? -1 : static_cast<int>(at - queue_ids_.begin()));
      }
    }
  }
  build_queue_rows();
}

void SchedulerController::choose(int row) {
  // A negative row counts as the first one.
  row = std::max(row, 0);
  if (static_cast<std::size_t>(row) >= queue_ids_.size())
    return;
  show_queue(queue_ids_[static_cast<std::size_t>(row)]);
}

// True only once the queue is stored, which `start_now` relies on before it starts anything.
bool SchedulerController::apply() {
  if (!shown_)
    return false;
  const eng::Settings s = eng::engine_settings(*engine_);
  const eng::QueueDef *stored = find_queue(s, *shown_);
  if (!stored)
    return false;
  const QString name = view_.name().trimmed();
  const auto fail = [this](const char *text) {
    show_message(text);
    return false;
  };
  // A time or date is checked only while it is in use.
  if (name.isEmpty())
    return fail("Give the queue a name");
  if (view_.start_enabled() && !eng::parse_hhmm(view_.start_time().trimmed().toStdString()))
    return fail("The start time must look like 02:30");
  if (view_.stop_enabled() && !eng::parse_hhmm(view_.stop_time().trimmed().toStdString()))
    return fail("The stop time must look like 08:00");
  if (view_.start_enabled() && view_.once() && !date_ok(view_.once_date().trimmed()))
    return fail("The date must look like 2026-12-31");

  // Starts from the stored queue, so that whatever the form does not show keeps its value.
  eng::QueueDef def = *stored;
  def.name = name.toStdString();
  def.max_parallel = static_cast<std::uint32_t>(std::clamp(view_.max_parallel(), 1, 32));
  def.retries = static_cast<std::uint32_t>(std::clamp(view_.retries(), 0, 50));
  const QString folder = view_.folder().trimmed();
  // An empty field means that the queue has no folder of its own.
  def.folder = folder.isEmpty() ? std::nullopt : std::optional<std::filesystem::path>(folder.toStdString());
  def.after_done = after_done_from_scheduler(view_.after_done());
  def.open_when_done = view_.open_when_done();
  auto &sc = def.schedule;
  sc.start_enabled = view_.start_enabled();
  sc.start_time = view_.start_time().trimmed().toStdString();
  sc.once = view_.once();
  sc.once_date = view_.once_date().trimmed().toStdString();
  for (int i = 0; i < 7; ++i)
    sc.days[static_cast<std::size_t>(i)] = view_.day(i);
  sc.on_startup = view_.on_startup();
  sc.stop_enabled = view_.stop_enabled();
  sc.stop_time = view_.stop_time().trimmed().toStdString();
  // A failed write is reported through a message box, unlike the input errors above, which go to
  // the window's own message line.
  if (auto saved = eng::update_queue(engine_, def); !saved) {
    if (ports_.show_message)
      ports_.show_message(tr_fmt("Could not save: {}", eng::message_chain(saved.error())));
    return false;
  }
  show_message({});
  // The name may have changed, so the list is built again.
  show_queue_list();
  refresh_main();
  return true;
}

void SchedulerController::new_queue() {
  const auto made =
      eng::add_queue(engine_, new_queue_name(eng::engine_settings(*engine_).queues), 1, std::nullopt);
  if (!made) {
    if (ports_.show_message)
      ports_.show_message(tr_fmt("Could not create the queue: {}", eng::message_chain(made.error())));
    return;
  }
  // Opening the new queue also rebuilds the list with it and selects it.
  open(*made);
  if (ports_.write_sidebar_key)
    ports_.write_sidebar_key("queue:" + std::to_string(*made));
  refresh_main();
}

void SchedulerController::delete_queue(std::uint64_t queue) {
  // Queue 1 is refused before the question is asked, because the other queues' files move there on
  // deletion.
  if (queue == 1) {
    if (ports_.show_message)
      ports_.show_message(tr("The main download queue can't be deleted."));
    return;
  }
  const eng::Settings s = eng::engine_settings(*engine_);
  const eng::QueueDef *def = find_queue(s, queue);
  if (!def)
    return;
  // Without a way to ask, nothing is deleted.
  if (!ports_.ask_yes_no ||
      !ports_.ask_yes_no(
          tr_fmt("Delete the queue “{}”?\nIts files move to the main download queue.", def->name)))
    return;
  if (auto gone = eng::delete_queue(engine_, queue); !gone) {
    if (ports_.show_message)
      ports_.show_message(eng::message_chain(gone.error()));
    return;
  }
  // The side bar must not stay on a queue that is gone, so it goes to "all".
  if (ports_.sidebar_key && ports_.write_sidebar_key &&
      ports_.sidebar_key() == "queue:" + std::to_string(queue))
    ports_.write_sidebar_key("all");
  if (view_.shown()) {
    show_queue_list();
    show_queue(1);
  } else if (shown_ == queue) {
    // With the window hidden, forgetting the queue is enough; the next opening picks one afresh.
    shown_.reset();
  }
  refresh_main();
}

void SchedulerController::move_file(int step) {
  const int row = view_.selected_file();
  if (!shown_ || row < 0 || static_cast<std::size_t>(row) >= file_ids_.size())
    return;
  eng::move_in_queue(*engine_, file_ids_[static_cast<std::size_t>(row)], step);
  // The selection is restored by id, so the moved file stays selected in its new row and can be
  // moved again at once.
  build_queue_rows();
  refresh_main();
}

void SchedulerController::remove_file() {
  const int row = view_.selected_file();
  if (!shown_ || row < 0 || static_cast<std::size_t>(row) >= file_ids_.size())
    return;
  eng::set_download_queue(engine_, file_ids_[static_cast<std::size_t>(row)], std::nullopt);
  // Dropped along with the file, so that a second click doesn't remove the one that moved up into
  // its row.
  selected_id_.reset();
  view_.write_selected_file(-1);
  build_queue_rows();
  refresh_main();
}

void SchedulerController::start_now() {
  // The form is stored first, so the queue starts with the values on screen; a failed check or
  // write starts nothing.
  if (!apply())
    return;
  eng::start_queue(engine_, *shown_);
  show_queue_list();
  build_queue_rows();
  refresh_main();
}

// Does not store the form, so edits in progress stay unapplied.
void SchedulerController::stop() {
  if (!shown_)
    return;
  eng::stop_queue(engine_, *shown_);
  show_queue_list();
  build_queue_rows();
  refresh_main();
}

void SchedulerController::choose_folder() {
  if (!ports_.choose_folder)
    return;
  // The chooser starts in the general download folder, not in the one typed into the form. An
  // empty answer keeps the field, and a chosen folder is stored only by `apply`.
  const std::string chosen = ports_.choose_folder(eng::engine_settings(*engine_).download_dir.string());
  if (!chosen.empty())
    view_.write_folder(q(chosen));
}

void SchedulerController::refresh_main() {
  if (ports_.request_refresh)
    ports_.request_refresh();
}

} // namespace yorv::app
