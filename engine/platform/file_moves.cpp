#include "file_moves.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace yorv::engine {

namespace {

std::string errno_text(int e) {
  return std::strerror(e);
}

bool safe_last_component(const fs::path &p) {
  std::string name = p.filename().string();
  return !name.empty() && name != "." && name != "..";
}

} // namespace

bool same_path(const fs::path &a, const fs::path &b) {
  if (a.native() == b.native())
    return true;
  auto norm = [](const fs::path &p) {
    std::vector<std::string> parts;
    for (const auto &c : p.lexically_normal()) {
      std::string s = c.string();
      if (s.empty() || s == ".")
        continue;
      parts.push_back(s);
    }
    return parts;
  };
  return a.is_absolute() == b.is_absolute() && norm(a) == norm(b);
}

bool path_exists(const fs::path &p) {
  struct stat sb {};
  return ::lstat(p.c_str(), &sb) == 0;
}

bool exists_through_links(const fs::path &p) {
  struct stat st {};
  return !p.empty() && ::stat(p.c_str(), &st) == 0;
}

namespace {

// Flushes a file's data, or a folder's entries, to the disk: 0 or the errno.
int flush_path(const fs::path &p, bool folder) {
  const int fd = ::open(p.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return errno;
  const int r = (folder ? ::fsync(fd) : ::fdatasync(fd)) == 0 ? 0 : errno;
  ::close(fd);
  return r;
}

Status flush_failed(const fs::path &p, int e) {
  return fail("could not write " + p.string() + " to the disk: " + errno_text(e), ErrorKind::Io, e);
}

// Copies the entries of the folder `from` into the new folder `to`; each file and each folder is on the disk
// before the folder that holds it is flushed.
Status copy_entries(const fs::path &from, const fs::path &to) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const auto &entry = *it;
    auto st = entry.symlink_status(ec);
    if (ec)
      break;
    fs::path target = to / entry.path().filename();
    if (fs::is_symlink(st)) {
      fs::copy_symlink(entry.path(), target, ec);
    } else if (fs::is_directory(st)) {
      if (::mkdir(target.c_str(), 0777) != 0) {
        const int e = errno;
        return fail("could not create the folder " + target.string() + ": " + errno_text(e), ErrorKind::Io,
                    e);
      }
      if (auto r = copy_entries(entry.path(), target); !r)
        return r;
    } else {
      fs::copy_file(entry.path(), target, fs::copy_options::none, ec);
      if (!ec)
        if (const int e = flush_path(target, false); e != 0)
          return flush_failed(target, e);
    }
    if (ec)
      break;
  }
  if (ec)
    return fail("could not copy " + from.string() + " to " + to.string() + ": " + ec.message(), ErrorKind::Io,
                ec.value());
  if (const int e = flush_path(to, true); e != 0)
    return flush_failed(to, e);
  return {};
}

// The folders that hold `p`, up to the root of its file system: a folder made for it is on the disk with
// its name.
int flush_parents(const fs::path &p) {
  struct stat own {};
  fs::path folder = p.parent_path();
  if (folder.empty() || ::stat(folder.c_str(), &own) != 0)
    return folder.empty() ? 0 : errno;
  for (;;) {
    if (const int e = flush_path(folder, true); e != 0)
      return e;
    const fs::path up = folder.parent_path();
    struct stat st {};
    if (up.empty() || up == folder || ::stat(up.c_str(), &st) != 0 || st.st_dev != own.st_dev)
      return 0;
    folder = up;
  }
}

} // namespace

Status copy_dir_recursive(const fs::path &from, const fs::path &to) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec)
    return fail("could not create the folder " + to.string() + ": " + ec.message(), ErrorKind::Io,
                ec.value());
  return copy_entries(from, to);
}

