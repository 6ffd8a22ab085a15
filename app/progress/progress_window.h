/*
 * Holds the display state of one download's window, between the engine's snapshot and whatever is
 * bound to the properties. A refresh passes the snapshot's segments to ConnectionSpeeds::update,
 * then gives the resulting map to fill_progress_window, which writes the properties and the
 * connection rows. The choices made in the window, such as the speed limit and the action on
 * completion, live in the same object but are left alone by the fill, so a refresh does not undo
 * them. In the other direction the window's callbacks arrive as signals without arguments, and
 * their receivers read the values through the getters.
 */
#pragma once
// The progress window's view object: what one download's progress window shows, as typed
// properties that notify only when they change, and one signal per callback of the window. The
// fill turns an engine view of the download into those properties and the per-connection rows.

#include <chrono>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include "manager.h"
#include "row_models.h"

namespace yorv::app {

// The setters share one pattern: return when the value is equal, otherwise store it and then emit.
// Storing first matters, because a directly connected handler runs inside the emit and reads the
// new value through the getter; the equality test also ends the loop when a two-way binding writes
// the same value back. A new property needs its declaration, getter, setter, signal and field, and
// a line in fill_progress_window if it comes from the download.
class ProgressWindow : public QObject {
  Q_OBJECT
  // Refreshed from the download on every fill.
  Q_PROPERTY(QString file_name READ file_name WRITE write_file_name NOTIFY file_name_changed)
  Q_PROPERTY(QString address_text READ address_text WRITE write_address_text NOTIFY address_text_changed)
  Q_PROPERTY(QString icon_kind READ icon_kind WRITE write_icon_kind NOTIFY icon_kind_changed)
  Q_PROPERTY(bool is_torrent READ is_torrent WRITE write_is_torrent NOTIFY is_torrent_changed)
  Q_PROPERTY(double progress READ progress WRITE write_progress NOTIFY progress_changed)
  Q_PROPERTY(QString percent_text READ percent_text WRITE write_percent_text NOTIFY percent_text_changed)
  Q_PROPERTY(int status_code READ status_code WRITE write_status_code NOTIFY status_code_changed)
  Q_PROPERTY(QString status_text READ status_text WRITE write_status_text NOTIFY status_text_changed)
  Q_PROPERTY(QString size_text READ size_text WRITE write_size_text NOTIFY size_text_changed)
  Q_PROPERTY(
      QString downloaded_text READ downloaded_text WRITE write_downloaded_text NOTIFY downloaded_text_changed)
  Q_PROPERTY(QString transfer_rate_text READ transfer_rate_text WRITE write_transfer_rate_text NOTIFY
                 transfer_rate_text_changed)
  Q_PROPERTY(
      QString time_left_text READ time_left_text WRITE write_time_left_text NOTIFY time_left_text_changed)
  Q_PROPERTY(bool resumable READ resumable WRITE write_resumable NOTIFY resumable_changed)
  Q_PROPERTY(QString resume_capability_text READ resume_capability_text WRITE write_resume_capability_text
                 NOTIFY resume_capability_text_changed)
  Q_PROPERTY(QString peers_text READ peers_text WRITE write_peers_text NOTIFY peers_text_changed)
  Q_PROPERTY(QString upload_rate_text READ upload_rate_text WRITE write_upload_rate_text NOTIFY
                 upload_rate_text_changed)
  Q_PROPERTY(QString uploaded_text READ uploaded_text WRITE write_uploaded_text NOTIFY uploaded_text_changed)
  Q_PROPERTY(QString seeding_text READ seeding_text WRITE write_seeding_text NOTIFY seeding_text_changed)
  Q_PROPERTY(QString error_text READ error_text WRITE write_error_text NOTIFY error_text_changed)
  Q_PROPERTY(QString error_cause READ error_cause WRITE write_error_cause NOTIFY error_cause_changed)
  Q_PROPERTY(QString error_advice READ error_advice WRITE write_error_advice NOTIFY error_advice_changed)
  // Set when the window opens; the user changes them in the window and the handlers read them back.
  Q_PROPERTY(bool speed_limit_on READ speed_limit_on WRITE write_speed_limit_on NOTIFY speed_limit_on_changed)
  Q_PROPERTY(
      int speed_limit_kbps READ speed_limit_kbps WRITE write_speed_limit_kbps NOTIFY speed_limit_kbps_changed)
  Q_PROPERTY(int on_complete_action READ on_complete_action WRITE write_on_complete_action NOTIFY
                 on_complete_action_changed)
  Q_PROPERTY(bool show_complete_dialog READ show_complete_dialog WRITE write_show_complete_dialog NOTIFY
                 show_complete_dialog_changed)
  Q_PROPERTY(bool force_shutdown READ force_shutdown WRITE write_force_shutdown NOTIFY force_shutdown_changed)
  // Set when the window opens; true for a moment so that a new window comes to the front.
  Q_PROPERTY(bool keep_on_top READ keep_on_top WRITE write_keep_on_top NOTIFY keep_on_top_changed)
  Q_PROPERTY(yorv::ui::ConnectionRowModel *connection_rows READ connection_rows CONSTANT)

public:
  // Starts with the field defaults below; nothing from a download is shown until the first fill.
  explicit ProgressWindow(QObject *parent = nullptr) : QObject(parent) {}

