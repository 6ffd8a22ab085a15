#pragma once
// The main window as the program runs it: the view object, the markup loaded into its own QML
// engine, the controller with the desktop's ports, and the bodies of the UI timers.

#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>

#include "api.h"
#include "batch_dialog_host.h"
#include "main_controller.h"
#include "main_window.h"
#include "manager.h"
#include "new_download_windows.h"
#include "options_host.h"
#include "playlist_dialog_host.h"
#include "progress_windows.h"
#include "properties_host.h"
#include "scheduler_host.h"
#include "site_grabber_host.h"
#include "small_dialogs_host.h"
#include "tray.h"

class QQmlEngine;

namespace yorv::app {

class MainWindowHost : public QObject {
public:
  // Loads the window (hidden); fails with the markup's errors. Site crawls run on `runtime` (when none is
  // given, on one of the site grabber's own).
  static engine::Result<std::unique_ptr<MainWindowHost>> create(engine::EngineHandle engine,
                                                                engine::RuntimeHandle runtime = nullptr);
  ~MainWindowHost() override;

  QQuickWindow *window() const { return window_.data(); }
  MainWindow &view() { return view_; }
  MainController &controller() { return *controller_; }
  DialogOpeners &openers() { return controller_->openers(); }
  SmallDialogs &small_dialogs() { return *small_; }
  PropertiesDialogs &properties_dialogs() { return *properties_; }
  BatchWindows &batch_windows() { return *batch_; }
  PlaylistWindows &playlist_windows() { return *playlist_; }
  SiteGrabberWindows &site_grabber_windows() { return *grabber_; }
  SchedulerWindows &scheduler_windows() { return *scheduler_; }
  OptionsWindows &options_windows() { return *options_; }
  ProgressWindows &progress_windows() { return *progress_; }

  void set_tray(TrayRecord *tray) { tray_ = tray; }
  // Shows, restores and raises the window.
  void raise();
  // The start's later raises: skipped once another of the program's windows is shown (a dialog the
  // user opened, or the one a link on the command line opened), which keeps the keyboard.
  void raise_again_at_start();

  // The new-download flow's windows.
  NewDownloadWindows *new_download() const { return new_download_.get(); }
  // At exit: the new-download dialog's provisional download is removed.
  void discard_probe_download();

  // The 100 ms poll: the open progress windows, the site grabber's crawl, the tray's check mark and its
  // commands.
  void poll_tray(TrayChannel &commands);

private:
  explicit MainWindowHost(engine::EngineHandle engine);
  MainPorts make_ports();

  engine::EngineHandle engine_;
  MainWindow view_;
  DialogOpeners openers_;
  std::unique_ptr<QQmlEngine> qml_;
  QPointer<QQuickWindow> window_;
  std::unique_ptr<MainController> controller_;
  std::unique_ptr<NewDownloadWindows> new_download_;
  std::unique_ptr<SmallDialogs> small_;
  std::unique_ptr<PropertiesDialogs> properties_;
  std::unique_ptr<BatchWindows> batch_;
  std::unique_ptr<PlaylistWindows> playlist_;
  std::unique_ptr<SiteGrabberWindows> grabber_;
  std::unique_ptr<SchedulerWindows> scheduler_;
  std::unique_ptr<OptionsWindows> options_;
  std::unique_ptr<ProgressWindows> progress_;
  TrayRecord *tray_ = nullptr;
};

} // namespace yorv::app
