// The Columns and Find controllers over their view objects, with a real engine and the main list
// replaced by a plain list of ids: what is stored, what is found and selected, and the status line.
#include "list_dialogs.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "add_ops.h"
#include "engine_in_folder.h"
#include "event_pump.h"
#include "finish_ops.h"
#include "i18n.h"
#include "remove_ops.h"
#include "runtime.h"
#include "settings.h"
#include "settings_ops.h"
#include "state_ops.h"
#include "test_support.h"

using namespace yorv::app;
namespace eng = yorv::engine;
namespace fs = std::filesystem;

namespace {

using yorv::app::test::core_application;

// The main window's list as the dialogs see it.
struct FakeList {
  std::vector<std::uint64_t> all;   // every download, in the order shown under "all"
  std::vector<std::uint64_t> shown; // the rows shown now
  std::optional<std::uint64_t> current;
  std::string sidebar = "all", filter;
  std::vector<std::uint64_t> selected;
  int switched_to_all = 0, stored = 0;
  std::vector<std::string> reports;
};

class ListDialogsTest : public yorv::app::test::EngineInFolder {
protected:
  void SetUp() override {
    core_application();
    set_active_language("en");
    ASSERT_NO_FATAL_FAILURE(start_engine("list-dialogs"));
  }

  ListPorts ports() {
    ListPorts p;
    p.shown_ids = [this] { return list.shown; };
    p.current_id = [this] { return list.current; };
    p.sidebar_key = [this] { return list.sidebar; };
    p.filter_text = [this] { return list.filter; };
    p.show_all = [this] {
      ++list.switched_to_all;
      list.sidebar = "all";
      list.shown = list.all;
    };
    p.select_only = [this](std::uint64_t id) {
      list.selected = {id};
      list.current = id;
    };
    p.settings_stored = [this] { ++list.stored; };
    p.report = [this](const std::string &t) { list.reports.push_back(t); };
    return p;
  }

  // A paused download, shown in the list.
  std::uint64_t add(const std::string &name, const std::string &description = {},
                    const std::string &referer = {}, const std::string &page = {}) {
    eng::NewDownloadRequest r;
    r.url = "http://127.0.0.1:9/files/" + name;
    r.file_name = name;
    if (!description.empty())
      r.description = description;
    if (!referer.empty())
      r.headers.referer = referer;
    if (!page.empty())
      r.source_page = page;
    r.start = false;
    const auto id = eng::add_downloads(engine, std::move(r));
    list.all.push_back(id);
    list.shown.push_back(id);
    return id;
  }

  std::string name_of(std::uint64_t id) { return eng::get_download_view(*engine, id)->file_name; }

  FakeList list;
};

TEST(ColumnKeys, FromAndToTheSettingsList) {
  struct Case {
    std::vector<std::string> stored, written;
  } cases[] = {
      {{"size", "status", "eta", "speed"}, {"size", "status", "eta", "speed"}},
      {{"speed", "q", "speed"}, {"q", "speed"}},        // fixed order, each once
      {{"date", "name", "Size", "parent"}, {"parent"}}, // sort keys and other cases are no columns
      {{}, {}},
      {optional_column_keys(), optional_column_keys()},
  };
  for (const auto &c : cases)
    EXPECT_EQ(column_keys_of(visible_columns_of(c.stored)), c.written) << testing::PrintToString(c.stored);
  EXPECT_EQ(optional_column_keys(),
            (std::vector<std::string>{"q", "size", "status", "eta", "speed", "last", "desc", "added",
                                      "saveto", "referer", "parent"}));
}

TEST_F(ListDialogsTest, ColumnsOpenResetCancelAndOk) {
  eng::Settings s = eng::engine_settings(*engine);
  s.columns = {"speed", "q", "speed", "date"};
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  ColumnsDialog view;
  ColumnsController c(view, engine, ports());

  c.open();
  EXPECT_TRUE(view.shown());
  EXPECT_EQ(column_keys_of(view.visible_columns()), (std::vector<std::string>{"q", "speed"}));
  EXPECT_TRUE(view.column("q"));
  EXPECT_FALSE(view.column("size"));

  // Reset shows the defaults and stores nothing; Cancel afterwards hides and stores nothing.
  emit view.reset_clicked();
  EXPECT_EQ(column_keys_of(view.visible_columns()),
            (std::vector<std::string>{"size", "status", "eta", "speed"}));
  emit view.cancel_clicked();
  EXPECT_FALSE(view.shown());
  EXPECT_EQ(eng::engine_settings(*engine).columns, (std::vector<std::string>{"speed", "q", "speed", "date"}));
  EXPECT_EQ(list.stored, 0);

  // A toggle that was cancelled does not come back at the next opening.
  c.open();
  view.set_column("desc", true);
  emit view.cancel_clicked();
  c.open();
  EXPECT_FALSE(view.column("desc"));

  // OK stores the boxes in the fixed order onto the settings as they are at OK.
  view.set_column("desc", true);
  view.set_column("speed", false);
  s = eng::engine_settings(*engine);
  s.theme = 2; // changed elsewhere while the dialog was open
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  emit view.ok_clicked();
  EXPECT_FALSE(view.shown());
  EXPECT_EQ(list.stored, 1);
  const eng::Settings after = eng::engine_settings(*engine);
  EXPECT_EQ(after.columns, (std::vector<std::string>{"q", "desc"}));
  EXPECT_EQ(after.theme, 2u);
}

TEST_F(ListDialogsTest, ColumnsWithNothingCheckedStoreAnEmptyList) {
  ColumnsDialog view;
  ColumnsController c(view, engine, ports());
  c.open();
  for (const auto &k : optional_column_keys())
    view.set_column(QString::fromStdString(k), false);
  emit view.ok_clicked();
  EXPECT_TRUE(eng::engine_settings(*engine).columns.empty());
  // Read back from the file, not only from memory.
  std::ifstream in(dir / "data" / "settings.json");
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("\"columns\": []"), std::string::npos) << text;
}

