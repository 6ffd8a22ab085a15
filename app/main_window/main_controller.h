#pragma once
// The main window's controller: fills the view object from the engine (rows, counts, queues,
// categories, details, speed figures, status line), keeps the list selection, answers every
// callback of the window, pumps the local API's requests and runs the 250 ms housekeeping tick.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QObject>
#include <QPointer>

#include "after_done_table.h"
#include "api_request.h"
#include "dialog_openers.h"
#include "download_list_copy.h"
#include "main_window.h"
#include "manager.h"

namespace yorv::app {

// What the controller asks of the desktop; tests replace every entry.
struct MainPorts {
  // A modal box with the program's title and OK.
  std::function<void(const std::string &)> show_message;
  // A modal question with OK and Cancel (title, text); true for OK.
  std::function<bool(const std::string &, const std::string &)> ask_ok_cancel;
  // A modal question with Yes and No; true for Yes.
  std::function<bool(const std::string &)> ask_yes_no;
  // Whether a modal box of the program is on screen now.
  std::function<bool()> message_box_open;
  // Opens a file or folder with its default program (only paths that exist, http and https).
  std::function<void(const std::string &)> open_path;
  // Shows the folder in the file browser.
  std::function<void(const std::string &)> open_folder;
  // The desktop's "Open with" chooser for a file.
  std::function<void(const std::string &)> open_with;
  std::function<void(const std::string &)> play_sound;
  std::function<std::string()> clipboard_text;
  std::function<void(const std::string &)> set_clipboard;
  // Runs the virus scan of a finished file and calls back on the UI thread with true when it passed.
  std::function<void(const std::filesystem::path &, const engine::Settings &, std::function<void(bool)>)>
      scan_file;
  // Runs a closure on the UI thread after a delay in milliseconds.
  std::function<void(int, std::function<void()>)> run_later;
  // Ends the event loop; the shut-down follows in order.
  std::function<void()> quit;
  // Shows, restores and raises the main window.
  std::function<void()> raise_window;
  // The theme index and the language code for the other windows and the toolkit.
  std::function<void(int)> apply_theme;
  std::function<void(const std::string &)> apply_language;
  // A save-file chooser in a folder with a name filled in; empty when cancelled.
  std::function<std::string(const std::string &, const std::string &)> choose_save_path;
};

// Which downloads a sidebar key and a lower-cased filter text keep.
bool sidebar_keeps(const std::string &key, const engine::DownloadView &view);
bool sidebar_keeps(const std::string &key, const ListedDownload &download);
bool filter_keeps(const std::string &lower_filter, const engine::DownloadView &view);

// Sorts views by a settings sort key; equal keys keep id order; `descending` reverses the list.
void sort_views(std::vector<engine::DownloadView> &views, const std::string &key, bool descending);

class MainController : public QObject {
public:
  MainController(MainWindow &view, engine::EngineHandle engine, MainPorts ports, DialogOpeners openers,
                 QObject *parent = nullptr);
  // Waits for the save of the last sort chosen (a moment), so that the settings hold it.
  ~MainController() override;

  // Rebuilds everything the window shows from one engine snapshot.
  void refresh();
  // Asks for one refresh at the next turn of the event loop; repeated requests become one.
  void request_refresh();

  // The body of the 250 ms timer.
  void housekeeping_tick();
  // The engine's events, in order: sounds, the quota notice and files to open.
  void handle_engine_events(const std::vector<engine::EngineEvent> &events);
  // The local API's requests, in order of arrival.
  void pump_api_requests(std::vector<ApiUiRequest> requests);
  // The first settings: theme, language, columns, sort, toolbar and side bar.
  void load_settings();

  // The selection, in the order the ids were selected.
  const std::vector<std::uint64_t> &selection() const { return selection_; }
  // Ids of the rows in view order, as of the last refresh.
  const std::vector<std::uint64_t> &view_ids() const { return view_ids_; }
  // The ids a command on `id` applies to.
  std::vector<std::uint64_t> command_ids(qint64 id) const;

  void change_selection(qint64 id, bool ctrl, bool shift);

  // The openers of other windows; their owners fill them in.
  DialogOpeners &openers() { return openers_; }

  // Opens the folder that holds a download, or says why it cannot.
  void open_folder_of(const engine::DownloadView &view);

  // The close button: true when the program should end.
  bool close_requested(bool tray_exists);

