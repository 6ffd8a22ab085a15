#pragma once
// The external tools: the media converter "ffmpeg" and the video downloader "yt-dlp". Where they live (the
// tool folders), how an installed copy is found, where a new copy goes, how a new file takes the place of
// an installed one, and the freshness markers of the maintenance pass.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "error.h"

namespace yorv::engine {

inline constexpr std::string_view ytdlp_tool_name = "yt-dlp";
inline constexpr std::string_view ffmpeg_tool_name = "ffmpeg";

// The tool folders, absolute: "tools" in the data folder.
std::vector<std::filesystem::path> tool_dirs(const std::filesystem::path &data_folder);

// The first tool folder holding the tool, else the copy on PATH; the path to start it with.
std::optional<std::filesystem::path> find_tool_exe(std::string_view name,
                                                   const std::vector<std::filesystem::path> &dirs);

// The path of the tool in the first folder where anything of that name exists; the tool folders only.
std::optional<std::filesystem::path> find_in_tool_dirs(std::string_view name,
                                                       const std::vector<std::filesystem::path> &dirs);

// True when a file can be written in the folder (".oxel-write-test", removed again at once).
bool dir_is_writable(const std::filesystem::path &dir);

// The folder to install the tool into: the folder of the installed copy when it is writable, else the
// first tool folder that can be created and written; created when need be.
std::optional<std::filesystem::path> tools_install_dir(std::string_view name,
                                                       const std::vector<std::filesystem::path> &dirs);

// Puts `from` in the place of `target` in one rename, which works while the old copy runs; when the rename
// is refused the old copy is first moved aside to its ".old" name. The folder is flushed afterwards.
Status replace_file(const std::filesystem::path &from, const std::filesystem::path &target);

// The first file of that name under the folder, subfolders searched before later entries (links to
// folders are not followed); ASCII letters compared without case.
std::optional<std::filesystem::path> find_file_recursive(const std::filesystem::path &dir,
                                                         std::string_view name);

// A marker is fresh when its last change is not in the future and at most 20 hours old.
inline constexpr std::chrono::seconds marker_fresh_for{72000};
bool marker_fresh(const std::filesystem::path &marker, std::chrono::system_clock::time_point now);
// Writes "ok" to the marker; a failure is ignored.
void write_marker(const std::filesystem::path &marker);

} // namespace yorv::engine
