// The download row (cells, column layout, status bar and its animation), the popup menu parts and
// the side-bar tree row, each on its own.

#include "qml_test_support.h"

#include <QSignalSpy>

using namespace yorv::ui::test;

namespace {

// Loads single QML components and compares what they show with fixed numbers: geometry in the
// component's own coordinates, colours as #AARRGGBB texts for several themes, and signals raised
// by mouse events. Items are found by objectName through the visual tree, depth first, where the
// first match wins and a missing name gives null. Download rows are built from a record and a
// column list, then changed through their properties to see the bindings follow. Tests that send
// mouse events call show() before they load and aim at window coordinates.
QQuickItem *find_visual(QQuickItem *root, const QString &name) {
  if (!root)
    return nullptr;
  if (root->objectName() == name)
    return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *found = find_visual(child, name))
      return found;
  return nullptr;
}

// Maps only the top-left corner and keeps the item's own width and height, so a scale on the item
// or its parents would not show in the size.
QRectF geometry(QQuickItem *item, QQuickItem *in) {
  return QRectF(item->mapToItem(in, QPointF(0, 0)), item->size());
}

class DownloadRow : public QmlFixture {
protected:
  // A row of `width` with the record fields in `fields` (QML object literal entries) and the
  // columns whose fields are listed.
  QQuickItem *row(qreal width, const QString &fields, const QString &columns) {
    // The entries in fields come after the defaults in the object literal, and in JavaScript the
    // last duplicate key wins, so status_class: 2 there replaces the default 1. Empty fields just
    // leave a trailing comma, which is allowed. The filter keeps the columns in the table's order,
    // whatever order the caller lists. The two-argument arg() fills %2 and %3 in one pass, so a
    // percent sign inside fields is not taken for a placeholder.
    return load(
        QString("DownloadListRow {\n"
                "  ListColumnTable { id: table }\n"
                "  index: 0\n"
                "  width: %1\n"
                "  model: ({ row_id: 7, name: \"movie.mp4\", kind: \"video\", q: \"2\", size: \"1 MB\",\n"
                "            status: \"Downloading\", status_class: 1, progress: 0.5, eta: \"5s\",\n"
                "            speed: \"1 MB/s\", last_try: \"\", description: \"note\", torrent: \"\",\n"
                "            added: \"\", save_to: \"/dl\", referer: \"\", parent_page: \"\", selected: "
                "false, %2 })\n"
                "  columns: table.columns.filter(c => [%3].indexOf(c.field) >= 0)\n"
                "}")
            .arg(width)
            .arg(fields, columns));
  }
  QQuickItem *cell(QQuickItem *r, const char *field) { return find_visual(r, QString("cell_") + field); }
};

// The name takes what the other parts leave: 800 less 46 fixed pixels less the cells' 82 + 110 +
// 74 + 92 = 358 gives 396. The fixed part is 38 before the name and 8 after it, so the first cell
// starts at 38 + 396 + 8 = 442 and the last one ends at 800.
TEST_F(DownloadRow, ColumnLayout) {
  QQuickItem *r = row(800, "", "\"size\", \"status\", \"eta\", \"speed\"");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->height(), 29);
  EXPECT_EQ(r->property("name_width").toReal(), 396);
  EXPECT_EQ(geometry(find_visual(r, "icon"), r), QRectF(10, 5.5, 18, 18));
  EXPECT_EQ(geometry(find_visual(r, "name_cell"), r), QRectF(38, 0, 396, 29));
  const struct {
    const char *field;
    qreal x, w;
  } cells[] = {{"size", 442, 82}, {"status", 524, 110}, {"eta", 634, 74}, {"speed", 708, 92}};
  for (const auto &c : cells)
    EXPECT_EQ(geometry(cell(r, c.field), r), QRectF(c.x, 0, c.w, 29)) << c.field;
  // Every cell shown: the name keeps 120 px and the last cells run past the edge.
  QQuickItem *all = row(800, "",
                        "\"q\", \"size\", \"status\", \"eta\", \"speed\", \"last\", \"desc\", \"added\", "
                        "\"saveto\", \"referer\", \"parent_page\"");
  EXPECT_EQ(all->property("name_width").toReal(), 120);
  EXPECT_EQ(geometry(cell(all, "q"), all).x(), 38 + 120 + 8);
  EXPECT_EQ(geometry(cell(all, "parent_page"), all).right(), 166 + 1360);
  // None shown: the name takes the row less 46 px.
  EXPECT_EQ(row(800, "", "")->property("name_width").toReal(), 754);
  // 100 less 46 would leave 54, so the minimum of 120 applies.
  EXPECT_EQ(row(100, "", "")->property("name_width").toReal(), 120);
}

