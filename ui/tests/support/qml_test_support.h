#pragma once

// Shared by the UI tests: one offscreen application per process, a QML engine with the Yorv.Ui
// module, components loaded into a window, and a record of every QML warning so that a test
// can fail on any.

#include "ui_setup.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

Q_IMPORT_QML_PLUGIN(Yorv_UiPlugin)

namespace yorv::ui::test {

inline QStringList &recorded_warnings() {
  static QStringList list;
  return list;
}

inline void record_message(QtMsgType type, const QMessageLogContext &, const QString &msg) {
  // The offscreen platform cannot raise a window; a popup window's raise says so.
  if (msg == QLatin1String("This plugin does not support raise()"))
    return;
  if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
    recorded_warnings().push_back(msg);
}

inline QGuiApplication &application() {
  static QGuiApplication *app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_SCALE_FACTOR", "1");
    // Keep the real home untouched (font and QML caches, runtime files).
    static QTemporaryDir home;
    const QByteArray root = QFile::encodeName(home.path());
    qputenv("HOME", root);
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    QDir().mkpath(home.path() + "/runtime");
    QFile::setPermissions(home.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    static int argc = 1;
    static char name[] = "ui_test";
    static char *argv[] = {name, nullptr};
    auto *a = new QGuiApplication(argc, argv);
    apply_ui_defaults();
    qInstallMessageHandler(record_message);
    return a;
  }();
  return *app;
}

// A window with one engine; `load` creates a component from markup inside the window.
class QmlFixture : public ::testing::Test {
protected:
  void SetUp() override {
    application();
    recorded_warnings().clear();
    engine_ = std::make_unique<QQmlEngine>();
    prepare_engine(*engine_);
    window_ = std::make_unique<QQuickWindow>();
    window_->resize(800, 600);
  }

  void TearDown() override {
    objects_.clear();
    globals_.reset();
    window_.reset();
    engine_.reset();
    EXPECT_TRUE(recorded_warnings().isEmpty()) << recorded_warnings().join("\n").toStdString();
  }

  // Loads `body` (a QML object declaration) with QtQuick and Yorv.Ui imported.
  QQuickItem *load(const QString &body) {
    QQmlComponent c(engine_.get());
    c.setData(("import QtQuick\nimport QtQuick.Controls.Basic\nimport Yorv.Ui\n" + body).toUtf8(),
              QUrl("qrc:/test/inline.qml"));
    std::unique_ptr<QObject> o(c.create());
    if (!o) {
      ADD_FAILURE() << c.errorString().toStdString();
      return nullptr;
    }
    auto *item = qobject_cast<QQuickItem *>(o.get());
    if (!item) {
      ADD_FAILURE() << "not an item";
      return nullptr;
    }
    item->setParentItem(window_->contentItem());
    objects_.push_back(std::move(o));
    return item;
  }

  // Sets the theme (and language) of the engine's singletons.
  void set_theme(int index) { singleton("AppTheme")->setProperty("theme_index", index); }
  void set_language(int index) { singleton("AppLanguage")->setProperty("language", index); }

  // The engine's instance of a singleton of the module.
  QObject *singleton(const char *name) {
    if (!globals_) {
      QQmlComponent c(engine_.get());
      c.setData("import QtQml\nimport Yorv.Ui\n"
                "QtObject { property QtObject theme: AppTheme; property QtObject language: AppLanguage }",
                QUrl("qrc:/test/globals.qml"));
      globals_.reset(c.create());
      if (!globals_) {
        ADD_FAILURE() << c.errorString().toStdString();
        return nullptr;
      }
    }
    return globals_->property(qstrcmp(name, "AppTheme") == 0 ? "theme" : "language").value<QObject *>();
  }

  void show() {
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  QImage grab() {
    show();
    return window_->grabWindow();
  }

  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;
  std::vector<std::unique_ptr<QObject>> objects_;
  std::unique_ptr<QObject> globals_;
};

// Finds a descendant item by objectName (Loader items are found through their loader).
inline QQuickItem *find(QObject *root, const char *name) {
  return root->findChild<QQuickItem *>(QString::fromLatin1(name));
}

// The item a named Loader holds now, or nullptr while its part does not exist.
inline QQuickItem *loaded(QObject *root, const char *loader_name) {
  QQuickItem *loader = find(root, loader_name);
  if (!loader)
    return nullptr;
  return loader->property("item").value<QQuickItem *>();
}

inline QString argb(const QVariant &v) {
  return v.value<QColor>().name(QColor::HexArgb).toUpper();
}

} // namespace yorv::ui::test
