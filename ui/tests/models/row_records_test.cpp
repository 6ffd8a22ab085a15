// Row records: exact equality, shared copies, and the models' row-by-row refresh.

#include "row_models.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace yorv::ui;

namespace {

// Checks the row records and the list models built on them: which field changes make two rows
// unequal, that a clone shares its texts, and which signals a model sends when its rows are
// refreshed, appended or reordered. Small builders make predictable rows, and refresh() records
// the signals of one set_rows() call as short texts such as "insert 0-0", which are compared with
// the expected list. Models are first filled without recording, so the initial insert does not
// count. In the refresh, append and reorder tests a QAbstractItemModelTester watches the model and
// aborts on a broken model contract.
DownloadRowData sample_row() {
  // Fields not set here, such as selected, torrent and referer, keep their defaults. The equality
  // cases rely on this: setting torrent to "x" must be a difference, and setting referer to an
  // empty text must not be.
  DownloadRowData r;
  r.added = "2026-12-01 10:00";
  r.category = "Compressed";
  r.description = "";
  r.eta = "3 min";
  r.kind = "archive";
  r.name = "file.zip";
  r.size = "12.00 MB";
  r.status = "45.0%";
  r.id = 7;
  r.progress = 0.5f;
  r.status_class = 1;
  return r;
}

TEST(RowRecords, DownloadRowEquality) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each change is applied to one of two equal sample rows. Texts compare by content, with case
  // and trailing blanks counting, and not by where their characters are stored.
  const struct {
    const char *what;
    void (*change)(DownloadRowData &);
    bool equal;
  } cases[] = {
      {"unchanged", [](DownloadRowData &) {}, true},
      {"progress 0.5 to 0.51", [](DownloadRowData &r) { r.progress = 0.51f; }, false},
      {"id", [](DownloadRowData &r) { r.id = 8; }, false},
      {"status class", [](DownloadRowData &r) { r.status_class = 2; }, false},
      {"selected", [](DownloadRowData &r) { r.selected = true; }, false},
      {"case of a text", [](DownloadRowData &r) { r.name = "File.zip"; }, false},
      {"trailing blank", [](DownloadRowData &r) { r.status = "45.0% "; }, false},
      {"last text field", [](DownloadRowData &r) { r.torrent = "x"; }, false},
      {"same text in another string", [](DownloadRowData &r) { r.name = QString::fromUtf8("file.") + "zip"; },
       true},
      {"empty text built at run time", [](DownloadRowData &r) { r.description = QString("abc").left(0); },
       true},
      {"null against empty", [](DownloadRowData &r) { r.referer = QString(""); }, true},
  };
  // Both argument orders are tried, so an equality that looks at one side more closely than the
  // other is caught.
  for (const auto &c : cases) {
    DownloadRowData a = sample_row();
    DownloadRowData b = sample_row();
    c.change(b);
    EXPECT_EQ(download_row_data_equals(a, b), c.equal) << c.what;
    EXPECT_EQ(download_row_data_equals(b, a), c.equal) << c.what;
  }
  // The same object is passed on both sides, so a shortcut that compares addresses first would
  // return true and fail here.
  DownloadRowData a = sample_row();
  a.progress = nan;
  EXPECT_FALSE(download_row_data_equals(a, a)); // NaN equals nothing, itself included
}

TEST(RowRecords, CloneSharesTextsAndOutlivesTheSource) {
  auto source = std::make_unique<DownloadRowData>(sample_row());
  // The text is built at run time so that its characters live in an allocated, reference-counted
  // buffer. Once the source is destroyed, the copy has to keep that buffer alive.
  source->name = QString("a long name built at run time %1").arg(42);
  const DownloadRowData copy = download_row_data_clone(*source);
  // constData() does not detach, so equal pointers mean that both strings still use one buffer.
  EXPECT_EQ(copy.name.constData(), source->name.constData()); // characters shared, not copied
  EXPECT_TRUE(download_row_data_equals(copy, *source));
  source.reset();
  EXPECT_EQ(copy.name, "a long name built at run time 42");
  EXPECT_EQ(copy.id, 7);
}

