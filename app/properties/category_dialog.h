#pragma once
// The Category dialog: adds a download category or edits one (name, file types, sites, folder). Its view
// object, and the controller that fills it from the settings and stores it on OK.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "dialog_view.h"
#include "manager.h"

namespace yorv::app {

class CategoryDialog : public DialogView {
  Q_OBJECT
  Q_PROPERTY(bool is_new READ is_new WRITE write_is_new NOTIFY is_new_changed)
  Q_PROPERTY(bool is_builtin READ is_builtin WRITE write_is_builtin NOTIFY is_builtin_changed)
  Q_PROPERTY(QString category_name READ category_name WRITE write_category_name NOTIFY category_name_changed)
  Q_PROPERTY(QString file_types READ file_types WRITE write_file_types NOTIFY file_types_changed)
  Q_PROPERTY(QString site_list READ site_list WRITE write_site_list NOTIFY site_list_changed)
  Q_PROPERTY(QString save_folder READ save_folder WRITE write_save_folder NOTIFY save_folder_changed)
  Q_PROPERTY(QString error_text READ error_text WRITE write_error_text NOTIFY error_text_changed)
  YORV_DIALOG_VIEW_PROPERTY(bool, is_new) = false;
  YORV_DIALOG_VIEW_PROPERTY(bool, is_builtin) = false;
  YORV_DIALOG_VIEW_PROPERTY(QString, category_name);
  YORV_DIALOG_VIEW_PROPERTY(QString, file_types);
  YORV_DIALOG_VIEW_PROPERTY(QString, site_list);
  YORV_DIALOG_VIEW_PROPERTY(QString, save_folder);
  YORV_DIALOG_VIEW_PROPERTY(QString, error_text);

public:
  using DialogView::DialogView;

signals:
  void is_new_changed();
  void is_builtin_changed();
  void category_name_changed();
  void file_types_changed();
  void site_list_changed();
  void save_folder_changed();
  void error_text_changed();
  void browse_clicked();
  void ok_clicked();
  void cancel_clicked();
};

// The extensions of a typed list: cut at white space, "," and ";"; leading "*." and "." go, lower case;
// empty pieces and pieces that begin with "(" are dropped.
std::vector<std::string> category_extensions(const QString &text);
// The sites of a typed list: cut at white space, lower case.
std::vector<std::string> category_sites(const QString &text);

struct CategoryPorts {
  // The system's folder picker; empty when cancelled.
  std::function<std::optional<std::string>()> choose_folder;
  // The categories were stored and the downloads sorted into them again: the main window shows it.
  std::function<void()> refresh;
};

class CategoryController {
public:
  CategoryController(CategoryDialog &view, engine::EngineHandle engine, CategoryPorts ports);
  // An empty name opens the dialog for a new category; a name that no category has shows nothing.
  void open(const std::string &name);
  // The error line, again in the language now in use.
  void retranslate();

private:
  void ok();
  // The error line from its text's maker (none: empty), kept so that a change of language writes it again.
  void show_error(std::function<std::string()> text);

  CategoryDialog &view_;
  engine::EngineHandle engine_;
  CategoryPorts ports_;
  // The category being edited; empty for a new one.
  std::optional<std::string> editing_;
  std::function<std::string()> error_;
};

} // namespace yorv::app
