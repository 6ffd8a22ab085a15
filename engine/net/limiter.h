#pragma once
// Token bucket that caps the bytes per second passing through it. One global bucket and one per download;
// every received chunk pays in both.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include <asio/awaitable.hpp>

namespace yorv::engine {

class SpeedLimiter {
public:
  using Clock = std::chrono::steady_clock;

  // The bucket starts full: one second's worth of bytes passes at once.
  explicit SpeedLimiter(std::uint64_t bytes_per_second = 0, Clock::time_point now = Clock::now());

  // 0 means no limit. Only the rate changes; tokens and the refill time stay.
  void set_rate(std::uint64_t bytes_per_second) { rate_.store(bytes_per_second, std::memory_order_relaxed); }
  std::uint64_t rate() const { return rate_.load(std::memory_order_relaxed); }

  // One pass of an acquire: refills the bucket, then takes `need` bytes when they are there, or else every
  // token there is. `remaining` is what is still owed, `wait` the pause before the next pass (at most 1 s).
  struct Pass {
    double remaining = 0;
    std::chrono::nanoseconds wait{0};
    bool done() const { return remaining <= 0; }
  };
  Pass take(double need, Clock::time_point now = Clock::now());

private:
  std::atomic<std::uint64_t> rate_;
  std::mutex mutex_;
  double tokens_;
  Clock::time_point last_refill_;
};

using SharedLimiter = std::shared_ptr<SpeedLimiter>;

// Completes when `n` bytes may pass. Cancellable through the awaiting operation's cancellation slot; tokens
// already taken are not returned.
asio::awaitable<void> limiter_acquire(SpeedLimiter &limiter, std::uint64_t n);

} // namespace yorv::engine
