#pragma once
// A dialog's window as the program makes it: its markup loaded once, hidden, over its view object in the
// main window's QML engine, shown, hidden and raised only through the view object.

#include <QQuickWindow>

#include "dialog_view.h"

class QQmlEngine;

namespace yorv::app {

// A window frame moved to lie whole within `area` (one larger than the area starts at its top left corner).
QRect fit_within(const QRect &frame, const QRect &area);

// Moves a shown window, with its frame, inside its screen's free area; its size stays.
void keep_within_screen(QWindow *window);

// Makes the window of `file` (a component of the UI module) for `view`, kept above `main_window` by the
// window manager. Null when the markup does not load: the reason goes to standard error and the view can
// never be shown.
QQuickWindow *make_dialog_window(QQmlEngine &qml, QWindow *main_window, const char *file, DialogView &view);

} // namespace yorv::app
