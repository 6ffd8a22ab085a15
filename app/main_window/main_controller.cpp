/*
 * Joins the main window to the engine: window signals and a periodic tick become engine calls, and
 * refresh writes the engine's state back into the window. refresh updates the list copy, then
 * derives counts, shown rows, selection and button states from it, and hand_rows_to_model brings
 * the table in line with as little writing as it can. view_ids_ and shown_items_ describe the same
 * rows in the same order, and selection_ and selected_set_ the same choice, so each pair has to
 * change together. Dialogs and system services are optional callbacks, tested before use. Slow
 * work runs in jobs that watch the controller through a QPointer.
 */
#include "main_controller.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <QTimer>
#include <QUrl>

#include "add_ops.h"
#include "clipboard_monitor.h"
#include "download_rows.h"
#include "finish_ops.h"
#include "i18n.h"
#include "list_commands.h"
#include "opener.h"
#include "queue_ops.h"
#include "remove_ops.h"
#include "settings_ops.h"
#include "size_text.h"
#include "state_ops.h"
#include "text_util.h"
#include "theme_index.h"
#include "workers.h"

namespace yorv::app {

namespace eng = yorv::engine;
using eng::DownloadStatus;

namespace {

// Queued is not running: the running figure leaves it out, and the stop button's test in refresh
// adds it by itself.
bool is_running(DownloadStatus s) {
  return s == DownloadStatus::Connecting || s == DownloadStatus::Downloading ||
         s == DownloadStatus::Assembling;
}

QString q(const std::string &s) {
  return QString::fromStdString(s);
}

// Zero becomes an empty text, so a side-bar node without downloads shows no figure.
QString count_text(std::size_t n) {
  return n == 0 ? QString() : QString::number(n);
}

// The Origin value of an http or https referrer: scheme, host and a port other than the default.
std::optional<std::string> origin_of(const std::string &referrer) {
  // Strict parsing makes a malformed referrer invalid where the tolerant mode would try to repair
  // it.
  const QUrl url(QString::fromStdString(referrer), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative() || url.host().isEmpty())
    return std::nullopt;
  const QString scheme = url.scheme();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
    return std::nullopt;
  QString host = url.host(QUrl::FullyEncoded);
  if (host.contains(QLatin1Char(':')))
    host = QLatin1Char('[') + host + QLatin1Char(']');
  QString origin = scheme + QLatin1String("://") + host;
  const int port = url.port();
  if (port != -1 && port != (scheme == QLatin1String("http") ? 80 : 443))
    origin += QLatin1Char(':') + QString::number(port);
  return origin.toStdString();
}

// Headers a browser hand-over may not set itself.
bool extra_header_allowed(const std::string &name) {
  // Referrer, cookies and user agent have fields of their own in the request, and the origin is
  // worked out from the referrer, so a second copy among the extra headers could contradict them.
  // The others describe the connection, the message's length or the part asked for. Names here
  // must be in lower case, as the given name is lowered before the search.
  static const std::vector<std::string> refused{"host",       "content-length", "transfer-encoding",
                                                "connection", "origin",         "referer",
                                                "cookie",     "user-agent",     "range"};
  const std::string lower = eng::ascii_lower(name);
  return !name.empty() && std::find(refused.begin(), refused.end(), lower) == refused.end();
}

} // namespace

// Decides whether a side-bar node shows a download. Whole-word keys are tried first, then keys
// made of a prefix and a name, such as "unf:Music" for the unfinished downloads of the category
// Music.
bool sidebar_keeps(const std::string &key, const ListedDownload &v) {
  const bool done = v.status == DownloadStatus::Completed;
  // "all" is such a short key; an empty key shows everything as well.
  if (key.size() <= 3)
    return true;
  if (key == "paused")
    return v.status == DownloadStatus::Paused;
  if (key == "failed")
    return v.status == DownloadStatus::Failed;
  if (key == "running")
    return is_running(v.status);
  if (key == "finished")
    return done;
  if (key == "unfinished")
    return !done;
  // Gives the rest of the key after a prefix, or nothing when the key starts otherwise. The result
  // points into `key` and must not outlive it.
  auto after = [&](std::string_view prefix) -> std::optional<std::string_view> {
    if (key.rfind(prefix, 0) == 0)
      return std::string_view(key).substr(prefix.size());
    return std::nullopt;
  };
  if (auto name = after("cat:"))
    return v.category == *name;
  if (auto name = after("unf:"))
    return v.category == *name && !done;
  if (auto name = after("fin:"))
    return v.category == *name && done;
  // The id is compared as text, so the key needs the plain decimal form. A download without a
  // queue matches no queue node.
  if (auto id = after("queue:"))
    return v.queue && std::to_string(*v.queue) == *id;
  // An unknown key hides nothing.
  return true;
}

bool sidebar_keeps(const std::string &key, const eng::DownloadView &view) {
  return sidebar_keeps(key, listed_download(view));
}

// The filter must come in lower case already, as refresh passes it: only the searched texts are
// lowered here, and a capital letter in the filter would never match.
bool filter_keeps(const std::string &lower_filter, const eng::DownloadView &v) {
  if (lower_filter.empty())
    return true;
  // The name, the address and the description are each searched.
  auto has = [&](const std::string &text) {
    return lower_text(text).find(lower_filter) != std::string::npos;
  };
  return has(v.file_name) || has(v.url) || (v.description && has(*v.description));
}

void sort_views(std::vector<eng::DownloadView> &views, const std::string &key, bool descending) {
  // Keys are worked out once per download; equal keys keep id order.
  std::vector<std::pair<SortKey, std::size_t>> keys;
  keys.reserve(views.size());
  for (std::size_t i = 0; i < views.size(); ++i)
    keys.emplace_back(sort_key_of(views[i], key), i);
  // The keys are sorted together with indexes into `views`, which therefore has to stay untouched
  // until the order is final. The id decides between equal keys, whatever order the views came in.
  std::stable_sort(keys.begin(), keys.end(), [&](const auto &a, const auto &b) {
    if (const auto c = a.first <=> b.first; c != 0)
      return c < 0;
    return views[a.second].id < views[b.second].id;
  });
  std::vector<eng::DownloadView> sorted;
  sorted.reserve(views.size());
  for (const auto &k : keys)
    sorted.push_back(std::move(views[k.second]));
  // Turning the finished order round turns the ties as well: descending, the higher id comes first
  // among equal keys.
  if (descending)
    std::reverse(sorted.begin(), sorted.end());
  views = std::move(sorted);
}

// Keeps a reference to the window, which must outlive the controller. The signals are connected at
// once, but the stored settings reach the window only with load_settings.
MainController::MainController(MainWindow &view, eng::EngineHandle engine, MainPorts ports,
                               DialogOpeners openers, QObject *parent)
    : QObject(parent), view_(view), engine_(std::move(engine)), ports_(std::move(ports)),
      openers_(std::move(openers)) {
  wire();
}

// Gives a running save of the sort order up to ten seconds to finish, and returns at once when
// there is none. The job works on sort_choice_ and the engine handle and not on the controller, so
// it can go on after the wait has run out.
MainController::~MainController() {
  std::unique_lock lock(sort_choice_->mutex);
  sort_choice_->idle.wait_for(lock, std::chrono::seconds(10), [&] { return !sort_choice_->saving; });
}

// The id of the provisional download, which refresh keeps out of the rows and the counts, and
// which gets no sound and no completion dialog. Without the callback there is none.
std::optional<std::uint64_t> MainController::probe_id() const {
  return openers_.probe_download_id ? openers_.probe_download_id() : std::nullopt;
}

void MainController::load_settings() {
  const eng::Settings s = eng::engine_settings(*engine_);
  QStringList columns;
  for (const auto &c : s.columns)
    columns.push_back(q(c));
  view_.write_visible_columns(ui::visible_columns_from_keys(columns));
  view_.write_sort_key(q(s.sort_by));
  view_.write_sort_descending(s.sort_desc);
  view_.write_toolbar_small(s.toolbar_small);
  view_.write_hide_categories(s.hide_categories);
  const int theme = shown_theme(s.theme);
  view_.write_theme(theme);
  if (ports_.apply_theme)
    ports_.apply_theme(theme);
  // The language has to be active before the closing refresh, since rows and status texts are
  // translated while they are built. Rows made under the former language are dropped, and the
  // model is told to take a full new set.
  const std::string code = pick_language(s.language);
  set_active_language(code);
  list_.drop_rows();
  rows_rebuilt_ = true;
  view_.write_language(q(code));
  if (ports_.apply_language)
    ports_.apply_language(code);
  refresh();
}

// Gathers several requests into one refresh: ten calls before the event loop turns again lead to a
// single run.
void MainController::request_refresh() {
  if (refresh_pending_)
    return;
  refresh_pending_ = true;
  // With `this` as context, Qt drops the timer when the controller is destroyed first.
  QTimer::singleShot(0, this, [this] {
    // Cleared before the refresh, so that a request made during it starts a new one and is not
    // lost.
    refresh_pending_ = false;
    refresh();
  });
}

// Takes the ids by value because callers build them from selection_ or view_ids_, and selection_
// is emptied before they are read. Repeats are dropped and the first place is kept: 5, 3, 5
// becomes 5, 3. The rows follow with the next refresh.
void MainController::set_selection(std::vector<std::uint64_t> ids) {
  selection_changed_ = true;
  selection_.clear();
  selected_set_.clear();
  for (auto id : ids)
    if (selected_set_.insert(id).second)
      selection_.push_back(id);
}

// Brings the window up to date; the steps build on each other. The list copy comes first, then the
// shown rows, then the selection, which is checked against those rows, and last the model, which
// needs both. It is meant to be called often, so counts and filtering are reused while nothing
// they depend on has changed.
void MainController::refresh() {
  const bool list_changed = list_.update(*engine_);
  const auto probe = probe_id();
  const eng::Settings settings = eng::engine_settings(*engine_);
  const std::string key = view_.sidebar_key().toStdString();
  const std::string filter = view_.filter_text().toLower().toStdString();
  // The provisional download counts as absent here, so it cannot stay selected.
  auto present = [&](std::uint64_t id) { return (!probe || id != *probe) && list_.find(id) != nullptr; };

  // The queue of the selected side-bar node.
  qint64 queue_id = 1;
  // Queue 1 stands unless the key names a queue found in the settings: "queue:3" gives 3 if there
  // is a queue 3, while an unknown id or text that is no number leaves 1.
  if (key.rfind("queue:", 0) == 0) {
    std::string digits = key.substr(6);
    if (!digits.empty() && digits[0] == '+')
      digits.erase(0, 1);
    if (const auto id = eng::parse_u64(digits))
      for (const auto &def : settings.queues)
        if (def.id == *id)
          queue_id = static_cast<qint64>(*id);
  }
  view_.write_selected_queue_id(queue_id);

  // Counts over every download, before the filters; worked out again only when the list changed.
  if (list_changed || !counts_ || counts_->probe != probe) {
    ListCounts c;
    // Kept with the counts because a provisional download that comes or goes changes them even
    // when the list copy reports no change.
    c.probe = probe;
    for (const auto &[id, item] : list_.items()) {
      if (probe && id == *probe)
        continue;
      const ListedDownload &v = item.view;
      ++c.all;
      const bool done = v.status == DownloadStatus::Completed;
      done ? ++c.finished : ++c.unfinished;
      if (is_running(v.status))
        ++c.running;
      if (v.status == DownloadStatus::Paused)
        ++c.paused;
      if (v.status == DownloadStatus::Failed)
        ++c.failed;
      // One infinite or not-a-number speed would spoil the total, and with it the peak and the
      // average for good.
      if (std::isfinite(v.speed) && v.speed > 0)
        c.total_speed += v.speed;
      c.total_downloaded += v.downloaded;
      // The three slots are all, unfinished and finished, in this order.
      auto &n = c.per_category[v.category];
      ++n[0];
      ++n[done ? 2 : 1];
      if (v.queue) {
        // The pair holds the number of unfinished downloads in the queue and whether one of them
        // is running.
        auto &qv = c.per_queue[*v.queue];
        if (!done)
          ++qv.first;
        if (is_running(v.status))
          qv.second = true;
      }
    }
    counts_ = std::move(c);
  }
  const ListCounts &counts = *counts_;

  // The rows shown, in order; filtered again only when the list, its order or a filter changed.
  const auto [sort_key, sort_descending] = list_sort(settings);
  const std::vector<DownloadListCopy::Item *> &order = list_.sorted(sort_key, sort_descending);
  // Everything that the choice of rows depends on, apart from the list's content. The order
  // generation makes a new sort order count as a change even if the filter and the side bar are
  // the same.
  ShownKey shown_key{key, filter, probe, list_.order_generation()};
  if (list_changed || shown_key != shown_key_) {
    std::vector<std::uint64_t> shown;
    shown.reserve(order.size());
    // Filled anew together with the ids even if these turn out equal, so that the pointers are
    // those of the present list copy.
    shown_items_.clear();
    for (DownloadListCopy::Item *item : order) {
      const std::uint64_t id = item->view.id;
      if (probe && id == *probe)
        continue;
      if (!sidebar_keeps(key, item->view) || !DownloadListCopy::filter_keeps(filter, *item))
        continue;
      shown.push_back(id);
      shown_items_.push_back(item);
    }
    shown_key_ = std::move(shown_key);
    // Equal ids leave the reorder flag alone, and hand_rows_to_model can then write single rows in
    // place.
    if (shown != view_ids_) {
      view_ids_ = std::move(shown);
      rows_reordered_ = true;
    }
  }

  // Selection: ids that are gone leave. A current download that is not shown (gone, or hidden by the
  // filter or the side bar) is current no more and the selection is emptied; an empty selection takes
  // the current row.
  std::vector<std::uint64_t> kept;
  for (auto id : selection_)
    if (present(id))
      kept.push_back(id);
  // With 4 and 7 selected and 7 current, a filter that hides 7 empties the selection and leaves no
  // current row. A filter that hides 4 keeps both selected, and the figure shows 1.
  qint64 current = view_.current_row();
  if (current >= 0 &&
      std::find(view_ids_.begin(), view_ids_.end(), static_cast<std::uint64_t>(current)) == view_ids_.end()) {
    current = -1;
    view_.write_current_row(-1);
    kept.clear();
  }
  if (kept.empty() && current >= 0)
    kept.push_back(static_cast<std::uint64_t>(current));
  // Set only on a real difference, because set_selection marks the selection as changed and would
  // cause extra row checks.
  if (kept != selection_)
    set_selection(std::move(kept));

  // Only the selected rows shown count, as only they are acted on: one hidden by the filter or the
  // side bar neither enables a button nor counts in the figure.
  bool can_resume = false, can_stop = false;
  int selected_shown = 0;
  // One fitting download is enough to enable a button, so a mixed selection can enable resume and
  // stop together.
  const auto count_in = [&](DownloadStatus status) {
    ++selected_shown;
    can_resume = can_resume || status == DownloadStatus::Paused || status == DownloadStatus::Failed;
    can_stop = can_stop || status == DownloadStatus::Queued || is_running(status);
  };
  // A single selected download is looked up directly; walking through the shown items is left to
  // larger selections.
  if (selection_.size() == 1) {
    if (std::find(view_ids_.begin(), view_ids_.end(), selection_.front()) != view_ids_.end())
      count_in(list_.find(selection_.front())->view.status);
  } else if (!selection_.empty()) {
    for (const DownloadListCopy::Item *item : shown_items_)
      if (selected(item->view.id))
        count_in(item->view.status);
  }
  // Comes after the selection is settled, as the rows carry its flags.
  hand_rows_to_model();
  view_.write_selected_count(selected_shown);
  view_.write_can_resume(can_resume);
  view_.write_can_stop(can_stop);

  // Categories in settings order.
  std::vector<CategoryRow> categories;
  for (const auto &def : settings.categories) {
    // Compared with the stored name, not the translated one, so the icon does not depend on the
    // language. A category not named here gets the folder.
    static const std::vector<std::pair<std::string_view, std::string_view>> icons{
        {"Music", "audio"},  {"Video", "video"},   {"Images", "image"},      {"General", "general"},
        {"Programs", "exe"}, {"Documents", "doc"}, {"Compressed", "archive"}};
    std::string icon = "folder";
    for (const auto &[name, key_of] : icons)
      if (def.name == name)
        icon = std::string(key_of);
    // A category without downloads has no entry in the counts; its zeros become empty texts.
    const auto found = counts.per_category.find(def.name);
    const std::array<std::size_t, 3> n =
        found == counts.per_category.end() ? std::array<std::size_t, 3>{} : found->second;
    // The finished figure comes before the unfinished one in this row type. The last field is true
    // under the same condition that makes delete_category refuse.
    categories.push_back({count_text(n[0]), count_text(n[2]), q(icon), q(app::tr(def.name)), q(def.name),
                          count_text(n[1]), def.builtin || def.name == "General"});
  }
  view_.categories()->set_rows(std::move(categories));

  view_.write_count_all(count_text(counts.all));
  view_.write_count_unfinished(count_text(counts.unfinished));
  view_.write_count_finished(count_text(counts.finished));
  view_.write_count_running(count_text(counts.running));
  view_.write_count_paused(count_text(counts.paused));
  view_.write_count_failed(count_text(counts.failed));

  std::vector<ui::QueueListRow> queues;
  for (const auto &def : settings.queues) {
    const auto found = counts.per_queue.find(def.id);
    queues.push_back({q(def.name), found == counts.per_queue.end() ? 0 : found->second.first,
                      static_cast<qint64>(def.id), found != counts.per_queue.end() && found->second.second});
  }
  view_.queues()->set_rows(std::move(queues));

  // Details of the current download, which is a shown one.
  const DownloadListCopy::Item *current_item =
      current >= 0 ? list_.find(static_cast<std::uint64_t>(current)) : nullptr;
  // The row is a copy that gets its selection flag here, as the flag belongs to the controller and
  // not to the list copy.
  if (current_item) {
    ui::DownloadRowData row = list_.row(current_item->view.id);
    row.selected = selected(current_item->view.id);
    view_.write_current_status(row.status_class);
    view_.write_details(row_to_map(row));
  } else {
    // A full empty row is written, so no detail of the former download stays on show.
    ui::DownloadRowData empty;
    empty.kind = QStringLiteral("general");
    empty.id = -1;
    empty.status_class = -1;
    view_.write_current_status(-1);
    view_.write_details(row_to_map(empty));
  }

  // Speed graph over the last 40 samples.
  const double total_speed = counts.total_speed;
  // One sample is taken per refresh, so the graph advances with refreshes and not with a fixed
  // span of time.
  speed_samples_.push_back(total_speed);
  if (speed_samples_.size() > 40)
    speed_samples_.pop_front();
  // Peak and average cover the controller's whole life, not just the samples in the graph.
  speed_peak_ = std::max(speed_peak_, total_speed);
  speed_sum_ += total_speed;
  ++speed_count_;
  double largest = 0.0;
  for (double s : speed_samples_)
    largest = std::max(largest, s);
  // The floor avoids a division by zero while nothing is loading. Above it the largest sample
  // fills the graph: 0, 500 and 1000 become 0, 0.5 and 1.
  if (largest <= 1.0)
    largest = 1.0;
  QVariantList history;
  for (double s : speed_samples_)
    history.push_back(std::clamp(s / largest, 0.0, 1.0));
  view_.write_speed_history(history);
  auto speed_text = [](double bps) { return q(eng::format_speed(bps)); };
  view_.write_speed_now_text(speed_text(total_speed));
  view_.write_speed_peak_text(speed_text(speed_peak_));
  // The count was raised above, so it is at least 1 here.
  view_.write_speed_average_text(speed_text(speed_sum_ / static_cast<double>(speed_count_)));
  view_.write_downloaded_text(q(eng::format_size(counts.total_downloaded)));

  // The speed is capped at 1.8e19, just below the largest 64-bit value of about 1.845e19, because
  // converting a larger double would be undefined. A total that is not finite is shown as zero.
  if (counts.running > 0)
    view_.write_status_text(
        q(tr_fmt("{} downloading  ·  {}/s", counts.running,
                 eng::format_size(static_cast<std::uint64_t>(
                     std::isfinite(total_speed) ? std::min(total_speed, 1.8e19) : 0.0)))));
  else
    view_.write_status_text(q(tr_fmt("Ready  ·  {} files in the list", counts.all)));
  view_.write_limiter_on(settings.speed_limit_on);
  view_.write_limiter_text(settings.speed_limit_on
                               ? q(tr_fmt("Speed limiter: on ({} KB/s)", settings.speed_limit_kb))
                               : q(app::tr("Speed limiter: off")));
  view_.write_after_done_index(menu_index_of(eng::get_when_done_action(*engine_)));
}

// Tries the cheapest way first: moving the rows the model already has, then writing just the rows
// that differ, and last handing over a complete new set. rows_reordered_ and rows_rebuilt_ rule
// out the in-place way while they are set, and marked_ remembers which rows of the model carry the
// selection flag.
void MainController::hand_rows_to_model() {
  ui::DownloadRowModel &model = *view_.rows();
  // The same downloads in another order: the model moves its rows, then the changed ones are written.
  if (rows_reordered_ && !rows_rebuilt_) {
    // If the model cannot make this order out of its own rows, the flag stays set and the full
    // hand-over below follows.
    std::vector<qint64> ids(view_ids_.begin(), view_ids_.end());
    if (model.reorder_by_ids(ids)) {
      rows_reordered_ = false;
      // The rows have moved, so the map from id to row number is out of date.
      shown_at_valid_ = false;
    }
  }
  // In place when the model holds these rows in this order: only rows that changed or whose
  // selection flag moved are written.
  if (!rows_reordered_ && !rows_rebuilt_ && model.rows().size() == view_ids_.size()) {
    std::vector<std::uint64_t> touched = list_.changed_rows();
    // Only the difference between old and new selection is visited. With 2 and 5 marked and 5 and
    // 9 selected, rows 2 and 9 are written and 5 is left alone.
    if (selection_changed_) {
      for (auto id : marked_)
        if (!selected(id))
          touched.push_back(id);
      for (auto id : selection_)
        if (!marked_.count(id))
          touched.push_back(id);
    }
    // Built when first needed and kept until the rows change place, so a refresh with few changes
    // does not pay for the whole list.
    if (!shown_at_valid_) {
      shown_at_.clear();
      shown_at_.reserve(view_ids_.size());
      for (std::size_t i = 0; i < view_ids_.size(); ++i)
        shown_at_.emplace(view_ids_[i], i);
      shown_at_valid_ = true;
    }
    bool in_step = true;
    for (auto id : touched) {
      // A changed download that the filter or the side bar hides has no row to write.
      const auto at = shown_at_.find(id);
      if (at == shown_at_.end())
        continue;
      // The model holds another download at this place, so the row numbers cannot be relied on and
      // the full hand-over takes over.
      if (model.rows()[at->second].id != static_cast<qint64>(id)) {
        in_step = false;
        break;
      }
      // A row whose download did not change is the model's own with its selection flag set anew.
      DownloadListCopy::Item &item = *list_.find(id);
      ui::DownloadRowData row = item.row_shown ? model.rows()[at->second] : list_.row(item);
      item.row_shown = true;
      row.selected = selected(id);
      // Read before the row is moved into the model.
      const bool marked = row.selected;
      model.set_row_at(at->second, std::move(row));
      if (marked)
        marked_.insert(id);
      else
        marked_.erase(id);
    }
    // If the rows were out of step, selection_changed_ stays set and the code below rebuilds all
    // flags.
    if (in_step) {
      selection_changed_ = false;
      return;
    }
  }
  // Rows that leave the model are kept by their downloads while they still show them; rows that still
  // show their download are taken from the model or from their download, the others are built.
  std::vector<std::uint64_t> staying = view_ids_;
  // Sorted so that each row of the model can be looked up by binary search.
  std::sort(staying.begin(), staying.end());
  std::vector<std::pair<qint64, std::size_t>> held; // id, row in the model
  held.reserve(model.rows().size());
  for (std::size_t i = 0; i < model.rows().size(); ++i) {
    const ui::DownloadRowData &row = model.rows()[i];
    held.emplace_back(row.id, i);
    const auto id = static_cast<std::uint64_t>(row.id);
    if (std::binary_search(staying.begin(), staying.end(), id))
      continue;
    // Copied and not moved, because the model owns its rows until set_rows. The copy saves
    // building the row again when the filter is cleared; a row that no longer shows its download's
    // state is not worth keeping.
    if (DownloadListCopy::Item *item = list_.find(id); item && item->row_shown && !item->kept_row)
      item->kept_row = std::make_unique<ui::DownloadRowData>(row);
  }
  std::sort(held.begin(), held.end());
  std::vector<ui::DownloadRowData> rows;
  rows.reserve(view_ids_.size());
  shown_at_valid_ = false;
  // Filled again in the loop below from the flags that are really handed over.
  marked_.clear();
  for (DownloadListCopy::Item *item : shown_items_) {
    const std::uint64_t id = item->view.id;
    // Paired with row number 0, the search lands on the first entry with this id, since no row
    // number is smaller.
    const auto at =
        std::lower_bound(held.begin(), held.end(), std::pair{static_cast<qint64>(id), std::size_t{0}});
    // A kept row is used up: it is moved out and the pointer reset, so no second copy can grow old
    // beside the one in the model.
    if (item->row_shown && item->kept_row) {
      rows.push_back(std::move(*item->kept_row));
      item->kept_row.reset();
    } else if (item->row_shown && at != held.end() && at->first == static_cast<qint64>(id)) {
      rows.push_back(model.rows()[at->second]);
    } else {
      rows.push_back(list_.row(*item));
    }
    item->row_shown = true;
    // Set on reused rows too, as the selection may have changed since they were made.
    rows.back().selected = selected(id);
    if (rows.back().selected)
      marked_.insert(id);
  }
  // Rows were still being copied out of the model until here, so the replacement has to come last.
  model.set_rows(std::move(rows));
  rows_reordered_ = false;
  rows_rebuilt_ = false;
  selection_changed_ = false;
}

// The downloads a command acts on. A row inside a larger selection stands for all selected rows
// that are shown, in display order; a row outside it stands for itself. With 3 and 8 selected and
// 8 hidden, a command on 3 gets 3 alone, and a command on 5 gets 5.
std::vector<std::uint64_t> MainController::command_ids(qint64 id) const {
  if (id < 0)
    return {};
  const auto uid = static_cast<std::uint64_t>(id);
  if (selected(uid) && selection_.size() > 1) {
    std::vector<std::uint64_t> shown;
    for (auto v : view_ids_)
      if (selected(v))
        shown.push_back(v);
    // If the filter hides all selected rows, the whole selection is taken.
    return shown.empty() ? selection_ : shown;
  }
  return {uid};
}

// Applies a click or a key step to the selection. Plain selects one row, Ctrl toggles it, Shift
// takes the range from the anchor, and both together add that range. The callers run the refresh
// that makes the change visible.
void MainController::change_selection(qint64 id, bool ctrl, bool shift) {
  if (id < 0)
    return;
  const auto uid = static_cast<std::uint64_t>(id);
  if (shift) {
    const auto pos = [&](std::uint64_t x) { return std::find(view_ids_.begin(), view_ids_.end(), x); };
    auto to = pos(uid);
    // Without an anchor, or with one that is not shown, the range is the clicked row alone.
    auto from = anchor_ && pos(*anchor_) != view_ids_.end() ? pos(*anchor_) : to;
    if (to != view_ids_.end()) {
      // With rows 10, 20, 30, 40, the anchor at 30 and a click on 10, the ends change places and
      // 10, 20, 30 are selected. The anchor is not moved, so a further Shift click measures from
      // 30 again.
      if (from > to)
        std::swap(from, to);
      std::vector<std::uint64_t> range(from, to + 1);
      if (ctrl) {
        std::vector<std::uint64_t> merged = selection_;
        // Rows in both parts appear twice here; set_selection drops the repeats.
        merged.insert(merged.end(), range.begin(), range.end());
        set_selection(std::move(merged));
      } else {
        set_selection(std::move(range));
      }
    }
  } else if (ctrl) {
    if (selected(uid)) {
      std::vector<std::uint64_t> rest = selection_;
      std::erase(rest, uid);
      set_selection(std::move(rest));
    } else {
      std::vector<std::uint64_t> more = selection_;
      more.push_back(uid);
      set_selection(std::move(more));
    }
    anchor_ = uid;
  } else {
    set_selection({uid});
    anchor_ = uid;
  }
  // The row becomes current even if Ctrl has just deselected it. If it was the only one selected,
  // the next refresh selects it again, since an empty selection takes the current row.
  view_.write_current_row(id);
}

// Steps -2 and 2 go to the first and the last row, -1 goes up and any other value goes down.
// Without a current row, up starts at the end and down at the top. Both ends hold: from the last
// of five rows, down gives min(5, 4), the same row.
void MainController::move_current(int step, bool ctrl, bool shift) {
  if (view_ids_.empty()) {
    refresh();
    return;
  }
  const auto current = view_.current_row();
  const auto at = current < 0
                      ? view_ids_.end()
                      : std::find(view_ids_.begin(), view_ids_.end(), static_cast<std::uint64_t>(current));
  const bool none = at == view_ids_.end();
  const std::size_t last = view_ids_.size() - 1;
  const std::size_t i = none ? 0 : static_cast<std::size_t>(at - view_ids_.begin());
  std::size_t target;
  if (step == -2)
    target = 0;
  else if (step == -1)
    target = none ? last : (i == 0 ? 0 : i - 1);
  else if (step == 2)
    target = last;
  else
    target = none ? 0 : std::min(i + 1, last);
  const auto id = static_cast<qint64>(view_ids_[target]);
  // Ctrl alone moves the current row and leaves the selection as it is, so rows can be picked one
  // by one with toggle_current_selection.
  if (ctrl && !shift)
    view_.write_current_row(id);
  else
    change_selection(id, ctrl, shift);
  refresh();
}

// Selects from the row where the drag began to the one `offset` rows away. In a list of five, a
// start at row 1 with offset -3 gives -2, is clamped to 0 and selects rows 0 and 1.
void MainController::drag_select(qint64 id, int offset) {
  const auto at = std::find(view_ids_.begin(), view_ids_.end(), static_cast<std::uint64_t>(id));
  if (id < 0 || at == view_ids_.end())
    return;
  // Signed, because the sum with a negative offset may fall below zero.
  const auto i = static_cast<std::int64_t>(at - view_ids_.begin());
  const auto other = std::clamp<std::int64_t>(i + offset, 0, static_cast<std::int64_t>(view_ids_.size()) - 1);
  const auto lo = std::min(i, other), hi = std::max(i, other);
  set_selection(std::vector<std::uint64_t>(view_ids_.begin() + lo, view_ids_.begin() + hi + 1));
  anchor_ = static_cast<std::uint64_t>(id);
  refresh();
}

// Takes the shown rows only. The anchor goes to the first row and the current row to the last, as
// if the range had been drawn from top to bottom.
void MainController::select_all() {
  set_selection(view_ids_);
  if (view_ids_.empty()) {
    anchor_.reset();
    view_.write_current_row(-1);
  } else {
    anchor_ = view_ids_.front();
    view_.write_current_row(static_cast<qint64>(view_ids_.back()));
  }
  refresh();
}

// Passes the change to the engine and reports a failed save itself; callers get no result and
// carry on.
void MainController::update_settings(const std::function<void(eng::Settings &)> &change) {
  if (auto stored = eng::engine_update_settings(engine_, change); !stored && ports_.show_message)
    ports_.show_message(tr_fmt("The settings could not be saved:\n\n{}", eng::message_chain(stored.error())));
}

// A sort order chosen in this session outranks the settings, which may still hold the former one
// while the job of sort_by is writing. The lock is needed because that job shares the fields.
std::pair<std::string, bool> MainController::list_sort(const eng::Settings &settings) const {
  std::lock_guard lock(sort_choice_->mutex);
  if (sort_choice_->chosen)
    return {sort_choice_->key, sort_choice_->descending};
  return {settings.sort_by, settings.sort_desc};
}

void MainController::sort_by(const QString &key_text) {
  const std::string key = key_text.toStdString();
  auto [shown, desc] = list_sort(eng::engine_settings(*engine_));
  // The shown key again flips the direction. A new key starts ascending, except that added, date
  // and size start descending: "size" after "name" is descending, and a second "size" ascending.
  desc = shown == key ? !desc : key == "added" || key == "date" || key == "size";
  bool start_save = false;
  {
    std::lock_guard lock(sort_choice_->mutex);
    sort_choice_->chosen = true;
    sort_choice_->key = key;
    sort_choice_->descending = desc;
    sort_choice_->unsaved = true;
    // Marks a save as running and tells whether one was already. If so, no second job is started:
    // the running one finds `unsaved` set and goes round again.
    start_save = !std::exchange(sort_choice_->saving, true);
  }
  view_.write_sort_key(key_text);
  view_.write_sort_descending(desc);
  refresh();
  if (!start_save)
    return;
  // The list is sorted at once; the settings file is written beside the window.
  QPointer<MainController> alive(this);
  // The job holds the engine handle and sort_choice_ and not `this`, so it does not depend on the
  // window while it writes.
  run_job_and_post<eng::Status>(
      [engine = engine_, choice = sort_choice_] {
        eng::Status saved;
        for (;;) {
          std::string sort_key;
          bool descending = false;
          {
            std::lock_guard lock(choice->mutex);
            // Looking for a new choice and ending the job happen under one lock. A click therefore
            // either comes before and is saved in another round, or finds `saving` false and
            // starts a new job; none can fall in between.
            if (!choice->unsaved) {
              choice->saving = false;
              choice->idle.notify_all();
              return saved;
            }
            // Cleared before the write, so a choice made during it sets the flag again. Three
            // quick clicks may thus need fewer than three writes, and the last choice is the one
            // that stays.
            choice->unsaved = false;
            sort_key = choice->key;
            descending = choice->descending;
          }
          // Written without the lock, because sort_by and list_sort take it on the UI thread and
          // would wait for the disk. The status of the last round is the one reported.
          saved = eng::engine_update_settings(engine, [&](eng::Settings &s) {
            s.sort_by = sort_key;
            s.sort_desc = descending;
          });
        }
      },
      [alive](eng::Status saved) {
        if (alive && !saved && alive->ports_.show_message)
          alive->ports_.show_message(
              tr_fmt("The settings could not be saved:\n\n{}", eng::message_chain(saved.error())));
      });
}

// An index outside 0 to 3 is drawn to the nearer end before it is stored, shown and applied, so
// all three agree.
void MainController::set_theme(int index) {
  const int theme = std::clamp(index, 0, 3);
  update_settings([&](eng::Settings &s) { s.theme = static_cast<std::uint32_t>(theme); });
  view_.write_theme(theme);
  if (ports_.apply_theme)
    ports_.apply_theme(theme);
}

// The new language becomes active before the rows are dropped and built again, for the same reason
// as in load_settings.
void MainController::set_language(const std::string &code) {
  update_settings([&](eng::Settings &s) { s.language = code; });
  set_active_language(code);
  list_.drop_rows(); // rows carry translated texts
  rows_rebuilt_ = true;
  if (ports_.apply_language)
    ports_.apply_language(code == "ar" ? "ar" : "en");
  view_.write_language(q(code));
  refresh();
}

void MainController::open_folder_of(const eng::DownloadView &v) {
  std::filesystem::path folder = v.path.parent_path();
  if (v.kind == eng::DownloadKind::Torrent) {
    std::error_code ec;
    // A torrent's path may be a folder itself, which is then opened; a torrent of a single file
    // opens the folder around it. The form with an error code treats an unreadable path as no
    // folder and does not throw.
    folder = std::filesystem::is_directory(v.path, ec) ? v.path : v.path.parent_path();
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    if (ports_.show_message)
      ports_.show_message(tr_fmt("Could not open the download folder:\n\n{}",
                                 folder.string() + ": " + app::tr("the folder does not exist")));
    return;
  }
  if (ports_.open_folder)
    ports_.open_folder(folder.string());
}

void MainController::confirm_delete_one(std::uint64_t id, bool with_files) {
  const auto view = eng::get_download_view(*engine_, id);
  if (!view)
    return;
  std::string text;
  if (view->status != DownloadStatus::Completed) {
    text = tr_fmt("Delete the unfinished download “{}”?\nThe partly downloaded data will be removed.",
                  view->file_name);
    // An unfinished download has no finished file to delete, and the question has already said
    // that its partial data goes.
    with_files = false;
  } else if (with_files) {
    text = tr_fmt("Delete “{}” from the download list and delete the file from your computer?\n\nThis cannot "
                  "be undone.",
                  view->file_name);
  } else {
    text = tr_fmt("Remove “{}” from the download list?\n\nOnly the list entry is removed: the file stays on "
                  "your computer.",
                  view->file_name);
  }
  // Without a way to ask, nothing is deleted: the missing callback counts as a refusal.
  if (!ports_.ask_ok_cancel || !ports_.ask_ok_cancel(app::tr("Delete download"), text))
    return;
  eng::remove_download(engine_, id, with_files);
  set_selection({});
  // Left on the removed download, the current row would be put back into the emptied selection by
  // a refresh that still finds it.
  if (view_.current_row() == static_cast<qint64>(id))
    view_.write_current_row(-1);
}

void MainController::confirm_delete_many(const std::vector<std::uint64_t> &ids, bool with_files) {
  if (ids.empty())
    return;
  // A single download gets the question that names its file.
  if (ids.size() == 1) {
    confirm_delete_one(ids.front(), with_files);
    return;
  }
  const std::string text =
      with_files
          ? tr_fmt("Delete these {} downloads from the list and their files from your computer?\n\nThis "
                   "cannot be undone.\n(Parts of unfinished downloads are cleaned up too.)",
                   ids.size())
          : tr_fmt("Remove these {} downloads from the download list?\n\nOnly the list entries are "
                   "removed: the downloaded files stay on your computer.\n(Parts of unfinished downloads "
                   "are cleaned up.)",
                   ids.size());
  if (!ports_.ask_ok_cancel || !ports_.ask_ok_cancel(app::tr("Delete downloads"), text))
    return;
  eng::remove_downloads(engine_, ids, with_files);
  set_selection({});
  view_.write_current_row(-1);
}

// Puts the question off until the handler that asked for it has returned, where run_later is
// available. The ids are fixed now, so a selection that changes meanwhile does not change what is
// deleted.
void MainController::delete_later(qint64 row, bool with_files) {
  if (ports_.message_box_open && ports_.message_box_open())
    return;
  const std::vector<std::uint64_t> ids = command_ids(row);
  auto ask = [this, ids, with_files] {
    // Asked again because another message box may have opened between the request and this call.
    if (ports_.message_box_open && ports_.message_box_open())
      return;
    confirm_delete_many(ids, with_files);
    refresh();
  };
  if (ports_.run_later)
    ports_.run_later(1, ask);
  else
    ask();
}

void MainController::double_click(qint64 id) {
  if (id < 0)
    return;
  const auto view = eng::get_download_view(*engine_, static_cast<std::uint64_t>(id));
  if (!view)
    return;
  // Setting 1 opens the properties whatever the status; otherwise a finished download opens its
  // file and an unfinished one its progress window.
  if (eng::engine_settings(*engine_).double_click == 1) {
    if (openers_.file_properties)
      openers_.file_properties(view->id);
  } else if (view->status == DownloadStatus::Completed) {
    if (ports_.open_path)
      ports_.open_path(view->path.string());
  } else if (openers_.progress_window) {
    openers_.progress_window(view->id);
  }
}

// Runs one entry of the row menu. With several downloads the keys handled in the first block act
// on all of them; any other key falls through and acts on `row` alone, so "open" on three selected
// rows opens one file.
void MainController::list_action(qint64 row, const QString &key_text) {
  const std::string key = key_text.toStdString();
  const std::vector<std::uint64_t> ids = command_ids(row);
  if (ids.size() >= 2) {
    if (key == "stop") {
      for (auto id : ids)
        eng::pause_download(*engine_, id);
      refresh();
      return;
    }
    if (key == "resume") {
      for (auto id : ids)
        eng::resume_download(engine_, id);
      refresh();
      return;
    }
    if (key == "copy") {
      std::string text;
      // The line break is put before each address but the first, so the text does not end in one.
      // Downloads that are gone by now are skipped.
      for (auto id : ids)
        if (auto v = eng::get_download_view(*engine_, id))
          text += (text.empty() ? "" : "\r\n") + v->url;
      if (ports_.set_clipboard)
        ports_.set_clipboard(text);
      refresh();
      return;
    }
    if (key == "restart") {
      if (ports_.ask_yes_no &&
          ports_.ask_yes_no(tr_fmt("Download these {} files again from the beginning?", ids.size())))
        restart(ids);
      refresh();
      return;
    }
    if (key == "delete" || key == "delete-file") {
      // delete_later works out the ids again and refreshes after the answer, so no refresh is
      // needed here.
      delete_later(row, key == "delete-file");
      return;
    }
  }
  if (row < 0)
    return;
  const auto id = static_cast<std::uint64_t>(row);
  const auto view = eng::get_download_view(*engine_, id);
  // The download went away while the menu was open; the refresh takes its row out.
  if (!view) {
    refresh();
    return;
  }
  if (key == "open") {
    if (ports_.open_path)
      ports_.open_path(view->path.string());
  } else if (key == "folder") {
    open_folder_of(*view);
  } else if (key == "openwith") {
    if (ports_.open_with)
      ports_.open_with(view->path.string());
  } else if (key == "copy") {
    if (ports_.set_clipboard)
      ports_.set_clipboard(view->url);
  } else if (key == "sha256") {
    // A big file takes a while: the window may be gone when the digits come.
    QPointer<MainController> alive(this);
    start_sha256_check_worker(view->path, view->file_name, [alive](const ChecksumOutcome &outcome) {
      if (!alive)
        return;
      // The digits go to the clipboard with the message.
      if (!outcome.hex.empty() && alive->ports_.set_clipboard)
        alive->ports_.set_clipboard(outcome.hex);
      if (alive->ports_.show_message)
        alive->ports_.show_message(outcome.message);
    });
  } else if (key == "resume") {
    // A single resume also shows the progress window. Resuming several does not, which avoids a
    // window for each.
    eng::resume_download(engine_, id);
    if (openers_.show_progress_window)
      openers_.show_progress_window(id);
  } else if (key == "stop") {
    eng::pause_download(*engine_, id);
  } else if (key == "restart") {
    if (ports_.ask_yes_no &&
        ports_.ask_yes_no(tr_fmt("Download “{}” again from the beginning?", view->file_name)))
      restart({id});
  } else if (key == "refresh") {
    if (openers_.refresh_address)
      openers_.refresh_address(id);
  } else if (key == "move") {
    // Only a finished file can be moved. For an unfinished download the same entry opens the
    // properties.
    if (view->status == DownloadStatus::Completed && ports_.choose_save_path) {
      const std::string to = ports_.choose_save_path(view->path.parent_path().string(), view->file_name);
      if (!to.empty()) {
        // A move to another file system copies the whole file: the window is answered meanwhile.
        QPointer<MainController> alive(this);
        run_job_and_post<eng::Status>(
            [engine = engine_, id, to = std::filesystem::path(to)] {
              return eng::move_finished_download(*engine, id, to);
            },
            [alive](eng::Status moved) {
              if (!alive)
                return;
              if (!moved && alive->ports_.show_message)
                alive->ports_.show_message(
                    tr_fmt("Could not move the file:\n\n{}", eng::message_chain(moved.error())));
              alive->refresh();
            });
      }
    } else if (view->status != DownloadStatus::Completed && openers_.file_properties) {
      openers_.file_properties(id);
    }
  } else if (key == "properties") {
    if (openers_.file_properties)
      openers_.file_properties(id);
  } else if (key == "delete" || key == "delete-file") {
    confirm_delete_one(id, key == "delete-file");
  }
  refresh();
}

void MainController::restart(const std::vector<std::uint64_t> &ids) {
  for (auto id : ids) {
    const auto view = eng::get_download_view(*engine_, id);
    if (!view)
      continue;
    // A torrent takes the way through pause even when it is not running.
    if (!is_running(view->status) && !view->torrent) {
      eng::restart_download(engine_, id);
      continue;
    }
    // A running download cannot start again from zero: it is stopped, and restarted once its run ended.
    eng::pause_download(*engine_, id);
    // The status after the pause is the mark restart_stopped compares with, so it has to be read
    // after the pause call.
    if (const auto stopped = eng::get_download_view(*engine_, id))
      restart_when_stopped_[id] = stopped->status;
  }
  // Tried at once for downloads that have already stopped; the others wait for the tick.
  restart_stopped();
}

// Goes through the downloads waiting for a restart. Say one was left Paused: while it still reads
// Paused after the restart call, it stays in the map and is tried again at the next tick; once the
// status differs, the restart has taken hold and the entry goes.
void MainController::restart_stopped() {
  for (auto it = restart_when_stopped_.begin(); it != restart_when_stopped_.end();) {
    const std::uint64_t id = it->first;
    const DownloadStatus stopped = it->second;
    const auto view = eng::get_download_view(*engine_, id);
    // Gone, or resumed by another command meanwhile: it is left as it is. A run that ended Completed or
    // Failed rather than as stopped has ended all the same, and starts again.
    const bool ended = view && (view->status == stopped || view->status == DownloadStatus::Completed ||
                                view->status == DownloadStatus::Failed);
    bool done = !ended;
    if (!done) {
      eng::restart_download(engine_, id);
      const auto after = eng::get_download_view(*engine_, id);
      done = !after || after->status != view->status; // unchanged while its run is still ending
    }
    // Erasing gives the next position, which is why the loop header does not advance.
    it = done ? restart_when_stopped_.erase(it) : std::next(it);
  }
}

void MainController::delete_category(const std::string &name) {
  const eng::Settings s = eng::engine_settings(*engine_);
  const auto found =
      std::find_if(s.categories.begin(), s.categories.end(), [&](const auto &c) { return c.name == name; });
  if (found == s.categories.end())
    return;
  // Built-in categories and General stay, because the files of a deleted category have to find
  // another one.
  if (found->builtin || name == "General") {
    if (ports_.show_message)
      ports_.show_message(
          app::tr("This category comes with Yorv Download and can't be deleted (you can change its "
                  "file types in Properties)."));
    return;
  }
  if (!ports_.ask_yes_no ||
      !ports_.ask_yes_no(
          tr_fmt("Delete the category “{}”?\nIts files stay where they are and move to their file "
                 "type's category.",
                 name)))
    return;
  update_settings([&](eng::Settings &t) {
    std::erase_if(t.categories, [&](const auto &c) { return c.name == name; });
    // The category's folder goes with it, so no folder setting is left for a name that no longer
    // exists.
    t.category_dirs.erase(name);
  });
  // Comes after the settings change, since the downloads are to be sorted into the categories that
  // remain.
  eng::recategorize_downloads(*engine_);
  // The side bar may be standing on the deleted category, whose key would match no download any
  // more.
  view_.write_sidebar_key(QStringLiteral("all"));
  refresh();
}

void MainController::open_new_download(const std::string &address, const eng::RequestHeaders &headers,
                                       const AddRequest *request) {
  if (openers_.new_download)
    openers_.new_download(address, headers, request);
}

// True lets the program close. Without a tray icon the setting is ignored, as a hidden window
// could not be brought back from there.
bool MainController::close_requested(bool tray_exists) {
  return !(tray_exists && eng::engine_settings(*engine_).close_to_tray);
}

// Connects the window's signals, with `this` as context so that Qt undoes the connections when the
// controller is destroyed. Handlers that only open a dialog do not refresh; those that change the
// list or the selection mostly do.
void MainController::wire() {
  MainWindow *v = &view_;
  // Wraps a handler so that a refresh follows it. The handler is copied into the wrapper, as this
  // local is gone when the signal fires.
  auto refresh_after = [this](auto fn) {
    return [this, fn](auto &&...args) {
      fn(args...);
      refresh();
    };
  };
  connect(v, &MainWindow::add_download, this, [this] {
    std::string address;
    const std::string text = ports_.clipboard_text ? ports_.clipboard_text() : std::string();
    // The cleaned-up link is preferred, then the clipboard text itself if it is a link or a
    // torrent path. Other text is not used and the dialog starts empty.
    if (auto link = normalize_pasted_link(text))
      address = *link;
    else if (is_download_link(text) || is_torrent_path(text))
      address = text;
    open_new_download(address, {}, nullptr);
  });
  connect(v, &MainWindow::add_torrent_file, this, [this] {
    if (openers_.torrent_file)
      openers_.torrent_file();
  });
  connect(v, &MainWindow::add_batch_clicked, this, [this] {
    if (openers_.batch)
      openers_.batch({});
  });
  connect(v, &MainWindow::add_batch_from_clipboard, this, [this] {
    if (openers_.batch)
      openers_.batch(ports_.clipboard_text ? ports_.clipboard_text() : std::string());
  });
  connect(v, &MainWindow::open_site_grabber, this, [this] {
    if (openers_.site_grabber)
      openers_.site_grabber();
  });
  connect(v, &MainWindow::open_playlist, this, [this] {
    if (openers_.playlist)
      openers_.playlist();
  });
  connect(v, &MainWindow::paste_box_submitted, this,
          [this](const QString &text) { open_new_download(text.toStdString(), {}, nullptr); });
  connect(v, &MainWindow::export_list, this, [this](const QString &format) {
    export_download_list(engine_, format.toStdString(), [this](const std::string &t) {
      if (ports_.show_message)
        ports_.show_message(t);
    });
  });
  connect(v, &MainWindow::import_list, this, [this](const QString &format) {
    import_download_list(
        engine_, format.toStdString(), [this] { refresh(); },
        [this](const std::string &t) {
          if (ports_.show_message)
            ports_.show_message(t);
        });
  });
  connect(v, &MainWindow::open_download_folder, this, [this] {
    const auto dir = eng::engine_settings(*engine_).download_dir;
    std::error_code ec;
    // The folder may not have been made yet before the first download. An error is not reported
    // here, and opening is tried all the same.
    std::filesystem::create_directories(dir, ec);
    if (ports_.open_folder)
      ports_.open_folder(dir.string());
  });
  connect(v, &MainWindow::exit_app, this, [this] {
    if (ports_.quit)
      ports_.quit();
  });
  connect(v, &MainWindow::resume_selected, this, [this](qint64 row) {
    const auto ids = command_ids(row);
    for (auto id : ids)
      eng::resume_download(engine_, id);
    // As in the row menu, just a single resumed download brings up its progress window.
    if (ids.size() == 1 && openers_.show_progress_window)
      openers_.show_progress_window(ids.front());
    refresh();
  });
  connect(v, &MainWindow::stop_selected, this, [this](qint64 row) {
    for (auto id : command_ids(row))
      eng::pause_download(*engine_, id);
    refresh();
  });
  connect(v, &MainWindow::delete_selected, this, [this](qint64 row) { delete_later(row, false); });
  connect(v, &MainWindow::delete_selected_with_files, this, [this](qint64 row) { delete_later(row, true); });
  connect(v, &MainWindow::list_action, this,
          [this](qint64 row, const QString &key) { list_action(row, key); });
  connect(v, &MainWindow::select_all, this, [this] { select_all(); });
  // No refresh follows here or in stop_all; the list shows the effect with the next tick.
  connect(v, &MainWindow::resume_all, this, [this] { eng::resume_all(engine_); });
  connect(v, &MainWindow::stop_all, this, [this] { eng::pause_all(*engine_); });
  connect(v, &MainWindow::delete_completed, this, [this] {
    // Keeps a second question from opening over one that is waiting for an answer.
    if (ports_.message_box_open && ports_.message_box_open())
      return;
    if (ports_.ask_ok_cancel &&
        ports_.ask_ok_cancel("Yorv Download",
                             app::tr("Remove every finished download from the list?\n(The files stay "
                                     "on the disk.)"))) {
      eng::clear_completed_downloads(*engine_);
      refresh();
    }
  });
  connect(v, &MainWindow::open_find, this, [this] {
    if (openers_.find)
      openers_.find();
  });
  connect(v, &MainWindow::find_next, this, [this] {
    if (openers_.find_next)
      openers_.find_next();
  });
  connect(v, &MainWindow::queue_start, this, refresh_after([this](qint64 id) {
            if (id > 0)
              eng::start_queue(engine_, static_cast<std::uint64_t>(id));
          }));
  connect(v, &MainWindow::queue_stop, this, refresh_after([this](qint64 id) {
            if (id > 0)
              eng::stop_queue(engine_, static_cast<std::uint64_t>(id));
          }));
  connect(v, &MainWindow::queue_new, this, [this] {
    if (openers_.queue_new)
      openers_.queue_new();
  });
  connect(v, &MainWindow::queue_edit, this, [this](qint64 id) {
    if (openers_.scheduler)
      openers_.scheduler(id > 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(id))
                                : std::nullopt);
  });
  connect(v, &MainWindow::queue_delete, this, [this](qint64 id) {
    if (openers_.queue_delete && id > 0)
      openers_.queue_delete(static_cast<std::uint64_t>(id));
  });
  connect(v, &MainWindow::category_add, this, [this] {
    if (openers_.category)
      openers_.category({});
  });
  connect(v, &MainWindow::category_properties, this, [this](const QString &name) {
    if (openers_.category)
      openers_.category(name.toStdString());
  });
  connect(v, &MainWindow::category_delete, this,
          [this](const QString &name) { delete_category(name.toStdString()); });
  connect(v, &MainWindow::toggle_limiter, this, [this] {
    update_settings([](eng::Settings &s) {
      s.speed_limit_on = !s.speed_limit_on;
      // Whichever way the switch goes, a limit of 0 is replaced, so the limiter is never on with 0
      // KB/s.
      if (s.speed_limit_kb == 0)
        s.speed_limit_kb = 500;
    });
    refresh();
  });
  connect(v, &MainWindow::open_limiter_settings, this, [this] {
    if (openers_.options)
      openers_.options(8);
  });
  connect(v, &MainWindow::set_after_done, this, [this](int index) {
    eng::set_when_done_action(*engine_, after_done_from_menu(index));
    // An index outside the menu is shown as the first entry. refresh later writes the index that
    // fits the engine's own value.
    view_.write_after_done_index(index >= 0 && index <= 4 ? index : 0);
  });
  connect(v, &MainWindow::open_scheduler, this, [this] {
    if (openers_.scheduler)
      openers_.scheduler(std::nullopt);
  });
  connect(v, &MainWindow::open_options, this, [this](int page) {
    if (openers_.options)
      openers_.options(page);
  });
  connect(v, &MainWindow::toggle_categories, this, [this] {
    bool hidden = false;
    update_settings([&](eng::Settings &s) {
      s.hide_categories = !s.hide_categories;
      // Taken from inside the change, so the view gets the value that was set and not one read
      // earlier.
      hidden = s.hide_categories;
    });
    view_.write_hide_categories(hidden);
  });
  connect(v, &MainWindow::sort_by, this, [this](const QString &key) { sort_by(key); });
  connect(v, &MainWindow::set_toolbar_small, this, [this](bool small) {
    view_.write_toolbar_small(small);
    update_settings([&](eng::Settings &s) { s.toolbar_small = small; });
  });
  connect(v, &MainWindow::open_columns_dialog, this, [this] {
    if (openers_.columns)
      openers_.columns();
  });
  connect(v, &MainWindow::set_language, this,
          [this](const QString &code) { set_language(code.toStdString()); });
  connect(v, &MainWindow::set_theme, this, [this](int index) { set_theme(index); });
  connect(v, &MainWindow::add_to_browser, this, [this] {
    if (openers_.browser_extension)
      openers_.browser_extension();
  });
  connect(v, &MainWindow::show_tip_of_the_day, this, [this] {
    if (openers_.tip_of_the_day)
      openers_.tip_of_the_day();
  });
  connect(v, &MainWindow::check_for_updates, this, [this] {
    if (openers_.check_for_updates)
      openers_.check_for_updates();
  });
  connect(v, &MainWindow::check_video_tool_updates, this, [this] {
    if (openers_.check_video_tool_updates)
      openers_.check_video_tool_updates();
  });
  connect(v, &MainWindow::tell_a_friend, this, [this] {
    if (ports_.set_clipboard)
      ports_.set_clipboard("Yorv Download\r\nVideos: https://video.example.org/yorv-download\r\nNews: "
                           "https://social.example.org/yorv-download");
    if (ports_.show_message)
      ports_.show_message(
          app::tr("A short message about Yorv Download was copied to the clipboard.\nPaste it in a "
                  "chat or an e-mail to a friend."));
  });
  connect(v, &MainWindow::show_about, this, [this] {
    if (openers_.about)
      openers_.about();
  });
  // The key in the signal is not used, as refresh reads the side bar and the filter from the
  // window.
  connect(v, &MainWindow::sidebar_selected, this, [this](const QString &) { refresh(); });
  connect(v, &MainWindow::filter_edited, this, [this] { refresh(); });
  connect(v, &MainWindow::row_clicked, this, [this](qint64 id, bool ctrl, bool shift) {
    change_selection(id, ctrl, shift);
    refresh();
  });
  connect(v, &MainWindow::row_double_clicked, this, [this](qint64 id) { double_click(id); });
  connect(v, &MainWindow::row_drag_select, this, [this](qint64 id, int offset) { drag_select(id, offset); });
  connect(v, &MainWindow::row_context_requested, this, [this](qint64 id) {
    if (id < 0)
      return;
    // A right click on a selected row keeps the selection, so the menu can act on all of it. On
    // another row that row alone becomes the selection.
    if (!selected(static_cast<std::uint64_t>(id))) {
      set_selection({static_cast<std::uint64_t>(id)});
      anchor_ = static_cast<std::uint64_t>(id);
    }
    view_.write_current_row(id);
    refresh();
  });
  connect(v, &MainWindow::row_move_to_queue, this, [this](qint64 id, qint64 queue) {
    // A queue id of zero or less stands for no queue.
    for (auto d : command_ids(id))
      eng::set_download_queue(engine_, d,
                              queue > 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(queue))
                                        : std::nullopt);
    refresh();
  });
  connect(v, &MainWindow::move_current, this,
          [this](int step, bool ctrl, bool shift) { move_current(step, ctrl, shift); });
  connect(v, &MainWindow::toggle_current_selection, this, [this] {
    // Toggling is the same as a Ctrl click on the current row.
    if (view_.current_row() >= 0)
      change_selection(view_.current_row(), true, false);
    refresh();
  });
}

