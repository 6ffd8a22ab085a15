/*
 * Locates the external tool programs on disk, picks a folder to install them into, swaps new
 * copies in and keeps the time stamps that limit how often they are refreshed. Folder lists are
 * walked in order and relative entries are skipped. An update takes its folder from
 * tools_install_dir, writes the new file, then hands it to replace_file. All state lives in the
 * file system, so each call looks at the disk afresh.
 */
#include "tools.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "atomic_file.h"
#include "os_error.h"
#include "process.h"
#include "text_util.h"

namespace fs = std::filesystem;

namespace yorv::engine {

std::vector<fs::path> tool_dirs(const fs::path &data_folder) {
  std::vector<fs::path> out;
  if (data_folder.is_absolute())
    out.push_back(data_folder / "tools");
  return out;
}

std::optional<fs::path> find_tool_exe(std::string_view name, const std::vector<fs::path> &dirs) {
  for (const auto &d : dirs) {
    if (!d.is_absolute())
      continue;
    fs::path p = d / std::string(name);
    // X_OK also passes for a folder that can be entered, hence the second test. Links are
    // followed, so a link to a program counts.
    if (::access(p.c_str(), X_OK) == 0 && fs::is_regular_file(p))
      return p;
  }
  return find_on_path(name);
}

std::optional<fs::path> find_in_tool_dirs(std::string_view name, const std::vector<fs::path> &dirs) {
  for (const auto &d : dirs) {
    if (!d.is_absolute())
      continue;
    fs::path p = d / std::string(name);
    struct stat st {};
    // lstat looks at the entry itself, so a dangling link or a file that cannot be run is found
    // here, though find_tool_exe passes it over.
    if (::lstat(p.c_str(), &st) == 0)
      return p;
  }
  return std::nullopt;
}

bool dir_is_writable(const fs::path &dir) {
  const fs::path probe = dir / ".oxel-write-test";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  // One byte is really written, because creating an empty file can succeed on a full disk.
  const bool written = ::write(fd, "x", 1) == 1;
  const bool closed = ::close(fd) == 0;
  ::unlink(probe.c_str());
  return written && closed;
}

std::optional<fs::path> tools_install_dir(std::string_view name, const std::vector<fs::path> &dirs) {
  if (auto found = find_in_tool_dirs(name, dirs); found && dir_is_writable(found->parent_path()))
    return found->parent_path();
  for (const auto &d : dirs) {
    if (!d.is_absolute())
      continue;
    std::error_code ec;
    fs::create_directories(d, ec);
    if (!ec && fs::is_directory(d, ec) && dir_is_writable(d))
      return d;
  }
  return std::nullopt;
}

namespace {

void flush_folder(const fs::path &dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the rename has already happened, and the flush only helps it survive a power
  // loss.
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

} // namespace

Status replace_file(const fs::path &from, const fs::path &target) {
  const fs::path old = with_extension(target, "old");
  ::unlink(old.c_str());
  if (::rename(from.c_str(), target.c_str()) != 0) {
    // Kept at once, because the lstat below may overwrite errno.
    const int first = errno;
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0)
      return fail(os_error(first, "could not put " + target.string() + " in place"));
    if (::rename(target.c_str(), old.c_str()) != 0)
      return fail(os_error(errno, "could not move " + target.string() + " aside"));
    if (::rename(from.c_str(), target.c_str()) != 0)
      return fail(os_error(errno, "could not put " + target.string() + " in place"));
  }
  flush_folder(target.parent_path());
  return {};
}

std::optional<fs::path> find_file_recursive(const fs::path &dir, std::string_view name) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec)
    return std::nullopt;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec)
      return std::nullopt;
    const fs::directory_entry &entry = *it;
    std::error_code kind_ec;
    // Skipping links to folders keeps a link that points back up the tree from causing endless
    // recursion.
    if (entry.is_directory(kind_ec) && !entry.is_symlink(kind_ec)) {
      if (auto found = find_file_recursive(entry.path(), name))
        return found;
      continue;
    }
    if (ascii_iequal(entry.path().filename().string(), name))
      return entry.path();
  }
  return std::nullopt;
}

bool marker_fresh(const fs::path &marker, std::chrono::system_clock::time_point now) {
  struct stat st {};
  if (::stat(marker.c_str(), &st) != 0)
    return false;
  const auto changed =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  // A stamp 72000 s old is still fresh, one of 72001 s is not. A future stamp counts as stale, so
  // a clock set back cannot hold up the checks.
  return changed <= now && now - changed <= marker_fresh_for;
}

void write_marker(const fs::path &marker) {
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return;
  [[maybe_unused]] const ssize_t n = ::write(fd, "ok", 2);
  ::close(fd);
}

} // namespace yorv::engine
