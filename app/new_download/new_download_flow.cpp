/*
 * Takes a link from the moment it is typed, pasted or sent in until a download exists for it or it
 * is dropped. open_new_download() fills the dialog, may start a provisional download and starts a
 * check, whose answer comes back in apply_check_result(); start_new_download() takes the
 * provisional download over or adds a new one, asking first about an existing file or a listed
 * address. generation_ rises with each new address or check, which makes older answers
 * recognisable. mutex_ guards the request state; the pending dialog cells, category_ and the text
 * functions are used without it and belong to the UI thread.
 */
#include "new_download_flow.h"

#include <sys/stat.h>

#include <algorithm>

#include "api_request.h"
#include "download_texts.h"
#include "filename.h"
#include "finish_ops.h"
#include "i18n.h"
#include "item_check.h"
#include "queue_ops.h"
#include "remove_ops.h"
#include "settings_ops.h"
#include "site_logins.h"
#include "size_text.h"
#include "state_ops.h"
#include "text_util.h"
#include "url.h"
#include "utf8_text.h"
#include "work_files.h"
#include "workers.h"

namespace fs = std::filesystem;

namespace yorv::app {

namespace eng = yorv::engine;
using eng::DownloadStatus;

namespace {

// Decodes as UTF-8, so the texts given to the dialogs have to be UTF-8; invalid bytes do not
// survive the conversion.
QString q(const std::string &s) {
  return QString::fromStdString(s);
}

std::string trimmed(std::string_view text) {
  return std::string(eng::trim_unicode_space(text));
}

// Lowers the text but not the prefix, so the prefix has to be given in lower case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && eng::ascii_lower(text.substr(0, prefix.size())) == prefix;
}

// Missing, empty and spaces alone count as the same thing, so a field holding one space is treated
// as not filled in.
bool blank(const std::optional<std::string> &s) {
  return !s || trimmed(*s).empty();
}
bool blank(const std::string &s) {
  return trimmed(s).empty();
}

// A function rather than a fixed string: show_status() keeps it, and retranslate() calls it again
// after a language change.
std::string hint_text() {
  return app::tr("Paste a link and press Check");
}

std::string listed_notice() {
  return app::tr("This address is already in the download list.");
}

// Keeps the setting within 1 to 32: 0 becomes 1 and 100 becomes 32. The value used for torrents
// does not pass through here.
int connections_setting(const eng::Settings &s) {
  return static_cast<int>(std::clamp<std::uint32_t>(s.connections, 1, 32));
}

// A name that cannot leave the folder it is joined to: a last path component other than "." and "..".
bool plain_file_name(const fs::path &path) {
  // filename() is empty for a path that ends in a slash, so "/a/b/" is refused here, as "/a/.." is
  // by the test for "..".
  const std::string name = path.filename().string();
  return !name.empty() && name != "." && name != ".." && eng::name_stays_in_folder(name);
}

} // namespace

bool is_torrent_address(std::string_view text) {
  const std::string lowered = eng::ascii_lower(eng::trim_unicode_space(text));
  if (lowered.starts_with("magnet:"))
    return true;
  return std::string_view(lowered).substr(0, lowered.find('?')).ends_with(".torrent");
}

// Web addresses have to parse, magnet links are taken by their prefix, and a text ending in
// ".torrent" is accepted without a look at the disk, so the file may turn out to be absent later.
bool is_acceptable_item(std::string_view text) {
  const std::string t = trimmed(text);
  if (t.empty())
    return false;
  if (t.starts_with("http://") || t.starts_with("https://"))
    return eng::parse_url(t).has_value();
  if (starts_with_nocase(t, "magnet:"))
    return true;
  const std::string lowered = eng::ascii_lower(t);
  if (lowered.ends_with(".torrent"))
    return true;
  struct stat sb {};
  const fs::path p(t);
  return ::stat(p.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) &&
         eng::ascii_lower(p.extension().string()) == ".torrent";
}

// A size of 0 is a known size and is formatted; "Unknown size" stands for a missing value alone.
// The audio note goes on a second line because the size covers the main address.
std::string check_size_text(std::optional<std::uint64_t> size, bool separate_audio) {
  std::string text = size ? eng::format_size(*size) : app::tr("Unknown size");
  if (separate_audio)
    text += "\n" + app::tr("+ audio");
  return text;
}

std::string duplicate_status_word(DownloadStatus status) {
  return std::string(status_word(status));
}

// Narrower than is_acceptable_item(): a magnet link or a torrent path is refused, since the text
// replaces the web address of a download already in the list.
bool is_pasted_refresh_address(std::string_view t) {
  if (!t.starts_with("http://") && !t.starts_with("https://"))
    return false;
  const auto url = eng::parse_url(t);
  return url.has_value() && !url->host.empty();
}

// The dialogs are kept by reference and have to outlive the flow. wire() runs last, when the
// members its handlers use are in place.
NewDownloadFlow::NewDownloadFlow(eng::EngineHandle engine, NewDownloadDialog &dialog,
                                 AlreadyDownloadedDialog &already, DuplicateLinkDialog &duplicate,
                                 RefreshAddressDialog &refresh, NewDownloadPorts ports, QObject *parent)
    : QObject(parent), engine_(std::move(engine)), dialog_(dialog), already_view_(already),
      duplicate_view_(duplicate), refresh_view_(refresh), ports_(std::move(ports)) {
  wire();
}

// Timers and posted answers test this flag before they touch the flow. There is no lock between
// the test and the use, so they have to run on the thread that destroys the flow.
NewDownloadFlow::~NewDownloadFlow() {
  *alive_ = false;
}

// Returns a copy taken under the lock, as the next three getters do, so the value can already be
// out of date when the caller acts on it.
std::optional<std::uint64_t> NewDownloadFlow::probe_download_id() const {
  std::lock_guard lock(mutex_);
  return probe_download_;
}

