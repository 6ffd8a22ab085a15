#include "limiter.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

namespace yorv::engine {
namespace {

using namespace std::chrono_literals;
using Clock = SpeedLimiter::Clock;

TEST(Limiter, Passes) {
  const auto t0 = Clock::now();
  struct Step {
    double need;
    std::chrono::milliseconds at;
    double remaining;
    std::chrono::milliseconds wait;
  };
  struct C {
    const char *name;
    uint64_t rate;
    std::vector<Step> steps;
  } cases[] = {
      {"no limit", 0, {{1e12, 0ms, 0, 0ms}}},
      {"a full bucket at the start", 1000, {{1000, 0ms, 0, 0ms}, {1, 0ms, 1, 1ms}}},
      {"more than the bucket holds", 1000, {{3500, 0ms, 2500, 1000ms}, {2500, 1000ms, 1500, 1000ms}}},
      {"refill is capped at one second", 1000, {{1000, 0ms, 0, 0ms}, {1500, 5000ms, 500, 500ms}}},
      {"zero bytes", 1000, {{1000, 0ms, 0, 0ms}, {0, 0ms, 0, 0ms}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SpeedLimiter l(c.rate, t0);
    for (const auto &s : c.steps) {
      const auto p = l.take(s.need, t0 + s.at);
      EXPECT_NEAR(p.remaining, s.remaining, 1e-6);
      EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(p.wait), s.wait);
    }
  }
}

TEST(Limiter, LoweringTheRateCapsStoredTokens) {
  const auto t0 = Clock::now();
  SpeedLimiter l(1000, t0);
  l.set_rate(100);
  const auto p = l.take(150, t0);
  EXPECT_NEAR(p.remaining, 50, 1e-6);
  EXPECT_EQ(p.wait, 500ms);
}

TEST(Limiter, AcquireWaitsAboutNOverRate) {
  asio::io_context io;
  SpeedLimiter l(100000);
  const auto start = Clock::now();
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { co_await limiter_acquire(l, 250000); }, asio::detached);
  io.run();
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_GT(secs, 1.3); // 100,000 pass at once, 150,000 take 1.5 s
  EXPECT_LT(secs, 2.5);
}

} // namespace
} // namespace yorv::engine
