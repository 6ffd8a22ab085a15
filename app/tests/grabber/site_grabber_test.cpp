// The site grabber's controller without a window: the rows it makes of found links, its filters, checks and
// presets, the start rules, crawls of the generated site on 127.0.0.1 with the real crawler, Stop, and the
// downloads it adds (known addresses skipped, referrer, Origin and cookie rules, the queue).
#include "site_grabber.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "add_ops.h"
#include "engine_in_folder.h"
#include "event_pump.h"
#include "generated_site.h"
#include "grab_match.h"
#include "i18n.h"
#include "queue_ops.h"
#include "runtime.h"
#include "settings_ops.h"
#include "site_grabber_host.h"
#include "test_support.h"

using namespace yorv::app;
using namespace yorv::app::test;
namespace eng = yorv::engine;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Drives the controller as the window would: a test writes fields of the view, emits its signals
// and reads back rows and texts. The ports handed to the controller record what it asks of the
// program, while crawls and downloads go through the real engine in a folder of the test's own.
class SiteGrabberTest : public EngineInFolder {
protected:
  // The proxy variables are removed before anything connects, since a proxy from the environment
  // could take the requests meant for the local site. One site serves the whole suite and is reset
  // in SetUp.
  static void SetUpTestSuite() {
    yorv::test::unset_proxy_variables();
    site_ = new yorv::test::GeneratedSite();
  }
  static void TearDownTestSuite() { delete site_; }

  void SetUp() override {
    core_application();
    // The active language is shared by the whole process, and the tests compare English texts, so
    // it is set again for each test.
    set_active_language("en");
    site_->reset();
    ASSERT_NO_FATAL_FAILURE(start_engine("site-grabber"));
    ASSERT_NO_FATAL_FAILURE(save_into(dir / "downloads"));
    GrabberPorts p;
    auto crawler = site_crawler(runtime, engine);
    // Wraps the real crawler. The bound of files is put in before the config is recorded, so
    // configs holds what the crawl was really given.
    p.start_crawl = [this, crawler](eng::GrabConfig c, eng::CrawlSink sink) {
      if (max_files)
        c.max_files = *max_files;
      configs.push_back(c);
      // The controller's own handler runs first and the flag is set after it. Whoever sees
      // crawl_ended true can therefore rely on the controller having been told of the end. The old
      // handler is moved into the lambda before the new one is assigned over it.
      sink.on_end = [this, end = std::move(sink.on_end)](eng::CrawlEnd how) {
        end(how);
        std::lock_guard lock(crawl_end_mutex);
        crawl_ended = true;
        crawl_end.notify_all();
      };
      return crawler(std::move(c), std::move(sink));
    };
    // Blocks the controller between taking the found files and looking for the end of the crawl,
    // but only when a test asks for it. The limit of 60 seconds keeps a crawl that does not end
    // from hanging the test run.
    p.files_taken = [this] {
      if (!hold_after_taking)
        return;
      std::unique_lock lock(crawl_end_mutex);
      crawl_end.wait_for(lock, 60s, [this] { return crawl_ended; });
    };
    // Stands in for the folder dialog: it notes the folder the dialog would start in and answers
    // with chosen, where an empty string means that the user cancelled.
    p.choose_folder = [this](const std::string &start) {
      folder_starts.push_back(start);
      return chosen;
    };
    p.write_sidebar_key = [this](const std::string &k) { sidebar.push_back(k); };
    p.request_refresh = [this] { ++refreshes; };
    // Delayed work is only stored with its delay. A test runs it by hand, so it can check the
    // state before and after without waiting.
    p.run_later = [this](int ms, std::function<void()> fn) { later.emplace_back(ms, std::move(fn)); };
    controller = std::make_unique<SiteGrabberController>(view, engine, std::move(p));
  }
  // Adds still in flight use the engine and report to the controller, so they are waited for
  // first. The controller then goes before the engine is shut down, and while the fixture members
  // its ports refer to still exist.
  void TearDown() override {
    pump_until([this] { return controller->adds_in_flight() == 0; });
    controller.reset();
    EngineInFolder::TearDown();
  }

  // Runs the crawl of the start page with the 100 ms step until it has ended.
  void crawl(const std::string &start) {
    view.write_start_page(QString::fromStdString(start));
    emit view.start_exploring();
    ASSERT_TRUE(view.exploring());
    // No timer runs here: the step is called by hand on every round of the pump, which sleeps 5 ms
    // between rounds. The limit is raised from the default 20 seconds to 60 because a whole crawl
    // has to fit in.
    ASSERT_TRUE(pump_until(
        [this] {
          // The step comes before the question, since it is the step that takes in the new files
          // and notices that the crawl is over.
          controller->step();
          return !controller->running();
        },
        60s));
  }

  // Names of the rows in view, in their order, after the filters. The controller's results() holds
  // the hidden links too, so the two differ when a filter is set.
  std::vector<std::string> row_names() {
    std::vector<std::string> out;
    for (const auto &r : view.found_links().rows())
      out.push_back(r.name.toStdString());
    return out;
  }

  // Sorting by id puts new downloads behind the older ones, so a test can remember the count
  // before an add and look at the entries from that index on.
  std::vector<eng::DownloadView> downloads() {
    auto all = eng::list_download_views(*engine);
    std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    return all;
  }

