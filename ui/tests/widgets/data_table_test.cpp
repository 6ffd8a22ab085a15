// The data table: frame and header by theme, the column conditions, row selection and clicks.

#include "qml_test_support.h"
#include "row_models.h"

#include <QJSValue>
#include <QQmlListReference>
#include <QSignalSpy>
#include <QStyleHints>
#include <QWheelEvent>

using namespace yorv::ui::test;
using yorv::ui::DataTableRowData;
using yorv::ui::DataTableRowModel;

namespace {

class DataTable : public QmlFixture {
protected:
  void SetUp() override {
    QmlFixture::SetUp();
    std::vector<DataTableRowData> rows;
    for (int i = 0; i < 5; ++i)
      rows.push_back({QString("file-%1.zip").arg(i), "", QString("state %1").arg(i)});
    model_.set_rows(rows);
  }

  QQuickItem *table(const QString &props, QSizeF size = {400, 200}) {
    QQuickItem *t = load(QString("DataTable { width: %1; height: %2; ").arg(size.width()).arg(size.height()) +
                         props + " }");
    if (t)
      t->setProperty("rows", QVariant::fromValue(static_cast<QObject *>(&model_)));
    return t;
  }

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
  QQmlListReference stops(gradient, "stops");
  ASSERT_EQ(stops.count(), 2);
  for (const auto &c : cases) {
    set_theme(c.theme);
    EXPECT_EQ(argb(t->property("color")), c.background) << c.theme;
    EXPECT_EQ(argb(t->property("border").value<QObject *>()->property("color")), c.border) << c.theme;
    EXPECT_EQ(argb(stops.at(0)->property("color")), c.top) << c.theme;
    EXPECT_EQ(argb(stops.at(1)->property("color")), c.bottom) << c.theme;
  }
  EXPECT_EQ(QRectF(header->x(), header->y(), header->width(), header->height()), QRectF(1, 1, 398, 22));
}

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
    QQuickItem *t =
        table(QString("title1: \"File name\"; title2: \"%1\"; title3: \"%2\"; width2: %3; width3: %4")
                  .arg(c.title2, c.title3)
                  .arg(c.width2)
                  .arg(c.width3));
    ASSERT_TRUE(t);
    QCoreApplication::processEvents();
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
      EXPECT_EQ(cell2->mapToItem(row, QPointF(0, 0)).x(), 398 - c.width2 - (c.cell3 ? c.width3 : 0));
    }
    if (cell3) {
      EXPECT_EQ(cell3->property("text").toString(), "  state 0");
      EXPECT_EQ(cell3->width(), c.width3);
    }
    QQuickItem *cell1 = find(row, "cell1");
    EXPECT_EQ(cell1->x(), 6);
    EXPECT_EQ(cell1->width(), 392 - (c.cell2 ? c.width2 : 0) - (c.cell3 ? c.width3 : 0));
    EXPECT_EQ(cell1->property("text").toString(), "file-0.zip");
    t->setVisible(false);
  }
}

// The page owns the selection: a click reports the row, the page's own property decides which
// row shows selected, and the page can clear it again through the same binding.
TEST_F(DataTable, ClickReportsAndTheSelectionFollowsThePage) {
  show();
  QQuickItem *page =
      load("Item { width: 400; height: 200; property int page_row: -1; property int seen: -2\n"
           "  DataTable { objectName: \"table\"; width: 400; height: 200; title1: \"File name\"; "
           "title2: \"Size\"\n"
           "    current_row: page_row\n"
           "    onRow_clicked: (index) => { seen = current_row; page_row = index } } }");
  ASSERT_TRUE(page);
  QQuickItem *t = find(page, "table");
  t->setProperty("rows", QVariant::fromValue(static_cast<QObject *>(&model_)));
  QCoreApplication::processEvents();
  QSignalSpy spy(t, SIGNAL(row_clicked(int)));
  auto click_row = [&](int index) {
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(50, 23 + 21 * index + 10));
  };
  click_row(2);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
  EXPECT_EQ(page->property("seen").toInt(), -1); // the table did not select on its own
  EXPECT_EQ(t->property("current_row").toInt(), 2);
  EXPECT_EQ(argb(row_at(t, 2)->property("color")), "#FFDBE8FF");
  click_row(2); // the selected row again: reported again, still selected
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(1).at(0).toInt(), 2);
  EXPECT_EQ(t->property("current_row").toInt(), 2);
  page->setProperty("page_row", -1); // the page clears its selection: the table follows
  EXPECT_EQ(t->property("current_row").toInt(), -1);
  click_row(0);
  EXPECT_EQ(t->property("current_row").toInt(), 0);
  page->setProperty("page_row", 4);
  EXPECT_EQ(t->property("current_row").toInt(), 4);
  EXPECT_EQ(spy.count(), 3);

  // A page that does not take the report keeps its selection.
  QQuickItem *plain = table("x: 0; y: 210; title1: \"File name\"; current_row: 1");
  ASSERT_TRUE(plain);
  QCoreApplication::processEvents();
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(50, 210 + 23 + 42 + 10));
  EXPECT_EQ(plain->property("current_row").toInt(), 1);
}

