#pragma once
// Joining separate video and audio files into one with the media converter, both streams copied without
// re-encoding. Blocking: callers run it on the pool for blocking work.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace yorv::engine {

// "mp4" for mp4, m4a, m4v and mov; "webm" for webm; "matroska" for anything else.
std::string container_for_name(std::string_view file_name);

struct JoinOptions {
  std::optional<std::filesystem::path> ffmpeg; // none: the converter is missing
  std::chrono::milliseconds limit{std::chrono::minutes(30)};
  const std::atomic<bool> *cancel = nullptr; // when it turns true the converter is stopped
};

// The converter's argument list (without the program).
std::vector<std::string> join_arguments(const std::filesystem::path &video,
                                        const std::filesystem::path &audio,
                                        const std::filesystem::path &output, std::string_view target_name);

Status mux_with_ffmpeg(const std::filesystem::path &video, const std::filesystem::path &audio,
                       const std::filesystem::path &output, std::string_view target_name,
                       const JoinOptions &options);

} // namespace yorv::engine
