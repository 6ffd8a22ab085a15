#pragma once
// The scheduler window of the running program: made once, hidden, at start-up in the main window's QML
// engine, living until the program ends. Fills its openers and the housekeeping tick's reload.

#include <memory>

#include <QPointer>
#include <QQuickWindow>

#include "dialog_openers.h"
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
  QQuickWindow *window() const { return window_.data(); }

private:
  SchedulerWindow view_;
  std::unique_ptr<SchedulerController> controller_;
  QPointer<QQuickWindow> window_;
};

} // namespace yorv::app
