#pragma once
// The batch download dialog of the running program: made in the main window's QML engine the first time it
// is opened, living until the program ends. Fills its opener.

#include <memory>

#include <QQuickWindow>

#include "batch_dialog.h"
#include "dialog_openers.h"
#include "dialog_window.h"

class QQmlEngine;

namespace yorv::app {

class BatchWindows {
public:
  BatchWindows(QQmlEngine &qml, QWindow *main_window, engine::EngineHandle engine, BatchPorts ports);
  ~BatchWindows();

  // Puts the batch opener into the openers' record.
  void fill(DialogOpeners &openers);

  BatchDownloadDialog &view() { return view_; }
  BatchController &controller() { return *controller_; }
  // The window, made now when it was not yet.
  QQuickWindow *window() { return window_->window(); }

private:
  BatchDownloadDialog view_;
  std::unique_ptr<BatchController> controller_;
  std::unique_ptr<DialogWindow> window_;
};

} // namespace yorv::app