// The regular upkeep. While a message box is open the whole tick is skipped, so no dialog opens
// over it; events, finished ids and the pending power action are fetched by a later tick.
void MainController::housekeeping_tick() {
  if (ports_.message_box_open && ports_.message_box_open())
    return;
  // Before the refresh, so that a download started again is shown in its new state at once.
  restart_stopped();
  refresh();
  if (openers_.scheduler_reload)
    openers_.scheduler_reload();
  if (openers_.file_properties_reload)
    openers_.file_properties_reload();

  // One download-complete dialog per tick: the newest, never the provisional download's.
  std::vector<std::uint64_t> finished = eng::take_finished_ids(*engine_);
  const auto probe = probe_id();
  if (probe)
    std::erase(finished, *probe);
  // If 4 and 9 finished since the last tick, only 9 gets a dialog.
  if (!finished.empty() && eng::engine_settings(*engine_).show_complete_dialog && openers_.download_complete)
    openers_.download_complete(finished.back());

  handle_engine_events(eng::take_engine_events(*engine_));
  // A full disk that held up the removal of files the user deleted, said once.
  for (const auto &text : eng::take_removal_notices(*engine_))
    if (ports_.show_message)
      ports_.show_message(text);

  // A power action goes to the countdown; without it the action is dropped.
  const std::uint8_t action = eng::take_pending_power_action(*engine_);
  if (action != eng::no_power_action && openers_.countdown)
    (void)openers_.countdown(action);

  // Quitting comes last, after the sounds, notices and power action of this tick have had their
  // turn.
  if (eng::take_all_done_flag(*engine_) && ports_.quit)
    ports_.quit();
}

