// Side-bar rows: which icon part a key chooses, and which context-menu entries a row offers.

#include "qml_test_support.h"
#include "sidebar_conditions.h"

using namespace yorv::ui::test;
using namespace yorv::ui;

namespace {

TEST(SidebarMenu, EntriesByRow) {
  // For a queue row the name plays no part: both cases give 0 to 4. For other rows an empty name
  // leaves entry 5 alone, while any text, even one blank, adds 6 and 7.
  const struct {
    const char *what;
    bool is_queue;
    const char *item_name;
    std::vector<int> entries;
  } cases[] = {
      {"queue row", true, "Main queue", {0, 1, 2, 3, 4}},
      {"queue row without a name", true, "", {0, 1, 2, 3, 4}},
      {"category row", false, "Compressed", {5, 6, 7}},
      {"All Downloads row", false, "", {5}},
      {"a blank counts as a name", false, " ", {5, 6, 7}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(sidebar_menu_entries(c.is_queue, QString::fromUtf8(c.item_name)), c.entries) << c.what;
  const auto &all = sidebar_menu_all_entries();
  // Stops the test here if the size differs, because the lines below index up to 7.
  ASSERT_EQ(all.size(), 8u);
  EXPECT_STREQ(all[2].english, "Edit queue / schedule…");
  EXPECT_STREQ(all[5].english, "Add category…");
  EXPECT_STREQ(all[7].english, "Properties…");
}

class SidebarIcon : public QmlFixture {};

TEST_F(SidebarIcon, PartByKey) {
  // Keys are matched exactly. "Folder" with a capital and "queue " with a trailing blank match no
  // special key, so they reach FileTypeIcon with their text unchanged, as does the empty key.
  const struct {
    const char *key;
    const char *type; // class name prefix of the icon part
    const char *property, *value;
  } cases[] = {
      {"folder", "ToolbarIcon", "icon_id", "folder"}, {"queue", "ToolbarIcon", "icon_id", "startqueue"},
      {"unfinished", "NamedIcon", "name", "down"},    {"finished", "NamedIcon", "name", "check"},
      {"running", "NamedIcon", "name", "down"},       {"paused", "NamedIcon", "name", "pause"},
      {"failed", "NamedIcon", "name", "close"},       {"video", "FileTypeIcon", "kind", "video"},
      {"Folder", "FileTypeIcon", "kind", "Folder"},   {"", "FileTypeIcon", "kind", ""},
      {"queue ", "FileTypeIcon", "kind", "queue "},
  };
  for (const auto &c : cases) {
    QQuickItem *slot = load(QString("SidebarRowIcon { icon_key: \"%1\" }").arg(c.key));
    ASSERT_TRUE(slot);
    QQuickItem *icon = loaded(slot, "icon");
    ASSERT_TRUE(icon) << c.key;
    // QML adds a generated suffix to the class name of a type defined in markup, so only the
    // prefix can be compared.
    EXPECT_TRUE(QString(icon->metaObject()->className()).startsWith(c.type))
        << c.key << ": " << icon->metaObject()->className();
    EXPECT_EQ(icon->property(c.property).toString(), c.value) << c.key;
    // Mapping into the slot includes the loader's own offset, so this checks where the icon really
    // lands: 16 by 16, at the left edge and 3.5 down.
    EXPECT_EQ(QRectF(icon->mapToItem(slot, QPointF(0, 0)), icon->size()), QRectF(0, 3.5, 16, 16)) << c.key;
  }
}

TEST_F(SidebarIcon, ChangingTheKeyReplacesThePart) {
  QQuickItem *slot = load("SidebarRowIcon { icon_key: \"paused\" }");
  ASSERT_TRUE(slot);
  // The part is looked up again after each change, because a new key replaces the item and a
  // pointer kept from before would dangle.
  EXPECT_EQ(loaded(slot, "icon")->property("name").toString(), "pause");
  slot->setProperty("icon_key", "audio");
  EXPECT_EQ(loaded(slot, "icon")->property("kind").toString(), "audio");
  slot->setProperty("icon_key", "folder");
  EXPECT_EQ(loaded(slot, "icon")->property("icon_id").toString(), "folder");
}

} // namespace
