// The repeated rows of the progress window, the site grabber, the playlist dialog, the
// scheduler window and the browser-extension dialog.

#include "qml_test_support.h"

#include <QSignalSpy>

using namespace yorv::ui::test;

namespace {

// Loads the small rows that several windows repeat, each by itself with literal property values.
// The layout tests look parts up by name and compare rectangles and colours, some of them reusing
// one row while the theme or a property changes. The mouse tests call show() first, place the row
// in the window with x and y, and use the click and hover helpers at window coordinates. A click
// is reported by signal, with the row's index where it has one, and the shown state follows the
// properties the row is given.
class ListRows : public QmlFixture {
protected:
  void click(QPointF at) { QTest::mouseClick(window_.get(), Qt::LeftButton, {}, at.toPoint()); }
  // Goes to a neighbouring point first, so the final move is a real change of position even when
  // the pointer already rests at the target.
  void hover(QPointF at) {
    QTest::mouseMove(window_.get(), (at + QPointF(1, 1)).toPoint());
    QTest::mouseMove(window_.get(), at.toPoint());
  }
  static QRectF geometry(QQuickItem *item, QQuickItem *in) {
    return QRectF(item->mapToItem(in, QPointF(0, 0)), item->size());
  }
};

TEST_F(ListRows, ConnectionRowCellsAndStateColour) {
  // Theme 5 has no palette of its own here and shows the accent of theme 0.
  const struct {
    int theme;
    bool active;
    const char *colour;
  } cases[] = {{0, true, "#FF1F6FEB"},  {0, false, "#FF5F6B78"}, {1, true, "#FF3D7BFF"},
               {1, false, "#FF8697BB"}, {2, true, "#FF1565C0"},  {2, false, "#FF557090"},
               {3, true, "#FF7C5CFF"},  {3, false, "#FFA59FC0"}, {5, true, "#FF1F6FEB"}};
  QQuickItem *row = load("ConnectionListRow { width: 400; number_text: \"3\"; downloaded_text: \"1.50 MB\"; "
                         "state_text: \"Receiving data…\" }");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->height(), 19);
  EXPECT_EQ(geometry(find(row, "number"), row), QRectF(0, 0, 34, 19));
  EXPECT_EQ(geometry(find(row, "downloaded"), row), QRectF(34, 0, 110, 19));
  // The first two cells are fixed at 34 and 110 px, and the state takes the rest: 400 - 144 = 256.
  EXPECT_EQ(geometry(find(row, "state"), row), QRectF(144, 0, 256, 19));
  EXPECT_EQ(find(row, "number")->property("horizontalAlignment").toInt(), Qt::AlignHCenter);
  EXPECT_EQ(find(row, "downloaded")->property("text").toString(), " 1.50 MB");
  for (const auto &c : cases) {
    set_theme(c.theme);
    row->setProperty("active", c.active);
    EXPECT_EQ(argb(find(row, "state")->property("color")), c.colour) << c.theme << c.active;
  }
  row->setProperty("downloaded_text", "");
  EXPECT_EQ(find(row, "downloaded")->property("text").toString(), " ");
  row->setProperty("number_text", "a number far too long for the first cell");
  EXPECT_EQ(find(row, "number")->width(), 34);
}

// In Arabic a connection's speed reads in its own order after the right-to-left state ("146.43 KB/s",
// not "KB/s 146.43"): the speed is one isolated run; in English the text is unchanged.
TEST_F(ListRows, ConnectionSpeedKeepsItsOrderInArabic) {
  QQuickItem *row = load(QString::fromUtf8("ConnectionListRow { width: 400; number_text: \"1\"; "
                                           "state_text: \"جارٍ استقبال البيانات…\"; "
                                           "speed_text: \"146.43 KB/s\"; active: true }"));
  ASSERT_TRUE(row);
  QQuickItem *state = find(row, "state");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->property("text").toString(), QString::fromUtf8("جارٍ استقبال البيانات…  146.43 KB/s"));
  // Language 1 wraps the speed in U+2068 and U+2069, which open and close an isolated run. Its
  // direction comes from its first strong letter, the K, so it reads left to right and its digits
  // are not pulled into the Arabic order. The two blanks stay outside the run.
  set_language(1);
  EXPECT_EQ(state->property("text").toString(),
            QString::fromUtf8("جارٍ استقبال البيانات…  \u2068146.43 KB/s\u2069"));
  set_language(0);
}

