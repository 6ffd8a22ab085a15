/*
 * Builds Error values by putting the caller's path and cause into a fixed sentence. The file
 * errors carry kind Io and the header timeout carries Network, while the others leave the kind to
 * Error's default. Nothing is thrown, logged or looked up here.
 */
#include "engine_errors.h"

#include <fmt/format.h>

namespace yorv::engine {

Error response_header_timeout_error() {
  return Error("timed out waiting for response headers", ErrorKind::Network);
}
Error worker_crashed_error(const std::string &what) {
  // No kind is passed, so code that branches on the kind sees Error's default for a crash.
  return Error(fmt::format("worker crashed: {}", what));
}
Error torrent_file_read_error(const std::filesystem::path &path, const std::string &fs_error) {
  return Error(fmt::format("Cannot read torrent file '{}': {}", path.string(), fs_error), ErrorKind::Io);
}
Error torrent_session_error(const std::string &session_error) {
  return Error(fmt::format("Could not start the torrent session: {}", session_error));
}
Error checksum_open_error(const std::filesystem::path &path, const std::string &fs_error) {
  return Error(fmt::format("could not open {} to verify its checksum: {}", path.string(), fs_error),
               ErrorKind::Io);
}
Error checksum_read_error(const std::filesystem::path &path, const std::string &fs_error) {
  return Error(fmt::format("could not read {} to verify its checksum: {}", path.string(), fs_error),
               ErrorKind::Io);
}
Error store_read_error(const std::filesystem::path &path, const std::string &fs_error) {
  return Error(fmt::format("could not read {}: {}", path.string(), fs_error), ErrorKind::Io);
}
// The path is the one the damaged file was to be kept as, since the text says "as".
Error preserve_damaged_primary_error(const std::filesystem::path &path, const std::string &fs_error) {
  return Error(fmt::format("could not preserve the damaged primary as {}: {}", path.string(), fs_error),
               ErrorKind::Io);
}

} // namespace yorv::engine
