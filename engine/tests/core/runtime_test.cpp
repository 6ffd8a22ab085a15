#include "runtime.h"

#include <atomic>
#include <future>

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>

#include <gtest/gtest.h>

using namespace yorv::engine;
using namespace std::chrono_literals;

namespace {

template <class T> T run_on(Runtime &rt, std::function<asio::awaitable<T>()> body) {
  std::promise<T> done;
  auto fut = done.get_future();
  rt.spawn([&]() -> asio::awaitable<void> { done.set_value(co_await body()); });
  EXPECT_EQ(fut.wait_for(10s), std::future_status::ready);
  return fut.get();
}

} // namespace

TEST(Runtime, SleepAndCancelTable) {
  Runtime rt;
  struct Case {
    const char *name;
    std::chrono::milliseconds sleep;
    int cancel_after_ms; // -1: never, 0: before the wait
    bool want_cancelled;
  };
  const Case cases[] = {
      {"short sleep ends", 20ms, -1, false},
      {"cancel before wait", 10s, 0, true},
      {"cancel during wait", 10s, 30, true},
  };
  for (const auto &c : cases) {
    CancelToken tok;
    if (c.cancel_after_ms == 0)
      tok.cancel();
    std::thread canceller;
    if (c.cancel_after_ms > 0) {
      canceller = std::thread([tok, ms = c.cancel_after_ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        tok.cancel();
      });
    }
    auto t0 = std::chrono::steady_clock::now();
    Status st =
        run_on<Status>(rt, [&]() -> asio::awaitable<Status> { co_return co_await sleep_for(c.sleep, tok); });
    auto took = std::chrono::steady_clock::now() - t0;
    if (canceller.joinable())
      canceller.join();
    EXPECT_EQ(!st && st.error().cancelled(), c.want_cancelled) << c.name;
    EXPECT_LT(took, 5s) << c.name;
  }
}

TEST(Runtime, ChildTokenCancelsWaitButNotParent) {
  Runtime rt;
  CancelToken parent;
  CancelToken child = parent.child();
  std::thread th([child] {
    std::this_thread::sleep_for(20ms);
    child.cancel();
  });
  Status st =
      run_on<Status>(rt, [&]() -> asio::awaitable<Status> { co_return co_await wait_cancelled(child); });
  th.join();
  EXPECT_FALSE(st);
  EXPECT_TRUE(st.error().cancelled());
  EXPECT_FALSE(parent.cancelled());
}

TEST(Runtime, BlockingWorkResultOrDroppedOnCancel) {
  Runtime rt;
  CancelToken tok;
  auto r = run_on<Result<int>>(rt, [&]() -> asio::awaitable<Result<int>> {
    co_return co_await run_blocking<int>(rt.pool(), tok, [] { return Result<int>(42); });
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 42);

  CancelToken tok2;
  std::atomic<bool> release{false};
  std::thread th([tok2] {
    std::this_thread::sleep_for(20ms);
    tok2.cancel();
  });
  auto r2 = run_on<Result<int>>(rt, [&]() -> asio::awaitable<Result<int>> {
    co_return co_await run_blocking<int>(rt.pool(), tok2, [&] {
      while (!release)
        std::this_thread::sleep_for(1ms);
      return Result<int>(1);
    });
  });
  th.join();
  EXPECT_FALSE(r2);
  EXPECT_TRUE(r2.error().cancelled());
  release = true;
}

// A wait started on the plain executor of several workers and completed from another thread before its
// start has returned: the awaiting coroutine goes on and ends on another worker while the start is still
// running, so the start must not touch the ended coroutine's frame.
TEST(Runtime, AWaitThatEndsBeforeItsStartReturns) {
  Runtime rt;
  constexpr int rounds = 200;
  std::atomic<int> ended{0};
  std::atomic<int> good{0};
  for (int i = 0; i < rounds; ++i) {
    auto resumed = std::make_shared<std::atomic<bool>>(false);
    auto start = [&rt, resumed](std::function<void(Result<int>)> complete, auto) {
      asio::post(rt.pool(), [complete] { complete(7); });
      // Holds the start until the coroutine has gone on (and with it its frame), or 5 s have passed.
      const auto limit = std::chrono::steady_clock::now() + 5s;
      while (!*resumed && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    };
    asio::co_spawn(
        rt.io(),
        [start, resumed, &good]() -> asio::awaitable<void> {
          CancelToken token;
          Result<int> r = co_await async_once<int>(token, start);
          if (r && *r == 7)
            ++good;
          *resumed = true;
        },
        [&ended](std::exception_ptr) { ++ended; });
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (ended.load() <= i && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(ended.load(), rounds);
  EXPECT_EQ(good.load(), rounds);
}

TEST(Runtime, ManualClockMovesOnlyWhenTold) {
  ManualClock c;
  auto s0 = c.steady_now();
  auto u0 = c.utc_now();
  c.advance(90s);
  EXPECT_EQ(c.steady_now() - s0, 90s);
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(c.utc_now() - u0), 90s);
  LocalTime lt;
  lt.hour = 2;
  lt.minute = 0;
  c.set_local(lt);
  EXPECT_EQ(c.local_now().hour, 2u);
}

TEST(Runtime, MessageChainJoinsCauses) {
  Error inner("connection refused");
  Error outer = inner.wrap("probe failed");
  EXPECT_EQ(message_chain(outer), "probe failed: connection refused");
}

TEST(RuntimeDeathTest, WaitUnderTheStateLockAbortsInDebugBuilds) {
#ifdef NDEBUG
  GTEST_SKIP() << "the lock check is compiled into debug builds only";
#else
  EXPECT_DEATH(
      {
        ++state_lock_depth();
        assert_no_state_lock("test");
      },
      "held across a wait");
#endif
}
