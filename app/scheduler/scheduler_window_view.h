/*
 * Carries the scheduler form's state between QML and C++. A write from either side lands in the
 * same property and is announced by its change signal, while clicks and list choices leave as
 * separate signals, so no queue is altered here. The rows live in two models owned by the view and
 * handed to QML as object pointers, and the day flags can also be reached by index.
 */
#pragma once
// The view object of the scheduler window: the queue list, the editor of the shown queue (name, schedule,
// options), its files and the message line. Properties notify only on change; one signal per callback.
// Other names of the same members: queue_name / queue-name for `name`, current_queue_row / selected-queue
// for `selected_queue`, current_file_row / selected-file for `selected_file`, file-rows for `files`,
// queue-running for `queue_active`, day-mon .. day-sun for `day_0` .. `day_6`, is-dark for `dark_scheme`;
// queue-clicked / queue-selected for `queue_chosen`, new-queue, delete-queue, start-queue, stop-queue,
// apply-queue, close-window, choose-folder, move-file-up, move-file-down and remove-file for the buttons.

#include <QString>

#include "dialog_view.h"
#include "row_models.h"

namespace yorv::app {

// A writable property needs three matching entries: its Q_PROPERTY line, the macro line that
// supplies the member and its accessors, and the change signal declared further down. The names
// have to agree, since moc ties the property to READ, WRITE and NOTIFY by name.
class SchedulerWindow : public DialogView {
  Q_OBJECT
  Q_PROPERTY(QObject *queues READ queues_object CONSTANT)
  Q_PROPERTY(QObject *files READ files_object CONSTANT)
  Q_PROPERTY(int selected_queue READ selected_queue WRITE write_selected_queue NOTIFY selected_queue_changed)
  Q_PROPERTY(bool is_main_queue READ is_main_queue WRITE write_is_main_queue NOTIFY is_main_queue_changed)
  Q_PROPERTY(QString name READ name WRITE write_name NOTIFY name_changed)
  Q_PROPERTY(QString folder READ folder WRITE write_folder NOTIFY folder_changed)
  Q_PROPERTY(int max_parallel READ max_parallel WRITE write_max_parallel NOTIFY max_parallel_changed)
  Q_PROPERTY(int retries READ retries WRITE write_retries NOTIFY retries_changed)
  Q_PROPERTY(bool start_enabled READ start_enabled WRITE write_start_enabled NOTIFY start_enabled_changed)
  Q_PROPERTY(QString start_time READ start_time WRITE write_start_time NOTIFY start_time_changed)
  Q_PROPERTY(bool once READ once WRITE write_once NOTIFY once_changed)
  Q_PROPERTY(QString once_date READ once_date WRITE write_once_date NOTIFY once_date_changed)
  Q_PROPERTY(bool day_0 READ day_0 WRITE write_day_0 NOTIFY day_0_changed)
  Q_PROPERTY(bool day_1 READ day_1 WRITE write_day_1 NOTIFY day_1_changed)
  Q_PROPERTY(bool day_2 READ day_2 WRITE write_day_2 NOTIFY day_2_changed)
  Q_PROPERTY(bool day_3 READ day_3 WRITE write_day_3 NOTIFY day_3_changed)
  Q_PROPERTY(bool day_4 READ day_4 WRITE write_day_4 NOTIFY day_4_changed)
  Q_PROPERTY(bool day_5 READ day_5 WRITE write_day_5 NOTIFY day_5_changed)
  Q_PROPERTY(bool day_6 READ day_6 WRITE write_day_6 NOTIFY day_6_changed)
  Q_PROPERTY(bool on_startup READ on_startup WRITE write_on_startup NOTIFY on_startup_changed)
  Q_PROPERTY(bool stop_enabled READ stop_enabled WRITE write_stop_enabled NOTIFY stop_enabled_changed)
  Q_PROPERTY(QString stop_time READ stop_time WRITE write_stop_time NOTIFY stop_time_changed)
  Q_PROPERTY(int after_done READ after_done WRITE write_after_done NOTIFY after_done_changed)
  Q_PROPERTY(bool open_when_done READ open_when_done WRITE write_open_when_done NOTIFY open_when_done_changed)
  Q_PROPERTY(int selected_file READ selected_file WRITE write_selected_file NOTIFY selected_file_changed)
  Q_PROPERTY(bool queue_active READ queue_active WRITE write_queue_active NOTIFY queue_active_changed)
  Q_PROPERTY(QString message READ message WRITE write_message NOTIFY message_changed)
  Q_PROPERTY(int current_tab READ current_tab WRITE write_current_tab NOTIFY current_tab_changed)
  YORV_DIALOG_VIEW_PROPERTY(int, selected_queue) = 0;
  YORV_DIALOG_VIEW_PROPERTY(bool, is_main_queue) = false;
  YORV_DIALOG_VIEW_PROPERTY(QString, name);
  YORV_DIALOG_VIEW_PROPERTY(QString, folder);
  YORV_DIALOG_VIEW_PROPERTY(int, max_parallel) = 1;
  YORV_DIALOG_VIEW_PROPERTY(int, retries) = 0;
  YORV_DIALOG_VIEW_PROPERTY(bool, start_enabled) = false;
  // Times and dates are held as text, so a value here may not be a valid time yet; the
  // controller's apply() checks the editor before anything is stored.
  YORV_DIALOG_VIEW_PROPERTY(QString, start_time);
  YORV_DIALOG_VIEW_PROPERTY(bool, once) = false;
  YORV_DIALOG_VIEW_PROPERTY(QString, once_date);
  // Each day is a property of its own so that QML can bind to it by name. Changing day_2 announces
  // day_2_changed alone and leaves the bindings of the other six untouched.
  YORV_DIALOG_VIEW_PROPERTY(bool, day_0) = false;
  YORV_DIALOG_VIEW_PROPERTY(bool, day_1) = false;
  YORV_DIALOG_VIEW_PROPERTY(bool, day_2) = false;
  YORV_DIALOG_VIEW_PROPERTY(bool, day_3) = false;
  YORV_DIALOG_VIEW_PROPERTY(bool, day_4) = false;
  YORV_DIALOG_VIEW_PROPERTY(bool, day_5) = false;
  YORV_DIALOG_VIEW_PROPERTY(bool, day_6) = false;
  YORV_DIALOG_VIEW_PROPERTY(bool, on_startup) = false;
  YORV_DIALOG_VIEW_PROPERTY(bool, stop_enabled) = false;
  YORV_DIALOG_VIEW_PROPERTY(QString, stop_time);
  YORV_DIALOG_VIEW_PROPERTY(int, after_done) = 0;
  YORV_DIALOG_VIEW_PROPERTY(bool, open_when_done) = false;
  // Rows count from 0, so -1 means that no file is selected; code that uses this as an index must
  // test for it first.
  YORV_DIALOG_VIEW_PROPERTY(int, selected_file) = -1;
  // The controller's periodic reload refreshes this flag but not the editor's fields, so text
  // being typed is not overwritten.
  YORV_DIALOG_VIEW_PROPERTY(bool, queue_active) = false;
  YORV_DIALOG_VIEW_PROPERTY(QString, message);
  YORV_DIALOG_VIEW_PROPERTY(int, current_tab) = 0;

public:
  using DialogView::DialogView;
  // C++ code gets the models by their real type to fill them, while QML gets the same objects
  // through the QObject getters below.
  ui::QueueListRowModel &queues() { return queues_; }
  ui::DataTableRowModel &files() { return files_; }
  // The pointer stays the same for the life of the view, which is what CONSTANT promises; row
  // changes reach QML through the model's own signals.
  QObject *queues_object() { return &queues_; }
  QObject *files_object() { return &files_; }