  // The add goes on after the signal has returned, so the result can be checked only when the
  // number of adds in flight is back at zero. With nothing checked that number stays zero and the
  // wait ends at once.
  void add_and_wait() {
    emit view.download_checked();
    ASSERT_TRUE(pump_until([this] { return controller->adds_in_flight() == 0; }));
  }

  // The cookie and the user agent are fixed values that later tests look for in the headers of the
  // added downloads.
  static LinksRequest links_of(const std::string &page, std::vector<PageLink> links) {
    LinksRequest r;
    r.page = page;
    r.links = std::move(links);
    r.cookies = "sid=1";
    r.user_agent = "browser-agent";
    return r;
  }

  static yorv::test::GeneratedSite *site_;
  // Grows by one entry with every crawl started, so a test that starts several clears it before it
  // checks the size.
  std::vector<eng::GrabConfig> configs;
  std::vector<std::string> folder_starts, sidebar;
  std::vector<std::pair<int, std::function<void()>>> later;
  std::string chosen;
  std::optional<std::uint64_t> max_files; // the bound of found files given to the crawls
  // Whether a step, once it has taken the files found so far, waits until the crawl has ended.
  bool hold_after_taking = false;
  // Guards crawl_ended, which the end handler sets and a waiting step reads. The handler holds it
  // while it notifies, so the wake-up cannot slip in between the waiter's check and its sleep.
  std::mutex crawl_end_mutex;
  std::condition_variable crawl_end;
  bool crawl_ended = false;
  int refreshes = 0;
  // Declared before the controller, which works on this object, so it is destroyed after it even
  // when TearDown did not run to its end.
  SiteGrabberWindow view;
  std::unique_ptr<SiteGrabberController> controller;
};

yorv::test::GeneratedSite *SiteGrabberTest::site_ = nullptr;

// Ten links but nine addresses, as the last repeats the first with another text. Of the nine,
// seven are files and two are pages (index.html and the folder), which gives the counts 7 and 9
// used below. The spaces around "Picture A" check the trimming.
const std::vector<PageLink> mixed_links = {
    {"http://127.0.0.1:9/pics/a.JPG", "  Picture A  "}, {"http://127.0.0.1:9/v/clip.mp4", "Clip"},
    {"http://127.0.0.1:9/m/song.mp3", "Song"},          {"http://127.0.0.1:9/z/pack.zip", "Pack"},
    {"http://127.0.0.1:9/d/paper.pdf", "Paper"},        {"http://127.0.0.1:9/d/notes.txt", "Notes"},
    {"http://127.0.0.1:9/web/index.html", "Home"},      {"http://127.0.0.1:9/web/folder/", "Folder"},
    {"http://127.0.0.1:9/app/setup.exe", "Setup"},      {"http://127.0.0.1:9/pics/a.JPG", "Again"},
};

} // namespace

// The extension is the last part only, in capitals, so archive.tar.gz gives GZ. A file name in the
// query wins over the script's own name, and an address without a name becomes "download". HTML
// files and names without an extension count as pages.
TEST(GrabResultTest, RowsOfFoundLinks) {
  set_active_language("en");
  // Longer than the 200 characters a row keeps of a link text, so the cut shows.
  const std::string long_text(300, 'x');
  struct Case {
    std::string address, text;
    const char *name, *ext, *kind;
    bool page;
    std::string shown_text;
  } cases[] = {
      {"http://h/a/photo.JPG", "  Photo \n", "photo.JPG", "JPG", "image", false, "Photo"},
      {"http://h/a/index.html", "Home", "index.html", "HTML", "text", true, "Home"},
      {"http://h/a/readme.txt", "", "readme.txt", "TXT", "text", false, ""},
      {"http://h/a/archive.tar.gz", long_text, "archive.tar.gz", "GZ", "archive", false,
       long_text.substr(0, 200)},
      {"http://h/dir/", "d", "dir", "", "text", true, "d"},
      {"http://h/", "", "download", "", "text", true, ""},
      {"http://h/get.php?file=song.mp3", "", "song.mp3", "MP3", "audio", false, ""},
  };
  for (const auto &c : cases) {
    const GrabResult r = make_grab_result(c.address, c.text, "http://h/page.html");
    EXPECT_EQ(r.name, c.name) << c.address;
    EXPECT_EQ(r.ext, c.ext) << c.address;
    EXPECT_EQ(r.kind, c.kind) << c.address;
    EXPECT_EQ(r.is_page, c.page) << c.address;
    // Files start checked and pages unchecked, so a plain add takes no web pages along.
    EXPECT_EQ(r.checked, !c.page) << c.address;
    EXPECT_EQ(r.text, c.shown_text) << c.address;
    EXPECT_EQ(r.page, "http://h/page.html");
  }
}

