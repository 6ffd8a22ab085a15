#pragma once
// The batch download dialog of the running program: made once, hidden, at start-up in the main window's
// QML engine, living until the program ends. Fills its opener.

#include <memory>

#include <QPointer>
#include <QQuickWindow>

#include "batch_dialog.h"
#include "dialog_openers.h"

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
  QQuickWindow *window() const { return window_.data(); }

private:
  BatchDownloadDialog view_;
  std::unique_ptr<BatchController> controller_;
  QPointer<QQuickWindow> window_;
};

} // namespace yorv::app
