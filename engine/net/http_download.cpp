#include "http_download.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "fileio.h"
#include "http_await.h"
#include "segments.h"

namespace yorv::engine {
namespace {

constexpr std::uint64_t unknown_end = UINT64_MAX;

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

struct Worker {
  std::size_t id = 0;
  std::optional<std::size_t> claim;
  std::uint64_t attempt_start = 0;
  std::uint32_t attempts = 0;
  // The furthest position any attempt on the claimed segment reached: only an attempt that goes beyond
  // it makes lasting progress (a single stream starts again from its beginning after each failure).
  std::uint64_t reached = 0;
  // Where the last bodies that ended short stopped, and how many attempts in a row stopped there.
  std::optional<std::uint64_t> cut_at;
  std::uint32_t cut_repeats = 0;
  // The current attempt.
  std::uint64_t request_end = 0;
  std::uint64_t expected = 0;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> exact;
  bool body = false;
  double credit_global = 0, credit_own = 0;
  std::optional<Error> attempt_error;
  bool attempt_final = false;               // the failure ends the worker: no retry can help
  std::optional<std::uint64_t> retry_after; // the pause the server asked for, in seconds
  bool in_call = false;
  HttpCall call;
  bool waiting_retry = false;
  bool waiting_takeover = false; // the wait is for a body that may go quiet, not a retry pause
  std::uint64_t retry_generation = 0;
  bool ended = false;
  std::string pending;          // received bytes not yet handed to the writes, from pending_at in segment
  std::uint64_t pending_at = 0; // pending_segment
  std::size_t pending_segment = 0;
  bool pending_timer = false;                         // a hand-over of what is pending is due
  std::chrono::steady_clock::time_point last_bytes{}; // when the current attempt last received bytes
  bool taken_over = false;       // the claim is the rest of a quiet worker's range: never handed on again
  bool handed_over = false;      // a free worker took the rest of the claim; the current call is cancelled
  bool gated = false;            // waits for one of the first requests to be answered before its own
  bool first_unanswered = false; // its first request has neither an answer head nor an end yet
};

// A body that has received nothing for this long may hand the small rest of its range to a free worker.
constexpr std::chrono::milliseconds quiet_time{250};

// The first requests of a transfer go out this far apart (the ranges are all claimed at once). A server
// serves requests that reach it together in one pass of its event loop, and a server that paces each
// connection (nginx's limit_rate) times their next sends from the start of that pass: they stay together,
// and each of their send cycles grows by the whole pass. A millisecond or two apart they still drift
// together; four keep them apart.
constexpr std::chrono::milliseconds connection_spacing{4};

// At most this many first requests wait for their answer at once; each answer lets the next one go. A
// server that accepts slowly and keeps a short queue of connections drops those beyond it, and the
// system tries a dropped one again only a second later.
constexpr std::size_t start_gate_width = 6;

// Received bytes are written, in runs of this size (at the end of every range, and at the latest this long
// after their first byte came), on the flusher thread, each run handed to writeback at once, so that the
// reactor never waits on the file system, the disk keeps up during the transfer and the final flush has
// little left.
constexpr std::uint64_t write_step = 256 * 1024;
constexpr std::chrono::milliseconds write_delay{20};
// Bodies pause while this many bytes of a transfer wait for their write.
constexpr std::uint64_t queued_limit = 32 * 1024 * 1024;
constexpr std::chrono::milliseconds queue_pause{2};
// After this many bytes written, the file is flushed on the syncer thread while the transfer goes on, so
// that the disk's own cache is emptied bit by bit and the final flush has little left.
constexpr std::uint64_t flush_step = 32 * 1024 * 1024;

// The writes of one transfer, in order on the flusher thread. A run that fails, and every run after it, is
// not written: its segment's pos goes back to the run's start, under the list's mutex, and `failed` is set
// there, so that no body reserves bytes after it.
struct Writes {
  std::atomic<std::uint64_t> queued{0};
  std::atomic<bool> failed{false}; // set under the segment list's mutex
  std::atomic<bool> damaged{
      false}; // the file was cut, deleted or replaced under the transfer, or a flush failed
  std::mutex mutex;
  std::optional<Error> failure; // the first write's or flush's error
  std::uint64_t unflushed = 0;  // bytes written since the last flush began (flusher thread only)
  bool flushing = false;        // a flush runs on the syncer thread (under mutex)
  std::condition_variable flush_ended;

