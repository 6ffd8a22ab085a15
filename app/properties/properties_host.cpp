/*
 * Joins four dialogs to their controllers and windows and routes the program's openers to them.
 * The views are members declared before the controllers and windows that refer to them, so they
 * are built first and destroyed last; keep that order when adding a dialog.
 */
#include "properties_host.h"

#include "dialog_window.h"

namespace yorv::app {

PropertiesDialogs::PropertiesDialogs(QQmlEngine &qml, QWindow *main_window, engine::EngineHandle engine,
                                     ListPorts list_ports, CategoryPorts category_ports,
                                     FilePropertiesPorts file_ports) {
  columns_ = std::make_unique<ColumnsController>(columns_view_, engine, list_ports);
  // The list ports are copied for the first controller and moved into this one, their last user.
  // The engine handle is likewise moved only into the last controller made.
  find_ = std::make_unique<FindController>(find_view_, engine, std::move(list_ports));
  category_ = std::make_unique<CategoryController>(category_view_, engine, std::move(category_ports));
  file_properties_ = std::make_unique<FilePropertiesController>(file_properties_view_, std::move(engine),
                                                                std::move(file_ports));
  for (auto [file, view] :
       {std::pair<const char *, DialogView *>{"ColumnsDialog.qml", &columns_view_},
        std::pair<const char *, DialogView *>{"FindDialog.qml", &find_view_},
        std::pair<const char *, DialogView *>{"CategoryDialog.qml", &category_view_},
        std::pair<const char *, DialogView *>{"FilePropertiesDialog.qml", &file_properties_view_}})
    windows_.push_back(std::make_unique<DialogWindow>(qml, main_window, file, *view));
}

PropertiesDialogs::~PropertiesDialogs() = default;

// The Columns controller keeps no text of its own, so it has nothing to write again.
void PropertiesDialogs::retranslate() {
  find_->retranslate();
  category_->retranslate();
  file_properties_->retranslate();
}

void PropertiesDialogs::fill(DialogOpeners &openers) {
  // The lambdas hold `this`, so the record must not be used after this object is gone.
  openers.columns = [this] { columns_->open(); };
  openers.find = [this] { find_->open(); };
  openers.find_next = [this] { find_->find_next(); };
  openers.category = [this](const std::string &name) { category_->open(name); };
  openers.file_properties = [this](std::uint64_t id) { file_properties_->open(id); };
  openers.file_properties_reload = [this] { file_properties_->reload(); };
}

} // namespace yorv::app
