/*
 * Turns records into what the markup reads: a category field by role position, a download row as a
 * map from role name to value, and the column set shown at first.
 */
#include "main_window.h"

namespace yorv::app {

QList<QByteArray> CategoryRow::role_names() {
  return {"total", "finished", "icon_key", "label", "name", "unfinished", "builtin"};
}

// The case numbers are positions in role_names(), so both must change together; an index outside 0
// to 6 gives an invalid QVariant.
QVariant CategoryRow::field(int index) const {
  switch (index) {
  case 0:
    return total;
  case 1:
    return finished;
  case 2:
    return icon_key;
  case 3:
    return label;
  case 4:
    return name;
  case 5:
    return unfinished;
  case 6:
    return builtin;
  default:
    return {};
  }
}

ui::VisibleColumns default_visible_columns() {
  ui::VisibleColumns c;
  c.desc = c.eta = c.last = c.q = c.size = c.speed = c.status = true;
  return c;
}

QVariantMap row_to_map(const ui::DownloadRowData &row) {
  QVariantMap map;
  const auto names = ui::DownloadRowData::role_names();
  for (int i = 0; i < names.size(); ++i)
    map.insert(QString::fromLatin1(names[i]), row.field(i));
  return map;
}

MainWindow::MainWindow(QObject *parent) : QObject(parent) {}

} // namespace yorv::app
