#pragma once
// Run-time state shared between a download's table entry and the task that transfers it:
// the live progress figures and the shared segment lists. Written by the transfer without the
// engine's state mutex; read by the views and the engine loop.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace yorv::engine {

// Live figures of one download. Every field is read and written as a whole value (relaxed atomics).
struct LiveProgress {
  std::atomic<uint64_t> downloaded{0};
  std::atomic<uint64_t> torrent_uploaded{0}; // first torrent figure
  std::atomic<uint64_t> torrent_second{0};   // second torrent figure
  std::atomic<double> torrent_speed{0.0};    // bytes per second
  std::atomic<uint64_t> total{0};            // total size learnt while running, 0 = unknown
  std::atomic<uint32_t> connections{0};      // connections or peers now active
  std::atomic<uint32_t> parts_total{0};
  std::atomic<uint32_t> parts_done{0};
  std::atomic<bool> torrent{false};
  std::atomic<bool> joining{false}; // video and audio are being joined

  void add_downloaded(uint64_t n) { downloaded.fetch_add(n, std::memory_order_relaxed); }
  void sub_downloaded(uint64_t n) {
    uint64_t cur = downloaded.load(std::memory_order_relaxed);
    while (!downloaded.compare_exchange_weak(cur, cur >= n ? cur - n : 0, std::memory_order_relaxed)) {
    }
  }
};

// One byte range of a stream while a transfer runs. `pos` is the next byte to write.
// `inflight` counts bytes reserved by a worker (pos already advanced) whose write has not
// completed yet; a saved position is `pos - inflight`, so it never runs ahead of the data on disk.
struct RunSegment {
  uint64_t start = 0;
  uint64_t pos = 0;
  uint64_t end = 0;
  bool claimed = false;
  uint64_t inflight = 0;

  uint64_t done() const { return pos > start ? pos - start : 0; }
  bool complete() const { return pos >= end; }
  // The position that may be saved: bytes below it are on disk (at least in the page cache).
  uint64_t saved_pos() const {
    uint64_t p = pos >= inflight ? pos - inflight : 0;
    return p < start ? start : p;
  }
};

// The shared segment list of one stream: a mutex around the ranges. Take the mutex only briefly,
// never across a request, a limiter wait or a file write.
struct SegmentList {
  std::mutex mutex;
  std::vector<RunSegment> segments;

  uint64_t done_bytes() {
    std::lock_guard lock(mutex);
    uint64_t sum = 0;
    for (const auto &s : segments)
      sum += s.done();
    return sum;
  }
};

using SharedSegments = std::shared_ptr<SegmentList>;
using SharedProgress = std::shared_ptr<LiveProgress>;

} // namespace yorv::engine
