#pragma once
// Token bucket that caps the bytes per second passing through it. One global bucket and one per download;
// every received chunk pays in both.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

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

  // Bytes that came in past the bucket, through a transfer that keeps to a rate of its own (a torrent
  // session): they are taken from the bucket all the same, which may owe up to ten seconds' worth, so that
  // the transfers that wait for it give way.
  void charge(double bytes, Clock::time_point now = Clock::now());

  // A transfer with a rate of its own takes part in the rate while a Member of it lives.
  class Member {
  public:
    explicit Member(SpeedLimiter &limiter) : limiter_(limiter) { limiter_.members_.fetch_add(1); }
    ~Member() { limiter_.members_.fetch_sub(1); }
    Member(const Member &) = delete;
    Member &operator=(const Member &) = delete;

  private:
    SpeedLimiter &limiter_;
  };

  // The rate each member may keep to now: the part of the rate that the transfers waiting for the bucket
  // leave, in equal shares. Those transfers keep an equal share of their own while they had to wait over
  // the last second (else what they took, with room to grow); 0 when there is no limit.
  std::uint64_t member_share(Clock::time_point now = Clock::now());

private:
  std::atomic<std::uint64_t> rate_;
  std::atomic<unsigned> members_{0};
  std::mutex mutex_;
  double tokens_;
  Clock::time_point last_refill_;
  // What take() granted: in the second under way, and per second over the last whole one.
  double taken_ = 0;
  double taken_rate_ = 0;
  bool waited_ = false, waited_last_ = false; // a take() had to wait
  Clock::time_point taken_since_;
};

using SharedLimiter = std::shared_ptr<SpeedLimiter>;

// Pays a limiter its share of a chunk that a paused transfer gets again until it is taken: `credit` holds the
// bytes of it already paid for. The pause before the chunk may be taken, or none when it may pass now (or
// the limiter is absent or off).
std::optional<std::chrono::nanoseconds> pay_for_chunk(SpeedLimiter *limiter, double &credit, std::size_t len);

// Completes when `n` bytes may pass. Cancellable through the awaiting operation's cancellation slot; tokens
// already taken are not returned.
asio::awaitable<void> limiter_acquire(SpeedLimiter &limiter, std::uint64_t n);

} // namespace yorv::engine