  std::optional<Error> error() {
    std::lock_guard lock(mutex);
    return failure;
  }
};

// A flush while the transfer runs, unless one is running. A failure fails the transfer as a failed write
// does; the final flush waits for it, so that its error is never missed.
void flush_meanwhile(const std::shared_ptr<OutputFile> &file, const SharedSegments &segs,
                     const std::shared_ptr<Writes> &writes) {
  {
    std::lock_guard lock(writes->mutex);
    if (writes->flushing)
      return;
    writes->flushing = true;
  }
  writes->unflushed = 0;
  run_on_syncer([file, segs, writes] {
    Status st = file->flush();
    std::lock_guard list_lock(segs->mutex);
    std::lock_guard lock(writes->mutex);
    if (!st) {
      if (!writes->failed.load())
        writes->failure = st.error();
      writes->failed.store(true);
      // The bytes written since the last good flush may be gone: no position is trusted any more.
      writes->damaged.store(true);
      segs->flush_failed = true;
    }
    writes->flushing = false;
    writes->flush_ended.notify_all();
  });
}

// The final flush, on the flusher thread after every write handed over and after a running flush.
Status flush_at_end(OutputFile &file, Writes &writes) {
  {
    std::unique_lock lock(writes.mutex);
    writes.flush_ended.wait(lock, [&] { return !writes.flushing; });
  }
  return file.flush();
}

// `size_before`: the size the file must have before a write that could make a file cut under the transfer
// whole again (every write of a single stream, the last bytes of a segmented file).
void write_run(const std::shared_ptr<OutputFile> &file, const SharedSegments &segs,
               const std::shared_ptr<Writes> &writes, std::size_t index, std::uint64_t offset,
               const std::string &bytes, std::optional<std::uint64_t> size_before) {
  Status st = writes->failed.load() ? fail("an earlier write of this file failed", ErrorKind::Io) : Status{};
  if (st && size_before) {
    st = file->check_whole(*size_before);
    if (!st)
      writes->damaged.store(true);
  }
  if (st)
    st = file->write_at(offset, bytes);
  if (st) {
    file->start_writeback(offset, bytes.size());
    writes->unflushed += bytes.size();
    if (writes->unflushed >= flush_step)
      flush_meanwhile(file, segs, writes);
  }
  {
    std::lock_guard lock(segs->mutex);
    if (index < segs->unwritten.size())
      segs->unwritten[index] -= std::min<std::uint64_t>(segs->unwritten[index], bytes.size());
    if (!st) {
      if (!writes->failed.load()) {
        std::lock_guard first(writes->mutex);
        writes->failure = st.error();
      }
      writes->failed.store(true);
      if (index < segs->segments.size() && segs->segments[index].pos > offset)
        segs->segments[index].pos = offset;
    }
  }
  writes->queued.fetch_sub(bytes.size());
}

} // namespace

struct TransferHandle::State : std::enable_shared_from_this<TransferHandle::State> {
  TransferSpec spec;
  SharedNetwork net;
  SharedSegments segs;
  SharedProgress progress;
  std::shared_ptr<OutputFile> file;
  std::shared_ptr<Writes> writes = std::make_shared<Writes>();
  bool segmented = false;
  std::function<void(Status)> done;
  std::atomic<bool> download_cancelled{false};
  // Reactor-thread state.
  bool started = false;
  bool stopping = false;
  bool finished = false;
  // The output file was deleted or cut under the transfer, or a flush of it failed: its saved positions
  // describe bytes that may be gone.
  bool file_damaged = false;
  std::optional<Error> first_failure;
  std::size_t live = 0;
  std::vector<std::unique_ptr<Worker>> workers;

  HttpReactor &reactor() { return HttpReactor::instance(); }

  void start_workers() {
    started = true;
    if (download_cancelled.load())
      return finish();
    const std::size_t n = segmented ? std::max<std::uint32_t>(spec.connections, 1) : 1;
    for (std::size_t i = 0; i < n; ++i) {
      workers.push_back(std::make_unique<Worker>());
      workers.back()->id = i;
    }
    live = n;
    for (std::size_t i = 0; i < n; ++i) {
      Worker &w = *workers[i];
      if (!w.ended && !stopping && i >= start_gate_width) {
        w.gated = true;
      } else if (!w.ended && !stopping) {
        w.first_unanswered = true;
        run(w, connection_spacing * static_cast<int>(i));
      } else if (!w.ended) {
        end_worker(w, tl::unexpected(Error::cancelled_error()));
      }
    }
  }

