#include "limiter.h"

#include <algorithm>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace yorv::engine {

namespace {
// How many seconds of bytes charged past the bucket it may owe: more is forgiven, so that a transfer that
// waits for it is never held back for long by a fault of the counts.
constexpr double owed_seconds = 10;
} // namespace

SpeedLimiter::SpeedLimiter(std::uint64_t bytes_per_second, Clock::time_point now)
    : rate_(bytes_per_second), tokens_(static_cast<double>(bytes_per_second)), last_refill_(now),
      taken_since_(now) {}

SpeedLimiter::Pass SpeedLimiter::take(double need, Clock::time_point now) {
  const std::uint64_t rate = this->rate();
  if (rate == 0 || need <= 0)
    return {};
  const double r = static_cast<double>(rate);
  std::lock_guard lock(mutex_);
  const double elapsed = now > last_refill_ ? std::chrono::duration<double>(now - last_refill_).count() : 0.0;
  last_refill_ = std::max(last_refill_, now); // a caller that read the clock earlier never refills twice
  tokens_ = std::min(tokens_ + elapsed * r, r);
  if (tokens_ >= need) {
    tokens_ -= need;
    taken_ += need;
    return {};
  }
  if (tokens_ > 0) {
    need -= tokens_;
    taken_ += tokens_;
    tokens_ = 0;
  }
  waited_ = true;
  // Bytes charged past the bucket are owed first.
  const double secs = std::min((need - tokens_) / r, 1.0);
  return {need, std::chrono::nanoseconds(static_cast<std::int64_t>(secs * 1e9))};
}

void SpeedLimiter::charge(double bytes, Clock::time_point now) {
  const std::uint64_t rate = this->rate();
  if (rate == 0 || bytes <= 0)
    return;
  const double r = static_cast<double>(rate);
  std::lock_guard lock(mutex_);
  const double elapsed = now > last_refill_ ? std::chrono::duration<double>(now - last_refill_).count() : 0.0;
  last_refill_ = std::max(last_refill_, now); // a caller that read the clock earlier never refills twice
  tokens_ = std::max(std::min(tokens_ + elapsed * r, r) - bytes, -owed_seconds * r);
}

std::uint64_t SpeedLimiter::member_share(Clock::time_point now) {
  const std::uint64_t rate = this->rate();
  if (rate == 0)
    return 0;
  const double r = static_cast<double>(rate);
  const double members = std::max(1u, members_.load());
  double taken_rate;
  bool waited;
  {
    std::lock_guard lock(mutex_);
    const double elapsed =
        now > taken_since_ ? std::chrono::duration<double>(now - taken_since_).count() : 0.0;
    if (elapsed >= 1.0) {
      taken_rate_ = taken_ / elapsed;
      waited_last_ = waited_;
      taken_ = 0;
      waited_ = false;
      taken_since_ = now;
    }
    taken_rate = taken_rate_;
    waited = waited_last_;
  }
  // The transfers that wait for the bucket keep an equal share while they had to wait for it; when they took
  // less than the bucket gave, what they took with a quarter more (and 2 % of the rate) to grow into.
  const double equal = r / (members + 1);
  double kept = 0;
  if (waited)
    kept = equal;
  else if (taken_rate > 0)
    kept = std::min(equal, taken_rate * 1.25 + r * 0.02);
  const double share = (r - kept) / members;
  return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(share));
}

std::optional<std::chrono::nanoseconds> pay_for_chunk(SpeedLimiter *limiter, double &credit,
                                                      std::size_t len) {
  if (!limiter || limiter->rate() == 0) {
    credit = static_cast<double>(len);
    return std::nullopt;
  }
  const double need = static_cast<double>(len);
  if (credit >= need)
    return std::nullopt;
  const auto pass = limiter->take(need - credit);
  credit = need - std::max(pass.remaining, 0.0);
  if (pass.done())
    return std::nullopt;
  return std::max(pass.wait, std::chrono::nanoseconds(1000000));
}

asio::awaitable<void> limiter_acquire(SpeedLimiter &limiter, std::uint64_t n) {
  double need = static_cast<double>(n);
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    const auto pass = limiter.take(need);
    if (pass.done())
      co_return;
    need = pass.remaining;
    timer.expires_after(pass.wait);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

} // namespace yorv::engine
