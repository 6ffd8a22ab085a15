/*
 * Holds the window's state in plain members behind Qt properties. Each writer compares first,
 * stores second and emits last, so a slot that reads the property back finds the new value, and
 * writing an equal value ends a loop between two bound sides. The three list models are members
 * handed out by pointer, so they live as long as the window object. The request signals after the
 * change signals alter nothing here: a property moves when its writer is called, usually by
 * whoever answered the request.
 */
#pragma once
// The main window's view object: every value the window shows, as typed properties that notify
// only when they change, and one signal per callback of the window. The markup binds to it; the
// controller writes it and answers its signals, so both are tested without a window.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "list_columns.h"
#include "row_models.h"
#include "row_records.h"

namespace yorv::app {

// One category of the side bar: counts as texts (empty when 0), the icon key, the translated
// label and the stored name.
struct CategoryRow {
  // Aggregate initialisation fills the members in this order, which is also the order of the role
  // names; moving one changes what an unnamed initialiser list sets.
  QString total;
  QString finished;
  QString icon_key;
  QString label;
  QString name;
  QString unfinished;
  bool builtin = false;

  // The position of a name is the index field() takes: "icon_key" is entry 2, and field(2) returns
  // icon_key.
  static QList<QByteArray> role_names();
  QVariant field(int index) const;
  // Compares all members, so a row whose count text alone changed is unequal; a member added later
  // joins the comparison by itself.
  bool operator==(const CategoryRow &) const = default;
};

// A class of its own rather than an alias: moc does not handle class templates, so Q_OBJECT has to
// sit in a concrete class. The constructors are inherited unchanged.
class CategoryRowModel : public ui::RecordListModel<CategoryRow> {
  Q_OBJECT
public:
  using RecordListModel::RecordListModel;
};

// The optional columns shown before the settings are read.
ui::VisibleColumns default_visible_columns();

// The record of a row as the markup reads it (role name to value).
QVariantMap row_to_map(const ui::DownloadRowData &row);

// The members have no lock and the writers emit directly, so reads and writes belong on the thread
// this object lives in.
class MainWindow : public QObject {
  Q_OBJECT
  // Properties: written by the application (filter_text and sidebar_key by the markup too).
  Q_PROPERTY(qint64 current_row READ current_row WRITE write_current_row NOTIFY current_row_changed)
  Q_PROPERTY(int selected_count READ selected_count WRITE write_selected_count NOTIFY selected_count_changed)
  Q_PROPERTY(int current_status READ current_status WRITE write_current_status NOTIFY current_status_changed)
  Q_PROPERTY(bool can_resume READ can_resume WRITE write_can_resume NOTIFY can_resume_changed)
  Q_PROPERTY(bool can_stop READ can_stop WRITE write_can_stop NOTIFY can_stop_changed)
  Q_PROPERTY(QVariantMap details READ details WRITE write_details NOTIFY details_changed)
  Q_PROPERTY(
      bool details_enabled READ details_enabled WRITE write_details_enabled NOTIFY details_enabled_changed)
  Q_PROPERTY(yorv::ui::VisibleColumns visible_columns READ visible_columns WRITE write_visible_columns NOTIFY
                 visible_columns_changed)
  Q_PROPERTY(QString sort_key READ sort_key WRITE write_sort_key NOTIFY sort_key_changed)
  Q_PROPERTY(
      bool sort_descending READ sort_descending WRITE write_sort_descending NOTIFY sort_descending_changed)
  Q_PROPERTY(QString filter_text READ filter_text WRITE write_filter_text NOTIFY filter_text_changed)
  Q_PROPERTY(QString sidebar_key READ sidebar_key WRITE write_sidebar_key NOTIFY sidebar_key_changed)
  Q_PROPERTY(qint64 selected_queue_id READ selected_queue_id WRITE write_selected_queue_id NOTIFY
                 selected_queue_id_changed)
  Q_PROPERTY(QString count_all READ count_all WRITE write_count_all NOTIFY count_all_changed)
  Q_PROPERTY(QString count_unfinished READ count_unfinished WRITE write_count_unfinished NOTIFY
                 count_unfinished_changed)
  Q_PROPERTY(
      QString count_finished READ count_finished WRITE write_count_finished NOTIFY count_finished_changed)
  Q_PROPERTY(QString count_running READ count_running WRITE write_count_running NOTIFY count_running_changed)
  Q_PROPERTY(QString count_paused READ count_paused WRITE write_count_paused NOTIFY count_paused_changed)
  Q_PROPERTY(QString count_failed READ count_failed WRITE write_count_failed NOTIFY count_failed_changed)
  Q_PROPERTY(
      bool hide_categories READ hide_categories WRITE write_hide_categories NOTIFY hide_categories_changed)
  Q_PROPERTY(bool toolbar_small READ toolbar_small WRITE write_toolbar_small NOTIFY toolbar_small_changed)
  Q_PROPERTY(bool limiter_on READ limiter_on WRITE write_limiter_on NOTIFY limiter_on_changed)
  Q_PROPERTY(QString limiter_text READ limiter_text WRITE write_limiter_text NOTIFY limiter_text_changed)
  Q_PROPERTY(QString status_text READ status_text WRITE write_status_text NOTIFY status_text_changed)
  Q_PROPERTY(
      QString speed_now_text READ speed_now_text WRITE write_speed_now_text NOTIFY speed_now_text_changed)
  Q_PROPERTY(
      QString speed_peak_text READ speed_peak_text WRITE write_speed_peak_text NOTIFY speed_peak_text_changed)
  Q_PROPERTY(QString speed_average_text READ speed_average_text WRITE write_speed_average_text NOTIFY
                 speed_average_text_changed)
  Q_PROPERTY(
      QString downloaded_text READ downloaded_text WRITE write_downloaded_text NOTIFY downloaded_text_changed)
  Q_PROPERTY(
      QVariantList speed_history READ speed_history WRITE write_speed_history NOTIFY speed_history_changed)
  Q_PROPERTY(
      int after_done_index READ after_done_index WRITE write_after_done_index NOTIFY after_done_index_changed)
  Q_PROPERTY(QString language READ language WRITE write_language NOTIFY language_changed)
  Q_PROPERTY(bool stay_on_top READ stay_on_top WRITE write_stay_on_top NOTIFY stay_on_top_changed)
  Q_PROPERTY(int theme READ theme WRITE write_theme NOTIFY theme_changed)
  Q_PROPERTY(yorv::ui::DownloadRowModel *rows READ rows CONSTANT)
  Q_PROPERTY(yorv::ui::QueueListRowModel *queues READ queues CONSTANT)
  Q_PROPERTY(yorv::app::CategoryRowModel *categories READ categories CONSTANT)

public:
  // With a parent, Qt deletes this object along with it. The starting values come from the member
  // initialisers, and no signal announces them.
  explicit MainWindow(QObject *parent = nullptr);