TEST_F(ListDialogsTest, ColumnsThatCannotBeStoredAreReportedAndTheDialogStays) {
  ColumnsDialog view;
  ColumnsController c(view, engine, ports());
  c.open();
  // A folder where the settings file goes: the store's replace cannot succeed.
  fs::remove(dir / "data" / "settings.json");
  fs::create_directories(dir / "data" / "settings.json" / "in-the-way");
  view.set_column("q", true);
  emit view.ok_clicked();
  EXPECT_TRUE(view.shown());
  EXPECT_EQ(list.stored, 0);
  ASSERT_EQ(list.reports.size(), 1u);
  EXPECT_NE(list.reports[0].find("The settings could not be saved"), std::string::npos) << list.reports[0];
}

TEST_F(ListDialogsTest, FindGoesRoundTheListWithTheCurrentRowLast) {
  const auto a = add("alpha.zip"), b = add("beta.zip"), c = add("alpha-2.zip");
  FindDialog view;
  FindController find(view, engine, ports());
  view.write_find_text("alpha");
  list.current = a;
  find.find_next();
  EXPECT_EQ(list.current, c);
  EXPECT_EQ(view.status_text().toStdString(), "Found: alpha-2.zip");
  find.find_next(); // wraps round past the end
  EXPECT_EQ(list.current, a);
  EXPECT_EQ(list.selected, std::vector<std::uint64_t>{a});

  // Only the current row matches: it is found again, tried last.
  view.write_find_text("beta");
  list.current = b;
  find.find_next();
  EXPECT_EQ(list.current, b);
  EXPECT_EQ(view.status_text().toStdString(), "Found: beta.zip");

  // No current row: from the first row.
  list.current.reset();
  view.write_find_text("alpha");
  find.find_next();
  EXPECT_EQ(list.current, a);
}

TEST_F(ListDialogsTest, FindMatchesByTheTickedFieldsAndOptions) {
  add("ABC.zip", "Holiday Photos", "http://ref.example.test/from", "http://page.example.test/list");
  add("other.bin");
  struct Case {
    const char *text;
    bool name, description, address, match_case, whole;
    bool found;
  } cases[] = {
      {"abc", true, true, false, false, false, true},
      {"abc", true, true, false, true, false, false}, // case counts
      {"ABC", true, true, false, true, false, true},
      {"abc.zip", true, false, false, false, true, true},     // whole string, any case
      {"abc.zip", true, false, false, true, true, false},     // whole string and case
      {"abc", true, false, false, false, true, false},        // not the whole name
      {"  abc.zip  ", true, false, false, false, true, true}, // the search text is trimmed
      {"photos", true, false, false, false, false, false},    // description not ticked
      {"photos", false, true, false, false, false, true},
      {"ref.example", true, true, false, false, false, false},
      {"ref.example", false, false, true, false, false, true},           // the referer
      {"page.example", false, false, true, false, false, true},          // the parent page
      {"127.0.0.1:9/files/abc", false, false, true, false, false, true}, // the address
      {"abc", false, false, false, false, false, false},                 // nothing ticked
  };
  for (const auto &c : cases) {
    FindDialog view;
    FindController find(view, engine, ports());
    list.current.reset();
    view.write_find_text(QString::fromUtf8(c.text));
    view.write_search_file_name(c.name);
    view.write_search_description(c.description);
    view.write_search_address(c.address);
    view.write_match_case(c.match_case);
    view.write_match_whole_string(c.whole);
    find.find_next();
    EXPECT_EQ(view.status_text().toStdString(), c.found ? "Found: ABC.zip" : "Not found") << c.text;
  }
}

