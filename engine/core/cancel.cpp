/*
 * Runs registered callbacks at most once, when a token is cancelled. Copies of a token share one
 * State, so cancelling any copy cancels them all. on_cancel() files a callback under a number,
 * cancel() takes the whole map and runs it, and Registration::reset() removes its entry or, when
 * cancel() already has it, may wait on done_cv.
 */
#include "cancel.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace yorv::engine {

struct CancelToken::State {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool cancelled = false;
  bool executing = false;
  std::thread::id executor;
  uint64_t next_id = 1;
  std::map<uint64_t, std::function<void()>> callbacks;
  Registration parent_link; // keeps a child linked to its parent
};

struct CancelToken::Registration::Impl {
  std::weak_ptr<CancelToken::State> state;
  uint64_t id = 0;
};

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

CancelToken CancelToken::child() const {
  CancelToken c;
  // Held weakly, so a long-lived parent does not keep abandoned children alive through its
  // callback map.
  std::weak_ptr<State> weak = c.state_;
  auto link = on_cancel([weak] {
    if (auto s = weak.lock()) {
      CancelToken t;
      t.state_ = s;
      t.cancel();
    }
  });
  std::lock_guard lock(c.state_->mutex);
  c.state_->parent_link = std::move(link);
  return c;
}

void CancelToken::cancel() const {
  std::map<uint64_t, std::function<void()>> run;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled)
      return;
    state_->cancelled = true;
    state_->executing = true;
    state_->executor = std::this_thread::get_id();
    // Taken under the lock but run outside it, so a callback may use this same token without
    // deadlocking on the mutex.
    run.swap(state_->callbacks);
  }
  for (auto &[id, fn] : run) {
    if (fn)
      fn();
  }
  {
    std::lock_guard lock(state_->mutex);
    state_->executing = false;
  }
  state_->done_cv.notify_all();
}

bool CancelToken::cancelled() const {
  std::lock_guard lock(state_->mutex);
  return state_->cancelled;
}

CancelToken::Registration CancelToken::on_cancel(std::function<void()> fn) const {
  Registration reg;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->cancelled) {
      uint64_t id = state_->next_id++;
      state_->callbacks.emplace(id, std::move(fn));
      reg.impl_ = std::make_shared<Registration::Impl>();
      reg.impl_->state = state_;
      reg.impl_->id = id;
      return reg;
    }
  }
  // Reached only when already cancelled, so `fn` has not been moved from. The registration
  // returned is empty and resets to nothing.
  fn();
  return reg;
}

CancelToken::Registration::Registration(Registration &&other) noexcept : impl_(std::move(other.impl_)) {}

CancelToken::Registration &CancelToken::Registration::operator=(Registration &&other) noexcept {
  if (this != &other) {
    reset();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

CancelToken::Registration::~Registration() {
  reset();
}

void CancelToken::Registration::reset() {
  if (!impl_)
    return;
  auto impl = std::move(impl_);
  auto state = impl->state.lock();
  if (!state)
    return;
  std::unique_lock lock(state->mutex);
  if (state->callbacks.erase(impl->id) > 0)
    return;
  // Already taken by cancel(): wait until a run on another thread has finished.
  if (state->executing && state->executor != std::this_thread::get_id()) {
    // A callback that drops its own registration skips this wait, which could never end on the
    // executing thread.
    state->done_cv.wait(lock, [&] { return !state->executing; });
  }
}

} // namespace yorv::engine
