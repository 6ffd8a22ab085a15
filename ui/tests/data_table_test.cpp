// The data table: frame and header by theme, the column conditions, row selection and clicks.

#include "qml_test_support.h"
#include "row_models.h"

#include <QJSValue>
#include <QQmlListReference>
#include <QSignalSpy>
#include <QWheelEvent>

using namespace yorv::ui::test;
using yorv::ui::DataTableRowData;
using yorv::ui::DataTableRowModel;

namespace {

// Fixture for a 400 x 200 table over five known rows. The geometry used throughout follows from
// it: a 1 px border leaves 398 px of width, the header takes y 1 to 23, and rows of 21 px follow,
// so row i starts at 23 + 21 * i.
class DataTable : public QmlFixture {
protected:
  void SetUp() override {
    QmlFixture::SetUp();
    std::vector<DataTableRowData> rows;
    // The second text stays empty on purpose: the column test checks how a cell shows an empty
    // text.
    for (int i = 0; i < 5; ++i)
      rows.push_back({QString("file-%1.zip").arg(i), "", QString("state %1").arg(i)});
    model_.set_rows(rows);
  }

  // `props` is pasted into the markup, so several properties are separated by semicolons. The
  // model is attached afterwards as a QObject pointer, because markup text cannot name a C++
  // object. A null result is passed on for the caller's ASSERT_TRUE.
  QQuickItem *table(const QString &props) {
    QQuickItem *t = load("DataTable { width: 400; height: 200; " + props + " }");
    if (t)
      t->setProperty("rows", QVariant::fromValue(static_cast<QObject *>(&model_)));
    return t;
  }

  // Asks the view for the delegate of a row. The result is null when the view has not created that
  // delegate, so tests process events after loading the table.
  QQuickItem *row_at(QQuickItem *t, int index) {
    QQuickItem *list = find(t, "rows");
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
    return item;
  }

