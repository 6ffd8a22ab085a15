// Rendered pixels at the places the components fix: the selected tab's strip, the radio dot,
// the sort caret's colour, gradients, the focus border and the selected table row.

#include "qml_test_support.h"
#include "row_models.h"

#include <cmath>

using namespace yorv::ui::test;

namespace {

class Pixels : public QmlFixture {
protected:
  static QString at(const QImage &image, int x, int y) {
    return QColor(image.pixel(x, y)).name(QColor::HexArgb).toUpper();
  }
  static int distance(QRgb a, QColor b) {
    return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue());
  }
};

TEST_F(Pixels, SelectedTabStripCoversTheLineBelowIt) {
  // A tab at (20, 20) over the window background; the strip spans x 21 .. width-2, y 45 .. 46.
  const struct {
    int theme;
    const char *panel, *line, *base;
  } cases[] = {{0, "#FFFFFFFF", "#FFDFE4EC", "#FFF4F6FB"},
               {1, "#FF0A1124", "#FF1B2846", "#FF050A18"},
               {3, "#FF130F24", "#FF2A2250", "#FF0A0718"}};
  QQuickItem *root = load("Rectangle { width: 300; height: 100; color: AppTheme.window_background\n"
                          "  TabRow { objectName: \"tab\"; x: 20; y: 20; width: 100; text: \"Speed "
                          "Limiter\"; selected: true } }");
  ASSERT_TRUE(root);
  QQuickItem *tab = find(root, "tab");
  const int right = 20 + int(tab->width()) - 1;
  for (const auto &c : cases) {
    set_theme(c.theme);
    const QImage image = grab();
    EXPECT_EQ(at(image, 30, 45), c.panel) << c.theme; // the tab's last pixel row
    EXPECT_EQ(at(image, 30, 46), c.panel) << c.theme; // the row just below the tab
    EXPECT_EQ(at(image, 21, 46), c.panel) << c.theme; // strip starts at x 1
    EXPECT_EQ(at(image, right - 1, 46), c.panel) << c.theme;
    EXPECT_EQ(at(image, 20, 45), c.line) << c.theme;    // leftmost column left uncovered
    EXPECT_EQ(at(image, right, 45), c.line) << c.theme; // and the rightmost
    EXPECT_EQ(at(image, 30, 47), c.base) << c.theme;    // the strip ends at y 27
    EXPECT_EQ(at(image, 30, 20), c.line) << c.theme;    // top border
  }
  tab->setProperty("selected", false);
  set_theme(0);
  const QImage image = grab();
  EXPECT_EQ(at(image, 30, 45), "#FFDFE4EC"); // without the strip the bottom border shows
  EXPECT_EQ(at(image, 30, 46), "#FFF4F6FB");
}

TEST_F(Pixels, RadioDotSitsInTheMarkCentre) {
  QQuickItem *root =
      load("Rectangle { width: 200; height: 40; color: \"#FF808080\"\n"
           "  RadioOption { objectName: \"option\"; x: 10; y: 10; text: \"Choice\"; checked: true } }");
  ASSERT_TRUE(root);
  const struct {
    int theme;
    const char *accent, *field;
  } cases[] = {{0, "#FF1F6FEB", "#FFFFFFFF"}, {1, "#FF3D7BFF", "#FF0A1226"}, {2, "#FF1565C0", "#FFFFFFFF"}};
  // The mark is at (10, 14) in the window; its centre (7, 7) is at (17, 21).
  for (const auto &c : cases) {
    set_theme(c.theme);
    const QImage image = grab();
    EXPECT_EQ(at(image, 17, 21), c.accent) << c.theme;
    EXPECT_EQ(at(image, 16, 20), c.accent) << c.theme;
    EXPECT_EQ(at(image, 12, 21), c.field) << c.theme; // between ring and dot
    EXPECT_EQ(at(image, 17, 16), c.field) << c.theme;
  }
  find(root, "option")->setProperty("checked", false);
  set_theme(0);
  EXPECT_EQ(at(grab(), 17, 21), "#FFFFFFFF");
}