TEST_F(DownloadRow, CellTextsAndColours) {
  QQuickItem *r = row(1600, "torrent: \"\"", "\"q\", \"status\", \"desc\", \"saveto\", \"last\", \"size\"");
  ASSERT_TRUE(r);
  auto text_of = [&](QQuickItem *row_item, const char *field) {
    return find_visual(cell(row_item, field), "text");
  };
  EXPECT_EQ(text_of(r, "desc")->property("text").toString(), "  note");
  EXPECT_EQ(text_of(r, "saveto")->property("text").toString(), "  /dl");
  EXPECT_EQ(text_of(r, "q")->property("text").toString(), "2");
  EXPECT_EQ(text_of(r, "q")->property("horizontalAlignment").toInt(), Qt::AlignHCenter);
  EXPECT_EQ(text_of(r, "size")->property("horizontalAlignment").toInt(), Qt::AlignRight);
  EXPECT_EQ(geometry(text_of(r, "status"), cell(r, "status")), QRectF(0, 3.5, 110, 22));
  // Theme 7 has no palette of its own here and shows the colours of theme 0.
  const struct {
    int theme;
    const char *accent, *muted, *text;
  } themes[] = {{0, "#FF1F6FEB", "#FF5F6B78", "#FF1B1F24"},
                {1, "#FF3D7BFF", "#FF8697BB", "#FFEAF0FF"},
                {2, "#FF1565C0", "#FF557090", "#FF13243A"},
                {3, "#FF7C5CFF", "#FFA59FC0", "#FFECE9F6"},
                {7, "#FF1F6FEB", "#FF5F6B78", "#FF1B1F24"}};
  for (const auto &t : themes) {
    // The row is loaded once, so these checks also show that the colours follow a theme change in
    // a living row.
    set_theme(t.theme);
    EXPECT_EQ(argb(text_of(r, "q")->property("color")), t.accent) << t.theme;
    EXPECT_EQ(argb(text_of(r, "status")->property("color")), t.accent) << t.theme;
    EXPECT_EQ(argb(text_of(r, "desc")->property("color")), t.muted) << t.theme;
    EXPECT_EQ(argb(text_of(r, "last")->property("color")), t.muted) << t.theme;
    EXPECT_EQ(argb(text_of(r, "size")->property("color")), t.text) << t.theme;
  }
  set_theme(0);
  // Status colours and the torrent line.
  const struct {
    // Class 1 uses the accent, 3 a green and 4 a red. The rest, -1 included, have the plain text
    // colour.
    int status_class;
    const char *colour;
  } states[] = {{-1, "#FF1B1F24"}, {0, "#FF1B1F24"}, {1, "#FF1F6FEB"},
                {2, "#FF1B1F24"},  {3, "#FF1F9D55"}, {4, "#FFD23B32"}};
  for (const auto &s : states) {
    QQuickItem *x = row(1600, QString("status_class: %1, torrent: \"4 peers\"").arg(s.status_class),
                        "\"status\", \"desc\"");
    EXPECT_EQ(argb(text_of(x, "status")->property("color")), s.colour) << s.status_class;
    // The record still has the description "note"; a torrent text that is not empty takes its
    // place.
    EXPECT_EQ(text_of(x, "desc")->property("text").toString(), "  4 peers");
  }
  QQuickItem *blank = row(1600, "description: \"\", torrent: \"\"", "\"desc\"");
  EXPECT_EQ(text_of(blank, "desc")->property("text").toString(), "  ");
}

