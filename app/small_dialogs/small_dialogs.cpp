/*
 * Drives the small windows: each controller answers its view's signals, reads the engine's
 * settings or downloads, and writes the outcome back as view properties. Effects outside the
 * window, such as opening a path, filling the clipboard or shutting down, go through
 * SmallDialogPorts, whose functions may be empty and are tested before use. The handlers capture
 * the controller but are tied to the view, so the controller has to live as long as the view can
 * emit signals. The views are reused, so opening a window writes its contents anew before showing
 * it.
 */
#include "small_dialogs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include <QPointer>

#include "after_done_table.h"
#include "download_texts.h"
#include "filename.h"
#include "i18n.h"
#include "keep_on_top.h"
#include "settings_ops.h"
#include "size_text.h"
#include "version.h"

namespace yorv::app {

namespace eng = yorv::engine;
namespace fs = std::filesystem;

namespace {
QString q(const std::string &s) {
  return QString::fromStdString(s);
}
} // namespace

// Works on a copy of all the settings and hands the whole copy back, so `change` should touch only
// the fields it means to alter. A failed save is reported through the port and returned as false.
bool store_settings_change(const eng::EngineHandle &engine, const SmallDialogPorts &ports,
                           const std::function<void(eng::Settings &)> &change) {
  eng::Settings s = eng::engine_settings(*engine);
  change(s);
  const auto saved = eng::engine_set_settings(engine, std::move(s));
  if (!saved && ports.report)
    ports.report(tr_fmt("The settings could not be saved:\n\n{}", eng::message_chain(saved.error())));
  return static_cast<bool>(saved);
}

// ---- Download complete -----------------------------------------------------------------------------------

DownloadCompleteController::DownloadCompleteController(DownloadCompleteView &view, eng::EngineHandle engine,
                                                       SmallDialogPorts ports)
    : view_(view), engine_(std::move(engine)), ports_(std::move(ports)) {
  // The download is looked up again at the click, so the path is the one it has now. If it is
  // gone, nothing is opened, but the dialog still closes.
  QObject::connect(&view_, &DownloadCompleteView::open_file_clicked, &view_, [this] {
    if (const auto v = current_view(); v && ports_.open_path)
      ports_.open_path(v->path.string());
    close();
  });
  QObject::connect(&view_, &DownloadCompleteView::open_with_clicked, &view_, [this] {
    if (const auto v = current_view(); v && ports_.open_with)
      ports_.open_with(v->path.string());
    close();
  });
  QObject::connect(&view_, &DownloadCompleteView::open_folder_clicked, &view_, [this] {
    if (const auto v = current_view(); v && ports_.open_download_folder)
      ports_.open_download_folder(*v);
    close();
  });
  QObject::connect(&view_, &DownloadCompleteView::close_clicked, &view_, [this] { close(); });
  QObject::connect(&view_, &DialogView::close_requested, &view_, [this] { close(); });
}

std::optional<eng::DownloadView> DownloadCompleteController::current_view() const {
  if (!current_)
    return std::nullopt;
  return eng::get_download_view(*engine_, *current_);
}

// An unknown id returns before anything is written, so a dialog already on screen keeps its
// download.
void DownloadCompleteController::show(std::uint64_t id) {
  const auto v = eng::get_download_view(*engine_, id);
  if (!v)
    return;
  current_ = id;
  view_.write_file_name(q(v->file_name));
  view_.write_address(q(v->url));
  // A download of unknown size gets an empty text rather than a zero.
  view_.write_size_text(v->total_size ? q(eng::format_size(*v->total_size)) : QString());
  view_.write_saved_as(q(v->path.string()));
  view_.write_file_kind(q(complete_icon_kind(v->file_name, v->kind)));
  view_.write_display_name(q(eng::sanitize_file_name(v->file_name)));
  // The view keeps its values between downloads; without this reset an earlier tick would be
  // stored again at the next close.
  view_.write_dont_show_again(false);
  view_.write_shown(true);
  view_.write_keep_on_top(true);
  if (ports_.run_later) {
    // The delayed call may come after the view is destroyed; QPointer then turns null and the call
    // does nothing. A dialog closed in the meantime is not raised either.
    QPointer<DownloadCompleteView> view(&view_);
    ports_.run_later(keep_on_top_ms, [view] {
      if (view && view->shown()) {
        view->request_raise();
        view->write_keep_on_top(false);
      }
    });
  }
}

void DownloadCompleteController::close() {
  // The tick takes effect here and not when it is set. The open buttons end in this method too, so
  // the choice is saved whichever way the dialog is left.
  if (view_.dont_show_again())
    store_settings_change(engine_, ports_, [](eng::Settings &s) { s.show_complete_dialog = false; });
  view_.write_shown(false);
}

// ---- Countdown before a power action ---------------------------------------------------------------------

CountdownController::CountdownController(CountdownView &view, eng::EngineHandle engine,
                                         SmallDialogPorts ports)
    : view_(view), engine_(std::move(engine)), ports_(std::move(ports)) {
  QObject::connect(&view_, &CountdownView::now_clicked, &view_, [this] { perform(); });
  QObject::connect(&view_, &CountdownView::stop_clicked, &view_, [this] { cancel(); });
  QObject::connect(&view_, &DialogView::close_requested, &view_, [this] { cancel(); });
}

// Any action that is not a power action is refused before the state is touched, so a running
// countdown goes on. A valid one replaces a running countdown and starts from the full time.
bool CountdownController::start(std::uint8_t action) {
  if (!is_power_action(action))
    return false;
  action_ = action;
  write_action_text();
  view_.write_total_seconds(seconds);
  view_.write_seconds_left(seconds);
  seconds_ = seconds;
  view_.write_keep_on_top(true);
  view_.write_shown(true);
  view_.request_raise();
  return true;
}

void CountdownController::write_action_text() {
  // The table lookup needs a real action; with no countdown pending the old text stays.
  if (action_ != none)
    view_.write_action_text(
        q(tr(after_done_row(static_cast<eng::AfterDoneAction>(action_)).countdown_phrase)));
}

// Takes one second off per call, so the caller sets the pace. From 3 the calls show 2, then 1, and
// the third shows 0 and performs the action. With no action pending a call changes nothing.
void CountdownController::tick() {
  if (action_ == none)
    return;
  const int left = seconds_;
  seconds_ = left - 1;
  if (left >= 2) {
    view_.write_seconds_left(left - 1);
    return;
  }
  view_.write_seconds_left(0);
  perform();
}

void CountdownController::perform() {
  // The action is cleared before anything else runs, so a second click or a late tick finds none
  // and the action is performed at most once per start.
  const std::uint8_t action = std::exchange(action_, none);
  seconds_ = 0;
  if (action == none)
    return;
  view_.write_shown(false);
  // The list is saved before the power action, after which the program may get no more time to do
  // so.
  if (ports_.save_list)
    ports_.save_list();
  // Read at the last moment, so a change made during the countdown still counts.
  const bool force = eng::engine_settings(*engine_).force_shutdown;
  if (ports_.power_action)
    ports_.power_action(static_cast<eng::AfterDoneAction>(action), force);
}

// Closing the window comes here as well and means stop. With the action cleared, later ticks
// return at once.
void CountdownController::cancel() {
  action_ = none;
  seconds_ = 0;
  view_.write_shown(false);
}

// ---- Browser-extension set-up ----------------------------------------------------------------------------

const std::vector<KnownBrowser> &known_browsers() {
  // The order matters: the rows shown and the index of a click both follow it. Install paths have
  // no leading slash because they are joined to the search root, and an absolute path would
  // replace that root. An empty store page makes browser_clicked take the route through the
  // extension folder.
  static const std::vector<KnownBrowser> table = {
      {"Chrome",
       {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"},
       {"opt/google/chrome/chrome", "usr/lib/chromium/chromium", "snap/bin/chromium"},
       "chrome://extensions/",
       "",
       "#1FA463",
       false},
      {"Edge",
       {"microsoft-edge", "microsoft-edge-stable"},
       {"opt/microsoft/msedge/msedge"},
       "edge://extensions/",
       "",
       "#0C8CD8",
       false},
      {"Firefox",
       {"firefox", "firefox-esr"},
       {"usr/lib/firefox/firefox", "usr/lib/firefox-esr/firefox-esr", "opt/firefox/firefox",
        "snap/bin/firefox"},
       "about:debugging#/runtime/this-firefox",
       "",
       "#E86A10",
       true},
      {"Opera",
       {"opera"},
       {"usr/lib/x86_64-linux-gnu/opera/opera", "snap/bin/opera"},
       "opera://extensions",
       "",
       "#D61F2B",
       false},
      {"Brave",
       {"brave-browser", "brave-browser-stable", "brave"},
       {"opt/brave.com/brave/brave", "snap/bin/brave"},
       "brave://extensions",
       "",
       "#FB541C",
       false},
  };
  return table;
}

BrowserSearch system_browser_search() {
  BrowserSearch s;
  // getenv returns null when PATH is not set, and a string must not be built from null.
  if (const char *path = std::getenv("PATH"))
    s.path_list = path;
  return s;
}

std::optional<fs::path> first_existing_program(const std::vector<fs::path> &candidates) {
  for (const auto &c : candidates) {
    std::error_code ec;
    // Directories usually carry the execute bit too, hence the test for a regular file. Links are
    // followed, so a linked launcher counts. The error code keeps an unreadable place from
    // throwing; it is passed over.
    if (c.is_absolute() && fs::is_regular_file(c, ec) && ::access(c.c_str(), X_OK) == 0)
      return c;
  }
  return std::nullopt;
}

std::vector<DetectedBrowser> detect_browsers(const BrowserSearch &search) {
  std::vector<fs::path> dirs;
  // Splits the list at its colons and keeps absolute entries: "/usr/bin::bin:/opt" gives /usr/bin
  // and /opt, while the empty and the relative entry are dropped.
  for (std::size_t start = 0; start <= search.path_list.size();) {
    // Capped at the length because find returns npos for the last entry; npos + 1 would wrap to 0
    // and the loop would start over.
    const std::size_t end = std::min(search.path_list.find(':', start), search.path_list.size());
    const std::string dir = search.path_list.substr(start, end - start);
    if (!dir.empty() && dir.front() == '/')
      dirs.emplace_back(dir);
    start = end + 1;
  }
  std::vector<DetectedBrowser> out;
  for (const auto &b : known_browsers()) {
    // Candidates are ordered by program name first and folder second, so a browser's first name in
    // the last folder wins over its second name in the first folder. The fixed install places come
    // last and are the only ones taken below search.root.
    std::vector<fs::path> candidates;
    for (const auto &program : b.programs)
      for (const auto &dir : dirs)
        candidates.push_back(dir / program);
    for (const auto &place : b.install_paths)
      candidates.push_back(search.root / place);
    // A browser that was not found still gets its row, with an empty path, so positions stay equal
    // to those in known_browsers.
    out.push_back(
        {first_existing_program(candidates), b.name, b.extensions_page, b.store_page, b.colour, b.firefox});
  }
  return out;
}

std::optional<fs::path> extension_folder(bool firefox, const fs::path &folder) {
  if (folder.empty())
    return std::nullopt;
  const char *name = firefox ? "extension-firefox" : "extension";
  // Looks in the folder itself and then beside it: for /opt/app/bin and Firefox it tries
  // /opt/app/bin/extension-firefox, then /opt/app/extension-firefox. A candidate that cannot be
  // examined counts as absent.
  for (const auto &candidate : {folder / name, folder.parent_path() / name}) {
    std::error_code ec;
    if (fs::exists(candidate, ec))
      return candidate;
  }
  return std::nullopt;
}

fs::path program_folder() {
  std::error_code ec;
  // On Linux this link points to the running executable. If it cannot be read the result is an
  // empty path, which extension_folder answers with no folder.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

BrowserExtensionController::BrowserExtensionController(BrowserExtensionView &view, SmallDialogPorts ports,
                                                       std::function<BrowserSearch()> search,
                                                       std::function<fs::path()> folder)
    : view_(view), ports_(std::move(ports)), search_(std::move(search)), folder_(std::move(folder)) {
  QObject::connect(&view_, &BrowserExtensionView::browser_clicked, &view_,
                   [this](int index) { browser_clicked(index); });
  QObject::connect(&view_, &BrowserExtensionView::copy_folder_path_clicked, &view_,
                   [this] { copy_folder_path(); });
  QObject::connect(&view_, &BrowserExtensionView::open_folder_clicked, &view_, [this] { open_folder(); });
  QObject::connect(&view_, &BrowserExtensionView::close_clicked, &view_, [this] { close(); });
  QObject::connect(&view_, &DialogView::close_requested, &view_, [this] { close(); });
}

void BrowserExtensionController::open() {
  // Searched at every opening, so a browser installed since the last one shows up. The list is
  // kept because browser_clicked looks up its index there.
  browsers_ = detect_browsers(search_ ? search_() : BrowserSearch{});
  QVariantList rows;
  for (const auto &b : browsers_) {
    QVariantMap row;
    row[QStringLiteral("hint")] =
        q(tr(b.store_page.empty() ? "Click to add" : "Click to add from the store"));
    row[QStringLiteral("name")] = q(b.name);
    row[QStringLiteral("brand_color")] = q(b.colour);
    row[QStringLiteral("installed")] = b.exe_path.has_value();
    rows.push_back(row);
  }
  view_.write_browsers(rows);
  // Clears the message left from the last time the window was open.
  show_status({});
  // The folder for the Chromium-type browsers is shown at first; a click on Firefox replaces it
  // with Firefox's own.
  const auto folder = extension_folder(false, folder_ ? folder_() : fs::path());
  view_.write_folder_path(folder ? q(folder->string()) : QString());
  view_.write_shown(true);
  view_.request_raise();
}

void BrowserExtensionController::browser_clicked(int index) {
  // A negative index is taken as the first row. One past the end is ignored, as is any click
  // before open() has filled the list.
  if (index < 0)
    index = 0;
  if (static_cast<std::size_t>(index) >= browsers_.size())
    return;
  // A copy, so the row stays valid even if a port call leads to open() and the list is replaced.
  const DetectedBrowser b = browsers_[static_cast<std::size_t>(index)];
  if (!b.exe_path) {
    show_status([name = b.name] { return tr_fmt("{} is not installed on this computer.", name); });
    return;
  }
  // Gives false both when the launch fails and when there is no launch port. It captures by
  // reference and so must not be kept beyond this call.
  auto start = [&](const std::string &page) {
    return ports_.launch && ports_.launch(b.exe_path->string(), {page});
  };
  if (!b.store_page.empty()) {
    // The browser is started here, while the capture is made, and only the outcome is stored.
    // Building the text again for another language does not start it a second time.
    show_status([name = b.name, started = start(b.store_page)] {
      return started ? tr_fmt("{} opened the store page: click \"Add\" / \"Get\" there.", name)
                     : tr_fmt("{} could not be started.", name);
    });
    return;
  }
  const auto folder = extension_folder(b.firefox, folder_ ? folder_() : fs::path());
  if (!folder) {
    show_status([] {
      return tr("The extension folder was not found next to OxelDownload. Install Yorv Download again.");
    });
    return;
  }
  // Copied before the browser starts, because the instructions shown afterwards tell the user to
  // paste the path.
  if (ports_.set_clipboard)
    ports_.set_clipboard(folder->string());
  view_.write_folder_path(q(folder->string()));
  if (!start(b.extensions_page)) {
    show_status([name = b.name] { return tr_fmt("{} could not be started.", name); });
    return;
  }
  if (b.firefox)
    show_status([] {
      return tr(
          "Firefox opened its add-ons debugging page.\n1. Click \"Load Temporary Add-on…\".\n2. Paste the "
          "folder "
          "path (Ctrl+V, it is already copied) and open the file \"manifest.json\" in it.\n\nFirefox removes "
          "add-ons loaded this way when it closes. To keep it for good the extension must be signed by "
          "Mozilla "
          "(free) – ask for the signed version.");
    });
  else
    show_status([name = b.name] {
      return tr_fmt(
          "{} opened its extensions page.\n1. Turn on \"Developer mode\" (a switch on that page).\n2. "
          "Click \"Load "
          "unpacked\".\n3. Paste the folder path (Ctrl+V – it is already copied) and click \"Select "
          "folder\".\n\nThat's all: the Yorv Download icon appears next to the address bar. You do "
          "this only once.",
          name);
    });
}

// Keeps the function that makes the text, not the text itself, so retranslate can run it again in
// the new language. Such a function must hold its values by copy, as it outlives the click that
// made it. An empty function clears the status.
void BrowserExtensionController::show_status(std::function<std::string()> text) {
  status_ = std::move(text);
  view_.write_status_text(status_ ? q(status_()) : QString());
}

void BrowserExtensionController::retranslate() {
  // The stored function is moved out and put straight back by show_status; only the text it yields
  // is new.
  show_status(std::move(status_));
}

void BrowserExtensionController::copy_folder_path() {
  if (ports_.set_clipboard)
    ports_.set_clipboard(view_.folder_path().toStdString());
}

void BrowserExtensionController::open_folder() {
  const std::string path = view_.folder_path().toStdString();
  // The path is empty when no extension folder was found, and then there is nothing to open.
  if (!path.empty() && ports_.open_path)
    ports_.open_path(path);
}

void BrowserExtensionController::close() {
  view_.write_shown(false);
}

bool prompt_extension_setup_once(const eng::EngineHandle &engine, BrowserExtensionController &controller,
                                 const BrowserExtensionView &view, const SmallDialogPorts &ports) {
  if (eng::engine_settings(*engine).extension_prompted)
    return false;
  controller.open();
  // The prompt is marked as done only once the window is really showing; otherwise a later call
  // may offer it again.
  if (!view.shown())
    return false;
  store_settings_change(engine, ports, [](eng::Settings &s) { s.extension_prompted = true; });
  return true;
}

// ---- Tip of the day --------------------------------------------------------------------------------------

const std::vector<std::string> &tips() {
  // write_tip indexes this table with numbers below tip_count, so the two must be changed
  // together. Each English text is also the key of its translation, so rewording one means
  // updating the translations.
  static const std::vector<std::string> table = {
      "Copy a download link anywhere (Ctrl+C) and Yorv Download offers to download it.",
      "Play a video on a web page and click \"Download this video\" above it to choose the quality.",
      "Right click a web page in Chrome or Edge and choose \"Download all links with Yorv Download\" to pick "
      "files from the page.",
      "Every download uses up to 32 connections. If a server is slow with many, add it to Options > "
      "Connection > "
      "Exceptions.",
      "Make a queue (Queues > New queue) and set \"1 file at the same time\" to download files one after "
      "another.",
      "The Scheduler can start a queue at night and shut down the computer when everything is finished.",
      "Downloads > When all downloads finish lets you shut down, sleep or hibernate the computer after the "
      "last "
      "file.",
      "The speed limiter on the toolbar keeps your internet usable for other things while downloading.",
      "Add Batch > \"Address with a pattern\" downloads img001.jpg … img100.jpg from one address with a *.",
      "An old link expired? Right click the download > \"Refresh download address\" and continue from where "
      "it "
      "stopped.",
      "Right click a category in the sidebar > Properties to change its file types and its own folder.",
      "View > Columns shows more columns, like Date Added, Save To and Referer.",
      "Tasks > Run site grabber collects every image, video or archive of a web site.",
      "Hold Alt while clicking a link in the browser to let the browser download it by itself.",
  };
  return table;
}

TipController::TipController(TipView &view, eng::EngineHandle engine, SmallDialogPorts ports)
    : view_(view), engine_(std::move(engine)), ports_(std::move(ports)) {
  QObject::connect(&view_, &TipView::next_tip_clicked, &view_, [this] { next(); });
  QObject::connect(&view_, &TipView::close_clicked, &view_, [this] { close(); });
  QObject::connect(&view_, &DialogView::close_requested, &view_, [this] { close(); });
  QObject::connect(&view_, &TipView::show_at_startup_toggled, &view_, [this](bool on) { set_show_tips(on); });
}

void TipController::fill(int index) {
  // Set first, since write_tip reads the index from here.
  on_screen_ = index;
  write_tip();
  view_.write_show_at_startup(eng::engine_settings(*engine_).show_tips);
}

void TipController::write_tip() {
  // Before the first tip has been shown there is nothing to write, for instance when only the
  // language changes.
  if (!on_screen_)
    return;
  const int index = *on_screen_;
  view_.write_tip_text(q(tr(tips()[static_cast<std::size_t>(index)])));
  view_.write_tip_counter(q(tr_fmt("Tip {} of {}", index + 1, tip_count)));
}

void TipController::present() {
  view_.write_shown(true);
  view_.request_raise();
  view_.write_keep_on_top(true);
  if (ports_.run_later) {
    QPointer<TipView> view(&view_);
    ports_.run_later(keep_on_top_ms, [view] {
      if (view)
        view->write_keep_on_top(false);
    });
  }
}

// The stored index names the tip to show now. At startup the one after it is saved along with the
// time: with 14 tips, a stored 13 shows the last tip and saves 0. Opened by hand, the window shows
// the stored tip and saves nothing.
void TipController::show(bool at_startup) {
  const auto s = eng::engine_settings(*engine_);
  // The remainder keeps a stored number beyond the table usable: with 14 tips, 15 becomes 1.
  const int i = static_cast<int>(s.tip_index % tip_count);
  fill(i);
  present();
  if (at_startup && view_.shown()) {
    const std::int64_t now = ports_.now_seconds ? ports_.now_seconds() : 0;
    store_settings_change(engine_, ports_, [i, now](eng::Settings &st) {
      st.tip_index = static_cast<std::uint32_t>((i + 1) % tip_count);
      // A clock before the epoch is stored as 0, as a negative number would turn into a huge
      // unsigned one.
      st.tips_last_shown = now < 0 ? 0 : static_cast<std::uint64_t>(now);
    });
  }
}

// Goes on from the tip on screen, or from the stored index if none has been shown. With 14 tips,
// leaving index 12 shows 13 and saves 0, so the next start continues after the last tip seen. The
// time of the last showing stays as it was.
void TipController::next() {
  const int shown =
      on_screen_ ? *on_screen_ : static_cast<int>(eng::engine_settings(*engine_).tip_index % tip_count);
  const int j = (shown + 1) % tip_count;
  fill(j);
  present();
  store_settings_change(engine_, ports_, [j](eng::Settings &st) {
    st.tip_index = static_cast<std::uint32_t>((j + 1) % tip_count);
  });
}

void TipController::set_show_tips(bool on) {
  // Without a difference nothing is saved, which spares a write when the check box merely repeats
  // the stored value.
  if (eng::engine_settings(*engine_).show_tips == on)
    return;
  store_settings_change(engine_, ports_, [on](eng::Settings &st) { st.show_tips = on; });
}

void TipController::close() {
  view_.write_shown(false);
}

// ---- About -----------------------------------------------------------------------------------------------

AboutController::AboutController(AboutView &view, SmallDialogPorts ports)
    : view_(view), ports_(std::move(ports)) {
  QObject::connect(&view_, &AboutView::open_link, &view_,
                   [this](const QString &address) { open_link(address.toStdString()); });
  QObject::connect(&view_, &AboutView::close_clicked, &view_, [this] { close(); });
  QObject::connect(&view_, &DialogView::close_requested, &view_, [this] { close(); });
}

void AboutController::open() {
  view_.write_version(QString::fromLatin1(eng::app_version));
  view_.write_shown(true);
  view_.request_raise();
  view_.write_keep_on_top(true);
  // The window is on top just long enough to be noticed; without a timer port it stays there.
  if (ports_.run_later) {
    QPointer<AboutView> view(&view_);
    ports_.run_later(about_keep_on_top_ms, [view] {
      if (view)
        view->write_keep_on_top(false);
    });
  }
}

// rfind with position 0 looks at the start of the text only, so a web address further inside
// another one does not count. The comparison is case-sensitive, and any other address is ignored
// silently.
void AboutController::open_link(const std::string &address) {
  // Only web addresses leave the window.
  if ((address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0) && ports_.open_path)
    ports_.open_path(address);
}

void AboutController::close() {
  view_.write_shown(false);
}

} // namespace yorv::app