// A press picks the row at once; the pointer wandering before the release changes nothing, and a
// drag never flicks the rows.
TEST_F(DataTable, PressesAndDragsActLikeADesktopList) {
  show();
  QQuickItem *t = table("title1: \"File name\"");
  ASSERT_TRUE(t);
  model_.set_rows(std::vector<DataTableRowData>(40, DataTableRowData{"x", "", ""}));
  QQuickItem *list = find(t, "rows");
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("contentHeight").toDouble() == 40 * 21; }, 2000));
  const struct {
    QPoint move; // from the press to the release, in steps of at most 4 px
    const char *what;
  } cases[] = {{{3, 0}, "a tremor"},
               {{0, 6}, "a few pixels down, within the row"},
               {{12, 0}, "past the drag distance, sideways"},
               {{0, -15}, "into the row above"},
               {{0, -120}, "a long drag upwards"},
               {{0, 120}, "a long drag downwards"}};
  for (const auto &c : cases) {
    QSignalSpy spy(t, SIGNAL(row_clicked(int)));
    list->setProperty("contentY", 42.0);      // row 2 at the top
    const QPoint start(60, 23 + 21 * 3 + 10); // row 5
    QTest::mousePress(window_.get(), Qt::LeftButton, {}, start);
    const int steps = std::max(std::abs(c.move.x()), std::abs(c.move.y())) / 4 + 1;
    for (int i = 1; i <= steps; ++i)
      QTest::mouseMove(window_.get(), start + c.move * i / steps);
    QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, start + c.move);
    ASSERT_EQ(spy.count(), 1) << c.what;
    EXPECT_EQ(spy.at(0).at(0).toInt(), 5) << c.what;
    EXPECT_EQ(list->property("contentY").toDouble(), 42.0) << c.what;
    EXPECT_FALSE(list->property("moving").toBool()) << c.what;
    EXPECT_FALSE(list->property("flicking").toBool()) << c.what;
  }
  EXPECT_TRUE(t->hasActiveFocus()); // a press also gives the table the keyboard
}

