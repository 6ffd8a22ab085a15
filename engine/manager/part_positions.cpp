#include "part_positions.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine_state.h"

namespace fs = std::filesystem;

namespace yorv::engine {

namespace {

// Whether the transfer will make the part file anew (empty it or build its ranges from zero): no ranges to
// resume, a transfer that is not resumed by ranges, or no part file (positions past a shorter one go back,
// see keep_positions_on_disk).
bool starts_over(const PartOnDisk &part) {
  SegmentList &list = *part.positions;
  std::lock_guard seg(list.mutex);
  if (list.segments.empty() || list.flush_failed || !part.by_ranges)
    return true;
  if (list.done_bytes_locked() == 0)
    return false;
  struct stat sb {};
  return ::lstat(part.file.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode);
}

// Positions that run past the bytes the part file still holds go back to the first byte that may be missing:
// a file cut while the program was down (or cut, then grown again by later writes, which leaves a hole
// inside the written ranges) is fetched again from there. True when a position moved.
bool keep_positions_on_disk(const PartOnDisk &part) {
  SegmentList &list = *part.positions;
  std::lock_guard seg(list.mutex);
  if (list.segments.empty() || list.flush_failed || !part.by_ranges)
    return false;
  const int fd = ::open(part.file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return false;
  struct stat sb {};
  if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
    ::close(fd);
    return false;
  }
  const auto size = static_cast<uint64_t>(sb.st_size);
  const uint64_t block = sb.st_blksize > 0 ? static_cast<uint64_t>(sb.st_blksize) : 4096;
  bool moved = false;
  for (auto &s : list.segments) {
    if (s.pos <= s.start)
      continue;
    uint64_t limit = std::min(s.pos, size);
    if (s.start < limit) {
      const off_t hole = ::lseek(fd, static_cast<off_t>(s.start), SEEK_HOLE);
      // The block before a hole may end in the zeros of a cut inside it.
      if (hole >= 0 && static_cast<uint64_t>(hole) < limit)
        limit = static_cast<uint64_t>(hole) > block ? static_cast<uint64_t>(hole) - block : 0;
    }
    limit = std::max(limit, s.start);
    if (limit < s.pos) {
      s.pos = limit;
      moved = true;
    }
  }
  ::close(fd);
  return moved;
}

asio::awaitable<Status> save_on_pool(EngineHandle engine, CancelToken token) {
  // Held weakly: raced with the token, the job may outlive the run (see list_before_files).
  std::function<Result<int>()> save = [weak = std::weak_ptr<Engine>(engine)]() -> Result<int> {
    auto e = weak.lock();
    if (!e)
      return tl::unexpected(Error::cancelled_error());
    if (auto r = save_download_list_now(*e); !r)
      return tl::unexpected(r.error());
    return 0;
  };
  auto saved = co_await run_blocking<int>(engine->runtime->pool(), token, std::move(save));
  if (!saved)
    co_return tl::unexpected(
        saved.error().cancelled() ? saved.error() : saved.error().wrap("could not save the download list"));
  co_return Status{};
}

} // namespace

// GCC 12 pairs asio's frame allocator with the sized delete of the frame as a mismatch: a false report,
// silenced for this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<Status> forget_old_positions(EngineHandle engine, uint64_t id, std::vector<PartOnDisk> parts,
                                             SharedProgress progress, CancelToken token) {
  bool changed = false;
  for (const auto &part : parts) {
    if (starts_over(part)) {
      part.positions->replace({});
      changed = true;
    } else if (keep_positions_on_disk(part)) {
      changed = true;
    }
  }
  if (!changed)
    co_return Status{};
  uint64_t held = 0;
  for (const auto &part : parts)
    held += part.positions->done_bytes();
  progress->downloaded = held;
  bool listed = false;
  {
    StateLock lock(engine->state_mutex);
    if (auto it = engine->state.table.find(id); it != engine->state.table.end())
      listed = it->second.listed_positions;
  }
  if (!listed)
    co_return Status{};
  Status saved = co_await save_on_pool(engine, token);
  co_return saved;
}
#pragma GCC diagnostic pop

} // namespace yorv::engine
