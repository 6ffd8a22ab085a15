#pragma once
// Output files written at explicit offsets: open without truncating, size queries and changes, positioned
// writes and a data flush. Errors carry the operating system's text and errno.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "error.h"
#include "os_error.h"

namespace yorv::engine {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity &) const = default;
};

// Fails, naming the file, when `path` no longer holds the file `id` names: it was deleted or replaced.
Status check_same_file(const std::filesystem::path &path, const FileIdentity &id);

class OutputFile {
public:
  // Opens for writing, creating the file when missing and keeping what it holds.
  static Result<std::shared_ptr<OutputFile>> open(const std::filesystem::path &path);
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  Result<std::uint64_t> size() const;
  Status set_size(std::uint64_t size);
  // Writes every byte at `offset`, repeating short writes.
  Status write_at(std::uint64_t offset, std::string_view bytes);
  Status flush();
  // Starts writing back a range of dirty pages without waiting, so that the final flush has little left.
  void start_writeback(std::uint64_t offset, std::uint64_t length);
  // Fails, naming the file, when it was deleted (it has no name left) or no longer holds `expected` bytes
  // (someone else cut or grew it) while it was open.
  Status check_whole(std::uint64_t expected) const;
  // The device and inode of the open file.
  Result<FileIdentity> identity() const;
  const std::filesystem::path &path() const { return path_; }

private:
  OutputFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::filesystem::path path_;
};

// Work for the one background flusher thread, so that no network thread waits on the disk: writeback of
// ranges, whole-file flushes whose result is handed to `done` (on the flusher thread), and any other job.
// Jobs run one at a time in the order they were handed over.
void writeback_async(std::shared_ptr<OutputFile> file, std::uint64_t offset, std::uint64_t length);
void flush_async(std::shared_ptr<OutputFile> file, std::function<void(Status)> done);
void run_on_flusher(std::function<void()> job);
// A second background thread, for data flushes that run while the flusher goes on writing.
void run_on_syncer(std::function<void()> job);

// Asks the file system to keep the file sparse. On Linux a file grown with ftruncate already is; the answer
// is never used.
void mark_sparse(OutputFile &file);

// Writes all of `bytes` to `fd`, repeating short and interrupted writes; 0, or the errno of the failure.
int write_fully(int fd, std::string_view bytes);

} // namespace yorv::engine