  // The model is a member, so the pointer stays the same for the life of this object, which is why
  // the property is CONSTANT. Changes to the rows are announced by the model itself and not by a
  // signal here.
  ui::ConnectionRowModel *connection_rows() { return &connection_rows_; }

  QString file_name() const { return file_name_; }
  void write_file_name(const QString &value) {
    if (file_name_ == value)
      return;
    file_name_ = value;
    emit file_name_changed();
  }
  QString address_text() const { return address_text_; }
  // Receives the download's url unchanged.
  void write_address_text(const QString &value) {
    if (address_text_ == value)
      return;
    address_text_ = value;
    emit address_text_changed();
  }
  QString icon_kind() const { return icon_kind_; }
  // The fill derives the kind from both the file name and the download's kind, so it can change
  // when the name does.
  void write_icon_kind(const QString &value) {
    if (icon_kind_ == value)
      return;
    icon_kind_ = value;
    emit icon_kind_changed();
  }
  bool is_torrent() const { return is_torrent_; }
  // Follows the download's kind, not whether it is seeding; seeding_text carries that.
  void write_is_torrent(bool value) {
    if (is_torrent_ == value)
      return;
    is_torrent_ = value;
    emit is_torrent_changed();
  }
  double progress() const { return progress_; }
  // Exact comparison is enough here, since an unchanged download yields the same number again;
  // even a tiny step is announced, so a progress bar moves more finely than the percent text.
  void write_progress(double value) {
    if (progress_ == value)
      return;
    progress_ = value;
    emit progress_changed();
  }
  QString percent_text() const { return percent_text_; }
  // Holds a whole percentage, so many progress changes leave it as it is: going from 45.1 to 45.8
  // percent changes progress but keeps "45%" and emits nothing.
  void write_percent_text(const QString &value) {
    if (percent_text_ == value)
      return;
    percent_text_ = value;
    emit percent_text_changed();
  }
  int status_code() const { return status_code_; }
  // Receives the result of status_group and not the engine's status value, so statuses that share
  // a group cause no signal here even when status_text changes.
  void write_status_code(int value) {
    if (status_code_ == value)
      return;
    status_code_ = value;
    emit status_code_changed();
  }
  QString status_text() const { return status_text_; }
  void write_status_text(const QString &value) {
    if (status_text_ == value)
      return;
    status_text_ = value;
    emit status_text_changed();
  }
  QString size_text() const { return size_text_; }
  // Reads as a translated "Unknown" while the total size is not known.
  void write_size_text(const QString &value) {
    if (size_text_ == value)
      return;
    size_text_ = value;
    emit size_text_changed();
  }
  QString downloaded_text() const { return downloaded_text_; }
  // The bytes so far, followed by a percentage or, when the size is unknown and the parts are
  // counted, by the parts done.
  void write_downloaded_text(const QString &value) {
    if (downloaded_text_ == value)
      return;
    downloaded_text_ = value;
    emit downloaded_text_changed();
  }
  QString transfer_rate_text() const { return transfer_rate_text_; }
  // A dash stands for no speed at the moment, so a handler must not parse this text as a number.
  void write_transfer_rate_text(const QString &value) {
    if (transfer_rate_text_ == value)
      return;
    transfer_rate_text_ = value;
    emit transfer_rate_text_changed();
  }
  QString time_left_text() const { return time_left_text_; }
  // Holds a dash when the engine gives no estimate.
  void write_time_left_text(const QString &value) {
    if (time_left_text_ == value)
      return;
    time_left_text_ = value;
    emit time_left_text_changed();
  }
  bool resumable() const { return resumable_; }
  // The fill writes the capability text just before this flag, so while the text's signal runs the
  // flag may still have its old value.
  void write_resumable(bool value) {
    if (resumable_ == value)
      return;
    resumable_ = value;
    emit resumable_changed();
  }
  QString resume_capability_text() const { return resume_capability_text_; }
  void write_resume_capability_text(const QString &value) {
    if (resume_capability_text_ == value)
      return;
    resume_capability_text_ = value;
    emit resume_capability_text_changed();
  }
  QString peers_text() const { return peers_text_; }
  // Written for every kind of download, not just torrents; is_torrent tells whether the number has
  // a meaning for the user.
  void write_peers_text(const QString &value) {
    if (peers_text_ == value)
      return;
    peers_text_ = value;
    emit peers_text_changed();
  }
  QString upload_rate_text() const { return upload_rate_text_; }
  // Unlike the transfer rate, a speed of zero is written as a formatted rate and not as a dash.
  void write_upload_rate_text(const QString &value) {
    if (upload_rate_text_ == value)
      return;
    upload_rate_text_ = value;
    emit upload_rate_text_changed();
  }
  QString uploaded_text() const { return uploaded_text_; }
  void write_uploaded_text(const QString &value) {
    if (uploaded_text_ == value)
      return;
    uploaded_text_ = value;
    emit uploaded_text_changed();
  }
  QString seeding_text() const { return seeding_text_; }
  void write_seeding_text(const QString &value) {
    if (seeding_text_ == value)
      return;
    seeding_text_ = value;
    emit seeding_text_changed();
  }
  QString error_text() const { return error_text_; }
  // Follows the view's error whatever the status is, so it can hold text while the cause and the
  // advice are empty.
  void write_error_text(const QString &value) {
    if (error_text_ == value)
      return;
    error_text_ = value;
    emit error_text_changed();
  }
  QString error_cause() const { return error_cause_; }
  // Filled together with the advice for a failed download and emptied for any other status.
  void write_error_cause(const QString &value) {
    if (error_cause_ == value)
      return;
    error_cause_ = value;
    emit error_cause_changed();
  }
  QString error_advice() const { return error_advice_; }
  void write_error_advice(const QString &value) {
    if (error_advice_ == value)
      return;
    error_advice_ = value;
    emit error_advice_changed();
  }
  bool speed_limit_on() const { return speed_limit_on_; }
  // Turning the limit on or off does not touch speed_limit_kbps, so the number survives while the
  // limit is off.
  void write_speed_limit_on(bool value) {
    if (speed_limit_on_ == value)
      return;
    speed_limit_on_ = value;
    emit speed_limit_on_changed();
  }
  int speed_limit_kbps() const { return speed_limit_kbps_; }
  // Takes any int; the range is not checked here, and the cap of 1,000,000 is applied by
  // initial_speed_limit_kbps before the window opens.
  void write_speed_limit_kbps(int value) {
    if (speed_limit_kbps_ == value)
      return;
    speed_limit_kbps_ = value;
    emit speed_limit_kbps_changed();
  }
  int on_complete_action() const { return on_complete_action_; }
  // Stores the bare number; its meaning lies with the window and the handlers that read it, which
  // have to agree on the values.
  void write_on_complete_action(int value) {
    if (on_complete_action_ == value)
      return;
    on_complete_action_ = value;
    emit on_complete_action_changed();
  }
  bool show_complete_dialog() const { return show_complete_dialog_; }
  void write_show_complete_dialog(bool value) {
    if (show_complete_dialog_ == value)
      return;
    show_complete_dialog_ = value;
    emit show_complete_dialog_changed();
  }
  bool force_shutdown() const { return force_shutdown_; }
  void write_force_shutdown(bool value) {
    if (force_shutdown_ == value)
      return;
    force_shutdown_ = value;
    emit force_shutdown_changed();
  }
  bool keep_on_top() const { return keep_on_top_; }
  // Not written by the fill, so whoever sets it to true also has to set it back.
  void write_keep_on_top(bool value) {
    if (keep_on_top_ == value)
      return;
    keep_on_top_ = value;
    emit keep_on_top_changed();
  }
signals:
  // Callbacks of the window; none carries arguments.
  void cancel_clicked();
  void close_clicked();
  // Not the notify signal of a property despite its name: it is raised by the window, and setting
  // on_complete_action or show_complete_dialog from code does not emit it.
  void completion_changed();
  void copy_error_clicked();
  // Likewise a callback of the window; the setters of the speed limit emit their own signals and
  // not this one.
  void limit_changed();
  void open_folder_clicked();
  void pause_clicked();
  void resume_clicked();
  void retry_clicked();
  // The window system asked to close the window (its title bar).
  void close_requested();

