/*
 * Loads a small QML item that copies AppTheme.theme_index from the Yorv.Ui module, and expects the
 * start value 0.
 */
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Yorv_UiPlugin)

TEST(UiModule, ThemeSingletonLoads) {
  // Set before the QGuiApplication is built, as it picks its platform then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "module_test";
  char *argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  QQmlEngine engine;
  QQmlComponent c(&engine);
  c.setData("import QtQuick\nimport Yorv.Ui\nItem { property int t: AppTheme.theme_index }", QUrl());
  std::unique_ptr<QObject> o(c.create());
  ASSERT_TRUE(o) << c.errorString().toStdString();
  EXPECT_EQ(o->property("t").toInt(), 0);
}
