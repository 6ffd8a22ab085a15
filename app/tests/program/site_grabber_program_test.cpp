// The whole program under Xvfb with a window manager, driven by real mouse and keys through the site
// grabber: a crawl of a local site whose start page also links a page on a second loopback host, then
// Download checked: the site's four files arrive whole and nothing from the other host, whose page is
// explored only once "Other sites too" is ticked. A browser's
// "/links" request opens "Download all links" with its rows, and they download. Runs inside a private
// network namespace with a temporary home.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "desktop_session.h"
#include "private_network.h"
#include "program_setup.h"
#include "test_processes.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using yorv::app::test::any_line_has;
using yorv::app::test::desktop_wait;
using yorv::app::test::DesktopSession;
using yorv::app::test::file_digest;
using yorv::app::test::files_named;
using yorv::app::test::joined;
using yorv::app::test::quiet_settings;

// The fault server on 127.0.0.2 (a second host of the namespace's loopback).
class SecondHost {
public:
  explicit SecondHost(const fs::path &root)
      : proc_({"/usr/bin/python3", std::string(YORV_SOURCE_DIR) + "/tests/support/http_fault_server.py",
               "--root", root.string(), "--host", "127.0.0.2"},
              true) {
    port_ = std::atoi(proc_.read_line().c_str());
  }
  std::string url(const std::string &path) const {
    return "http://127.0.0.2:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }

private:
  yorv::test::ChildProcess proc_;
  int port_ = 0;
};

TEST(InnerSiteGrabberProgram, CrawlOfALocalSiteAndTheLinksOfAPage) {
  if (!yorv::test::in_private_network())
    GTEST_SKIP() << "runs inside its own network namespace";
  const yorv::test::TempDir temp("site-grabber-program");
  const fs::path &root = temp.path;
  const fs::path www = root / "www", other = root / "other", saved = root / "saved";
  for (const auto &d : {www / "sub", www / "files", other / "files"})
    fs::create_directories(d);
  yorv::test::FaultServer web(www, nullptr, yorv::app::test::shown_server_options());
  SecondHost away(other);
  ASSERT_GT(away.port(), 0);
  const std::string page = "?ctype=text/html";
  std::ofstream(www / "index.html")
      << "<html><body><h1>Holiday</h1><p><a href=\"sub/page2.html" << page
      << "\">More pictures</a></p><p><a href=\"files/beach.zip\">All photos</a> "
         "<a href=\"files/sunset.png\">Sunset</a> <a href=\"files/plan.pdf\">Plan</a> "
         "<a href=\""
      << away.url("/ext.html" + page) << "\">Elsewhere</a></p></body></html>";
  std::ofstream(www / "sub/page2.html") << "<html><body><a href=\"../files/song.mp3\">Our song</a> "
                                           "<a href=\"../index.html"
                                        << page << "\">Back</a></body></html>";
  const std::vector<std::string> site_files = {"beach.zip", "sunset.png", "plan.pdf", "song.mp3"};
  for (std::size_t i = 0; i < site_files.size(); ++i)
    std::ofstream(www / "files" / site_files[i], std::ios::binary)
        << yorv::test::pattern_bytes(50000 + i * 1234, 30 + i);
  // The other host's page links a file there, found only when other sites are explored too.
  std::ofstream(other / "ext.html") << "<html><body><a href=\"files/away.zip\">Away</a></body></html>";
  std::ofstream(other / "files/away.zip", std::ios::binary) << yorv::test::pattern_bytes(40000, 40);
  const std::vector<std::string> page_files = {"first.bin", "second.bin"};
  for (std::size_t i = 0; i < page_files.size(); ++i)
    std::ofstream(www / "files" / page_files[i], std::ios::binary)
        << yorv::test::pattern_bytes(30000 + i * 77, 50 + i);

  const int api_port = yorv::test::free_port();
  DesktopSession desk(
      root, fs::path(YORV_BINARY_DIR) / "site_grabber_program_shots",
      quiet_settings(saved, api_port,
                     "\"theme\": 0, \"language\": \"en\", \"sounds_on\": false, \"max_active\": 8"));
  ASSERT_TRUE(desk.has_display());
  ASSERT_TRUE(desk.start()) << "no main window with the keyboard";

  const std::string grabber = desk.open_from_toolbar("Grabber", "^Site Grabber$");
  ASSERT_FALSE(grabber.empty());
  ASSERT_TRUE(desk.bring_up(grabber));
  // The start page, in the field right of its caption, then "Start exploring" at the end of that row (its
  // light text on the accent colour reads badly).
  // For a short while after its start the main window keeps itself above the others: the grabber is
  // brought up again and the address typed again until the crawl has shown its files.
  const auto caption = desk.wait_text(grabber, "Start page");
  const auto area = desk.client_area(grabber);
  ASSERT_TRUE(caption && area);
  std::vector<std::string> seen;
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        if (!desk.bring_up(grabber))
          return false;
        desk.click(grabber, caption->right() + 120, caption->center().y());
        desk.key("ctrl+a");
        desk.type(web.url("/index.html" + page));
        if (!desk.bring_up(grabber))
          return false;
        desk.click(grabber, area->width() - 72, caption->center().y());
        return yorv::test::wait_until(
            [&] {
              desk.xdo({"windowraise", grabber});
              seen = desk.read_window(grabber, "crawled");
              return any_line_has(seen, "4 files found") && any_line_has(seen, "song.mp3");
            },
            15s, 300ms);
      },
      desktop_wait, 100ms))
      << joined(seen);
  EXPECT_FALSE(any_line_has(seen, "away.zip")) << joined(seen);
  // "Download checked" is left of "Close" (its light text on the accent colour reads badly).
  const auto close = desk.wait_text(grabber, "Close");
  ASSERT_TRUE(close);
  const auto download = desk.find_text(grabber, "Download checked");
  if (download)
    desk.click(grabber, download->center().x(), download->center().y());
  else
    desk.click(grabber, close->left() - 70, close->center().y());

  const auto whole = [&](const std::vector<std::string> &names, const fs::path &from) {
    for (const auto &name : names) {
      const auto f = files_named(saved, name);
      if (f.size() != 1 || file_digest(f[0]) != file_digest(from / name))
        return false;
    }
    return true;
  };
  ASSERT_TRUE(yorv::test::wait_until([&] { return whole(site_files, www / "files"); }, desktop_wait, 200ms))
      << desk.downloads();
  EXPECT_TRUE(files_named(saved, "away.zip").empty());
  EXPECT_EQ(desk.downloads().find("away.zip"), std::string::npos) << desk.downloads();
  // Asked for other sites too, the crawl explores the other host's page and finds its file.
  ASSERT_TRUE(desk.click_text(grabber, "Other sites too"));
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        if (!desk.bring_up(grabber))
          return false;
        desk.click(grabber, area->width() - 72, caption->center().y());
        return yorv::test::wait_until(
            [&] {
              seen = desk.read_window(grabber, "other-sites");
              return any_line_has(seen, "away.zip");
            },
            15s, 300ms);
      },
      desktop_wait, 100ms))
      << joined(seen);
  ASSERT_TRUE(desk.click_text(grabber, "Close"));
  ASSERT_TRUE(desk.wait_gone("^Site Grabber$"));

  // The links of a browser's page: the window lists them, and Download checked fetches them.
  const std::string links = "{\"page\":\"" + web.url("/index.html") + "\",\"links\":[{\"url\":\"" +
                            web.url("/files/first.bin") + "\",\"text\":\"First file\"},{\"url\":\"" +
                            web.url("/files/second.bin") + "\",\"text\":\"Second file\"}]}";
  ASSERT_NE(yorv::test::post_to_api(api_port, "/links", links).find("200"), std::string::npos);
  const std::string all_links = desk.wait_window("^Download all links$");
  ASSERT_FALSE(all_links.empty());
  ASSERT_TRUE(desk.bring_up(all_links));
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        seen = desk.read_window(all_links, "links");
        return any_line_has(seen, "First file") && any_line_has(seen, "Second file");
      },
      desktop_wait, 300ms))
      << joined(seen);
  const auto close2 = desk.wait_text(all_links, "Close");
  ASSERT_TRUE(close2);
  const auto download2 = desk.find_text(all_links, "Download checked");
  if (download2)
    desk.click(all_links, download2->center().x(), download2->center().y());
  else
    desk.click(all_links, close2->left() - 70, close2->center().y());
  ASSERT_TRUE(yorv::test::wait_until([&] { return whole(page_files, www / "files"); }, desktop_wait, 200ms))
      << desk.downloads();
}

TEST(SiteGrabberProgram, RunInPrivateNetwork) {
  yorv::test::expect_passes_in_private_network(
      "InnerSiteGrabberProgram.*",
      {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xdotool", "/usr/bin/tesseract"});
}

} // namespace
