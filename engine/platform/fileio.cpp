/*
 * Writes files at explicit offsets through an owned descriptor and runs disk work on two
 * background threads. A caller opens an OutputFile, sizes it, writes ranges and flushes; each
 * write_at carries its own offset, so it neither uses nor moves a file position. Queued writebacks
 * and flushes hold a shared_ptr to the file, which keeps the descriptor open until the job has
 * run. check_whole looks at the open file and check_same_file at the path, so the two notice
 * different changes.
 */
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
    return fail(os_error(errno, "could not open " + path.string() + " for writing"));
  // The constructor is private, so make_shared could not reach it.
  return std::shared_ptr<OutputFile>(new OutputFile(fd, path));
}

OutputFile::~OutputFile() {
  if (fd_ >= 0)
    ::close(fd_);
}

Result<std::uint64_t> OutputFile::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0)
    return fail(os_error(errno, "could not read the size of " + path_.string()));
  return static_cast<std::uint64_t>(st.st_size);
}

Status OutputFile::set_size(std::uint64_t size) {
  const auto what = [&] {
    return "could not set the size of " + path_.string() + " to " + std::to_string(size) + " bytes";
  };
  // off_t is signed: a larger size would turn negative in the cast below, so it is refused first
  // with EFBIG.
  if (size > static_cast<std::uint64_t>(INT64_MAX))
    return fail(os_error(EFBIG, what()));
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
    return fail(os_error(errno, what()));
  return {};
}

// With 10 bytes for offset 100, a write that takes 4 leaves 6 bytes for offset 104. On failure the
// bytes already taken stay in the file.
Status OutputFile::write_at(std::uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return fail(os_error(errno, "could not write to " + path_.string()));
    }
    // Without this a write that takes nothing would repeat forever.
    if (n == 0)
      return fail("could not write to " + path_.string() + ": the system took no bytes", ErrorKind::Io);
    bytes.remove_prefix(static_cast<size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

// Unlike write_at this starts at the descriptor's current position, which moves with each write.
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

// fdatasync also writes the metadata needed to read the data back, such as a changed size, but may
// leave out the file times.
Status OutputFile::flush() {
  if (::fdatasync(fd_) != 0)
    return fail(os_error(errno, "could not flush " + path_.string() + " to the disk"));
  return {};
}

// The result is dropped, as this is no durability guarantee; that comes from flush(). A length of
// 0 means everything from the offset to the end of the file.
void OutputFile::start_writeback(std::uint64_t offset, std::uint64_t length) {
  ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

Status OutputFile::check_whole(std::uint64_t expected) const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0)
    return fail(os_error(errno, "could not check the partial file " + path_.string()));
  // The open descriptor keeps a deleted file alive, so fstat still succeeds and only the link
  // count shows the loss. The lstat just picks the wording. A renamed file still has a link and
  // passes.
  if (st.st_nlink == 0) {
    struct stat there {};
    return fail("the partial file " + path_.string() +
                    (::lstat(path_.c_str(), &there) == 0 ? " was replaced by another file" : " was deleted") +
                    " while the download ran",
                ErrorKind::Io);
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size == expected)
    return {};
  return fail("the partial file " + path_.string() + (size < expected ? " was cut to " : " grew to ") +
                  std::to_string(size) + " bytes while the download ran (" + std::to_string(expected) +
                  " bytes expected)",
              ErrorKind::Io);
}

Result<FileIdentity> OutputFile::identity() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0)
    return fail(os_error(errno, "could not check the partial file " + path_.string()));
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// lstat does not follow links, so a symbolic link put at the path counts as another file, even one
// that points to the original.
Status check_same_file(const std::filesystem::path &path, const FileIdentity &id) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    // These two errors mean the name is gone. Others, such as EACCES, say nothing about the file
    // and are reported as they are.
    if (errno != ENOENT && errno != ENOTDIR)
      return fail(os_error(errno, "could not check the partial file " + path.string()));
    return fail("the partial file " + path.string() + " was deleted while the download ran", ErrorKind::Io);
  }
  if (FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)} != id)
    return fail("the partial file " + path.string() + " was replaced by another file while the download ran",
                ErrorKind::Io);
  return {};
}

namespace {

// One background thread that runs the jobs handed to it one at a time, in order.
class JobThread {
public:
  JobThread() {
    std::thread([this] {
      for (;;) {
        // Declared inside the loop so that a finished job, and the file it may hold, is released
        // before the next wait.
        std::function<void()> job;
        {
          std::unique_lock lock(mutex_);
          // The condition covers spurious wakeups and jobs pushed before the thread got here.
          cv_.wait(lock, [this] { return !jobs_.empty(); });
          job = std::move(jobs_.front());
          jobs_.pop_front();
        }
        // Runs with the mutex released, so push never waits for a slow flush. An exception leaving
        // a job would end the process.
        job();
      }
    }).detach();
  }
  void push(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
};

// Both live until the process ends.
JobThread &flusher() {
  // Never deleted, because the detached thread goes on using the mutex and the queue; a destructor
  // at exit would take them away under it.
  static JobThread *t = new JobThread();
  return *t;
}

JobThread &syncer() {
  static JobThread *t = new JobThread();
  return *t;
}

} // namespace

void writeback_async(std::shared_ptr<OutputFile> file, std::uint64_t offset, std::uint64_t length) {
  flusher().push([file = std::move(file), offset, length] { file->start_writeback(offset, length); });
}

void flush_async(std::shared_ptr<OutputFile> file, std::function<void(Status)> done) {
  flusher().push([file = std::move(file), done = std::move(done)] { done(file->flush()); });
}

void run_on_flusher(std::function<void()> job) {
  flusher().push(std::move(job));
}

void run_on_syncer(std::function<void()> job) {
  syncer().push(std::move(job));
}

void mark_sparse(OutputFile &) {}

} // namespace yorv::engine
