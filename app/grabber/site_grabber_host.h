#pragma once
// The site grabber window of the running program: made in the main window's QML engine the first time it
// is opened, living until the program ends. Fills its openers; its crawls run on the given runtime (or on
// one of its own when none is given).

#include <memory>

#include <QQuickWindow>

#include "dialog_openers.h"
#include "dialog_window.h"
#include "runtime.h"
#include "site_grabber.h"

class QQmlEngine;

namespace yorv::app {

// Crawls as the program runs them: on `runtime`, over the engine's HTTP client.
std::function<engine::SiteCrawlHandle(engine::GrabConfig, engine::CrawlSink)>
site_crawler(engine::RuntimeHandle runtime, engine::EngineHandle engine);

class SiteGrabberWindows {
public:
  SiteGrabberWindows(QQmlEngine &qml, QWindow *main_window, engine::EngineHandle engine,
                     engine::RuntimeHandle runtime, GrabberPorts ports);
  ~SiteGrabberWindows();

  // Puts the site grabber's openers (the main window's and the browser page's links) into the record.
  void fill(DialogOpeners &openers);
  // The step of the 100 ms timer.
  void poll() { controller_->step(); }

  SiteGrabberWindow &view() { return view_; }
  SiteGrabberController &controller() { return *controller_; }
  // The window, made now when it was not yet.
  QQuickWindow *window() { return window_->window(); }

private:
  engine::RuntimeHandle own_runtime_;
  SiteGrabberWindow view_;
  std::unique_ptr<SiteGrabberController> controller_;
  std::unique_ptr<DialogWindow> window_;
};

} // namespace yorv::app