  // The first request of `w` has its answer head, or ended without one: the next gated worker may ask.
  void first_answered(Worker &w) {
    if (!w.first_unanswered)
      return;
    w.first_unanswered = false;
    for (auto &o : workers) {
      if (!o->gated)
        continue;
      o->gated = false;
      if (o->ended)
        continue;
      if (stopping)
        return end_worker(*o, tl::unexpected(Error::cancelled_error()));
      o->first_unanswered = true;
      return run(*o);
    }
  }

  // Claims a range for the worker and asks for it, `request_delay` later when given.
  void run(Worker &w, std::chrono::milliseconds request_delay = {}) {
    if (stopping)
      return end_worker(w, tl::unexpected(Error::cancelled_error()));
    if (!claim(w)) {
      if (!takeover_possible())
        return end_worker(w, {});
      // Nothing to do yet, but a running body may go quiet and hand over its rest.
      w.waiting_retry = true;
      w.waiting_takeover = true;
      const std::uint64_t generation = ++w.retry_generation;
      auto self = shared_from_this();
      Worker *wp = &w;
      return reactor().post(
          [self, wp, generation] {
            if (wp->ended || !wp->waiting_retry || wp->retry_generation != generation)
              return;
            wp->waiting_retry = false;
            wp->waiting_takeover = false;
            self->run(*wp);
          },
          spec.takeover_check);
    }
    w.attempts = 0;
    w.cut_at.reset();
    w.cut_repeats = 0;
    {
      std::lock_guard lock(segs->mutex);
      w.reached = segs->segments[*w.claim].pos;
    }
    if (request_delay.count() <= 0)
      return attempt(w);
    auto self = shared_from_this();
    Worker *wp = &w;
    reactor().post(
        [self, wp] {
          if (!wp->ended)
            self->attempt(*wp);
        },
        request_delay);
  }

