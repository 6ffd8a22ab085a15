/*
 * Ties the batch dialog's view, its controller and its window together, and gives other windows a
 * function that opens the dialog.
 */
#include "batch_dialog_host.h"

#include "dialog_window.h"

namespace yorv::app {

BatchWindows::BatchWindows(QQmlEngine &qml, QWindow *main_window, engine::EngineHandle engine,
                           BatchPorts ports) {
  controller_ = std::make_unique<BatchController>(view_, std::move(engine), std::move(ports));
  window_ = std::make_unique<DialogWindow>(qml, main_window, "BatchDownloadDialog.qml", view_);
}

BatchWindows::~BatchWindows() = default;

void BatchWindows::fill(DialogOpeners &openers) {
  // The stored function captures this object, so it must not be called after the object is gone.
  openers.batch = [this](const std::string &text) { controller_->open(text); };
}

} // namespace yorv::app