TEST_F(ListDialogsTest, FindReadsWhatChangedSinceItsLastSearch) {
  const auto a = add("alpha.zip");
  FindDialog view;
  FindController find(view, engine, ports());
  view.write_search_description(true);
  auto found = [&](const char *text) {
    view.write_find_text(QString::fromUtf8(text));
    list.current.reset();
    find.find_next();
    return view.status_text().toStdString();
  };
  EXPECT_EQ(found("beta"), "Not found");
  // Renamed, and given a description with letters beyond ASCII, after the first search.
  const fs::path folder = eng::get_download_view(*engine, a)->path.parent_path();
  ASSERT_TRUE(eng::rename_unfinished_download(*engine, a, folder,
                                              "Beta \xC3\x89"
                                              "cole.zip"));
  eng::DownloadEdit edit;
  edit.description = "Stra\xC3\x9F"
                     "e \xC3\x84rger";
  ASSERT_TRUE(eng::change_download_url(*engine, a, edit));
  EXPECT_EQ(found("beta"), "Found: Beta \xC3\x89"
                           "cole.zip");
  EXPECT_EQ(found("alpha"), "Not found");
  EXPECT_EQ(found("\xC3\xA9"
                  "cole"),
            "Found: Beta \xC3\x89"
            "cole.zip"); // folded beyond ASCII
  EXPECT_EQ(found("\xC3\xA4rger"), "Found: Beta \xC3\x89"
                                   "cole.zip");
  view.write_match_case(true);
  EXPECT_EQ(found("\xC3\xA4rger"), "Not found");
  EXPECT_EQ(found("\xC3\x84rger"), "Found: Beta \xC3\x89"
                                   "cole.zip");
  view.write_match_case(false);
  // Removed: no longer found, even while a row still names it.
  eng::remove_download(engine, a, false);
  ASSERT_TRUE(yorv::test::wait_until([&] { return !eng::get_download_view(*engine, a); }));
  EXPECT_EQ(found("beta"), "Not found");
}

TEST_F(ListDialogsTest, FindSwitchesTheSideBarToAllOnlyWithoutAFilterText) {
  const auto hidden = add("report.pdf");
  add("music.mp3");
  list.shown = {list.all[1]};
  list.sidebar = "cat:Music";
  FindDialog view;
  FindController find(view, engine, ports());
  view.write_find_text("report");

  // A filter text narrows the search: what it hides is not found, and the side bar stays.
  list.filter = "mus";
  find.find_next();
  EXPECT_EQ(view.status_text().toStdString(), "Not found");
  EXPECT_EQ(list.switched_to_all, 0);
  EXPECT_EQ(list.sidebar, "cat:Music");

  list.filter.clear();
  find.find_next();
  EXPECT_EQ(list.switched_to_all, 1);
  EXPECT_EQ(list.current, hidden);
  EXPECT_EQ(view.status_text().toStdString(), "Found: report.pdf");
}

TEST_F(ListDialogsTest, FindWithABlankTextOrAnEmptyListAndWhileHidden) {
  FindDialog view;
  FindController find(view, engine, ports());
  // An empty list.
  view.write_find_text("x");
  find.find_next();
  EXPECT_EQ(view.status_text().toStdString(), "Not found");
  EXPECT_FALSE(view.shown()); // F3 searches with the hidden dialog's values and writes its status

  // Spaces only: the dialog opens with an empty status line and nothing is searched.
  add("x.zip");
  view.write_find_text("   ");
  find.find_next();
  EXPECT_TRUE(view.shown());
  EXPECT_TRUE(view.status_text().isEmpty());
  EXPECT_FALSE(list.current);

  // Opening keeps the text and the boxes, and empties only the status line.
  view.write_find_text("x");
  view.write_search_address(true);
  find.find_next();
  EXPECT_FALSE(view.status_text().isEmpty());
  emit view.close_clicked();
  EXPECT_FALSE(view.shown());
  find.open();
  EXPECT_TRUE(view.shown());
  EXPECT_TRUE(view.status_text().isEmpty());
  EXPECT_EQ(view.find_text(), "x");
  EXPECT_TRUE(view.search_address());
}

} // namespace