  bool claim(Worker &w) {
    std::lock_guard lock(segs->mutex);
    auto &list = segs->segments;
    if (!segmented) {
      if (!list.empty() && !list[0].active && list[0].pos < list[0].end) {
        list[0].active = true;
        w.claim = 0;
        return true;
      }
      return false;
    }
    w.taken_over = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!list[i].active && list[i].pos < list[i].end) {
        list[i].active = true;
        w.claim = i;
        return true;
      }
    }
    auto split = split_for_free_worker(list, spec.min_split);
    Worker *quiet_owner = nullptr;
    if (!split.split) {
      const auto now = std::chrono::steady_clock::now();
      split = take_over_segment(list, spec.min_split, [&](std::size_t i) {
        const Worker *o = owner_of(i);
        return o && o->in_call && o->body && !o->taken_over && !o->handed_over &&
               now - o->last_bytes >= quiet_time;
      });
      if (!split.split)
        return false;
      quiet_owner = owner_of(split.source);
      w.taken_over = true;
    }
    segs->unwritten.resize(list.size(), 0);
    w.claim = split.index;
    if (quiet_owner) {
      quiet_owner->handed_over = true;
      quiet_owner->call.cancel();
    }
    return true;
  }

  Worker *owner_of(std::size_t index) {
    for (auto &o : workers)
      if (!o->ended && o->claim == index)
        return o.get();
    return nullptr;
  }

  // Whether a running body could still hand the rest of its range to a free worker.
  bool takeover_possible() {
    std::lock_guard lock(segs->mutex);
    const std::uint64_t t = std::max<std::uint64_t>(lowered_split_threshold(spec.min_split), 1);
    for (auto &o : workers) {
      if (o->ended || !o->claim || !o->in_call || !o->body || o->taken_over || o->handed_over ||
          *o->claim >= segs->segments.size())
        continue;
      const Segment &s = segs->segments[*o->claim];
      if (s.pos < s.end && (s.end - s.pos) / 2 < t)
        return true;
    }
    return false;
  }

  void attempt(Worker &w) {
    if (stopping)
      return end_worker(w, tl::unexpected(Error::cancelled_error()));
    std::uint64_t pos = 0, end = 0;
    bool gone = false;
    {
      std::lock_guard lock(segs->mutex);
      gone = *w.claim >= segs->segments.size();
      if (segs->unwritten.size() < segs->segments.size())
        segs->unwritten.resize(segs->segments.size(), 0);
      if (!gone) {
        pos = segs->segments[*w.claim].pos;
        end = segs->segments[*w.claim].end;
      }
    }
    if (gone)
      return end_worker(w, fail("download segment " + std::to_string(*w.claim) + " disappeared"));
    if (writes->failed.load())
      return end_worker(w, tl::unexpected(*writes->error()));
    w.attempt_start = pos;
    w.last_bytes = std::chrono::steady_clock::now();
    w.handed_over = false;
    if (pos >= end)
      return attempt_succeeded(w);
    w.request_end = end;
    if (segmented && spec.video_cdn)
      w.request_end = std::min(end, sat_add(pos, std::max<std::uint64_t>(spec.request_step, 1)));
    HttpRequest req =
        build_request_headers(net->client_slot.get(), spec.url, spec.default_user_agent, spec.headers);
    req.small_reads = (net->global_limiter && net->global_limiter->rate() != 0) ||
                      (spec.own_limiter && spec.own_limiter->rate() != 0);
    if (segmented) {
      req.add_header("Range", "bytes=" + std::to_string(pos) + "-" + std::to_string(w.request_end - 1));
      if (spec.if_range)
        req.add_header("If-Range", *spec.if_range);
    }
    w.expected = 0;
    w.received = 0;
    w.exact.reset();
    w.body = false;
    w.attempt_error.reset();
    w.attempt_final = false;
    w.retry_after.reset();
    w.in_call = true;
    auto self = shared_from_this();
    Worker *wp = &w;
    HttpHandlers h;
    h.on_head = [self, wp](const HttpResponseHead &head) { return self->on_head(*wp, head); };
    h.on_body = [self, wp](std::string_view chunk) { return self->on_body(*wp, chunk); };
    h.on_end = [self, wp](Status st) { self->on_end(*wp, std::move(st)); };
    w.call = reactor().start(std::move(req), std::move(h), spec.timeouts);
  }

  // Ends the attempt with a failure that no retry can mend.
  bool refuse_final(Worker &w, Error err) {
    w.attempt_error = std::move(err);
    w.attempt_final = true;
    return false;
  }

  bool refuse_status(Worker &w, const HttpResponseHead &head, std::string message) {
    if (head.status == 503 || head.status == 429)
      if (const auto value = head.header("Retry-After"))
        w.retry_after = retry_after_seconds(*value, utc_now());
    w.attempt_error = head.status == 407
                          ? proxy_login_error()
                          : Error(std::move(message), ErrorKind::Network, static_cast<int>(head.status));
    return false;
  }

  bool on_head(Worker &w, const HttpResponseHead &head) {
    first_answered(w);
    if (segmented) {
      const ValidatorCheck copy = check_validators(head, spec.etag, spec.last_modified);
      if (head.status != 206) {
        // A full answer to a range request that carried If-Range: the server holds another copy now
        // (unless the answer still shows the copy asked for, when the server merely ignored the range).
        if (head.status == 200 && spec.if_range && copy != ValidatorCheck::Same)
          return refuse_final(w, Error(std::string(changed_on_server_message), ErrorKind::Network));
        return refuse_status(
            w, head, "server did not accept the byte range (HTTP " + std::to_string(head.status) + ")");
      }
      // A server that ignores If-Range serves ranges of whatever copy it holds now.
      if (copy == ValidatorCheck::Different)
        return refuse_final(w, Error(std::string(changed_on_server_message), ErrorKind::Network));
      if (auto ok = check_range_response(head, w.attempt_start, w.request_end - 1, spec.total_size); !ok) {
        // A valid Content-Range that contradicts the request is what the server holds: asking again gives
        // the same answer. Another total means another copy.
        if (const auto parsed = response_content_range(head)) {
          if (spec.total_size && parsed->total != *spec.total_size)
            return refuse_final(w, ok.error().wrap(std::string(changed_on_server_message)));
          if (parsed->first != w.attempt_start || parsed->last != w.request_end - 1)
            return refuse_final(w, ok.error());
        }
        w.attempt_error = ok.error();
        return false;
      }
    } else if (head.status < 200 || head.status > 299) {
      return refuse_status(w, head, "server answered HTTP " + std::to_string(head.status));
    }
    w.body = true;
    progress->connections.fetch_add(1, std::memory_order_relaxed);
    w.expected = w.request_end > w.attempt_start ? w.request_end - w.attempt_start : 0;
    w.received = 0;
    w.exact = head.exact_length;
    if (!segmented && w.exact) {
      std::lock_guard lock(segs->mutex);
      Segment &s = segs->segments[*w.claim];
      if (s.start == 0 && s.pos == 0 && s.end != unknown_end && *w.exact > s.end) {
        s.end = *w.exact;
        w.request_end = *w.exact;
      }
    }
    return true;
  }

  BodyStep on_body(Worker &w, std::string_view chunk) {
    if (stopping)
      return BodyStep::stop();
    w.last_bytes = std::chrono::steady_clock::now();
    const std::size_t len = chunk.size();
    if (segmented && sat_add(w.received, len) > w.expected) {
      w.attempt_error = Error("server sent more bytes than the requested range", ErrorKind::Network);
      return BodyStep::stop();
    }
    // A pause for a limiter or for the writes is not a quiet body: the quiet time counts from its end.
    if (writes->queued.load() >= queued_limit) {
      w.last_bytes += queue_pause;
      return BodyStep::pause_for(queue_pause);
    }
    if (auto wait = pay_for_chunk(net->global_limiter.get(), w.credit_global, len)) {
      w.last_bytes += std::chrono::duration_cast<std::chrono::steady_clock::duration>(*wait);
      return BodyStep::pause_for(*wait);
    }
    if (auto wait = pay_for_chunk(spec.own_limiter.get(), w.credit_own, len)) {
      w.last_bytes += std::chrono::duration_cast<std::chrono::steady_clock::duration>(*wait);
      return BodyStep::pause_for(*wait);
    }
    w.credit_global = std::max(0.0, w.credit_global - static_cast<double>(len));
    w.credit_own = std::max(0.0, w.credit_own - static_cast<double>(len));
    w.received = sat_add(w.received, len);

    const std::size_t i = *w.claim;
    std::uint64_t old_pos = 0, n = 0, limit = 0;
    {
      std::lock_guard lock(segs->mutex);
      if (writes->failed.load()) {
        w.attempt_error = writes->error();
        w.attempt_final = true;
        return BodyStep::stop();
      }
      if (i >= segs->segments.size() || segs->unwritten.size() < segs->segments.size()) {
        w.attempt_error = Error("download segment " + std::to_string(i) + " disappeared");
        return BodyStep::stop();
      }
      Segment &s = segs->segments[i];
      limit = std::min(w.request_end, s.end);
      n = std::min<std::uint64_t>(limit > s.pos ? limit - s.pos : 0, len);
      old_pos = s.pos;
      s.pos = sat_add(s.pos, n);
      segs->unwritten[i] += n; // saved positions stay behind until the bytes are written
    }
    if (n > 0) {
      if (!w.pending.empty() && (w.pending_segment != i || w.pending_at + w.pending.size() != old_pos))
        hand_over_pending(w);
      if (w.pending.empty()) {
        w.pending_at = old_pos;
        w.pending_segment = i;
        if (!w.pending_timer) {
          w.pending_timer = true;
          auto self = shared_from_this();
          Worker *wp = &w;
          reactor().post(
              [self, wp] {
                wp->pending_timer = false;
                self->hand_over_pending(*wp);
              },
              write_delay);
        }
      }
      w.pending.append(chunk.data(), static_cast<std::size_t>(n));
      progress->add_downloaded(n);
      if (w.pending.size() >= write_step || old_pos + n >= limit)
        hand_over_pending(w);
    }
    if (old_pos + n >= limit) {
      if (!segmented)
        return BodyStep::stop();
      std::lock_guard lock(segs->mutex);
      if (i >= segs->segments.size() || segs->segments[i].end < w.request_end)
        return BodyStep::stop(); // a split took the rest of this response
    }
    return BodyStep::go();
  }

  // A body has ended: the workers waiting for a quiet body look again at once, so that the last of them
  // ends with the last body instead of at its next check.
  void on_end(Worker &w, Status st) {
    end_call(w, std::move(st));
    for (auto &o : workers) {
      if (o->ended || !o->waiting_takeover || !o->waiting_retry)
        continue;
      o->waiting_retry = false;
      o->waiting_takeover = false;
      ++o->retry_generation;
      run(*o);
    }
  }

  // The bytes a worker has gathered go to the writes, behind all handed over before.
  void hand_over_pending(Worker &w) {
    if (w.pending.empty() || !file)
      return;
    std::string bytes;
    bytes.reserve(write_step);
    bytes.swap(w.pending);
    writes->queued.fetch_add(bytes.size());
    std::optional<std::uint64_t> size_before;
    if (restores_size(w.pending_at + bytes.size()))
      size_before = expected_file_size(w.pending_at);
    run_on_flusher([file = file, segs = segs, writes = writes, index = w.pending_segment,
                    offset = w.pending_at, bytes = std::move(bytes),
                    size_before] { write_run(file, segs, writes, index, offset, bytes, size_before); });
  }

  void end_call(Worker &w, Status st) {
    hand_over_pending(w);
    w.in_call = false;
    first_answered(w);
    if (w.body) {
      w.body = false;
      progress->connections.fetch_sub(1, std::memory_order_relaxed);
    }
    if (stopping)
      return end_worker(w, tl::unexpected(Error::cancelled_error()));
    if (w.handed_over) { // the rest of the range went to a free worker: this one is complete
      w.handed_over = false;
      return attempt_succeeded(w);
    }
    if (w.attempt_error)
      return attempt_failed(w, *w.attempt_error, false);
    const bool cut_short = !st && st.error().code == partial_body_code;
    if (!st && !(cut_short && segmented))
      return attempt_failed(w, st.error(), cut_short);
    bool short_end = false;
    if (auto verdict = end_of_body(w, short_end); !verdict)
      return attempt_failed(w, verdict.error(), short_end);
    attempt_succeeded(w);
  }

  // The verdict on a body that has ended; `short_end` tells that it ended before what its answer announced.
  Status end_of_body(Worker &w, bool &short_end) {
    std::lock_guard lock(segs->mutex);
    if (*w.claim >= segs->segments.size())
      return fail("download segment " + std::to_string(*w.claim) + " disappeared");
    Segment &s = segs->segments[*w.claim];
    auto completeness = [&]() -> Status {
      if (s.pos >= std::min(w.request_end, s.end))
        return {};
      short_end = true;
      return fail("connection closed early", ErrorKind::Network);
    };
    if (segmented) {
      if (s.end < w.request_end || w.received == w.expected)
        return completeness();
      short_end = true;
      return fail("server returned " + std::to_string(w.received) + " bytes for a range of " +
                      std::to_string(w.expected) + " bytes",
                  ErrorKind::Network);
    }
    // A body shorter than the length its response announced is never taken as the whole file.
    if (w.exact && w.received < *w.exact) {
      short_end = true;
      return fail("connection closed early", ErrorKind::Network);
    }
    if (!spec.total_size || s.end == unknown_end) {
      s.end = s.pos;
      return {};
    }
    if (s.start == 0 && w.exact && w.received == *w.exact && *w.exact == s.pos) {
      s.end = s.pos;
      return {};
    }
    return completeness();
  }

  void attempt_succeeded(Worker &w) {
    bool again = false, gone = false;
    {
      std::lock_guard lock(segs->mutex);
      gone = *w.claim >= segs->segments.size();
      if (!gone) {
        Segment &s = segs->segments[*w.claim];
        if (s.pos < s.end) {
          again = true;
        } else {
          s.active = false;
          w.claim.reset();
        }
      }
    }
    if (gone)
      return end_worker(w, fail("download segment " + std::to_string(*w.claim) + " disappeared"));
    if (again) {
      w.attempts = 0;
      {
        std::lock_guard lock(segs->mutex);
        w.reached = std::max(w.reached, segs->segments[*w.claim].pos);
      }
      return attempt(w);
    }
    run(w);
  }

  // `short_end`: the body ended before the length its answer announced, the server closing it.
  void attempt_failed(Worker &w, Error err, bool short_end) {
    // A full or read-only disk fails the download at once: a new attempt would write to the same disk.
    if (err.cancelled() || disk_refuses_writes(err))
      return end_worker(w, tl::unexpected(std::move(err)));
    bool give_up = w.attempt_final;
    {
      std::lock_guard lock(segs->mutex);
      Segment dummy{};
      const bool gone = *w.claim >= segs->segments.size();
      Segment &s = gone ? dummy : segs->segments[*w.claim];
      if (s.pos > w.reached) {
        w.attempts = 1;
        w.reached = s.pos;
      } else {
        ++w.attempts;
      }
      // A body that stops at the same byte on every try is the server's doing: retries cannot help.
      if (short_end && w.cut_at == s.pos) {
        ++w.cut_repeats;
      } else {
        w.cut_at = short_end ? std::optional<std::uint64_t>(s.pos) : std::nullopt;
        w.cut_repeats = short_end ? 1 : 0;
      }
      if (w.cut_repeats >= same_cut_limit) {
        err = err.wrap("the server ends the file at byte " + std::to_string(s.pos) +
                       " on every request, before the end it announced");
        give_up = true;
      }
      if (give_up || gone || w.attempts > spec.retry_budget) {
        s.active = false;
        w.claim.reset();
        give_up = true;
      } else if (!segmented) {
        progress->sub_downloaded(s.pos > s.start ? s.pos - s.start : 0);
        s.pos = s.start;
      }
    }
    if (give_up)
      return end_worker(w, tl::unexpected(std::move(err)));
    if (!segmented) // after the writes handed over before
      run_on_flusher([file = file] { (void)file->set_size(0); });
    const std::uint32_t exp = std::min<std::uint32_t>(w.attempts, 5);
    auto pause = spec.retry_unit * std::min<std::int64_t>(std::int64_t(1) << exp, 30);
    if (w.retry_after) // the server said when to come back
      pause = spec.retry_unit * static_cast<std::int64_t>(std::min(*w.retry_after, retry_after_limit));
    w.waiting_retry = true;
    const std::uint64_t generation = ++w.retry_generation;
    auto self = shared_from_this();
    Worker *wp = &w;
    reactor().post(
        [self, wp, generation] {
          if (wp->ended || !wp->waiting_retry || wp->retry_generation != generation)
            return;
          wp->waiting_retry = false;
          self->attempt(*wp);
        },
        pause);
  }

  void end_worker(Worker &w, Status st) {
    if (w.ended)
      return;
    w.ended = true;
    w.waiting_retry = false;
    w.waiting_takeover = false;
    w.gated = false;
    --live;
    if (!st) {
      if (!first_failure && !download_cancelled.load())
        first_failure = st.error();
      if (!stopping)
        stop_all();
    }
    first_answered(w);
    if (live == 0)
      finish();
  }

  void stop_all() {
    stopping = true;
    for (auto &w : workers) {
      if (w->ended)
        continue;
      if (w->in_call)
        w->call.cancel();
      else if (w->waiting_retry || w->gated)
        end_worker(*w, tl::unexpected(Error::cancelled_error()));
    }
  }

  // The size the output file has while the transfer runs: a segmented one was given its whole size at the
  // start; a single stream is written in order, up to `written_end`.
  std::uint64_t expected_file_size(std::uint64_t written_end) const {
    return segmented ? *spec.total_size : written_end;
  }

  // Whether a write that ends at `end` would give a file cut under the transfer its expected size again:
  // every write of a single stream, the last bytes of a segmented file.
  bool restores_size(std::uint64_t end) const { return !segmented || end == *spec.total_size; }

  void finish() {
    if (finished)
      return;
    finished = true;
    bool incomplete = false;
    {
      std::lock_guard lock(segs->mutex);
      for (auto &s : segs->segments) {
        s.active = false;
        if (s.pos < s.end)
          incomplete = true;
      }
    }
    // The verdict of the final flush comes back to the reactor.
    auto self = shared_from_this();
    run_on_flusher([self, file = file, segs = segs, writes = writes, incomplete] {
      Status flushed = flush_at_end(*file, *writes);
      if (!flushed) {
        std::lock_guard lock(segs->mutex);
        segs->flush_failed = true;
      }
      HttpReactor::instance().post([self, incomplete, flushed = std::move(flushed)] {
        self->deliver(std::move(flushed), incomplete);
      });
    });
  }

  void deliver(Status flushed, bool incomplete) {
    Status result;
    if (!flushed)
      result = flushed;
    else if (download_cancelled.load())
      result = tl::unexpected(Error::cancelled_error());
    else if (first_failure)
      result = tl::unexpected(*first_failure);
    else if (auto failed = writes->error())
      result = tl::unexpected(*failed);
    else if (segmented && incomplete)
      result = fail(std::string(parts_missing_message));
    if (result && file) {
      std::uint64_t written_end = 0;
      {
        std::lock_guard lock(segs->mutex);
        if (!segs->segments.empty())
          written_end = segs->segments[0].pos;
      }
      if (auto whole = file->check_whole(expected_file_size(written_end)); !whole) {
        file_damaged = true;
        result = tl::unexpected(whole.error());
      }
    }
    // A failed flush leaves the file with bytes that may be lost: as a damaged file, it is started again.
    if (writes->damaged.load() || !flushed)
      file_damaged = true;
    if (file_damaged) {
      // The next attempt starts the file again.
      std::lock_guard lock(segs->mutex);
      segs->segments.clear();
      segs->unwritten.clear();
      segs->flush_failed = false;
      progress->downloaded.store(spec.base_count, std::memory_order_relaxed);
    }
    file.reset();
    auto fn = std::move(done);
    done = nullptr;
    if (fn)
      fn(std::move(result));
  }

  // Steps run before any worker: the folder, the file, and the segment list.
  Status prepare() {
    const auto parent = spec.output_path.parent_path();
    if (!parent.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(parent, ec);
      if (ec)
        return fail(os_error(ec.value(), "could not create the folder " + parent.string()));
    }
    auto opened = OutputFile::open(spec.output_path);
    if (!opened)
      return fail(opened.error());
    file = *opened;
    if (spec.written) {
      auto id = file->identity();
      if (!id)
        return fail(id.error());
      *spec.written = *id;
    }
    segmented = spec.resumable && spec.total_size.has_value();
    std::lock_guard lock(segs->mutex);
    auto &list = segs->segments;
    if (segmented) {
      const std::uint64_t total = *spec.total_size;
      bool rebuild = list.empty() || segs->flush_failed;
      if (!list.empty()) {
        auto size = file->size();
        if (!size)
          return fail(size.error());
        if (*size == 0 && segs->done_bytes_locked() > 0)
          rebuild = true;
      }
      if (rebuild) {
        list = initial_segments(total, spec.connections, spec.min_split);
        if (auto r = file->set_size(0); !r)
          return r;
      }
      auto size = file->size();
      if (!size)
        return fail(size.error());
      if (*size != total) {
        mark_sparse(*file);
        if (auto r = file->set_size(total); !r)
          return r;
      }
    } else {
      if (auto r = file->set_size(0); !r)
        return r;
      list = {Segment{0, 0, spec.total_size.value_or(unknown_end), false}};
    }
    for (auto &s : list)
      s.active = false;
    segs->unwritten.assign(list.size(), 0);
    segs->flush_failed = false;
    progress->downloaded.store(spec.base_count + segs->done_bytes_locked(), std::memory_order_relaxed);
    return {};
  }
};

