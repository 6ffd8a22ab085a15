#pragma once
// An unbounded first-in first-out channel between threads: sending never blocks, and a send after
// the receiving side closed it is dropped.

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace yorv::app {

template <class T> class Channel {
public:
  static std::shared_ptr<Channel> create() { return std::make_shared<Channel>(); }

  void send(T value) {
    std::lock_guard lock(mutex_);
    if (!closed_)
      queue_.push_back(std::move(value));
  }

  // Everything waiting, oldest first.
  std::vector<T> drain() {
    std::lock_guard lock(mutex_);
    std::vector<T> out(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    return out;
  }

  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
  }

private:
  std::mutex mutex_;
  std::deque<T> queue_;
  bool closed_ = false;
};

} // namespace yorv::app
