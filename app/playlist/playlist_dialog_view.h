/*
 * Stands between the dialog's QML and PlaylistController and makes no decisions itself. Input from
 * the window lands in properties, and a user's command goes out as a signal that the controller
 * connects to. The controller then reads the properties it needs and writes its results back into
 * others, whose change signals update the bindings. A new property needs its Q_PROPERTY entry, its
 * value line and its change signal together.
 */
#pragma once
// The view object of the playlist dialog: the playlist's address, its listed videos (a row model that the
// controller changes row by row), the quality, folder and options of the new queue. Properties notify only
// on change; one signal per callback.

#include <QString>

#include "dialog_view.h"
#include "row_models.h"

namespace yorv::app {

class PlaylistDialog : public DialogView {
  Q_OBJECT
  Q_PROPERTY(QString address READ address WRITE write_address NOTIFY address_changed)
  Q_PROPERTY(int quality_index READ quality_index WRITE write_quality_index NOTIFY quality_index_changed)
  Q_PROPERTY(int parallel_files READ parallel_files WRITE write_parallel_files NOTIFY parallel_files_changed)
  Q_PROPERTY(QString save_folder READ save_folder WRITE write_save_folder NOTIFY save_folder_changed)
  Q_PROPERTY(bool number_files READ number_files WRITE write_number_files NOTIFY number_files_changed)
  Q_PROPERTY(bool start_now READ start_now WRITE write_start_now NOTIFY start_now_changed)
  Q_PROPERTY(bool loading READ loading WRITE write_loading NOTIFY loading_changed)
  Q_PROPERTY(QString status_text READ status_text WRITE write_status_text NOTIFY status_text_changed)
  Q_PROPERTY(
      QString playlist_title READ playlist_title WRITE write_playlist_title NOTIFY playlist_title_changed)
  Q_PROPERTY(QString checked_text READ checked_text WRITE write_checked_text NOTIFY checked_text_changed)
  Q_PROPERTY(QString error_text READ error_text WRITE write_error_text NOTIFY error_text_changed)
  Q_PROPERTY(QObject *videos READ videos_object CONSTANT)
  YORV_DIALOG_VIEW_PROPERTY(QString, address);
  // An index into the picks of playlist_quality(), where 0 is "best"; the order of the choices in
  // the window must match that array.
  YORV_DIALOG_VIEW_PROPERTY(int, quality_index) = 0;
  // The value is not limited here; add_checked() clamps it to 1 to 8 when it makes the queue.
  YORV_DIALOG_VIEW_PROPERTY(int, parallel_files) = 2;
  YORV_DIALOG_VIEW_PROPERTY(QString, save_folder);
  YORV_DIALOG_VIEW_PROPERTY(bool, number_files) = true;
  YORV_DIALOG_VIEW_PROPERTY(bool, start_now) = true;
  YORV_DIALOG_VIEW_PROPERTY(bool, loading) = false;
  YORV_DIALOG_VIEW_PROPERTY(QString, status_text);
  YORV_DIALOG_VIEW_PROPERTY(QString, playlist_title);
  YORV_DIALOG_VIEW_PROPERTY(QString, checked_text);
  YORV_DIALOG_VIEW_PROPERTY(QString, error_text);

public:
  using DialogView::DialogView;
  ui::GrabbedLinkRowModel &videos() { return videos_; }
  // The same model as videos(), as the plain object type that the property needs. The property can
  // be CONSTANT because the model object stays the same for the view's whole life and only its
  // rows change.
  QObject *videos_object() { return &videos_; }

signals:
  void address_changed();
  void quality_index_changed();
  void parallel_files_changed();
  void save_folder_changed();
  void number_files_changed();
  void start_now_changed();
  void loading_changed();
  void status_text_changed();
  void playlist_title_changed();
  void checked_text_changed();
  void error_text_changed();
  void get_videos();
  void choose_folder();
  void set_all_checked(bool checked);
  // `row` counts from 0, unlike the number shown in the row, which starts at 1.
  void toggle_video(int row);
  void download_checked();
  void close_dialog();

private:
  ui::GrabbedLinkRowModel videos_;
};

} // namespace yorv::app