std::uint64_t NewDownloadFlow::check_number() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

std::size_t NewDownloadFlow::waiting_requests() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

std::string NewDownloadFlow::current_address() const {
  std::lock_guard lock(mutex_);
  return current_url_;
}

// Leaves out the flow's own provisional download; otherwise the address in the dialog would be
// reported as listed because of the entry the dialog itself created.
bool NewDownloadFlow::listed_elsewhere(const std::string &address) const {
  return eng::find_download_by_url(*engine_, address, probe_download_id()).has_value();
}

// Takes the id out under the lock and calls the engine after releasing it. A second call finds
// nothing, so one download is not discarded twice.
void NewDownloadFlow::discard_probe_download() {
  std::optional<std::uint64_t> id;
  {
    std::lock_guard lock(mutex_);
    id.swap(probe_download_);
  }
  if (id)
    eng::discard_download(engine_, *id);
}

// Puts the window above the others for keep_on_top_ms and then lets it go back to normal stacking.
// The timer holds a plain pointer to the view and tests the flow's flag alone, so the view has to
// live as long as the flow.
template <class View> void NewDownloadFlow::show_raised(View &view) {
  view.write_shown(true);
  view.write_keep_on_top(true);
  emit view.raise_requested();
  if (!ports_.run_later)
    return;
  std::weak_ptr<bool> alive = alive_;
  View *target = &view;
  ports_.run_later(keep_on_top_ms, [alive, target] {
    if (auto a = alive.lock(); a && *a)
      target->write_keep_on_top(false);
  });
}

// The ports are optional functions; calling an empty std::function would throw, hence the test
// here and at the other ports.
void NewDownloadFlow::refresh_main() {
  if (ports_.refresh_main)
    ports_.refresh_main();
}

void NewDownloadFlow::show_progress_window(std::uint64_t id) {
  if (ports_.progress_window)
    ports_.progress_window(id);
}

// Torrents get 250 connections, far above the limit of 32 that connections_setting() puts on other
// downloads.
void NewDownloadFlow::set_connections_for(bool torrent) {
  dialog_.write_connections(torrent ? 250 : connections_setting(settings()));
}

// Derives the category from name and address, the folder from the category, and writes the fields
// that follow from them. The path is returned so that the caller can keep it in proposed_path_ and
// later tell whether the user has edited the field. category_names_ has to be filled before this
// is called.
std::string NewDownloadFlow::apply_proposed_name(const eng::Settings &s, const std::string &name,
                                                 const std::string &address) {
  const std::string category = eng::category_for_download(s, name, address);
  const fs::path path = eng::category_save_dir(s, category) / name;
  // A category that is not in the list leaves the index at 0, which is "General", while the name
  // and folder shown are still those of the category found.
  int index = 0;
  {
    std::lock_guard lock(mutex_);
    const auto found = std::find(category_names_.begin(), category_names_.end(), category);
    if (found != category_names_.end())
      index = static_cast<int>(found - category_names_.begin());
  }
  dialog_.write_save_path(q(path.string()));
  dialog_.write_category_index(index);
  category_ = category;
  dialog_.write_category_name(q(app::tr(category)));
  dialog_.write_file_kind(q(file_category_key(name)));
  dialog_.write_file_name(q(name));
  return path.string();
}

// Fills the dialog for a request, or puts the request in the waiting list when the dialog is
// already open, so a second link does not overwrite what the user is typing.
void NewDownloadFlow::open_new_download(PendingNewDownload request) {
  const eng::Settings s = settings();
  if (dialog_.shown()) {
    {
      std::lock_guard lock(mutex_);
      const bool queued = std::any_of(waiting_.begin(), waiting_.end(), [&](const PendingNewDownload &w) {
        return w.address == request.address;
      });
      // An address already shown or already waiting is not queued again, and an empty request just
      // raises the open dialog.
      if (!request.address.empty() && request.address != current_url_ && !queued)
        waiting_.push_back(std::move(request));
    }
    show_raised(dialog_);
    return;
  }
  // A provisional download left from an earlier showing goes before the new request is compared
  // with the list, or it could be taken for a duplicate.
  discard_probe_download();

  // "General" comes first so that index 0 is a valid fallback, and a stored category of the same
  // name is not added a second time.
  std::vector<std::string> names{"General"};
  for (const auto &c : s.categories)
    if (std::find(names.begin(), names.end(), c.name) == names.end())
      names.push_back(c.name);
  {
    std::lock_guard lock(mutex_);
    category_names_ = names;
  }
  write_categories();

  // The file name: the caller's suggestion when it has one, else the address's, else "download".
  std::string name;
  // A suggestion of spaces alone counts as none, so the name is then taken from the address.
  const bool suggested = request.suggested_name && !trimmed(*request.suggested_name).empty();
  if (suggested)
    name = eng::sanitize_file_name(trimmed(*request.suggested_name));
  else if (auto from_address = eng::name_from_address(request.address))
    name = eng::sanitize_file_name(*from_address);
  // Reached when neither source gave a name, and also when cleaning left nothing of it.
  if (name.empty())
    name = "download";
  const std::string path = apply_proposed_name(s, name, request.address);

  // The login shown: the request's own, else the stored site login of the address.
  std::optional<std::pair<std::string, std::string>> login = request.headers.auth;
  if (!login && !request.address.empty())
    login = eng::site_login_for_url(s, request.address);

  // Worked out before the provisional download exists; the result decides whether one is created
  // at all.
  const bool known = !request.address.empty() && listed_elsewhere(request.address);
  {
    // The whole request state is exchanged under one lock, so a reader does not see the headers of
    // one request with the address of another. Raising generation_ makes an answer still on its
    // way outdated.
    std::lock_guard lock(mutex_);
    headers_ = request.headers;
    request_extra_ = request.extra;
    suggested_name_ = suggested ? std::optional<std::string>(name) : std::nullopt;
    current_url_ = request.address;
    checked_url_.clear();
    probe_result_.reset();
    // An empty proposed path tells apply_check_result() to keep the file name: a suggested name is
    // not replaced by the one the server reports.
    proposed_path_ = suggested ? std::string() : path;
    ++generation_;
  }
  // current_url_ already holds this text, so if the dialog reports it as an edit,
  // address_changed() returns at once and the headers survive.
  dialog_.write_address(q(request.address));
  dialog_.write_description({});
  dialog_.write_remember_path(false);
  show_size({});
  const bool torrent = is_torrent_address(request.address);
  dialog_.write_is_torrent(torrent);
  dialog_.write_connections(torrent ? 250 : connections_setting(s));
  QStringList queues;
  for (const auto &queue : s.queues)
    queues.push_back(q(queue.name));
  dialog_.write_queues(queues);
  dialog_.write_queue_index(0);
  dialog_.write_use_auth(login.has_value());
  dialog_.write_login_user(login ? q(login->first) : QString());
  dialog_.write_login_password(login ? q(login->second) : QString());
  // A null function pointer makes an empty std::function, which clears the notice.
  show_notice(known ? listed_notice : nullptr);
  show_status(hint_text);
  dialog_.write_offer_browser(false);
  dialog_.write_status_is_error(false);
  dialog_.write_checking(false);
  show_raised(dialog_);

  // Without an address there is nothing to check; the dialog stays open for the user to type one.
  if (request.address.empty())
    return;
  // Comes before the check and needs an address not yet listed, so that a duplicate does not begin
  // loading before the user has answered.
  if (s.start_while_info && !known)
    create_provisional_download(request, path);
  start_address_check(request.address);
}