  // The notify signals named by the properties above. They carry no value, so a handler reads the
  // getter, and a signal renamed here has to be renamed in its Q_PROPERTY too.
  void file_name_changed();
  void address_text_changed();
  void icon_kind_changed();
  void is_torrent_changed();
  void progress_changed();
  void percent_text_changed();
  void status_code_changed();
  void status_text_changed();
  void size_text_changed();
  void downloaded_text_changed();
  void transfer_rate_text_changed();
  void time_left_text_changed();
  void resumable_changed();
  void resume_capability_text_changed();
  void peers_text_changed();
  void upload_rate_text_changed();
  void uploaded_text_changed();
  void seeding_text_changed();
  void error_text_changed();
  void error_cause_changed();
  void error_advice_changed();
  void speed_limit_on_changed();
  void speed_limit_kbps_changed();
  void on_complete_action_changed();
  void show_complete_dialog_changed();
  void force_shutdown_changed();
  void keep_on_top_changed();

private:
  // Held by value, so it ends with this object; pointers taken from connection_rows() must not be
  // used after that.
  ui::ConnectionRowModel connection_rows_;
  QString file_name_;
  QString address_text_;
  // A first fill that writes "general" again emits nothing, as with any value equal to its
  // default; a binding gets such a value from its first read.
  QString icon_kind_ = QStringLiteral("general");
  bool is_torrent_ = false;
  double progress_ = 0.0;
  QString percent_text_;
  int status_code_ = 0;
  QString status_text_;
  QString size_text_;
  QString downloaded_text_;
  QString transfer_rate_text_;
  QString time_left_text_;
  bool resumable_ = false;
  QString resume_capability_text_;
  QString peers_text_;
  QString upload_rate_text_;
  QString uploaded_text_;
  QString seeding_text_;
  QString error_text_;
  QString error_cause_;
  QString error_advice_;
  bool speed_limit_on_ = false;
  // The same number as the fallback in initial_speed_limit_kbps; change both together.
  int speed_limit_kbps_ = 500;
  int on_complete_action_ = 0;
  // The one flag that starts as true, so the completion dialog is on unless something turns it
  // off.
  bool show_complete_dialog_ = true;
  bool force_shutdown_ = false;
  bool keep_on_top_ = false;
};

// Recent positions of a download's connections, so that each receiving connection shows its speed.
class ConnectionSpeeds {
public:
  using Clock = std::chrono::steady_clock;
  // Takes the current positions; returns bytes per second by segment start, over about the last
  // second (segments seen for the first time have none yet).
  std::unordered_map<std::uint64_t, double> update(const std::vector<engine::Segment> &segments,
                                                   Clock::time_point now);

private:
  // Samples of time and position by segment start, oldest first, for the segments of the last
  // update. The key does not name the download, so use one object per download: two files both
  // have a segment starting at 0 and would mix their histories.
  std::unordered_map<std::uint64_t, std::deque<std::pair<Clock::time_point, std::uint64_t>>> history_;
};

// The speed limit the window opens with: the download's own limit capped at 1,000,000 KB/s, else 500.
int initial_speed_limit_kbps(const engine::DownloadView &view);

// The connection rows of a download: sorted by start, fractions of the largest known end, none
// when no end is known. `speeds` (bytes per second by segment start) may be null.
std::vector<ui::ConnectionRow> build_connection_rows(const engine::DownloadView &view,
                                                     const std::unordered_map<std::uint64_t, double> *speeds);

// Writes every refreshed property of the window from the view; only rows that changed are
// rewritten in the connection list. `speeds` may be null.
void fill_progress_window(ProgressWindow &window, const engine::DownloadView &view,
                          const std::unordered_map<std::uint64_t, double> *speeds = nullptr);

} // namespace yorv::app