TEST_F(ListRows, TickBoxesOfLinkAndVideoRows) {
  // A ticked box uses the accent for fill and border. An unticked one has the muted colour as
  // border, with a white fill in themes 0 and 2 and a dark one in 1 and 3. The boxes are centred
  // in their rows: (22 - 14) / 2 = 4 and (24 - 14) / 2 = 5.
  const struct {
    const char *component;
    bool checked;
    int theme;
    const char *fill, *border;
    QRectF box;
  } cases[] = {
      {"GrabbedLinkRow", false, 0, "#FFFFFFFF", "#FF5F6B78", {11, 4, 14, 14}},
      {"GrabbedLinkRow", true, 0, "#FF1F6FEB", "#FF1F6FEB", {11, 4, 14, 14}},
      {"GrabbedLinkRow", false, 1, "#FF0A1226", "#FF8697BB", {11, 4, 14, 14}},
      {"GrabbedLinkRow", true, 3, "#FF7C5CFF", "#FF7C5CFF", {11, 4, 14, 14}},
      {"PlaylistVideoRow", false, 2, "#FFFFFFFF", "#FF557090", {14, 5, 14, 14}},
      {"PlaylistVideoRow", true, 1, "#FF3D7BFF", "#FF3D7BFF", {14, 5, 14, 14}},
      {"PlaylistVideoRow", false, 3, "#FF0A1226", "#FFA59FC0", {14, 5, 14, 14}},
  };
  for (const auto &c : cases) {
    set_theme(c.theme);
    QQuickItem *row =
        load(QString("%1 { width: 700; checked: %2 }").arg(c.component, c.checked ? "true" : "false"));
    ASSERT_TRUE(row);
    QQuickItem *box = find(row, "tick_box");
    EXPECT_EQ(geometry(box, row), c.box) << c.component;
    EXPECT_EQ(argb(box->property("color")), c.fill) << c.component << c.checked << c.theme;
    EXPECT_EQ(argb(box->property("border").value<QObject *>()->property("color")), c.border);
    EXPECT_EQ(box->property("radius").toDouble(), 2);
    QQuickItem *mark = loaded(row, "check_mark");
    // The mark exists only while the row is ticked, so null is the expected result for an unticked
    // row.
    ASSERT_EQ(mark != nullptr, c.checked);
    if (mark) {
      EXPECT_EQ(geometry(mark, box), QRectF(1, 1, 12, 12));
      EXPECT_EQ(mark->property("name").toString(), "check");
      EXPECT_EQ(argb(mark->property("icon_color")), "#FFFFFFFF");
    }
  }
}

TEST_F(ListRows, GrabbedLinkRowGrid) {
  QQuickItem *row = load("GrabbedLinkRow { width: 900; kind: \"text\"; name: \"index.html\"; ext: \"\"; "
                         "text: \"Home\"; url: \"https://example.org/\" }");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->height(), 22);
  // The cells stand 4 px apart: name ends at 58 + 256 = 314 and ext starts at 318. The url takes
  // what is left, 900 - 548 = 352.
  const struct {
    const char *cell;
    QRectF geometry;
    const char *colour;
  } cells[] = {{"name", {58, 0, 256, 22}, "#FF1B1F24"},
               {"ext", {318, 0, 56, 22}, "#FF5F6B78"},
               {"link_text", {378, 0, 166, 22}, "#FF5F6B78"},
               {"url", {548, 0, 352, 22}, "#FF1F6FEB"}};
  for (const auto &c : cells) {
    EXPECT_EQ(geometry(find(row, c.cell), row), c.geometry) << c.cell;
    EXPECT_EQ(argb(find(row, c.cell)->property("color")), c.colour) << c.cell;
  }
  EXPECT_EQ(find(row, "url")->property("font").value<QFont>().pixelSize(), 11);
  QQuickItem *icon = find(row, "file_icon");
  EXPECT_EQ(geometry(icon, row), QRectF(36, 3, 16, 16));
  EXPECT_EQ(icon->property("kind").toString(), "text");
}

