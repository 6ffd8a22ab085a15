/*
 * Runs whole crawls against a generated local site and checks them from both sides: what the crawl
 * reports through its sink and its progress, and what requests the server saw. The fixture shares
 * one site, runtime and HTTP client among all tests and resets the site before each. Most tests
 * fill a GrabConfig and call run(), which starts the crawl, waits for done() and copies the
 * results. The stop tests call SiteCrawl::start themselves, so that they can act while a page is
 * still being fetched.
 */
#include "site_crawl.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generated_site.h"
#include "test_support.h"
#include "web_url.h"

using namespace yorv::engine;
using namespace std::chrono_literals;
namespace t = yorv::test;

namespace yorv::engine {

// Lets GoogleTest print the name instead of a number. It finds this function by argument-dependent
// lookup, so it must stay in the enum's namespace. The names are indexed by value and have to
// follow the order of CrawlEnd.
void PrintTo(CrawlEnd how, std::ostream *os) {
  static const char *const names[] = {"Finished", "Stopped", "FileLimit", "BadStart"};
  *os << names[static_cast<int>(how)];
}

} // namespace yorv::engine

namespace {

// What a crawl reported through its sink.
struct Reported {
  // Guards the three fields below: the callbacks write them while the test's thread may be
  // reading.
  std::mutex mutex;
  std::vector<FoundFile> files;
  // A list and not a single value, so that an end reported twice shows up.
  std::vector<CrawlEnd> ends;
  // Set when a batch of files arrives after the end was reported, which the sink's contract
  // forbids.
  bool files_after_end = false;
};

// A copy of what was reported, without the mutex, which cannot be copied, and with the crawl's own
// progress beside it.
struct CrawlRun {
  std::vector<FoundFile> files;
  std::vector<CrawlEnd> ends;
  CrawlProgress progress;
  bool files_after_end = false;
  // A set hides duplicates, so tests that care about them compare files.size() as well.
  std::set<std::string> urls() const {
    std::set<std::string> out;
    for (const auto &f : files)
      out.insert(f.url);
    return out;
  }
};

class SiteCrawlTest : public ::testing::Test {
protected:
  // The proxy settings are cleared in the environment and in the client's options, so that
  // requests reach the local server directly.
  static void SetUpTestSuite() {
    t::unset_proxy_variables();
    site_ = new t::GeneratedSite();
    runtime_ = new Runtime();
    ProxyConfig none;
    none.mode = proxy_mode_none;
    HttpClientOptions o;
    o.connect_timeout = 5s;
    client_ = new SharedHttpClient(*build_http_client(none, o));
  }
  // The runtime is shut down before the client is deleted, since fetches running on it use the
  // client. The site goes last, after all that could still connect to it.
  static void TearDownTestSuite() {
    runtime_->shutdown();
    delete client_;
    delete runtime_;
    delete site_;
  }
  // The server's record of requests starts empty for each test; tests that run several crawls
  // reset it again between them.
  void SetUp() override { site_->reset(); }

  // What is not set here keeps the default of GrabConfig, so a test shows just the settings it
  // depends on.
  static GrabConfig config(const std::string &start) {
    GrabConfig c;
    c.start_url = start;
    c.user_agent = "crawl-test";
    return c;
  }

  // Both callbacks hold a share of the record, not a reference, so they may still run after the
  // test has let go of the crawl.
  static CrawlSink sink(const std::shared_ptr<Reported> &r) {
    CrawlSink s;
    s.on_files = [r](std::vector<FoundFile> files) {
      std::lock_guard lock(r->mutex);
      // Once true it stays true, however many batches follow. It is read under the same lock that
      // on_end takes, so the order of the two callbacks is known.
      r->files_after_end = r->files_after_end || !r->ends.empty();
      r->files.insert(r->files.end(), files.begin(), files.end());
    };
    s.on_end = [r](CrawlEnd how) {
      std::lock_guard lock(r->mutex);
      r->ends.push_back(how);
    };
    return s;
  }

