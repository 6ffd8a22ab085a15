#pragma once
// The async runtime: one io_context run by four worker threads, a pool for blocking work, a pool of its
// own for long file work (hashing, copies, deletions), an injectable clock, and awaitable waits that race a
// cancellation token.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include "cancel.h"
#include "error.h"

namespace yorv::engine {

using SteadyTime = std::chrono::steady_clock::time_point;
using UtcTime = std::chrono::system_clock::time_point;

// Local calendar time of the computer's time zone.
struct LocalTime {
  int year = 1970;
  unsigned month = 1;   // 1..12
  unsigned day = 1;     // 1..31
  unsigned yday = 0;    // day of the year, 0..365
  unsigned weekday = 0; // 0 Monday .. 6 Sunday
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
};

LocalTime local_time_of(UtcTime t);

// Clocks are injected so that queue, schedule, quota and retry behaviour is tested without waiting.
class Clock {
public:
  virtual ~Clock() = default;
  virtual SteadyTime steady_now() const = 0;
  virtual UtcTime utc_now() const = 0;
  virtual LocalTime local_now() const = 0;
};

class SystemClock final : public Clock {
public:
  SteadyTime steady_now() const override { return std::chrono::steady_clock::now(); }
  UtcTime utc_now() const override { return std::chrono::system_clock::now(); }
  LocalTime local_now() const override { return local_time_of(utc_now()); }
};

// A clock that moves only when told to; the local time is set apart from the UTC time.
class ManualClock final : public Clock {
public:
  ManualClock();
  SteadyTime steady_now() const override;
  UtcTime utc_now() const override;
  LocalTime local_now() const override;
  // Moves the steady and UTC clocks forward together.
  void advance(std::chrono::nanoseconds d);
  void set_utc(UtcTime t);
  void set_local(LocalTime t);

private:
  mutable std::mutex mutex_;
  SteadyTime steady_;
  UtcTime utc_;
  LocalTime local_;
};

// Debug check that the engine's state mutex is never held across a wait: the engine's lock guard
// counts its depth per thread and every wait below asserts the count is zero.
int &state_lock_depth();
void assert_no_state_lock(const char *where);

class Runtime {
public:
  struct Options {
    unsigned workers = 4;
    unsigned blocking_threads = 8;
    unsigned file_threads = 4;
    std::shared_ptr<Clock> clock;
  };
  Runtime();
  explicit Runtime(Options options);
  ~Runtime();
  Runtime(const Runtime &) = delete;
  Runtime &operator=(const Runtime &) = delete;

  asio::io_context &io() { return io_; }
  asio::thread_pool &pool() { return pool_; }
  // Long file work, kept apart so that a big copy never holds up the engine loop or a list save.
  asio::thread_pool &files() { return files_; }
  const Clock &clock() const { return *clock_; }
  std::shared_ptr<Clock> clock_ptr() const { return clock_; }

  // Every task runs on a strand of its own, so a wait and its cancellation never race.
  asio::strand<asio::io_context::executor_type> new_strand() { return asio::make_strand(io_); }

  // Starts a detached task; an exception that escapes it is written to standard error.
  void spawn(std::function<asio::awaitable<void>()> task, std::string name = "task");

  // Number of spawned tasks that have not ended yet.
  size_t live_tasks() const { return live_.load(); }

