#include "hls_download.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <fmt/format.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include "file_moves.h"
#include "fileio.h"
#include "hls_playlist.h"
#include "http_fetch.h"
#include "os_error.h"
#include "runtime.h"

namespace fs = std::filesystem;

namespace yorv::engine {
namespace {

uint64_t rotl(uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

void sip_round(uint64_t &v0, uint64_t &v1, uint64_t &v2, uint64_t &v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

// A value that one task sets once and others wait for, without holding a thread.
template <class T> struct Outcome {
  std::mutex mutex;
  std::optional<T> value;
  std::vector<std::function<void()>> waiting;

  // Sets the value, unless it was set already, and wakes the waiting tasks.
  void settle(T got) {
    std::vector<std::function<void()>> wake;
    {
      std::lock_guard lock(mutex);
      if (value)
        return;
      value = std::move(got);
      wake.swap(waiting);
    }
    for (auto &w : wake)
      w();
  }
};

// Waits until the outcome is set, or the token fires.
template <class T>
asio::awaitable<Result<bool>> outcome_settled(std::shared_ptr<Outcome<T>> outcome, CancelToken token) {
  auto start = [outcome](std::function<void(Result<bool>)> complete, auto) {
    std::unique_lock lock(outcome->mutex);
    if (!outcome->value) {
      outcome->waiting.push_back([complete] { complete(true); });
      return;
    }
    lock.unlock();
    complete(true);
  };
  Result<bool> settled = co_await async_once<bool>(token, std::move(start));
  co_return settled;
}

// A key of the stream, fetched while the first parts come: its bytes, or none when its fetch failed or
// ended (the run ends with the key's error). A part that needs it waits for it.
using KeySlot = Outcome<std::optional<std::string>>;
using KeyTable = std::map<std::string, std::shared_ptr<KeySlot>>;

// The join while the parts arrive: a part is appended to the target once it and every part before it are
// on disk, on the blocking pool, and its pages go to writeback at once, so that what is left at the end is
// the last parts and the flush. Only without an initialisation section, whose bytes come at the join.
struct StreamJoin {
  std::mutex mutex;
  std::shared_ptr<OutputFile> file;
  std::vector<char> on_disk;     // per part
  uint64_t joined = 0;           // parts appended
  uint64_t size = 0;             // bytes appended
  bool busy = false;             // an append job is running
  bool stopped = false;          // no more appends: one failed, or the run ends
  std::optional<Error> damaged;  // the target was cut, deleted or replaced under the run
  std::function<void()> on_idle; // called once the running append job ends
};

// The workers' first requests go out while fewer than this many of them wait for their answer's head: a
// server takes a burst of new connections only as far as its queue of connections not yet accepted holds
// (Python's own servers queue six), and a connection it drops costs a second before the system tries
// again. The width grows at each answer, long before the first parts end.
inline constexpr uint32_t first_requests_unanswered = 6;

struct StartGate {
  std::mutex mutex;
  uint32_t free = first_requests_unanswered;
  std::deque<std::function<void()>> waiting;
};

} // namespace

struct HlsPrefetch {
  std::string url;
  RequestHeaders headers;
  std::string user_agent;
  CancelToken token;
  std::mutex mutex;
  std::optional<Result<std::string>> text;
  std::vector<std::function<void()>> waiting;
};

namespace {

// What the run and its workers share.
struct HlsShared {
  HlsJob job;
  std::vector<HlsSegment> segments;
  KeyTable keys;
  std::vector<std::string> key_order; // the addresses to fetch, in the order the parts first need them
  SharedProgress progress;
  CancelToken workers_token;
  std::atomic<uint64_t> next{0};
  std::shared_ptr<StartGate> start_gate = std::make_shared<StartGate>();
  std::shared_ptr<StreamJoin> join; // null when the parts are joined only at the end
  std::vector<char> done_at_start;  // per part: on disk whole when the run began
  std::vector<uint64_t> sizes;      // per part: its length as written, once it is on disk
  std::mutex record_mutex;
  int record_fd = -1; // the folder's record of lengths, appended to; -1: none is kept
  ~HlsShared() {
    if (record_fd >= 0)
      ::close(record_fd);
  }
};

} // namespace

Status write_hls_part(const fs::path &dir, uint64_t index, const std::string &data,
                      const HlsPartFlush &flush) {
  const std::string name = hls_part_name(index);
  const fs::path tmp = dir / (name.substr(0, name.size() - 5) + ".tmp");
  const fs::path final_path = dir / name;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return fail(io_error("could not create " + tmp.string(), errno));
  // A write that fails leaves no temporary file (it may hold most of a part on a full disk).
  auto failed = [&](const std::string &what, int e) -> Status {
    ::unlink(tmp.c_str());
    return fail(io_error(what + tmp.string(), e));
  };
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      int e = errno;
      ::close(fd);
      return failed("could not write ", e);
    }
    done += static_cast<size_t>(n);
  }
  // A part is trusted at a later start by its length alone: its bytes are on the disk before it has its
  // name, and so before its length is noted.
  const int flushed = flush ? flush(fd, index) : (::fdatasync(fd) == 0 ? 0 : errno);
  if (flushed != 0) {
    ::close(fd);
    return failed("could not flush ", flushed);
  }
  if (::close(fd) != 0)
    return failed("could not write ", errno);
  if (::rename(tmp.c_str(), final_path.c_str()) != 0)
    return failed("could not rename ", errno);
  return {};
}

namespace {

std::string part_changed_message(const fs::path &part, uint64_t size, uint64_t expected) {
  return fmt::format("the stream part {} holds {} bytes, not the {} bytes it was written with", part.string(),
                     size, expected);
}

std::optional<uint64_t> part_size(const fs::path &p) {
  std::error_code ec;
  auto n = fs::file_size(p, ec);
  if (ec)
    return std::nullopt;
  return n;
}

// Appends the whole part file to `out` at `offset` through `buf`, adding the bytes written to `appended`. The
// part must hold the `expected` bytes it was written with.
Status append_part(OutputFile &out, uint64_t offset, const fs::path &part, uint64_t expected,
                   std::vector<char> &buf, uint64_t &appended) {
  const uint64_t before = appended;
  int in = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return fail(io_error("could not open " + part.string(), errno));
  Status st;
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      st = fail(io_error("could not read " + part.string(), errno));
      break;
    }
    if (n == 0)
      break;
    st = out.write_at(offset + appended, std::string_view(buf.data(), static_cast<size_t>(n)));
    if (!st)
      break;
    appended += static_cast<uint64_t>(n);
  }
  ::close(in);
  if (st && appended - before != expected)
    st = fail(part_changed_message(part, appended - before, expected), ErrorKind::Io);
  return st;
}

