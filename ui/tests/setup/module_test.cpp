/*
 * Checks two things against a real QML engine on the offscreen platform: that inline markup can
 * import Yorv.Ui and read its theme singleton, and that create_with_properties gives null for a
 * broken component and a filled-in object for a good one. Each test builds its own application
 * first and its engine second, so the engine is destroyed before the application.
 */
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include "ui_setup.h"

Q_IMPORT_QML_PLUGIN(Yorv_UiPlugin)

TEST(UiModule, ThemeSingletonLoads) {
  // Qt picks its platform plugin while QGuiApplication is constructed, so the variable has to be
  // set before that.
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

// A component that does not compile gives no object and says why; Qt itself would crash here.
TEST(UiModule, AComponentThatDoesNotCompileMakesNoObject) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "module_test";
  char *argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  QQmlEngine engine;
  QQmlComponent broken(&engine);
  broken.setData("import QtQuick\nNoSuchType { }", QUrl());
  EXPECT_EQ(yorv::ui::create_with_properties(broken, {{QStringLiteral("view"), 1}}), nullptr);
  EXPECT_FALSE(broken.errorString().isEmpty());
  // A ready one is made with its properties.
  QQmlComponent ready(&engine);
  // A required property must get its value during creation, so setting view on the finished object
  // would be too late.
  ready.setData("import QtQuick\nItem { required property int view }", QUrl());
  std::unique_ptr<QObject> made(yorv::ui::create_with_properties(ready, {{QStringLiteral("view"), 7}}));
  ASSERT_TRUE(made) << ready.errorString().toStdString();
  EXPECT_EQ(made->property("view").toInt(), 7);
}
