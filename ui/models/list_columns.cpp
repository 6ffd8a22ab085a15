/*
 * Turns column keys into visibility flags and supplies the labelled sort keys for a language. The
 * free functions do the work on plain types; the ListColumns methods forward to them for QML.
 * Nothing is stored, so a language change needs a new sort_choices call.
 */
#include "list_columns.h"

#include <QVariantMap>

namespace yorv::ui {

VisibleColumns visible_columns_from_keys(const QStringList &keys) {
  VisibleColumns c;
  for (const QString &k : keys) {
    // Unknown keys fall through the chain unnoticed and a repeated key changes nothing: {"size",
    // "date"} sets only `size`.
    if (k == u"added")
      c.added = true;
    else if (k == u"desc")
      c.desc = true;
    else if (k == u"eta")
      c.eta = true;
    else if (k == u"last")
      c.last = true;
    else if (k == u"parent")
      c.parent = true;
    else if (k == u"q")
      c.q = true;
    else if (k == u"referer")
      c.referer = true;
    else if (k == u"saveto")
      c.saveto = true;
    else if (k == u"size")
      c.size = true;
    else if (k == u"speed")
      c.speed = true;
    else if (k == u"status")
      c.status = true;
  }
  return c;
}

std::vector<SortChoice> sort_choices(int language) {
  struct Entry {
    const char *key;
    const char *english;
    const char *arabic;
  };
  static constexpr Entry entries[] = {
      {"added", "By order of addition", "حسب ترتيب الإضافة"},
      {"name", "File name", "اسم الملف"},
      {"size", "Size", "الحجم"},
      {"status", "Status", "الحالة"},
      {"eta", "Time left", "الوقت المتبقي"},
      {"speed", "Transfer rate", "سرعة النقل"},
      {"date", "Last try date", "تاريخ آخر محاولة"},
      {"desc", "Description", "الوصف"},
      {"saveto", "Save to", "الحفظ في"},
      {"referer", "Referer", "المُحيل (Referer)"},
      {"parent", "Parent web page", "صفحة الويب الأصلية"},
  };
  std::vector<SortChoice> out;
  out.reserve(std::size(entries));
  for (const Entry &e : entries)
    out.push_back({QString::fromUtf8(e.key), QString::fromUtf8(language == 1 ? e.arabic : e.english)});
  return out;
}

VisibleColumns ListColumns::visible_columns_from_keys(const QStringList &keys) const {
  // The qualified name picks the free function; unqualified, the call would find this method and
  // recurse without end.
  return yorv::ui::visible_columns_from_keys(keys);
}

QVariantList ListColumns::sort_choices(int language) const {
  QVariantList out;
  // QML cannot read the plain SortChoice struct, so each one becomes a map.
  for (const SortChoice &c : yorv::ui::sort_choices(language))
    out.push_back(QVariantMap{{"key", c.key}, {"label", c.label}});
  return out;
}

} // namespace yorv::ui
