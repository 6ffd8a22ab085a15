#include "dialog_window.h"

#include <algorithm>
#include <cstdio>

#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <QTimer>

#include "ui_setup.h"

namespace yorv::app {

QRect place_over(const QSize &outer, const QRect &over, const QRect &area) {
  QRect r(QPoint(0, 0), outer);
  r.moveCenter(over.center());
  r.moveLeft(std::max(area.left(), std::min(r.left(), area.right() + 1 - r.width())));
  r.moveTop(std::max(area.top(), std::min(r.top(), area.bottom() + 1 - r.height())));
  return r;
}

void place_window_over(QWindow *window, QWindow *main_window) {
  const bool over_main = main_window && main_window->isVisible() && main_window->screen();
  QScreen *screen = over_main ? main_window->screen() : window->screen();
  if (!screen)
    return;
  const QRect area = screen->availableGeometry();
  if (area.isEmpty())
    return;
  // The frame is known once the window was shown; before that the window manager adds it.
  const QMargins frame = window->frameMargins();
  const QSize outer = window->size().grownBy(frame);
  const QRect placed = place_over(outer, over_main ? main_window->frameGeometry() : area, area);
  window->setFramePosition(placed.topLeft());
}

QQuickWindow *make_dialog_window(QQmlEngine &qml, QWindow *main_window, const char *file, DialogView &view) {
  QQmlComponent component(&qml, QUrl(QStringLiteral("qrc:/Yorv/Ui/") + QLatin1String(file)));
  QObject *made =
      ui::create_with_properties(component, {{QStringLiteral("view"), QVariant::fromValue(&view)}});
  auto *window = qobject_cast<QQuickWindow *>(made);
  if (!window) {
    delete made;
    std::fprintf(stderr, "%s could not be loaded: %s\n", file, component.errorString().toStdString().c_str());
    QObject::connect(&view, &DialogView::shown_changed, &view, [&view] {
      if (view.shown())
        view.write_shown(false);
    });
    return nullptr;
  }
  window->setIcon(QIcon(QStringLiteral(":/Yorv/Ui/app_icon.png")));
  // Dialogs of the main window: a window manager keeps them above it.
  window->setTransientParent(main_window);
  QPointer<QQuickWindow> ref(window);
  // Shown and hidden only by the controller; a window that cannot be made leaves its view hidden.
  QPointer<QWindow> main(main_window);
  QObject::connect(&view, &DialogView::shown_changed, window, [ref, main, &view] {
    if (!ref)
      return;
    if (view.shown()) {
      // Over the main window and whole within the screen's free area, whatever the window manager would do.
      const bool placing = !ref->isVisible();
      if (placing)
        place_window_over(ref, main);
      ref->show();
      // Its frame is known once it is shown (from the window manager, a moment later): placed again with
      // it, and once more after a while should the frame still reach past the free area.
      if (placing) {
        place_window_over(ref, main);
        QTimer::singleShot(250, ref, [ref, main] {
          if (!ref || !ref->isVisible() || !ref->screen())
            return;
          const QRect area = ref->screen()->availableGeometry();
          if (!area.isEmpty() && !area.contains(ref->frameGeometry()))
            place_window_over(ref, main);
        });
      }
      ref->setWindowStates(ref->windowStates() & ~Qt::WindowMinimized);
    } else {
      ref->hide();
    }
  });
  QObject::connect(&view, &DialogView::raise_requested, window, [ref] {
    // The offscreen platform of the tests has no stacking order.
    if (ref && ref->isVisible() && QGuiApplication::platformName() != QLatin1String("offscreen")) {
      ref->raise();
      ref->requestActivate();
    }
  });
  // A view whose window is gone can never be shown.
  QObject::connect(window, &QObject::destroyed, &view, [&view] { view.write_shown(false); });
  return window;
}

} // namespace yorv::app