Status copy_path(const fs::path &from, const fs::path &to) {
  const auto failed = [&](const std::string &text, int code) {
    return fail("could not move " + from.string() + " to " + to.string() + ": " + text, ErrorKind::Io, code);
  };
  if (path_exists(to))
    return failed(errno_text(EEXIST), EEXIST);
  std::error_code ec;
  const auto st = fs::symlink_status(from, ec);
  if (ec)
    return failed(ec.message(), ec.value());
  Status copy;
  bool made = false; // a folder made here is ours to remove, whatever failed inside it
  if (fs::is_directory(st)) {
    fs::create_directories(to.parent_path(), ec);
    // The folder is made here, never taken over: one that appeared meanwhile fails with EEXIST.
    if (ec || ::mkdir(to.c_str(), 0777) != 0) {
      const int e = ec ? ec.value() : errno;
      return fail("could not create the folder " + to.string() + ": " + (ec ? ec.message() : errno_text(e)),
                  ErrorKind::Io, e);
    }
    made = true;
    copy = copy_entries(from, to);
  } else {
    if (fs::is_symlink(st))
      fs::copy_symlink(from, to, ec);
    else
      fs::copy_file(from, to, fs::copy_options::none, ec);
    if (ec)
      copy = failed(ec.message(), ec.value());
    else if (!fs::is_symlink(st))
      if (const int e = flush_path(to, false); e != 0)
        copy = failed(errno_text(e), e);
  }
  if (copy)
    if (const int e = flush_parents(to); e != 0)
      copy = failed(errno_text(e), e);
  // A failed copy leaves no short file or half folder behind; a name another took meanwhile stays theirs.
  if (!copy && (made || copy.error().code != EEXIST))
    (void)remove_path(to);
  return copy;
}

int rename_no_replace(const fs::path &from, const fs::path &to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  int e = errno;
  if (e != EINVAL && e != ENOSYS)
    return e;
  // A file system without the no-replace flag: link and unlink never replace either.
  struct stat sb {};
  if (::lstat(from.c_str(), &sb) != 0)
    return errno;
  const bool dir = S_ISDIR(sb.st_mode);
  if (!dir) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return 0;
    }
    e = errno;
    if (e != EPERM && e != ENOTSUP && e != EOPNOTSUPP && e != ENOSYS && e != EMLINK)
      return e;
  }
  // Nor links (FAT and exFAT through FUSE): the new name is taken first by an empty file or folder of our
  // own, which the rename then replaces; another's file in its place makes the taking fail.
  if (dir ? ::mkdir(to.c_str(), 0700) != 0 : ::mknod(to.c_str(), S_IFREG | 0600, 0) != 0)
    return errno;
  if (::rename(from.c_str(), to.c_str()) == 0)
    return 0;
  e = errno;
  if (dir)
    ::rmdir(to.c_str());
  else
    ::unlink(to.c_str());
  return e;
}

bool renames_by_placeholder(const fs::path &to) {
  constexpr decltype(statfs::f_type) fuse_magic = 0x65735546;
  struct statfs sf {};
  return ::statfs(to.parent_path().c_str(), &sf) == 0 && sf.f_type == fuse_magic;
}

bool empty_file_or_folder(const fs::path &p) {
  struct stat sb {};
  if (::lstat(p.c_str(), &sb) != 0)
    return false;
  if (S_ISREG(sb.st_mode))
    return sb.st_size == 0;
  std::error_code ec;
  return S_ISDIR(sb.st_mode) && fs::is_empty(p, ec) && !ec;
}

Status move_path(const fs::path &from, const fs::path &to) {
  if (same_path(from, to))
    return {};
  const int e = rename_no_replace(from, to);
  if (e == 0)
    return {};
  if (e != EXDEV)
    return fail("could not move " + from.string() + " to " + to.string() + ": " + errno_text(e),
                ErrorKind::Io, e);
  // The copy is on the disk before the original goes.
  if (auto copied = copy_path(from, to); !copied)
    return copied;
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(from, ec)))
    fs::remove_all(from, ec);
  else
    fs::remove(from, ec);
  return {};
}