// Removes the target after a failed write, when its name still holds the file that was written: a file put
// in its place by someone else stays.
void remove_own_target(const OutputFile &file) {
  auto id = file.identity();
  if (id && check_same_file(file.path(), *id))
    ::unlink(file.path().c_str());
}

// Flushes the complete target and tells its device and inode; a failure removes it.
Status seal_target(OutputFile &file, FileIdentity *written) {
  Status st = file.flush();
  auto id = file.identity();
  if (st && !id)
    st = tl::unexpected(id.error());
  if (!st) {
    remove_own_target(file);
    return st;
  }
  if (written)
    *written = *id;
  return {};
}

// Appends the parts that follow the joined ones and are on disk, then clears `busy`; the caller set it.
void append_ready_parts(HlsShared &s) {
  StreamJoin &j = *s.join;
  std::vector<char> buf(1 << 16);
  std::unique_lock lock(j.mutex);
  while (!j.stopped && j.joined < j.on_disk.size() && j.on_disk[j.joined]) {
    const uint64_t index = j.joined;
    uint64_t n = 0;
    lock.unlock();
    // A target cut, deleted or replaced since the last append is never made whole again by the next one.
    Status whole = j.file->check_whole(j.size);
    Status st =
        whole ? append_part(*j.file, j.size, s.job.parts_dir / hls_part_name(index), s.sizes[index], buf, n)
              : whole;
    if (st && n > 0)
      j.file->start_writeback(j.size, n);
    lock.lock();
    if (!whole) {
      j.damaged = whole.error();
      j.stopped = true;
      s.workers_token.cancel(); // the run fails with what happened to the target
      break;
    }
    if (!st) {
      j.stopped = true; // the join at the end starts over and tells what fails
      break;
    }
    j.size += n;
    ++j.joined;
  }
  j.busy = false;
  auto idle = std::move(j.on_idle);
  j.on_idle = nullptr;
  lock.unlock();
  if (idle)
    idle();
}

// Part `index` is on disk: appended at once when it is the next one, and with it those after it.
void part_on_disk(const std::shared_ptr<HlsShared> &s, uint64_t index) {
  if (!s->join)
    return;
  StreamJoin &j = *s->join;
  {
    std::lock_guard lock(j.mutex);
    j.on_disk[index] = 1;
    if (j.stopped || j.busy || index != j.joined)
      return;
    j.busy = true;
  }
  asio::post(*s->job.pool, [s] { append_ready_parts(*s); });
}

