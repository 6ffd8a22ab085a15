#include "ui_setup.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>

namespace yorv::ui {

void apply_ui_defaults() {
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

} // namespace yorv::ui