  // The seven day flags, Monday first.
  bool day(int i) const {
    // The order of this list gives the index its meaning: day(2) reads day_2_, which is Wednesday.
    const bool days[] = {day_0_, day_1_, day_2_, day_3_, day_4_, day_5_, day_6_};
    // The range is tested before the array is read, so day(-1) and day(7) give false instead of
    // reading outside it.
    return i >= 0 && i < 7 && days[i];
  }
  // Goes through the setter of each flag rather than its member, because assigning the member
  // directly would leave QML without a change signal. The numbering must stay the same as in
  // day().
  void write_day(int i, bool on) {
    switch (i) {
    case 0:
      write_day_0(on);
      break;
    case 1:
      write_day_1(on);
      break;
    case 2:
      write_day_2(on);
      break;
    case 3:
      write_day_3(on);
      break;
    case 4:
      write_day_4(on);
      break;
    case 5:
      write_day_5(on);
      break;
    case 6:
      write_day_6(on);
      break;
    // An index outside 0 to 6 changes nothing, matching day(), which reads such an index as false.
    default:
      break;
    }
  }

signals:
  // These are the NOTIFY signals of the properties above; they carry no value, so a receiver reads
  // the property again.
  void selected_queue_changed();
  void is_main_queue_changed();
  void name_changed();
  void folder_changed();
  void max_parallel_changed();
  void retries_changed();
  void start_enabled_changed();
  void start_time_changed();
  void once_changed();
  void once_date_changed();
  void day_0_changed();
  void day_1_changed();
  void day_2_changed();
  void day_3_changed();
  void day_4_changed();
  void day_5_changed();
  void day_6_changed();
  void on_startup_changed();
  void stop_enabled_changed();
  void stop_time_changed();
  void after_done_changed();
  void open_when_done_changed();
  void selected_file_changed();
  void queue_active_changed();
  void message_changed();
  void current_tab_changed();

  // Requests from the user. Only this one carries an argument, the row in the queue list; for the
  // others the receiver takes the queue or file concerned from state it already holds.
  void queue_chosen(int row);
  void new_queue_clicked();
  void delete_queue_clicked();
  void choose_folder_clicked();
  void move_up_clicked();
  void move_down_clicked();
  void remove_file_clicked();
  void start_now_clicked();
  void stop_clicked();
  void apply_clicked();
  void close_clicked();

private:
  // Held by value, so the pointers given to QML are valid only as long as this view exists.
  ui::QueueListRowModel queues_;
  ui::DataTableRowModel files_;
};

} // namespace yorv::app
