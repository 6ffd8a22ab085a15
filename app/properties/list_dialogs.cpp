/*
 * Runs the two dialogs on the download list, the choice of optional columns and the search of the
 * rows. One table ties each column key to its flag, and every conversion between key lists and
 * flag records goes through it. The column choice travels from the stored settings to the boxes on
 * opening and back on OK. A search takes the order of rows from the ports and the text from fields
 * folded in advance, which are refreshed before the comparison. Both controllers connect the
 * view's signals to lambdas that hold `this`, so a controller must exist for as long as its view
 * can emit.
 */
#include "list_dialogs.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "i18n.h"
#include "settings.h"
#include "settings_ops.h"
#include "text_util.h"

namespace yorv::app {

namespace eng = yorv::engine;

namespace {

using Flag = bool ui::VisibleColumns::*;

// Pairs a key with a pointer to member, so that one loop can read or write any flag without a
// branch for each column.
struct ColumnFlag {
  std::string_view key;
  Flag flag;
};

// The order of the check boxes and of the keys written into `columns`.
constexpr std::array<ColumnFlag, 11> column_flags = {{
    {"q", &ui::VisibleColumns::q},
    {"size", &ui::VisibleColumns::size},
    {"status", &ui::VisibleColumns::status},
    {"eta", &ui::VisibleColumns::eta},
    {"speed", &ui::VisibleColumns::speed},
    {"last", &ui::VisibleColumns::last},
    {"desc", &ui::VisibleColumns::desc},
    {"added", &ui::VisibleColumns::added},
    {"saveto", &ui::VisibleColumns::saveto},
    {"referer", &ui::VisibleColumns::referer},
    {"parent", &ui::VisibleColumns::parent},
}};

// Null for a key outside the table, which the callers treat as a column to ignore. The table is
// static, so the pointer stays valid.
const ColumnFlag *column_flag(std::string_view key) {
  for (const auto &c : column_flags)
    if (c.key == key)
      return &c;
  return nullptr;
}

QString q(const std::string &s) {
  return QString::fromStdString(s);
}

} // namespace

bool ColumnsDialog::column(const QString &key) const {
  const ColumnFlag *c = column_flag(key.toStdString());
  // An unknown key reads as an unchecked box.
  return c && visible_columns().*(c->flag);
}

void ColumnsDialog::set_column(const QString &key, bool on) {
  const ColumnFlag *c = column_flag(key.toStdString());
  if (!c)
    return;
  // The record is copied, changed in one flag and written back whole, because the property's
  // writer is what tells the view of a change.
  ui::VisibleColumns next = visible_columns();
  next.*(c->flag) = on;
  write_visible_columns(next);
}

const std::vector<std::string> &optional_column_keys() {
  // Built at the first call and kept until the program ends, so callers may hold the reference.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    for (const auto &c : column_flags)
      out.emplace_back(c.key);
    return out;
  }();
  return keys;
}

ui::VisibleColumns visible_columns_of(const std::vector<std::string> &keys) {
  ui::VisibleColumns out;
  // Flags are only switched on here, so order and repeats in `keys` make no difference and unknown
  // keys are skipped.
  for (const auto &k : keys)
    if (const ColumnFlag *c = column_flag(k))
      out.*(c->flag) = true;
  return out;
}

std::vector<std::string> column_keys_of(const ui::VisibleColumns &columns) {
  std::vector<std::string> out;
  // Walks the table, not the stored keys: with only `eta` and `q` set the result is "q", "eta",
  // whatever order they were stored in.
  for (const auto &c : column_flags)
    if (columns.*(c.flag))
      out.emplace_back(c.key);
  return out;
}

// ---- Columns ----------------------------------------------------------------------------------------

ColumnsController::ColumnsController(ColumnsDialog &view, eng::EngineHandle engine, ListPorts ports)
    : view_(view), engine_(std::move(engine)), ports_(std::move(ports)) {
  // Reset changes the boxes alone; nothing is stored until OK.
  QObject::connect(&view_, &ColumnsDialog::reset_clicked, &view_,
                   [this] { view_.write_visible_columns(visible_columns_of(eng::default_columns())); });
  QObject::connect(&view_, &ColumnsDialog::ok_clicked, &view_, [this] { ok(); });
  QObject::connect(&view_, &ColumnsDialog::cancel_clicked, &view_, [this] { view_.write_shown(false); });
  QObject::connect(&view_, &DialogView::close_requested, &view_, [this] { view_.write_shown(false); });
}

void ColumnsController::open() {
  // Reading the settings at each opening drops the ticks left behind by a cancelled dialog.
  view_.write_visible_columns(visible_columns_of(eng::engine_settings(*engine_).columns));
  view_.write_shown(true);
  view_.request_raise();
}

void ColumnsController::ok() {
  // Onto the settings as they are now, so that what changed while the dialog was open survives.
  eng::Settings s = eng::engine_settings(*engine_);
  s.columns = column_keys_of(view_.visible_columns());
  const auto stored = eng::engine_set_settings(engine_, std::move(s));
  if (!stored) {
    // The choice would be lost at the next start: say so and keep the dialog open.
    const std::string text =
        tr_fmt("The settings could not be saved:\n\n{}", eng::message_chain(stored.error()));
    std::fprintf(stderr, "%s\n", text.c_str());
    if (ports_.report)
      ports_.report(text);
    return;
  }
  // Reached only after a successful write, so the main window applies settings that are really
  // stored.
  if (ports_.settings_stored)
    ports_.settings_stored();
  view_.write_shown(false);
}

// ---- Find -------------------------------------------------------------------------------------------

