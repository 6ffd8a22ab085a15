#pragma once
// The virus scan of finished files: the scanner's command and its run.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace yorv::engine {

// The scanner's argument list for a finished file, or none when there is nothing to start. `program` and
// `args` are the user's settings: the program trimmed and stripped of enclosing quotation marks (a bare name
// is looked up on PATH); `args` split into words like a shell would (quotes group, no expansion), each
// "[File]" inside a word replaced by the path, or the path appended as the last argument when `args` holds
// no "[File]". With no program set, clamscan from PATH is used with the path alone.
std::optional<std::vector<std::string>> virus_scan_command(const std::filesystem::path &file,
                                                           std::string_view program, std::string_view args);

// Starts the scanner on the file and returns at once; nothing is reported.
void virus_scan_file(const std::filesystem::path &file, std::string_view program, std::string_view args);

enum class ScanResult { NotStarted, Clean, Failed };

// Runs the scanner and waits for it: Clean on exit status 0, Failed on any other end (a finding, an error,
// a signal or the timeout), NotStarted when there is no scanner or it can't be started.
ScanResult virus_scan_file_and_wait(const std::filesystem::path &file, std::string_view program,
                                    std::string_view args, std::chrono::milliseconds timeout);

} // namespace yorv::engine