void TransferHandle::cancel() {
  if (!state)
    return;
  state->download_cancelled.store(true);
  auto s = state;
  HttpReactor::instance().post([s] {
    if (s->started && !s->finished)
      s->stop_all();
  });
}

TransferHandle start_http_transfer(TransferSpec spec, SharedNetwork net, SharedSegments segments,
                                   SharedProgress progress, std::function<void(Status)> done) {
  TransferHandle handle;
  handle.state = std::make_shared<TransferHandle::State>();
  auto s = handle.state;
  s->spec = std::move(spec);
  s->net = std::move(net);
  s->segs = std::move(segments);
  s->progress = std::move(progress);
  s->done = std::move(done);
  auto prepared = s->prepare();
  if (!prepared) {
    HttpReactor::instance().post([s, err = prepared.error()] {
      s->finished = true;
      s->file.reset();
      auto fn = std::move(s->done);
      if (fn)
        fn(tl::unexpected(err));
    });
    return handle;
  }
  HttpReactor::instance().post([s] { s->start_workers(); });
  return handle;
}

asio::awaitable<Status> download_http_file(TransferSpec spec, SharedNetwork net, SharedSegments segments,
                                           SharedProgress progress, CancelToken token) {
  auto registration = std::make_shared<CancelToken::Registration>();
  auto result = co_await await_reactor<void>([&](std::function<void(Status)> complete) {
    TransferHandle h = start_http_transfer(std::move(spec), std::move(net), std::move(segments),
                                           std::move(progress), std::move(complete));
    *registration = token.on_cancel([h]() mutable { h.cancel(); });
    return h;
  });
  registration->reset();
  if (token.cancelled() && !result)
    co_return tl::unexpected(Error::cancelled_error());
  co_return result;
}

} // namespace yorv::engine