// Class 1 has a bar at each of these progress values, class 2 has one at 0.25 but not at 0, and
// the other classes have none. The fill is progress times the 94 px track, so 0.25 gives 23.5,
// except that a running download at 0 still shows 2 px.
TEST_F(DownloadRow, StatusBar) {
  const struct {
    int status_class;
    double progress;
    bool bar;
    qreal fill;
    const char *colour;
  } cases[] = {
      {1, 0.0, true, 2, "#FF1F6FEB"},
      {1, 0.5, true, 47, "#FF1F6FEB"},
      {1, 1.0, true, 94, "#FF1F6FEB"},
      {2, 0.0, false, 0, ""},
      {2, 0.25, true, 23.5, "#FFE08A00"},
      {0, 0.5, false, 0, ""},
      {3, 1.0, false, 0, ""},
      {4, 0.5, false, 0, ""},
      {-1, 0.0, false, 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.status_class << " " << c.progress);
    QQuickItem *r =
        row(800, QString("status_class: %1, progress: %2").arg(c.status_class).arg(c.progress), "\"status\"");
    ASSERT_TRUE(r);
    // The object named bar is found in each case; its item property holds the drawn bar, or null
    // when there is none.
    QQuickItem *bar = find_visual(cell(r, "status"), "bar")->property("item").value<QQuickItem *>();
    ASSERT_EQ(bar != nullptr, c.bar);
    if (!bar)
      continue;
    EXPECT_EQ(geometry(bar, cell(r, "status")), QRectF(8, 23, 94, 5));
    EXPECT_EQ(argb(bar->property("color")), "#FFEEF2F8");
    QQuickItem *fill = find_visual(bar, "fill");
    EXPECT_EQ(fill->width(), c.fill);
    EXPECT_EQ(argb(fill->property("color")), c.colour);
  }
}

// The fill moves over 250 ms while the download runs and the row is in view; otherwise it jumps.
TEST_F(DownloadRow, BarAnimatesOnlyWhileRunningAndInView) {
  const struct {
    int status_class;
    bool in_view;
    bool animates;
  } cases[] = {{1, true, true}, {1, false, false}, {2, true, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.status_class << " " << c.in_view);
    QQuickItem *r = row(800, QString("status_class: %1, progress: 0.2").arg(c.status_class), "\"status\"");
    ASSERT_TRUE(r);
    // Set before the record changes, so that it is in force when the bar picks between moving and
    // jumping.
    r->setProperty("in_view", c.in_view);
    EXPECT_DOUBLE_EQ(r->property("bar_drawn").toDouble(), 0.2);
    // toMap gives a copy, so editing it changes nothing in the row. Writing the whole map back to
    // model starts the bindings, and row_id stays 7, so the row sees the same download with new
    // progress.
    QVariantMap record = r->property("model").toMap();
    record["progress"] = 0.6;
    r->setProperty("model", record);
    if (c.animates) {
      // Read straight after the write, before the event loop has had time to finish the animation.
      // The wait then lets it run, with 2 s as a generous limit for a slow machine. An exact 0.6
      // can be expected because an animation finishes on its target value.
      EXPECT_LT(r->property("bar_drawn").toDouble(), 0.6);
      EXPECT_TRUE(QTest::qWaitFor([&] { return r->property("bar_drawn").toDouble() == 0.6; }, 2000));
    } else {
      EXPECT_DOUBLE_EQ(r->property("bar_drawn").toDouble(), 0.6);
    }
  }
  // A row that shows another download jumps to its progress.
  QQuickItem *r = row(800, "progress: 0.1", "\"status\"");
  QVariantMap other = r->property("model").toMap();
  // The new id makes the difference: the status class is still 1, yet 0.9 is drawn at once instead
  // of being approached from 0.1.
  other["row_id"] = 8;
  other["progress"] = 0.9;
  r->setProperty("model", other);
  EXPECT_DOUBLE_EQ(r->property("bar_drawn").toDouble(), 0.9);
}

TEST_F(DownloadRow, FrameStates) {
  show();
  // Selection wins: with selected set, fill and border are the same whether or not the row is
  // current. Current alone draws just an accent border on a transparent fill.
  const struct {
    bool selected, current;
    const char *fill;
    int border;
    const char *border_colour;
  } cases[] = {{false, false, "#00000000", 0, ""},
               {false, true, "#00000000", 1, "#FF1F6FEB"},
               {true, false, "#FFDBE8FF", 1, "#FF6AA8FF"},
               {true, true, "#FFDBE8FF", 1, "#FF6AA8FF"}};
  for (const auto &c : cases) {
    QQuickItem *r = row(800, QString("selected: %1").arg(c.selected ? "true" : "false"), "");
    r->setProperty("is_current", c.current);
    EXPECT_EQ(argb(r->property("color")), c.fill) << c.selected << c.current;
    EXPECT_EQ(r->property("border").value<QObject *>()->property("width").toInt(), c.border);
    if (c.border) {
      EXPECT_EQ(argb(r->property("border").value<QObject *>()->property("color")), c.border_colour);
    }
    objects_.clear();
  }
}

