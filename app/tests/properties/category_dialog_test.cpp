// The Category controller over its view object with a real engine: opening for a new, the "General" and a
// stored category, the name checks, the extension and site lists, one category per extension, the
// remembered folder, and what a failed store leaves.
#include "category_dialog.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "add_ops.h"
#include "engine_in_folder.h"
#include "event_pump.h"
#include "i18n.h"
#include "runtime.h"
#include "settings.h"
#include "settings_ops.h"
#include "test_support.h"

using namespace yorv::app;
namespace eng = yorv::engine;
namespace fs = std::filesystem;

namespace {

using yorv::app::test::core_application;

// Each test gets its own engine, a view object without a window around it, and a controller
// joining the two. The two ports are replaced by fields: a test sets "picked" before Browse and
// reads "refreshes" after OK.
class CategoryDialogTest : public yorv::app::test::EngineInFolder {
protected:
  void SetUp() override {
    core_application();
    set_active_language("en");
    // start_engine can fail with a fatal assertion, which leaves just that function. The wrapper
    // stops SetUp as well, so no controller is built on an engine that did not start.
    ASSERT_NO_FATAL_FAILURE(start_engine("category-dialog"));
    CategoryPorts p;
    p.choose_folder = [this] { return picked; };
    p.refresh = [this] { ++refreshes; };
    controller = std::make_unique<CategoryController>(view, engine, p);
  }
  void TearDown() override {
    // The controller was built on the engine and the view, so it goes before the base class runs
    // its own teardown.
    controller.reset();
    EngineInFolder::TearDown();
  }

  eng::Settings settings() { return eng::engine_settings(*engine); }
  // The result points into the settings passed in, so the caller must keep them in a variable;
  // with a temporary from settings() the pointer would dangle. Names are compared exactly, which
  // lets the rename test tell "PODCASTS" from "Podcasts". Null when there is none.
  const eng::CategoryDef *category(const eng::Settings &s, const std::string &name) {
    const auto c = std::find_if(s.categories.begin(), s.categories.end(),
                                [&](const eng::CategoryDef &d) { return d.name == name; });
    return c == s.categories.end() ? nullptr : &*c;
  }
  // Stores straight through the engine, so the controller's name checks and its taking of
  // extensions do not run here. An empty folder leaves the category without an entry in
  // category_dirs instead of giving it an empty path.
  void add_category(const std::string &name, std::vector<std::string> exts, const std::string &folder = {}) {
    eng::Settings s = settings();
    s.categories.push_back({name, std::move(exts), {}, false});
    if (!folder.empty())
      s.category_dirs[name] = folder;
    ASSERT_TRUE(eng::engine_set_settings(engine, s));
  }
  std::string error() { return view.error_text().toStdString(); }