// Starts loading while the user is still deciding. The path is split into folder and name;
// description and any login typed later are applied when start_new_download() takes the download
// over.
void NewDownloadFlow::create_provisional_download(const PendingNewDownload &request,
                                                  const std::string &save_path) {
  eng::NewDownloadRequest r;
  r.url = request.address;
  r.headers = request.headers;
  const fs::path path(save_path);
  r.file_name = path.filename().string();
  r.folder = path.parent_path();
  r.audio_url = request.extra.audio_url;
  r.source_page = request.extra.source_page;
  r.source_key = request.extra.source_key;
  r.connections = static_cast<std::uint32_t>(std::max(1, dialog_.connections()));
  r.provisional = true;
  if (eng::plan_new_download(*engine_, r))
    return; // the file is there already: nothing starts before the user has chosen
  // The engine is called without the lock, and the id is stored afterwards so that cancelling or
  // editing the address can discard the download.
  const std::uint64_t id = eng::add_downloads(engine_, std::move(r));
  std::lock_guard lock(mutex_);
  probe_download_ = id;
}

// Resets what depended on the old address. The same text again returns early, which lets other
// methods call this freely without losing the headers, the login or the provisional download.
void NewDownloadFlow::address_changed(const QString &qtext) {
  const std::string text = qtext.toStdString();
  {
    std::lock_guard lock(mutex_);
    if (text == current_url_)
      return;
    // The request data belong to the address that came with them.
    current_url_ = text;
    headers_ = {};
    request_extra_ = {};
    suggested_name_.reset();
    // An answer for the old address now carries an outdated number and is ignored.
    ++generation_;
    probe_result_.reset();
    checked_url_.clear();
  }
  const bool torrent = is_torrent_address(text);
  // The connection count is reset when the kind changes, not at each edit, so a number set by the
  // user survives corrections within the same kind.
  if (torrent != dialog_.is_torrent()) {
    dialog_.write_is_torrent(torrent);
    set_connections_for(torrent);
  }
  // Called after the block above has released the lock, because it takes mutex_ itself.
  discard_probe_download();
  // The login belonged to the old address; left in place, it would be sent along with the check of
  // the new one.
  dialog_.write_use_auth(false);
  dialog_.write_login_user({});
  dialog_.write_login_password({});
  show_notice({});
  show_size({});
  dialog_.write_offer_browser(false);
  dialog_.write_status_is_error(false);
  dialog_.write_checking(false);
  show_status(hint_text);
}

// Asks the engine about the address in the background. The first call does nothing if the address
// is the current one, so a provisional download created just before is kept.
void NewDownloadFlow::start_address_check(const std::string &address) {
  address_changed(q(address));
  std::uint64_t number;
  eng::RequestHeaders headers;
  {
    std::lock_guard lock(mutex_);
    // The number marks this check: if generation_ was 5, this one carries 6, and an answer is
    // accepted while generation_ is still 6.
    number = ++generation_;
    probe_result_.reset();
    headers = headers_;
  }
  // A login typed in the dialog replaces the one in the request's headers; without a user name,
  // the headers go out as they came.
  const std::string user = trimmed(dialog_.login_user().toStdString());
  if (dialog_.use_auth() && !user.empty())
    headers.auth = std::make_pair(user, dialog_.login_password().toStdString());
  dialog_.write_checking(true);
  dialog_.write_status_is_error(false);
  // A notice of an earlier answer goes; that the address is already a download stays true.
  const bool known = listed_elsewhere(address);
  show_notice(known ? listed_notice : nullptr);
  std::weak_ptr<bool> alive = alive_;
  auto post = ports_.post_to_ui;
  // The callback hands its result to post_to_ui, so the dialog is written from there. Without that
  // port the answer is dropped.
  eng::start_item_check(engine_, address, std::move(headers),
                        [alive, post, number, address, this](eng::Result<eng::ProbeInfo> result) {
                          if (!post)
                            return;
                          // Held by a shared_ptr so that the posted function can be copied without
                          // copying the result.
                          auto shared = std::make_shared<eng::Result<eng::ProbeInfo>>(std::move(result));
                          post([alive, number, address, shared, this] {
                            if (auto a = alive.lock(); a && *a)
                              apply_check_result(number, address, *shared);
                          });
                        });
}