TEST_F(DownloadRow, GesturesCarryTheId) {
  show();
  QQuickItem *r = row(800, "", "");
  r->setY(100);
  // The signals are declared in QML and have no C++ member pointers, so the spies use SIGNAL()
  // signatures. These must match the declared argument types, or the spy is invalid and records
  // nothing.
  QSignalSpy pressed(r, SIGNAL(pressed_row(QVariant, bool, bool)));
  QSignalSpy dragged(r, SIGNAL(dragged(QVariant, int)));
  QSignalSpy menu(r, SIGNAL(menu_requested(QVariant, qreal, qreal)));
  QSignalSpy doubled(r, SIGNAL(double_clicked(QVariant)));
  // The row covers y 100 to 129, and a drag reports how many 29 px rows the pointer is away. 120
  // is still the row itself; 132 lies 32 px below its top, so band 1; 140 is band 1 again and
  // sends nothing; 95 is 5 px above it, so band -1. The division has to round downwards: cutting
  // -5 / 29 to 0 would lose that last step.
  QTest::mousePress(window_.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(50, 110));
  QTest::mouseMove(window_.get(), QPoint(50, 120));
  QTest::mouseMove(window_.get(), QPoint(50, 132)); // next band
  QTest::mouseMove(window_.get(), QPoint(50, 140));
  QTest::mouseMove(window_.get(), QPoint(50, 95)); // above the row
  QTest::mouseRelease(window_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 95));
  ASSERT_EQ(pressed.count(), 1);
  EXPECT_EQ(pressed[0], (QVariantList{7, true, false}));
  ASSERT_EQ(dragged.count(), 2);
  EXPECT_EQ(dragged[0], (QVariantList{7, 1}));
  EXPECT_EQ(dragged[1], (QVariantList{7, -1}));
  QTest::mouseClick(window_.get(), Qt::RightButton, Qt::NoModifier, QPoint(60, 112));
  ASSERT_EQ(menu.count(), 1);
  // The position is local to the row: window y 112 less the row's 100 gives 12.
  EXPECT_EQ(menu[0], (QVariantList{7, 60.0, 12.0}));
  EXPECT_EQ(pressed.count(), 1); // the right button presses nothing
  // Sent after the check on pressed, because a double click presses the left button as well.
  QTest::mouseDClick(window_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 112));
  EXPECT_EQ(doubled.count(), 1);
}

class PopupParts : public QmlFixture {};

TEST_F(PopupParts, EntryGeometryAndStates) {
  show();
  QQuickItem *plain = load("PopupMenuItem { width: 252; text: \"Open folder\"; icon_name: \"folder\" }");
  // Placed at y 40 to stay clear of the first entry, which is 26 px high and gets the mouse events
  // below.
  QQuickItem *indented = load("PopupMenuItem { y: 40; width: 252; text: \"Night\"; indented: true }");
  ASSERT_TRUE(plain && indented);
  EXPECT_EQ(plain->height(), 26);
  EXPECT_EQ(find_visual(plain, "caption")->x(), 32);
  EXPECT_EQ(find_visual(plain, "icon_slot")->x(), 8);
  EXPECT_EQ(find_visual(indented, "caption")->x(), 50);
  EXPECT_EQ(find_visual(indented, "icon_slot")->x(), 26);
  // The implicit width is the caption's own plus its left offset and 10 px on the right: 32 + 10 =
  // 42, and 50 + 10 = 60 when indented.
  EXPECT_EQ(plain->implicitWidth(), find_visual(plain, "caption")->implicitWidth() + 42);
  EXPECT_EQ(indented->implicitWidth(), find_visual(indented, "caption")->implicitWidth() + 60);
  EXPECT_EQ(find_visual(plain, "caption")->property("font").value<QFont>().weight(), QFont::Normal);
  plain->setProperty("bold", true);
  EXPECT_EQ(find_visual(plain, "caption")->property("font").value<QFont>().weight(), QFont::Bold);
  // Hover fill while enabled; disabled: dimmed, no fill, no click.
  QSignalSpy clicked(plain, SIGNAL(clicked()));
  QTest::mouseMove(window_.get(), QPoint(100, 12));
  QTest::mouseMove(window_.get(), QPoint(101, 13));
  EXPECT_EQ(argb(find_visual(plain, "fill")->property("color")), "#FFDBE8FF");
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(100, 12));
  EXPECT_EQ(clicked.count(), 1);
  plain->setProperty("enabled", false);
  // The pointer has not moved since the click, so the fill goes because the entry is disabled and
  // not because hover ended.
  EXPECT_EQ(argb(find_visual(plain, "fill")->property("color")), "#00000000");
  EXPECT_EQ(find_visual(plain, "content")->opacity(), 0.4);
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(100, 12));
  EXPECT_EQ(clicked.count(), 1);
  // The default icon colour is the theme's accent.
  const char *accents[] = {"#FF1F6FEB", "#FF3D7BFF", "#FF1565C0", "#FF7C5CFF", "#FF1F6FEB"};
  for (int t = 0; t < 5; ++t) {
    // The fifth pass uses theme 9, which shows the accent of theme 0.
    set_theme(t == 4 ? 9 : t);
    EXPECT_EQ(argb(plain->property("icon_color")), accents[t]) << t;
  }
}

