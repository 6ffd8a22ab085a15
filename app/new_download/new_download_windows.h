#pragma once
// The four windows of the new-download flow as the program runs them: their view objects, their markup
// loaded (hidden) into the main window's QML engine, and the flow with the desktop's ports.

#include <memory>
#include <string>

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include "dialog_openers.h"
#include "new_download_flow.h"
#include "new_download_views.h"

class QQmlEngine;

namespace yorv::app {

// The file manager's window with the file selected (org.freedesktop.FileManager1 over the session bus);
// false when no file manager answered.
bool show_file_in_file_manager(const std::string &path);

// Whether a drop-down or menu (a Qt Quick popup) is open in one of the program's shown windows.
bool popup_open_in_program_windows();

class NewDownloadWindows : public QObject {
public:
  // Loads the four windows; fails with the markup's errors. `openers` are the main window's, read when
  // used (other parts of the program fill them in later); `refresh` rebuilds the main window's list.
  static engine::Result<std::unique_ptr<NewDownloadWindows>>
  create(engine::EngineHandle engine, QQmlEngine &qml, DialogOpeners &openers, std::function<void()> refresh);
  ~NewDownloadWindows() override;

  NewDownloadFlow &flow() { return *flow_; }
  NewDownloadDialog &dialog() { return dialog_; }
  AlreadyDownloadedDialog &already_downloaded() { return already_; }
  DuplicateLinkDialog &duplicate_link() { return duplicate_; }
  RefreshAddressDialog &refresh_address() { return refresh_; }
  QQuickWindow *dialog_window() const { return windows_[0].data(); }

private:
  NewDownloadWindows() = default;

  NewDownloadDialog dialog_;
  AlreadyDownloadedDialog already_;
  DuplicateLinkDialog duplicate_;
  RefreshAddressDialog refresh_;
  QPointer<QQuickWindow> windows_[4];
  std::unique_ptr<NewDownloadFlow> flow_;
};

} // namespace yorv::app