// Waits, without holding a thread, until no append job runs; `stop`: none starts after it.
asio::awaitable<void> stream_join_idle(std::shared_ptr<StreamJoin> j, bool stop) {
  auto start = [j, stop](std::function<void(Result<bool>)> complete, auto) {
    std::unique_lock lock(j->mutex);
    j->stopped = j->stopped || stop;
    if (j->busy) {
      j->on_idle = [complete] { complete(true); };
      return;
    }
    lock.unlock();
    complete(true);
  };
  CancelToken never;
  (void)co_await async_once<bool>(never, std::move(start));
}

// The end of a join made while the parts arrived, once the workers have ended and no append job runs:
// flushed and closed when every part is in, else joined again from the start. A failure leaves no target.
Status finish_stream_join(HlsShared &s) {
  StreamJoin &j = *s.join;
  {
    std::lock_guard lock(j.mutex);
    j.busy = true;
  }
  append_ready_parts(s); // the parts that came last
  std::shared_ptr<OutputFile> file = std::move(j.file);
  if (j.damaged)
    return tl::unexpected(*j.damaged);
  if (j.joined == s.sizes.size()) {
    // Cut or replaced after the last append: the file is left as it is.
    if (Status whole = file->check_whole(j.size); !whole)
      return whole;
    if (Status sealed = seal_target(*file, s.job.written.get()); !sealed)
      return sealed;
    file.reset();
    drop_hls_parts(s.job.parts_dir, s.job.parts_cleanup);
    return {};
  }
  file.reset();
  return join_hls_parts(s.job.target, s.job.parts_dir, {}, s.sizes, s.job.written.get(), s.job.parts_cleanup);
}

FetchRequest request_for(const HlsJob &job, std::string url) {
  FetchRequest r;
  r.client = job.client;
  r.url = std::move(url);
  r.headers = job.headers;
  r.default_user_agent = job.user_agent;
  r.stall = job.stall;
  return r;
}

// Notes the length of a part that is on disk in the folder's record, after the part's rename: a part counts
// as done at a later start only with this length. A failed note only makes a later start fetch it again.
void record_part_size(HlsShared &s, uint64_t index, uint64_t size) {
  const std::string line = fmt::format("{} {}\n", index, size);
  std::lock_guard lock(s.record_mutex);
  if (s.record_fd >= 0 && write_fully(s.record_fd, line) != 0) {
    ::close(s.record_fd);
    s.record_fd = -1;
  }
}

// The bytes of a key once its fetch has ended. A key that could not be fetched gives the cancelled error: the
// run ends with the key's own error, from the key fetcher.
asio::awaitable<Result<std::string>> key_bytes(std::shared_ptr<KeySlot> slot, CancelToken token) {
  Result<bool> settled = co_await outcome_settled(slot, token);
  if (!settled)
    co_return tl::unexpected(settled.error());
  std::lock_guard lock(slot->mutex);
  if (!*slot->value)
    co_return tl::unexpected(Error::cancelled_error());
  co_return **slot->value;
}

// Fetches the keys one after the other, in the order the parts need them, beside the parts' fetches. A
// failure ends the run with it (and every part waiting for a key stops).
asio::awaitable<Status> key_fetcher(std::shared_ptr<HlsShared> s) {
  struct Release { // whatever ends this task, no part waits for a key any more
    HlsShared &s;
    ~Release() {
      for (auto &[address, slot] : s.keys)
        slot->settle(std::nullopt);
    }
  } release{*s};
  for (const auto &address : s->key_order) {
    FetchRequest key_request = request_for(s->job, address);
    Result<std::string> key = co_await fetch_bytes_or_cancel(std::move(key_request), s->workers_token);
    if (!key) {
      if (key.error().cancelled())
        co_return tl::unexpected(key.error());
      co_return tl::unexpected(key.error().wrap("could not load key"));
    }
    s->keys.at(address)->settle(std::move(*key));
  }
  co_return Status{};
}

// Takes a place among the first requests without an answer; leave_start_gate gives it back.
asio::awaitable<Result<bool>> enter_start_gate(std::shared_ptr<StartGate> gate, CancelToken token) {
  auto start = [gate](std::function<void(Result<bool>)> complete, auto) {
    std::unique_lock lock(gate->mutex);
    if (gate->free == 0) {
      gate->waiting.push_back([complete] { complete(true); });
      return;
    }
    --gate->free;
    lock.unlock();
    complete(true);
  };
  Result<bool> entered = co_await async_once<bool>(token, std::move(start));
  co_return entered;
}

void leave_start_gate(StartGate &gate) {
  std::function<void()> next;
  {
    std::lock_guard lock(gate.mutex);
    if (gate.waiting.empty()) {
      ++gate.free;
      return;
    }
    next = std::move(gate.waiting.front());
    gate.waiting.pop_front();
  }
  next(); // the place goes straight to the next waiting request
}

