// Column flags from the `columns` setting and the fixed list of sort choices.

#include "list_columns.h"
#include "qml_test_support.h"

#include <gtest/gtest.h>

using namespace yorv::ui;

namespace {

// Checks how text keys become column flags and how the sort menu is listed, first through the free
// functions, then through a ListColumns object, and last from QML markup. The helper below sets
// flags through member pointers, so a test case names just the flags it wants and a comparison of
// the whole struct also catches a flag that was set by mistake. The markup test also switches the
// language while the item is loaded and expects the label to follow.
VisibleColumns flags(std::initializer_list<bool VisibleColumns::*> set) {
  VisibleColumns c;
  for (auto member : set)
    c.*member = true;
  return c;
}

TEST(ListColumns, FlagsFromKeys) {
  using V = VisibleColumns;
  // Keys must match exactly: " size" with its leading blank sets nothing, while a repeated "q"
  // sets the same flag as a single one.
  const struct {
    const char *what;
    QStringList keys;
    VisibleColumns want;
  } cases[] = {
      {"default setting",
       {"size", "status", "eta", "speed"},
       flags({&V::size, &V::status, &V::eta, &V::speed})},
      {"empty list", {}, VisibleColumns{}},
      {"date is a sort key, not a column", {"date"}, VisibleColumns{}},
      {"case matters", {"Size", "STATUS"}, VisibleColumns{}},
      {"duplicates", {"q", "q", "last"}, flags({&V::q, &V::last})},
      {"unknown texts ignored", {"name", "bogus", "", " size"}, VisibleColumns{}},
      {"every column",
       {"added", "desc", "eta", "last", "parent", "q", "referer", "saveto", "size", "speed", "status"},
       flags({&V::added, &V::desc, &V::eta, &V::last, &V::parent, &V::q, &V::referer, &V::saveto, &V::size,
              &V::speed, &V::status})},
      {"order does not matter", {"speed", "added", "parent"}, flags({&V::speed, &V::added, &V::parent})},
  };
  for (const auto &c : cases)
    EXPECT_TRUE(visible_columns_from_keys(c.keys) == c.want) << c.what;
}

TEST(ListColumns, SortChoicesInFixedOrder) {
  // Both arrays run in parallel: index i holds the key and the English label of one choice, so an
  // entry added to one needs its partner in the other.
  const char *keys[] = {"added", "name", "size",   "status",  "eta",   "speed",
                        "date",  "desc", "saveto", "referer", "parent"};
  const char *english[] = {"By order of addition", "File name",     "Size",        "Status",  "Time left",
                           "Transfer rate",        "Last try date", "Description", "Save to", "Referer",
                           "Parent web page"};
  // Language 1 alone gives Arabic; 2 and -1 are out of range and must give the English labels of
  // language 0.
  const struct {
    int language;
    bool arabic;
  } languages[] = {{0, false}, {1, true}, {2, false}, {-1, false}};
  for (const auto &l : languages) {
    const auto choices = sort_choices(l.language);
    // A fatal check, because a longer list would make the loop read past the eleven expected
    // entries.
    ASSERT_EQ(choices.size(), 11u);
    for (size_t i = 0; i < choices.size(); ++i) {
      EXPECT_EQ(choices[i].key, keys[i]) << l.language;
      if (!l.arabic) {
        EXPECT_EQ(choices[i].label, english[i]);
      }
    }
  }
  const auto arabic = sort_choices(1);
  EXPECT_EQ(arabic[0].label, QString::fromUtf8("حسب ترتيب الإضافة"));
  EXPECT_EQ(arabic[9].label, QString::fromUtf8("المُحيل (Referer)"));
  EXPECT_EQ(arabic[10].label, QString::fromUtf8("صفحة الويب الأصلية"));
  EXPECT_EQ(arabic[6].key, "date");
}

TEST(ListColumns, MarkupReachesTheSameFunctions) {
  ListColumns columns;
  const VisibleColumns v = columns.visible_columns_from_keys({"parent", "q"});
  EXPECT_TRUE(v.parent && v.q && !v.size);
  // Here each choice arrives as a map with "key" and "label" entries instead of a struct.
  const QVariantList choices = columns.sort_choices(1);
  ASSERT_EQ(choices.size(), 11);
  EXPECT_EQ(choices[0].toMap().value("key").toString(), "added");
  EXPECT_EQ(choices[2].toMap().value("label").toString(), QString::fromUtf8("الحجم"));
}

class ListColumnsMarkup : public yorv::ui::test::QmlFixture {};

// The markup reads the flags as a value and the menu entries in the current language.
TEST_F(ListColumnsMarkup, FlagsAndChoicesInQml) {
  // The parent flag is read as parent_page in markup, and choices is bound to
  // AppLanguage.language.
  QQuickItem *item =
      load("Item {\n"
           "  property var cols: ListColumns.visible_columns_from_keys([\"size\", \"parent\", \"date\"])\n"
           "  property bool size_shown: cols.size\n"
           "  property bool parent_shown: cols.parent_page\n"
           "  property bool last_shown: cols.last\n"
           "  property var choices: ListColumns.sort_choices(AppLanguage.language)\n"
           "  property string first_label: choices[0].label\n"
           "  property string seventh_key: choices[6].key }");
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->property("size_shown").toBool());
  EXPECT_TRUE(item->property("parent_shown").toBool());
  EXPECT_FALSE(item->property("last_shown").toBool());
  EXPECT_EQ(item->property("first_label").toString(), "By order of addition");
  EXPECT_EQ(item->property("seventh_key").toString(), "date");
  // Nothing is reloaded: the binding on the language runs again, so the label changes while the
  // key at index 6 stays "date".
  set_language(1);
  EXPECT_EQ(item->property("first_label").toString(), QString::fromUtf8("حسب ترتيب الإضافة"));
  EXPECT_EQ(item->property("seventh_key").toString(), "date");
}

} // namespace
