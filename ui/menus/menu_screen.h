#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QWindow>
#include <qqmlintegration.h>

namespace yorv::ui {

// Where a popup menu may show: the free area (without panels and docks) of the screen that holds
// a point, in screen coordinates; and the window that has the keyboard, which a menu follows.
class MenuScreen : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QWindow *focus_window READ focus_window NOTIFY focus_window_changed)

public:
  explicit MenuScreen(QObject *parent = nullptr);
  Q_INVOKABLE QRectF free_area(QPointF at) const;
  QWindow *focus_window() const;

signals:
  void focus_window_changed();
};

} // namespace yorv::ui