// One fetch of one part's bytes, paid for as they come. A worker's first fetch waits for a place at the
// start gate, and gives it back when its answer's head comes (or it ends without one).
asio::awaitable<Result<std::string>> fetch_part(HlsShared &s, uint64_t index, bool first) {
  const HlsSegment &seg = s.segments[index];
  FetchRequest req = request_for(s.job, seg.address);
  req.range = seg.range;
  req.global_limiter = s.job.global_limiter;
  req.limiter = s.job.limiter;
  std::function<void()> answered;
  if (first) {
    Result<bool> entered = co_await enter_start_gate(s.start_gate, s.workers_token);
    if (!entered)
      co_return tl::unexpected(entered.error());
    auto once = std::make_shared<std::atomic<bool>>(false);
    answered = [gate = s.start_gate, once] {
      if (!once->exchange(true))
        leave_start_gate(*gate);
    };
    req.on_head = answered;
  }
  s.progress->connections.fetch_add(1, std::memory_order_relaxed);
  struct Release {
    LiveProgress &p;
    ~Release() { p.connections.fetch_sub(1, std::memory_order_relaxed); }
  } release{*s.progress};
  Result<std::string> body = co_await fetch_bytes_or_cancel(std::move(req), s.workers_token);
  if (answered)
    answered();
  co_return body;
}

// Puts the fetched bytes of part `index` on the disk: decrypted with its key (waited for) and written and
// flushed on the pool for file work; then the part counts as done and goes to the join. Not raced with the
// token once the write starts, so that no write goes on after the run.
asio::awaitable<Status> store_part(std::shared_ptr<HlsShared> s, uint64_t index, std::string body) {
  const HlsSegment &seg = s->segments[index];
  std::optional<std::string> key;
  if (seg.key) {
    auto k = s->keys.find(seg.key->address);
    if (k == s->keys.end())
      co_return fail("missing key");
    Result<std::string> bytes = co_await key_bytes(k->second, s->workers_token);
    if (!bytes)
      co_return tl::unexpected(bytes.error());
    key = std::move(*bytes);
  }
  std::function<Result<bool>()> store = [&s = *s, &seg, index, &key, &body]() -> Result<bool> {
    if (key) {
      Status d = decrypt_segment_aes128(*key, seg.key->iv ? *seg.key->iv : sequence_iv(seg.sequence), body);
      if (!d)
        return tl::unexpected(d.error());
    }
    Status w = write_hls_part(s.job.parts_dir, index, body, s.job.flush_part);
    if (!w)
      return tl::unexpected(w.error());
    record_part_size(s, index, body.size());
    return true;
  };
  CancelToken never;
  asio::thread_pool &files = s->job.files ? *s->job.files : *s->job.pool;
  Result<bool> stored = co_await run_blocking<bool>(files, never, std::move(store));
  if (!stored)
    co_return tl::unexpected(stored.error());
  s->sizes[index] = body.size();
  s->progress->add_downloaded(body.size());
  s->progress->parts_done.fetch_add(1, std::memory_order_relaxed);
  if (s->job.part_stored)
    s->job.part_stored(index);
  part_on_disk(s, index);
  co_return Status{};
}

// The failure of a task that ended with an exception.
Status crashed(std::exception_ptr ex) {
  std::string what = "unknown failure";
  try {
    std::rethrow_exception(ex);
  } catch (const std::exception &e) {
    what = e.what();
  } catch (...) {
  }
  return fail("worker crashed: " + what);
}

// A part whose bytes have come and go to the disk while its worker fetches the next one.
struct PendingStore {
  uint64_t index = 0;
  uint32_t attempt = 0; // the tries of the part that failed before this one
  std::shared_ptr<Outcome<Status>> outcome;
};

PendingStore start_store(const std::shared_ptr<HlsShared> &s, uint64_t index, uint32_t attempt,
                         std::string body) {
  PendingStore p{index, attempt, std::make_shared<Outcome<Status>>()};
  asio::co_spawn(asio::make_strand(*s->job.io), store_part(s, index, std::move(body)),
                 [outcome = p.outcome](std::exception_ptr ex, Status st) {
                   if (ex)
                     st = crashed(ex);
                   outcome->settle(std::move(st));
                 });
  return p;
}

Error part_failed(const HlsShared &s, uint64_t index, uint32_t tries, const Error &e) {
  return e.wrap(fmt::format("stream part {} of {} failed after {} {}", index + 1, s.segments.size(), tries,
                            tries == 1 ? "try" : "tries"));
}

