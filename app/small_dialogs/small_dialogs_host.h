#pragma once
// The five small windows of the running program: each made the first time it is opened and living until
// the program ends; their controllers show and hide them. Fills the main window's openers.

#include <memory>

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include "dialog_openers.h"
#include "dialog_window.h"
#include "small_dialogs.h"

class QQmlEngine;

namespace yorv::app {

class SmallDialogs {
public:
  // Builds the windows in the main window's QML engine. `desktop` gives the opener, "Open with", the
  // download folder, the clipboard and the delayed call that the main window uses; `show_message` its
  // message box.
  SmallDialogs(QQmlEngine &qml, QWindow *main_window, engine::EngineHandle engine, SmallDialogPorts desktop,
               std::function<void(const std::string &)> show_message);
  ~SmallDialogs();

  // Puts the dialogs' openers into the main window's table.
  void fill(DialogOpeners &openers);
  // The 1 s timer's body.
  void countdown_tick() { countdown_->tick(); }
  // Brings the windows on screen to the front again (after the main window was raised over them).
  void raise_shown();
  // Replaces the system's power action (tests record it instead).
  void replace_power_action(std::function<void(engine::AfterDoneAction, bool)> action);
  // The set-up prompt of the first start; true when it was shown.
  bool prompt_extension_setup();
  void show_tip_at_startup() { tips_->show(true); }
  // The texts the controllers wrote (the countdown's action, the browser set-up's status, the tip), again in
  // the language now in use.
  void retranslate();

  DownloadCompleteView &complete_view() { return complete_view_; }
  CountdownView &countdown_view() { return countdown_view_; }
  BrowserExtensionView &browser_view() { return browser_view_; }
  TipView &tip_view() { return tip_view_; }
  AboutView &about_view() { return about_view_; }
  // The windows in the order complete, countdown, browser extension, tip, About, made now when they were not
  // yet (a window that could not be made is left out).
  std::vector<QPointer<QQuickWindow>> windows() { return made_windows(windows_); }

private:
  engine::EngineHandle engine_;
  std::function<void(engine::AfterDoneAction, bool)> power_override_;
  SmallDialogPorts ports_;
  DownloadCompleteView complete_view_;
  CountdownView countdown_view_;
  BrowserExtensionView browser_view_;
  TipView tip_view_;
  AboutView about_view_;
  std::unique_ptr<DownloadCompleteController> complete_;
  std::unique_ptr<CountdownController> countdown_;
  std::unique_ptr<BrowserExtensionController> browsers_;
  std::unique_ptr<TipController> tips_;
  std::unique_ptr<AboutController> about_;
  std::vector<std::unique_ptr<DialogWindow>> windows_;
};

} // namespace yorv::app
