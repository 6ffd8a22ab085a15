#pragma once
// Real file-system limits for tests: a body run in a forked child inside a private mount namespace, and a
// small tmpfs mounted there, so that a write meets a full disk for real.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "private_network.h"

namespace yorv::test {

// Runs `body` in a forked child inside a private mount namespace and gives back what it returned; none when
// this machine does not allow one (not root, or no namespaces). The body reports through its text: checks
// made in the child do not reach the test.
inline std::optional<std::string> in_mount_namespace(const std::function<std::string()> &body) {
  int p[2];
  if (::pipe(p) != 0)
    return std::nullopt;
  pid_t pid = ::fork();
  if (pid < 0)
    return std::nullopt;
  if (pid == 0) {
    ::close(p[0]);
    std::string out = "\x01";
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
      out = body();
    (void)!::write(p[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(p[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;)
    got.append(buf, static_cast<std::size_t>(n));
  ::close(p[0]);
  ::waitpid(pid, nullptr, 0);
  if (got == "\x01")
    return std::nullopt;
  return got;
}

// Runs `body` with a tmpfs of `kib` KiB mounted at `folder` (made first), with room for at most `inodes`
// files and folders when that is not 0 (the mounted folder is one of them), so that even an empty file can
// meet a full disk; none when no mount can be had.
inline std::optional<std::string> on_small_disk_of_inodes(const std::filesystem::path &folder, unsigned kib,
                                                          unsigned inodes,
                                                          const std::function<std::string()> &body) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  auto got = in_mount_namespace([&]() -> std::string {
    std::string options = "size=" + std::to_string(kib) + "k,mode=0700";
    if (inodes)
      options += ",nr_inodes=" + std::to_string(inodes);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
      return "\x01";
    std::string out = body();
    ::umount(folder.c_str());
    return out;
  });
  if (!got || *got == "\x01")
    return std::nullopt;
  return got;
}

inline std::optional<std::string> on_small_disk(const std::filesystem::path &folder, unsigned kib,
                                                const std::function<std::string()> &body) {
  return on_small_disk_of_inodes(folder, kib, 0, body);
}

// Takes the free inodes of the file system of `folder` with empty files in it (the folder is made first,
// when it can be), until one cannot be made; how many were made.
inline std::size_t fill_inodes(const std::filesystem::path &folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::size_t n = 0;
  for (; n < (1u << 20); ++n) {
    const int fd =
        ::open((folder / std::to_string(n)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
      break;
    ::close(fd);
  }
  return n;
}

// Fills the file system of `folder` with `file` until a write fails; the bytes written.
inline std::size_t fill_disk(const std::filesystem::path &file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return 0;
  static const std::string block(4096, 'f');
  std::size_t total = 0;
  for (;;) {
    const ssize_t n = ::write(fd, block.data(), block.size());
    if (n <= 0)
      break;
    total += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return total;
}

} // namespace yorv::test