  // Returns the address of a member, so callers must not delete it. The property is CONSTANT
  // because this pointer stays the same; changes of the rows are for the model to announce.
  ui::DownloadRowModel *rows() { return &rows_; }
  ui::QueueListRowModel *queues() { return &queues_; }
  CategoryRowModel *categories() { return &categories_; }

  qint64 current_row() const { return current_row_; }
  // Touches the row number alone. The status, the two can_ flags and the details are written
  // separately, so a slot that runs on this signal can still read the values of the previous row.
  void write_current_row(qint64 value) {
    if (current_row_ == value)
      return;
    current_row_ = value;
    emit current_row_changed();
  }
  int selected_count() const { return selected_count_; }
  // The count is taken as given and is not checked against the current row; writing 3 over 3 emits
  // nothing.
  void write_selected_count(int value) {
    if (selected_count_ == value)
      return;
    selected_count_ = value;
    emit selected_count_changed();
  }
  int current_status() const { return current_status_; }
  void write_current_status(int value) {
    if (current_status_ == value)
      return;
    current_status_ = value;
    emit current_status_changed();
  }
  bool can_resume() const { return can_resume_; }
  // Neither this flag nor can_stop is derived from the other or from current_status, so whoever
  // writes the status has to keep them in step.
  void write_can_resume(bool value) {
    if (can_resume_ == value)
      return;
    can_resume_ = value;
    emit can_resume_changed();
  }
  bool can_stop() const { return can_stop_; }
  void write_can_stop(bool value) {
    if (can_stop_ == value)
      return;
    can_stop_ = value;
    emit can_stop_changed();
  }
  QVariantMap details() const { return details_; }
  // Compares keys and values of the whole map and replaces it whole. details() returns a copy, so
  // changing one entry of the returned map does nothing here until the map is written back.
  void write_details(const QVariantMap &value) {
    if (details_ == value)
      return;
    details_ = value;
    emit details_changed();
  }
  bool details_enabled() const { return details_enabled_; }
  void write_details_enabled(bool value) {
    if (details_enabled_ == value)
      return;
    details_enabled_ = value;
    emit details_enabled_changed();
  }
  yorv::ui::VisibleColumns visible_columns() const { return visible_columns_; }
  // To switch one column, read the set, change the copy and write it back; equality is decided by
  // the type's own operator==.
  void write_visible_columns(const yorv::ui::VisibleColumns &value) {
    if (visible_columns_ == value)
      return;
    visible_columns_ = value;
    emit visible_columns_changed();
  }
  QString sort_key() const { return sort_key_; }
  // Leaves the direction alone. Changing both takes two writes, and a slot on the first signal
  // sees the new key with the old direction.
  void write_sort_key(const QString &value) {
    if (sort_key_ == value)
      return;
    sort_key_ = value;
    emit sort_key_changed();
  }
  bool sort_descending() const { return sort_descending_; }
  void write_sort_descending(bool value) {
    if (sort_descending_ == value)
      return;
    sort_descending_ = value;
    emit sort_descending_changed();
  }
  QString filter_text() const { return filter_text_; }
  // The markup writes this too, and the equality test stops the text from travelling back and
  // forth. filter_edited is a separate signal that this writer does not emit.
  void write_filter_text(const QString &value) {
    if (filter_text_ == value)
      return;
    filter_text_ = value;
    emit filter_text_changed();
  }
  QString sidebar_key() const { return sidebar_key_; }
  // Writing the key does not emit sidebar_selected, so the application can move the mark without
  // answering its own request.
  void write_sidebar_key(const QString &value) {
    if (sidebar_key_ == value)
      return;
    sidebar_key_ = value;
    emit sidebar_key_changed();
  }
  qint64 selected_queue_id() const { return selected_queue_id_; }
  void write_selected_queue_id(qint64 value) {
    if (selected_queue_id_ == value)
      return;
    selected_queue_id_ = value;
    emit selected_queue_id_changed();
  }
  QString count_all() const { return count_all_; }
  // The counts arrive as finished texts. "0" and an empty text differ and cause a signal, while a
  // null and an empty QString compare equal in Qt and cause none.
  void write_count_all(const QString &value) {
    if (count_all_ == value)
      return;
    count_all_ = value;
    emit count_all_changed();
  }
  QString count_unfinished() const { return count_unfinished_; }
  // Nothing here checks that the counts add up; while several are being written, a slot can see
  // new and old ones mixed.
  void write_count_unfinished(const QString &value) {
    if (count_unfinished_ == value)
      return;
    count_unfinished_ = value;
    emit count_unfinished_changed();
  }
  QString count_finished() const { return count_finished_; }
  void write_count_finished(const QString &value) {
    if (count_finished_ == value)
      return;
    count_finished_ = value;
    emit count_finished_changed();
  }
  QString count_running() const { return count_running_; }
  void write_count_running(const QString &value) {
    if (count_running_ == value)
      return;
    count_running_ = value;
    emit count_running_changed();
  }
  QString count_paused() const { return count_paused_; }
  void write_count_paused(const QString &value) {
    if (count_paused_ == value)
      return;
    count_paused_ = value;
    emit count_paused_changed();
  }
  QString count_failed() const { return count_failed_; }
  void write_count_failed(const QString &value) {
    if (count_failed_ == value)
      return;
    count_failed_ = value;
    emit count_failed_changed();
  }
  bool hide_categories() const { return hide_categories_; }
  // The toggle_categories signal does not flip this value; it changes when the slot answering that
  // signal writes it.
  void write_hide_categories(bool value) {
    if (hide_categories_ == value)
      return;
    hide_categories_ = value;
    emit hide_categories_changed();
  }
  bool toolbar_small() const { return toolbar_small_; }
  void write_toolbar_small(bool value) {
    if (toolbar_small_ == value)
      return;
    toolbar_small_ = value;
    emit toolbar_small_changed();
  }
  bool limiter_on() const { return limiter_on_; }
  // Independent of limiter_text: switching the limiter off leaves the last text in place until it
  // is written too.
  void write_limiter_on(bool value) {
    if (limiter_on_ == value)
      return;
    limiter_on_ = value;
    emit limiter_on_changed();
  }
  QString limiter_text() const { return limiter_text_; }
  void write_limiter_text(const QString &value) {
    if (limiter_text_ == value)
      return;
    limiter_text_ = value;
    emit limiter_text_changed();
  }
  QString status_text() const { return status_text_; }
  void write_status_text(const QString &value) {
    if (status_text_ == value)
      return;
    status_text_ = value;
    emit status_text_changed();
  }
  QString speed_now_text() const { return speed_now_text_; }
  void write_speed_now_text(const QString &value) {
    if (speed_now_text_ == value)
      return;
    speed_now_text_ = value;
    emit speed_now_text_changed();
  }
  QString speed_peak_text() const { return speed_peak_text_; }
  void write_speed_peak_text(const QString &value) {
    if (speed_peak_text_ == value)
      return;
    speed_peak_text_ = value;
    emit speed_peak_text_changed();
  }
  QString speed_average_text() const { return speed_average_text_; }
  void write_speed_average_text(const QString &value) {
    if (speed_average_text_ == value)
      return;
    speed_average_text_ = value;
    emit speed_average_text_changed();
  }
  QString downloaded_text() const { return downloaded_text_; }
  void write_downloaded_text(const QString &value) {
    if (downloaded_text_ == value)
      return;
    downloaded_text_ = value;
    emit downloaded_text_changed();
  }
  QVariantList speed_history() const { return speed_history_; }
  // Compares element by element and replaces the list, so adding a sample means writing the whole
  // history. A list of three zeros written over three zeros emits nothing, and a listener that
  // counts signals would miss that step.
  void write_speed_history(const QVariantList &value) {
    if (speed_history_ == value)
      return;
    speed_history_ = value;
    emit speed_history_changed();
  }
  int after_done_index() const { return after_done_index_; }
  void write_after_done_index(int value) {
    if (after_done_index_ == value)
      return;
    after_done_index_ = value;
    emit after_done_index_changed();
  }
  QString language() const { return language_; }
  // Stores the code and notifies; texts already held here, such as status_text and the counts,
  // stay as they were until written again.
  void write_language(const QString &value) {
    if (language_ == value)
      return;
    language_ = value;
    emit language_changed();
  }
  bool stay_on_top() const { return stay_on_top_; }
  void write_stay_on_top(bool value) {
    if (stay_on_top_ == value)
      return;
    stay_on_top_ = value;
    emit stay_on_top_changed();
  }
  int theme() const { return theme_; }
  void write_theme(int value) {
    if (theme_ == value)
      return;
    theme_ = value;
    emit theme_changed();
  }

signals:
  // The change signals carry no argument, so a slot calls the getter; this works because the
  // writers store before they emit.
  void current_row_changed();
  void selected_count_changed();
  void current_status_changed();
  void can_resume_changed();
  void can_stop_changed();
  void details_changed();
  void details_enabled_changed();
  void visible_columns_changed();
  void sort_key_changed();
  void sort_descending_changed();
  void filter_text_changed();
  void sidebar_key_changed();
  void selected_queue_id_changed();
  void count_all_changed();
  void count_unfinished_changed();
  void count_finished_changed();
  void count_running_changed();
  void count_paused_changed();
  void count_failed_changed();
  void hide_categories_changed();
  void toolbar_small_changed();
  void limiter_on_changed();
  void limiter_text_changed();
  void status_text_changed();
  void speed_now_text_changed();
  void speed_peak_text_changed();
  void speed_average_text_changed();
  void downloaded_text_changed();
  void speed_history_changed();
  void after_done_index_changed();
  void language_changed();
  void stay_on_top_changed();
  void theme_changed();
  // One signal per callback of the window.
  void add_download();
  void add_torrent_file();
  void add_batch_clicked();
  void add_batch_from_clipboard();
  void open_site_grabber();
  void open_playlist();
  void paste_box_submitted(const QString &text);
  void export_list(const QString &format);
  void import_list(const QString &format);
  void open_download_folder();
  void exit_app();
  // The row is signed like current_row, whose starting value is -1; nothing here filters such a
  // value out before the slot gets it.
  void resume_selected(qint64 row);
  void stop_selected(qint64 row);
  void delete_selected(qint64 row);
  void delete_selected_with_files(qint64 row);
  // One signal serves several actions, told apart by the text of id, so a new action needs no new
  // signal but a slot that knows its text.
  void list_action(qint64 row, const QString &id);
  void select_all();
  void resume_all();
  void stop_all();
  void delete_completed();
  void open_find();
  void find_next();
  void queue_start(qint64 id);
  void queue_stop(qint64 id);
  void queue_new();
  void queue_edit(qint64 id);
  void queue_delete(qint64 id);
  void category_add();
  void category_properties(const QString &name);
  void category_delete(const QString &name);
  void toggle_limiter();
  void open_limiter_settings();
  // A request despite its name, like the other set_ signals: emitting it leaves after_done_index
  // unchanged. The functions that store begin with write_.
  void set_after_done(int action);
  void open_scheduler();
  void open_options(int page);
  void toggle_categories();
  void sort_by(const QString &key);
  void set_toolbar_small(bool small);
  void open_columns_dialog();
  void set_language(const QString &code);
  void set_theme(int index);
  void add_to_browser();
  void show_tip_of_the_day();
  void check_for_updates();
  void check_video_tool_updates();
  void tell_a_friend();
  void show_about();
  void sidebar_selected(const QString &key);
  void filter_edited();
  // The modifier keys travel with the click because this object keeps a count of selected rows but
  // no selection; the slot has to work out which rows are meant.
  void row_clicked(qint64 id, bool ctrl, bool shift);
  void row_double_clicked(qint64 id);
  void row_drag_select(qint64 id, int offset);
  void row_context_requested(qint64 id);
  void row_move_to_queue(qint64 id, qint64 queue);
  void move_current(int step, bool ctrl, bool shift);
  void toggle_current_selection();
  // Asks to close; emitting it closes nothing by itself.
  void close_requested();

private:
  // The models are built without a parent and go with the window, so pointers from the getters end
  // there.
  ui::DownloadRowModel rows_;
  ui::QueueListRowModel queues_;
  CategoryRowModel categories_;
  // A first write equal to the starting value is silent, here -1, so a listener has to read the
  // property once after connecting instead of waiting for the signal. The same goes for the other
  // defaults.
  qint64 current_row_ = -1;
  int selected_count_ = 0;
  int current_status_ = -1;
  bool can_resume_ = false;
  bool can_stop_ = false;
  QVariantMap details_ = {};
  bool details_enabled_ = true;
  // Filled by a function call during construction, so the columns are usable before anything
  // writes them.
  yorv::ui::VisibleColumns visible_columns_ = default_visible_columns();
  // Together with sort_descending_ this starts the list sorted by "date", descending.
  QString sort_key_ = QStringLiteral("date");
  bool sort_descending_ = true;
  QString filter_text_ = {};
  QString sidebar_key_ = QStringLiteral("all");
  qint64 selected_queue_id_ = 1;
  QString count_all_ = {};
  QString count_unfinished_ = {};
  QString count_finished_ = {};
  QString count_running_ = {};
  QString count_paused_ = {};
  QString count_failed_ = {};
  bool hide_categories_ = false;
  bool toolbar_small_ = false;
  bool limiter_on_ = false;
  QString limiter_text_ = {};
  QString status_text_ = {};
  QString speed_now_text_ = {};
  QString speed_peak_text_ = {};
  QString speed_average_text_ = {};
  QString downloaded_text_ = {};
  QVariantList speed_history_ = {};
  int after_done_index_ = 0;
  QString language_ = QStringLiteral("en");
  bool stay_on_top_ = false;
  int theme_ = 0;
};

} // namespace yorv::app