  DataTableRowModel model_;
};

TEST_F(DataTable, FrameAndHeaderFollowTheTheme) {
  QQuickItem *t = table("title1: \"Server\"; title2: \"Connections\"; width2: 110");
  ASSERT_TRUE(t);
  const struct {
    int theme;
    const char *background, *border, *top, *bottom;
  } cases[] = {{0, "#FFFFFFFF", "#FFDFE4EC", "#FFFFFFFF", "#FFEEF1F5"},
               {1, "#FF0A1124", "#FF1B2846", "#FF101B38", "#FF0C1428"},
               {2, "#FFFFFFFF", "#FFC6D8EF", "#FFF7FBFF", "#FFE3EEFB"},
               {3, "#FF130F24", "#FF2A2250", "#FF1D1743", "#FF171232"}};
  QQuickItem *header = find(t, "header");
  QObject *gradient = header->property("gradient").value<QJSValue>().toQObject();
  ASSERT_TRUE(gradient);
  // The stops are fetched once, before the themes change. The expectations therefore hold only if
  // the colours of these same stops follow the theme.
  QQmlListReference stops(gradient, "stops");
  ASSERT_EQ(stops.count(), 2);
  for (const auto &c : cases) {
    set_theme(c.theme);
    EXPECT_EQ(argb(t->property("color")), c.background) << c.theme;
    EXPECT_EQ(argb(t->property("border").value<QObject *>()->property("color")), c.border) << c.theme;
    EXPECT_EQ(argb(stops.at(0)->property("color")), c.top) << c.theme;
    EXPECT_EQ(argb(stops.at(1)->property("color")), c.bottom) << c.theme;
  }
  // The frame's 1 px border explains the numbers: x and y are 1, and 400 - 2 gives the width 398.
  EXPECT_EQ(QRectF(header->x(), header->y(), header->width(), header->height()), QRectF(1, 1, 398, 22));
}

// An absent column must give its width back to the first one, whatever its width property says. In
// the first case `width2` is 140, yet the first header cell keeps all 398 px; with both columns
// present it gets 398 - 90 - 110 = 198.
TEST_F(DataTable, ColumnsExistWhileTheirTitlesAreNotEmpty) {
  const struct {
    const char *title2, *title3;
    double width2, width3;
    bool cell2, cell3;
    double cell1_width; // of the header's first cell
  } cases[] = {
      {"", "", 140, 0, false, false, 398},
      {"Size", "", 90, 0, true, false, 308},
      {"Size", "Status", 90, 110, true, true, 198},
      {"Size", "Status", 90, 0, true, true, 308}, // a third column with no width of its own
      {" ", "", 140, 0, true, false, 258},        // a title of one blank counts as present
      {"", "Status", 140, 110, false, true, 288},
  };
  show();
  for (const auto &c : cases) {
    // arg() fills the lowest-numbered marker left, so the titles take %1 and %2 in one call, then
    // `width2` takes %3 and `width3` takes %4.
    QQuickItem *t =
        table(QString("title1: \"File name\"; title2: \"%1\"; title3: \"%2\"; width2: %3; width3: %4")
                  .arg(c.title2, c.title3)
                  .arg(c.width2)
                  .arg(c.width3));
    ASSERT_TRUE(t);
    QCoreApplication::processEvents();
    // A null from loaded() is a valid answer here: it stands for a column that does not exist.
    EXPECT_EQ(loaded(t, "header2") != nullptr, c.cell2) << c.title2;
    EXPECT_EQ(loaded(t, "header3") != nullptr, c.cell3) << c.title3;
    EXPECT_EQ(find(t, "header1")->width(), c.cell1_width) << c.title2 << "|" << c.title3;
    QQuickItem *row = row_at(t, 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->width(), 398);
    EXPECT_EQ(row->height(), 21);
    QQuickItem *cell2 = loaded(row, "cell2");
    QQuickItem *cell3 = loaded(row, "cell3");
    EXPECT_EQ(cell2 != nullptr, c.cell2);
    EXPECT_EQ(cell3 != nullptr, c.cell3);
    if (cell2) {
      EXPECT_EQ(cell2->property("text").toString(), "  "); // an empty text still shows the two spaces
      EXPECT_EQ(cell2->width(), c.width2);
      // Columns are packed against the right edge. With widths 90 and 110 the second cell starts
      // at 398 - 90 - 110 = 198; without a third column it would start at 308.
      EXPECT_EQ(cell2->mapToItem(row, QPointF(0, 0)).x(), 398 - c.width2 - (c.cell3 ? c.width3 : 0));
    }
    if (cell3) {
      EXPECT_EQ(cell3->property("text").toString(), "  state 0");
      EXPECT_EQ(cell3->width(), c.width3);
    }
    QQuickItem *cell1 = find(row, "cell1");
    EXPECT_EQ(cell1->x(), 6);
    // The text starts 6 px in but ends where the header cell ends: with both columns 6 + 192 =
    // 198, the width of `header1` in that case.
    EXPECT_EQ(cell1->width(), 392 - (c.cell2 ? c.width2 : 0) - (c.cell3 ? c.width3 : 0));
    EXPECT_EQ(cell1->property("text").toString(), "file-0.zip");
    // Each case loads a table of its own, so this one is hidden before the next appears.
    t->setVisible(false);
  }
}

// The order matters to handlers: `current_row` must already hold the new row when row_clicked
// arrives. `seen` starts at -2, which is neither a row nor the -1 of an empty selection, so an
// unchanged value would show that the handler did not run.
TEST_F(DataTable, ClickSelectsThenReports) {
  show();
  // `seen` records current_row as it stands when row_clicked arrives.
  QQuickItem *t = table("title1: \"File name\"; title2: \"Size\"; property int seen: -2; "
                        "onRow_clicked: seen = current_row");
  ASSERT_TRUE(t);
  QCoreApplication::processEvents();
  EXPECT_EQ(t->property("current_row").toInt(), -1);
  // The signal is declared in markup and has no C++ member pointer, so the spy needs the SIGNAL()
  // string form.
  QSignalSpy spy(t, SIGNAL(row_clicked(int)));
  auto click_row = [&](int index) {
    // Aims near the middle of a row: row 2 covers y 65 to 86 and is clicked at 75. This holds only
    // while the list is not scrolled.
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(50, 23 + 21 * index + 10));
  };
  click_row(2);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
  EXPECT_EQ(t->property("seen").toInt(), 2);
  EXPECT_EQ(t->property("current_row").toInt(), 2);
  click_row(2); // the selected row again: reported again, still selected
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(1).at(0).toInt(), 2);
  EXPECT_EQ(t->property("current_row").toInt(), 2);
  click_row(0);
  EXPECT_EQ(t->property("current_row").toInt(), 0);
  EXPECT_EQ(spy.count(), 3);
}

