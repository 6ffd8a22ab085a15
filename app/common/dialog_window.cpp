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

QRect fit_within(const QRect &frame, const QRect &area, const QSize &smallest) {
  QRect r = frame;
  r.setWidth(std::max(smallest.width(), std::min(r.width(), area.width())));
  r.setHeight(std::max(smallest.height(), std::min(r.height(), area.height())));
  r.moveLeft(std::max(area.left(), std::min(r.left(), area.right() + 1 - r.width())));
  r.moveTop(std::max(area.top(), std::min(r.top(), area.bottom() + 1 - r.height())));
  return r;
}

void keep_within_screen(QWindow *window, const QMargins &frame) {
  if (!window || !window->screen())
    return;
  const QRect area = window->screen()->availableGeometry();
  if (area.isEmpty())
    return;
  const QMargins margins = window->frameMargins().isNull() ? frame : window->frameMargins();
  const QSize room = area.marginsRemoved(margins).size();
  // A minimum larger than the screen would push the buttons off it: the content clips instead.
  const QSize smallest = window->minimumSize().boundedTo(room);
  if (smallest != window->minimumSize())
    window->setMinimumSize(smallest);
  const QRect now = window->geometry().marginsAdded(margins);
  const QRect fitted = fit_within(now, area, smallest.grownBy(margins));
  if (fitted.size() != now.size())
    window->resize(fitted.marginsRemoved(margins).size());
  // Until the window manager has framed it, it places it; moved before that, it would open there.
  if (window->isVisible() && !window->frameMargins().isNull() && fitted.topLeft() != now.topLeft())
    window->setFramePosition(fitted.topLeft());
}

void fit_to_screen_when_shown(QWindow *window, QWindow *framed_like) {
  QPointer<QWindow> ref(window), like(framed_like);
  const auto fit = [ref, like] {
    if (ref && ref->isVisible())
      keep_within_screen(ref, like ? like->frameMargins() : QMargins());
  };
  // A window whose content grows (a longer text, another language) stays within the screen too.
  QObject::connect(window, &QWindow::widthChanged, window, fit, Qt::QueuedConnection);
  QObject::connect(window, &QWindow::heightChanged, window, fit, Qt::QueuedConnection);
  QObject::connect(window, &QWindow::visibleChanged, window, [ref, like, fit](bool shown) {
    if (!shown || !ref)
      return;
    // The window manager places a window a moment after it is shown, and gives it its frame then.
    for (const int ms : {0, 250, 1000})
      QTimer::singleShot(ms, ref, fit);
  });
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
  // Every window shows the program's icon; the one copy of the application's is shared by all of them,
  // where an icon of its own per dialog kept its pixels once more each.
  if (QGuiApplication::windowIcon().isNull())
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Yorv/Ui/app_icon.png")));
  // Dialogs of the main window: a window manager keeps them above it.
  window->setTransientParent(main_window);
  // Where the window manager puts it (over the main window), but whole within the screen's free area, cut
  // to it where it is larger.
  fit_to_screen_when_shown(window, main_window);
  QPointer<QQuickWindow> ref(window);
  // Shown and hidden only by the controller; a window that cannot be made leaves its view hidden.
  QObject::connect(&view, &DialogView::shown_changed, window, [ref, &view] {
    if (!ref)
      return;
    if (view.shown()) {
      if (!ref->isVisible())
        keep_within_screen(ref, ref->transientParent() ? ref->transientParent()->frameMargins() : QMargins());
      ref->show();
      ref->setWindowStates(ref->windowStates() & ~Qt::WindowMinimized);
    } else {
      ref->hide();
    }
  });
  QObject::connect(&view, &DialogView::raise_requested, window, [ref] {
    // The offscreen platform of the tests has no stacking order.
    if (!ref || !ref->isVisible() || QGuiApplication::platformName() == QLatin1String("offscreen"))
      return;
    // A window minimised from its title bar is still shown, so opening it again comes only here: it
    // comes back from minimised, then to the front with the keyboard.
    ref->setWindowStates(ref->windowStates() & ~Qt::WindowMinimized);
    ref->raise();
    ref->requestActivate();
  });
  // A view whose window is gone can never be shown.
  QObject::connect(window, &QObject::destroyed, &view, [&view] { view.write_shown(false); });
  return window;
}

DialogWindow::DialogWindow(QQmlEngine &qml, QWindow *main_window, const char *file, DialogView &view)
    : qml_(&qml), main_window_(main_window), file_(file), view_(view) {
  view_.before_first_shown([this] { window(); });
}

DialogWindow::~DialogWindow() {
  view_.before_first_shown(nullptr);
  delete window_.data();
}

QQuickWindow *DialogWindow::window() {
  if (!tried_) {
    tried_ = true;
    view_.before_first_shown(nullptr);
    if (qml_)
      window_ = make_dialog_window(*qml_, main_window_, file_, view_);
  }
  return window_.data();
}

std::vector<QPointer<QQuickWindow>> made_windows(const std::vector<std::unique_ptr<DialogWindow>> &dialogs) {
  std::vector<QPointer<QQuickWindow>> made;
  for (const auto &w : dialogs)
    if (QQuickWindow *window = w->window())
      made.emplace_back(window);
  return made;
}

} // namespace yorv::app