// Shows the answer of a check and, on success, keeps it for start_new_download(). A failure leaves
// the stored probe empty, so the download can still be started without one.
void NewDownloadFlow::apply_check_result(std::uint64_t number, const std::string &address,
                                         const eng::Result<eng::ProbeInfo> &result) {
  std::string proposed;
  bool audio = false;
  {
    std::lock_guard lock(mutex_);
    if (number != generation_)
      return; // the address was edited, checked again or another request shown
    proposed = proposed_path_;
    // The audio address counts only while its request is current; editing the address has already
    // cleared it.
    audio = !blank(request_extra_.audio_url) && current_url_ == address;
  }
  dialog_.write_checking(false);
  if (!result) {
    const std::string message = eng::message_chain(result.error());
    // These three refusals may depend on who is asking, so the browser is offered. The test relies
    // on the engine's message containing the code in the form "HTTP 403".
    dialog_.write_offer_browser(message.find("HTTP 403") != std::string::npos ||
                                message.find("HTTP 406") != std::string::npos ||
                                message.find("HTTP 429") != std::string::npos);
    show_status([message] { return message; });
    dialog_.write_status_is_error(true);
    return;
  }
  const eng::ProbeInfo &probe = *result;
  // The name from the server is used while the field still holds the flow's own proposal. With
  // "/d/download" proposed and unchanged, "a.zip" replaces it; once the user has typed "/d/b",
  // that stays.
  if (!proposed.empty() && dialog_.save_path().toStdString() == proposed && !probe.file_name.empty()) {
    const std::string path =
        apply_proposed_name(settings(), eng::sanitize_file_name(probe.file_name), address);
    std::lock_guard lock(mutex_);
    proposed_path_ = path;
  }
  // The values are captured by copy because the function runs again at a language change, after
  // the result is gone.
  show_size([size = probe.total_size, audio] { return check_size_text(size, audio); });
  const char *kind = nullptr;
  // The order decides between kinds: a video with separate audio is named as such even if its
  // address is also a playlist.
  if (audio)
    kind = "Video + audio, joined after download";
  else if (probe.is_playlist)
    kind = "Video stream (HLS)";
  else if (probe.content_type == std::string(eng::torrent_content_type) || eng::is_torrent_entry(address))
    kind = "BitTorrent / Magnet";
  else
    kind = probe.resumable ? "Resume supported" : "No resume support";
  dialog_.write_offer_browser(false);
  // The pointer refers to a string literal, so keeping it in the stored function is valid; the
  // translation is looked up at each call.
  show_status([kind, type = probe.content_type.value_or("")] { return app::tr(kind) + "  ·  " + type; });
  dialog_.write_status_is_error(false);
  // Written for a web page alone. In the other case the notice set by start_address_check(), such
  // as that of a listed address, stays.
  if (eng::is_web_page_response(probe))
    show_notice([] {
      return app::tr("This address opens a web page, not a file. The link may have expired or need a login.");
    });
  // Address and probe are stored together, so that start_new_download() can tell whether the probe
  // fits the address it is about to use.
  std::lock_guard lock(mutex_);
  checked_url_ = address;
  probe_result_ = probe;
}

// category_names_ keeps the stored names and translation happens on the way to the dialog, so an
// index from the dialog still finds the stored name.
void NewDownloadFlow::write_categories() {
  QStringList shown;
  {
    std::lock_guard lock(mutex_);
    for (const auto &name : category_names_)
      shown.push_back(q(app::tr(name)));
  }
  dialog_.write_categories(shown);
}

// Keeps the function and writes its present result; an empty function gives an empty text.
void NewDownloadFlow::show_status(std::function<std::string()> text) {
  status_ = std::move(text);
  dialog_.write_status_text(status_ ? q(status_()) : QString());
}

void NewDownloadFlow::show_notice(std::function<std::string()> text) {
  notice_ = std::move(text);
  dialog_.write_notice_text(notice_ ? q(notice_()) : QString());
}

void NewDownloadFlow::show_size(std::function<std::string()> text) {
  size_ = std::move(text);
  dialog_.write_size_text(size_ ? q(size_()) : QString());
}

// Runs the kept functions again in the new language. Moving a member into the parameter and back
// works because the parameter holds it while the member is being refilled.
void NewDownloadFlow::retranslate() {
  write_categories();
  if (!category_.empty())
    dialog_.write_category_name(q(app::tr(category_)));
  show_status(std::move(status_));
  show_notice(std::move(notice_));
  show_size(std::move(size_));
}

// Changes the folder and keeps the file name: "x.zip" moves from the old category's folder to the
// new one's. A negative index is treated as 0, and one past the end gives "General".
void NewDownloadFlow::choose_category(int index) {
  index = std::max(index, 0);
  std::string category = "General";
  {
    std::lock_guard lock(mutex_);
    if (static_cast<std::size_t>(index) < category_names_.size())
      category = category_names_[static_cast<std::size_t>(index)];
  }
  std::string name = fs::path(dialog_.save_path().toStdString()).filename().string();
  if (name.empty())
    name = "download";
  const fs::path path = eng::category_save_dir(settings(), category) / name;
  dialog_.write_save_path(q(path.string()));
  category_ = category;
  dialog_.write_category_name(q(app::tr(category)));
  std::lock_guard lock(mutex_);
  // The new path counts as the flow's own proposal again, so a later check may still replace the
  // file name.
  proposed_path_ = path.string();
}

