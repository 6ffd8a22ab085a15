/*
 * Starts the worker threads that run io_, counts spawned coroutines in live_ and takes it all down
 * in a fixed order. spawn() gives each task its own strand, and the task's completion handler
 * lowers the count that shutdown() polls. The two waits at the end go through async_once(), where
 * the first completion wins. The local-time conversion and the hand-set clock are here too.
 */
#include "runtime.h"

#include <cassert>
#include <cstdio>
#include <ctime>
#include <exception>

#include <asio/detached.hpp>

namespace yorv::engine {

LocalTime local_time_of(UtcTime t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  LocalTime lt;
  lt.year = tm.tm_year + 1900;
  lt.month = static_cast<unsigned>(tm.tm_mon + 1);
  lt.day = static_cast<unsigned>(tm.tm_mday);
  lt.yday = static_cast<unsigned>(tm.tm_yday);
  // tm_wday counts from Sunday as 0: Sunday gives (0 + 6) % 7 = 6, Monday gives 0.
  lt.weekday = static_cast<unsigned>((tm.tm_wday + 6) % 7);
  lt.hour = static_cast<unsigned>(tm.tm_hour);
  lt.minute = static_cast<unsigned>(tm.tm_min);
  lt.second = static_cast<unsigned>(tm.tm_sec);
  return lt;
}

ManualClock::ManualClock()
    : steady_(std::chrono::steady_clock::time_point(std::chrono::hours(1000))),
      utc_(std::chrono::system_clock::now()), local_(local_time_of(utc_)) {}

SteadyTime ManualClock::steady_now() const {
  std::lock_guard lock(mutex_);
  return steady_;
}
UtcTime ManualClock::utc_now() const {
  std::lock_guard lock(mutex_);
  return utc_;
}
LocalTime ManualClock::local_now() const {
  std::lock_guard lock(mutex_);
  return local_;
}
void ManualClock::advance(std::chrono::nanoseconds d) {
  std::lock_guard lock(mutex_);
  steady_ += d;
  utc_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
}
void ManualClock::set_utc(UtcTime t) {
  std::lock_guard lock(mutex_);
  utc_ = t;
}
void ManualClock::set_local(LocalTime t) {
  std::lock_guard lock(mutex_);
  local_ = t;
}

int &state_lock_depth() {
  thread_local int depth = 0;
  return depth;
}

void assert_no_state_lock([[maybe_unused]] const char *where) {
#ifndef NDEBUG
  if (state_lock_depth() != 0) {
    std::fprintf(stderr, "engine state mutex held across a wait (%s)\n", where);
    assert(false && "engine state mutex held across a wait");
  }
#endif
}

Runtime::Runtime() : Runtime(Options{}) {}

Runtime::Runtime(Options options)
    : clock_(options.clock ? options.clock : std::make_shared<SystemClock>()), io_(),
      pool_(options.blocking_threads ? options.blocking_threads : 1),
      files_(options.file_threads ? options.file_threads : 1) {
  // Keeps run() from returning while there is no work yet; shutdown() releases it.
  guard_.emplace(asio::make_work_guard(io_));
  unsigned n = options.workers ? options.workers : 1;
  for (unsigned i = 0; i < n; ++i) {
    workers_.emplace_back([this] {
      // An exception from a handler leaves run(), which may simply be called again. Uncaught, it
      // would end the process; a normal return ends the worker.
      for (;;) {
        try {
          io_.run();
          return;
        } catch (const std::exception &e) {
          std::fprintf(stderr, "runtime worker: %s\n", e.what());
        }
      }
    });
  }
}

Runtime::~Runtime() {
  shutdown(std::chrono::milliseconds(2000));
}

void Runtime::spawn(std::function<asio::awaitable<void>()> task, std::string name) {
  assert_no_state_lock("spawn");
  // Counted before the task is launched, so its completion can never lower the count first.
  ++live_;
  asio::co_spawn(
      new_strand(),
      [task = std::move(task)]() -> asio::awaitable<void> {
        // The enclosing coroutine keeps `task` alive until the body ends, which matters when the
        // task is a lambda whose coroutine uses its captures.
        auto body = task();
        co_await std::move(body);
      },
      [this, name = std::move(name)](std::exception_ptr ep) {
        if (ep) {
          try {
            std::rethrow_exception(ep);
          } catch (const std::exception &e) {
            std::fprintf(stderr, "%s ended abnormally: %s\n", name.c_str(), e.what());
          } catch (...) {
            std::fprintf(stderr, "%s ended abnormally\n", name.c_str());
          }
        }
        --live_;
      });
}

void Runtime::shutdown(std::chrono::milliseconds limit) {
  if (stopped_)
    return;
  stopped_ = true;
  // From here the workers may return by themselves once no work is left.
  guard_.reset();
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The limit covers only this polling; the joins below take as long as handlers and pool work
  // already running need.
  while (live_.load() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  io_.stop();
  for (auto &t : workers_) {
    if (t.joinable())
      t.join();
  }
  // Both pools are told to stop before either is joined, so they wind down side by side.
  pool_.stop();
  files_.stop();
  pool_.join();
  files_.join();
}

asio::awaitable<Status> wait_cancelled(const CancelToken &token) {
  // Starts nothing and never calls complete, so only a cancellation can end the wait.
  auto start = [](std::function<void(Status)>, auto) {};
  Status st = co_await async_once<void>(token, std::move(start));
  co_return st;
}

asio::awaitable<Status> sleep_for(std::chrono::nanoseconds d, const CancelToken &token) {
  auto ex = co_await asio::this_coro::executor;
  auto timer = std::make_shared<asio::steady_timer>(ex);
  timer->expires_after(d);
  auto start = [timer, ex](std::function<void(Status)> complete,
                           std::function<void(std::function<void()>)> set_stop) {
    // The error code can be ignored: when the token stops the timer, the wait has already
    // completed and this later call is dropped. The handler's copy of `timer` keeps it alive until
    // then.
    timer->async_wait([complete, timer](const std::error_code &) { complete(Status{}); });
    // Cancelling the timer must happen on its own executor.
    set_stop([timer, ex] { asio::post(ex, [timer] { timer->cancel(); }); });
  };
  Status st = co_await async_once<void>(token, std::move(start));
  co_return st;
}

} // namespace yorv::engine
