#pragma once
// The new-download flow on the UI thread: an address from any source fills and shows the new-download
// dialog (later ones wait in a queue), the address check runs on the engine's runtime and its answer is
// applied only while its check number is still the current one, and "Start Download" or "Download Later"
// takes over the provisional download or adds a new one after the already-downloaded and duplicate-link
// questions. Also the refresh-address wait. Works on the view objects only, so it is tested without windows.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "add_ops.h"
#include "dialog_openers.h"
#include "keep_on_top.h"
#include "manager.h"
#include "new_download_views.h"

namespace yorv::app {

// A waiting request opens this long after the dialog was hidden.
inline constexpr int next_request_delay_ms = 300;

// What a request carries besides its address and request data.
struct RequestExtra {
  std::optional<std::string> audio_url;
  std::optional<std::string> source_page;
  std::optional<std::string> source_key;
};

// One request for the dialog: its address, request data, the caller's suggested file name and extra part.
struct PendingNewDownload {
  std::string address;
  engine::RequestHeaders headers;
  std::optional<std::string> suggested_name;
  RequestExtra extra;
};

// A download about to be added, with whether it starts now (and opens its progress window).
struct PreparedDownload {
  engine::NewDownloadRequest request;
  bool start_now = true;
};

// What the flow asks of the desktop; tests replace every entry. An empty entry does nothing.
struct NewDownloadPorts {
  // Runs a closure on the UI thread after a delay in milliseconds.
  std::function<void(int, std::function<void()>)> run_later;
  // Runs a closure on the UI thread; callable from any thread.
  std::function<void(std::function<void()>)> post_to_ui;
  std::function<void(const std::string &)> show_message;
  std::function<void(const std::string &)> set_clipboard;
  // The default browser with an http or https address.
  std::function<void(const std::string &)> open_url;
  // A file or folder with its default program; the error text on failure.
  std::function<std::optional<std::string>(const std::string &)> open_path;
  // The file manager with the file selected; false when none answered.
  std::function<bool(const std::string &)> show_in_file_manager;
  // Choosers; empty when cancelled.
  std::function<std::string()> choose_torrent_file;
  std::function<std::string(const std::string &folder, const std::string &name)> choose_save_path;
  // Whether a drop-down, a menu or a modal box is open in the program.
  std::function<bool()> popup_open;
  // Other windows.
  std::function<void(std::uint64_t)> progress_window;
  std::function<void(std::uint64_t)> download_complete;
  std::function<void()> refresh_main;
};

// Is the text a magnet link or does its part before the first "?" end in ".torrent" (ASCII case ignored).
bool is_torrent_address(std::string_view text);
// An http or https address that parses, a magnet link, a "file://" .torrent address, a text ending in
// ".torrent", or the path of an existing file with the extension "torrent".
bool is_acceptable_item(std::string_view text);
// The size line of a checked address: "1023 B", "1.50 KB" ..., or "Unknown size"; "+ audio" on a second line.
std::string check_size_text(std::optional<std::uint64_t> size, bool separate_audio);
// The English state word of a download for the duplicate-link question.
std::string duplicate_status_word(engine::DownloadStatus status);
// A pasted refresh address: an http or https address (lower-case scheme) with a host.
bool is_pasted_refresh_address(std::string_view trimmed);

class NewDownloadFlow : public QObject {
public:
  NewDownloadFlow(engine::EngineHandle engine, NewDownloadDialog &dialog, AlreadyDownloadedDialog &already,
                  DuplicateLinkDialog &duplicate, RefreshAddressDialog &refresh, NewDownloadPorts ports,
                  QObject *parent = nullptr);
  ~NewDownloadFlow() override;

  // The entry of every source of addresses; `address` may be empty.
  void open_new_download(PendingNewDownload request);
  // An add request of the local API, de-duplicated, with its request data built: taken as the new address
  // of a download waiting for one, shown in the dialog when the settings ask for it or the address is
  // already a download, else added at once after the already-downloaded question. The download added
  // straight to the list, if it was.
  std::optional<std::uint64_t> add_from_api(PendingNewDownload request);
  // "Add torrent file…": the chooser, then the dialog with the chosen path; a cancelled chooser does nothing.
  void open_torrent_file();
  // A download link copied to the clipboard: added at once when the settings say so (unless it is a
  // download already), else offered in the dialog; dropped while a drop-down, menu or modal box is open.
  void take_clipboard_link(const std::string &address);
  // "Refresh download address" of a download: holds it and waits for a new address.
  void open_refresh_address_dialog(std::uint64_t id);
  // The texts the flow wrote into the dialog (the status and notice lines, the size, the categories),
  // again in the language now in use.
  void retranslate();