// Takes the oldest waiting request and opens it after next_request_delay_ms. One request goes per
// call; the next follows when that dialog is closed or confirmed.
void NewDownloadFlow::show_next_queued_request() {
  std::optional<PendingNewDownload> next;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.empty())
      return;
    next = std::move(waiting_.front());
    waiting_.pop_front();
  }
  if (!ports_.run_later)
    return;
  std::weak_ptr<bool> alive = alive_;
  // std::function needs a copyable callable, so the request sits in a shared_ptr and is moved out
  // when the timer fires.
  auto shared = std::make_shared<PendingNewDownload>(std::move(*next));
  ports_.run_later(next_request_delay_ms, [alive, shared, this] {
    if (auto a = alive.lock(); a && *a)
      open_new_download(std::move(*shared));
  });
}

void NewDownloadFlow::abandon_dialog(bool hide) {
  {
    std::lock_guard lock(mutex_);
    ++generation_; // a check still running is dropped when it answers
  }
  // Nothing was confirmed, so what has been loaded provisionally is dropped as well.
  discard_probe_download();
  if (hide)
    dialog_.write_shown(false);
  show_next_queued_request();
}

// Gives the address up here and passes it to the browser. Magnet links and local paths are not
// handed over; for those the dialog just closes.
void NewDownloadFlow::hand_back_to_browser() {
  const std::string address = dialog_.address().toStdString();
  {
    std::lock_guard lock(mutex_);
    ++generation_;
  }
  discard_probe_download();
  dialog_.write_shown(false);
  if ((address.size() >= 7 && address.starts_with("http://")) || address.starts_with("https://")) {
    // Recorded before the browser is called, so the note is already there when the browser acts on
    // the address.
    remember_browser_handback(address);
    if (ports_.open_url)
      ports_.open_url(address);
  }
  show_next_queued_request();
}

// Confirms the dialog: checks the input, collects the fields, then takes over the provisional
// download or prepares a new one. On bad input it returns with the dialog open and nothing changed
// in the list.
void NewDownloadFlow::start_new_download(bool start_now) {
  // Catches an edit that was not reported before the button was pressed, so headers and probe of
  // an older address are not used for this one.
  address_changed(dialog_.address());
  const std::string address = trimmed(dialog_.address().toStdString());
  if (!is_acceptable_item(address)) {
    show_status([] { return app::tr("Please enter a valid URL, magnet link, or .torrent file path"); });
    dialog_.write_status_is_error(true);
    return;
  }
  const fs::path save_path(trimmed(dialog_.save_path().toStdString()));
  // A bare "a.zip" has no parent folder and is refused, so the place of the file does not depend
  // on the working directory.
  if (!plain_file_name(save_path) || save_path.parent_path().empty()) {
    show_status([] { return app::tr("Type the folder and file name to save as in \"Save As\""); });
    dialog_.write_status_is_error(true);
    return;
  }
  eng::Settings s = settings();
  const fs::path folder = save_path.parent_path();
  const std::string name = save_path.filename().string();
  std::string category = "General";
  std::optional<eng::ProbeInfo> probe;
  eng::RequestHeaders headers;
  RequestExtra extra;
  {
    std::lock_guard lock(mutex_);
    const int index = dialog_.category_index();
    if (index >= 0 && static_cast<std::size_t>(index) < category_names_.size())
      category = category_names_[static_cast<std::size_t>(index)];
    // A torrent entry's check names it only; the download learns the rest from the torrent itself.
    if (checked_url_ == address && !eng::is_torrent_entry(address))
      probe = probe_result_;
    headers = headers_;
    extra = request_extra_;
  }
  // Stores the folder for this category in a copy of the settings. If saving fails a message is
  // shown, and the download goes on.
  if (dialog_.remember_path()) {
    s.category_dirs[category] = folder;
    if (auto saved = eng::engine_set_settings(engine_, s); !saved && ports_.show_message)
      ports_.show_message(
          tr_fmt("The settings could not be saved:\n\n{}", eng::message_chain(saved.error())));
  }
  const std::string user = trimmed(dialog_.login_user().toStdString());
  std::optional<std::pair<std::string, std::string>> login;
  if (dialog_.use_auth() && !user.empty())
    login = std::make_pair(user, dialog_.login_password().toStdString());
  // Assigned even when empty: with the box unticked, a login that came with the request is removed
  // too.
  headers.auth = login;
  const std::string description = dialog_.description().toStdString();
  std::optional<std::uint64_t> queue;
  const int queue_index = dialog_.queue_index();
  if (queue_index >= 0 && static_cast<std::size_t>(queue_index) < s.queues.size())
    queue = s.queues[static_cast<std::size_t>(queue_index)].id;
  const int connections = std::max(1, dialog_.connections());

  // The dialog's values have been read by now, because the next waiting request will refill the
  // same fields.
  dialog_.write_shown(false);
  show_next_queued_request();

  std::optional<std::uint64_t> provisional;
  {
    std::lock_guard lock(mutex_);
    // Taking the id out makes this call its owner: the next opening discards whatever
    // probe_download_ still holds.
    provisional.swap(probe_download_);
  }
  if (provisional) {
    const auto view = eng::get_download_view(*engine_, *provisional);
    // The provisional download is kept if it still exists and has the confirmed address; otherwise
    // it is discarded and the normal way follows.
    if (view && view->url == address) {
      // A finished file saved on another file system is copied whole, and the list is saved: the choices
      // are applied off the UI thread, and the download goes on with their result.
      const std::uint64_t id = *provisional;
      std::weak_ptr<bool> alive = alive_;
      // The job uses its own copy of the engine handle and no member of the flow. A blank
      // description is passed as no value, a missing login as a pair of empty strings.
      run_job_and_post<eng::Status>(
          [engine = engine_, id, folder, name,
           description = blank(description) ? std::nullopt : std::optional(description),
           login = login ? login : std::make_optional(std::pair<std::string, std::string>())] {
            return eng::apply_new_download_choices(*engine, id, folder, name, description, login);
          },
          [this, alive, id, start_now, queue](eng::Status applied) {
            if (auto a = alive.lock(); a && *a)
              continue_taken_over(id, start_now, queue, applied);
          });
      return;
    }
    eng::discard_download(engine_, *provisional);
  }

  PreparedDownload download;
  download.start_now = start_now;
  auto &r = download.request;
  r.url = address;
  r.headers = std::move(headers);
  r.file_name = name;
  r.folder = folder;
  r.queue = queue;
  r.probe = probe;
  r.audio_url = extra.audio_url;
  r.source_page = extra.source_page;
  r.source_key = extra.source_key;
  if (!blank(description))
    r.description = description;
  r.connections = static_cast<std::uint32_t>(connections);
  r.start = start_now;
  // The file on disk is asked about before the list. If this returns true, the request has been
  // moved into the dialog's cell and must not be used again here.
  if (ask_already_downloaded(download)) {
    refresh_main();
    return;
  }
  if (const auto existing = eng::find_download_by_url(*engine_, address)) {
    const std::uint32_t action = s.duplicate_action;
    // 0 means ask each time. Other values are the answer remembered by answer_duplicate_link(),
    // limited to 3, so a stored 7 acts as 3.
    if (action != 0) {
      act_on_duplicate(std::move(download), *existing, static_cast<int>(std::min<std::uint32_t>(action, 3)));
    } else {
      const auto view = eng::get_download_view(*engine_, *existing);
      duplicate_view_.write_file_name(view ? q(view->file_name) : QString());
      duplicate_view_.write_download_status(view ? q(duplicate_status_word(view->status)) : QString());
      // The first choice is preselected and remembering is off, whatever was picked in an earlier
      // showing.
      duplicate_view_.write_choice(1);
      duplicate_view_.write_remember(false);
      duplicate_ = DuplicateCell{std::move(download), *existing};
      show_raised(duplicate_view_);
    }
    refresh_main();
    return;
  }
  add_download(std::move(download));
  refresh_main();
}