// The selection colour wins over the hover colour on the same row, and a row with neither is
// transparent. Index 7 lies outside the four themes and must give the colours of theme 0.
TEST_F(DataTable, RowBackgroundSelectionOverHover) {
  show();
  QQuickItem *t = table("title1: \"File name\"");
  ASSERT_TRUE(t);
  QCoreApplication::processEvents();
  const struct {
    int theme;
    const char *selection, *hover;
  } cases[] = {{0, "#FFDBE8FF", "#FFEDF4FF"},
               {1, "#FF16305F", "#FF131F3B"},
               {2, "#FFCFE4FF", "#FFE3EFFF"},
               {3, "#FF2B2260", "#FF221A45"},
               {7, "#FFDBE8FF", "#FFEDF4FF"}};
  for (const auto &c : cases) {
    set_theme(c.theme);
    t->setProperty("current_row", 1);
    // Two moves to different points, y 49 and y 54, both inside row 1, which covers 44 to 65. The
    // pointer comes from row 2 in every round after the first.
    QTest::mouseMove(window_.get(), QPoint(51, 23 + 21 + 5));
    QTest::mouseMove(window_.get(), QPoint(50, 23 + 21 + 10)); // over row 1, the selected one
    EXPECT_EQ(argb(row_at(t, 1)->property("color")), c.selection) << c.theme;
    QTest::mouseMove(window_.get(), QPoint(50, 23 + 42 + 10)); // over row 2
    EXPECT_EQ(argb(row_at(t, 2)->property("color")), c.hover) << c.theme;
    EXPECT_EQ(argb(row_at(t, 0)->property("color")), "#00000000") << c.theme;
    t->setProperty("current_row", 9); // matches no row: none selected
    // The pointer is still over row 2, so row 1 has lost its selection and has no hover colour to
    // show instead.
    EXPECT_EQ(argb(row_at(t, 1)->property("color")), "#00000000") << c.theme;
  }
}

TEST_F(DataTable, ScrollBarOnlyWhenRowsDoNotFit) {
  show();
  QQuickItem *t = table("title1: \"File name\"");
  ASSERT_TRUE(t);
  QCoreApplication::processEvents();
  QQuickItem *bar = find(t, "vertical_bar");
  ASSERT_TRUE(bar);
  EXPECT_FALSE(bar->isVisible()); // five rows fit in 176 px
  // Forty rows of 21 px make 840 px, far more than the view's height.
  std::vector<DataTableRowData> many(40, DataTableRowData{"x", "", ""});
  model_.set_rows(many);
  // The bar follows the content height, which the view may update only in a later event round, so
  // the test waits up to two seconds instead of reading at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 2000));
  model_.set_rows({});
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 2000));
  // The arrow buttons step by 10 px and stop at the ends.
  model_.set_rows(std::vector<DataTableRowData>(40, DataTableRowData{"x", "", ""}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 2000));
  QQuickItem *list = find(t, "rows");
  // The arrows are 14 px squares, so (7, 7) is their centre. Scene positions serve as window
  // positions for the simulated clicks.
  const QPointF down = find(t, "arrow_down")->mapToScene(QPointF(7, 7));
  const QPointF up = find(t, "arrow_up")->mapToScene(QPointF(7, 7));
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, down.toPoint());
  EXPECT_EQ(list->property("contentY").toDouble(), 10);
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, down.toPoint());
  EXPECT_EQ(list->property("contentY").toDouble(), 20);
  // Three clicks up against two down: the offset goes 20, 10, 0, and the third click must leave it
  // at 0.
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, up.toPoint());
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, up.toPoint());
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, up.toPoint());
  EXPECT_EQ(list->property("contentY").toDouble(), 0); // never past the top
  const double last = 40 * 21 - list->height();
  // Only 4 px remain, so a full step of 10 would overshoot by 6 and has to be cut to `last`.
  list->setProperty("contentY", last - 4);
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, down.toPoint());
  EXPECT_EQ(list->property("contentY").toDouble(), last); // never past the end
  // A narrow frame still gives its rows 50 px.
  t->setWidth(30);
  // The frame alone would leave 30 - 2 = 28 px, so 50 is a lower limit that the rows keep even
  // when they are wider than the frame.
  EXPECT_EQ(t->property("row_width").toDouble(), 50);
  EXPECT_EQ(find(t, "rows")->width(), 50);
}