TEST(RowRecords, GrabbedLinkEquality) {
  const GrabbedLinkRowData base{true,         "PDF",           "pdf",
                                "report.pdf", "Annual report", "https://example.org/report.pdf"};
  // Each case differs from base in at most one field, so a failure points at the field that the
  // comparison misses.
  const struct {
    const char *what;
    GrabbedLinkRowData other;
    bool equal;
  } cases[] = {
      {"same", base, true},
      {"checked toggled",
       {false, "PDF", "pdf", "report.pdf", "Annual report", "https://example.org/report.pdf"},
       false},
      {"ext case",
       {true, "pdf", "pdf", "report.pdf", "Annual report", "https://example.org/report.pdf"},
       false},
      {"link text", {true, "PDF", "pdf", "report.pdf", "Annual", "https://example.org/report.pdf"}, false},
      {"url", {true, "PDF", "pdf", "report.pdf", "Annual report", "https://example.org/report.PDF"}, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(grabbed_link_row_equals(base, c.other), c.equal) << c.what;
  // A null QString and an empty one compare equal in Qt, so a row whose ext was never set matches
  // one set to "".
  GrabbedLinkRowData empty_a{false, QString(), "", "", "", ""};
  GrabbedLinkRowData empty_b{false, QString(""), "", "", "", ""};
  EXPECT_TRUE(grabbed_link_row_equals(empty_a, empty_b)); // every empty ext equals every other
}

// Shared setup for the model tests: one QCoreApplication has to exist before they run.
class RowModel : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // QCoreApplication keeps references to argc and argv for its whole life, so these are static
    // and not locals that end with this function.
    static int argc = 1;
    static char name[] = "row_records_test";
    static char *argv[] = {name, nullptr};
    // Qt allows one application object per process, so an existing one is reused. The new one is
    // not deleted here and stays for later tests.
    if (!QCoreApplication::instance())
      new QCoreApplication(argc, argv);
  }
};

// Rows depend on their index alone: links(5) called twice gives equal lists, and links(2) equals
// the first two rows of links(5).
std::vector<GrabbedLinkRowData> links(int n) {
  std::vector<GrabbedLinkRowData> out;
  for (int i = 0; i < n; ++i)
    out.push_back({true, "ZIP", "archive", QString("f%1.zip").arg(i), "",
                   QString("https://example.org/f%1.zip").arg(i)});
  return out;
}

TEST_F(RowModel, RefreshRewritesOnlyChangedRows) {
  GrabbedLinkRowModel model;
  // Declared after the model, so it is destroyed first and does not watch a model that is going
  // away.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.set_rows(links(5));
  // The spies are attached after the first fill, so their counts start at zero with five rows
  // already in place.
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

  EXPECT_EQ(model.set_rows(links(5)), 0); // an unchanged refresh rewrites nothing
  EXPECT_EQ(changed.count(), 0);

  auto toggled = links(5);
  // One differing row must give a return value of 1 and a dataChanged range that starts and ends
  // at row 3.
  toggled[3].checked = false;
  EXPECT_EQ(model.set_rows(toggled), 1);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 3);
  EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), 3);
  // Role numbers start at Qt::UserRole, and checked is the first role of this model.
  const int checked_role = Qt::UserRole + 0;
  EXPECT_FALSE(model.data(model.index(3), checked_role).toBool());

  changed.clear();
  // Starts from the rows the model now holds, so the differences are exactly two new names and one
  // added row. The result is 2 because set_rows() counts rewritten rows and leaves inserted ones
  // out.
  auto more = toggled;
  more.push_back({false, "", "text", "index.html", "Home", "https://example.org/"});
  more[0].name = "renamed.zip";
  more[1].name = "renamed2.zip";
  EXPECT_EQ(model.set_rows(more), 2);
  ASSERT_EQ(changed.count(), 1); // rows 0 and 1 in one range
  EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), 1);
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(model.count(), 6);

  // Rows 0 and 1 still carry their new names, so going back to f0.zip and f1.zip rewrites both.
  // Rows 2 to 5 leave in a single removal, taking the count from 6 to 2.
  EXPECT_EQ(model.set_rows(links(2)), 2);
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(model.count(), 2);
  EXPECT_EQ(reset.count(), 0); // never a reset: views keep their place
  model.set_rows({});
  EXPECT_EQ(model.count(), 0);
}