// The scroll bars sit beside the rows and below them, never over them; the horizontal one shows
// while the columns are wider than the view, and the header scrolls with the rows.
TEST_F(DataTable, ScrollBarsBesideTheRows) {
  show();
  const struct {
    double width, width2, width3;
    int rows;
    bool vertical, horizontal;
    double viewport_width, viewport_height, row_width;
  } cases[] = {
      {400, 90, 110, 5, false, false, 398, 176, 398}, {400, 90, 110, 40, true, false, 384, 176, 384},
      {200, 120, 110, 5, false, true, 198, 162, 310}, // the columns do not fit
      {200, 120, 110, 40, true, true, 184, 162, 310}, // both bars
      {240, 120, 30, 7, false, false, 238, 176, 238}, // seven rows fit in 176 px, the columns in 238
      {300, 120, 110, 8, true, true, 284, 162, 310},  // eight rows fit in 176 px but not above a bar
      {300, 120, 90, 40, true, true, 284, 162, 290},  // the columns fit, but not beside a bar
  };
  for (const auto &c : cases) {
    model_.set_rows(std::vector<DataTableRowData>(size_t(c.rows), DataTableRowData{"name", "size", "state"}));
    QQuickItem *t = table(QString("title1: \"File name\"; title2: \"Size\"; title3: \"Status\"; "
                                  "width2: %1; width3: %2")
                              .arg(c.width2)
                              .arg(c.width3),
                          {c.width, 200});
    ASSERT_TRUE(t);
    QCoreApplication::processEvents();
    const std::string what = QString("%1 px, %2 rows").arg(c.width).arg(c.rows).toStdString();
    QQuickItem *list = find(t, "rows");
    QQuickItem *vertical = find(t, "vertical_bar");
    QQuickItem *horizontal = find(t, "horizontal_bar");
    ASSERT_TRUE(vertical && horizontal) << what;
    EXPECT_EQ(vertical->isVisible(), c.vertical) << what;
    EXPECT_EQ(horizontal->isVisible(), c.horizontal) << what;
    EXPECT_EQ(list->width(), c.viewport_width) << what;
    EXPECT_EQ(list->height(), c.viewport_height) << what;
    EXPECT_EQ(t->property("row_width").toDouble(), c.row_width) << what;
    QQuickItem *row = row_at(t, 0);
    ASSERT_TRUE(row) << what;
    EXPECT_EQ(row->width(), c.row_width) << what;
    // Nothing of a row lies under a bar.
    const QRectF rows_area(list->mapToScene(QPointF(0, 0)), list->size());
    if (c.vertical) {
      EXPECT_GE(vertical->mapToScene(QPointF(0, 0)).x(), rows_area.right()) << what;
    }
    if (c.horizontal) {
      EXPECT_GE(horizontal->mapToScene(QPointF(0, 0)).y(), rows_area.bottom()) << what;
      EXPECT_EQ(horizontal->width(), c.viewport_width) << what; // the corner belongs to the vertical bar
    }
    // The last column ends at the row's end, and its header cell above it.
    QQuickItem *cell3 = loaded(row, "cell3");
    ASSERT_TRUE(cell3) << what;
    EXPECT_EQ(cell3->mapToItem(row, QPointF(cell3->width(), 0)).x(), c.row_width) << what;
    QQuickItem *header3 = loaded(t, "header3");
    EXPECT_EQ(header3->mapToScene(QPointF(0, 0)).x(), cell3->mapToScene(QPointF(0, 0)).x()) << what;
    if (c.horizontal) {
      // The right arrow scrolls rows and header together, up to the end.
      const QPoint right = find(t, "arrow_right")->mapToScene(QPointF(7, 7)).toPoint();
      QTest::mouseClick(window_.get(), Qt::LeftButton, {}, right);
      EXPECT_EQ(list->property("contentX").toDouble(), std::min(10.0, c.row_width - c.viewport_width))
          << what;
      EXPECT_EQ(header3->mapToScene(QPointF(0, 0)).x(), cell3->mapToScene(QPointF(0, 0)).x()) << what;
      for (int i = 0; i < 20; ++i)
        QTest::mouseClick(window_.get(), Qt::LeftButton, {}, right);
      EXPECT_EQ(list->property("contentX").toDouble(), c.row_width - c.viewport_width) << what;
      QTest::mouseClick(window_.get(), Qt::LeftButton, {},
                        find(t, "arrow_left")->mapToScene(QPointF(7, 7)).toPoint());
      EXPECT_EQ(list->property("contentX").toDouble(), std::max(0.0, c.row_width - c.viewport_width - 10))
          << what;
    }
    t->setVisible(false);
  }
}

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
    QTest::mouseMove(window_.get(), QPoint(51, 23 + 21 + 5));
    QTest::mouseMove(window_.get(), QPoint(50, 23 + 21 + 10)); // over row 1, the selected one
    EXPECT_EQ(argb(row_at(t, 1)->property("color")), c.selection) << c.theme;
    QTest::mouseMove(window_.get(), QPoint(50, 23 + 42 + 10)); // over row 2
    EXPECT_EQ(argb(row_at(t, 2)->property("color")), c.hover) << c.theme;
    EXPECT_EQ(argb(row_at(t, 0)->property("color")), "#00000000") << c.theme;
    t->setProperty("current_row", 9); // matches no row: none selected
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
  std::vector<DataTableRowData> many(40, DataTableRowData{"x", "", ""});
  model_.set_rows(many);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 2000));
  model_.set_rows({});
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 2000));
  // The arrow buttons step by 10 px and stop at the ends.
  model_.set_rows(std::vector<DataTableRowData>(40, DataTableRowData{"x", "", ""}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 2000));
  QQuickItem *list = find(t, "rows");
  const QPointF down = find(t, "arrow_down")->mapToScene(QPointF(7, 7));
  const QPointF up = find(t, "arrow_up")->mapToScene(QPointF(7, 7));
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, down.toPoint());
  EXPECT_EQ(list->property("contentY").toDouble(), 10);
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, down.toPoint());
  EXPECT_EQ(list->property("contentY").toDouble(), 20);
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, up.toPoint());
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, up.toPoint());
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, up.toPoint());
  EXPECT_EQ(list->property("contentY").toDouble(), 0); // never past the top
  const double last = 40 * 21 - list->height();
  list->setProperty("contentY", last - 4);
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, down.toPoint());
  EXPECT_EQ(list->property("contentY").toDouble(), last); // never past the end
  // A narrow frame still gives its scroll view 50 px and its rows the first column's 80 px; the
  // rows then scroll sideways beside the vertical bar.
  t->setWidth(30);
  EXPECT_EQ(t->property("row_width").toDouble(), 80);
  ASSERT_TRUE(find(t, "view") && find(t, "horizontal_bar"));
  EXPECT_EQ(find(t, "view")->width(), 50);
  EXPECT_EQ(find(t, "rows")->width(), 36);
  EXPECT_TRUE(find(t, "horizontal_bar")->isVisible());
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
  EXPECT_EQ(track->height(), bar->height() - 28);
  // Dragging the handle scrolls the rows; the arrows move the handle.
  QQuickItem *handle = track->property("contentItem").value<QQuickItem *>();
  ASSERT_TRUE(handle);
  const QPoint grip = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
  QTest::mousePress(window_.get(), Qt::LeftButton, {}, grip);
  for (int dy = 5; dy <= 40; dy += 5)
    QTest::mouseMove(window_.get(), grip + QPoint(0, dy));
  QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, grip + QPoint(0, 40));
  const double dragged = list->property("contentY").toDouble();
  EXPECT_GT(dragged, 100);
  EXPECT_LE(dragged, 40 * 21 - list->height());
  list->setProperty("contentY", 0);
  const double top = handle->mapToScene(QPointF(0, 0)).y();
  QTest::mouseClick(window_.get(), Qt::LeftButton, {},
                    find(t, "arrow_down")->mapToScene(QPointF(7, 7)).toPoint());
  EXPECT_EQ(list->property("contentY").toDouble(), 10);
  EXPECT_GT(handle->mapToScene(QPointF(0, 0)).y(), top);
}