  // Stops the workers: gives running tasks up to `limit` to end, then abandons them.
  void shutdown(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

private:
  std::shared_ptr<Clock> clock_;
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard_;
  asio::thread_pool pool_;
  asio::thread_pool files_;
  std::vector<std::thread> workers_;
  std::atomic<size_t> live_{0};
  bool stopped_ = false;
};

using RuntimeHandle = std::shared_ptr<Runtime>;

namespace detail {

// One completion that may come from any thread, from the token or from the awaiting side's own
// cancellation slot; the first wins, later ones are dropped.
template <class T, class Handler> struct OnceState : std::enable_shared_from_this<OnceState<T, Handler>> {
  std::mutex mutex;
  std::optional<Handler> handler;
  asio::any_io_executor executor;
  CancelToken::Registration registration;
  std::function<void()> on_cancelled; // stops the operation's own work, when it has any

  OnceState(Handler h, asio::any_io_executor ex) : handler(std::move(h)), executor(std::move(ex)) {}

  void complete(Result<T> r) {
    std::optional<Handler> h;
    std::function<void()> stop;
    CancelToken::Registration reg;
    {
      std::lock_guard lock(mutex);
      if (!handler)
        return;
      reg = std::move(registration);
      h.emplace(std::move(*handler));
      handler.reset();
      if (!r && r.error().cancelled())
        stop = std::move(on_cancelled);
      on_cancelled = nullptr;
    }
    if (stop)
      stop();
    asio::post(executor, [h = std::move(*h), r = std::move(r)]() mutable { std::move(h)(std::move(r)); });
  }
};

} // namespace detail

// Awaits one completion. `start` gets a callable `complete(Result<T>)` that may be called from any
// thread and a setter for a function that stops the work when the wait is cancelled. A cancelled
// token (or a cancelled awaiting operation) completes with ErrorKind::Cancelled at once.
template <class T, class Start> asio::awaitable<Result<T>> async_once(const CancelToken &token, Start start) {
  assert_no_state_lock("async_once");
  auto ex = co_await asio::this_coro::executor;
  // Named locals instead of temporaries inside the co_await expression: GCC 12 mishandles those.
  auto initiation = [token, ex, start = std::move(start)](auto handler) mutable {
    // Once `start` has handed the work on, the wait may complete on another thread and the awaiting
    // frame, which holds this lambda, may go: from then on only locals are used.
    const CancelToken tok = token;
    Start begin = std::move(start);
    using H = decltype(handler);
    auto slot = asio::get_associated_cancellation_slot(handler);
    auto st = std::make_shared<detail::OnceState<T, H>>(std::move(handler), ex);
    std::weak_ptr<detail::OnceState<T, H>> weak = st;
    if (slot.is_connected()) {
      slot.assign([weak](asio::cancellation_type) {
        if (auto s = weak.lock())
          s->complete(tl::unexpected(Error::cancelled_error()));
      });
    }
    auto complete = [st](Result<T> r) { st->complete(std::move(r)); };
    auto set_stop = [st](std::function<void()> fn) {
      std::lock_guard lock(st->mutex);
      if (st->handler)
        st->on_cancelled = std::move(fn);
    };
    begin(std::function<void(Result<T>)>(complete), std::function<void(std::function<void()>)>(set_stop));
    // The registration holds the state until the wait completes (complete() drops it).
    auto reg = tok.on_cancel([st] { st->complete(tl::unexpected(Error::cancelled_error())); });
    std::lock_guard lock(st->mutex);
    if (st->handler)
      st->registration = std::move(reg);
  };
  Result<T> result = co_await asio::async_initiate<const asio::use_awaitable_t<> &, void(Result<T>)>(
      std::move(initiation), asio::use_awaitable);
  co_return result;
}

// Waits until the token is cancelled; always ends with the cancelled error.
asio::awaitable<Status> wait_cancelled(const CancelToken &token);

// Sleeps for `d`; ends early with the cancelled error when the token is cancelled.
asio::awaitable<Status> sleep_for(std::chrono::nanoseconds d, const CancelToken &token);

// Runs `fn` on the blocking pool. When the token wins, the work goes on but its result is dropped.
template <class T>
asio::awaitable<Result<T>> run_blocking(asio::thread_pool &pool, const CancelToken &token,
                                        std::function<Result<T>()> fn) {
  auto start = [&pool, fn = std::move(fn)](std::function<void(Result<T>)> complete, auto) mutable {
    asio::post(pool, [fn = std::move(fn), complete = std::move(complete)]() mutable {
      try {
        complete(fn());
      } catch (const std::exception &e) {
        complete(tl::unexpected(Error(std::string("worker crashed: ") + e.what())));
      }
    });
  };
  Result<T> result = co_await async_once<T>(token, std::move(start));
  co_return result;
}

} // namespace yorv::engine