// Download rows named by id and a text; "a5" is id 5 showing "a".
std::vector<DownloadRowData> downloads(std::initializer_list<const char *> rows) {
  std::vector<DownloadRowData> out;
  for (const char *r : rows) {
    DownloadRowData row = sample_row();
    // The first character becomes the name and the rest the id, so a name here is always one
    // letter. The other fields come from sample_row() and are equal in all rows.
    row.name = QString::fromLatin1(r, 1);
    // Parsed as 64 bits, because some cases use ids such as 4294967296 that do not fit in 32.
    row.id = QByteArray(r + 1).toLongLong();
    out.push_back(row);
  }
  return out;
}

// Both ends are included: numbered(1, 500) gives 500 rows and numbered(501, 501) gives one.
std::vector<DownloadRowData> numbered(int from, int to) {
  std::vector<DownloadRowData> out;
  for (int i = from; i <= to; ++i) {
    DownloadRowData row = sample_row();
    row.id = i;
    row.name = QString("file-%1.zip").arg(i);
    out.push_back(row);
  }
  return out;
}

// What a refresh told the views, in a form that compares as text.
struct Report {
  // Kept in the order the signals arrive, so a test checks the sequence as well as the set.
  QStringList signals_seen;
  int rewritten = 0;
};

// Runs one set_rows() and returns what it signalled. Connections between objects of one thread are
// direct, so the list is complete when the call returns.
Report refresh(DownloadRowModel &model, std::vector<DownloadRowData> fresh) {
  Report report;
  QStringList &seen = report.signals_seen;
  // Context object for the connections: when it is destroyed at the end of this call, they are
  // cut. Without it, the lambdas would stay on the model with references to a finished call, and a
  // second refresh would write through them.
  QObject guard;
  QObject::connect(&model, &QAbstractItemModel::rowsInserted, &guard,
                   [&](const QModelIndex &, int a, int b) { seen << QString("insert %1-%2").arg(a).arg(b); });
  QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &guard,
                   [&](const QModelIndex &, int a, int b) { seen << QString("remove %1-%2").arg(a).arg(b); });
  // The target is the row before which the moved rows land, counted before the move. In a list of
  // four, "move 0-0 to 4" therefore puts the first row at the end.
  QObject::connect(&model, &QAbstractItemModel::rowsMoved, &guard,
                   [&](const QModelIndex &, int a, int b, const QModelIndex &, int to) {
                     seen << QString("move %1-%2 to %3").arg(a).arg(b).arg(to);
                   });
  QObject::connect(&model, &QAbstractItemModel::dataChanged, &guard,
                   [&](const QModelIndex &a, const QModelIndex &b) {
                     seen << QString("change %1-%2").arg(a.row()).arg(b.row());
                   });
  QObject::connect(&model, &QAbstractItemModel::layoutChanged, &guard, [&] { seen << "layout"; });
  QObject::connect(&model, &QAbstractItemModel::modelReset, &guard, [&] { seen << "reset"; });
  report.rewritten = model.set_rows(std::move(fresh));
  return report;
}

// Writes rows back in the form that downloads() reads, so name "a" with id 5 gives "a5".
QStringList shown(const DownloadRowModel &model) {
  QStringList out;
  for (const DownloadRowData &row : model.rows())
    out << row.name + QString::number(row.id);
  return out;
}

