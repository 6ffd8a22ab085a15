#pragma once
// The Columns and Find dialogs of the running program: each made once, hidden, at start-up in the main
// window's QML engine, living until the program ends. Fills their openers.

#include <memory>
#include <vector>

#include <QPointer>
#include <QQuickWindow>

#include "dialog_openers.h"
#include "list_dialogs.h"

class QQmlEngine;

namespace yorv::app {

class ListDialogs {
public:
  ListDialogs(QQmlEngine &qml, QWindow *main_window, engine::EngineHandle engine, ListPorts ports);
  ~ListDialogs();

  // Puts the dialogs' openers into the openers' record: Columns, Find and Find next.
  void fill(DialogOpeners &openers);

  ColumnsDialog &columns_view() { return columns_view_; }
  FindDialog &find_view() { return find_view_; }
  const std::vector<QPointer<QQuickWindow>> &windows() const { return windows_; }

private:
  ColumnsDialog columns_view_;
  FindDialog find_view_;
  std::unique_ptr<ColumnsController> columns_;
  std::unique_ptr<FindController> find_;
  std::vector<QPointer<QQuickWindow>> windows_;
};

} // namespace yorv::app
