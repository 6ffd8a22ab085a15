/*
 * Holds the state and events of the batch dialog as one Qt object, with no logic of its own. The
 * markup that receives the view and the C++ code share the same properties, and a write that
 * changes a value emits that property's signal, so both sides stay in step. Requests such as
 * adding or pasting are signals without arguments, so a receiver reads the current properties when
 * one arrives.
 */
#pragma once
// The view object of the batch download dialog: a list of links or an address with a "*", the queue that
// receives them, the folder and whether the queue starts. Properties notify only on change; one signal per
// callback.

#include <QString>
#include <QStringList>

#include "dialog_view.h"

namespace yorv::app {

// Each property needs three matching parts: its Q_PROPERTY line, the macro line that makes getter,
// writer and field, and a signal named after it, because the writer emits that name. The macro
// leaves private access behind it, so public has to be restated before the constructors.
class BatchDownloadDialog : public DialogView {
  Q_OBJECT
  Q_PROPERTY(int current_tab READ current_tab WRITE write_current_tab NOTIFY current_tab_changed)
  Q_PROPERTY(QString links_text READ links_text WRITE write_links_text NOTIFY links_text_changed)
  Q_PROPERTY(QString pattern_text READ pattern_text WRITE write_pattern_text NOTIFY pattern_text_changed)
  Q_PROPERTY(QString range_from READ range_from WRITE write_range_from NOTIFY range_from_changed)
  Q_PROPERTY(QString range_to READ range_to WRITE write_range_to NOTIFY range_to_changed)
  Q_PROPERTY(bool use_letters READ use_letters WRITE write_use_letters NOTIFY use_letters_changed)
  Q_PROPERTY(int wildcard_size READ wildcard_size WRITE write_wildcard_size NOTIFY wildcard_size_changed)
  Q_PROPERTY(QString login_user READ login_user WRITE write_login_user NOTIFY login_user_changed)
  Q_PROPERTY(
      QString login_password READ login_password WRITE write_login_password NOTIFY login_password_changed)
  Q_PROPERTY(QString preview_text READ preview_text WRITE write_preview_text NOTIFY preview_text_changed)
  Q_PROPERTY(QString error_text READ error_text WRITE write_error_text NOTIFY error_text_changed)
  Q_PROPERTY(QStringList queue_names READ queue_names WRITE write_queue_names NOTIFY queue_names_changed)
  Q_PROPERTY(int queue_index READ queue_index WRITE write_queue_index NOTIFY queue_index_changed)
  Q_PROPERTY(QString save_folder READ save_folder WRITE write_save_folder NOTIFY save_folder_changed)
  Q_PROPERTY(bool start_now READ start_now WRITE write_start_now NOTIFY start_now_changed)
  YORV_DIALOG_VIEW_PROPERTY(int, current_tab) = 0;
  YORV_DIALOG_VIEW_PROPERTY(QString, links_text);
  YORV_DIALOG_VIEW_PROPERTY(QString, pattern_text);
  // Text rather than a number, as in BatchPattern, whose range ends hold either digits or letters.
  // Both ends start at the same values as there, 1 and 10.
  YORV_DIALOG_VIEW_PROPERTY(QString, range_from) = QStringLiteral("1");
  YORV_DIALOG_VIEW_PROPERTY(QString, range_to) = QStringLiteral("10");
  YORV_DIALOG_VIEW_PROPERTY(bool, use_letters) = false;
  YORV_DIALOG_VIEW_PROPERTY(int, wildcard_size) = 1;
  YORV_DIALOG_VIEW_PROPERTY(QString, login_user);
  YORV_DIALOG_VIEW_PROPERTY(QString, login_password);
  YORV_DIALOG_VIEW_PROPERTY(QString, preview_text);
  YORV_DIALOG_VIEW_PROPERTY(QString, error_text);
  YORV_DIALOG_VIEW_PROPERTY(QStringList, queue_names) = {QStringLiteral("Main queue")};
  // Writing queue_names leaves this index alone, so code that replaces the names has to keep the
  // two in agreement.
  YORV_DIALOG_VIEW_PROPERTY(int, queue_index) = 0;
  YORV_DIALOG_VIEW_PROPERTY(QString, save_folder);
  YORV_DIALOG_VIEW_PROPERTY(bool, start_now) = true;

public:
  using DialogView::DialogView;

signals:
  void current_tab_changed();
  void links_text_changed();
  void pattern_text_changed();
  void range_from_changed();
  void range_to_changed();
  void use_letters_changed();
  void wildcard_size_changed();
  void login_user_changed();
  void login_password_changed();
  void preview_text_changed();
  void error_text_changed();
  void queue_names_changed();
  void queue_index_changed();
  void save_folder_changed();
  void start_now_changed();
  // The signals from here on have no property behind them; emitting one changes nothing in this
  // object.
  void preview_requested();
  void add_clicked();
  void paste_clicked();
  void choose_folder_clicked();
  void cancel_clicked();
};

} // namespace yorv::app