// A refresh matches rows by download id: what was inserted, removed, moved or changed is told
// as such, and rows that only changed place are never reported as changed.
TEST_F(RowModel, AppendedRowsAreInsertedAtTheEnd) {
  GrabbedLinkRowModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.set_rows(links(3));
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy counted(&model, &RecordListModelBase::count_changed);
  // Appending nothing must send no signal at all; the single count_changed expected below covers
  // this call too.
  model.append_rows({});
  EXPECT_EQ(inserted.count(), 0);
  // The first three rows of links(5) are already in the model, so appending its last two must give
  // exactly this list.
  auto more = links(5);
  model.append_rows({more[3], more[4]});
  ASSERT_EQ(inserted.count(), 1);
  // Arguments 1 and 2 of rowsInserted are the first and last new row; argument 0 is the parent
  // index.
  EXPECT_EQ(inserted.at(0).at(1).toInt(), 3);
  EXPECT_EQ(inserted.at(0).at(2).toInt(), 4);
  EXPECT_EQ(model.rows(), more);
  EXPECT_EQ(counted.count(), 1);
  EXPECT_EQ(changed.count() + reset.count(), 0);
}

TEST_F(RowModel, RefreshMatchesDownloadsById) {
  // The expected signals fix an order: removals, then moves, then inserts, then changes, each
  // using the row numbers valid at that moment. Removals go from the bottom up, so "remove 4-4"
  // leaves rows 1 and 2 where they were. For a1 b2 c3 d4 becoming C3 a1 d4, removing row 1 leaves
  // a1 c3 d4, moving row 0 before row 2 gives c3 a1 d4, and then row 0 is rewritten.
  const struct {
    const char *what;
    std::vector<DownloadRowData> before, after;
    QStringList expected;
    int rewritten;
  } cases[] = {
      {"a download added at the top",
       downloads({"a1", "b2", "c3", "d4"}),
       downloads({"e5", "a1", "b2", "c3", "d4"}),
       {"insert 0-0"},
       0},
      {"two added in the middle",
       downloads({"a1", "b2", "c3"}),
       downloads({"a1", "x8", "y9", "b2", "c3"}),
       {"insert 1-2"},
       0},
      {"added at both ends",
       downloads({"a1", "b2"}),
       downloads({"x8", "a1", "b2", "y9"}),
       {"insert 0-0", "insert 3-3"},
       0},
      {"one removed from the middle",
       downloads({"a1", "b2", "c3", "d4"}),
       downloads({"a1", "c3", "d4"}),
       {"remove 1-1"},
       0},
      {"runs removed",
       downloads({"a1", "b2", "c3", "d4", "e5", "f6"}),
       downloads({"a1", "d4", "f6"}),
       {"remove 4-4", "remove 1-2"},
       0},
      {"the last moved to the top",
       downloads({"a1", "b2", "c3", "d4"}),
       downloads({"d4", "a1", "b2", "c3"}),
       {"move 3-3 to 0"},
       0},
      {"the first moved to the end",
       downloads({"a1", "b2", "c3", "d4"}),
       downloads({"b2", "c3", "d4", "a1"}),
       {"move 0-0 to 4"},
       0},
      {"two swapped",
       downloads({"a1", "b2", "c3", "d4"}),
       downloads({"a1", "c3", "b2", "d4"}),
       {"move 1-1 to 3"},
       0},
      {"one changed after an insert above it",
       downloads({"a1", "b2", "c3"}),
       downloads({"n7", "a1", "B2", "c3"}),
       {"insert 0-0", "change 2-2"},
       1},
      {"changed, moved and removed at once",
       downloads({"a1", "b2", "c3", "d4"}),
       downloads({"C3", "a1", "d4"}),
       {"remove 1-1", "move 0-0 to 2", "change 0-0"},
       1},
      {"an id that comes back holds a new download",
       downloads({"a1", "b2"}),
       downloads({"a1", "z2"}),
       {"change 1-1"},
       1},
      {"nothing changed", downloads({"a1", "b2"}), downloads({"a1", "b2"}), {}, 0},
      {"everything replaced",
       downloads({"a1", "b2"}),
       downloads({"c3", "d4"}),
       {"remove 0-1", "insert 0-1"},
       0},
      {"ids past 32 bits stay apart",
       downloads({"a4294967296", "b4294967297"}),
       downloads({"b4294967297", "a4294967296", "c1"}),
       {"move 0-0 to 2", "insert 2-2"},
       0},
      {"repeated ids fall back to places",
       downloads({"a1", "b1"}),
       downloads({"c1", "b1"}),
       {"change 0-0"},
       1},
  };
  // Large ids must be matched at full width: 4294967297 cut to 32 bits would be 1, the id of c1 in
  // the same case. When an id occurs twice, rows are compared by position instead, so a1 b1
  // becoming c1 b1 is one change at row 0.
  for (const auto &c : cases) {
    DownloadRowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Filled before refresh() connects its listeners, so the first insert does not appear in the
    // report.
    model.set_rows(c.before);
    const Report report = refresh(model, c.after);
    // Converted to std::string so that a failing check prints readable text.
    EXPECT_EQ(report.signals_seen.join(", ").toStdString(), c.expected.join(", ").toStdString()) << c.what;
    EXPECT_EQ(report.rewritten, c.rewritten) << c.what;
    QStringList want;
    for (const DownloadRowData &row : c.after)
      want << row.name + QString::number(row.id);
    EXPECT_EQ(shown(model).join(" ").toStdString(), want.join(" ").toStdString()) << c.what;
    // Reads the id through data() as a view would, since rows() alone would not show a wrong role
    // mapping or an id cut short on the way out.
    for (int i = 0; i < model.count(); ++i)
      EXPECT_EQ(model.data(model.index(i), Qt::UserRole + 4).toLongLong(), c.after[size_t(i)].id) << c.what;
  }
}

