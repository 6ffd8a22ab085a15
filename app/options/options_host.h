#pragma once
// The Options window of the running program: made in the main window's QML engine the first time it is
// opened, living until the program ends. Fills its opener.

#include <memory>

#include <QQuickWindow>

#include "dialog_openers.h"
#include "dialog_window.h"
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
  // The window, made now when it was not yet.
  QQuickWindow *window() { return window_->window(); }

private:
  OptionsDialog view_;
  std::unique_ptr<OptionsController> controller_;
  std::unique_ptr<DialogWindow> window_;
};

} // namespace yorv::app