TEST_F(Pixels, SortCaretDrawsInTheMutedColour) {
  QQuickItem *root =
      load("Rectangle { width: 300; height: 40; color: AppTheme.window_background\n"
           "  ColumnHeader { objectName: \"h\"; x: 0; y: 0; width: 100; text: \"\"; key: \"eta\"; "
           "sort_key: \"eta\" }\n"
           "  ColumnHeader { x: 100; y: 0; width: 100; text: \"\"; key: \"size\"; sort_key: \"eta\" } }");
  ASSERT_TRUE(root);
  const struct {
    int theme;
    const char *muted;
  } cases[] = {{0, "#FF5F6B78"}, {1, "#FF8697BB"}, {2, "#FF557090"}, {3, "#FFA59FC0"}};
  for (const auto &c : cases) {
    set_theme(c.theme);
    const QImage image = grab();
    const QColor want(c.muted);
    const QColor base = singleton("AppTheme")->property("window_background").value<QColor>();
    // Somewhere in the caret's 16 x 16 box at (84, 4) the glyph is painted solid in the muted colour.
    int solid = 0;
    for (int y = 4; y < 20; ++y)
      for (int x = 84; x < 99; ++x)
        solid += distance(image.pixel(x, y), want) <= 6;
    EXPECT_GT(solid, 4) << c.theme;
    // The unsorted header next to it shows nothing in its caret box.
    int painted = 0;
    for (int y = 4; y < 20; ++y)
      for (int x = 184; x < 199; ++x)
        painted += distance(image.pixel(x, y), base) > 6;
    EXPECT_EQ(painted, 0) << c.theme;
  }
}

TEST_F(Pixels, TableHeaderGradientAndSelectedRow) {
  yorv::ui::DataTableRowModel rows;
  rows.set_rows({{"a", "", ""}, {"b", "", ""}, {"c", "", ""}});
  QQuickItem *table = load("DataTable { width: 300; height: 150; title1: \"\"; current_row: 1 }");
  ASSERT_TRUE(table);
  table->setProperty("rows", QVariant::fromValue(static_cast<QObject *>(&rows)));
  const struct {
    int theme;
    const char *top, *bottom, *selection, *frame;
  } cases[] = {{1, "#FF101B38", "#FF0C1428", "#FF16305F", "#FF1B2846"},
               {2, "#FFF7FBFF", "#FFE3EEFB", "#FFCFE4FF", "#FFC6D8EF"}};
  for (const auto &c : cases) {
    set_theme(c.theme);
    const QImage image = grab();
    const QRgb top = image.pixel(150, 1);
    const QRgb bottom = image.pixel(150, 22);
    EXPECT_LE(distance(top, QColor(c.top)), 6) << c.theme;
    EXPECT_LE(distance(bottom, QColor(c.bottom)), 6) << c.theme;
    EXPECT_EQ(at(image, 150, 23 + 21 + 10), c.selection) << c.theme; // row 1
    EXPECT_EQ(at(image, 0, 100), c.frame) << c.theme;
  }
}

TEST_F(Pixels, BrowserDiscGradientRunsFromTopLeftToBottomRight) {
  QQuickItem *tile = load(
      "BrowserRow { width: 150; name: \"B\"; hint: \"n\"; brand_color: \"#FF2060E0\"; installed: true }");
  ASSERT_TRUE(tile);
  show();
  QQuickItem *disc = find(tile, "disc");
  const QPointF origin = disc->mapToScene(QPointF(0, 0));
  // Let the canvas paint.
  QImage image;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        image = window_->grabWindow();
        return distance(image.pixel(int(origin.x()) + 26, int(origin.y()) + 3), QColor("#FFFFFFFF")) > 30;
      },
      3000));
  const QColor brand("#FF2060E0");
  const QColor dark = brand.darker(140);
  // Near the top-left edge the brand colour, near the bottom-right the darker end.
  const QRgb near_start = image.pixel(int(origin.x()) + 12, int(origin.y()) + 12);
  const QRgb near_end = image.pixel(int(origin.x()) + 40, int(origin.y()) + 40);
  EXPECT_LT(distance(near_start, brand), distance(near_start, dark));
  EXPECT_LT(distance(near_end, dark), distance(near_end, brand));
  EXPECT_LE(distance(image.pixel(int(origin.x()) + 45, int(origin.y()) + 45), QColor("#FF2E9E4F")),
            6); // badge
}

