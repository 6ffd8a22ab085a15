/*
 * Joins one view with its controller and window, built in that order, and hands out an opener that
 * captures this object, so nobody may call it once this object is gone.
 */
#include "options_host.h"

#include "dialog_window.h"

namespace yorv::app {

OptionsWindows::OptionsWindows(QQmlEngine &qml, QWindow *main_window, engine::EngineHandle engine,
                               OptionsPorts ports) {
  controller_ = std::make_unique<OptionsController>(view_, std::move(engine), std::move(ports));
  window_ = std::make_unique<DialogWindow>(qml, main_window, "OptionsWindow.qml", view_);
}

OptionsWindows::~OptionsWindows() = default;

void OptionsWindows::fill(DialogOpeners &openers) {
  openers.options = [this](int page) { controller_->open(page); };
}

} // namespace yorv::app
