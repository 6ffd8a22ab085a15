/*
 * Converts loosely typed QML values into typed rows, and a typed row back into a map.
 */
#include "row_models.h"

namespace yorv::ui {

void DataTableRowModel::set_texts(const QVariantList &rows) {
  std::vector<DataTableRowData> fresh;
  fresh.reserve(static_cast<size_t>(rows.size()));
  for (const QVariant &entry : rows) {
    DataTableRowData row;
    if (entry.typeId() == QMetaType::QVariantMap) {
      const QVariantMap map = entry.toMap();
      row.text1 = map.value("text1").toString();
      row.text2 = map.value("text2").toString();
      row.text3 = map.value("text3").toString();
    } else {
      const QVariantList texts = entry.toList();
      // value() past the end gives an invalid variant, so the list ["a"] yields "a" and two empty
      // texts.
      row.text1 = texts.value(0).toString();
      row.text2 = texts.value(1).toString();
      row.text3 = texts.value(2).toString();
    }
    fresh.push_back(std::move(row));
  }
  // These rows have no id, so set_rows matches them by position.
  set_rows(std::move(fresh));
}

QVariantMap DownloadRowModel::record_of(qint64 id) const {
  QVariantMap map;
  const auto found =
      std::find_if(rows().begin(), rows().end(), [&](const DownloadRowData &r) { return r.id == id; });
  if (found == rows().end())
    return map;
  // Keys are the role names, not the member names: the id is found under `row_id`.
  const auto names = DownloadRowData::role_names();
  for (int i = 0; i < names.size(); ++i)
    map.insert(QString::fromLatin1(names[i]), found->field(i));
  return map;
}

} // namespace yorv::ui
