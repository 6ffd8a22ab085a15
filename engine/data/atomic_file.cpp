#include "atomic_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio.h"
#include "os_error.h"

namespace yorv::engine {

namespace {

constexpr int replace_attempts = 5;
constexpr auto attempt_pause = std::chrono::milliseconds(50);

// Flushes a folder so that a rename inside it survives a power loss. Some file systems refuse to flush a
// folder; that is not a failure of the write.
void sync_folder(const std::filesystem::path &folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  ::fsync(fd);
  ::close(fd);
}

Status write_all(int fd, std::string_view text, const std::filesystem::path &path) {
  if (int err = write_fully(fd, text))
    return fail(io_error("could not write " + path.string(), err));
  return {};
}

} // namespace

std::string json_pretty_text(const nlohmann::ordered_json &value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::filesystem::path with_extension(const std::filesystem::path &target, std::string_view extension) {
  std::filesystem::path p = target;
  p.replace_extension(std::string(extension));
  return p;
}

std::filesystem::path atomic_temp_path(const std::filesystem::path &target) {
  return with_extension(target, "json.tmp." + std::to_string(::getpid()));
}

Status write_text_atomic(const std::filesystem::path &target, std::string_view text) {
  const std::filesystem::path folder = target.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
      return fail(
          Error("could not create " + folder.string() + ": " + ec.message(), ErrorKind::Io, ec.value()));
  }
  const std::filesystem::path temp = atomic_temp_path(target);

  // Never through a link planted under the temporary name; private to the user from the start.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return fail(io_error("could not create " + temp.string(), errno));
  ::fchmod(fd, 0600);
  if (auto written = write_all(fd, text, temp); !written) {
    ::close(fd);
    return written;
  }
  if (::fdatasync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return fail(io_error("could not flush " + temp.string(), err));
  }
  ::close(fd);

  // Rename only: a copy over the target could leave it half written.
  for (int attempt = 1; attempt <= replace_attempts; ++attempt) {
    if (::rename(temp.c_str(), target.c_str()) == 0) {
      sync_folder(folder);
      return {};
    }
    if (attempt < replace_attempts)
      std::this_thread::sleep_for(attempt_pause);
  }
  ::unlink(temp.c_str());
  return fail("could not atomically replace " + target.string(), ErrorKind::Io);
}

Status write_json_atomic(const std::filesystem::path &target, const nlohmann::ordered_json &value) {
  std::string text;
  try {
    text = json_pretty_text(value);
  } catch (const std::exception &e) {
    return fail(e.what());
  }
  return write_text_atomic(target, text);
}

} // namespace yorv::engine
