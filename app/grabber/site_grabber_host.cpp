/*
 * Wires the site grabber together: one view object is shared by a controller, which acts on it,
 * and a dialog window, which shows it. Missing ports or a missing runtime are filled in before the
 * controller is built. Teardown runs the other way, and only a runtime made here is shut down
 * here.
 */
#include "site_grabber_host.h"

#include "dialog_window.h"

namespace yorv::app {

namespace eng = yorv::engine;

std::function<eng::SiteCrawlHandle(eng::GrabConfig, eng::CrawlSink)> site_crawler(eng::RuntimeHandle runtime,
                                                                                  eng::EngineHandle engine) {
  return [runtime = std::move(runtime), engine = std::move(engine)](eng::GrabConfig config,
                                                                    eng::CrawlSink sink) {
    return eng::SiteCrawl::start(*runtime, eng::engine_http_client(*engine), std::move(config),
                                 std::move(sink));
  };
}

SiteGrabberWindows::SiteGrabberWindows(QQmlEngine &qml, QWindow *main_window, eng::EngineHandle engine,
                                       eng::RuntimeHandle runtime, GrabberPorts ports) {
  if (!runtime)
    runtime = own_runtime_ = std::make_shared<eng::Runtime>();
  if (!ports.start_crawl)
    ports.start_crawl = site_crawler(runtime, engine);
  // `engine` is moved only now, because the crawl starter above needed its own copy.
  controller_ = std::make_unique<SiteGrabberController>(view_, std::move(engine), std::move(ports));
  window_ = std::make_unique<DialogWindow>(qml, main_window, "SiteGrabberWindow.qml", view_);
}

SiteGrabberWindows::~SiteGrabberWindows() {
  controller_.reset();
  window_.reset();
  if (own_runtime_)
    own_runtime_->shutdown();
}

void SiteGrabberWindows::fill(DialogOpeners &openers) {
  // The openers capture `this`, so they must not be called once this object is gone.
  openers.site_grabber = [this] { controller_->open(); };
  openers.site_grabber_links = [this](const LinksRequest &request) { controller_->show_links(request); };
}

} // namespace yorv::app
