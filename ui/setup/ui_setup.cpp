#include "ui_setup.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>

namespace yorv::ui {

void apply_ui_defaults() {
  // Set once: a second call after the controls were loaded only warns.
  if (QQuickStyle::name() != QLatin1String("Basic"))
    QQuickStyle::setStyle(QStringLiteral("Basic"));
  // Noto Sans has no Arabic letters: Noto Sans Arabic follows it for those glyphs.
  QFont::insertSubstitution(QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic"));
  QFont font;
  font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic")});
  font.setPixelSize(12);
  QGuiApplication::setFont(font);
}

} // namespace yorv::ui

namespace yorv::ui {

void prepare_engine(QQmlEngine &engine) {
  engine.addImportPath(QStringLiteral("qrc:/"));
}

QObject *create_with_properties(QQmlComponent &component, const QVariantMap &properties) {
  if (!component.isReady())
    return nullptr;
  return component.createWithInitialProperties(properties);
}

} // namespace yorv::ui
