#pragma once
// The Options window of the running program: made once, hidden, at start-up in the main window's QML
// engine, living until the program ends. Fills its opener.

#include <memory>

#include <QPointer>
#include <QQuickWindow>

#include "dialog_openers.h"
#include "options_controller.h"
#include "options_dialog.h"

class QQmlEngine;

namespace yorv::app {

class OptionsWindows {
public:
  OptionsWindows(QQmlEngine &qml, QWindow *main_window, engine::EngineHandle engine, OptionsPorts ports);
  ~OptionsWindows();

  // Puts the Options opener into the openers' record.
  void fill(DialogOpeners &openers);

  OptionsDialog &view() { return view_; }
  OptionsController &controller() { return *controller_; }
  QQuickWindow *window() const { return window_.data(); }

private:
  OptionsDialog view_;
  std::unique_ptr<OptionsController> controller_;
  QPointer<QQuickWindow> window_;
};

} // namespace yorv::app
