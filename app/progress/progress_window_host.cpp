/*
 * Builds the real windows behind the progress windows and connects them to the desktop.
 * make_program_progress_windows gathers the ports and gives them to ProgressWindows; its window
 * port loads the QML markup over a view object and wraps the resulting window in a handle. The QML
 * engine and the windows are watched through guarded pointers, because either can be gone before
 * the code that uses them.
 */
#include "progress_window_host.h"

#include <algorithm>
#include <cstdio>

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include "message_boxes.h"
#include "ui_setup.h"

namespace yorv::app {

namespace {

// Moves a window (with its frame) inside its screen's work area; its size stays.
void keep_on_screen(QWindow *window) {
  // A hidden window is left alone, so callers have to show it first.
  if (!window || !window->screen() || !window->isVisible())
    return;
  const QRect area = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  if (area.isEmpty() || area.contains(frame))
    return;
  QPoint to = frame.topLeft();
  // QRect::right() is the last pixel inside, hence the + 1: with an area 1920 wide from 0 and a
  // frame of 500 at 1600, x becomes 1420. The outer max wins when the frame is wider than the
  // area, so the left edge stays visible.
  to.setX(std::max(area.left(), std::min(to.x(), area.right() + 1 - frame.width())));
  to.setY(std::max(area.top(), std::min(to.y(), area.bottom() + 1 - frame.height())));
  window->setFramePosition(to);
}

// Owns the window, yet tolerates its being destroyed elsewhere: the guarded pointer turns null and
// the calls do nothing.
class QmlProgressWindow : public ProgressWindowHandle {
public:
  explicit QmlProgressWindow(QQuickWindow *window) : window_(window) {
    // The window grows with its details: it stays on the screen then too.
    QObject::connect(window, &QWindow::heightChanged, window, [window] { keep_on_screen(window); });
  }
  ~QmlProgressWindow() override {
    if (window_)
      delete window_.data();
  }
  void show() override {
    if (!window_)
      return;
    window_->show();
    keep_on_screen(window_);
    // Clears just the minimized flag, so a maximized window stays maximized when it is brought
    // back.
    window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
    window_->raise();
    window_->requestActivate();
  }
  void hide() override {
    if (window_)
      window_->hide();
  }
  void minimize() override {
    if (window_)
      window_->showMinimized();
  }
  void raise() override {
    // The offscreen platform of the tests has no stacking order.
    if (window_ && window_->isVisible() && !(window_->windowStates() & Qt::WindowMinimized) &&
        QGuiApplication::platformName() != QLatin1String("offscreen"))
      window_->raise();
  }

private:
  QPointer<QQuickWindow> window_;
};

} // namespace

std::function<std::unique_ptr<ProgressWindowHandle>(ProgressWindow &)>
qml_progress_window_maker(QQmlEngine *engine) {
  QPointer<QQmlEngine> qml(engine);
  // A std::function must be copyable, which a captured unique_ptr would prevent; the shared
  // pointer also lets all copies use one compiled component.
  auto component = std::make_shared<std::unique_ptr<QQmlComponent>>();
  return [qml, component](ProgressWindow &view) -> std::unique_ptr<ProgressWindowHandle> {
    if (!qml)
      return nullptr;
    if (!*component)
      *component = std::make_unique<QQmlComponent>(qml.data(),
                                                   QUrl(QStringLiteral("qrc:/Yorv/Ui/ProgressWindow.qml")));
    // The window gets a bare pointer to the view, so the view has to outlive it.
    QObject *made =
        ui::create_with_properties(**component, {{QStringLiteral("view"), QVariant::fromValue(&view)}});
    auto *window = qobject_cast<QQuickWindow *>(made);
    if (!window) {
      // The object may exist without being a window, or be null; deleting covers both.
      delete made;
      std::fprintf(stderr, "the progress window could not be loaded: %s\n",
                   (*component)->errorString().toStdString().c_str());
      return nullptr;
    }
    return std::make_unique<QmlProgressWindow>(window);
  };
}

std::unique_ptr<ProgressWindows>
make_program_progress_windows(const engine::EngineHandle &engine, QQmlEngine *qml,
                              std::function<void(const engine::DownloadView &)> open_download_folder,
                              std::function<void()> refresh_main_window, QObject *parent) {
  ProgressPorts ports;
  ports.make_window = qml_progress_window_maker(qml);
  ports.set_clipboard = set_clipboard_text;
  ports.show_message = [](const std::string &text) { show_message_box(text); };
  ports.open_download_folder = std::move(open_download_folder);
  ports.refresh_main_window = std::move(refresh_main_window);
  auto windows = std::make_unique<ProgressWindows>(engine, std::move(ports), parent);
  // Stays valid when the unique_ptr is returned, since moving it does not move the object.
  ProgressWindows *self = windows.get();
  // The timers are the windows' own: they end with them.
  windows->set_run_later(
      [self](int ms, std::function<void()> fn) { QTimer::singleShot(ms, self, std::move(fn)); });
  return windows;
}

std::optional<std::string> set_clipboard_text(const std::string &text) {
  QClipboard *clipboard = QGuiApplication::clipboard();
  if (!clipboard)
    return std::string("The selected clipboard is not supported with the current system configuration.");
  const QString value = QString::fromStdString(text);
  clipboard->setText(value);
  // setText reports no result, so the text is read back to find out whether it arrived.
  if (clipboard->text() != value)
    return std::string("The native clipboard is not accessible due to being held by another party.");
  return std::nullopt;
}

} // namespace yorv::app
