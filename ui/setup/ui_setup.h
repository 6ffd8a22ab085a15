#pragma once

// Process-wide set-up that every window of the markup expects: the Basic controls style (its
// colours come from the theme, see ThemedRoot) and the Noto fonts for Latin and Arabic text, so
// text widths do not depend on the machine's default font.

#include <QVariantMap>

class QObject;
class QQmlComponent;
class QQmlEngine;

namespace yorv::ui {

// Call once, after the application object exists and before the first QQmlEngine is created.
void apply_ui_defaults();

// Lets `engine` find the Yorv.Ui module compiled into the program (its qmldir is at qrc:/Yorv/Ui).
void prepare_engine(QQmlEngine &engine);

// Creates the component's object with these initial properties, or returns null when the component
// did not compile (then its errorString() says why). Qt itself crashes when asked to create an object
// with initial properties from a component that did not compile.
QObject *create_with_properties(QQmlComponent &component, const QVariantMap &properties);

} // namespace yorv::ui
