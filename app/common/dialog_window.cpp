#include "dialog_window.h"

#include <cstdio>

#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>

#include "ui_setup.h"

namespace yorv::app {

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
  // Every window shows the program's icon; the one copy of the application's is shared by all of them,
  // where an icon of its own per dialog kept its pixels once more each.
  if (QGuiApplication::windowIcon().isNull())
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Yorv/Ui/app_icon.png")));
  // Dialogs of the main window: a window manager keeps them above it.
  window->setTransientParent(main_window);
  QPointer<QQuickWindow> ref(window);
  // Shown and hidden only by the controller; a window that cannot be made leaves its view hidden.
  QObject::connect(&view, &DialogView::shown_changed, window, [ref, &view] {
    if (!ref)
      return;
    if (view.shown()) {
      ref->show();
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