// Checks which browser data goes along with a link. The cookies depend on the link and the page it
// was found on, and a subdomain such as cdn.shop.example counts as the same site. The referrer the
// browser gave is kept even where the row names another page, while the Origin is made from the
// row's page: the case on port 8080 shows both.
TEST(GrabResultTest, RequestDataOfAnAddedLink) {
  eng::RequestHeaders browser;
  browser.referer = "https://shop.example/list";
  browser.cookies = "sid=1";
  browser.user_agent = "agent";
  struct Case {
    const char *url, *page;
    bool cookies;
    // A null origin means that no such header may be present.
    const char *referer, *origin;
  } cases[] = {
      // The page's own site gets the cookies; another site, or plain http from an https page, does not.
      {"https://shop.example/f.zip", "https://shop.example/list", true, "https://shop.example/list",
       "https://shop.example"},
      {"https://cdn.shop.example/f.zip", "https://shop.example/list", true, "https://shop.example/list",
       "https://shop.example"},
      {"https://other.example/f.zip", "https://shop.example/list", false, "https://shop.example/list",
       "https://shop.example"},
      {"http://shop.example/f.zip", "https://shop.example/list", false, "https://shop.example/list",
       "https://shop.example"},
      {"http://shop.example:8080/f.zip", "http://shop.example:8080/p", true, "https://shop.example/list",
       "http://shop.example:8080"},
      // No page: the referrer decides, and no Origin is made.
      {"https://shop.example/f.zip", "", true, "https://shop.example/list", nullptr},
  };
  for (const auto &c : cases) {
    GrabResult r = make_grab_result(c.url, "", c.page);
    const auto h = grab_request_headers(browser, r);
    EXPECT_EQ(h.cookies.has_value(), c.cookies) << c.url << " from " << c.page;
    EXPECT_EQ(h.referer.value_or(""), c.referer) << c.url;
    const auto origin =
        std::find_if(h.extra.begin(), h.extra.end(), [](const auto &p) { return p.first == "Origin"; });
    if (c.origin) {
      ASSERT_NE(origin, h.extra.end()) << c.url;
      EXPECT_EQ(origin->second, c.origin);
    } else {
      EXPECT_EQ(origin, h.extra.end()) << c.url;
    }
  }
  // An Origin the data holds already is kept, whatever its case.
  eng::RequestHeaders with_origin;
  // HTTP header names do not depend on case, so this odd spelling is already an Origin and a
  // second one would contradict it.
  with_origin.extra.push_back({"oRiGiN", "https://kept.example"});
  const auto h = grab_request_headers(with_origin,
                                      make_grab_result("https://a.example/f.zip", "", "https://a.example/"));
  ASSERT_EQ(h.extra.size(), 1u);
  // Without a referrer from the browser, the page the link was found on takes its place.
  EXPECT_EQ(h.referer.value_or(""), "https://a.example/");
  // The brackets of an IPv6 host and a port that is not the default belong to the origin; the path
  // does not. A scheme other than http or https has none.
  EXPECT_EQ(http_origin("https://[::1]:8443/x"), "https://[::1]:8443");
  EXPECT_EQ(http_origin("ftp://h/x"), std::nullopt);
}

// Choice 0 shows all files but no pages, 4 joins archives and programs, 6 shows the pages alone,
// and an unknown number such as 42 acts as 0. The typed filter ignores case and also looks at the
// address, as "/pics/" shows. A single space finds nothing: it is not trimmed away, and the space
// in the link text "Picture A" is not searched.
TEST_F(SiteGrabberTest, KindFilterTable) {
  controller->show_links(links_of("http://127.0.0.1:9/page.html", mixed_links));
  struct Case {
    int choice;
    const char *filter;
    std::vector<std::string> names;
  } cases[] = {
      {0, "", {"a.JPG", "clip.mp4", "song.mp3", "pack.zip", "paper.pdf", "notes.txt", "setup.exe"}},
      {1, "", {"a.JPG"}},
      {2, "", {"clip.mp4"}},
      {3, "", {"song.mp3"}},
      {4, "", {"pack.zip", "setup.exe"}},
      {5, "", {"paper.pdf", "notes.txt"}},
      {6, "", {"index.html", "folder"}},
      {42, "", {"a.JPG", "clip.mp4", "song.mp3", "pack.zip", "paper.pdf", "notes.txt", "setup.exe"}},
      {0, "PA", {"pack.zip", "paper.pdf"}},
      {0, "/pics/", {"a.JPG"}},
      {0, "j", {"a.JPG"}},
      {0, " ", {}},
      {6, "fold", {"folder"}},
  };
  for (const auto &c : cases) {
    // Both values are written before the one signal, so the list is rebuilt once with the new pair
    // and not with a mix of old and new.
    view.write_kind_filter(c.choice);
    view.write_filter_text(QString::fromUtf8(c.filter));
    emit view.filter_changed();
    EXPECT_EQ(row_names(), c.names) << c.choice << " '" << c.filter << "'";
    // The count is of every checked link, shown or not: the files, not the two pages.
    EXPECT_EQ(view.count_text(), "7 file(s) checked");
  }
}

