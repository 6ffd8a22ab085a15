#pragma once
// Bridges a callback-style reactor operation into an awaitable that follows asio's per-operation
// cancellation.

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include "error.h"

namespace yorv::engine {

// `start(complete)` begins the work and returns a handle whose cancel() stops it; `complete(Result<T>)` may
// be called from any thread, once.
template <class T, class Start> asio::awaitable<Result<T>> await_reactor(Start start) {
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<> &, void(Result<T>)>(
      [start = std::move(start)](auto handler) mutable {
        using Handler = decltype(handler);
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto ex = asio::get_associated_executor(handler);
        auto held = std::make_shared<std::optional<Handler>>(std::move(handler));
        auto once = std::make_shared<std::atomic<bool>>(false);
        auto complete = [held, ex, once](Result<T> r) {
          if (once->exchange(true))
            return;
          asio::post(ex, [held, r = std::move(r)]() mutable {
            Handler h = std::move(**held);
            held->reset();
            std::move(h)(std::move(r));
          });
        };
        auto handle = start(std::move(complete));
        if (slot.is_connected())
          slot.assign([handle](asio::cancellation_type) mutable { handle.cancel(); });
      },
      asio::use_awaitable);
}

} // namespace yorv::engine
