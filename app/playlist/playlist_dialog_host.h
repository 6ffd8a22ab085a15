#pragma once
// The playlist dialog of the running program: made in the main window's QML engine the first time it is
// opened, living until the program ends. Fills its opener.

#include <memory>

#include <QQuickWindow>

#include "dialog_openers.h"
#include "dialog_window.h"
#include "playlist_dialog.h"

class QQmlEngine;

namespace yorv::app {

// The listing as the program runs it: the video tool found as a video page's read finds it, each run
// stopped after `time_limit`.
std::function<engine::Result<engine::PlaylistListing>(const std::string &)>
playlist_lister(std::chrono::milliseconds time_limit);

class PlaylistWindows {
public:
  PlaylistWindows(QQmlEngine &qml, QWindow *main_window, engine::EngineHandle engine, PlaylistPorts ports);
  ~PlaylistWindows();

  // Puts the playlist opener into the openers' record.
  void fill(DialogOpeners &openers);

  PlaylistDialog &view() { return view_; }
  PlaylistController &controller() { return *controller_; }
  // The window, made now when it was not yet.
  QQuickWindow *window() { return window_->window(); }

private:
  PlaylistDialog view_;
  std::unique_ptr<PlaylistController> controller_;
  std::unique_ptr<DialogWindow> window_;
};

} // namespace yorv::app
