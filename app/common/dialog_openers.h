#pragma once
// The openers' record: how one window opens another. The program fills it once every window is made;
// windows call its entries and never include each other. An empty entry does nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "api_request.h"
#include "manager.h"

namespace yorv::app {

// Openers of the windows that other parts of the program own. An empty entry does nothing.
struct DialogOpeners {
  // The new-download flow with an address (may be empty) and its request data.
  std::function<void(const std::string &, const engine::RequestHeaders &, const AddRequest *)> new_download;
  // An add request of the local API, de-duplicated and with its request data built; the download it added
  // straight to the list, if it did.
  std::function<std::optional<std::uint64_t>(const AddRequest &, const engine::RequestHeaders &)> api_add;
  std::function<void()> torrent_file;
  std::function<void(const std::string &)> batch;
  std::function<void()> site_grabber;
  // The links of a browser page, for the site grabber to show.
  std::function<void(const LinksRequest &)> site_grabber_links;
  std::function<void()> playlist;
  std::function<void()> find;
  std::function<void()> find_next;
  // The scheduler, on a queue when one is given.
  std::function<void(std::optional<std::uint64_t>)> scheduler;
  std::function<void(int)> options;
  // The category dialog: a new category for an empty name.
  std::function<void(const std::string &)> category;
  std::function<void()> columns;
  std::function<void()> browser_extension;
  std::function<void()> tip_of_the_day;
  std::function<void()> about;
  std::function<void()> check_for_updates;
  std::function<void()> check_video_tool_updates;
  std::function<void(std::uint64_t)> download_complete;
  std::function<void(std::uint64_t)> progress_window;
  // A download just added, started or restarted: its window as `progress_mode` says.
  std::function<void(std::uint64_t)> show_progress_window;
  std::function<void(std::uint64_t)> file_properties;
  std::function<void(std::uint64_t)> refresh_address;
  // The after-completion countdown for a power action; false when it could not be shown.
  std::function<bool(std::uint8_t)> countdown;
  // The provisional download of the new-download dialog, when there is one.
  std::function<std::optional<std::uint64_t>()> probe_download_id;
  // A queue created from the side bar: the scheduler opens it.
  std::function<void()> queue_new;
  std::function<void(std::uint64_t)> queue_delete;
  // The housekeeping tick's reload of the scheduler window while it is shown.
  std::function<void()> scheduler_reload;
  // The housekeeping tick's reload of the File Properties dialog's facts while it is shown.
  std::function<void()> file_properties_reload;
};

} // namespace yorv::app
