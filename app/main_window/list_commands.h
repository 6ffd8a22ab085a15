#pragma once
// The main window's commands that move the whole download list out to a file and back in.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "manager.h"

namespace yorv::app {

enum class ListFormat { Block, Plain };

// "ef2" chooses the block list format; anything else the plain address list.
ListFormat list_format_from(std::string_view format);

struct ListDialogInfo {
  std::string filter_name;
  std::string extension;
  std::string default_name;
};
ListDialogInfo list_dialog_info(ListFormat format);

// The text of the exported list, every download in id order.
std::string export_list_content(engine::Engine &engine, ListFormat format);

// Writes the list to `path`; the message to show on failure, none on success.
std::optional<std::string> export_list_to_file(engine::Engine &engine, ListFormat format,
                                               const std::filesystem::path &path);

// Adds the addresses of a list file that are not in the list yet, paused. `entries_read` is false
// when the file could not be read or held no address (the list is then not refreshed).
struct ImportOutcome {
  std::string message;
  bool entries_read = false;
  std::size_t added = 0;
};
// `progress` (done, total) is called now and then during a long import, on the calling thread.
ImportOutcome import_list_from_file(const engine::EngineHandle &engine, const std::filesystem::path &path,
                                    const std::function<void(std::size_t, std::size_t)> &progress = {});
// The text that tells how far an import is.
std::string import_progress_text(std::size_t done, std::size_t total);

// The file work of the two commands on a worker thread; `show` and `refresh` then run on the UI
// thread (`show` for an export only on failure). An import that lasts gets `progress` texts on the UI
// thread meanwhile (for the tray's tooltip or a status line).
void start_export_job(const engine::EngineHandle &engine, ListFormat format, std::filesystem::path path,
                      std::function<void(const std::string &)> show);
void start_import_job(const engine::EngineHandle &engine, std::filesystem::path path,
                      std::function<void()> refresh, std::function<void(const std::string &)> show,
                      std::function<void(const std::string &)> progress = {});

// The commands with their file dialogs; `show` gets a message, `refresh` runs after an import.
void export_download_list(const engine::EngineHandle &engine, std::string_view format,
                          const std::function<void(const std::string &)> &show);
void import_download_list(const engine::EngineHandle &engine, std::string_view format,
                          const std::function<void()> &refresh,
                          const std::function<void(const std::string &)> &show,
                          const std::function<void(const std::string &)> &progress = {});

} // namespace yorv::app
