/*
 * Joins one video and one audio file by running ffmpeg as a child process and waiting for it. The
 * target's name picks the container, the container shapes the argument list, and the process
 * result becomes a status. Once ffmpeg has been asked to run, every failure removes the output
 * file, so no half-written result stays behind.
 */
#include "media_join.h"

#include <fmt/format.h>

#include "process.h"
#include "text_util.h"
#include "utf8_text.h"

namespace fs = std::filesystem;

namespace yorv::engine {

std::string container_for_name(std::string_view file_name) {
  // Leading dots are not taken as the start of an extension: ".mp4" has none and gives "matroska",
  // while ".clip.MP4" gives "mp4".
  std::string_view name = file_name;
  while (!name.empty() && name.front() == '.')
    name.remove_prefix(1);
  size_t dot = name.rfind('.');
  std::string ext = dot == std::string_view::npos ? std::string() : ascii_lower(name.substr(dot + 1));
  if (ext == "mp4" || ext == "m4a" || ext == "m4v" || ext == "mov")
    return "mp4";
  if (ext == "webm")
    return "webm";
  return "matroska";
}

std::vector<std::string> join_arguments(const fs::path &video, const fs::path &audio, const fs::path &output,
                                        std::string_view target_name) {
  const std::string container = container_for_name(target_name);
  // "-y" overwrites an existing output without asking. The maps take the first video stream of the
  // first input and the first audio stream of the second, so the order of the two inputs must not
  // change.
  std::vector<std::string> a = {"-hide_banner", "-loglevel", "error",        "-y",   "-i",
                                video.string(), "-i",        audio.string(), "-map", "0:v:0",
                                "-map",         "1:a:0",     "-c",           "copy"};
  if (container == "mp4")
    a.insert(a.end(), {"-movflags", "+faststart"});
  // The container is named outright, because the output path may carry another extension than the
  // target name it is chosen from.
  a.insert(a.end(), {"-f", container, output.string()});
  return a;
}

Status mux_with_ffmpeg(const fs::path &video, const fs::path &audio, const fs::path &output,
                       std::string_view target_name, const JoinOptions &options) {
  if (!options.ffmpeg)
    return fail(
        "ffmpeg is missing. Yorv Download gets it by itself in a few minutes (internet needed) - then "
        "press Resume to join video and audio");
  ProcessSpec spec;
  spec.argv.push_back(options.ffmpeg->string());
  for (auto &arg : join_arguments(video, audio, output, target_name))
    spec.argv.push_back(std::move(arg));
  spec.capture_output = true;
  spec.timeout = options.limit;
  spec.cancel = options.cancel;
  Result<ProcessResult> run = run_process(spec);
  if (!run) {
    // The error code is ignored: ffmpeg may not have created the file yet.
    std::error_code ec;
    fs::remove(output, ec);
    if (run.error().cancelled())
      return tl::unexpected(run.error());
    return tl::unexpected(run.error().wrap("could not start ffmpeg"));
  }
  if (run->timed_out) {
    std::error_code ec;
    fs::remove(output, ec);
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(options.limit).count();
    return fail(
        fmt::format("ffmpeg did not finish within {} minutes; the partial file was removed", minutes));
  }
  if (run->succeeded())
    return {};
  // Looks for the last line that is not blank, going backwards. With "a\nbad\r\n" the first round
  // sees the empty text after the final break, the second finds "bad" and drops its carriage
  // return.
  const std::string err = utf8_lossy(run->err);
  std::string line = "unknown error";
  size_t end = err.size();
  while (end > 0) {
    size_t start = err.rfind('\n', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    std::string_view l(err.data() + start, end - start);
    if (!l.empty() && l.back() == '\r')
      l.remove_suffix(1);
    if (!trim_unicode_space(l).empty()) {
      line = std::string(l);
      break;
    }
    end = start == 0 ? 0 : start - 1;
  }
  std::error_code ec;
  fs::remove(output, ec);
  return fail("ffmpeg could not merge video and audio: " + line);
}

} // namespace yorv::engine
