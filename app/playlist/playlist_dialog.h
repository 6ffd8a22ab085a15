#pragma once
// The controller of the playlist dialog and the rules of its rows and names. It works on the view object,
// the engine and the main window through ports, so it is tested without a window.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "add_ops.h"
#include "manager.h"
#include "playlist_dialog_view.h"
#include "video_page.h"

namespace yorv::app {

// "m:ss" below an hour, "h:mm:ss" from an hour on, empty for 0 (not given).
std::string playlist_length_text(std::uint64_t seconds);

// The quality that the engine picks and the file's extension, by the Quality box's index (clamped).
struct PlaylistQuality {
  std::string pick, extension;
};
PlaylistQuality playlist_quality(int index);

// The new queue's name: the title trimmed and cut to 60 characters, "Playlist" when empty.
std::string playlist_queue_name(const std::string &title);
// Digits of the number in front of a file name: those of the checked count, at least two.
int playlist_number_width(std::size_t checked);
// A video's file name: cleaned, never leaving the folder, at most the longest name with the extension kept.
std::string playlist_file_name(const std::string &title, const std::string &number, bool numbered, int width,
                               const std::string &extension);
// The folder proposed for a playlist: the playlist's cleaned title inside `base`.
std::filesystem::path playlist_folder(const std::filesystem::path &base, const std::string &title);

// What the playlist dialog needs of the program.
struct PlaylistPorts {
  // Lists a playlist; called on a worker thread.
  std::function<engine::Result<engine::PlaylistListing>(const std::string &)> list;
  std::function<std::string()> clipboard_text;
  // The folder picker; empty when cancelled.
  std::function<std::string()> choose_folder;
  std::function<void(const std::string &)> write_sidebar_key;
  std::function<void()> request_refresh;
};

class PlaylistController {
public:
  PlaylistController(PlaylistDialog &view, engine::EngineHandle engine, PlaylistPorts ports);
  // Shows the dialog; a hidden one first takes a playlist address from the clipboard.
  void open();
  // Starts a listing of the address; an answer of an older listing is dropped.
  void fetch();
  void set_all_checked(bool checked);
  void toggle(int row);
  void add_checked();
  void choose_folder();
  // The language changed: the count, status and error lines are written again in it.
  void retranslate();

private:
  void show_result(std::uint64_t listing, engine::Result<engine::PlaylistListing> result,
                   const std::filesystem::path &base);
  void update_checked_text();
  // The status and error lines, kept as how to write them, so that a language change writes them again.
  void show_status(std::function<std::string()> text);
  void show_error(std::function<std::string()> text);

  PlaylistDialog &view_;
  engine::EngineHandle engine_;
  PlaylistPorts ports_;
  std::uint64_t listing_ = 0;
  std::function<std::string()> status_, error_;
};

} // namespace yorv::app