// Runs after the choices were applied. A failure there is reported, but the download continues
// where it is.
void NewDownloadFlow::continue_taken_over(std::uint64_t id, bool start_now,
                                          std::optional<std::uint64_t> queue, const eng::Status &applied) {
  if (!applied && ports_.show_message)
    ports_.show_message(
        tr_fmt("Could not change where it is saved: {}", eng::message_chain(applied.error())));
  // Read again because the download may have finished or been removed in the meantime: a finished
  // one is announced, a missing one leaves just the refresh.
  const auto now = eng::get_download_view(*engine_, id);
  if (now && now->status == DownloadStatus::Completed) {
    if (ports_.download_complete)
      ports_.download_complete(id);
  } else if (now) {
    if (start_now)
      eng::resume_download(engine_, id);
    else
      eng::pause_download(*engine_, id);
    eng::set_download_queue(engine_, id, queue);
    if (start_now)
      show_progress_window(id);
  }
  refresh_main();
}

// Hands the request to the engine and opens the progress window if it starts now. It asks nothing,
// so callers settle existing files and duplicates first.
std::uint64_t NewDownloadFlow::add_download(PreparedDownload download) {
  const bool start_now = download.start_now;
  const std::uint64_t id = eng::add_downloads(engine_, std::move(download.request));
  if (start_now)
    show_progress_window(id);
  return id;
}

// True means the download was moved into already_ and waits for an answer; false leaves it
// untouched for the caller to add.
bool NewDownloadFlow::ask_already_downloaded(PreparedDownload &download) {
  auto existing = eng::plan_new_download(*engine_, download.request);
  if (!existing)
    return false;
  already_view_.write_existing_name(q(existing->path.filename().string()));
  already_view_.write_existing_path(q(existing->path.string()));
  already_ = AlreadyCell{std::move(download), std::move(*existing)};
  show_raised(already_view_);
  return true;
}

// Hides the window and empties the cell in one go, so a second click gets nothing and the request
// is not added twice.
std::optional<NewDownloadFlow::AlreadyCell> NewDownloadFlow::hide_already_downloaded_dialog() {
  already_view_.write_shown(false);
  std::optional<AlreadyCell> cell;
  cell.swap(already_);
  return cell;
}

void NewDownloadFlow::open_existing_folder() {
  const auto cell = hide_already_downloaded_dialog();
  if (!cell)
    return;
  const fs::path &path = cell->existing.path;
  std::error_code ec;
  // symlink_status looks at the link itself, so a symbolic link is not a plain file here and its
  // folder is opened instead.
  const bool plain_file = fs::is_regular_file(fs::symlink_status(path, ec));
  if (plain_file && ports_.show_in_file_manager && ports_.show_in_file_manager(path.string()))
    return;
  // Reached as well when the file manager port is missing or returns false. A directory is opened
  // itself, anything else through its parent.
  const fs::path folder = fs::is_directory(path, ec) ? path : path.parent_path();
  if (!ports_.open_path)
    return;
  if (auto failed = ports_.open_path(folder.string()); failed && ports_.show_message)
    ports_.show_message(tr_fmt("Could not open the folder: {}", *failed));
}

// Choice 2 replaces the old download, 3 goes on with it, and any other value adds a second one.
void NewDownloadFlow::act_on_duplicate(PreparedDownload download, std::uint64_t existing, int choice) {
  if (choice == 2) {
    // One step: a list on disk holds the old download or the new one, which starts once the old one's
    // files are gone.
    const bool start_now = download.start_now;
    const std::uint64_t id = eng::replace_download(engine_, existing, std::move(download.request));
    if (start_now)
      show_progress_window(id);
    refresh_main();
    return;
  }
  if (choice == 3) {
    // If the old download has disappeared since the question was asked, choice 3 falls through and
    // the new one is added, so the link is not lost.
    if (const auto view = eng::get_download_view(*engine_, existing)) {
      if (view->status == DownloadStatus::Completed) {
        if (ports_.download_complete)
          ports_.download_complete(existing);
      } else {
        eng::resume_download(engine_, existing);
        if (ports_.progress_window)
          ports_.progress_window(existing);
      }
      refresh_main();
      return;
    }
  }
  add_download(std::move(download));
  refresh_main();
}

