#include "whole_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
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

Error errno_error(int err) {
  return Error(std::generic_category().message(err), ErrorKind::Io, err);
}

// Flushes a folder so that a rename inside it survives a power loss. Some file systems refuse to flush a
// folder; that is not a failure of the write.
void sync_folder(const std::filesystem::path &folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  ::fsync(fd);
  ::close(fd);
}

// The program a process runs, as its executable's path; empty when it can't be told (gone, or not ours to
// see). A program replaced on disk while it runs still counts as itself.
std::string program_of(const std::string &proc_entry) {
  std::error_code ec;
  std::string exe = std::filesystem::read_symlink("/proc/" + proc_entry + "/exe", ec).string();
  if (ec)
    return {};
  constexpr std::string_view deleted = " (deleted)";
  if (exe.ends_with(deleted))
    exe.resize(exe.size() - deleted.size());
  return exe;
}

// The process id at the end of a temporary file's name ("<name>.tmp.<digits>").
std::optional<std::string> temp_file_pid(const std::string &name) {
  const std::size_t at = name.rfind(".tmp.");
  if (at == std::string::npos || at == 0)
    return std::nullopt;
  const std::string digits = name.substr(at + 5);
  if (digits.empty() || digits.size() > 12 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return digits;
}

} // namespace

std::size_t remove_stale_temp_files(const std::filesystem::path &folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec)
    return 0;
  const std::string self = std::to_string(::getpid());
  const std::string this_program = program_of("self");
  std::size_t removed = 0;
  for (const auto &entry : it) {
    const std::string name = entry.path().filename().string();
    const auto pid = temp_file_pid(name);
    if (!pid || *pid == self)
      continue;
    std::error_code type_ec;
    if (!entry.is_regular_file(type_ec) || entry.is_symlink(type_ec))
      continue;
    const std::string program = program_of(*pid);
    if (!program.empty() && program == this_program)
      continue; // a running copy of this program may be in the middle of this write
    if (::unlink(entry.path().c_str()) == 0)
      ++removed;
  }
  return removed;
}

Result<std::string> read_whole_file(const std::filesystem::path &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return fail(errno_error(errno));
  std::string bytes;
  struct stat st {};
  // Read straight into the text, sized from the file; a file that grows on the way is read to its end.
  std::size_t room = 1 << 16;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    room = static_cast<std::size_t>(st.st_size) + 1;
  std::size_t used = 0;
  bytes.resize(room);
  for (;;) {
    if (used == bytes.size())
      bytes.resize(bytes.size() * 2);
    ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      int err = errno;
      ::close(fd);
      return fail(errno_error(err));
    }
    if (n == 0)
      break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(used);
  return bytes;
}

Status write_file_atomic(const std::filesystem::path &target, std::string_view bytes,
                         const AtomicWrite &how) {
  std::filesystem::path temp = how.temp.value_or(target.string() + ".tmp." + std::to_string(::getpid()));
  // Never through a link planted under the temporary name; private to the user from the start.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, how.mode);
  if (fd < 0)
    return fail(io_error("could not create " + temp.string(), errno));
  ::fchmod(fd, how.mode);
  const auto give_up = [&](Error e) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(std::move(e));
  };
  if (int err = write_fully(fd, bytes))
    return give_up(io_error("could not write " + temp.string(), err));
  if (::fdatasync(fd) != 0)
    return give_up(io_error("could not flush " + temp.string(), errno));
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail(io_error("could not write " + temp.string(), err));
  }

  const std::filesystem::path folder = target.parent_path();
  if (!how.replace) {
    // A link never replaces what is there: the target appears complete or not at all.
    int err = ::link(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
    ::unlink(temp.c_str());
    if (err != 0)
      return fail(io_error("could not create " + target.string(), err));
    sync_folder(folder);
    return {};
  }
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

} // namespace yorv::engine