FindField::FindField(std::string field) : text(std::move(field)) {
  // In UTF-8 each byte of a character beyond ASCII is 0x80 or higher, so one pass over the bytes
  // decides which folded form to prepare. The cast matters where `char` is signed: such bytes
  // would be negative and pass the test.
  ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii)
    lower = eng::ascii_lower(text);
  else
    lower_wide = q(text).toLower();
}

bool find_field_matches(const FindField &field, const FindQuery &query) {
  // With `match_case` on, the query was left unfolded, so it is compared with the text as written.
  if (query.match_case)
    return query.whole ? field.text == query.utf8 : field.text.find(query.utf8) != std::string::npos;
  // A query with characters beyond ASCII can't occur in a plain ASCII field, and the byte
  // comparison gives that answer without building a QString.
  if (field.ascii)
    return query.whole ? field.lower == query.utf8 : field.lower.find(query.utf8) != std::string::npos;
  return query.whole ? field.lower_wide == query.text : field.lower_wide.contains(query.text);
}

FindController::FindController(FindDialog &view, eng::EngineHandle engine, ListPorts ports)
    : view_(view), engine_(std::move(engine)), ports_(std::move(ports)) {
  QObject::connect(&view_, &FindDialog::find_next, &view_, [this] { find_next(); });
  QObject::connect(&view_, &FindDialog::close_clicked, &view_, [this] { view_.write_shown(false); });
  QObject::connect(&view_, &DialogView::close_requested, &view_, [this] { view_.write_shown(false); });
}

void FindController::open() {
  show_status({});
  view_.write_shown(true);
  view_.request_raise();
}

// A field counts only while its box is ticked, so with all three boxes off no row matches. The
// address box covers the URL, the referer and the page.
bool FindController::matches(const Row &row, const FindQuery &query) const {
  auto field = [&](const FindField &f) { return find_field_matches(f, query); };
  if (view_.search_file_name() && field(row.file_name))
    return true;
  if (view_.search_description() && field(row.description))
    return true;
  if (view_.search_address() && (field(row.url) || field(row.referer) || field(row.page)))
    return true;
  return false;
}

void FindController::refresh_rows() {
  eng::DownloadChanges changes = eng::download_changes_since(*engine_, revision_);
  revision_ = changes.revision;
  // On a full answer the old rows go before the new ones are entered, so that none of them
  // lingers.
  if (changes.full)
    rows_.clear();
  for (const std::uint64_t id : changes.removed)
    rows_.erase(id);
  for (auto &v : changes.changed) {
    // A new id gets a row of empty fields here. Its non-empty texts then differ and are prepared
    // below, while an empty text already equals the default field.
    Row &row = rows_[v.id];
    // A change of the figures alone leaves the searched text as it is.
    if (row.file_name.text != v.file_name)
      row.file_name = FindField(std::move(v.file_name));
    if (row.description.text != v.description.value_or(""))
      row.description = FindField(v.description.value_or(""));
    if (row.url.text != v.url)
      row.url = FindField(std::move(v.url));
    if (row.referer.text != v.headers.referer.value_or(""))
      row.referer = FindField(v.headers.referer.value_or(""));
    if (row.page.text != v.page.value_or(""))
      row.page = FindField(v.page.value_or(""));
  }
}

void FindController::find_next() {
  QString text = view_.find_text().trimmed();
  // Find Next can come without the dialog being open; with nothing to search for it shows the
  // dialog instead.
  if (text.isEmpty()) {
    open();
    return;
  }
  FindQuery query;
  query.match_case = view_.match_case();
  query.whole = view_.match_whole_string();
  // Folded before the UTF-8 form is made, so that both forms of the query agree with the folded
  // fields.
  query.text = query.match_case ? text : text.toLower();
  query.utf8 = query.text.toStdString();
  // Every download can be found, unless the user narrowed the list with a filter text.
  if (ports_.sidebar_key && ports_.sidebar_key() != "all" && ports_.filter_text &&
      ports_.filter_text().empty() && ports_.show_all)
    ports_.show_all();

  // Read after the possible switch to all downloads, since that rebuilds the list and with it the
  // ids.
  const std::vector<std::uint64_t> ids = ports_.shown_ids ? ports_.shown_ids() : std::vector<std::uint64_t>{};
  std::size_t start = 0;
  if (const auto current = ports_.current_id ? ports_.current_id() : std::nullopt) {
    // A current download that is not among the shown rows leaves the start at the first row.
    const auto at = std::find(ids.begin(), ids.end(), *current);
    if (at != ids.end())
      start = static_cast<std::size_t>(at - ids.begin()) + 1;
  }
  refresh_rows();
  // From the row after the current one round to the current row itself, which is tried last.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // With five rows and the current one at index 4, `start` is 5 and the rows are tried as 0, 1,
    // 2, 3, 4. An empty list never enters the loop, so the remainder is never taken by zero.
    const std::uint64_t id = ids[(start + i) % ids.size()];
    const auto row = rows_.find(id);
    if (row == rows_.end() || !matches(row->second, query))
      continue;
    if (ports_.select_only)
      ports_.select_only(id);
    // The name is copied into the lambda because the row may be changed or erased before the text
    // is made again.
    show_status([name = row->second.file_name.text] { return tr_fmt("Found: {}", name); });
    return;
  }
  show_status([] { return tr("Not found"); });
}

void FindController::show_status(std::function<std::string()> text) {
  status_ = std::move(text);
  view_.write_status_text(status_ ? q(status_()) : QString());
}

void FindController::retranslate() {
  // Passing the stored maker back in runs it again, which translates the text anew.
  show_status(std::move(status_));
}

} // namespace yorv::app
