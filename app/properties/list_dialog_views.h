#pragma once
// The view objects of the two dialogs on the download list: Columns (which optional columns the list
// shows) and Find (a search of the list by name, description or address). Properties notify only on
// change; one signal per callback.

#include <QString>

#include "dialog_view.h"
#include "list_columns.h"

namespace yorv::app {

class ColumnsDialog : public DialogView {
  Q_OBJECT
  Q_PROPERTY(yorv::ui::VisibleColumns visible_columns READ visible_columns WRITE write_visible_columns NOTIFY
                 visible_columns_changed)
  YORV_DIALOG_VIEW_PROPERTY(yorv::ui::VisibleColumns, visible_columns);

public:
  using DialogView::DialogView;
  // A check box's flag, by its key ("q", "size", … "parent"); the markup toggles them one at a time.
  Q_INVOKABLE bool column(const QString &key) const;
  Q_INVOKABLE void set_column(const QString &key, bool on);

signals:
  void visible_columns_changed();
  void reset_clicked();
  void ok_clicked();
  void cancel_clicked();
};

class FindDialog : public DialogView {
  Q_OBJECT
  Q_PROPERTY(QString find_text READ find_text WRITE write_find_text NOTIFY find_text_changed)
  Q_PROPERTY(bool search_file_name READ search_file_name WRITE write_search_file_name NOTIFY
                 search_file_name_changed)
  Q_PROPERTY(bool search_description READ search_description WRITE write_search_description NOTIFY
                 search_description_changed)
  Q_PROPERTY(bool search_address READ search_address WRITE write_search_address NOTIFY search_address_changed)
  Q_PROPERTY(bool match_case READ match_case WRITE write_match_case NOTIFY match_case_changed)
  Q_PROPERTY(bool match_whole_string READ match_whole_string WRITE write_match_whole_string NOTIFY
                 match_whole_string_changed)
  Q_PROPERTY(QString status_text READ status_text WRITE write_status_text NOTIFY status_text_changed)
  YORV_DIALOG_VIEW_PROPERTY(QString, find_text);
  YORV_DIALOG_VIEW_PROPERTY(bool, search_file_name) = true;
  YORV_DIALOG_VIEW_PROPERTY(bool, search_description) = true;
  YORV_DIALOG_VIEW_PROPERTY(bool, search_address) = false;
  YORV_DIALOG_VIEW_PROPERTY(bool, match_case) = false;
  YORV_DIALOG_VIEW_PROPERTY(bool, match_whole_string) = false;
  YORV_DIALOG_VIEW_PROPERTY(QString, status_text);

public:
  using DialogView::DialogView;

signals:
  void find_text_changed();
  void search_file_name_changed();
  void search_description_changed();
  void search_address_changed();
  void match_case_changed();
  void match_whole_string_changed();
  void status_text_changed();
  void find_next();
  void close_clicked();
};

} // namespace yorv::app
