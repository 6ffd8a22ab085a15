/*
 * Reads screen and focus state from Qt on each call and caches nothing.
 */
#include "menu_screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace yorv::ui {

MenuScreen::MenuScreen(QObject *parent) : QObject(parent) {
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &MenuScreen::focus_window_changed);
}

QWindow *MenuScreen::focus_window() const {
  return QGuiApplication::focusWindow();
}

QRectF MenuScreen::free_area(QPointF at) const {
  QScreen *screen = QGuiApplication::screenAt(at.toPoint());
  // A point outside every screen uses the primary one; with no screen at all the area is empty.
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  return screen ? QRectF(screen->availableGeometry()) : QRectF();
}

} // namespace yorv::ui