// Waits for the pending write; a failed one is a failed try of its part, to be fetched again as `redo`.
asio::awaitable<Status> settle_store(HlsShared &s, std::optional<PendingStore> &pending,
                                     std::optional<std::pair<uint64_t, uint32_t>> &redo) {
  const PendingStore p = std::move(*pending);
  pending.reset();
  CancelToken never;
  (void)co_await outcome_settled(p.outcome, never);
  Status st = [&] {
    std::lock_guard lock(p.outcome->mutex);
    return *p.outcome->value;
  }();
  if (st)
    co_return st;
  if (st.error().cancelled())
    co_return st;
  const uint32_t tries = p.attempt + 1;
  if (tries > s.job.retries)
    co_return tl::unexpected(part_failed(s, p.index, tries, st.error()));
  redo = {p.index, tries};
  co_return Status{};
}

// A worker's parts, one at a time on its connection: the next fetch starts as soon as a part's bytes have
// come, while they go to the disk; at most one part per worker waits for the disk.
asio::awaitable<Status> worker_parts(std::shared_ptr<HlsShared> s, std::optional<PendingStore> &pending) {
  std::optional<std::pair<uint64_t, uint32_t>> redo; // a part to fetch again, and its failed tries
  bool first = true;
  for (;;) {
    uint64_t index = 0;
    uint32_t attempt = 0;
    if (redo) {
      std::tie(index, attempt) = *redo;
      redo.reset();
    } else {
      do
        index = s->next.fetch_add(1);
      while (index < s->segments.size() && s->done_at_start[index]);
      if (index >= s->segments.size()) {
        if (!pending)
          co_return Status{};
        Status settled = co_await settle_store(*s, pending, redo);
        if (!settled)
          co_return settled;
        continue;
      }
    }
    Result<std::string> body = fail("no try");
    for (;;) {
      if (attempt > 0) {
        const auto wait = s->job.retry_unit * std::min<uint32_t>(2 * attempt, 20);
        Status slept = co_await sleep_for(wait, s->workers_token);
        if (!slept)
          co_return slept;
      }
      if (s->workers_token.cancelled())
        co_return tl::unexpected(Error::cancelled_error());
      body = co_await fetch_part(*s, index, first);
      first = false;
      if (body)
        break;
      if (body.error().cancelled())
        co_return tl::unexpected(body.error());
      ++attempt;
      if (attempt > s->job.retries)
        co_return tl::unexpected(part_failed(*s, index, attempt, body.error()));
    }
    if (pending) {
      Status settled = co_await settle_store(*s, pending, redo);
      if (!settled)
        co_return settled;
    }
    pending = start_store(s, index, attempt, std::move(*body));
  }
}

asio::awaitable<Status> segment_worker(std::shared_ptr<HlsShared> s) {
  std::optional<PendingStore> pending;
  Status st = co_await worker_parts(s, pending);
  // Whatever ended the worker, its last write ends before it does.
  if (pending) {
    CancelToken never;
    (void)co_await outcome_settled(pending->outcome, never);
  }
  co_return st;
}

// Runs the key fetcher and the workers and waits until every one has ended; the first error of one stops the
// others. The key fetcher starts first, so that its request goes out on the playlist's connection.
asio::awaitable<Status> run_workers(std::shared_ptr<HlsShared> s, uint32_t count,
                                    const CancelToken &download) {
  struct Gather {
    std::mutex mutex;
    uint32_t left = 0;
    std::optional<Error> first;
    std::function<void(Result<bool>)> done;
  };
  auto g = std::make_shared<Gather>();
  g->left = count + 1; // and the key fetcher
  auto start = [s, g, count, download](std::function<void(Result<bool>)> complete, auto) {
    {
      std::lock_guard lock(g->mutex);
      g->done = std::move(complete);
    }
    for (uint32_t i = 0; i <= count; ++i) {
      auto strand = asio::make_strand(*s->job.io);
      asio::co_spawn(strand, i == 0 ? key_fetcher(s) : segment_worker(s),
                     [s, g, download](std::exception_ptr ex, Status st) {
                       std::function<void(Result<bool>)> done;
                       {
                         std::lock_guard lock(g->mutex);
                         if (ex)
                           st = crashed(ex);
                         if (!st && !download.cancelled() && !g->first && !st.error().cancelled()) {
                           g->first = st.error();
                           s->workers_token.cancel();
                         }
                         if (--g->left == 0)
                           done = std::move(g->done);
                       }
                       if (done)
                         done(true);
                     });
    }
  };
  // Not raced with the download's token: the workers follow it through their own and end soon after.
  CancelToken never;
  Result<bool> ended = co_await async_once<bool>(never, std::move(start));
  (void)ended;
  if (download.cancelled())
    co_return tl::unexpected(Error::cancelled_error());
  if (g->first)
    co_return tl::unexpected(*g->first);
  co_return Status{};
}

} // namespace

