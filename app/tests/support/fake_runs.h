#pragma once

// Transfers that run until the test sets their outcome, for an engine's run hook: a download ends as the
// test says without any traffic.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "manager.h"
#include "runtime.h"

namespace yorv::app::test {

struct FakeRuns {
  std::mutex mutex;
  std::map<std::uint64_t, ::yorv::engine::Status> outcomes;
  void set(std::uint64_t id, ::yorv::engine::Status s) {
    std::lock_guard lock(mutex);
    outcomes[id] = std::move(s);
  }
  std::optional<::yorv::engine::Status> take(std::uint64_t id) {
    std::lock_guard lock(mutex);
    auto it = outcomes.find(id);
    if (it == outcomes.end())
      return std::nullopt;
    auto s = it->second;
    outcomes.erase(it);
    return s;
  }
};

inline asio::awaitable<::yorv::engine::Status> fake_run(std::shared_ptr<FakeRuns> runs, std::uint64_t id,
                                                        ::yorv::engine::CancelToken token) {
  for (;;) {
    if (auto s = runs->take(id))
      co_return *s;
    ::yorv::engine::Status slept = co_await ::yorv::engine::sleep_for(std::chrono::milliseconds(2), token);
    if (!slept)
      co_return slept;
  }
}

// The engine's run hook over `runs`.
inline void use_fake_runs(::yorv::engine::EngineHooks &hooks, std::shared_ptr<FakeRuns> runs) {
  hooks.run = [runs](::yorv::engine::EngineHandle, std::uint64_t id, ::yorv::engine::CancelToken token) {
    return fake_run(runs, id, std::move(token));
  };
}

} // namespace yorv::app::test
