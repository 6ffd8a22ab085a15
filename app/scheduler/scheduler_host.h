#pragma once
// The scheduler window of the running program: made in the main window's QML engine the first time it is
// opened, living until the program ends. Fills its openers and the housekeeping tick's reload.

#include <memory>

#include <QQuickWindow>

#include "dialog_openers.h"
#include "dialog_window.h"
#include "scheduler_controller.h"

class QQmlEngine;

namespace yorv::app {

class SchedulerWindows {
public:
  SchedulerWindows(QQmlEngine &qml, QWindow *main_window, engine::EngineHandle engine, SchedulerPorts ports);
  ~SchedulerWindows();

  // Puts the scheduler, new-queue and delete-queue openers and the reload into the openers' record.
  void fill(DialogOpeners &openers);

  SchedulerWindow &view() { return view_; }
  SchedulerController &controller() { return *controller_; }
  // The window, made now when it was not yet.
  QQuickWindow *window() { return window_->window(); }

private:
  SchedulerWindow view_;
  std::unique_ptr<SchedulerController> controller_;
  std::unique_ptr<DialogWindow> window_;
};

} // namespace yorv::app