TEST_F(ListRows, PlaylistVideoRowGrid) {
  // The properties text, name and ext carry the number, the title and the length. The title is the
  // part that stretches, from 78 to 4 px before the 76 px length cell: 500 - 76 - 4 - 78 = 342.
  QQuickItem *row =
      load("PlaylistVideoRow { width: 500; text: \"12\"; name: \"A title\"; ext: \"1:00:00\" }");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->height(), 24);
  EXPECT_EQ(geometry(find(row, "number"), row), QRectF(38, 0, 36, 24));
  EXPECT_EQ(geometry(find(row, "title"), row), QRectF(78, 0, 342, 24));
  EXPECT_EQ(geometry(find(row, "length"), row), QRectF(424, 0, 76, 24));
  EXPECT_EQ(find(row, "length")->property("horizontalAlignment").toInt(), Qt::AlignRight);
  EXPECT_EQ(argb(find(row, "number")->property("color")), "#FF5F6B78");
  EXPECT_EQ(argb(find(row, "title")->property("color")), "#FF1B1F24");
}

// A click anywhere on a link or video row asks for a toggle of that index; the tick follows
// only the record.
TEST_F(ListRows, RowClicksReportTheirIndexOnce) {
  show();
  // The points fall on the tick box, the icon and the url of the link row, and on the tick box and
  // the title of the video row, so each of these parts must lead to the one signal.
  const struct {
    const char *component;
    double x;
  } cases[] = {{"GrabbedLinkRow", 15},
               {"GrabbedLinkRow", 40},
               {"GrabbedLinkRow", 600},
               {"PlaylistVideoRow", 20},
               {"PlaylistVideoRow", 480}};
  for (const auto &c : cases) {
    QQuickItem *row = load(QString("%1 { y: 100; width: 700; row_index: 7 }").arg(c.component));
    ASSERT_TRUE(row);
    QSignalSpy spy(row, SIGNAL(clicked(int)));
    click(QPointF(c.x, 110));
    ASSERT_EQ(spy.count(), 1) << c.component << c.x;
    EXPECT_EQ(spy.at(0).at(0).toInt(), 7);
    EXPECT_FALSE(row->property("checked").toBool());
    hover(QPointF(c.x, 110));
    EXPECT_EQ(argb(row->property("color")), "#FFEDF4FF");
    hover(QPointF(c.x, 300));
    EXPECT_EQ(argb(row->property("color")), "#00000000");
    // The next row is loaded at the same place. A hidden item takes no mouse events, so this one
    // cannot catch its clicks.
    row->setVisible(false);
  }
}

TEST_F(ListRows, SchedulerQueueRow) {
  // The icon depends on running and the text on count: 0 and -1 show nothing, the other counts get
  // two trailing blanks. As the count item reaches the right edge, those blanks serve as its
  // margin.
  const struct {
    bool active;
    int count;
    int theme;
    const char *icon, *icon_colour, *count_text;
  } cases[] = {
      {true, 3, 0, "play", "#FF1F9D55", "3  "}, {false, 0, 0, "clock", "#FF1F6FEB", ""},
      {true, 1, 1, "play", "#FF22C98A", "1  "}, {false, 12, 2, "clock", "#FF1565C0", "12  "},
      {true, -1, 3, "play", "#FF22C98A", ""},   {false, 2, 3, "clock", "#FF7C5CFF", "2  "},
  };
  for (const auto &c : cases) {
    set_theme(c.theme);
    QQuickItem *row = load(QString("SchedulerQueueRow { width: 260; name: \"Main\"; running: %1; count: %2 }")
                               .arg(c.active ? "true" : "false")
                               .arg(c.count));
    ASSERT_TRUE(row);
    QQuickItem *icon = find(row, "state_icon");
    EXPECT_EQ(icon->property("name").toString(), c.icon);
    EXPECT_EQ(argb(icon->property("icon_color")), c.icon_colour) << c.theme << c.active;
    EXPECT_EQ(geometry(icon, row), QRectF(8, 4, 16, 16));
    QQuickItem *count = find(row, "count");
    EXPECT_EQ(count->property("text").toString(), c.count_text);
    EXPECT_EQ(count->x() + count->width(), 260);
    EXPECT_EQ(find(row, "name")->x(), 30);
  }
}

