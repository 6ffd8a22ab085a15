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

// Checks the row records and the list models built on them. The equality tests compare a base
// record with copies that differ in at most one field. The model tests hand whole lists to
// set_rows, then read its return value, the number of rewritten rows, together with the signals
// the model sent. The last tests look roles up by name and turn markup values into table rows.
// Every call of sample_row builds a new record, so a case can alter its copy freely.
DownloadRowData sample_row() {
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

// Each case changes b alone and then compares in both orders, so a comparison that depends on
// which side comes first shows up too.
TEST(RowRecords, DownloadRowEquality) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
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
  for (const auto &c : cases) {
    DownloadRowData a = sample_row();
    DownloadRowData b = sample_row();
    c.change(b);
    EXPECT_EQ(download_row_data_equals(a, b), c.equal) << c.what;
    EXPECT_EQ(download_row_data_equals(b, a), c.equal) << c.what;
  }
  DownloadRowData a = sample_row();
  a.progress = nan;
  EXPECT_FALSE(download_row_data_equals(a, a)); // NaN equals nothing, itself included
}

TEST(RowRecords, CloneSharesTextsAndOutlivesTheSource) {
  auto source = std::make_unique<DownloadRowData>(sample_row());
  source->name = QString("a long name built at run time %1").arg(42);
  const DownloadRowData copy = download_row_data_clone(*source);
  // constData never detaches. The non-const data() would first give a shared string its own
  // buffer, and the two pointers would then differ.
  EXPECT_EQ(copy.name.constData(), source->name.constData()); // characters shared, not copied
  EXPECT_TRUE(download_row_data_equals(copy, *source));
  source.reset();
  EXPECT_EQ(copy.name, "a long name built at run time 42");
  EXPECT_EQ(copy.id, 7);
}

TEST(RowRecords, GrabbedLinkEquality) {
  // The values go in by position: checked, ext, kind, name, text, url. Five of the six are texts,
  // so a reordered struct would still compile with the values in the wrong fields.
  const GrabbedLinkRowData base{true,         "PDF",           "pdf",
                                "report.pdf", "Annual report", "https://example.org/report.pdf"};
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
  GrabbedLinkRowData empty_a{false, QString(), "", "", "", ""};
  GrabbedLinkRowData empty_b{false, QString(""), "", "", "", ""};
  EXPECT_TRUE(grabbed_link_row_equals(empty_a, empty_b)); // every empty ext equals every other
}

class RowModel : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // QCoreApplication takes argc by reference and needs argv for its whole life, so both are
    // static. The instance check allows for an application that was made earlier in the same
    // process.
    static int argc = 1;
    static char name[] = "row_records_test";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
      new QCoreApplication(argc, argv);
  }
};

// The records depend on the index alone, so two calls with the same n give equal rows, which the
// unchanged refresh below relies on.
std::vector<GrabbedLinkRowData> links(int n) {
  std::vector<GrabbedLinkRowData> out;
  for (int i = 0; i < n; ++i)
    out.push_back({true, "ZIP", "archive", QString("f%1.zip").arg(i), "",
                   QString("https://example.org/f%1.zip").arg(i)});
  return out;
}

TEST_F(RowModel, RefreshRewritesOnlyChangedRows) {
  GrabbedLinkRowModel model;
  // Attached before the first fill, so it follows every change. Fatal ends the program at the
  // first broken model rule, such as a row count that changes without the insert or remove
  // signals.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.set_rows(links(5));
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

  EXPECT_EQ(model.set_rows(links(5)), 0); // an unchanged refresh rewrites nothing
  EXPECT_EQ(changed.count(), 0);

  auto toggled = links(5);
  toggled[3].checked = false;
  EXPECT_EQ(model.set_rows(toggled), 1);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 3);
  EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), 3);
  const int checked_role = Qt::UserRole + 0;
  EXPECT_FALSE(model.data(model.index(3), checked_role).toBool());

  changed.clear();
  auto more = toggled;
  more.push_back({false, "", "text", "index.html", "Home", "https://example.org/"});
  // Two rows get new names and one is appended, yet set_rows returns 2 and not 3: an appended row
  // does not count as rewritten.
  more[0].name = "renamed.zip";
  more[1].name = "renamed2.zip";
  EXPECT_EQ(model.set_rows(more), 2);
  ASSERT_EQ(changed.count(), 1); // rows 0 and 1 in one range
  EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), 1);
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(model.count(), 6);

  // Rows 0 and 1 go back to their first names, which makes 2 rewrites, and rows 2 to 5 leave in a
  // single rowsRemoved.
  EXPECT_EQ(model.set_rows(links(2)), 2);
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(model.count(), 2);
  EXPECT_EQ(reset.count(), 0); // never a reset: views keep their place
  model.set_rows({});
  EXPECT_EQ(model.count(), 0);
}

// In QML, id is an attribute of the language and parent a property of Item, so roles with these
// names would clash inside a delegate.
TEST_F(RowModel, RoleNamesAvoidQmlNames) {
  DownloadRowModel downloads;
  const auto roles = downloads.roleNames().values();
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
  // key() searches from role name to role number, so the test needs no fixed numbers.
  const auto names = downloads.roleNames();
  EXPECT_EQ(downloads.data(downloads.index(0), names.key("row_id")).toInt(), 7);
  EXPECT_EQ(downloads.data(downloads.index(0), names.key("status_class")).toInt(), 1);
  EXPECT_EQ(downloads.data(downloads.index(0), names.key("name")).toString(), "file.zip");
}

TEST_F(RowModel, DataTableTextsFromMarkupValues) {
  DataTableRowModel model;
  // A list fills the texts from the left, a map by key, and what is absent stays empty: the map
  // without text2 gives x, empty, z.
  model.set_texts(
      {QVariantList{"a", "b", "c"}, QVariantMap{{"text1", "x"}, {"text3", "z"}}, QVariantList{"only"}});
  ASSERT_EQ(model.count(), 3);
  const auto &rows = model.rows();
  // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
  EXPECT_TRUE((rows[0] == DataTableRowData{"a", "b", "c"}));
  EXPECT_TRUE((rows[1] == DataTableRowData{"x", "", "z"}));
  EXPECT_TRUE((rows[2] == DataTableRowData{"only", "", ""}));
}

} // namespace
