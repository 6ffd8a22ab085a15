/*
 * Runs the site grabber: a crawl or a browser page supplies links, which become results and rows,
 * pass the filters into the view and, when checked, go to a download queue. The crawl's threads
 * only fill a shared GrabFound; step, called regularly, takes the files from there, so results and
 * view are not touched by those threads. results_ and rows_ run in parallel, visible_ maps shown
 * rows to results, and checked_ counts the checked results. Code that changes results must keep
 * these in agreement and then refresh the view.
 */
#include "site_grabber.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "add_ops.h"
#include "download_texts.h"
#include "file_extension.h"
#include "grab_match.h"
#include "http_client.h"
#include "i18n.h"
#include "keep_on_top.h"
#include "queue_ops.h"
#include "settings_ops.h"
#include "site_logins.h"
#include "url.h"
#include "web_url.h"
#include "workers.h"

namespace yorv::app {

namespace eng = yorv::engine;

namespace {

QString q(const std::string &s) {
  return QString::fromStdString(s);
}

bool is_http_scheme(const std::string &scheme) {
  return scheme == "http" || scheme == "https";
}

// Compares header names, which HTTP treats without regard to case. The sizes are compared first
// because this form of std::equal reads as many characters from b as a has.
bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

// An address that cannot be parsed gives an empty scheme, which equals neither "http" nor "https".
std::string scheme_of(const std::string &address) {
  const auto parsed = eng::parse_url(address);
  return parsed ? parsed->scheme : std::string();
}

// The values are matched to the row's fields by position, so their order must follow the struct.
ui::GrabbedLinkRowData row_of(const GrabResult &r) {
  return {r.checked, q(r.ext), q(r.kind), q(r.name), q(r.text), q(r.url)};
}

} // namespace

GrabResult make_grab_result(const std::string &address, const std::string &link_text,
                            const std::string &page) {
  GrabResult r;
  r.url = address;
  // Two cases need the fallback name: value_or covers an address that yields no name, and the test
  // below covers an empty one.
  r.name = eng::url_file_name(address).value_or("download");
  if (r.name.empty())
    r.name = "download";
  const std::string ext = eng::file_extension(r.name);
  r.is_page = eng::is_page_extension(ext);
  // Web pages share the kind "text" with text files, so is_page is what tells them apart in the
  // filters.
  r.kind = r.is_page ? std::string("text") : file_category_key(r.name);
  r.ext = QString::fromStdString(ext).toUpper().toStdString();
  r.text = truncate_text(q(link_text).trimmed().toStdString(), 200);
  r.page = page;
  // Files start checked and web pages do not, so adding right after a crawl leaves the pages out.
  r.checked = !r.is_page;
  return r;
}

bool grab_result_shown(const GrabResult &r, int kind_choice, const QString &filter_text) {
  const auto kind_is = [&r](std::initializer_list<const char *> kinds) {
    return std::any_of(kinds.begin(), kinds.end(), [&r](const char *k) { return r.kind == k; });
  };
  bool kind_ok = false;
  switch (kind_choice) {
  case 1:
    kind_ok = r.kind == "image";
    break;
  case 2:
    kind_ok = r.kind == "video";
    break;
  case 3:
    kind_ok = r.kind == "audio";
    break;
  case 4:
    kind_ok = kind_is({"exe", "apk", "disc", "archive"});
    break;
  case 5:
    // Without the is_page test web pages would show among the documents, since their kind is
    // "text" too.
    kind_ok = !r.is_page && kind_is({"pdf", "doc", "text", "sheet", "slides"});
    break;
  case 6:
    kind_ok = r.is_page;
    break;
  default:
    kind_ok = !r.is_page;
    break;
  }
  if (!kind_ok)
    return false;
  if (filter_text.isEmpty())
    return true;
  // Both sides are lower-cased, so case does not matter, and a match in either name or address is
  // enough.
  const QString needle = filter_text.toLower();
  return q(r.name).toLower().contains(needle) || q(r.url).toLower().contains(needle);
}

std::optional<std::string> http_origin(const std::string &address) {
  const auto url = eng::parse_url(address);
  if (!url || !is_http_scheme(url->scheme) || url->host.empty())
    return std::nullopt;
  std::string origin = url->scheme + "://";
  origin += url->host.find(':') != std::string::npos ? "[" + url->host + "]" : url->host;
  const int standard = url->scheme == "http" ? 80 : 443;
  // Port 0 counts as not given. The standard port is left out, so https with port 443 gives an
  // origin without a port.
  if (url->port != 0 && url->port != standard)
    origin += ":" + std::to_string(url->port);
  return origin;
}

eng::RequestHeaders grab_request_headers(const eng::RequestHeaders &list_headers, const GrabResult &result) {
  // Works on a copy, because the same list headers serve each result added.
  eng::RequestHeaders h = list_headers;
  // The result's own page decides where cookies may go; the list's referrer steps in only when the
  // result has no page.
  const std::string candidate = !result.page.empty() ? result.page : h.referer.value_or(std::string());
  // The page's cookies go only to its own site, and never in the clear from an https page.
  if (!eng::same_address(candidate, result.url) ||
      (scheme_of(candidate) == "https" && scheme_of(result.url) != "https")) {
    // Cookies are held in two forms, and both must go: clearing one would still leave the other on
    // the request.
    h.cookies.reset();
    h.sealed_cookies.reset();
  }
  // A referrer that the list already carries is kept, even if the result names another page.
  if (!result.page.empty() && !h.referer)
    h.referer = result.page;
  // show_links may have put an "Origin" in the list headers already; this keeps a second one from
  // being added, however its name is capitalised.
  const bool has_origin = std::any_of(h.extra.begin(), h.extra.end(), [](const eng::HeaderPair &p) {
    return ascii_iequals(p.first, "origin");
  });
  if (!has_origin)
    if (auto origin = http_origin(result.page))
      h.extra.push_back({"Origin", *origin});
  return h;
}

SiteGrabberController::SiteGrabberController(SiteGrabberWindow &view, eng::EngineHandle engine,
                                             GrabberPorts ports)
    : view_(view), engine_(std::move(engine)), ports_(std::move(ports)), texts_arabic_(arabic_active()) {
  // Each connection has the view as its context, so it ends with the view. The lambdas capture
  // this, so the controller has to exist whenever the view emits a signal.
  QObject::connect(&view_, &SiteGrabberWindow::start_exploring, &view_, [this] { start(); });
  QObject::connect(&view_, &SiteGrabberWindow::stop_exploring, &view_, [this] { stop(); });
  QObject::connect(&view_, &SiteGrabberWindow::download_checked, &view_, [this] { add_checked(); });
  QObject::connect(&view_, &SiteGrabberWindow::close, &view_, [this] { close(); });
  QObject::connect(&view_, &SiteGrabberWindow::choose_folder, &view_, [this] { choose_folder(); });
  QObject::connect(&view_, &SiteGrabberWindow::filter_changed, &view_, [this] { refresh(); });
  QObject::connect(&view_, &SiteGrabberWindow::check_all, &view_, [this](bool on) { check_all(on); });
  QObject::connect(&view_, &SiteGrabberWindow::preset_chosen, &view_, [this](int i) { choose_preset(i); });
  QObject::connect(&view_, &SiteGrabberWindow::toggle_link, &view_, [this](int row) { toggle(row); });
  // The title bar's close hides the window; a crawl goes on.
  QObject::connect(&view_, &DialogView::close_requested, &view_, [this] { view_.write_shown(false); });
}

// Delayed and posted callbacks hold their own share of the alive flag. Clearing it here makes them
// return before they touch the destroyed controller.
SiteGrabberController::~SiteGrabberController() {
  *alive_ = false;
  cancel_crawl();
}

// Leaves crawl_ empty, so it can be called again or with no crawl running.
void SiteGrabberController::cancel_crawl() {
  if (crawl_)
    crawl_->stop();
  crawl_.reset();
}

// The row is built before the result is moved away. Both vectors grow together, so index i means
// the same link in each.
void SiteGrabberController::append(GrabResult result) {
  rows_.push_back(row_of(result));
  checked_ += result.checked ? 1 : 0;
  results_.push_back(std::move(result));
}

// The count moves only when the state really changes, so checking a checked result twice does not
// count it twice. The view is not told; callers refresh it afterwards.
void SiteGrabberController::set_checked(std::size_t i, bool checked) {
  if (results_[i].checked != checked)
    checked_ = checked ? checked_ + 1 : checked_ - 1;
  results_[i].checked = checked;
  rows_[i].checked = checked;
}

void SiteGrabberController::open() {
  // Only a window already showing a crawl is left as it is. A hidden one, or one showing the links
  // of a browser page, is reset first.
  if (view_.shown() && !view_.links_mode()) {
    view_.request_raise();
    return;
  }
  reset(false);
  refresh();
  view_.write_shown(true);
  view_.request_raise();
}

// Brings the controller and the view's fields back to their start values, but does not redraw the
// list; open and show_links call refresh afterwards.
void SiteGrabberController::reset(bool links_mode) {
  cancel_crawl();
  results_.clear();
  rows_.clear();
  checked_ = 0;
  visible_.clear();
  running_ = false;
  headers_ = {};
  // A fresh object, not a cleared one: a sink of the old crawl that still runs writes to the old
  // object, and its files cannot appear in the new list.
  found_ = std::make_shared<GrabFound>();
  view_.write_links_mode(links_mode);
  view_.write_exploring(false);
  write_message({});
  view_.write_filter_text({});
  view_.write_kind_filter(0);
  // The names keep the order of the settings' queues, because add_checked uses the chosen index to
  // find the queue again.
  QStringList names;
  for (const auto &queue : eng::engine_settings(*engine_).queues)
    names.push_back(q(queue.name));
  view_.write_queue_names(names);
  view_.write_queue_index(0);
  view_.write_save_folder({});
  progress_ = Progress::none;
  write_progress();
}

void SiteGrabberController::show_links(const LinksRequest &request) {
  reset(true);
  if (!request.page.empty())
    headers_.referer = request.page;
  headers_.cookies = request.cookies;
  headers_.user_agent = request.user_agent;
  if (auto origin = http_origin(request.page))
    headers_.extra.push_back({"Origin", *origin});
  // The views point into the request's links, which outlive this function. For a repeated address
  // the first link wins, along with its text.
  std::unordered_set<std::string_view> taken;
  for (const auto &link : request.links) {
    if (!taken.insert(link.url).second)
      continue;
    append(make_grab_result(link.url, link.text, request.page));
  }
  view_.write_start_page(q(request.page));
  refresh();
  view_.write_shown(true);
  view_.request_raise();
  view_.write_keep_on_top(true);
  // The callback may run after the controller is gone, so it holds the alive flag and tests it
  // before using this.
  if (ports_.run_later)
    ports_.run_later(keep_on_top_ms, [this, alive = alive_] {
      if (*alive)
        view_.write_keep_on_top(false);
    });
}

void SiteGrabberController::start() {
  const std::string address = view_.start_page().trimmed().toStdString();
  const bool http = address.starts_with("http://") || address.starts_with("https://");
  // Parsed as the crawler reads it.
  const bool parsed = http && eng::parse_web_url(address).has_value();
  // Returns before anything is cancelled, so a bad address leaves the present crawl and its rows
  // untouched.
  if (!parsed) {
    write_message("Type the address of the start page (http:// or https://)");
    return;
  }
  write_message({});
  const int preset = view_.preset_index();
  // Preset 6 takes the types typed by the user. A negative index becomes 0, since the cast to
  // unsigned would otherwise turn it into a huge number.
  const std::vector<std::string> patterns =
      preset == 6 ? eng::custom_grab_patterns(view_.custom_types().toStdString())
                  : eng::grab_preset_patterns(static_cast<unsigned>(std::max(preset, 0)));
  const eng::Settings settings = eng::engine_settings(*engine_);
  eng::GrabConfig config;
  config.start_url = address;
  config.patterns = patterns;
  config.headers.auth = eng::site_login_for_url(settings, address);
  config.user_agent = settings.user_agent;
  config.max_pages = 2000;
  // Values from the view are clamped before the cast, so the crawl gets 1 to 10 parallel pages and
  // 0 to 10 levels.
  config.concurrency = static_cast<std::uint64_t>(std::clamp(view_.parallel_pages(), 1, 10));
  config.levels = static_cast<std::uint32_t>(std::clamp(view_.levels(), 0, 10));
  config.other_sites = view_.other_sites();
  config.no_parent = view_.no_parent_folders();

  // The old crawl ends before the lists are emptied, and found_ is replaced below so that its late
  // files go nowhere.
  cancel_crawl();
  results_.clear();
  rows_.clear();
  checked_ = 0;
  found_ = std::make_shared<GrabFound>();
  running_ = true;
  // Kept apart because config is moved into start_crawl further down, while step still needs the
  // address for its log line.
  start_url_ = config.start_url;
  limit_logged_ = false;
  refresh();
  view_.write_exploring(true);
  progress_ = Progress::starting;
  write_progress();

  eng::CrawlSink sink;
  // The sinks run on the crawl's threads and hold a share of the GrabFound instead of this, so
  // they remain valid after the controller has let go of the crawl.
  sink.on_files = [found = found_](std::vector<eng::FoundFile> files) {
    std::lock_guard lock(found->mutex);
    found->files.insert(found->files.end(), std::make_move_iterator(files.begin()),
                        std::make_move_iterator(files.end()));
  };
  sink.on_end = [found = found_](eng::CrawlEnd) { found->done = true; };
  // With no way to start a crawl it counts as ended at once, and the next step takes the window
  // out of its exploring state.
  if (ports_.start_crawl)
    crawl_ = ports_.start_crawl(std::move(config), std::move(sink));
  else
    found_->done = true;
}

// Unlike close, this keeps crawl_ and running_: the next step still takes the files found so far,
// reads the last progress and then ends the run.
void SiteGrabberController::stop() {
  if (crawl_)
    crawl_->stop();
  found_->done = true;
}

// With running_ false, step takes no more files. The results stay in memory until the next reset.
void SiteGrabberController::close() {
  cancel_crawl();
  running_ = false;
  view_.write_shown(false);
}

void SiteGrabberController::step() {
  // Stands before the running_ test so that an idle window also follows a change of language.
  if (texts_arabic_ != arabic_active())
    write_texts();
  if (!running_)
    return;
  // The flag first: files that come in after the list is taken must not be missed by a step that then
  // sees the crawl ended. The crawl adds its last files before it sets the flag.
  const bool done = found_->done;
  std::vector<eng::FoundFile> files;
  {
    // The swap keeps the lock short: the crawl's threads can go on adding while the rows are built
    // from the local list.
    std::lock_guard lock(found_->mutex);
    files.swap(found_->files);
  }
  if (ports_.files_taken)
    ports_.files_taken();
  // Remembers where the new results begin, so that only those are filtered and sent to the view.
  const std::size_t first = results_.size();
  for (const auto &file : files)
    append(make_grab_result(file.url, file.text, file.page));
  if (!files.empty())
    show_appended(first);
  if (crawl_) {
    // Stored in members because write_texts may have to write the same line again later, without a
    // step to supply it.
    last_progress_ = crawl_->progress();
    last_done_ = done;
    progress_ = Progress::counts;
    // The flag keeps the line from being logged twice for one crawl; start clears it.
    if (done && last_progress_.end == eng::CrawlEnd::FileLimit && !limit_logged_) {
      std::fprintf(stderr,
                   "site grabber: the crawl of %s stopped at %llu files; further files were left out\n",
                   start_url_.c_str(), static_cast<unsigned long long>(last_progress_.files));
      limit_logged_ = true;
    }
    write_progress();
  }
  // Comes last, so the final files and the final progress are already on screen when the run ends.
  if (done) {
    running_ = false;
    view_.write_exploring(false);
  }
}

// Rebuilds visible_ along with the rows. If result 0 is a web page and 1 and 2 are archives, the
// choice "all files" gives visible_ = {1, 2}, so row 0 of the view stands for result 1.
void SiteGrabberController::refresh() {
  const QString filter = view_.filter_text();
  const int kind = view_.kind_filter();
  visible_.clear();
  std::vector<ui::GrabbedLinkRowData> rows;
  for (std::size_t i = 0; i < results_.size(); ++i) {
    if (!grab_result_shown(results_[i], kind, filter))
      continue;
    visible_.push_back(i);
    rows.push_back(rows_[i]);
  }
  view_.found_links().set_rows(std::move(rows));
  write_count();
}

// Leaves the rows already shown alone, so a long crawl does not rebuild the list at each step. It
// relies on refresh having run since the filters last changed.
void SiteGrabberController::show_appended(std::size_t first) {
  const QString filter = view_.filter_text();
  const int kind = view_.kind_filter();
  std::vector<ui::GrabbedLinkRowData> rows;
  for (std::size_t i = first; i < results_.size(); ++i) {
    if (!grab_result_shown(results_[i], kind, filter))
      continue;
    visible_.push_back(i);
    rows.push_back(rows_[i]);
  }
  view_.found_links().append_rows(std::move(rows));
  write_count();
}

void SiteGrabberController::write_count() {
  // The count of checked files takes the place of the text about added ones, so write_texts must
  // not bring that one back.
  added_.reset();
  view_.write_count_text(q(tr_fmt("{} file(s) checked", checked_)));
}

void SiteGrabberController::write_message(std::string english) {
  // The English text is what gets stored, so it can be translated anew after a change of language.
  message_ = std::move(english);
  view_.write_message_text(message_.empty() ? QString() : q(tr(message_)));
}

void SiteGrabberController::write_progress() {
  std::string text;
  if (progress_ == Progress::starting) {
    text = tr("Starting…");
  } else if (progress_ == Progress::counts) {
    const eng::CrawlProgress &p = last_progress_;
    text = tr_fmt("{} of {} pages explored  ·  {} files found", p.explored, p.total, p.files);
    // While the crawl runs the line ends with the current address, and afterwards with the word
    // for done.
    text += last_done_ ? tr("  ·  done") : "  ·  " + p.current;
    // The crawl ends as soon as it holds as many files as its bound.
    if (last_done_ && p.end == eng::CrawlEnd::FileLimit)
      text += tr_fmt("  ·  stopped at {} files, further files were left out", p.files);
  }
  view_.write_progress_text(q(text));
}

void SiteGrabberController::write_texts() {
  texts_arabic_ = arabic_active();
  // A copy is passed because write_message moves its argument into message_ itself.
  write_message(std::string(message_));
  write_progress();
  // Must be tested before write_count is called, as that clears added_.
  if (added_)
    view_.write_count_text(q(tr_fmt("{} file(s) added to the queue", *added_)));
  else
    write_count();
}

void SiteGrabberController::check_all(bool checked) {
  // Only rows that pass the filters change; results hidden by them keep their state.
  for (const std::size_t i : visible_)
    set_checked(i, checked);
  refresh();
}

void SiteGrabberController::toggle(int row) {
  const auto at = static_cast<std::size_t>(std::max(row, 0));
  // A row past the end of the shown list changes nothing. The row number goes through visible_,
  // since it is not an index into results_.
  if (at < visible_.size())
    set_checked(visible_[at], !results_[visible_[at]].checked);
  refresh();
}

void SiteGrabberController::choose_preset(int preset) {
  // Preset 6 leaves the typed types as they are. Presets 1 to 5 show their patterns joined by
  // spaces, and other values empty the field.
  if (preset != 6) {
    std::string types;
    if (preset >= 1 && preset <= 5)
      for (const auto &p : eng::grab_preset_patterns(static_cast<unsigned>(preset)))
        types += (types.empty() ? "" : " ") + p;
    view_.write_custom_types(q(types));
  }
  refresh();
}

void SiteGrabberController::add_checked() {
  std::vector<GrabResult> chosen;
  // Goes through all results, so checked files hidden by a filter are added too.
  for (const auto &r : results_)
    if (r.checked)
      chosen.push_back(r);
  if (chosen.empty()) {
    write_message("Check the files you want first");
    return;
  }
  const eng::Settings settings = eng::engine_settings(*engine_);
  const auto index = static_cast<std::size_t>(std::max(view_.queue_index(), 0));
  // An index beyond the queues in the settings falls back to the queue with id 1.
  const std::uint64_t queue = index < settings.queues.size() ? settings.queues[index].id : 1;
  const std::string folder = view_.save_folder().trimmed().toStdString();
  const bool descriptions = view_.use_link_texts();
  const bool start_now = view_.start_queue_now();
  std::vector<eng::NewDownloadRequest> requests;
  requests.reserve(chosen.size());
  for (const auto &r : chosen) {
    eng::NewDownloadRequest d;
    d.url = r.url;
    d.start = false; // the queue starts them, when "Start the queue now" is ticked
    d.headers = grab_request_headers(headers_, r);
    d.queue = queue;
    // With no folder typed, the request's folder stays unset.
    if (!folder.empty())
      d.folder = std::filesystem::path(folder);
    if (descriptions && !r.text.empty())
      d.description = r.text;
    requests.push_back(std::move(d));
  }
  // Raised before the job starts and lowered in its completion callback, so adds_in_flight covers
  // the whole time between.
  ++adds_in_flight_;
  // The job captures its own engine handle and the requests but not this, so it does not depend on
  // the controller's lifetime. Only the second function uses the controller.
  run_job_and_post<std::size_t>(
      [engine = engine_, requests = std::move(requests), queue, start_now]() mutable {
        const auto added = eng::add_download_list(engine, std::move(requests), true);
        // Comes after the add, so the queue already holds the new downloads when it starts.
        if (start_now)
          eng::start_queue(engine, queue);
        // Entries without an id were not added, so the count shown can be lower than the number of
        // checked files.
        return static_cast<std::size_t>(
            std::count_if(added.begin(), added.end(), [](const auto &id) { return id.has_value(); }));
      },
      [this, alive = alive_, queue](std::size_t count) {
        if (!*alive)
          return;
        --adds_in_flight_;
        if (ports_.write_sidebar_key)
          ports_.write_sidebar_key("queue:" + std::to_string(queue));
        write_message({});
        // Kept so that write_texts can repeat this text in another language; the next write_count
        // clears it.
        added_ = count;
        view_.write_count_text(q(tr_fmt("{} file(s) added to the queue", count)));
        if (ports_.request_refresh)
          ports_.request_refresh();
      });
}

void SiteGrabberController::choose_folder() {
  if (!ports_.choose_folder)
    return;
  // The picker opens at the engine's download folder. An empty answer means it was cancelled, and
  // the folder chosen before stays.
  const std::string chosen = ports_.choose_folder(eng::engine_settings(*engine_).download_dir.string());
  if (!chosen.empty())
    view_.write_save_folder(q(chosen));
}

} // namespace yorv::app