TEST_F(ListRows, SchedulerQueueRowSelectionAndClick) {
  show();
  QQuickItem *row =
      load("SchedulerQueueRow { y: 50; width: 260; name: \"Main\"; row_index: 2; selected: true }");
  ASSERT_TRUE(row);
  QSignalSpy spy(row, SIGNAL(clicked(int)));
  hover(QPointF(100, 60));
  EXPECT_EQ(argb(row->property("color")), "#FFDBE8FF"); // the selection wins over hover
  // Two quick clicks on one spot must give two signals, and a row that is already selected reports
  // all the same.
  click(QPointF(100, 60));
  click(QPointF(100, 60));
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(1).at(0).toInt(), 2);
  // The pointer is still over the row, so clearing the selection uncovers the hover fill.
  row->setProperty("selected", false);
  EXPECT_EQ(argb(row->property("color")), "#FFEDF4FF");
  set_theme(1);
  row->setProperty("selected", true);
  EXPECT_EQ(argb(row->property("color")), "#FF16305F");
}

TEST_F(ListRows, BrowserRow) {
  show();
  // The row replaces the hint with its own translated text when the browser is not installed. An
  // installed one shows the hint as given, which is why it stays English in language 1.
  const struct {
    bool installed;
    int language;
    double opacity;
    const char *status, *status_colour;
  } cases[] = {{true, 0, 1.0, "Click to add", "#FF1F6FEB"},
               {false, 0, 0.55, "Not installed on this computer", "#FF5F6B78"},
               {false, 1, 0.55, "غير مثبّت على هذا الكمبيوتر", "#FF5F6B78"},
               {true, 1, 1.0, "Click to add", "#FF1F6FEB"}};
  for (const auto &c : cases) {
    set_language(c.language);
    QQuickItem *tile = load(QString("BrowserRow { x: 300; y: 300; width: 150; name: \"Browser\"; "
                                    "hint: \"Click to add\"; brand_color: \"#FFE8710A\"; installed: %1 }")
                                .arg(c.installed ? "true" : "false"));
    ASSERT_TRUE(tile);
    EXPECT_DOUBLE_EQ(tile->opacity(), c.opacity);
    QQuickItem *status = find(tile, "status");
    EXPECT_EQ(status->property("text").toString(), QString::fromUtf8(c.status));
    EXPECT_EQ(argb(status->property("color")), c.status_colour);
    QQuickItem *title = find(tile, "title");
    EXPECT_EQ(title->property("font").value<QFont>().pixelSize(), 14);
    EXPECT_EQ(title->width(), 126);
    QQuickItem *card = find(tile, "card");
    EXPECT_EQ(card->property("radius").toDouble(), 8);
    // A lambda, since the colour is read again after each move of the pointer.
    auto border = [&] { return argb(card->property("border").value<QObject *>()->property("color")); };
    EXPECT_EQ(border(), "#FFDFE4EC");
    EXPECT_EQ(argb(card->property("color")), "#FFFFFFFF");
    hover(QPointF(320, 320));
    EXPECT_EQ(border(), "#FFE8710A");
    EXPECT_EQ(argb(card->property("color")), "#FFEDF4FF");
    QSignalSpy spy(tile, SIGNAL(clicked()));
    click(QPointF(320, 320));
    EXPECT_EQ(spy.count(), 1); // a tile of a browser that is not installed still reports
    // Besides showing the return to the normal border, this leaves the pointer outside the place
    // where the next tile is loaded, whose first colour checks expect no hover.
    hover(QPointF(5, 5));
    EXPECT_EQ(border(), "#FFDFE4EC");
    EXPECT_EQ(find(tile, "disc")->width(), 52);
    EXPECT_EQ(argb(find(tile, "badge")->property("color")), "#FF2E9E4F");
    tile->setVisible(false);
  }
}

} // namespace
