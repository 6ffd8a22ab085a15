// Side-bar rows: which icon part a key chooses, and which context-menu entries a row offers.

#include "qml_test_support.h"
#include "sidebar_conditions.h"

#include <QSignalSpy>

using namespace yorv::ui::test;
using namespace yorv::ui;

namespace {

// The expected numbers are positions in sidebar_menu_all_entries(). A queue row gets 0 to 4
// whatever its name. For other rows the name decides: non-empty text, even a blank, gives 5, 6 and
// 7, an empty name just 5.
TEST(SidebarMenu, EntriesByRow) {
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
  // Moving an entry in this list shifts the numbers above, so three positions are pinned by their
  // text. The size is asserted first because all[7] must exist.
  const auto &all = sidebar_menu_all_entries();
  ASSERT_EQ(all.size(), 8u);
  EXPECT_STREQ(all[2].english, "Edit queue / schedule…");
  EXPECT_STREQ(all[5].english, "Add category…");
  EXPECT_STREQ(all[7].english, "Properties…");
}

class SidebarIcon : public QmlFixture {};

// Keys are matched exactly: "Folder" with a capital and "queue " with a trailing blank fall
// through to FileTypeIcon, which takes the key unchanged as its kind.
TEST_F(SidebarIcon, PartByKey) {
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
    // QML adds a suffix to the class names of its types, so just the prefix is compared.
    EXPECT_TRUE(QString(icon->metaObject()->className()).startsWith(c.type))
        << c.key << ": " << icon->metaObject()->className();
    EXPECT_EQ(icon->property(c.property).toString(), c.value) << c.key;
    EXPECT_EQ(QRectF(icon->mapToItem(slot, QPointF(0, 0)), icon->size()), QRectF(0, 3.5, 16, 16)) << c.key;
  }
}

// The three keys need three different part types in the same slot. The icon is looked up again
// after each change, as a pointer to the former part may be dead.
TEST_F(SidebarIcon, ChangingTheKeyReplacesThePart) {
  QQuickItem *slot = load("SidebarRowIcon { icon_key: \"paused\" }");
  ASSERT_TRUE(slot);
  EXPECT_EQ(loaded(slot, "icon")->property("name").toString(), "pause");
  slot->setProperty("icon_key", "audio");
  EXPECT_EQ(loaded(slot, "icon")->property("kind").toString(), "audio");
  slot->setProperty("icon_key", "folder");
  EXPECT_EQ(loaded(slot, "icon")->property("icon_id").toString(), "folder");
}

// expanded has no effect without expandable: no box is made. With a box, the minus is there in
// both states and plus_bar joins it while collapsed.
TEST_F(SidebarIcon, ExpanderParts) {
  const struct {
    bool expandable, expanded;
    bool box, plus_bar;
  } cases[] = {{false, false, false, false},
               {false, true, false, false},
               {true, false, true, true},
               {true, true, true, false}};
  for (const auto &c : cases) {
    QQuickItem *cell = load(QString("SidebarExpander { expandable: %1; expanded: %2 }")
                                .arg(c.expandable ? "true" : "false", c.expanded ? "true" : "false"));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->width(), 11);
    QQuickItem *box = loaded(cell, "box");
    ASSERT_EQ(box != nullptr, c.box) << c.expandable << c.expanded;
    if (box) {
      EXPECT_EQ(loaded(box, "plus_bar") != nullptr, c.plus_bar) << c.expandable << c.expanded;
      EXPECT_TRUE(find(box, "minus"));
    }
  }
  show();
  QQuickItem *cell = load("SidebarExpander { y: 100; expandable: true }");
  QSignalSpy spy(cell, SIGNAL(toggle_expanded()));
  // The cell's top is at 100, so y 111 lies 11 px inside it, and x 5 is near the middle of its 11
  // px width.
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(5, 111));
  EXPECT_EQ(spy.count(), 1);
  EXPECT_FALSE(cell->property("expanded").toBool()); // the side bar flips its own flag
}

} // namespace