TEST_F(SiteGrabberTest, CheckAllTogglesAndPresets) {
  controller->show_links(links_of("http://127.0.0.1:9/page.html", mixed_links));
  view.write_kind_filter(1);
  emit view.filter_changed();
  // Acts on the rows in view only. With the picture filter on, that is one file of the seven,
  // which leaves 6 checked.
  emit view.check_all(false);
  EXPECT_EQ(view.count_text(), "6 file(s) checked");
  EXPECT_FALSE(view.found_links().rows()[0].checked);
  // The other kinds kept their state.
  view.write_kind_filter(0);
  emit view.filter_changed();
  ASSERT_EQ(view.found_links().rows().size(), 7u);
  EXPECT_FALSE(view.found_links().rows()[0].checked);
  EXPECT_TRUE(view.found_links().rows()[1].checked);

  // The states build on each other, starting with only the first row unchecked. Toggling row 1
  // twice brings it back. The row -5 is taken as row 0, which becomes checked, while 7 lies just
  // past the last of the seven rows and changes nothing.
  struct Toggle {
    int row;
    std::vector<bool> checked;
  } toggles[] = {
      {1, {false, false, true, true, true, true, true}},
      {1, {false, true, true, true, true, true, true}},
      {-5, {true, true, true, true, true, true, true}},
      {7, {true, true, true, true, true, true, true}},
  };
  for (const auto &t : toggles) {
    emit view.toggle_link(t.row);
    std::vector<bool> got;
    for (const auto &r : view.found_links().rows())
      got.push_back(r.checked);
    EXPECT_EQ(got, t.checked) << t.row;
  }
  // Pages show under "Web pages" and can be checked there.
  view.write_kind_filter(6);
  emit view.filter_changed();
  // The seven files were all checked by now, and the two pages in view join them: 7 + 2 = 9.
  emit view.check_all(true);
  EXPECT_EQ(view.count_text(), "9 file(s) checked");
  // With nothing shown, check all changes nothing.
  view.write_filter_text("nothing matches this");
  emit view.filter_changed();
  emit view.check_all(false);
  EXPECT_EQ(view.count_text(), "9 file(s) checked");

  // Choosing a preset fills the types field with its extensions. Preset 6 is the user's own list
  // and leaves the typed text alone, while 0 and the unknown 9 empty the field.
  struct Preset {
    int index;
    QString before, after;
  } presets[] = {
      {1, "typed", "jpg jpeg png gif webp bmp svg tif tiff ico heic"},
      {6, "typed", "typed"},
      {4, "", "zip rar 7z tar gz tgz bz2 xz iso exe msi apk dmg"},
      {0, "typed", ""},
      {9, "typed", ""},
  };
  for (const auto &p : presets) {
    view.write_custom_types(p.before);
    view.write_preset_index(p.index);
    emit view.preset_chosen(p.index);
    EXPECT_EQ(view.custom_types(), p.after) << p.index;
  }
}

TEST_F(SiteGrabberTest, StartRefusesAddressesThatAreNoWebPages) {
  // Fills the list first, so the test can see that a refused start leaves the nine results where
  // they are.
  controller->show_links(links_of("http://127.0.0.1:9/page.html", mixed_links));
  // The mode is switched directly on the view, because open() would empty a window that shows
  // links.
  view.write_links_mode(false);
  for (const char *address : {"", "  ", "HTTP://127.0.0.1/", "ftp://127.0.0.1/", "127.0.0.1/docs", "http://",
                              "javascript:alert(1)"}) {
    view.write_start_page(address);
    emit view.start_exploring();
    EXPECT_EQ(view.message_text(), "Type the address of the start page (http:// or https://)") << address;
    EXPECT_FALSE(view.exploring());
    EXPECT_EQ(controller->results().size(), 9u);
  }
  // No crawl was started for any of the addresses, not even one that was stopped again.
  EXPECT_TRUE(configs.empty());
}

// Levels are held to 0 to 10 and parallel pages to 1 to 10, so -3 becomes 0 and 99 becomes 10. The
// typed list is split at spaces and put in lower case; ".PNG" loses its dot, while "*.Mp4" stays a
// pattern with its star.
TEST_F(SiteGrabberTest, StartClampsTheCrawlSettings) {
  struct Case {
    int levels, pages, preset;
    const char *typed;
    std::uint32_t want_levels;
    std::uint64_t want_pages;
    std::vector<std::string> patterns;
  } cases[] = {
      {-3, 0, 0, "", 0, 1, {}},
      {99, 99, 1, "", 10, 10, eng::grab_preset_patterns(1)},
      {2, 3, 6, " .PNG  *.Mp4 ", 2, 3, {"png", "*.mp4"}},
      {1, 4, 6, "", 1, 4, {}},
  };
  for (const auto &c : cases) {
    configs.clear();
    view.write_levels(c.levels);
    view.write_parallel_pages(c.pages);
    // The preset is written without preset_chosen, so the types field is not filled. The patterns
    // expected for preset 1 must therefore come from its index, not from the text.
    view.write_preset_index(c.preset);
    view.write_custom_types(c.typed);
    // The two switches get opposite values in every case, so the test fails if one were passed on
    // in place of the other.
    view.write_other_sites(c.levels == 2);
    view.write_no_parent_folders(c.levels != 2);
    // The spaces around the address are to be trimmed; the start_url checked below has none.
    ASSERT_NO_FATAL_FAILURE(crawl("  " + site_->a("/docs/a3.html") + " "));
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_EQ(configs[0].start_url, site_->a("/docs/a3.html"));
    EXPECT_EQ(configs[0].levels, c.want_levels);
    EXPECT_EQ(configs[0].concurrency, c.want_pages);
    EXPECT_EQ(configs[0].max_pages, 2000u);
    EXPECT_EQ(configs[0].other_sites, c.levels == 2);
    EXPECT_EQ(configs[0].no_parent, c.levels != 2);
    EXPECT_EQ(configs[0].patterns, c.patterns) << c.typed;
    EXPECT_FALSE(configs[0].headers.auth);
  }
}

