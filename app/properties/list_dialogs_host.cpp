/*
 * Builds a controller and a QML window for each of the two list dialogs and hands out the lambdas
 * that open them.
 */
#include "list_dialogs_host.h"

#include "dialog_window.h"

namespace yorv::app {

ListDialogs::ListDialogs(QQmlEngine &qml, QWindow *main_window, engine::EngineHandle engine,
                         ListPorts ports) {
  columns_ = std::make_unique<ColumnsController>(columns_view_, engine, ports);
  find_ = std::make_unique<FindController>(find_view_, std::move(engine), std::move(ports));
  for (auto [file, view] : {std::pair<const char *, DialogView *>{"ColumnsDialog.qml", &columns_view_},
                            std::pair<const char *, DialogView *>{"FindDialog.qml", &find_view_}})
    if (QQuickWindow *window = make_dialog_window(qml, main_window, file, *view))
      windows_.emplace_back(window);
}

ListDialogs::~ListDialogs() {
  // A QPointer turns null when its window is destroyed elsewhere, and deleting null does nothing,
  // so no window is deleted twice.
  for (auto &w : windows_)
    delete w.data();
}

void ListDialogs::fill(DialogOpeners &openers) {
  // The openers hold `this` and must not be called after this object is gone.
  openers.columns = [this] { columns_->open(); };
  openers.find = [this] { find_->open(); };
  openers.find_next = [this] { find_->find_next(); };
}

} // namespace yorv::app