TEST_F(RowModel, QueuesAreMatchedByIdToo) {
  QueueListRowModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // The ids are 1 and 2. In the next refresh both queues sit one row lower with the same values,
  // so matching by position would report changes where matching by id reports one insert.
  model.set_rows({{"Main", 3, 1, false}, {"Night", 0, 2, false}});
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  model.set_rows({{"New", 0, 3, false}, {"Main", 3, 1, false}, {"Night", 0, 2, false}});
  EXPECT_EQ(changed.count(), 0);
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
}

// Many rows: an insert at the top touches no other row; a new sort order is one layout change
// that keeps every persistent index on its download.
TEST_F(RowModel, LargeRefreshesStayCheap) {
  DownloadRowModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.set_rows(numbered(1, 500));
  auto top = numbered(501, 501);
  auto fresh = numbered(1, 500);
  // The new download 501 goes to row 0, so download n now sits at row n.
  fresh.insert(fresh.begin(), top[0]);
  EXPECT_EQ(refresh(model, fresh).signals_seen.join(", ").toStdString(), "insert 0-0");

  // A persistent index must follow its download through the layout change, which works only if the
  // model updates it while reordering.
  const QPersistentModelIndex held = model.index(10); // download 10
  ASSERT_EQ(model.rows()[10].id, 10);
  // Reversing 501 rows sends row 10 to row 500 - 10 = 490, where the held index is expected.
  std::reverse(fresh.begin(), fresh.end());
  EXPECT_EQ(refresh(model, fresh).signals_seen.join(", ").toStdString(), "layout");
  ASSERT_TRUE(held.isValid());
  EXPECT_EQ(model.rows()[size_t(held.row())].id, 10);
  EXPECT_EQ(held.row(), 490);
  for (size_t i = 0; i < fresh.size(); ++i)
    ASSERT_EQ(model.rows()[i].id, fresh[i].id);

  // Up to the move limit a reorder is told row by row, past it as one layout change.
  for (const size_t moved : {DownloadRowModel::move_limit, DownloadRowModel::move_limit + 1}) {
    auto order = model.rows();
    // Brings the last rows to the front in their old order. The rest keep their order too, so the
    // moved rows are the ones that need a signal.
    std::rotate(order.begin(), order.end() - static_cast<std::ptrdiff_t>(moved), order.end());
    const QStringList seen = refresh(model, order).signals_seen;
    if (moved <= DownloadRowModel::move_limit) {
      // Neighbouring rows are not joined into one block: each moved row has its own signal.
      EXPECT_EQ(seen.size(), qsizetype(moved));
      EXPECT_TRUE(seen.filter("move").size() == seen.size());
    } else {
      EXPECT_EQ(seen.join(", ").toStdString(), "layout");
    }
    for (size_t i = 0; i < order.size(); ++i)
      ASSERT_EQ(model.rows()[i].id, order[i].id);
  }
}

