#pragma once

// Shared by the app's window tests: one offscreen application per process and a record of every
// warning, so that a test can fail on any.

#include "ui_setup.h"

#include <QApplication>
#include <QQuickItem>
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