  std::optional<std::uint64_t> probe_download_id() const;
  // Removes the provisional download, when there is one.
  void discard_probe_download();

  // For tests and the list: the state of the flow.
  std::uint64_t check_number() const;
  std::size_t waiting_requests() const;
  std::optional<std::uint64_t> waiting_for_address() const { return waiting_for_address_; }
  bool already_downloaded_pending() const { return already_.has_value(); }
  bool duplicate_pending() const { return duplicate_.has_value(); }
  std::string current_address() const;

private:
  struct AlreadyCell {
    PreparedDownload download;
    engine::ExistingFile existing;
  };
  struct DuplicateCell {
    PreparedDownload download;
    std::uint64_t existing = 0;
  };

  void wire();
  engine::Settings settings() const { return engine::engine_settings(*engine_); }
  template <class View> void show_raised(View &view);
  std::string apply_proposed_name(const engine::Settings &s, const std::string &name,
                                  const std::string &address);
  void address_changed(const QString &text);
  void start_address_check(const std::string &address);
  void apply_check_result(std::uint64_t number, const std::string &address,
                          const engine::Result<engine::ProbeInfo> &result);
  void start_new_download(bool start_now);
  // The provisional download after its new place and the other choices were applied: the failure said,
  // then the finished download offered, or the download started or paused in its queue.
  void continue_taken_over(std::uint64_t id, bool start_now, std::optional<std::uint64_t> queue,
                           const engine::Status &applied);
  void show_next_queued_request();
  void abandon_dialog(bool hide);
  void hand_back_to_browser();
  void choose_category(int index);
  // The category drop-down's entries, in the language now in use.
  void write_categories();
  // The status, notice and size lines from their texts' makers (none: empty), kept so that a change of
  // language writes them again.
  void show_status(std::function<std::string()> text);
  void show_notice(std::function<std::string()> text);
  void show_size(std::function<std::string()> text);
  void set_connections_for(bool torrent);
  void create_provisional_download(const PendingNewDownload &request, const std::string &save_path);
  // Whether a download other than the dialog's own provisional one has this address.
  bool listed_elsewhere(const std::string &address) const;

  bool ask_already_downloaded(PreparedDownload &download);
  std::optional<AlreadyCell> hide_already_downloaded_dialog();
  void open_existing_folder();
  void act_on_duplicate(PreparedDownload download, std::uint64_t existing, int choice);
  void answer_duplicate_link();
  std::uint64_t add_download(PreparedDownload download);
  void show_progress_window(std::uint64_t id);
  void refresh_main();

  void apply_refreshed_address(std::uint64_t id, const std::string &address, engine::RequestHeaders headers);
  void end_refresh_wait();

  engine::EngineHandle engine_;
  NewDownloadDialog &dialog_;
  AlreadyDownloadedDialog &already_view_;
  DuplicateLinkDialog &duplicate_view_;
  RefreshAddressDialog &refresh_view_;
  NewDownloadPorts ports_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  // The state shared with the address check's answer.
  mutable std::mutex mutex_;
  std::optional<std::uint64_t> probe_download_;
  std::optional<engine::ProbeInfo> probe_result_;
  engine::RequestHeaders headers_;
  std::string current_url_;
  std::string checked_url_;
  std::string proposed_path_;
  std::vector<std::string> category_names_;
  std::deque<PendingNewDownload> waiting_;
  RequestExtra request_extra_;
  std::optional<std::string> suggested_name_;
  std::uint64_t generation_ = 0;

  std::optional<AlreadyCell> already_;
  std::optional<DuplicateCell> duplicate_;
  std::optional<std::uint64_t> waiting_for_address_;
  // What the dialog's written texts show (UI thread only).
  std::string category_;
  std::function<std::string()> status_, notice_, size_;
};

// Points the main window's openers of the new-download flow at `flow`: the dialog, the torrent file
// chooser, the local API's add requests, the refresh-address wait and the provisional download's id.
void fill_new_download_openers(NewDownloadFlow &flow, DialogOpeners &openers);

} // namespace yorv::app
