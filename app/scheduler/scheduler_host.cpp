/*
 * Builds the scheduler's controller and window around one shared view object, then hands the
 * program callbacks that forward to the controller.
 */
#include "scheduler_host.h"

#include "dialog_window.h"

namespace yorv::app {

SchedulerWindows::SchedulerWindows(QQmlEngine &qml, QWindow *main_window, engine::EngineHandle engine,
                                   SchedulerPorts ports) {
  // The controller keeps a reference to view_, so view_ is declared first and destroyed last.
  controller_ = std::make_unique<SchedulerController>(view_, std::move(engine), std::move(ports));
  window_ = std::make_unique<DialogWindow>(qml, main_window, "SchedulerWindow.qml", view_);
}

SchedulerWindows::~SchedulerWindows() = default;

void SchedulerWindows::fill(DialogOpeners &openers) {
  // The callbacks capture this, so they must not be called after this object is destroyed.
  openers.scheduler = [this](std::optional<std::uint64_t> queue) { controller_->open(queue); };
  openers.queue_new = [this] { controller_->new_queue(); };
  openers.queue_delete = [this](std::uint64_t queue) { controller_->delete_queue(queue); };
  openers.scheduler_reload = [this] { controller_->reload(); };
}

} // namespace yorv::app
