/*
 * Converts between key choices and their settings texts, and keeps both key texts in step with the
 * indexes.
 */
#include "options_dialog.h"

namespace yorv::app {

OptionsDialog::OptionsDialog(QObject *parent) : DialogView(parent) {
  // The key texts follow the choices of the General page.
  connect(this, &OptionsDialog::skip_key_index_changed, this,
          [this] { write_skip_key(key_text(skip_key_index())); });
  // This link runs one way: writing the text leaves the index alone.
  connect(this, &OptionsDialog::force_key_index_changed, this,
          [this] { write_force_key(key_text(force_key_index())); });
}

QString OptionsDialog::key_text(int index) {
  switch (index) {
  case 0:
    return QStringLiteral("alt");
  case 1:
    return QStringLiteral("ctrl");
  case 2:
    return QStringLiteral("shift");
  default:
    return QStringLiteral("none");
  }
}

// Matching is case-sensitive, so "Alt" gives 3, like unknown text.
int OptionsDialog::key_index(const QString &text) {
  if (text == QLatin1String("alt"))
    return 0;
  if (text == QLatin1String("ctrl"))
    return 1;
  if (text == QLatin1String("shift"))
    return 2;
  return 3;
}

} // namespace yorv::app