TEST_F(SiteGrabberTest, CrawlOfTheGeneratedSite) {
  view.write_levels(1);
  // The rows are appended as the files come in: the list is never reset or cut while it grows.
  QSignalSpy reset(&view.found_links(), &QAbstractItemModel::modelReset);
  QSignalSpy removed(&view.found_links(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy inserted(&view.found_links(), &QAbstractItemModel::rowsInserted);
  ASSERT_NO_FATAL_FAILURE(crawl(site_->a("/tree/7-2-0/0.html")));
  EXPECT_EQ(reset.count() + removed.count(), 0);
  EXPECT_GE(inserted.count(), 1);
  // Pages are fetched in parallel, so the order of their files is not fixed and the names are
  // compared as a set. The first row can be checked by position, since the start page has to be
  // read before any other.
  std::set<std::string> names;
  for (const auto &n : row_names())
    names.insert(n);
  EXPECT_TRUE(names.count("0.zip") && names.count("1.zip") && names.count("2.zip"))
      << ::testing::PrintToString(names);
  EXPECT_FALSE(names.count("3.zip"));
  for (const auto &r : controller->results()) {
    EXPECT_FALSE(r.is_page) << r.url;
    EXPECT_TRUE(r.checked);
    EXPECT_TRUE(r.page.starts_with(site_->a("/tree/7-2-0/"))) << r.page;
  }
  EXPECT_EQ(view.found_links().rows()[0].text.toStdString(), "Archive 0");
  EXPECT_FALSE(view.exploring());
  // The pages also link other files than the archives, so the number is taken from the results and
  // then looked for in both texts.
  const std::string n = std::to_string(controller->results().size());
  EXPECT_EQ(view.progress_text().toStdString(), "3 of 3 pages explored  ·  " + n + " files found  ·  done");
  EXPECT_EQ(view.count_text().toStdString(), n + " file(s) checked");
}

TEST_F(SiteGrabberTest, StopEndsACrawlOnAPageThatNeverEnds) {
  view.write_levels(1);
  view.write_no_parent_folders(false);
  view.write_start_page(QString::fromStdString(site_->a("/slow/index.html")));
  emit view.start_exploring();
  EXPECT_EQ(view.progress_text(), "Starting…");
  // The small site's page and the file of the slow page come in; the endless page holds the crawl.
  ASSERT_TRUE(pump_until([this] {
    controller->step();
    return std::any_of(controller->results().begin(), controller->results().end(),
                       [](const GrabResult &r) { return r.name == "r2.mp3"; });
  }));
  EXPECT_TRUE(view.exploring());
  // The file can arrive before or after its page is counted as explored, so both figures are right
  // at this moment.
  EXPECT_TRUE(view.progress_text().startsWith("2 of 3 pages explored") ||
              view.progress_text().startsWith("1 of 3 pages explored"))
      << view.progress_text().toStdString();
  // Stopping is only a request: the window goes on showing a running crawl until the next step has
  // seen the end. The checks before and after that step hold both halves of the rule.
  emit view.stop_exploring();
  EXPECT_TRUE(view.exploring());
  controller->step();
  EXPECT_FALSE(view.exploring());
  EXPECT_TRUE(view.progress_text().endsWith("  ·  done"));
  // A new start begins with an empty list.
  emit view.start_exploring();
  EXPECT_TRUE(view.found_links().rows().empty());
  // Stops the second crawl as well, so none is left running when the fixture is torn down.
  emit view.stop_exploring();
  controller->step();
  EXPECT_FALSE(view.exploring());
}

// Follows an add from the checks to the stored downloads: which links are taken, the queue and
// folder they go to, and the headers and description each of them gets.
TEST_F(SiteGrabberTest, AddingTheCheckedFiles) {
  view.write_levels(1);
  ASSERT_NO_FATAL_FAILURE(crawl(site_->a("/tree/7-2-0/0.html")));
  const std::size_t found = controller->results().size();
  ASSERT_GE(found, 3u);
  // One of them is in the list already.
  eng::NewDownloadRequest known;
  known.url = site_->a("/tree/7-2-0/1.zip");
  // Added without a start, so the entry only has to be known to the engine and nothing is fetched
  // for it.
  known.start = false;
  eng::add_downloads(engine, known);
  const std::size_t before = downloads().size();

  // Nothing checked: the hint, nothing added.
  emit view.check_all(false);
  emit view.download_checked();
  EXPECT_EQ(view.message_text(), "Check the files you want first");
  EXPECT_EQ(controller->adds_in_flight(), 0);
  // Checked files hidden by the filter are added too.
  emit view.check_all(true);
  // The filter leaves 1.zip in view, the very file the engine knows already. What gets added thus
  // comes from hidden rows alone.
  view.write_filter_text("1.zip");
  emit view.filter_changed();
  // No queue stands at this index, so the files go to the main queue, whose id is 1.
  view.write_queue_index(7);
  // The spaces around the folder are trimmed, as the parent path checked below shows.
  view.write_save_folder(QString::fromStdString("  " + (dir / "chosen").string() + " "));
  view.write_start_queue_now(false);
  ASSERT_NO_FATAL_FAILURE(add_and_wait());
  EXPECT_EQ(view.message_text(), "");
  // One fewer than found, because the known address is skipped and not counted.
  EXPECT_EQ(view.count_text().toStdString(), std::to_string(found - 1) + " file(s) added to the queue");
  ASSERT_EQ(sidebar, std::vector<std::string>{"queue:1"});
  EXPECT_EQ(refreshes, 1);
  const auto all = downloads();
  ASSERT_EQ(all.size(), before + found - 1);
  // Begins behind the downloads that were there before the add; the entry made by hand has none of
  // these headers.
  for (std::size_t i = before; i < all.size(); ++i) {
    const auto &d = all[i];
    EXPECT_EQ(d.queue, std::optional<std::uint64_t>(1));
    EXPECT_EQ(d.path.parent_path(), dir / "chosen") << d.path;
    ASSERT_TRUE(d.headers.referer) << d.url;
    EXPECT_TRUE(d.headers.referer->starts_with(site_->a("/tree/7-2-0/")));
    // A crawl has no browser request behind it, so there are no cookies to hand on. Referrer and
    // Origin still come from the page where the link was found.
    EXPECT_FALSE(d.headers.cookies);
    EXPECT_FALSE(d.headers.auth);
    ASSERT_EQ(d.headers.extra.size(), 1u);
    EXPECT_EQ(d.headers.extra[0], (eng::HeaderPair{"Origin", site_->a("")}));
    // The link texts are the descriptions; a link without text (a style sheet, a picture) has none.
    if (d.url.ends_with(".zip"))
      EXPECT_TRUE(d.description && d.description->starts_with("Archive ")) << d.url;
    else
      EXPECT_FALSE(d.description) << d.url;
  }
  // Adding again adds nothing new.
  ASSERT_NO_FATAL_FAILURE(add_and_wait());
  EXPECT_EQ(view.count_text(), "0 file(s) added to the queue");
  EXPECT_EQ(downloads().size(), all.size());
}

TEST_F(SiteGrabberTest, AddingToAChosenQueueWithoutDescriptions) {
  const auto queue = eng::add_queue(engine, "Second", 2, std::nullopt);
  ASSERT_TRUE(queue);
  // The window is opened after the queue was made, so that its list of queue names includes it.
  controller->open();
  EXPECT_EQ(view.queue_names(), (QStringList{"Main download queue", "Second"}));
  // One link for each side of the cookie rule: the page's own host over https, the same host over
  // plain http, and another host name over https. Only the first may carry the cookie.
  controller->show_links(
      links_of("https://127.0.0.1:9/page.html", {{"https://127.0.0.1:9/same.zip", "Same"},
                                                 {"http://127.0.0.1:9/plain.zip", "Plain"},
                                                 {"https://localhost:9/other.zip", "Other"}}));
  // An index is a place in queue_names, where 1 is "Second". The sidebar key and the downloads use
  // the queue's id instead.
  view.write_queue_index(1);
  view.write_use_link_texts(false);
  ASSERT_NO_FATAL_FAILURE(add_and_wait());
  EXPECT_EQ(view.count_text(), "3 file(s) added to the queue");
  EXPECT_EQ(sidebar.back(), "queue:" + std::to_string(*queue));
  // The ids follow the order of the links, so entries 0 to 2 are the three addresses as written
  // above.
  const auto all = downloads();
  ASSERT_EQ(all.size(), 3u);
  // The browser's cookies go only to the page's own site, and never from https to http.
  EXPECT_EQ(all[0].headers.cookies, std::optional<std::string>("sid=1"));
  EXPECT_FALSE(all[1].headers.cookies);
  EXPECT_FALSE(all[2].headers.cookies);
  // Unlike the cookie, the referrer, the user agent and the Origin go to all three, and with link
  // texts switched off there is no description.
  for (const auto &d : all) {
    EXPECT_EQ(d.queue, std::optional<std::uint64_t>(*queue));
    EXPECT_EQ(d.headers.referer, std::optional<std::string>("https://127.0.0.1:9/page.html"));
    EXPECT_EQ(d.headers.user_agent, std::optional<std::string>("browser-agent"));
    EXPECT_EQ(d.headers.extra, (std::vector<eng::HeaderPair>{{"Origin", "https://127.0.0.1:9"}}));
    EXPECT_FALSE(d.description);
  }
}

TEST_F(SiteGrabberTest, LinksModeAndOpening) {
  // An endless page keeps the crawl alive, so show_links surely meets one that is still running.
  view.write_start_page(QString::fromStdString(site_->a("/endless.html")));
  emit view.start_exploring();
  ASSERT_TRUE(view.exploring());
  // Four fields are moved off their defaults to see which ones show_links puts back. The filter,
  // the kind and the folder are reset; the choice about link texts is kept.
  view.write_filter_text("x");
  view.write_kind_filter(3);
  view.write_save_folder("/somewhere");
  view.write_use_link_texts(false);
  controller->show_links(links_of("http://127.0.0.1:9/page.html", mixed_links));
  // The crawl is stopped and the window shows the links, one row per address.
  EXPECT_FALSE(controller->running());
  EXPECT_TRUE(view.links_mode());
  EXPECT_FALSE(view.exploring());
  EXPECT_EQ(view.filter_text(), "");
  EXPECT_EQ(view.kind_filter(), 0);
  EXPECT_EQ(view.save_folder(), "");
  EXPECT_FALSE(view.use_link_texts());
  EXPECT_EQ(view.start_page(), "http://127.0.0.1:9/page.html");
  EXPECT_EQ(controller->results().size(), 9u);
  // Of two links with one address the first wins, so the text is "Picture A" and not "Again".
  EXPECT_EQ(controller->results()[0].text, "Picture A");
  EXPECT_TRUE(view.shown());
  EXPECT_TRUE(view.keep_on_top());
  // The window is kept on top only for a moment: the controller asks for one delayed call after
  // 800 ms, and running it by hand drops the flag.
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].first, 800);
  later[0].second();
  EXPECT_FALSE(view.keep_on_top());

  // The main window's opener turns a links window into an empty crawl window.
  controller->open();
  EXPECT_FALSE(view.links_mode());
  EXPECT_TRUE(view.found_links().rows().empty());
  EXPECT_EQ(view.count_text(), "0 file(s) checked");
  // A shown crawl window is only raised.
  controller->show_links(links_of("http://127.0.0.1:9/page.html", mixed_links));
  // Makes a shown crawl window that has rows and a filter. If open() reset such a window, the user
  // would lose the list by clicking the opener again.
  view.write_links_mode(false);
  view.write_filter_text("pa");
  controller->open();
  EXPECT_EQ(controller->results().size(), 9u);
  EXPECT_EQ(view.filter_text(), "pa");
  // Close hides the window and keeps the list; a hidden window opens reset.
  emit view.close();
  EXPECT_FALSE(view.shown());
  EXPECT_EQ(controller->results().size(), 9u);
  // The window was hidden by Close, so this open starts from an empty list, though Close itself
  // had kept the nine results.
  controller->open();
  EXPECT_TRUE(controller->results().empty());
  EXPECT_TRUE(view.shown());
}

