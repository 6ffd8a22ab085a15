#include "fileio.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace yorv::engine {

Result<std::shared_ptr<OutputFile>> OutputFile::open(const std::filesystem::path &path) {
  // A link in the part file's place is never followed: the bytes go only into our own file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0)
    return fail(os_error(errno));
  return std::shared_ptr<OutputFile>(new OutputFile(fd, path));
}

OutputFile::~OutputFile() {
  if (fd_ >= 0)
    ::close(fd_);
}

Result<std::uint64_t> OutputFile::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0)
    return fail(os_error(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

Status OutputFile::set_size(std::uint64_t size) {
  if (size > static_cast<std::uint64_t>(INT64_MAX))
    return fail(os_error(EFBIG));
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
    return fail(os_error(errno));
  return {};
}

Status OutputFile::write_at(std::uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return fail(os_error(errno));
    }
    if (n == 0)
      return fail("failed to write data", ErrorKind::Io);
    bytes.remove_prefix(static_cast<size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

int write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

Status OutputFile::flush() {
  if (::fdatasync(fd_) != 0)
    return fail(os_error(errno));
  return {};
}

void OutputFile::start_writeback(std::uint64_t offset, std::uint64_t length) {
  ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

namespace {

class Flusher {
public:
  static Flusher &instance() {
    static Flusher *f = new Flusher(); // lives until the process ends
    return *f;
  }
  void push(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }

private:
  Flusher() {
    std::thread([this] {
      for (;;) {
        std::function<void()> job;
        {
          std::unique_lock lock(mutex_);
          cv_.wait(lock, [this] { return !jobs_.empty(); });
          job = std::move(jobs_.front());
          jobs_.pop_front();
        }
        job();
      }
    }).detach();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
};

} // namespace

void writeback_async(std::shared_ptr<OutputFile> file, std::uint64_t offset, std::uint64_t length) {
  Flusher::instance().push(
      [file = std::move(file), offset, length] { file->start_writeback(offset, length); });
}

void flush_async(std::shared_ptr<OutputFile> file, std::function<void(Status)> done) {
  Flusher::instance().push([file = std::move(file), done = std::move(done)] { done(file->flush()); });
}

void run_on_flusher(std::function<void()> job) {
  Flusher::instance().push(std::move(job));
}

void mark_sparse(OutputFile &) {}

} // namespace yorv::engine
