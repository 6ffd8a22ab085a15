#pragma once
// Locating the external tools: the media converter "ffmpeg" and the video downloader "yt-dlp". A copy in one
// of the tool folders wins; otherwise the system's own copy found on PATH.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace yorv::engine {

// The tool folders, absolute: "tools" in the data folder.
std::vector<std::filesystem::path> tool_dirs(const std::filesystem::path &data_folder);

// The first tool folder holding the tool, else the copy on PATH; the path to start it with.
std::optional<std::filesystem::path> find_tool_exe(std::string_view name,
                                                   const std::vector<std::filesystem::path> &dirs);

} // namespace yorv::engine