TEST_F(SiteGrabberTest, TheSiteLoginGoesToTheCrawlAndTheFolderPickerStartsAtTheDownloads) {
  // The settings are a copy: the login takes effect only when the whole set is handed back to the
  // engine, which must happen before the crawl starts.
  auto s = eng::engine_settings(*engine);
  s.logins.push_back({site_->a(""), "user", "pass"});
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  ASSERT_NO_FATAL_FAILURE(crawl(site_->a("/auth/index.html")));
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_EQ(configs[0].headers.auth, (std::pair<std::string, std::string>{"user", "pass"}));
  EXPECT_TRUE(std::any_of(controller->results().begin(), controller->results().end(),
                          [](const GrabResult &r) { return r.name == "p2.zip"; }))
      << ::testing::PrintToString(row_names());
  // Nothing of the login goes to the added downloads.
  ASSERT_NO_FATAL_FAILURE(add_and_wait());
  for (const auto &d : downloads())
    EXPECT_FALSE(d.headers.auth) << d.url;

  // An empty answer is a cancelled dialog and leaves the typed folder as it was.
  chosen = "";
  view.write_save_folder("typed");
  emit view.choose_folder();
  EXPECT_EQ(view.save_folder(), "typed");
  chosen = (dir / "picked").string();
  emit view.choose_folder();
  EXPECT_EQ(view.save_folder().toStdString(), chosen);
  // Both dialogs started in the engine's download folder; the text in the field, "typed" at the
  // time, is not used as the start.
  EXPECT_EQ(folder_starts,
            (std::vector<std::string>{(dir / "downloads").string(), (dir / "downloads").string()}));
}