void MainController::handle_engine_events(const std::vector<eng::EngineEvent> &events) {
  const auto probe = probe_id();
  if (!events.empty()) {
    // Read once, so all events of a batch are handled under the same settings.
    const eng::Settings s = eng::engine_settings(*engine_);
    auto sound = [&](const std::string &file) {
      if (s.sounds_on && ports_.play_sound)
        ports_.play_sound(file);
    };
    for (const auto &e : events) {
      switch (e.kind) {
      case eng::EngineEventKind::Completed:
        // The user did not add the provisional download to the list, so its end makes no sound.
        if (!probe || e.id != *probe)
          sound(s.sound_complete);
        break;
      case eng::EngineEventKind::Failed:
        if (!probe || e.id != *probe)
          sound(s.sound_failed);
        break;
      case eng::EngineEventKind::QueueStarted:
        sound(s.sound_queue_start);
        break;
      case eng::EngineEventKind::QueueFinished:
        sound(s.sound_queue_done);
        break;
      case eng::EngineEventKind::QuotaReached:
        if (s.quota_warn && ports_.show_message)
          ports_.show_message(
              tr_fmt("The download limit of {} MB every {} hours was reached, so the downloads "
                     "were stopped.\nThey continue by themselves when the limit allows it again "
                     "(Options > Connection).",
                     s.quota_mb, s.quota_hours));
        break;
      case eng::EngineEventKind::OpenFile:
        if (const auto view = eng::get_download_view(*engine_, e.id)) {
          const std::string path = view->path.string();
          // With scanning switched on, a missing scan callback means that the file is not opened.
          if (!s.virus_scan) {
            if (ports_.open_path)
              ports_.open_path(path);
          } else if (ports_.scan_file) {
            // Opened only once the scan passed.
            ports_.scan_file(view->path, s, [this, path](bool clean) {
              if (clean && ports_.open_path)
                ports_.open_path(path);
            });
          }
        }
        break;
      }
    }
  }
}