TEST_F(DataTable, ScrollTrackSitsBetweenTheArrowsAndDrivesTheView) {
  show();
  QQuickItem *t = table("title1: \"File name\"");
  ASSERT_TRUE(t);
  model_.set_rows(std::vector<DataTableRowData>(40, DataTableRowData{"x", "", ""}));
  QQuickItem *bar = find(t, "vertical_bar");
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 2000));
  QQuickItem *track = find(t, "vertical_track");
  QQuickItem *list = find(t, "rows");
  const QPointF bar_at = bar->mapToScene(QPointF(0, 0));
  EXPECT_EQ(track->mapToScene(QPointF(0, 0)), bar_at + QPointF(0, 14)); // under the up arrow, in the bar
  // One 14 px arrow at each end takes 28 px off the track.
  EXPECT_EQ(track->height(), bar->height() - 28);
  // Dragging the handle scrolls the rows; the arrows move the handle.
  QQuickItem *handle = track->property("contentItem").value<QQuickItem *>();
  ASSERT_TRUE(handle);
  // Gripping the handle at its centre makes sure the press lands on the handle and not on the bare
  // track.
  const QPoint grip = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
  QTest::mousePress(window_.get(), Qt::LeftButton, {}, grip);
  // The pointer travels in steps of 5 px, as in a real drag, and the release happens at the last
  // of these points.
  for (int dy = 5; dy <= 40; dy += 5)
    QTest::mouseMove(window_.get(), grip + QPoint(0, dy));
  QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, grip + QPoint(0, 40));
  const double dragged = list->property("contentY").toDouble();
  // The handle moves on a short track while the content is long, so 40 px of dragging must scroll
  // by much more than 40. The bound is loose, so it does not depend on the exact handle size.
  EXPECT_GT(dragged, 100);
  EXPECT_LE(dragged, 40 * 21 - list->height());
  list->setProperty("contentY", 0);
  // Read after the list is back at 0, so that the arrow's step of 10 px is the only thing that can
  // move the handle before the last check.
  const double top = handle->mapToScene(QPointF(0, 0)).y();
  QTest::mouseClick(window_.get(), Qt::LeftButton, {},
                    find(t, "arrow_down")->mapToScene(QPointF(7, 7)).toPoint());
  EXPECT_EQ(list->property("contentY").toDouble(), 10);
  EXPECT_GT(handle->mapToScene(QPointF(0, 0)).y(), top);
}

TEST_F(DataTable, WheelStepMovesByItsDeltaWithinTheEnds) {
  show();
  QQuickItem *t = table("title1: \"File name\"");
  ASSERT_TRUE(t);
  model_.set_rows(std::vector<DataTableRowData>(40, DataTableRowData{"x", "", ""}));
  QQuickItem *list = find(t, "rows");
  // The limit at the lower end depends on the content height, so the view must know all forty rows
  // before the first step.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("contentHeight").toDouble() == 40 * 21; }, 2000));
  const double last = 40 * 21 - list->height();
  // Sends one wheel event straight to the window and returns the resulting offset. Negative deltas
  // scroll down, which raises `contentY`.
  auto wheel = [&](QPoint pixels, QPoint angle) {
    const QPointF at(100, 100);
    QWheelEvent e(at, window_->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(window_.get(), &e);
    return list->property("contentY").toDouble(); // read at once: the step is not animated
  };
  // Each step starts where the one before ended: 0, 120, 150, 30, then 30 - 120 is cut to 0, and
  // the final 2400 is cut to `last`.
  const struct {
    QPoint pixels, angle;
    double y; // after the step
  } steps[] = {
      {{0, 0}, {0, -120}, 120},                          // one notch down
      {{0, -30}, {0, -120}, 150},                        // a device that gives pixels moves by them
      {{0, 0}, {0, 120}, 30},     {{0, 0}, {0, 120}, 0}, // never above the top
      {{0, 0}, {0, -2400}, last},                        // nor past the end
  };
  for (const auto &s : steps)
    EXPECT_EQ(wheel(s.pixels, s.angle), s.y);
  // The steps set the position directly, so no flick may still be running afterwards.
  EXPECT_FALSE(list->property("moving").toBool());
  // Rows under the wheel area still take clicks.
  list->setProperty("contentY", 0);
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(50, 23 + 21 + 10));
  EXPECT_EQ(t->property("current_row").toInt(), 1);
}

} // namespace