// The filters are set before the crawl and no filter_changed is emitted, so the rows can only be
// right if each arriving file is checked against them. The count still covers the hidden files.
TEST_F(SiteGrabberTest, FilesArrivingDuringACrawlPassTheFilters) {
  view.write_levels(1);
  view.write_kind_filter(1);
  view.write_filter_text("1.");
  ASSERT_NO_FATAL_FAILURE(crawl(site_->a("/tree/7-2-0/0.html")));
  EXPECT_EQ(row_names(), std::vector<std::string>{"1.png"});
  const std::string n = std::to_string(controller->results().size());
  EXPECT_EQ(view.count_text().toStdString(), n + " file(s) checked");
  view.write_kind_filter(0);
  view.write_filter_text("");
  emit view.filter_changed();
  EXPECT_EQ(view.found_links().rows().size(), controller->results().size());
}

// The site of links as browsers read them: every file is found at the address a browser asks for. Unticked,
// "Start the queue now" adds them without fetching one; ticked, the queue starts and each file arrives whole.
TEST_F(SiteGrabberTest, StartTheQueueNowDecidesWhetherTheFilesAreFetched) {
  view.write_levels(3);
  view.write_no_parent_folders(false);
  ASSERT_NO_FATAL_FAILURE(crawl(site_->a("/bs/index.html")));
  ASSERT_EQ(controller->results().size(), 14u) << ::testing::PrintToString(row_names());
  // Counts the requests for archives in the site's own record. That tells whether files were
  // fetched without relying on what the engine reports.
  const auto file_requests = [] {
    int n = 0;
    for (const auto &r : site_->stats().requests)
      n += r.path.find(".zip") != std::string::npos ? 1 : 0;
    return n;
  };
  // The second round adds 0 files because the first has added all 14. Its ticked box must still
  // start the queue, which then fetches the files left waiting by the first round.
  struct Case {
    bool start_now;
    std::size_t added;
  } cases[] = {{false, 14}, {true, 0}};
  for (const auto &c : cases) {
    site_->reset();
    view.write_start_queue_now(c.start_now);
    ASSERT_NO_FATAL_FAILURE(add_and_wait());
    EXPECT_EQ(view.count_text().toStdString(), std::to_string(c.added) + " file(s) added to the queue");
    if (!c.start_now) {
      // The ticks give the engine several chances to start a download. Without them, seeing no
      // request would prove nothing.
      for (int i = 0; i < 5; ++i)
        eng::engine_tick(engine);
      for (const auto &d : downloads())
        EXPECT_EQ(d.status, eng::DownloadStatus::Paused) << d.url;
      EXPECT_EQ(file_requests(), 0);
      continue;
    }
    // The engine moves on only when ticked, so each round of the pump ticks it once and then looks
    // at all the downloads.
    ASSERT_TRUE(pump_until(
        [this] {
          eng::engine_tick(engine);
          const auto all = downloads();
          return std::all_of(all.begin(), all.end(),
                             [](const auto &d) { return d.status == eng::DownloadStatus::Completed; });
        },
        60s));
  }
  // Each file is the server's file at the address the list shows.
  const auto all = downloads();
  ASSERT_EQ(all.size(), 14u);
  // Downloads and rows can come in different orders, so the addresses are compared as sets.
  std::set<std::string> shown, fetched;
  for (const auto &r : controller->results())
    shown.insert(r.url);
  for (const auto &d : all)
    fetched.insert(d.url);
  EXPECT_EQ(fetched, shown);
  for (const auto &d : all) {
    // Cutting off the site's origin leaves the path. The expected body is that path on 100 lines,
    // so a file saved under the wrong address or cut short would not match.
    const std::string path = d.url.substr(site_->a("").size());
    std::string body;
    for (int i = 0; i < 100; ++i)
      body += path + "\n";
    EXPECT_EQ(yorv::test::read_file(d.path), body) << d.url << " in " << d.path;
  }
}