TEST_F(PopupParts, CaptionAndSeparator) {
  QQuickItem *caption = load("PopupMenuCaption { width: 252; text: \"Move to queue\" }");
  QQuickItem *separator = load("PopupMenuSeparator { width: 252 }");
  ASSERT_TRUE(caption && separator);
  EXPECT_EQ(caption->height(), 22);
  EXPECT_EQ(geometry(find_visual(caption, "caption"), caption).topLeft(), QPointF(34, 0));
  EXPECT_EQ(find_visual(caption, "caption")->height(), 22);
  EXPECT_EQ(separator->height(), 7);
  // 6 px stay free on each side, 252 - 12 = 240, and 3 px above and below the line make up the
  // height of 7.
  EXPECT_EQ(geometry(find_visual(separator, "line"), separator), QRectF(6, 3, 240, 1));
  const char *lines[] = {"#FFDFE4EC", "#FF1B2846", "#FFC6D8EF", "#FF2A2250"};
  const char *captions[] = {"#FF5F6B78", "#FF8697BB", "#FF557090", "#FFA59FC0"};
  for (int t = 0; t < 4; ++t) {
    set_theme(t);
    EXPECT_EQ(argb(find_visual(separator, "line")->property("color")), lines[t]);
    EXPECT_EQ(argb(find_visual(caption, "caption")->property("color")), captions[t]);
  }
}

class TreeRow : public QmlFixture {};

TEST_F(TreeRow, LayoutByDepth) {
  for (int depth : {0, 1}) {
    QQuickItem *r =
        load(QString("SidebarTreeRow { width: 184; depth: %1; node_key: \"paused\"; label: \"Paused\"; "
                     "count_text: \"12\"; is_expandable: true }")
                 .arg(depth));
    ASSERT_TRUE(r);
    // One level is 16 px: at depth 0 the expander, icon and label start at 4, 20 and 41, at depth
    // 1 at 20, 36 and 57. The count is held to the right edge and does not move with depth.
    const qreal pad = depth * 16 + 4;
    EXPECT_EQ(r->height(), 23);
    EXPECT_EQ(find_visual(r, "expander")->x(), pad);
    EXPECT_EQ(find_visual(r, "icon_slot")->x(), pad + 16);
    EXPECT_EQ(find_visual(r, "label")->x(), pad + 37);
    QQuickItem *count = find_visual(r, "count");
    EXPECT_EQ(count->x() + count->width(), 184 - 6);
    EXPECT_EQ(find_visual(r, "label")->property("font").value<QFont>().weight(), QFont::Normal);
  }
  QQuickItem *header = load("SidebarTreeRow { width: 184; is_header: true; label: \"Queues\" }");
  EXPECT_EQ(find_visual(header, "label")->property("font").value<QFont>().weight(), QFont::DemiBold);
}

