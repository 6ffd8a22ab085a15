#pragma once
// A file whose opening waits (a write lease): whoever opens it, this process too, waits in open() until the
// lease is let go, or until the kernel breaks it (lease-break-time, 45 s by default). A copy of the file, as
// a move to another file system makes, stays in the middle of the move meanwhile.

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace yorv::test {

class HeldFile {
public:
  explicit HeldFile(const std::filesystem::path &p) {
    // The kernel tells the lease's holder of a waiting opener with SIGIO, which would end the process.
    std::signal(SIGIO, SIG_IGN);
    fd_ = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ >= 0 && (::fcntl(fd_, F_SETLEASE, F_WRLCK) != 0 || ::fstat(fd_, &st) != 0)) {
      ::close(fd_);
      fd_ = -1;
    }
    inode_ = st.st_ino;
  }
  HeldFile(const HeldFile &) = delete;
  HeldFile &operator=(const HeldFile &) = delete;
  ~HeldFile() { release(); }

  // False where leases cannot be taken (the file is open elsewhere, or the file system has none).
  bool held() const { return fd_ >= 0; }
  void release() {
    if (fd_ < 0)
      return;
    ::fcntl(fd_, F_SETLEASE, F_UNLCK);
    ::close(fd_);
    fd_ = -1;
  }

  // Whether someone waits in open() for the file now (the kernel lists the lease as breaking).
  bool waited_on() const {
    std::ifstream locks("/proc/locks");
    const std::string own = ":" + std::to_string(inode_) + " ";
    for (std::string line; std::getline(locks, line);)
      if (line.find(" LEASE ") != std::string::npos && line.find(" BREAKING ") != std::string::npos &&
          line.find(own) != std::string::npos)
        return true;
    return false;
  }

  // Whether the file and `other` are on different file systems (a move between them copies).
  static bool other_file_system(const std::filesystem::path &a, const std::filesystem::path &b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev != sb.st_dev;
  }

private:
  int fd_ = -1;
  ino_t inode_ = 0;
};

} // namespace yorv::test