  // Progress is final only after done(), so callers wait for that first. It is read before the
  // lock is taken, so the crawl is not called with the sink's mutex held.
  static CrawlRun collect(const SiteCrawl &crawl, const std::shared_ptr<Reported> &r) {
    CrawlRun run;
    run.progress = crawl.progress();
    std::lock_guard lock(r->mutex);
    run.files = r->files;
    run.ends = r->ends;
    run.files_after_end = r->files_after_end;
    return run;
  }

  // Runs a crawl to its end.
  static CrawlRun run(const GrabConfig &c) {
    auto r = std::make_shared<Reported>();
    // The handle must live until the crawl is done: dropping it stops the crawl.
    auto crawl = SiteCrawl::start(*runtime_, *client_, c, sink(r));
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return one. After a timeout the partial results are still collected.
    EXPECT_TRUE(t::wait_until([&] { return crawl->done(); }, 120s)) << c.start_url;
    return collect(*crawl, r);
  }

  static t::GeneratedSite *site_;
  static Runtime *runtime_;
  static SharedHttpClient *client_;
};

t::GeneratedSite *SiteCrawlTest::site_ = nullptr;
Runtime *SiteCrawlTest::runtime_ = nullptr;
SharedHttpClient *SiteCrawlTest::client_ = nullptr;

// The query is cut off first, so "/docs/dl.php?file=z.zip" counts as a page. The last two endings
// are pages of the test site that have no extension.
bool is_page_path(const std::string &path) {
  const std::string p = path.substr(0, path.find('?'));
  return p.ends_with(".html") || p.ends_with(".php") || p.ends_with(".xhtml") || p.ends_with("/noext") ||
         p.ends_with("/redirect");
}

// Levels, other sites, parent folders and patterns, against the small site on hosts A, B and C.
TEST_F(SiteCrawlTest, SiteTable) {
  const auto &s = *site_;
  const auto d = [&](const std::string &p) { return s.a("/docs/" + p); };
  // The expected sets grow from this one: level 1 adds the files on pages linked from the start
  // page, level 3 those found deeper.
  const std::set<std::string> level0 = {d("files/r0.zip"),     d("files/u.7z"), d("files/q.zip?a=1&b=2"),
                                        s.a("/files/top.pdf"), d("style.css"),  d("img/r0.png")};
  auto with = [](std::set<std::string> a, const std::set<std::string> &b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  const std::set<std::string> level1 =
      with(level0, {d("files/r1.pdf"), s.a("/other/o.zip"), d("files/noext.bin"), d("files/nct.zip"),
                    d("files/xh.zip")});
  const std::set<std::string> level3 = with(level1, {d("files/r2.mp3"), d("files/r3.iso")});
  // The rule limits the pages that are followed, not the files. "/files/top.pdf" lies above the
  // start folder too but stays, as the start page links to it; "o.zip" is lost because its page,
  // "/other/o.html", is no longer fetched. That is also why the total falls from 11 to 10.
  std::set<std::string> level3_no_parent = level3;
  level3_no_parent.erase(s.a("/other/o.zip"));
  struct Case {
    const char *name;
    uint32_t levels;
    bool other_sites, no_parent;
    std::vector<std::string> patterns;
    std::set<std::string> want;
    // Pages queued, the start page included. With "*" it is 1, since each link then counts as a
    // file and none is left to follow. With "." it is 10 and not 11, since "noext" is now a file
    // and not a page.
    uint64_t total;
    const char *start = "index.html";
  } cases[] = {
      {"the start page only", 0, false, false, {}, level0, 1},
      {"one level", 1, false, false, {}, level1, 9},
      {"three levels", 3, false, false, {}, level3, 11},
      {"three levels, not above the start folder", 3, false, true, {}, level3_no_parent, 10},
      {"one level and other sites", 1, true, false, {}, with(level1, {s.b("/b.zip")}), 10},
      {"two levels and other sites, one hop deep",
       2,
       true,
       false,
       {},
       with(level1, {s.b("/b.zip"), d("files/back.7z"), d("files/r2.mp3")}),
       12},
      {"zip files only",
       3,
       false,
       false,
       {"zip"},
       {d("files/r0.zip"), d("files/q.zip?a=1&b=2"), s.a("/other/o.zip"), d("files/nct.zip"),
        d("files/xh.zip")},
       11},
      {"every link is a file",
       3,
       false,
       false,
       {"*"},
       with(level0, {d("a1.html"), s.a("/other/o.html"), s.b("/ext.html"), d("dl.php?file=z.zip"), d("noext"),
                     d("typed.html"), d("nocontent.html"), d("page.xhtml"), d("missing.html")}),
       1},
      {"only links without an extension", 3, false, false, {"."}, {d("noext")}, 10},
      // The start page is remembered as typed: its link from page a3 reads differently and is a page of its
      // own.
      {"the start page as typed", 3, false, false, {}, level3, 12, "index.html#top"},
  };
  for (const auto &c : cases) {
    site_->reset();
    GrabConfig g = config(d(c.start));
    g.levels = c.levels;
    g.other_sites = c.other_sites;
    g.no_parent = c.no_parent;
    g.patterns = c.patterns;
    const CrawlRun r = run(g);
    EXPECT_EQ(r.urls(), c.want) << c.name;
    // urls() folds duplicates, so only the length of the list can show a file reported twice.
    EXPECT_EQ(r.files.size(), c.want.size()) << c.name << ": a file reported twice";
    EXPECT_EQ(r.progress.files, c.want.size()) << c.name;
    EXPECT_EQ(r.progress.total, c.total) << c.name;
    EXPECT_EQ(r.progress.explored, c.total) << c.name;
    EXPECT_EQ(r.ends, std::vector<CrawlEnd>{CrawlEnd::Finished}) << c.name;
    EXPECT_EQ(r.progress.end, CrawlEnd::Finished) << c.name;
    EXPECT_FALSE(r.files_after_end) << c.name;
    const auto stats = site_->stats();
    // The total has no duplicates, so as many requests as pages means that none was fetched again
    // and that no file was requested.
    EXPECT_EQ(stats.requests.size(), c.total) << c.name << ": a page fetched twice";
    for (const auto &q : stats.requests) {
      EXPECT_NE(q.host, "127.0.0.3") << c.name << ": a third site reached: " << q.path;
      EXPECT_TRUE(is_page_path(q.path)) << c.name << ": not a page: " << q.path;
    }
  }
}

TEST_F(SiteCrawlTest, FoundFilesKeepTheirTextAndPage) {
  GrabConfig g = config(site_->a("/docs/index.html"));
  // One level is needed for "r1.pdf", which is linked from a1.html and not from the start page.
  g.levels = 1;
  const CrawlRun r = run(g);
  std::map<std::string, FoundFile> by_url;
  for (const auto &f : r.files)
    by_url[f.url] = f;
  const auto d = [&](const std::string &p) { return site_->a("/docs/" + p); };
  // operator[] adds an empty entry for an unknown address, so a file that was not found fails the
  // comparison and does not crash.
  EXPECT_EQ(by_url[d("files/r0.zip")], (FoundFile{d("files/r0.zip"), "R0 archive", d("index.html")}));
  EXPECT_EQ(by_url[d("img/r0.png")], (FoundFile{d("img/r0.png"), "", d("index.html")}));
  EXPECT_EQ(by_url[d("files/r1.pdf")], (FoundFile{d("files/r1.pdf"), "R1", d("a1.html")}));
  // The files of one page come in its link order: anchors, then the other attributes.
  ASSERT_GE(r.files.size(), 6u);
  // Fixed positions work because the start page is fetched alone, before any other page can report
  // files. Its anchors give four files, so the stylesheet, the first of the other attributes, has
  // index 4.
  EXPECT_EQ(r.files[0].url, d("files/r0.zip"));
  EXPECT_EQ(r.files[4].url, d("style.css"));
  EXPECT_EQ(r.files[5].url, d("img/r0.png"));
}

// Waves: at most pages-at-once fetches in flight, and no page of depth d+1 asked for before every page of
// depth d has been answered.
TEST_F(SiteCrawlTest, WavesByDepth) {
  struct Case {
    // Values out of range are brought into it: 0 acts as 1 and 25 as 10, while 3 stays.
    uint64_t concurrency;
    int effective;
    int pages, fanout, delay_ms;
  } cases[] = {
      {0, 1, 15, 2, 20},
      {3, 3, 40, 4, 150},
      {25, 10, 40, 4, 150},
  };
  for (const auto &c : cases) {
    site_->reset();
    // The path tells the site what tree to generate: pages, links per page and delay of each
    // answer. The delay keeps fetches open long enough for overlaps to be seen.
    const std::string tree = "/tree/" + std::to_string(c.pages) + "-" + std::to_string(c.fanout) + "-" +
                             std::to_string(c.delay_ms) + "/";
    GrabConfig g = config(site_->a(tree + "0.html"));
    // More than these trees need, so the level limit does not cut them; the check of the total
    // below confirms it.
    g.levels = 10;
    g.concurrency = c.concurrency;
    const CrawlRun r = run(g);
    EXPECT_EQ(r.progress.total, uint64_t(c.pages)) << c.concurrency;
    EXPECT_EQ(r.progress.explored, uint64_t(c.pages)) << c.concurrency;
    EXPECT_EQ(r.files.size(), size_t(2 * c.pages + 1)) << c.concurrency; // each page's two, and site.css
    const auto stats = site_->stats();
    ASSERT_EQ(stats.requests.size(), size_t(c.pages)) << c.concurrency;
    EXPECT_LE(stats.max_in_flight, c.effective) << c.concurrency;
    // With one page at a time no overlap is possible. Otherwise at least two must have been in
    // flight, or the limit above would hold for a crawl that fetches one by one.
    if (c.effective > 1) {
      EXPECT_GE(stats.max_in_flight, 2) << c.concurrency << ": the fetches of a wave did not overlap";
    }
    std::map<int, std::pair<long, long>> by_depth; // depth -> (first start, last end)
    std::set<std::string> paths;
    for (const auto &q : stats.requests) {
      ASSERT_TRUE(q.depth) << q.path;
      paths.insert(q.path);
      // The first request of a depth creates its entry; later ones widen it to the earliest start
      // and the latest end.
      auto [it, added] = by_depth.try_emplace(*q.depth, q.start, q.end);
      if (!added) {
        it->second.first = std::min(it->second.first, q.start);
        it->second.second = std::max(it->second.second, q.end);
      }
    }
    EXPECT_EQ(paths.size(), size_t(c.pages)) << c.concurrency << ": a page fetched twice";
    // Neighbouring depths are compared, so the loop stops one before the last. The map cannot be
    // empty here, as the number of requests was asserted above.
    for (auto it = by_depth.begin(); std::next(it) != by_depth.end(); ++it)
      EXPECT_LT(it->second.second, std::next(it)->second.first)
          << c.concurrency << ": a page of depth " << std::next(it)->first << " asked for before depth "
          << it->first << " ended";
  }
}

// The login goes to the start page's scheme, host and port only: not to another host, not to another port
// of the same host, not along a redirect that leaves them; it does go along a redirect that stays.
TEST_F(SiteCrawlTest, LoginReachesTheStartOriginOnly) {
  GrabConfig g = config(site_->a("/auth/index.html"));
  g.levels = 2;
  g.other_sites = true;
  g.headers.auth = std::make_pair(std::string("user"), std::string("pass"));
  const CrawlRun r = run(g);
  // Files from host B and from the other port are wanted too. Their pages must be fetched, just
  // without the login, so a crawl that merely skipped them would fail.
  const std::set<std::string> want = {site_->a("/auth/p2.zip"),    site_->a("/auth/p3.zip"),
                                      site_->b("/auth/e.zip"),     site_->b("/auth/m.zip"),
                                      site_->alt("/auth/alt.zip"), site_->alt("/auth/m2.zip"),
                                      site_->a("/auth/back.zip")};
  EXPECT_EQ(r.urls(), want);
  const auto stats = site_->stats();
  int with_login = 0;
  std::set<std::string> reached;
  for (const auto &q : stats.requests) {
    // Host and port are both compared, since the second port is on the same host. The login has to
    // be there on each of these requests and missing on all others.
    const bool start_origin = q.host == "127.0.0.1" && q.port == site_->port();
    reached.insert(q.host + ":" + std::to_string(q.port));
    if (start_origin) {
      EXPECT_EQ(q.auth, "Basic dXNlcjpwYXNz") << q.path;
      ++with_login;
    } else {
      EXPECT_FALSE(q.auth) << "the login went to " << q.host << ":" << q.port << q.path;
    }
  }
  // The start page, page 2, the three redirects, page 3 and the page reached back from host B.
  EXPECT_EQ(with_login, 7);
  // Host A, its second port and host B. Without this count the check for a missing login could
  // pass with no foreign request made.
  EXPECT_EQ(reached.size(), 3u);
}

TEST_F(SiteCrawlTest, PageCapKeepsTheTotalAt2000) {
  GrabConfig g = config(site_->a("/many/3000.html"));
  g.levels = 1;
  const CrawlRun r = run(g);
  EXPECT_EQ(r.progress.total, 2000u);
  EXPECT_EQ(r.progress.explored, 2000u);
  // Files on the pages that were queued are still found: the first 1999 pages' files.
  std::set<std::string> want;
  // The start page takes one of the 2000 places, leaving 1999 for its links, numbered 0 to 1998.
  // The links after that are dropped, not kept for later.
  for (int k = 0; k < 1999; ++k)
    want.insert(site_->a("/many/f/" + std::to_string(k) + ".zip"));
  EXPECT_EQ(r.urls(), want);
  EXPECT_EQ(site_->stats().requests.size(), 2000u);
}

// A crawl ends once it knows 100,000 files, whatever the site holds.
TEST_F(SiteCrawlTest, FileCapEndsTheCrawl) {
  {
    const CrawlRun r = run(config(site_->a("/manyfiles/150000.html")));
    EXPECT_EQ(r.ends, std::vector<CrawlEnd>{CrawlEnd::FileLimit});
    ASSERT_EQ(r.files.size(), 100000u);
    EXPECT_EQ(r.progress.files, 100000u);
    // Files are numbered from 0 and kept in page order, so the 100,000th is 99999.
    EXPECT_EQ(r.files.back().url, site_->a("/manyfiles/f/99999.z"));
  }
  // Otherwise the request from the first crawl would be counted with those of the second.
  site_->reset();
  GrabConfig g = config(site_->a("/many/3000.html"));
  g.levels = 1;
  // A smaller limit can be set per crawl. The pages carry one file each, so 50 files need about 51
  // pages. The bounds below are loose, as other fetches of the same wave may already be running
  // when the limit is reached.
  g.max_files = 50;
  const CrawlRun r = run(g);
  EXPECT_EQ(r.ends, std::vector<CrawlEnd>{CrawlEnd::FileLimit});
  EXPECT_EQ(r.files.size(), 50u);
  EXPECT_LT(r.progress.explored, 100u);
  EXPECT_LT(site_->stats().requests.size(), 200u) << "the crawl went on after its last file";
}

// Links before the cut are found, up to the one at its edge, and links behind it are not. A page
// that was cut still counts as explored.
TEST_F(SiteCrawlTest, BigPageIsCutAfter4MiB) {
  const CrawlRun r = run(config(site_->a("/big/10m.html")));
  EXPECT_EQ(r.urls(), (std::set<std::string>{site_->a("/big/early.zip"), site_->a("/big/edge.zip")}));
  EXPECT_EQ(r.progress.explored, 1u);
}

// A page that never ends counts as explored without content once its time is up; the wave goes on.
TEST_F(SiteCrawlTest, TricklingPageCannotHoldTheWave) {
  GrabConfig g = config(site_->a("/slow/index.html"));
  g.levels = 1;
  // Far shorter than the page takes, which never ends, so the limit is what ends the fetch.
  g.page_time_limit = 1s;
  const CrawlRun r = run(g);
  EXPECT_EQ(r.ends, std::vector<CrawlEnd>{CrawlEnd::Finished});
  // "r2.mp3" comes from the page queued beside the slow one, and shows that the crawl got past it.
  EXPECT_EQ(r.urls(), (std::set<std::string>{site_->a("/slow/s.zip"), site_->a("/docs/files/r2.mp3")}));
  EXPECT_EQ(r.progress.explored, 3u);
  // Giving up on the page has to close its connection too, or the server would go on sending.
  EXPECT_TRUE(t::wait_until([&] { return site_->stats().in_flight == 0; }, 10s));
}

TEST_F(SiteCrawlTest, StopDuringAPageThatNeverEnds) {
  auto reported = std::make_shared<Reported>();
  auto crawl = SiteCrawl::start(*runtime_, *client_, config(site_->a("/endless.html")), sink(reported));
  // Waits until the server has the request, so that stop() falls in the middle of a fetch and not
  // before it.
  ASSERT_TRUE(t::wait_until([&] { return site_->stats().in_flight == 1; }, 30s));
  EXPECT_EQ(crawl->progress().current, site_->a("/endless.html"));
  EXPECT_FALSE(crawl->done());
  const auto asked = std::chrono::steady_clock::now();
  crawl->stop();
  ASSERT_TRUE(t::wait_until([&] { return crawl->done(); }, 10s));
  // The wait above allows 10 seconds so that a slow stop fails here with its time, not there as a
  // hang.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  const CrawlRun r = collect(*crawl, reported);
  EXPECT_EQ(r.ends, std::vector<CrawlEnd>{CrawlEnd::Stopped});
  // The page that was broken off is not counted as explored.
  EXPECT_EQ(r.progress.explored, 0u);
  EXPECT_TRUE(r.files.empty());
  // The fetch was abandoned: the server sees its connection go.
  EXPECT_TRUE(t::wait_until([&] { return site_->stats().in_flight == 0; }, 10s));
  crawl->stop(); // again, after the end: nothing happens
}

TEST_F(SiteCrawlTest, DroppingTheHandleStopsTheCrawl) {
  auto reported = std::make_shared<Reported>();
  auto crawl = SiteCrawl::start(*runtime_, *client_, config(site_->a("/endless.html")), sink(reported));
  ASSERT_TRUE(t::wait_until([&] { return site_->stats().in_flight == 1; }, 30s));
  // No stop() before this: letting go of the last handle has to be enough. The sink's callbacks
  // keep the record alive for the end that is still to come.
  crawl.reset();
  // Without a handle there is no done() to ask, so the end is read from the sink.
  EXPECT_TRUE(t::wait_until([&] {
    std::lock_guard lock(reported->mutex);
    return reported->ends == std::vector<CrawlEnd>{CrawlEnd::Stopped};
  }));
  EXPECT_TRUE(t::wait_until([&] { return site_->stats().in_flight == 0; }, 10s));
}

// Links and redirects written with backslashes, quotes, spaces in queries, characters to encode and steps up
// in every spelling: the crawler asks for what a browser asks for (the server answers nothing else), and "not
// above the start folder" holds whatever the spelling of the step up.
TEST_F(SiteCrawlTest, LinksAsBrowsersReadThem) {
  const auto &s = *site_;
  // The three sets are split by where their pages lead: files of the top folder, files of the
  // sub-folder, and files reached from the sub-folder by a step up in some spelling.
  const std::set<std::string> top = {s.a("/bs/files/q%22q.zip"),
                                     s.a("/bs/files/back.zip"),
                                     s.a("/bs/files/e%3Cf.zip"),
                                     s.a("/bs/files/%7Bbrace%7D.zip"),
                                     s.a("/bs/files/get.zip?name=a%20b"),
                                     s.a("/bs/files/caf%C3%A9.zip"),
                                     s.a("/bs/rel.zip")};
  const std::set<std::string> sub = {s.a("/bs/sub/s1.zip"), s.a("/bs/sub/s2.zip"),
                                     s.a("/bs/sub/s3.zip?x=a%20b")};
  const std::set<std::string> above = {s.a("/bs/u1.zip"), s.a("/bs/u2.zip"), s.a("/bs/secret.zip"),
                                       s.a("/bs/u3.zip")};
  auto with = [](std::set<std::string> a, const std::set<std::string> &b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  struct Case {
    const char *name, *start;
    bool no_parent;
    std::set<std::string> want;
    uint64_t pages;
  } cases[] = {
      {"from the top", "/bs/index.html", false, with(with(top, sub), above), 7},
      {"from the sub-folder", "/bs/sub/index.html", false, with(sub, above), 6},
      {"from the sub-folder, not above it", "/bs/sub/index.html", true, sub, 2},
      {"through a redirect written with a backslash", "/bs/redirect?to=sub%5Cindex.html", false,
       with(sub, above), 6},
  };
  for (const auto &c : cases) {
    site_->reset();
    GrabConfig g = config(s.a(c.start));
    g.levels = 3;
    g.no_parent = c.no_parent;
    const CrawlRun r = run(g);
    EXPECT_EQ(r.urls(), c.want) << c.name;
    EXPECT_EQ(r.progress.total, c.pages) << c.name;
    for (const auto &q : site_->stats().requests) {
      // The page the server answered with, its steps up taken as servers take them.
      const std::string served = parse_web_url(s.a(q.path)).value().path_text();
      EXPECT_TRUE(served.starts_with(c.no_parent ? "/bs/sub/" : "/bs/")) << c.name << ": " << q.path;
      EXPECT_TRUE(is_page_path(q.path)) << c.name << ": not a page: " << q.path;
    }
    // Each address found is one the server answers with its file.
    for (const auto &url : r.urls()) {
      // s.a("") is the origin alone, so what is left is path and query as the crawl wrote them.
      // The server repeats that text in a file's body, 100 lines of it, so an address spelled
      // differently would not give the same body.
      const std::string path = url.substr(s.a("").size());
      std::string body;
      for (int i = 0; i < 100; ++i)
        body += path + "\n";
      EXPECT_EQ(t::http_get(url), body) << c.name << ": " << url;
    }
  }
}

// A start that cannot be parsed still gives a handle, reports its one end and becomes done, so
// callers need no separate error path. Nothing is queued: the total is 0, where a valid start
// counts as 1.
TEST_F(SiteCrawlTest, StartThatDoesNotParse) {
  const CrawlRun r = run(config("no address"));
  EXPECT_EQ(r.ends, std::vector<CrawlEnd>{CrawlEnd::BadStart});
  EXPECT_EQ(r.progress.total, 0u);
  EXPECT_EQ(r.progress.explored, 0u);
  EXPECT_TRUE(r.progress.current.empty());
  EXPECT_TRUE(r.progress.done);
}

} // namespace