TEST_F(TreeRow, FillsAndStatusIconColours) {
  show();
  QQuickItem *r = load("SidebarTreeRow { width: 184; node_key: \"failed\"; label: \"Failed\" }");
  ASSERT_TRUE(r);
  EXPECT_EQ(argb(r->property("color")), "#00000000");
  QTest::mouseMove(window_.get(), QPoint(50, 10));
  QTest::mouseMove(window_.get(), QPoint(51, 11));
  EXPECT_EQ(argb(r->property("color")), "#FFEDF4FF");
  r->setProperty("is_selected", true); // selected wins over hover
  EXPECT_EQ(argb(r->property("color")), "#FFDBE8FF");
  EXPECT_EQ(r->property("border").value<QObject *>()->property("width").toInt(), 1);
  const struct {
    const char *key;
    const char *light, *dark;
  } icons[] = {{"finished", "#FF1F9D55", "#FF22C98A"},
               {"running", "#FF1F6FEB", "#FF3D7BFF"},
               {"paused", "#FFE08A00", "#FFF7A93B"},
               {"failed", "#FFD23B32", "#FFFF6B62"},
               {"unfinished", "#FF1F6FEB", "#FF3D7BFF"}};
  for (const auto &i : icons) {
    r->setProperty("node_key", i.key);
    // Looked up again for each key, since the slot may hold a new item after node_key changes and
    // an old pointer could then dangle.
    QQuickItem *icon = loaded(find_visual(r, "icon_slot"), "icon");
    ASSERT_TRUE(icon) << i.key;
    set_theme(0);
    EXPECT_EQ(argb(icon->property("icon_color")), i.light) << i.key;
    set_theme(1);
    EXPECT_EQ(argb(icon->property("icon_color")), i.dark) << i.key;
    set_theme(0);
  }
}

TEST_F(TreeRow, Gestures) {
  show();
  QQuickItem *r = load("SidebarTreeRow { y: 50; width: 184; is_expandable: true; label: \"All\" }");
  QSignalSpy clicked(r, SIGNAL(clicked()));
  QSignalSpy right(r, SIGNAL(right_clicked(qreal, qreal)));
  QSignalSpy toggled(r, SIGNAL(toggle_expanded()));
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(100, 60));
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(right.count(), 0);
  QTest::mouseClick(window_.get(), Qt::RightButton, {}, QPoint(90, 61));
  EXPECT_EQ(clicked.count(), 2); // a right click selects first
  ASSERT_EQ(right.count(), 1);
  EXPECT_EQ(right[0], (QVariantList{90.0, 11.0}));
  QTest::mouseDClick(window_.get(), Qt::LeftButton, {}, QPoint(100, 60));
  EXPECT_EQ(toggled.count(), 1);
  EXPECT_TRUE(r->property("toggled_by_double_click").toBool());
  // Without the pause the next press could be joined to the double click before it, and the flag
  // checked below could not tell the two ways of toggling apart.
  QTest::qWait(500);                                                   // past the double-click interval
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(6, 61)); // the expander box
  EXPECT_EQ(toggled.count(), 2);
  EXPECT_FALSE(r->property("toggled_by_double_click").toBool());
}

TEST_F(TreeRow, ToolbarButtonAndSeparator) {
  show();
  QQuickItem *button = load("ToolbarButton { icon_id: \"add\"; label: \"Add URL\" }");
  QQuickItem *small = load("ToolbarButton { x: 200; icon_id: \"add\"; small_buttons: true }");
  QQuickItem *separator = load("ToolbarSeparator { x: 300; height: 62 }");
  ASSERT_TRUE(button && small && separator);
  EXPECT_EQ(button->size(), QSizeF(72, 62));
  EXPECT_EQ(small->size(), QSizeF(34, 34));
  QQuickItem *line = separator->childItems().front();
  // 8 px stay free above and below the line, so a height of 62 gives 46 and, after the resize, 34
  // gives 18.
  EXPECT_EQ(geometry(line, separator), QRectF(4, 8, 1, 46));
  separator->setHeight(34);
  EXPECT_EQ(line->height(), 18);
  // Icon colour: the theme's text, the accent while hovered.
  const struct {
    int theme;
    const char *plain, *hover;
  } themes[] = {{0, "#FF1B1F24", "#FF1F6FEB"},
                {1, "#FFEAF0FF", "#FF3D7BFF"},
                {2, "#FF13243A", "#FF1565C0"},
                {3, "#FFECE9F6", "#FF7C5CFF"}};
  // Reached by position and not by objectName, so adding or reordering children in ToolbarButton
  // changes what this finds.
  QQuickItem *icon = button->childItems().at(1)->childItems().at(0); // content group, icon part
  for (const auto &t : themes) {
    set_theme(t.theme);
    // Parks the pointer away from the button first; the previous pass leaves it inside, where the
    // hover accent would be read instead of the plain colour.
    QTest::mouseMove(window_.get(), QPoint(500, 500));
    EXPECT_EQ(argb(icon->property("icon_color")), t.plain) << t.theme;
    QTest::mouseMove(window_.get(), QPoint(30, 30));
    QTest::mouseMove(window_.get(), QPoint(31, 31));
    EXPECT_EQ(argb(icon->property("icon_color")), t.hover) << t.theme;
  }
}

} // namespace