void MainController::handle_add(const AddRequest &add) {
  const auto now = std::chrono::steady_clock::now();
  // The same address within 2.5 seconds counts as one request. The time is renewed by repeats too:
  // requests at 0, 2 and 4 seconds leave just the first, and the next one counts from 6.5 seconds
  // on.
  const bool duplicate = last_add_at_ && add.url == last_add_ &&
                         (now < *last_add_at_ || now - *last_add_at_ < std::chrono::milliseconds(2500));
  last_add_ = add.url;
  last_add_at_ = now;
  if (duplicate) {
    // Whoever sent the request is told that the address was just added and is not left waiting.
    if (add.answer)
      add.answer->give(AddOutcome::JustAdded);
    return;
  }
  eng::RequestHeaders headers;
  headers.referer = add.referrer;
  headers.cookies = add.cookies;
  headers.user_agent = add.user_agent;
  // The origin comes from the referrer alone; extra_header_allowed turns away one sent along with
  // the request, so there is at most one.
  if (add.referrer)
    if (auto origin = origin_of(*add.referrer))
      headers.extra.push_back({"Origin", *origin});
  if (add.headers)
    for (const auto &[name, value] : *add.headers)
      if (extra_header_allowed(name))
        headers.extra.push_back({name, value});
  // The new-download flow takes it: the dialog, or the list after the already-downloaded question. A link
  // that went straight to the list is answered once the list on disk holds it.
  const auto added = openers_.api_add ? openers_.api_add(add, headers) : std::nullopt;
  // Without an id nothing is answered here. The callback holds its own copy of the answer, because
  // `add` may be gone by the time the list is written.
  if (added && add.answer)
    eng::when_listed_on_disk(engine_, *added, [answer = add.answer](const eng::Status &saved) {
      answer->give(saved ? AddOutcome::Taken : AddOutcome::NotSaved);
    });
}

// Works through the requests in their order. Showing the window, opening a path and handing over
// links bring the window to the front; an added download does not do so here.
void MainController::pump_api_requests(std::vector<ApiUiRequest> requests) {
  for (auto &request : requests) {
    if (auto *add = std::get_if<AddRequest>(&request)) {
      handle_add(*add);
    } else if (std::holds_alternative<ApiShow>(request)) {
      if (ports_.raise_window)
        ports_.raise_window();
    } else if (auto *open = std::get_if<ApiOpen>(&request)) {
      if (ports_.raise_window)
        ports_.raise_window();
      // A path is passed to the same dialog as an address typed by the user.
      open_new_download(open->path, {}, nullptr);
    } else if (auto *links = std::get_if<LinksRequest>(&request)) {
      if (ports_.raise_window)
        ports_.raise_window();
      if (openers_.site_grabber_links)
        openers_.site_grabber_links(*links);
    }
  }
}

} // namespace yorv::app
