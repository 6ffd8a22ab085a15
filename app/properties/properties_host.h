#pragma once
// The dialogs on a download, a category and the list (File Properties, Category, Columns, Find) of the
// running program: each made in the main window's QML engine the first time it is opened, living until the
// program ends. Fills their openers.

#include <memory>
#include <vector>

#include <QPointer>
#include <QQuickWindow>

#include "category_dialog.h"
#include "dialog_openers.h"
#include "dialog_window.h"
#include "file_properties.h"
#include "list_dialogs.h"

class QQmlEngine;

namespace yorv::app {

class PropertiesDialogs {
public:
  PropertiesDialogs(QQmlEngine &qml, QWindow *main_window, engine::EngineHandle engine, ListPorts list_ports,
                    CategoryPorts category_ports, FilePropertiesPorts file_ports);
  ~PropertiesDialogs();

  // Puts the dialogs' openers into the openers' record: Columns, Find, Find next, Category and File
  // Properties.
  void fill(DialogOpeners &openers);
  // The texts the controllers wrote (Find's status, the category's error, File Properties' type, facts and
  // error), again in the language now in use.
  void retranslate();

  ColumnsDialog &columns_view() { return columns_view_; }
  FindDialog &find_view() { return find_view_; }
  CategoryDialog &category_view() { return category_view_; }
  FilePropertiesDialog &file_properties_view() { return file_properties_view_; }
  // Columns, Find, Category and File Properties, in that order, made now when they were not yet (a window
  // that could not be made is left out).
  std::vector<QPointer<QQuickWindow>> windows() { return made_windows(windows_); }

private:
  ColumnsDialog columns_view_;
  FindDialog find_view_;
  CategoryDialog category_view_;
  FilePropertiesDialog file_properties_view_;
  std::unique_ptr<ColumnsController> columns_;
  std::unique_ptr<FindController> find_;
  std::unique_ptr<CategoryController> category_;
  std::unique_ptr<FilePropertiesController> file_properties_;
  std::vector<std::unique_ptr<DialogWindow>> windows_;
};

} // namespace yorv::app
