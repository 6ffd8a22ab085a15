/*
 * Declares builders that return an Error by value, so callers share one wording per failure and
 * decide themselves how to pass it on.
 */
#pragma once
// Error values with fixed message texts.

#include <filesystem>
#include <string>

#include "error.h"

namespace yorv::engine {

Error response_header_timeout_error();
Error worker_crashed_error(const std::string &what);
// The fs_error text ends up in the message unchanged, after the path.
Error torrent_file_read_error(const std::filesystem::path &path, const std::string &fs_error);
Error torrent_session_error(const std::string &session_error);
Error checksum_open_error(const std::filesystem::path &path, const std::string &fs_error);
Error checksum_read_error(const std::filesystem::path &path, const std::string &fs_error);
Error store_read_error(const std::filesystem::path &path, const std::string &fs_error);
Error preserve_damaged_primary_error(const std::filesystem::path &path, const std::string &fs_error);

} // namespace yorv::engine