// Rows put into another order by their ids keep their values and are told as moves; another set of ids
// changes nothing.
TEST_F(RowModel, ReorderByIdsMovesRowsOrRefusesAnotherSet) {
  DownloadRowModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.set_rows(downloads({"a1", "b2", "c3", "d4"}));
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  // The argument is the complete new order. Putting 4 first and leaving 1, 2, 3 in sequence takes
  // a single move.
  EXPECT_TRUE(model.reorder_by_ids({4, 1, 2, 3}));
  EXPECT_EQ(shown(model).join(" ").toStdString(), "d4 a1 b2 c3");
  EXPECT_EQ(moved.count(), 1);
  EXPECT_EQ(changed.count(), 0);
  // The last two lists have the right length, so comparing sizes is not enough: an unknown id and
  // a repeated one must be detected as well.
  const struct {
    const char *what;
    std::vector<qint64> ids;
  } refused[] = {{"one missing", {4, 1, 2}},
                 {"one more", {4, 1, 2, 3, 5}},
                 {"another id", {4, 1, 2, 9}},
                 {"twice", {4, 4, 2, 3}}};
  for (const auto &c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(model.reorder_by_ids(c.ids));
    EXPECT_EQ(shown(model).join(" ").toStdString(), "d4 a1 b2 c3");
  }
  // Still the one move from the accepted call, so the refused calls sent no move signal.
  EXPECT_EQ(moved.count(), 1);
}

TEST_F(RowModel, RoleNamesAvoidQmlNames) {
  DownloadRowModel downloads;
  const auto roles = downloads.roleNames().values();
  // In QML, id is reserved and parent is already a property of every Item, so the roles for these
  // fields go by other names.
  for (const char *renamed : {"row_id", "parent_page", "status_class", "save_to", "last_try"})
    EXPECT_TRUE(roles.contains(renamed)) << renamed;
  for (const char *taken : {"id", "parent"})
    EXPECT_FALSE(roles.contains(taken)) << taken;
  QueueListRowModel queues;
  for (const char *role : {"name", "count", "row_id", "running"})
    EXPECT_TRUE(queues.roleNames().values().contains(role)) << role;
  BrowserRowModel browsers;
  EXPECT_TRUE(browsers.roleNames().values().contains("brand_color"));

  DownloadRowData row = sample_row();
  downloads.set_rows({row});
  // The hash maps role numbers to names, and key() looks it up backwards, so these checks do not
  // depend on role numbers.
  const auto names = downloads.roleNames();
  EXPECT_EQ(downloads.data(downloads.index(0), names.key("row_id")).toInt(), 7);
  EXPECT_EQ(downloads.data(downloads.index(0), names.key("status_class")).toInt(), 1);
  EXPECT_EQ(downloads.data(downloads.index(0), names.key("name")).toString(), "file.zip");
}

TEST_F(RowModel, DataTableTextsFromMarkupValues) {
  DataTableRowModel model;
  // A list fills the texts by position and a map by the keys text1 to text3. Whatever is left out
  // becomes empty: the map without text2 gives "x", "", "z".
  model.set_texts(
      {QVariantList{"a", "b", "c"}, QVariantMap{{"text1", "x"}, {"text3", "z"}}, QVariantList{"only"}});
  ASSERT_EQ(model.count(), 3);
  const auto &rows = model.rows();
  // The extra parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_TRUE((rows[0] == DataTableRowData{"a", "b", "c"}));
  EXPECT_TRUE((rows[1] == DataTableRowData{"x", "", "z"}));
  EXPECT_TRUE((rows[2] == DataTableRowData{"only", "", ""}));
}

} // namespace
