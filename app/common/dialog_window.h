#pragma once
// A dialog's window as the program makes it: its markup loaded once, hidden, over its view object in the
// main window's QML engine, shown, hidden and raised only through the view object.

#include <memory>
#include <vector>

#include <QPointer>
#include <QQuickWindow>

#include "dialog_view.h"

class QQmlEngine;

namespace yorv::app {

// A window frame cut to `area` where it is larger (never below `smallest`), then moved to lie within it (one
// still larger starts at its top left corner).
QRect fit_within(const QRect &frame, const QRect &area, const QSize &smallest = {});

// Makes a window, with its frame, lie within its screen's free area: cut to it, down to its minimum size
// (lowered to the area when even that is larger), then moved inside once it is shown with its frame. `frame`
// stands for the window manager's frame while the window has none yet.
void keep_within_screen(QWindow *window, const QMargins &frame = {});

// Keeps `window` within its screen's free area from each showing on, also when its content makes it grow;
// `framed_like` is a window whose frame it will get (the main window, for a dialog).
void fit_to_screen_when_shown(QWindow *window, QWindow *framed_like = nullptr);

// Makes the window of `file` (a component of the UI module) for `view`, kept above `main_window` by the
// window manager. Null when the markup does not load: the reason goes to standard error and the view can
// never be shown.
QQuickWindow *make_dialog_window(QQmlEngine &qml, QWindow *main_window, const char *file, DialogView &view);

// The window of one dialog, made the first time its view is shown or the window is asked for (not at
// start), then kept until this goes.
class DialogWindow {
public:
  DialogWindow(QQmlEngine &qml, QWindow *main_window, const char *file, DialogView &view);
  ~DialogWindow();
  DialogWindow(const DialogWindow &) = delete;
  DialogWindow &operator=(const DialogWindow &) = delete;

  // The window, made now when it was not yet; null when its markup does not load.
  QQuickWindow *window();

private:
  QPointer<QQmlEngine> qml_;
  QPointer<QWindow> main_window_;
  const char *file_;
  DialogView &view_;
  bool tried_ = false;
  QPointer<QQuickWindow> window_;
};

// The windows of `dialogs` in their order, made now when they were not yet (one that cannot be made is left
// out).
std::vector<QPointer<QQuickWindow>> made_windows(const std::vector<std::unique_ptr<DialogWindow>> &dialogs);

} // namespace yorv::app