// A crawl that ends at its bound of found files says so in the status line and the log.
TEST_F(SiteGrabberTest, TheFileBoundIsShown) {
  // The start_crawl port puts this bound into the config, as the window has no field for it.
  max_files = 3;
  view.write_levels(1);
  // Captures only the first crawl, so the message looked for in the log cannot come from anywhere
  // else in the test.
  testing::internal::CaptureStderr();
  ASSERT_NO_FATAL_FAILURE(crawl(site_->a("/manyfiles/10.html")));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(controller->results().size(), 3u);
  EXPECT_EQ(
      view.progress_text().toStdString(),
      "1 of 1 pages explored  ·  3 files found  ·  done  ·  stopped at 3 files, further files were left out");
  EXPECT_NE(log.find("the crawl of " + site_->a("/manyfiles/10.html") +
                     " stopped at 3 files; further files were left out"),
            std::string::npos)
      << log;
  // A crawl that ends by itself says nothing of the kind.
  max_files.reset();
  ASSERT_NO_FATAL_FAILURE(crawl(site_->a("/manyfiles/10.html")));
  EXPECT_EQ(controller->results().size(), 10u);
  EXPECT_EQ(view.progress_text().toStdString(), "1 of 1 pages explored  ·  10 files found  ·  done");
}

// The files of the last pages come in just before the crawl ends: every one of them becomes a row.
TEST_F(SiteGrabberTest, TheLastFilesOfACrawlAreShown) {
  view.write_levels(3);
  view.write_no_parent_folders(false);
  // Each step waits, once it has taken the files found so far, until the crawl has ended: the crawl's
  // last files and its end then come in between the step's take and its look at the end.
  hold_after_taking = true;
  // Several runs, because the number of files that fall into the gap depends on the timing of the
  // threads.
  for (int run = 0; run < 5; ++run) {
    site_->reset();
    {
      std::lock_guard lock(crawl_end_mutex);
      // Still true from the run before; left so, the first step would not wait and the run would
      // test nothing.
      crawl_ended = false;
    }
    ASSERT_NO_FATAL_FAILURE(crawl(site_->a("/bs/sub/index.html")));
    EXPECT_EQ(view.found_links().rows().size(), 7u) << run << ": " << ::testing::PrintToString(row_names());
    EXPECT_EQ(view.progress_text().toStdString(), "6 of 6 pages explored  ·  7 files found  ·  done");
  }
}
