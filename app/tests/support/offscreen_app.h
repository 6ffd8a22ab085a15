#pragma once

// Shared by the app's window tests: one offscreen application per process and a record of every
// warning, so that a test can fail on any.

#include "ui_setup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMargins>
#include <QQuickItem>
#include <QSize>
#include <QStringList>

namespace yorv::app::test {

inline QStringList &warnings() {
  static QStringList list;
  return list;
}

inline void record(QtMsgType type, const QMessageLogContext &, const QString &msg) {
  // The offscreen platform's notes on size hints and raising say nothing about the markup.
  if (msg.contains(QLatin1String("propagateSizeHints")) || msg.contains(QLatin1String("support raise()")))
    return;
  if (type != QtDebugMsg && type != QtInfoMsg)
    warnings().push_back(msg);
}

// A visual descendant by objectName (list delegates have no QObject parent).
inline QQuickItem *find_visual(QQuickItem *root, const QString &name) {
  if (!root)
    return nullptr;
  if (root->objectName() == name)
    return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *found = find_visual(child, name))
      return found;
  return nullptr;
}

// Makes the offscreen platform's one screen `size` and gives every window a frame of `frame`, as a window
// manager does; called before the process's application is made. A run on a desktop of its own keeps it.
inline void use_offscreen_screen(QSize size, QMargins frame = {}) {
  if (!qgetenv("YORV_TEST_PLATFORM").isEmpty() && !qgetenv("YORV_TEST_PLATFORM").startsWith("offscreen"))
    return;
  const QString path = QDir::temp().filePath(
      QStringLiteral("yorv-screen-%1-%2.json").arg(QCoreApplication::applicationPid()).arg(size.width()));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return;
  file.write(QStringLiteral("{\"windowFrameMargins\": %1, \"screens\": [{\"name\": \"screen\", \"x\": 0, "
                            "\"y\": 0, \"width\": %2, \"height\": %3}]}")
                 .arg(frame.isNull() ? QStringLiteral("false") : QStringLiteral("true"))
                 .arg(size.width())
                 .arg(size.height())
                 .toUtf8());
  qputenv("YORV_TEST_PLATFORM", "offscreen:configfile=" + path.toUtf8());
}

// The process's application, made on first use; `ui_defaults` also applies the UI's own defaults.
inline QApplication &application(bool ui_defaults = false) {
  static QApplication *app = [ui_defaults] {
    // A test run on a desktop of its own names its platform (xcb) in YORV_TEST_PLATFORM.
    const QByteArray platform = qgetenv("YORV_TEST_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_SCALE_FACTOR", "1");
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    static int argc = 1;
    static char name[] = "app_window_test";
    static char *argv[] = {name, nullptr};
    auto *a = new QApplication(argc, argv);
    if (ui_defaults)
      yorv::ui::apply_ui_defaults();
    qInstallMessageHandler(record);
    return a;
  }();
  return *app;
}

} // namespace yorv::app::test