void NewDownloadFlow::answer_duplicate_link() {
  // Limited to 1 to 3, so remembering an answer cannot store 0, which would mean asking again.
  const int choice = std::clamp(duplicate_view_.choice(), 1, 3);
  if (duplicate_view_.remember()) {
    eng::Settings s = settings();
    s.duplicate_action = static_cast<std::uint32_t>(choice);
    if (auto saved = eng::engine_set_settings(engine_, s); !saved && ports_.show_message)
      ports_.show_message(
          tr_fmt("The settings could not be saved:\n\n{}", eng::message_chain(saved.error())));
  }
  duplicate_view_.write_shown(false);
  std::optional<DuplicateCell> cell;
  cell.swap(duplicate_);
  if (cell)
    act_on_duplicate(std::move(cell->download), cell->existing, choice);
}

// Returns an id when the download was added at once. No value means that a dialog took the request
// or that it renewed the address of an existing download.
std::optional<std::uint64_t> NewDownloadFlow::add_from_api(PendingNewDownload request) {
  // While a download waits for a new address, the next request is taken as that address, unless it
  // carries separate audio.
  if (waiting_for_address_ && blank(request.extra.audio_url)) {
    apply_refreshed_address(*waiting_for_address_, request.address, std::move(request.headers));
    return std::nullopt;
  }
  const eng::Settings s = settings();
  // A listed address opens the dialog even when the start dialog is switched off, because the user
  // has to decide about the duplicate.
  if (s.show_start_dialog || eng::find_download_by_url(*engine_, request.address)) {
    open_new_download(std::move(request));
    return std::nullopt;
  }
  PreparedDownload download;
  auto &r = download.request;
  r.url = request.address;
  r.headers = std::move(request.headers);
  r.file_name = request.suggested_name;
  r.audio_url = request.extra.audio_url;
  r.source_page = request.extra.source_page;
  r.source_key = request.extra.source_key;
  if (ask_already_downloaded(download))
    return std::nullopt;
  const std::uint64_t id = add_download(std::move(download));
  refresh_main();
  return id;
}

// Pauses the download and waits for its new address, pasted here or sent through add_from_api().
// An unknown or completed id does nothing, and a second call moves the wait to the other download.
void NewDownloadFlow::open_refresh_address_dialog(std::uint64_t id) {
  const auto view = eng::get_download_view(*engine_, id);
  if (!view || view->status == DownloadStatus::Completed)
    return;
  eng::pause_download(*engine_, id);
  waiting_for_address_ = id;
  refresh_view_.write_file_name(q(view->file_name));
  // Shows the page the download came from, else its referer, else an empty text.
  refresh_view_.write_page_address(q(view->page ? *view->page : view->headers.referer.value_or("")));
  refresh_view_.write_waiting(true);
  refresh_view_.write_address_text({});
  show_raised(refresh_view_);
  refresh_main();
}

// The id is taken by value, as callers pass the content of waiting_for_address_, which is reset
// first. The address is changed before resuming so that the download goes on with the new one.
void NewDownloadFlow::apply_refreshed_address(std::uint64_t id, const std::string &address,
                                              eng::RequestHeaders headers) {
  waiting_for_address_.reset();
  refresh_view_.write_shown(false);
  eng::refresh_download_address(*engine_, id, address, std::move(headers));
  eng::resume_download(engine_, id);
  if (ports_.progress_window)
    ports_.progress_window(id);
  refresh_main();
}

// Ends the wait without resuming; the download stays paused with its old address.
void NewDownloadFlow::end_refresh_wait() {
  waiting_for_address_.reset();
  refresh_view_.write_shown(false);
}