  // Shows the folder that holds the download, or says why it cannot.
  void open_download_folder(const engine::DownloadView &view) { open_folder_of(view); }

private:
  void wire();
  bool selected(std::uint64_t id) const { return selected_set_.count(id) != 0; }
  void set_selection(std::vector<std::uint64_t> ids);
  void update_settings(const std::function<void(engine::Settings &)> &change);
  void list_action(qint64 row, const QString &key);
  void delete_later(qint64 row, bool with_files);
  void confirm_delete_one(std::uint64_t id, bool with_files);
  void confirm_delete_many(const std::vector<std::uint64_t> &ids, bool with_files);
  void double_click(qint64 id);
  void move_current(int step, bool ctrl, bool shift);
  void drag_select(qint64 id, int offset);
  void select_all();
  void sort_by(const QString &key);
  // The list's sort key and direction: the last one chosen here, ahead of its save, else the settings'.
  std::pair<std::string, bool> list_sort(const engine::Settings &settings) const;
  // "Redownload" after its question: from zero, a running download once it has stopped.
  void restart(const std::vector<std::uint64_t> &ids);
  // Restarts the downloads stopped for a restart whose runs have ended.
  void restart_stopped();
  void delete_category(const std::string &name);
  void set_theme(int index);
  void set_language(const std::string &code);
  void open_new_download(const std::string &address, const engine::RequestHeaders &headers,
                         const AddRequest *request);
  void handle_add(const AddRequest &add);
  std::optional<std::uint64_t> probe_id() const;
  // Puts the shown rows into the list model: in place when only rows changed, else the whole list.
  void hand_rows_to_model();

  MainWindow &view_;
  engine::EngineHandle engine_;
  MainPorts ports_;
  DialogOpeners openers_;

  std::vector<std::uint64_t> selection_;
  std::unordered_set<std::uint64_t> selected_set_;
  std::optional<std::uint64_t> anchor_;
  std::vector<std::uint64_t> view_ids_;
  bool refresh_pending_ = false;

  DownloadListCopy list_;
  // The sort last chosen in the window, saved into the settings beside it by one job at a time, which saves
  // again while a newer choice is not saved yet.
  struct SortChoice {
    std::mutex mutex;
    std::condition_variable idle;
    bool chosen = false;
    std::string key;
    bool descending = false;
    bool saving = false;  // a save job runs
    bool unsaved = false; // a choice that job has not taken yet
  };
  std::shared_ptr<SortChoice> sort_choice_ = std::make_shared<SortChoice>();
  struct ListCounts {
    std::optional<std::uint64_t> probe;
    std::size_t all = 0, unfinished = 0, finished = 0, running = 0, paused = 0, failed = 0;
    double total_speed = 0.0;
    std::uint64_t total_downloaded = 0;
    std::unordered_map<std::string, std::array<std::size_t, 3>> per_category;
    std::unordered_map<std::uint64_t, std::pair<int, bool>> per_queue;
  };
  std::optional<ListCounts> counts_;
  // What the shown ids were filtered with: side-bar key, filter, provisional download, order.
  struct ShownKey {
    std::string sidebar, filter;
    std::optional<std::uint64_t> probe;
    std::uint64_t order = 0;
    bool operator==(const ShownKey &) const = default;
  };
  ShownKey shown_key_{"", "", std::nullopt, ~std::uint64_t{0}};
  // The shown downloads in view order; valid while the list has not changed since they were picked.
  std::vector<DownloadListCopy::Item *> shown_items_;
  std::unordered_map<std::uint64_t, std::size_t> shown_at_; // row of each shown id in the model
  bool shown_at_valid_ = false;
  std::unordered_set<std::uint64_t> marked_; // ids the model shows as selected
  bool rows_reordered_ = true;               // the shown ids changed since the model was given rows
  bool rows_rebuilt_ = true;                 // every row must be given again (their texts changed)
  bool selection_changed_ = true;

  std::deque<double> speed_samples_;
  double speed_peak_ = 0.0;
  double speed_sum_ = 0.0;
  std::uint64_t speed_count_ = 0;

  // Downloads stopped to be restarted, with the status they were stopped in.
  std::unordered_map<std::uint64_t, engine::DownloadStatus> restart_when_stopped_;

  std::string last_add_;
  std::optional<std::chrono::steady_clock::time_point> last_add_at_;
};

} // namespace yorv::app
