/*
 * Chooses the context-menu entries of a side-bar row and hands them to QML as maps. menu_entries()
 * takes the indices that sidebar_menu_entries() picks and looks each one up in the shared entry
 * table.
 */
#include "sidebar_conditions.h"

#include <QVariantMap>

namespace yorv::ui {

const std::vector<SidebarMenuEntry> &sidebar_menu_all_entries() {
  // Position in this list must equal the entry's `index`, because menu_entries() uses the chosen
  // indices as positions.
  static const std::vector<SidebarMenuEntry> entries = {
      {0, "Start queue", "بدء قائمة الانتظار"},
      {1, "Stop queue", "إيقاف قائمة الانتظار"},
      {2, "Edit queue / schedule…", "تعديل القائمة / الجدولة…"},
      {3, "New queue…", "قائمة انتظار جديدة…"},
      {4, "Delete queue", "حذف القائمة"},
      {5, "Add category…", "إضافة تصنيف…"},
      {6, "Delete category", "حذف التصنيف"},
      {7, "Properties…", "الخصائص…"},
  };
  return entries;
}

std::vector<int> sidebar_menu_entries(bool is_queue, const QString &item_name) {
  if (is_queue)
    return {0, 1, 2, 3, 4};
  if (item_name.isEmpty())
    return {5};
  return {5, 6, 7};
}

QVariantList SidebarConditions::menu_entries(bool is_queue, const QString &item_name) const {
  QVariantList out;
  const auto &all = sidebar_menu_all_entries();
  for (int i : sidebar_menu_entries(is_queue, item_name)) {
    const SidebarMenuEntry &e = all[static_cast<size_t>(i)];
    // The texts hold multi-byte characters such as the ellipsis, hence the decoding as UTF-8.
    out.push_back(QVariantMap{{"index", e.index},
                              {"english", QString::fromUtf8(e.english)},
                              {"arabic", QString::fromUtf8(e.arabic)}});
  }
  return out;
}

} // namespace yorv::ui