// A wheel notch moves three rows (the system's wheel step), a device that gives pixels moves by
// them; sideways wheels and Shift with the wheel scroll sideways.
TEST_F(DataTable, WheelStepMovesThreeRowsWithinTheEnds) {
  show();
  QQuickItem *t = table("title1: \"File name\"");
  ASSERT_TRUE(t);
  model_.set_rows(std::vector<DataTableRowData>(40, DataTableRowData{"x", "", ""}));
  QQuickItem *list = find(t, "rows");
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("contentHeight").toDouble() == 40 * 21; }, 2000));
  const double last = 40 * 21 - list->height();
  auto wheel = [&](QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF at(100, 100);
    QWheelEvent e(at, window_->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                  false);
    QGuiApplication::sendEvent(window_.get(), &e);
    return list->property("contentY").toDouble(); // read at once: the step is not animated
  };
  ASSERT_EQ(QGuiApplication::styleHints()->wheelScrollLines(), 3);
  const struct {
    QPoint pixels, angle;
    double y; // after the step
  } steps[] = {
      {{0, 0}, {0, -120}, 63},                             // one notch down: three rows
      {{0, 0}, {0, -60}, 94.5},                            // half a notch of a fine wheel
      {{0, -30}, {0, -120}, 124.5},                        // a device that gives pixels moves by them
      {{0, 0}, {0, 120}, 61.5},     {{0, 0}, {0, 120}, 0}, // never above the top
      {{0, 0}, {0, -2400}, last},                          // nor past the end
  };
  for (const auto &s : steps)
    EXPECT_EQ(wheel(s.pixels, s.angle), s.y);
  // Sideways, in a table whose columns are wider than the view.
  t->setProperty("title2", "Size");
  t->setProperty("width2", 500);
  ASSERT_TRUE(find(t, "horizontal_bar"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return find(t, "horizontal_bar")->isVisible(); }, 2000));
  const double last_x = 80 + 500 - list->width();
  wheel({0, 0}, {-120, 0});
  EXPECT_EQ(list->property("contentX").toDouble(), 63);
  EXPECT_EQ(wheel({0, 0}, {0, -120}, Qt::ShiftModifier), last); // Shift turns the wheel sideways
  EXPECT_EQ(list->property("contentX").toDouble(), std::min(126.0, last_x));
  wheel({0, 0}, {1200, 0});
  EXPECT_EQ(list->property("contentX").toDouble(), 0);
  EXPECT_FALSE(list->property("moving").toBool());
  // Rows under the wheel area still take clicks.
  list->setProperty("contentY", 0);
  QSignalSpy clicked(t, SIGNAL(row_clicked(int)));
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(50, 23 + 21 + 10));
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked.at(0).at(0).toInt(), 1);
}

} // namespace

