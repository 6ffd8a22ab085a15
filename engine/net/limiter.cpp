#include "limiter.h"

#include <algorithm>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace yorv::engine {

SpeedLimiter::SpeedLimiter(std::uint64_t bytes_per_second, Clock::time_point now)
    : rate_(bytes_per_second), tokens_(static_cast<double>(bytes_per_second)), last_refill_(now) {}

SpeedLimiter::Pass SpeedLimiter::take(double need, Clock::time_point now) {
  const std::uint64_t rate = this->rate();
  if (rate == 0 || need <= 0)
    return {};
  const double r = static_cast<double>(rate);
  std::lock_guard lock(mutex_);
  const double elapsed = now > last_refill_ ? std::chrono::duration<double>(now - last_refill_).count() : 0.0;
  last_refill_ = now;
  tokens_ = std::min(tokens_ + elapsed * r, r);
  if (tokens_ >= need) {
    tokens_ -= need;
    return {};
  }
  need -= tokens_;
  tokens_ = 0;
  const double secs = std::min(need / r, 1.0);
  return {need, std::chrono::nanoseconds(static_cast<std::int64_t>(secs * 1e9))};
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
