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

TEST(Limiter, ChargedBytesAreOwedBeforeAnyPass) {
  const auto t0 = Clock::now();
  SpeedLimiter l(1000, t0);
  // 1,500 bytes came in past the bucket: its 1,000 go, and 500 are owed.
  l.charge(1500, t0);
  auto p = l.take(100, t0);
  EXPECT_NEAR(p.remaining, 100, 1e-6);
  EXPECT_EQ(p.wait, 600ms);
  // Half a second later the debt is paid; the next 100 bytes wait their own tenth of a second.
  p = l.take(100, t0 + 500ms);
  EXPECT_NEAR(p.remaining, 100, 1e-6);
  EXPECT_EQ(p.wait, 100ms);
  EXPECT_TRUE(l.take(100, t0 + 600ms).done());
  // At most ten seconds are owed.
  l.charge(1e9, t0 + 600ms);
  EXPECT_EQ(l.take(1, t0 + 10600ms).wait, 1ms);
  // Without a limit nothing is owed.
  SpeedLimiter open(0, t0);
  open.charge(1e9, t0);
  EXPECT_TRUE(open.take(1e9, t0).done());
}

TEST(Limiter, AnEarlierClockReadingNeverRefillsTwice) {
  const auto t0 = Clock::now();
  SpeedLimiter l(1000, t0);
  EXPECT_TRUE(l.take(1000, t0).done());
  EXPECT_TRUE(l.take(500, t0 + 500ms).done());
  // A caller that read the clock before the last pass: nothing is refilled, and the refill time stays.
  EXPECT_FALSE(l.take(1, t0 + 400ms).done());
  EXPECT_NEAR(l.take(600, t0 + 1000ms).remaining, 100, 1e-6);
}

TEST(Limiter, MembersShareWhatTheWaitingTransfersLeave) {
  const auto t0 = Clock::now();
  {
    SpeedLimiter open(0, t0);
    SpeedLimiter::Member m(open);
    EXPECT_EQ(open.member_share(t0), 0u); // no limit
  }
  SpeedLimiter l(3000, t0);
  SpeedLimiter::Member a(l);
  // Alone: the whole rate.
  EXPECT_EQ(l.member_share(t0), 3000u);
  SpeedLimiter::Member b(l);
  EXPECT_EQ(l.member_share(t0), 1500u);
  // A transfer that had to wait over the last second keeps an equal third.
  EXPECT_TRUE(l.take(3000, t0).done());
  EXPECT_FALSE(l.take(100, t0).done());
  EXPECT_EQ(l.member_share(t0 + 1000ms), 1000u);
  // One that took 400 bytes without waiting keeps 400 with a quarter more and 2 %: 560.
  EXPECT_TRUE(l.take(400, t0 + 1500ms).done());
  EXPECT_EQ(l.member_share(t0 + 2000ms), 1220u);
  // Nothing taken: the members share the whole rate again.
  EXPECT_EQ(l.member_share(t0 + 3000ms), 1500u);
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
