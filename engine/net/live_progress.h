#pragma once
// Run-time state shared between a download's table entry and the task that transfers it:
// the live progress figures and the shared segment lists. Written by the transfer without the
// engine's state mutex; read by the views and the engine loop.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "download_record.h"

namespace yorv::engine {

// Live figures of one download. Every field is read and written as a whole value (relaxed atomics).
struct LiveProgress {
  std::atomic<uint64_t> downloaded{0};
  std::atomic<uint64_t> torrent_uploaded{0};     // bytes sent to peers in this session
  std::atomic<uint64_t> torrent_upload_speed{0}; // bytes per second
  std::atomic<double> torrent_speed{0.0};        // download, bytes per second
  std::atomic<uint64_t> total{0};                // total size learnt while running, 0 = unknown
  std::atomic<uint32_t> connections{0};          // connections or peers now active
  std::atomic<uint32_t> parts_total{0};
  std::atomic<uint32_t> parts_done{0};
  std::atomic<bool> torrent{false}; // a torrent's seeding flag: its total is known and all present
  std::atomic<bool> joining{false}; // video and audio are being joined

  void add_downloaded(uint64_t n) { downloaded.fetch_add(n, std::memory_order_relaxed); }
  void sub_downloaded(uint64_t n) {
    uint64_t cur = downloaded.load(std::memory_order_relaxed);
    while (!downloaded.compare_exchange_weak(cur, cur >= n ? cur - n : 0, std::memory_order_relaxed)) {
    }
  }
};

// The shared segment list of one stream: a mutex around the ranges (the `active` flag of a Segment
// is the claim of a worker). Take the mutex only briefly, never across a request, a limiter wait or
// a file write.
//
// Saved positions never run ahead of the data on disk: a worker that reserves bytes by advancing
// `pos` before its write records them in `unwritten` (same index as the segment) and clears them
// once the write has completed. A saved list takes `pos - unwritten`.
struct SegmentList {
  std::mutex mutex;
  std::vector<Segment> segments;
  std::vector<uint64_t> unwritten; // empty, or one entry per segment
  // A flush of the stream's file failed: the positions may describe bytes that never reached the disk.
  // No list is saved with them, and the next transfer starts the file again.
  bool flush_failed = false;

  // Call with the mutex held.
  uint64_t done_bytes_locked() const {
    uint64_t sum = 0;
    for (const auto &s : segments)
      sum += s.done_bytes();
    return sum;
  }
  uint64_t done_bytes() {
    std::lock_guard lock(mutex);
    return done_bytes_locked();
  }
  // Call with the mutex held: the list as it may be saved (claims cleared, unwritten bytes left out, in the
  // file's order).
  std::vector<Segment> saved_locked() const {
    std::vector<Segment> out = segments;
    for (size_t i = 0; i < out.size(); ++i) {
      out[i].active = false;
      uint64_t u = i < unwritten.size() ? unwritten[i] : 0;
      uint64_t p = out[i].pos >= u ? out[i].pos - u : 0;
      out[i].pos = p < out[i].start ? out[i].start : p;
    }
    sort_segments(out);
    return out;
  }
  std::vector<Segment> saved() {
    std::lock_guard lock(mutex);
    return saved_locked();
  }
  bool positions_lost() {
    std::lock_guard lock(mutex);
    return flush_failed;
  }
  void mark_flush_failed() {
    std::lock_guard lock(mutex);
    flush_failed = true;
  }
  void replace(std::vector<Segment> list) {
    std::lock_guard lock(mutex);
    segments = std::move(list);
    for (auto &s : segments)
      s.active = false;
    unwritten.clear();
    flush_failed = false;
  }
};

using SharedSegments = std::shared_ptr<SegmentList>;
using SharedProgress = std::shared_ptr<LiveProgress>;

} // namespace yorv::engine
