#pragma once

// Process-wide set-up that every window of the markup expects: the Basic controls style (its
// colours come from the theme, see ThemedRoot) and the Noto fonts for Latin and Arabic text, so
// text widths do not depend on the machine's default font.

class QQmlEngine;

namespace yorv::ui {

// Call once, after the application object exists and before the first QQmlEngine is created.
void apply_ui_defaults();

// Lets `engine` find the Yorv.Ui module compiled into the program (its qmldir is at qrc:/Yorv/Ui).
void prepare_engine(QQmlEngine &engine);

} // namespace yorv::ui
