#pragma once
// The controller of the batch download dialog. It works on the view object, the engine and the main
// window through ports, so it is tested without a window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "add_ops.h"
#include "batch_dialog_view.h"
#include "batch_links.h"
#include "manager.h"

namespace yorv::app {

// What the batch dialog needs of the program.
struct BatchPorts {
  // The queue selected in the main window's side bar, when the main window can tell.
  std::function<std::optional<std::uint64_t>()> selected_queue_id;
  std::function<std::string()> clipboard_text;
  // The folder picker starting at a folder; empty when cancelled.
  std::function<std::string(const std::string &)> choose_folder;
  // The main window's side-bar selection.
  std::function<void(const std::string &)> write_sidebar_key;
  std::function<void()> request_refresh;
};

// The requests of a batch: one per address into the queue, the folder when given, the login when given;
// started only when the queue starts now.
std::vector<engine::NewDownloadRequest>
batch_requests(const std::vector<std::string> &addresses, std::uint64_t queue, const std::string &folder,
               const std::optional<std::pair<std::string, std::string>> &login, bool start);

class BatchController {
public:
  BatchController(BatchDownloadDialog &view, engine::EngineHandle engine, BatchPorts ports);
  // Fills the dialog with the links of `text` and shows it on the list tab.
  void open(const std::string &text);
  // The pattern tab's fields.
  BatchPattern pattern() const;
  void preview();
  // Adds the addresses on a worker; the dialog hides at once and the queue shows when they are in.
  void add();
  void paste();
  void choose_folder();
  // The error line and the preview, again in the language now in use.
  void retranslate();

private:
  // The error line from the text's maker (none: no error), kept so that a change of language writes it again.
  void show_error(std::function<std::string()> text);

  BatchDownloadDialog &view_;
  engine::EngineHandle engine_;
  BatchPorts ports_;
  std::function<std::string()> error_;
};

} // namespace yorv::app
