/*
 * Holds the state that the QML window and the C++ controller share, so neither has to call the
 * other directly. Values pass through the properties, and each change is announced by the
 * property's own signal. What the user does in the window is raised as one of the callback
 * signals, most of them without arguments, so that a listener reads the current settings from the
 * properties. The link rows go through a model of their own that lives inside the view.
 */
#pragma once
// The view object of the site grabber window: the explore settings, the found links (a row model that the
// controller changes row by row), the filters, the download options and the texts the controller writes.
// Properties notify only on change; one signal per callback.

#include <QString>
#include <QStringList>

#include "dialog_view.h"
#include "row_models.h"

namespace yorv::app {

// A property takes three entries that must agree by name: the Q_PROPERTY line, the macro line that
// holds its value and starting value, and the `_changed` signal declared by hand further down.
// Leaving out the signal breaks the build, because NOTIFY names it.
class SiteGrabberWindow : public DialogView {
  Q_OBJECT
  Q_PROPERTY(bool links_mode READ links_mode WRITE write_links_mode NOTIFY links_mode_changed)
  Q_PROPERTY(bool exploring READ exploring WRITE write_exploring NOTIFY exploring_changed)
  Q_PROPERTY(QString start_page READ start_page WRITE write_start_page NOTIFY start_page_changed)
  Q_PROPERTY(int preset_index READ preset_index WRITE write_preset_index NOTIFY preset_index_changed)
  Q_PROPERTY(QString custom_types READ custom_types WRITE write_custom_types NOTIFY custom_types_changed)
  Q_PROPERTY(int levels READ levels WRITE write_levels NOTIFY levels_changed)
  Q_PROPERTY(int parallel_pages READ parallel_pages WRITE write_parallel_pages NOTIFY parallel_pages_changed)
  Q_PROPERTY(bool other_sites READ other_sites WRITE write_other_sites NOTIFY other_sites_changed)
  Q_PROPERTY(bool no_parent_folders READ no_parent_folders WRITE write_no_parent_folders NOTIFY
                 no_parent_folders_changed)
  Q_PROPERTY(QString progress_text READ progress_text WRITE write_progress_text NOTIFY progress_text_changed)
  Q_PROPERTY(QString message_text READ message_text WRITE write_message_text NOTIFY message_text_changed)
  Q_PROPERTY(QString count_text READ count_text WRITE write_count_text NOTIFY count_text_changed)
  Q_PROPERTY(QObject *found_links READ found_links_object CONSTANT)
  Q_PROPERTY(QStringList queue_names READ queue_names WRITE write_queue_names NOTIFY queue_names_changed)
  Q_PROPERTY(int kind_filter READ kind_filter WRITE write_kind_filter NOTIFY kind_filter_changed)
  Q_PROPERTY(QString filter_text READ filter_text WRITE write_filter_text NOTIFY filter_text_changed)
  Q_PROPERTY(QString save_folder READ save_folder WRITE write_save_folder NOTIFY save_folder_changed)
  Q_PROPERTY(int queue_index READ queue_index WRITE write_queue_index NOTIFY queue_index_changed)
  Q_PROPERTY(bool use_link_texts READ use_link_texts WRITE write_use_link_texts NOTIFY use_link_texts_changed)
  Q_PROPERTY(
      bool start_queue_now READ start_queue_now WRITE write_start_queue_now NOTIFY start_queue_now_changed)
  YORV_DIALOG_VIEW_PROPERTY(bool, links_mode) = false;
  YORV_DIALOG_VIEW_PROPERTY(bool, exploring) = false;
  YORV_DIALOG_VIEW_PROPERTY(QString, start_page);
  YORV_DIALOG_VIEW_PROPERTY(int, preset_index) = 0;
  YORV_DIALOG_VIEW_PROPERTY(QString, custom_types);
  YORV_DIALOG_VIEW_PROPERTY(int, levels) = 1;
  YORV_DIALOG_VIEW_PROPERTY(int, parallel_pages) = 4;
  YORV_DIALOG_VIEW_PROPERTY(bool, other_sites) = false;
  // Together with `other_sites` being off, this starts a crawl setup with the narrow choices; a
  // wider one has to be written explicitly.
  YORV_DIALOG_VIEW_PROPERTY(bool, no_parent_folders) = true;
  YORV_DIALOG_VIEW_PROPERTY(QString, progress_text);
  YORV_DIALOG_VIEW_PROPERTY(QString, message_text);
  YORV_DIALOG_VIEW_PROPERTY(QString, count_text);
  // Holds one name from the start, so that `queue_index`, which starts at 0, points at an entry
  // before a list is written.
  YORV_DIALOG_VIEW_PROPERTY(QStringList, queue_names) = {QStringLiteral("Main download queue")};
  YORV_DIALOG_VIEW_PROPERTY(int, kind_filter) = 0;
  YORV_DIALOG_VIEW_PROPERTY(QString, filter_text);
  YORV_DIALOG_VIEW_PROPERTY(QString, save_folder);
  YORV_DIALOG_VIEW_PROPERTY(int, queue_index) = 0;
  YORV_DIALOG_VIEW_PROPERTY(bool, use_link_texts) = true;
  YORV_DIALOG_VIEW_PROPERTY(bool, start_queue_now) = true;

public:
  using DialogView::DialogView;
  ui::GrabbedLinkRowModel &found_links() { return found_links_; }
  // The same model as `found_links()`, as the plain QObject pointer that QML takes. The property
  // is CONSTANT because the pointer stays the same for the life of the view; row changes reach QML
  // through the model's own signals.
  QObject *found_links_object() { return &found_links_; }

signals:
  void links_mode_changed();
  void exploring_changed();
  void start_page_changed();
  void preset_index_changed();
  void custom_types_changed();
  void levels_changed();
  void parallel_pages_changed();
  void other_sites_changed();
  void no_parent_folders_changed();
  void progress_text_changed();
  void message_text_changed();
  void count_text_changed();
  void queue_names_changed();
  void kind_filter_changed();
  void filter_text_changed();
  void save_folder_changed();
  void queue_index_changed();
  void use_link_texts_changed();
  void start_queue_now_changed();
  // The window's callbacks.
  void start_exploring();
  void stop_exploring();
  // Carries the chosen index itself, so a listener need not depend on `preset_index` having been
  // written first.
  void preset_chosen(int preset);
  // Carries no value: a listener reads `kind_filter` and `filter_text`.
  void filter_changed();
  void check_all(bool checked);
  void toggle_link(int row);
  void choose_folder();
  void download_checked();
  void close();

private:
  // Held by value, so pointers given out to QML are valid only as long as the view.
  ui::GrabbedLinkRowModel found_links_;
};

} // namespace yorv::app