uint64_t siphash13(std::string_view data) {
  uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
           v3 = 0x7465646279746573ULL;
  const size_t n = data.size();
  const auto *p = reinterpret_cast<const unsigned char *>(data.data());
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t m = 0;
    for (int b = 0; b < 8; ++b)
      m |= uint64_t(p[i + b]) << (8 * b);
    v3 ^= m;
    sip_round(v0, v1, v2, v3);
    v0 ^= m;
  }
  uint64_t last = uint64_t(n & 0xff) << 56;
  for (size_t b = 0; i + b < n; ++b)
    last |= uint64_t(p[i + b]) << (8 * b);
  v3 ^= last;
  sip_round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xff;
  for (int r = 0; r < 3; ++r)
    sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

std::string playlist_identity(std::string_view text, const std::optional<std::string> &init_address) {
  std::string data(text);
  data.push_back(static_cast<char>(0xff));
  const uint64_t marker = init_address ? 1 : 0;
  for (int b = 0; b < 8; ++b)
    data.push_back(static_cast<char>((marker >> (8 * b)) & 0xff));
  if (init_address) {
    data += *init_address;
    data.push_back(static_cast<char>(0xff));
  }
  return fmt::format("{:016x}", siphash13(data));
}

std::string hls_part_name(uint64_t index) {
  return fmt::format("{:06}.part", index);
}

std::array<uint8_t, 16> sequence_iv(uint64_t sequence) {
  std::array<uint8_t, 16> iv{};
  for (int b = 0; b < 8; ++b)
    iv[15 - b] = static_cast<uint8_t>((sequence >> (8 * b)) & 0xff);
  return iv;
}

Status decrypt_segment_aes128(std::string_view key, const std::array<uint8_t, 16> &iv, std::string &data) {
  if (key.size() != 16)
    return fail("invalid AES key length");
  if (data.empty() || data.size() % 16 != 0)
    return fail("could not decrypt stream part");
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  if (!ctx)
    return fail("could not decrypt stream part");
  auto *buf = reinterpret_cast<unsigned char *>(data.data());
  int out_len = 0, final_len = 0;
  bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr,
                               reinterpret_cast<const unsigned char *>(key.data()), iv.data()) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
            EVP_DecryptUpdate(ctx, buf, &out_len, buf, static_cast<int>(data.size())) == 1 &&
            EVP_DecryptFinal_ex(ctx, buf + out_len, &final_len) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok)
    return fail("could not decrypt stream part");
  const unsigned n = static_cast<unsigned char>(data.back());
  if (n < 1 || n > 16)
    return fail("could not decrypt stream part");
  for (size_t i = data.size() - n; i < data.size(); ++i)
    if (static_cast<unsigned char>(data[i]) != n)
      return fail("could not decrypt stream part");
  data.resize(data.size() - n);
  return {};
}

std::vector<std::optional<uint64_t>> read_hls_part_sizes(const fs::path &parts_dir, uint64_t count) {
  std::vector<std::optional<uint64_t>> out(count);
  std::ifstream in(parts_dir / std::string(hls_sizes_name), std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    // "index length", both decimal; a line cut short by a crash (no line end) or any other text is skipped.
    if (in.eof())
      break;
    uint64_t index = 0, size = 0;
    const char *p = line.data(), *end = line.data() + line.size();
    auto [a, e1] = std::from_chars(p, end, index);
    if (e1 != std::errc() || a == end || *a != ' ')
      continue;
    auto [b, e2] = std::from_chars(a + 1, end, size);
    if (e2 != std::errc() || b != end || index >= count)
      continue;
    out[index] = size;
  }
  return out;
}

void drop_hls_parts(const fs::path &parts_dir, const fs::path &cleanup) {
  if (!cleanup.empty() && rename_no_replace(parts_dir, cleanup) == 0)
    return;
  std::error_code ec;
  fs::remove_all(parts_dir, ec);
}

