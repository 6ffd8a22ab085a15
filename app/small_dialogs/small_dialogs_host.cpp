/*
 * Builds the five small dialogs and joins them to the desktop, the engine and the main window. The
 * constructor first completes one set of ports, then makes the controllers with it, and last a
 * window for each view. After that, openers called by the main window go to a controller, which
 * works on its view.
 */
#include "small_dialogs_host.h"

#include <cstdio>
#include <ctime>

#include <QGuiApplication>
#include <QIcon>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTimer>

#include "after_done_table.h"
#include "dialog_window.h"
#include "manager.h"
#include "opener.h"
#include "power.h"
#include "ui_setup.h"

namespace yorv::app {

namespace eng = yorv::engine;

SmallDialogs::SmallDialogs(QQmlEngine &qml, QWindow *main_window, eng::EngineHandle engine,
                           SmallDialogPorts desktop, std::function<void(const std::string &)> show_message)
    : engine_(std::move(engine)),
      about_view_(QString::fromLatin1(about_channel_address), QString::fromLatin1(about_social_address)) {
  // These five ports are the caller's; the other five are built here, so values set for them in
  // `desktop` are ignored.
  ports_.open_path = std::move(desktop.open_path);
  ports_.open_with = std::move(desktop.open_with);
  ports_.open_download_folder = std::move(desktop.open_download_folder);
  ports_.set_clipboard = std::move(desktop.set_clipboard);
  ports_.launch = [](const std::string &program, const std::vector<std::string> &args) {
    return launch_detached(program, args);
  };
  ports_.run_later = std::move(desktop.run_later);
  // The override is looked up at each call, so replace_power_action still takes effect after the
  // controllers have received their copies of the ports.
  ports_.power_action = [this](eng::AfterDoneAction action, bool force) {
    if (power_override_)
      power_override_(action, force);
    else
      eng::power_action(action, force);
  };
  ports_.save_list = [engine = engine_] { eng::save_on_exit(*engine); };
  ports_.now_seconds = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  ports_.report = [show = std::move(show_message)](const std::string &text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    if (show)
      show(text);
  };

  // The controllers take the ports by value, so `ports_` must be complete by now; a port assigned
  // later would not reach them.
  complete_ = std::make_unique<DownloadCompleteController>(complete_view_, engine_, ports_);
  countdown_ = std::make_unique<CountdownController>(countdown_view_, engine_, ports_);
  browsers_ = std::make_unique<BrowserExtensionController>(browser_view_, ports_);
  tips_ = std::make_unique<TipController>(tip_view_, engine_, ports_);
  about_ = std::make_unique<AboutController>(about_view_, ports_);

  for (auto [file, view] :
       {std::pair<const char *, DialogView *>{"DownloadCompleteDialog.qml", &complete_view_},
        {"ShutdownCountdownDialog.qml", &countdown_view_},
        {"BrowserExtensionDialog.qml", &browser_view_},
        {"TipOfTheDayDialog.qml", &tip_view_},
        {"AboutDialog.qml", &about_view_}})
    windows_.push_back(std::make_unique<DialogWindow>(qml, main_window, file, *view));
}

// Members go in reverse order of declaration: the windows first, then the controllers, then the
// views that both refer to.
SmallDialogs::~SmallDialogs() = default;

void SmallDialogs::raise_shown() {
  // Hidden views are skipped. With several on screen the requests go out in this order, About
  // last.
  for (DialogView *view : std::initializer_list<DialogView *>{&complete_view_, &countdown_view_,
                                                              &browser_view_, &tip_view_, &about_view_})
    if (view->shown())
      view->request_raise();
}

void SmallDialogs::replace_power_action(std::function<void(eng::AfterDoneAction, bool)> action) {
  power_override_ = std::move(action);
}

bool SmallDialogs::prompt_extension_setup() {
  return prompt_extension_setup_once(engine_, *browsers_, browser_view_, ports_);
}

void SmallDialogs::retranslate() {
  countdown_->write_action_text();
  browsers_->retranslate();
  tips_->write_tip();
}

// The openers capture `this`, so they must not be called once this object is gone. The tip is
// opened with false, the menu's way, which leaves the stored tip number alone.
void SmallDialogs::fill(DialogOpeners &openers) {
  openers.download_complete = [this](std::uint64_t id) { complete_->show(id); };
  openers.countdown = [this](std::uint8_t action) { return countdown_->start(action); };
  openers.browser_extension = [this] { browsers_->open(); };
  openers.tip_of_the_day = [this] { tips_->show(false); };
  openers.about = [this] { about_->open(); };
}

} // namespace yorv::app
