#pragma once
// A dialog's window as the program makes it: its markup loaded once, hidden, over its view object in the
// main window's QML engine, shown, hidden and raised only through the view object.

#include <QQuickWindow>

#include "dialog_view.h"

class QQmlEngine;

namespace yorv::app {

// A window of outer size `outer` centred over `over`, moved to lie whole within `area` (one larger than
// the area starts at its top left corner).
QRect place_over(const QSize &outer, const QRect &over, const QRect &area);

// Places `window` so, over the shown main window (or in the middle of its screen's free area).
void place_window_over(QWindow *window, QWindow *main_window);

// Makes the window of `file` (a component of the UI module) for `view`, kept above `main_window` by the
// window manager. Null when the markup does not load: the reason goes to standard error and the view can
// never be shown.
QQuickWindow *make_dialog_window(QQmlEngine &qml, QWindow *main_window, const char *file, DialogView &view);

} // namespace yorv::app