Status join_hls_parts(const fs::path &target, const fs::path &parts_dir, const std::string &init,
                      const std::vector<uint64_t> &sizes, FileIdentity *written, const fs::path &cleanup) {
  auto opened = OutputFile::open(target);
  if (!opened)
    return tl::unexpected(opened.error());
  OutputFile &out = **opened;
  std::vector<char> buf(1 << 16);
  Status st = out.set_size(0);
  if (st)
    st = out.write_at(0, init);
  uint64_t appended = 0;
  for (uint64_t i = 0; st && i < sizes.size(); ++i)
    st = append_part(out, init.size(), parts_dir / hls_part_name(i), sizes[i], buf, appended);
  if (!st) {
    // No partial target stays behind: the parts are kept for the next attempt.
    remove_own_target(out);
    return st;
  }
  if (Status whole = out.check_whole(init.size() + appended); !whole)
    return whole;
  if (Status sealed = seal_target(out, written); !sealed)
    return sealed;
  opened->reset();
  drop_hls_parts(parts_dir, cleanup);
  return {};
}

std::shared_ptr<HlsPrefetch> start_hls_prefetch(const HlsJob &job, asio::io_context &io, CancelToken token) {
  auto p = std::make_shared<HlsPrefetch>();
  p->url = job.url;
  p->headers = job.headers;
  p->user_agent = job.user_agent;
  p->token = token.child();
  asio::co_spawn(asio::make_strand(io), fetch_playlist_text(request_for(job, job.url), p->token),
                 [p](std::exception_ptr ex, Result<std::string> r) {
                   if (ex)
                     r = fail("worker crashed: the playlist fetch ended abnormally");
                   std::vector<std::function<void()>> wake;
                   {
                     std::lock_guard lock(p->mutex);
                     p->text = std::move(r);
                     wake.swap(p->waiting);
                   }
                   for (auto &w : wake)
                     w();
                 });
  return p;
}

void drop_hls_prefetch(const std::shared_ptr<HlsPrefetch> &prefetch) {
  if (prefetch)
    prefetch->token.cancel();
}

bool hls_prefetch_matches(const HlsPrefetch &prefetch, const HlsJob &job) {
  return prefetch.url == job.url && prefetch.headers == job.headers && prefetch.user_agent == job.user_agent;
}

namespace {

// The prefetched playlist text once its fetch has ended.
asio::awaitable<Result<std::string>> prefetched_text(std::shared_ptr<HlsPrefetch> p, CancelToken token) {
  auto start = [p](std::function<void(Result<bool>)> complete, auto) {
    std::unique_lock lock(p->mutex);
    if (!p->text) {
      p->waiting.push_back([complete] { complete(true); });
      return;
    }
    lock.unlock();
    complete(true);
  };
  Result<bool> ended = co_await async_once<bool>(token, std::move(start));
  if (!ended)
    co_return tl::unexpected(ended.error());
  std::lock_guard lock(p->mutex);
  co_return *p->text;
}

} // namespace