// WCAG contrast ratio of two colours.
double contrast(QColor a, QColor b) {
  auto luminance = [](QColor c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The toolbar's icons, large and small, at rest and under the pointer, drawn on the window
// background of every theme: the strokes are painted in the theme's icon colour and stand out.
TEST_F(Pixels, ToolbarIconPartsStandOutOnEveryTheme) {
  QQuickItem *root = load("ThemedRoot { width: 200; height: 60\n"
                          "  ToolbarButtonIcon { objectName: \"large\"; x: 10; y: 10; icon_id: \"add\" }\n"
                          "  ToolbarButtonIcon { objectName: \"small\"; x: 60; y: 10; icon_id: \"add\"; "
                          "small_buttons: true } }");
  ASSERT_TRUE(root);
  const struct {
    int theme;
    bool hovered;
    const char *icon;
  } cases[] = {{0, false, "#FF1B1F24"}, {1, false, "#FFEAF0FF"}, {2, false, "#FF13243A"},
               {3, false, "#FFECE9F6"}, {0, true, "#FF1F6FEB"},  {1, true, "#FF3D7BFF"},
               {2, true, "#FF1565C0"},  {3, true, "#FF7C5CFF"}};
  for (const auto &c : cases) {
    set_theme(c.theme);
    for (const char *name : {"large", "small"})
      find(root, name)->setProperty("hovered", c.hovered);
    const QImage image = grab();
    const QColor base = singleton("AppTheme")->property("window_background").value<QColor>();
    for (const QRect box : {QRect(10, 10, 32, 32), QRect(60, 10, 24, 24)}) {
      int solid = 0;
      QColor strongest = base;
      for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
          const QColor px(image.pixel(x, y));
          solid += distance(image.pixel(x, y), QColor(c.icon)) <= 24;
          if (contrast(px, base) > contrast(strongest, base))
            strongest = px;
        }
      EXPECT_GT(solid, 8) << c.theme << " " << c.hovered << " " << box.width();
      EXPECT_GE(contrast(strongest, base), 3.0) << c.theme << " " << c.hovered << " " << box.width();
    }
  }
}

// The table's scroll handle stands out from its track and from the rows, in every theme, and the
// selected row shows up to the bar.
TEST_F(Pixels, TableScrollHandleIsPlainToSee) {
  yorv::ui::DataTableRowModel rows;
  rows.set_rows(std::vector<yorv::ui::DataTableRowData>(40, {"name", "", ""}));
  QQuickItem *root = load("ThemedRoot { width: 320; height: 170\n"
                          "  DataTable { objectName: \"table\"; x: 10; y: 10; width: 300; height: 150; "
                          "title1: \"\"; current_row: 0 } }");
  ASSERT_TRUE(root);
  QQuickItem *table = find(root, "table");
  table->setProperty("rows", QVariant::fromValue(static_cast<QObject *>(&rows)));
  QQuickItem *track = find(table, "vertical_track");
  ASSERT_TRUE(QTest::qWaitFor([&] { return track->isVisible(); }, 2000));
  QQuickItem *handle = track->property("contentItem").value<QQuickItem *>();
  ASSERT_TRUE(handle);
  const QPoint in_handle = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
  const QPoint in_track = track->mapToScene(QPointF(track->width() / 2, track->height() - 4)).toPoint();
  const QPoint row_end =
      find(table, "rows")->mapToScene(QPointF(find(table, "rows")->width() - 1, 10)).toPoint();
  for (int theme = 0; theme < 4; ++theme) {
    set_theme(theme);
    const QImage image = grab();
    const QColor handle_px(image.pixel(in_handle));
    const QColor track_px(image.pixel(in_track));
    const QColor panel = singleton("AppTheme")->property("panel_background").value<QColor>();
    EXPECT_GE(contrast(handle_px, track_px), 3.0) << theme;
    EXPECT_GE(contrast(handle_px, panel), 3.0) << theme;
    EXPECT_EQ(at(image, row_end.x(), row_end.y()), argb(singleton("AppTheme")->property("selection")))
        << theme;
  }
}

TEST_F(Pixels, FocusedInputBoxBorder) {
  QQuickItem *box = load("InputBox { x: 10; y: 10; width: 200; placeholder: \"Hint\" }");
  ASSERT_TRUE(box);
  show();
  EXPECT_EQ(at(grab(), 10, 29), "#FFE2E8F3");
  find(box, "input")->forceActiveFocus();
  EXPECT_EQ(at(grab(), 10, 29), "#FF1F6FEB");
}

} // namespace
