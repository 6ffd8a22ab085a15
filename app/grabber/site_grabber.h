#pragma once
// The controller of the site grabber window and the rules of its rows: it explores a site with the
// crawler (or shows the links a browser page sent), turns the files found into rows, filters them, and adds
// the checked ones to a queue. It works on the view object, the engine and the program through ports, so it
// is tested without a window.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api_request.h"
#include "manager.h"
#include "site_crawl.h"
#include "site_grabber_view.h"

namespace yorv::app {

// One found link.
struct GrabResult {
  std::string url;
  std::string name; // the name a download of the address would get, "download" when none
  std::string ext;  // its extension in upper case, empty when none
  std::string text; // the link text, trimmed and cut to 200 characters
  std::string page; // the page it was found on or sent from: the referrer
  std::string kind; // "text" for a web page, else the file category key of the name
  bool checked = false;
  bool is_page = false;
  bool operator==(const GrabResult &) const = default;
};

GrabResult make_grab_result(const std::string &address, const std::string &link_text,
                            const std::string &page);

// Whether a result passes the kind choice of the "Show" box (0 all files, 1 images, 2 videos, 3 music,
// 4 archives and programs, 5 documents, 6 web pages; any other choice as 0) and the name-or-address text.
bool grab_result_shown(const GrabResult &result, int kind_choice, const QString &filter_text);

// The request data of a download added from the list: the list's data with the page as referrer and its
// origin as "Origin"; the cookies only to the referrer's site, and never from an https page to http.
engine::RequestHeaders grab_request_headers(const engine::RequestHeaders &list_headers,
                                            const GrabResult &result);

// The origin (scheme, host and a port other than the default) of an http or https address.
std::optional<std::string> http_origin(const std::string &address);

// What the crawl hands to the UI thread: the files found since the last look, and whether it has ended.
struct GrabFound {
  std::mutex mutex;
  std::vector<engine::FoundFile> files;
  std::atomic<bool> done{false};
};

// What the site grabber needs of the program.
struct GrabberPorts {
  // Starts a crawl; its sink runs on other threads.
  std::function<engine::SiteCrawlHandle(engine::GrabConfig, engine::CrawlSink)> start_crawl;
  // The folder picker from a starting folder; empty when cancelled.
  std::function<std::string(const std::string &)> choose_folder;
  std::function<void(const std::string &)> write_sidebar_key;
  std::function<void()> request_refresh;
  // Runs a function on the UI thread after a time.
  std::function<void(int, std::function<void()>)> run_later;
  // Called by each step once it has taken the files found so far (tests let the crawl go on there).
  std::function<void()> files_taken;
};

class SiteGrabberController {
public:
  SiteGrabberController(SiteGrabberWindow &view, engine::EngineHandle engine, GrabberPorts ports);
  ~SiteGrabberController();

  // The main window's site grabber: a shown crawl window is only raised, else it is reset and shown.
  void open();
  // The links of a browser page: the window in links mode, with a row per link.
  void show_links(const LinksRequest &request);
  void reset(bool links_mode);
  void start();
  void stop();
  void close();
  // The 100 ms step: the files found since the last step become rows, the progress line is written. After
  // a change of language it writes the texts it shows again, in the new language.
  void step();
  void refresh();
  void check_all(bool checked);
  void toggle(int row);
  void choose_preset(int preset);
  void add_checked();
  void choose_folder();

  const std::vector<GrabResult> &results() const { return results_; }
  bool running() const { return running_; }
  // Adds still running on their worker.
  int adds_in_flight() const { return adds_in_flight_; }

private:
  void cancel_crawl();
  void append(GrabResult result);
  void set_checked(std::size_t i, bool checked);
  // Shows the results from `first` on that pass the filters after the rows shown now.
  void show_appended(std::size_t first);
  void write_count();
  // The message line from its English text (empty: none), in the language now in use.
  void write_message(std::string english);
  void write_progress();
  // The texts this controller wrote, again in the language now in use.
  void write_texts();

  SiteGrabberWindow &view_;
  engine::EngineHandle engine_;
  GrabberPorts ports_;
  std::vector<GrabResult> results_;
  std::vector<ui::GrabbedLinkRowData> rows_; // the row of each result
  std::vector<std::size_t> visible_;
  std::size_t checked_ = 0; // results checked, shown or not
  engine::RequestHeaders headers_;
  std::shared_ptr<GrabFound> found_ = std::make_shared<GrabFound>();
  engine::SiteCrawlHandle crawl_;
  bool running_ = false;
  // What the texts written show, so that a change of language can write them again.
  std::string message_;              // English; empty when no message is shown
  std::optional<std::size_t> added_; // the count of an add, shown until the next refresh
  enum class Progress { none, starting, counts } progress_ = Progress::none;
  engine::CrawlProgress last_progress_; // of the last step, with the crawl's end seen by it
  bool last_done_ = false;
  bool texts_arabic_ = false; // the language they were last written in
  std::string start_url_;     // of the crawl running or last run
  bool limit_logged_ = false; // its end at that bound is in the log
  int adds_in_flight_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace yorv::app
