#pragma once

// Shared by the program tests: the settings of a program that saves into one folder and opens no window by
// itself, its environment, and what the tests read of the files it saved.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "sha256.h"

namespace yorv::app::test {

// Settings that save into `saved` without category folders, take the local API on `api_port`, and open no
// dialog, progress window or tip by themselves; `more` ("\"key\": value, ...") is added.
inline std::string quiet_settings(const std::filesystem::path &saved, int api_port,
                                  const std::string &more = {}) {
  return "{\"download_dir\": \"" + saved.string() +
         "\", \"category_folders\": false, \"browser_port\": " + std::to_string(api_port) +
         ", \"show_start_dialog\": false, \"show_progress_window\": false, \"progress_mode\": 2, "
         "\"show_complete_dialog\": false, \"autostart_set\": true, \"extension_prompted\": true, "
         "\"show_tips\": false, \"clipboard_monitor\": false" +
         (more.empty() ? std::string() : ", " + more) + "}";
}

// The environment of the program on the X display `display`, with its home and XDG folders under `root`
// (home, config, data, cache, runtime) and Qt on that display at a scale of 1.
inline std::vector<std::string> program_env(const std::filesystem::path &root, const std::string &display) {
  return {"HOME=" + (root / "home").string(),
          "XDG_CONFIG_HOME=" + (root / "config").string(),
          "XDG_DATA_HOME=" + (root / "data").string(),
          "XDG_CACHE_HOME=" + (root / "cache").string(),
          "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
          "DISPLAY=" + display,
          "QT_QPA_PLATFORM=xcb",
          "QT_SCALE_FACTOR=1"};
}

// The SHA-256 of a file, or "unreadable".
inline std::string file_digest(const std::filesystem::path &p) {
  return yorv::engine::sha256_file(p).value_or("unreadable");
}

// The regular files under `folder` (any depth) whose names `wanted(name)` takes.
template <class Wanted>
std::vector<std::filesystem::path> files_where(const std::filesystem::path &folder, Wanted wanted) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file() && wanted(it->path().filename().string()))
      found.push_back(it->path());
  return found;
}

// The bytes on disk (allocated blocks) of `files`: a sparse file counts only what was written into it.
inline std::uint64_t allocated_bytes(const std::vector<std::filesystem::path> &files) {
  std::uint64_t sum = 0;
  for (const auto &p : files) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0)
      sum += static_cast<std::uint64_t>(st.st_blocks) * 512;
  }
  return sum;
}

// The regular files under `folder` (any depth) whose names match `name`.
inline std::vector<std::filesystem::path> files_named(const std::filesystem::path &folder,
                                                      const std::regex &name) {
  return files_where(folder, [&](const std::string &n) { return std::regex_match(n, name); });
}

// The regular files named `name` under `folder`, at any depth.
inline std::vector<std::filesystem::path> files_named(const std::filesystem::path &folder,
                                                      const std::string &name) {
  return files_where(folder, [&](const std::string &n) { return n == name; });
}

} // namespace yorv::app::test