asio::awaitable<Status> run_hls(HlsJob job, SharedProgress progress, CancelToken token) {
  // Named locals, never temporaries, in co_await expressions: GCC 12 destroys those twice.
  Result<std::string> text = fail("no playlist");
  if (job.prefetched && hls_prefetch_matches(*job.prefetched, job)) {
    text = co_await prefetched_text(job.prefetched, token);
  } else {
    drop_hls_prefetch(job.prefetched);
    FetchRequest first = request_for(job, job.url);
    text = co_await fetch_playlist_text(std::move(first), token);
  }
  job.prefetched.reset();
  if (!text) {
    if (text.error().cancelled())
      co_return tl::unexpected(text.error());
    co_return tl::unexpected(text.error().wrap("could not load playlist"));
  }
  if (!is_hls_playlist_text(*text))
    co_return fail("not a valid HLS playlist");
  std::string address = job.url;
  if (is_master_playlist(*text)) {
    auto variant = parse_master_playlist(address, *text);
    if (!variant)
      co_return tl::unexpected(variant.error());
    if (!*variant)
      co_return fail("no video variant found");
    address = **variant;
    FetchRequest variant_request = request_for(job, address);
    text = co_await fetch_playlist_text(std::move(variant_request), token);
    if (!text)
      co_return tl::unexpected(text.error());
  }
  auto media = parse_media_playlist(address, *text);
  if (!media)
    co_return tl::unexpected(media.error());
  if (!media->ended)
    co_return fail("live streams are not supported (the playlist has no end)");
  if (media->segments.empty())
    co_return fail("the playlist has no parts");

  std::error_code ec;
  fs::create_directories(job.parts_dir, ec);
  if (ec)
    co_return fail(io_error("could not create " + job.parts_dir.string(), ec.value()));
  // Parts of another playlist are never joined into this one.
  const std::string identity = playlist_identity(*text, media->init_address);
  std::string stored;
  {
    std::ifstream in(job.parts_dir / "playlist.id", std::ios::binary);
    if (in)
      stored.assign(std::istreambuf_iterator<char>(in), {});
  }
  if (stored != identity) {
    for (fs::directory_iterator it(job.parts_dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      auto ends = [&](std::string_view suffix) {
        return name.size() >= suffix.size() &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
      };
      if (ends(".part") || ends(".tmp") || name == hls_sizes_name) {
        std::error_code rm;
        fs::remove(it->path(), rm);
      }
    }
    std::ofstream out(job.parts_dir / "playlist.id", std::ios::binary | std::ios::trunc);
    out << identity;
  }

  auto shared = std::make_shared<HlsShared>();
  shared->progress = progress;
  shared->workers_token = token.child();

  const uint64_t count = media->segments.size();
  progress->parts_total = static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX));
  // A part is done only when it still holds the length noted when it was written: one cut while the
  // program was down, or written before lengths were noted, is fetched again.
  uint64_t sum = 0;
  uint32_t done = 0;
  std::vector<char> on_disk(count, 0);
  shared->sizes.assign(count, 0);
  const std::vector<std::optional<uint64_t>> recorded = read_hls_part_sizes(job.parts_dir, count);
  for (uint64_t i = 0; i < count; ++i) {
    auto n = part_size(job.parts_dir / hls_part_name(i));
    if (n && *n != 0 && recorded[i] == n) {
      sum += *n;
      ++done;
      on_disk[i] = 1;
      shared->sizes[i] = *n;
    }
  }
  progress->downloaded = sum;
  progress->parts_done = done;
  shared->done_at_start = on_disk;
  // Keys: only those of parts still to fetch, fetched beside the parts.
  std::set<std::string> wanted;
  for (uint64_t i = 0; i < count; ++i) {
    const auto &key = media->segments[i].key;
    if (!key)
      continue;
    if (!shared->keys.count(key->address))
      shared->keys[key->address] = std::make_shared<KeySlot>();
    if (!on_disk[i] && wanted.insert(key->address).second)
      shared->key_order.push_back(key->address);
  }
  shared->record_fd = ::open((job.parts_dir / std::string(hls_sizes_name)).c_str(),
                             O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);

  uint32_t workers = std::clamp<uint32_t>(job.connections, 1, max_hls_workers);
  const std::optional<std::string> init_address = media->init_address;
  const std::optional<ByteRange> init_range = media->init_range;
  shared->segments = std::move(media->segments);
  shared->job = job;
  if (!init_address) {
    auto opened = OutputFile::open(job.target);
    if (opened && (*opened)->set_size(0)) { // else the join at the end tells what fails
      shared->join = std::make_shared<StreamJoin>();
      shared->join->file = std::move(*opened);
      shared->join->on_disk = std::move(on_disk);
      if (shared->join->on_disk[0]) {
        shared->join->busy = true;
        asio::post(*job.pool, [shared] { append_ready_parts(*shared); });
      }
    }
  }
  // The end of the run, not raced with the token: a later run must never meet a target still being written.
  CancelToken never;
  Status ran = co_await run_workers(shared, workers, token);
  if (shared->join)
    co_await stream_join_idle(shared->join, !ran);
  if (!ran) {
    if (shared->join && shared->join->file) { // no partial target stays behind: the parts are kept
      if (!shared->join->damaged)
        remove_own_target(*shared->join->file);
      shared->join->file.reset();
    }
    co_return ran;
  }

  progress->joining = true;
  if (shared->join) {
    std::function<Result<bool>()> finish = [shared]() -> Result<bool> {
      Status s = finish_stream_join(*shared);
      if (!s)
        return tl::unexpected(s.error());
      return true;
    };
    Result<bool> joined = co_await run_blocking<bool>(*job.pool, never, std::move(finish));
    if (!joined)
      co_return tl::unexpected(joined.error());
    progress->joining = false;
    co_return Status{};
  }
  std::string init;
  if (init_address) {
    FetchRequest req = request_for(job, *init_address);
    req.range = init_range;
    Result<std::string> got = co_await fetch_bytes_or_cancel(std::move(req), token);
    if (!got)
      co_return tl::unexpected(got.error());
    init = std::move(*got);
  }
  const fs::path target = job.target, parts_dir = job.parts_dir, cleanup = job.parts_cleanup;
  std::function<Result<bool>()> join = [target, parts_dir, cleanup, init, sizes = shared->sizes,
                                        written = job.written]() -> Result<bool> {
    Status s = join_hls_parts(target, parts_dir, init, sizes, written.get(), cleanup);
    if (!s)
      return tl::unexpected(s.error());
    return true;
  };
  Result<bool> joined = co_await run_blocking<bool>(*job.pool, never, std::move(join));
  if (!joined)
    co_return tl::unexpected(joined.error());
  progress->joining = false;
  co_return Status{};
}

} // namespace yorv::engine