namespace {

// Up and Down pick the row above or below the page's current one, bring it into view and go no
// further than the ends; the keys stay with the table.
TEST_F(DataTable, UpAndDownPickTheNextRow) {
  show();
  QQuickItem *page =
      load("FocusScope { width: 400; height: 200; property int page_row: -1; property int "
           "page_keys: 0\n"
           "  Keys.onPressed: (event) => { page_keys++; event.accepted = true }\n"
           "  DataTable { objectName: \"table\"; width: 400; height: 200; title1: \"File name\"\n"
           "    current_row: page_row\n"
           "    onRow_clicked: (index) => page_row = index } }");
  ASSERT_TRUE(page);
  QQuickItem *t = find(page, "table");
  model_.set_rows(std::vector<DataTableRowData>(40, DataTableRowData{"x", "", ""}));
  t->setProperty("rows", QVariant::fromValue(static_cast<QObject *>(&model_)));
  QQuickItem *list = find(t, "rows");
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("contentHeight").toDouble() == 40 * 21; }, 2000));
  const double last = 40 * 21 - list->height();
  const struct {
    int start;
    double start_y;
    Qt::Key key;
    int reported; // -1: nothing reported
    int current;
    double y;
  } cases[] = {
      {-1, 0, Qt::Key_Down, 0, 0, 0},
      {-1, 0, Qt::Key_Up, 39, 39, last},
      {5, 0, Qt::Key_Down, 6, 6, 0},
      {6, 0, Qt::Key_Up, 5, 5, 0},
      {7, 0, Qt::Key_Down, 8, 8, 9 * 21 - 176}, // the next row is scrolled in, no further
      {20, 500, Qt::Key_Up, 19, 19, 19 * 21},   // a row above the view comes in at the top
      {0, 0, Qt::Key_Up, -1, 0, 0},
      {39, last, Qt::Key_Down, -1, 39, last},
      {90, 0, Qt::Key_Down, 0, 0, 0}, // an index that matches no row counts as none
  };
  t->forceActiveFocus();
  for (const auto &c : cases) {
    page->setProperty("page_row", c.start);
    list->setProperty("contentY", c.start_y);
    QSignalSpy spy(t, SIGNAL(row_clicked(int)));
    QTest::keyClick(window_.get(), c.key);
    const std::string what =
        QString("%1 from %2").arg(c.key == Qt::Key_Up ? "Up" : "Down").arg(c.start).toStdString();
    if (c.reported < 0) {
      EXPECT_EQ(spy.count(), 0) << what;
    } else {
      ASSERT_EQ(spy.count(), 1) << what;
      EXPECT_EQ(spy.at(0).at(0).toInt(), c.reported) << what;
    }
    EXPECT_EQ(t->property("current_row").toInt(), c.current) << what;
    EXPECT_EQ(list->property("contentY").toDouble(), c.y) << what;
  }
  EXPECT_EQ(page->property("page_keys").toInt(), 0);
  // Other keys go on to the page; without rows Up and Down do nothing.
  QTest::keyClick(window_.get(), Qt::Key_F3);
  EXPECT_EQ(page->property("page_keys").toInt(), 1);
  model_.set_rows({});
  page->setProperty("page_row", -1);
  QSignalSpy spy(t, SIGNAL(row_clicked(int)));
  QTest::keyClick(window_.get(), Qt::Key_Down);
  EXPECT_EQ(spy.count(), 0);
}

} // namespace
