#include "batch_dialog_host.h"

#include "dialog_window.h"

namespace yorv::app {

BatchWindows::BatchWindows(QQmlEngine &qml, QWindow *main_window, engine::EngineHandle engine,
                           BatchPorts ports) {
  controller_ = std::make_unique<BatchController>(view_, std::move(engine), std::move(ports));
  window_ = make_dialog_window(qml, main_window, "BatchDownloadDialog.qml", view_);
}

BatchWindows::~BatchWindows() {
  delete window_.data();
}

void BatchWindows::fill(DialogOpeners &openers) {
  openers.batch = [this](const std::string &text) { controller_->open(text); };
}

} // namespace yorv::app
