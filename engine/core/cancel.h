#pragma once
// Cancellation tokens: a token is cancelled once and stays so; child tokens follow their parent
// (cancelling a child never touches the parent). Callbacks run on the thread that cancels.

#include <cstdint>
#include <functional>
#include <memory>

namespace yorv::engine {

class CancelToken {
public:
  CancelToken();

  // A new token that is cancelled when this one is (at once when this one already is).
  CancelToken child() const;

  void cancel() const;
  bool cancelled() const;

  // Keeps a callback registered while it lives. Its destructor unregisters the callback and, when
  // the callback is running on another thread, waits until it has returned.
  class Registration {
  public:
    Registration() = default;
    Registration(Registration &&other) noexcept;
    Registration &operator=(Registration &&other) noexcept;
    Registration(const Registration &) = delete;
    Registration &operator=(const Registration &) = delete;
    ~Registration();
    void reset();

  private:
    friend class CancelToken;
    struct Impl;
    std::shared_ptr<Impl> impl_;
  };

  // Runs `fn` once when the token is cancelled; at once (on this thread) when it already is.
  [[nodiscard]] Registration on_cancel(std::function<void()> fn) const;

  bool same_as(const CancelToken &other) const { return state_ == other.state_; }

  struct State;

private:
  std::shared_ptr<State> state_;
};

} // namespace yorv::engine
