#pragma once
// The controller of the scheduler window and the texts of its rows. It works on the view object, the engine
// and the main window through ports, so it is tested without a window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "manager.h"
#include "scheduler_window_view.h"
#include "settings.h"

namespace yorv::app {

// A file row's size: empty while unknown, "1023 B", "1.50 KB" ... "TB".
std::string queue_file_size_text(std::optional<std::uint64_t> total);
// A file row's status word, translated; a running or paused download of known size shows its percentage
// with one decimal and two blanks, a running one also "▶".
std::string queue_file_status_text(const engine::DownloadView &view);
// "Queue {n}" with n from the number of queues, raised while a queue of that name exists.
std::string new_queue_name(const std::vector<engine::QueueDef> &queues);

// What the scheduler window needs of the program.
struct SchedulerPorts {
  std::function<bool(const std::string &)> ask_yes_no;
  std::function<void(const std::string &)> show_message;
  // The folder picker opened at a folder; empty when cancelled.
  std::function<std::string(const std::string &)> choose_folder;
  // The queue of the main window's side bar (1 when there is none).
  std::function<std::uint64_t()> sidebar_queue;
  std::function<std::string()> sidebar_key;
  std::function<void(const std::string &)> write_sidebar_key;
  std::function<void()> request_refresh;
  // Today's local date as "YYYY-MM-DD"; the system's when empty.
  std::function<std::string()> today;
};

class SchedulerController {
public:
  SchedulerController(SchedulerWindow &view, engine::EngineHandle engine, SchedulerPorts ports);

  // Shows the window on a queue (the side bar's when none is given; the main queue when it is unknown).
  void open(std::optional<std::uint64_t> queue);
  // The periodic reload while the window is shown: list rows, file rows and `queue_active`, never the
  // editor's fields.
  void reload();
  // Fills the editor with a queue (queue 1 when it is unknown).
  void show_queue(std::uint64_t queue);
  // A row of the list chosen; past the end nothing happens.
  void choose(int row);
  // Checks and stores the editor; false with the reason in `message` when nothing was stored.
  bool apply();
  void new_queue();
  void delete_queue(std::uint64_t queue);
  void move_file(int step);
  void remove_file();
  void start_now();
  void stop();
  void choose_folder();
  // The texts this controller wrote (the message line, the file rows' states), again in the language now
  // in use.
  void retranslate();

  std::optional<std::uint64_t> shown_queue() const { return shown_; }
  const std::vector<std::uint64_t> &file_ids() const { return file_ids_; }
  const std::vector<std::uint64_t> &queue_ids() const { return queue_ids_; }

private:
  // Brings the copy of the downloads up to date with the engine's changes.
  void sync_views();
  std::vector<ui::QueueListRow> build_queue_list(const engine::Settings &settings);
  void show_queue_list();
  void build_queue_rows();
  void refresh_main();
  // The message line from its English text (empty: none), in the language now in use.
  void show_message(std::string english);

  SchedulerWindow &view_;
  engine::EngineHandle engine_;
  SchedulerPorts ports_;
  std::optional<std::uint64_t> shown_;
  std::vector<std::uint64_t> queue_ids_;
  std::vector<std::uint64_t> file_ids_;
  // The downloads as of the last look, and what changed since the file rows were last built.
  std::unordered_map<std::uint64_t, engine::DownloadView> views_;
  std::uint64_t revision_ = 0;
  std::unordered_set<std::uint64_t> touched_;
  bool rows_stale_ = true;
  // The language the file rows' texts are in: a switch rebuilds them.
  bool rows_arabic_ = false;
  // A download came, went or changed queue or place since the order was last worked out.
  bool order_stale_ = true;
  // The selected file's download: a row that moves keeps it, one that goes clears it.
  std::optional<std::uint64_t> selected_id_;
  // The message line's English text; empty when none is shown.
  std::string message_;
};

} // namespace yorv::app