// Each connection names the flow as its context object, so Qt removes it when the flow is
// destroyed and no handler runs after that.
void NewDownloadFlow::wire() {
  NewDownloadDialog *d = &dialog_;
  connect(d, &NewDownloadDialog::address_edited, this,
          [this](const QString &text) { address_changed(text); });
  connect(d, &NewDownloadDialog::check, this, [this] {
    const QString text = dialog_.address();
    // Runs for an empty field too, which clears the data of the previous address even though no
    // check follows.
    address_changed(text);
    if (!text.isEmpty())
      start_address_check(text.toStdString());
  });
  connect(d, &NewDownloadDialog::pick_torrent, this, [this] {
    const std::string path = ports_.choose_torrent_file ? ports_.choose_torrent_file() : std::string();
    if (path.empty())
      return;
    // The field is written first so that it and current_url_ hold the same path when
    // start_new_download() compares them.
    dialog_.write_address(q(path));
    discard_probe_download();
    start_address_check(path);
  });
  connect(d, &NewDownloadDialog::category_selected, this, [this](int index) { choose_category(index); });
  connect(d, &NewDownloadDialog::browse, this, [this] {
    if (!ports_.choose_save_path)
      return;
    const fs::path now(dialog_.save_path().toStdString());
    std::error_code ec;
    const fs::path parent = now.parent_path();
    // The chooser gets a start folder if it exists, else an empty text. Its choice goes into the
    // field alone and not into proposed_path_, so a later check leaves the chosen name as it is.
    const std::string folder =
        !parent.empty() && fs::is_directory(parent, ec) ? parent.string() : std::string();
    const std::string chosen = ports_.choose_save_path(folder, now.filename().string());
    if (!chosen.empty())
      dialog_.write_save_path(q(chosen));
  });
  connect(d, &NewDownloadDialog::start_download, this, [this] { start_new_download(true); });
  connect(d, &NewDownloadDialog::download_later, this, [this] { start_new_download(false); });
  connect(d, &NewDownloadDialog::cancel, this, [this] { abandon_dialog(true); });
  connect(d, &NewDownloadDialog::close_requested, this, [this] { abandon_dialog(true); });
  connect(d, &NewDownloadDialog::copy_error, this, [this] {
    if (ports_.set_clipboard)
      ports_.set_clipboard(dialog_.status_text().toStdString());
  });
  connect(d, &NewDownloadDialog::open_in_browser, this, [this] { hand_back_to_browser(); });

  AlreadyDownloadedDialog *a = &already_view_;
  connect(a, &AlreadyDownloadedDialog::open_existing_file, this, [this] {
    const auto cell = hide_already_downloaded_dialog();
    if (!cell || !ports_.open_path)
      return;
    if (auto failed = ports_.open_path(cell->existing.path.string()); failed && ports_.show_message)
      ports_.show_message(tr_fmt("Could not open the file: {}", *failed));
  });
  connect(a, &AlreadyDownloadedDialog::open_existing_folder, this, [this] { open_existing_folder(); });
  // Adds straight away: after this answer the list is not searched for the same address as well.
  connect(a, &AlreadyDownloadedDialog::download_again, this, [this] {
    auto cell = hide_already_downloaded_dialog();
    if (!cell)
      return;
    add_download(std::move(cell->download));
    refresh_main();
  });
  connect(a, &AlreadyDownloadedDialog::cancelled, this, [this] { hide_already_downloaded_dialog(); });
  connect(a, &AlreadyDownloadedDialog::close_requested, this, [this] { hide_already_downloaded_dialog(); });

  DuplicateLinkDialog *dup = &duplicate_view_;
  connect(dup, &DuplicateLinkDialog::answer, this, [this] { answer_duplicate_link(); });
  // Drops the kept request, so a later answer finds no download to act on.
  connect(dup, &DuplicateLinkDialog::cancel, this, [this] {
    duplicate_.reset();
    duplicate_view_.write_shown(false);
  });
  // The close button only hides: the request stays until the next showing replaces it.
  connect(dup, &DuplicateLinkDialog::close_requested, this, [this] { duplicate_view_.write_shown(false); });

  RefreshAddressDialog *r = &refresh_view_;
  connect(r, &RefreshAddressDialog::use_address, this, [this] {
    const std::string address = trimmed(refresh_view_.address_text().toStdString());
    // Leaves the window open and the wait running when the text is unusable, so the user can paste
    // again.
    if (!is_pasted_refresh_address(address) || !waiting_for_address_)
      return;
    const std::uint64_t id = *waiting_for_address_;
    const auto view = eng::get_download_view(*engine_, id);
    // A pasted address brings no headers, so the download's present ones are kept; the empty set
    // serves if it has vanished.
    apply_refreshed_address(id, address, view ? view->headers : eng::RequestHeaders{});
  });
  connect(r, &RefreshAddressDialog::stop_waiting, this, [this] { end_refresh_wait(); });
  connect(r, &RefreshAddressDialog::close_requested, this, [this] { end_refresh_wait(); });
  connect(r, &RefreshAddressDialog::open_page, this, [this] {
    const std::string page = refresh_view_.page_address().toStdString();
    // The page address may be a stored referer or an edited text, so only web addresses go to the
    // system.
    if ((page.starts_with("http://") || page.starts_with("https://")) && ports_.open_url)
      ports_.open_url(page);
  });
}

void NewDownloadFlow::open_torrent_file() {
  const std::string path = ports_.choose_torrent_file ? ports_.choose_torrent_file() : std::string();
  if (path.empty())
    return;
  PendingNewDownload r;
  r.address = path;
  open_new_download(std::move(r));
}

// With automatic start, a listed address is ignored silently and a new one is added with the
// address alone. Otherwise the dialog opens, unless popup_open reports a popup already there.
void NewDownloadFlow::take_clipboard_link(const std::string &address) {
  if (settings().auto_start_clipboard) {
    if (eng::find_download_by_url(*engine_, address))
      return;
    eng::NewDownloadRequest request;
    request.url = address;
    eng::add_downloads(engine_, std::move(request));
    refresh_main();
    return;
  }
  if (ports_.popup_open && ports_.popup_open())
    return;
  PendingNewDownload r;
  r.address = address;
  open_new_download(std::move(r));
}

// The functions keep a plain pointer to the flow, so it has to outlive the openers or they have to
// be cleared first.
void fill_new_download_openers(NewDownloadFlow &flow, DialogOpeners &openers) {
  NewDownloadFlow *f = &flow;
  openers.torrent_file = [f] { f->open_torrent_file(); };
  openers.new_download = [f](const std::string &address, const eng::RequestHeaders &headers,
                             const AddRequest *request) {
    PendingNewDownload r;
    r.address = address;
    r.headers = headers;
    // The request may be null, as for an address without further data; name, audio and source then
    // stay unset.
    if (request) {
      r.suggested_name = request->file_name;
      r.extra = {request->audio_url, request->source_page, request->source_key};
    }
    f->open_new_download(std::move(r));
  };
  // Unlike new_download, this may add without a dialog, so the id or the missing value is passed
  // back to the caller.
  openers.api_add = [f](const AddRequest &request, const eng::RequestHeaders &headers) {
    PendingNewDownload r;
    r.address = request.url;
    r.headers = headers;
    r.suggested_name = request.file_name;
    r.extra = {request.audio_url, request.source_page, request.source_key};
    return f->add_from_api(std::move(r));
  };
  openers.refresh_address = [f](std::uint64_t id) { f->open_refresh_address_dialog(id); };
  openers.probe_download_id = [f] { return f->probe_download_id(); };
}

} // namespace yorv::app