  CategoryDialog view;
  std::unique_ptr<CategoryController> controller;
  // Empty stands for a cancelled folder choice.
  std::optional<std::string> picked;
  int refreshes = 0;
};

TEST(CategoryLists, ExtensionsAndSites) {
  // Pieces end at white space, commas and semicolons, then lose their leading stars and dots and
  // become lower case: "*.*.tar ..gz" gives "tar" and "gz".
  struct Case {
    const char *text;
    std::vector<std::string> exts;
  } cases[] = {
      {"*.MP3, .flac;ogg", {"mp3", "flac", "ogg"}},
      {"  mp4   MKV\tavi ", {"mp4", "mkv", "avi"}},
      {"*.*.tar ..gz", {"tar", "gz"}},
      {"(every other file type)", {"other", "file", "type)"}}, // only the piece that begins with "(" goes
      {"(x) , ;", {}},
      {"", {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(category_extensions(QString::fromUtf8(c.text)), c.exts) << c.text;
  // Sites become lower case too, but keep a leading "*.", which an extension would lose.
  EXPECT_EQ(category_sites(QStringLiteral(" Courses.Example.ORG  *.example.net\n")),
            (std::vector<std::string>{"courses.example.org", "*.example.net"}));
}

TEST_F(CategoryDialogTest, OpeningFillsTheFieldsForEachKindOfCategory) {
  add_category("Courses", {"mp4", "pdf"}, "/srv/courses");
  eng::Settings s = settings();
  // The folder of "General" is set by hand in category_dirs, keyed by its name like that of a
  // stored category.
  s.category_dirs["General"] = "/srv/general";
  ASSERT_TRUE(eng::engine_set_settings(engine, s));

  controller->open("");
  EXPECT_TRUE(view.shown());
  EXPECT_TRUE(view.is_new());
  EXPECT_FALSE(view.is_builtin());
  EXPECT_TRUE(view.category_name().isEmpty() && view.file_types().isEmpty() && view.save_folder().isEmpty());

  controller->open("General");
  EXPECT_FALSE(view.is_new());
  EXPECT_TRUE(view.is_builtin());
  // A text for display, not a list: category_extensions would read "other", "file" and "type)" out
  // of it.
  EXPECT_EQ(view.file_types(), "(every other file type)");
  EXPECT_EQ(view.save_folder(), "/srv/general");

  // Left over on purpose: the next open must clear it.
  view.write_error_text("old message");
  controller->open("Courses");
  EXPECT_FALSE(view.is_builtin());
  EXPECT_EQ(view.file_types(), "mp4 pdf");
  EXPECT_EQ(view.save_folder(), "/srv/courses");
  EXPECT_TRUE(view.error_text().isEmpty());

  // add_category appends, so the first entry is one the engine brought itself. Its name is not
  // fixed here and goes into the failure message instead.
  const std::string builtin = settings().categories.front().name;
  controller->open(builtin);
  EXPECT_TRUE(view.is_builtin()) << builtin;

  // A name that no category has shows nothing.
  view.write_shown(false);
  controller->open("Nowhere");
  EXPECT_FALSE(view.shown());
}

TEST_F(CategoryDialogTest, NameChecksStoreNothing) {
  // Gives the table a stored name to collide with in other letter case, and a category to rename
  // to "general".
  add_category("Courses", {"mp4"});
  struct Case {
    const char *opened; // empty: a new category
    const char *typed;
    const char *message; // empty: accepted
  } cases[] = {
      {"", "", "Give the category a name"},
      {"", "   ", "Give the category a name"},
      {"", "GENERAL", "A category with this name already exists"},
      {"", "courses", "A category with this name already exists"},
      {"Courses", "general", "A category with this name already exists"},
  };
  for (const auto &c : cases) {
    const eng::Settings before = settings();
    controller->open(c.opened);
    view.write_category_name(QString::fromUtf8(c.typed));
    // The types are valid in each case, so the name is the one reason for a refusal.
    view.write_file_types("zip");
    emit view.ok_clicked();
    EXPECT_EQ(error(), c.message) << c.opened << " / " << c.typed;
    EXPECT_TRUE(view.shown());
    EXPECT_EQ(view.category_name().toStdString(), c.typed); // what was typed stays
    EXPECT_EQ(settings().categories.size(), before.categories.size());
    // The count is not reset between cases, so zero here also covers the cases before.
    EXPECT_EQ(refreshes, 0);
  }
  set_active_language("ar");
  controller->open("");
  emit view.ok_clicked();
  EXPECT_EQ(error(), "اكتب اسماً للتصنيف");
  // The language is shared by the whole process, so English is put back for what runs next.
  set_active_language("en");
}

TEST_F(CategoryDialogTest, ANewCategoryTakesItsExtensionsFromTheOthers) {
  // Holds "mp3" before the new category asks for it. An extension belongs to one category, so OK
  // must take "mp3" away from here and leave "m4b".
  add_category("Audio books", {"mp3", "m4b"});
  controller->open("");
  // Blanks around the name and the folder are dropped on OK: "  Lessons " is stored as "Lessons".
  view.write_category_name("  Lessons ");
  view.write_file_types("*.MP3, .flac;ogg");
  view.write_site_list("Lessons.Example.ORG");
  view.write_save_folder(" /srv/lessons ");
  emit view.ok_clicked();
  EXPECT_TRUE(error().empty()) << error();
  EXPECT_FALSE(view.shown());
  EXPECT_EQ(refreshes, 1);
  const eng::Settings s = settings();
  const auto *lessons = category(s, "Lessons");
  ASSERT_TRUE(lessons);
  EXPECT_EQ(lessons->exts, (std::vector<std::string>{"mp3", "flac", "ogg"}));
  EXPECT_EQ(lessons->sites, std::vector<std::string>{"lessons.example.org"});
  EXPECT_FALSE(lessons->builtin);
  EXPECT_EQ(category(s, "Audio books")->exts, std::vector<std::string>{"m4b"});
  EXPECT_EQ(s.categories.back().name, "Lessons");
  EXPECT_EQ(s.category_dirs.at("Lessons"), fs::path("/srv/lessons"));
  // Goes over the engine's own categories as well, as "mp3" must be gone from those too and not
  // just from "Audio books".
  for (const auto &c : s.categories) {
    if (c.name != "Lessons") {
      EXPECT_EQ(std::count(c.exts.begin(), c.exts.end(), "mp3"), 0) << c.name;
    }
  }
}

TEST_F(CategoryDialogTest, ARenameKeepsTheFolderAndAnEmptiedFolderDropsIt) {
  add_category("Podcasts", {"mp3"}, "/srv/podcasts");
  controller->open("Podcasts");
  view.write_category_name("PODCASTS"); // its own name in other letter case is allowed
  emit view.ok_clicked();
  ASSERT_TRUE(error().empty()) << error();
  eng::Settings s = settings();
  EXPECT_TRUE(category(s, "PODCASTS"));
  EXPECT_FALSE(category(s, "Podcasts"));
  // Folders are keyed by category name, so a rename has to move the entry: the old key goes and
  // the new one holds the same path.
  EXPECT_EQ(s.category_dirs.count("Podcasts"), 0u);
  EXPECT_EQ(s.category_dirs.at("PODCASTS"), fs::path("/srv/podcasts"));

  controller->open("PODCASTS");
  // Blanks count as no folder, and OK then removes the entry instead of storing an empty path.
  view.write_save_folder("  ");
  emit view.ok_clicked();
  EXPECT_EQ(settings().category_dirs.count("PODCASTS"), 0u);

  // General: only its folder is stored, its definitions stay as they are.
  const auto before = settings().categories;
  controller->open("General");
  view.write_save_folder("/srv/general");
  emit view.ok_clicked();
  ASSERT_TRUE(error().empty()) << error();
  EXPECT_EQ(settings().category_dirs.at("General"), fs::path("/srv/general"));
  EXPECT_EQ(settings().categories.size(), before.size());
}

TEST_F(CategoryDialogTest, OkAppliesOntoTheSettingsAtOkAndSortsTheDownloadsAgain) {
  eng::NewDownloadRequest r;
  r.url = "http://127.0.0.1:9/lecture.webm";
  r.file_name = "lecture.webm";
  // Not started, so nothing is fetched from the address; the file name is enough to sort it by its
  // extension.
  r.start = false;
  const auto id = eng::add_downloads(engine, std::move(r));
  controller->open("");
  view.write_category_name("Lectures");
  view.write_file_types("webm");
  // Changed while the dialog was open.
  eng::Settings s = settings();
  // Set after open and before OK. If OK wrote back a copy of the settings taken at open, this
  // value would be lost.
  s.theme = 3;
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  emit view.ok_clicked();
  EXPECT_EQ(settings().theme, 3u);
  // The download was added before "Lectures" existed, so it can have this category only if storing
  // sorted it again.
  EXPECT_EQ(eng::get_download_view(*engine, id)->category, "Lectures");
}

TEST_F(CategoryDialogTest, BrowseAndAFailedStore) {
  controller->open("");
  picked.reset();
  emit view.browse_clicked(); // cancelled: nothing changes
  EXPECT_TRUE(view.save_folder().isEmpty());
  picked = "/srv/picked";
  emit view.browse_clicked();
  EXPECT_EQ(view.save_folder(), "/srv/picked");

  view.write_category_name("Lectures");
  fs::remove(dir / "data" / "settings.json");
  // A directory that is not empty now stands where the settings file belongs, so the file cannot
  // be written and the store fails.
  fs::create_directories(dir / "data" / "settings.json" / "in-the-way");
  emit view.ok_clicked();
  EXPECT_TRUE(view.shown());
  EXPECT_NE(error().find("The settings could not be saved"), std::string::npos) << error();
  EXPECT_EQ(view.category_name(), "Lectures");
  EXPECT_EQ(refreshes, 0);
}

} // namespace