namespace {

// Whether the `n` bytes of `copy` are the first `n` bytes of `source`; read in chunks.
bool starts_the_same(int copy, int source, uint64_t n) {
  std::vector<char> a(1 << 16), b(1 << 16);
  for (uint64_t at = 0; at < n;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(a.size(), n - at));
    const ssize_t x = ::pread(copy, a.data(), want, static_cast<off_t>(at));
    if (x < 0 && errno == EINTR)
      continue;
    if (x <= 0)
      return false;
    size_t got = 0;
    while (got < static_cast<size_t>(x)) {
      const ssize_t y =
          ::pread(source, b.data() + got, static_cast<size_t>(x) - got, static_cast<off_t>(at + got));
      if (y < 0 && errno == EINTR)
        continue;
      if (y <= 0)
        return false;
      got += static_cast<size_t>(y);
    }
    if (std::memcmp(a.data(), b.data(), got) != 0)
      return false;
    at += got;
  }
  return true;
}

struct CopyCount {
  bool copy = true;
  bool whole = true;
  uint64_t bytes = 0;
};

// Compares `copy` with `source` entry by entry, adding to `count`; stops at the first entry that is no copy.
void compare_copy(const fs::path &copy, const fs::path &source, CopyCount &count) {
  struct stat cs {};
  struct stat ss {};
  if (::lstat(copy.c_str(), &cs) != 0 || ::lstat(source.c_str(), &ss) != 0 ||
      (cs.st_mode & S_IFMT) != (ss.st_mode & S_IFMT)) {
    count.copy = false;
    return;
  }
  std::error_code ec, ec2;
  if (S_ISLNK(cs.st_mode)) {
    count.copy = fs::read_symlink(copy, ec) == fs::read_symlink(source, ec2) && !ec && !ec2;
    return;
  }
  if (S_ISDIR(cs.st_mode)) {
    size_t entries = 0;
    for (auto it = fs::directory_iterator(copy, ec); count.copy && !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      ++entries;
      compare_copy(it->path(), source / it->path().filename(), count);
    }
    size_t sources = 0;
    for (auto it = fs::directory_iterator(source, ec2); !ec2 && it != fs::directory_iterator();
         it.increment(ec2))
      ++sources;
    count.copy = count.copy && !ec && !ec2;
    count.whole = count.whole && entries == sources;
    return;
  }
  // A second name of the source is no copy of it.
  if (!S_ISREG(cs.st_mode) || cs.st_size > ss.st_size || (cs.st_dev == ss.st_dev && cs.st_ino == ss.st_ino)) {
    count.copy = false;
    return;
  }
  const int c = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  const int s = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat opened {};
  // The file compared is the one looked at, and its length did not change meanwhile.
  count.copy = c >= 0 && s >= 0 && ::fstat(c, &opened) == 0 && opened.st_dev == cs.st_dev &&
               opened.st_ino == cs.st_ino && starts_the_same(c, s, static_cast<uint64_t>(cs.st_size)) &&
               ::fstat(c, &opened) == 0 && opened.st_size == cs.st_size;
  if (c >= 0)
    ::close(c);
  if (s >= 0)
    ::close(s);
  count.bytes += static_cast<uint64_t>(cs.st_size);
  count.whole = count.whole && cs.st_size == ss.st_size;
}

} // namespace

CopyOf copy_of(const fs::path &copy, const fs::path &source) {
  CopyCount count;
  compare_copy(copy, source, count);
  if (!count.copy || count.bytes == 0)
    return CopyOf::No;
  return count.whole ? CopyOf::Whole : CopyOf::Cut;
}

bool remove_path(const fs::path &p) {
  if (!safe_last_component(p))
    return false;
  struct stat sb {};
  if (::lstat(p.c_str(), &sb) != 0)
    return errno == ENOENT;
  std::error_code ec;
  if (S_ISDIR(sb.st_mode)) {
    fs::remove_all(p, ec); // does not follow symbolic links
  } else {
    fs::remove(p, ec);
  }
  return !ec;
}

} // namespace yorv::engine
