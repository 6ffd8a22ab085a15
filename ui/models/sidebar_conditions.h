#pragma once

// Which entries the context menu of a side-bar row offers: the five queue entries on a queue
// row, "Add category…" on every other row, and the two entries that need a category only on a
// row that names one.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace yorv::ui {

struct SidebarMenuEntry {
  int index;           // place in the menu's declared order, 0..7
  const char *english; // the entry's text
  const char *arabic;
};

// All eight entries in declared order.
const std::vector<SidebarMenuEntry> &sidebar_menu_all_entries();

// Indices of the entries present for a row; `is_queue` and `item_name` of the row that opened the
// menu (a row that no longer exists counts as is_queue false with an empty name).
std::vector<int> sidebar_menu_entries(bool is_queue, const QString &item_name);

class SidebarConditions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  using QObject::QObject;
  // Each entry is a map with `index`, `english` and `arabic`.
  Q_INVOKABLE QVariantList menu_entries(bool is_queue, const QString &item_name) const;
};

} // namespace yorv::ui
