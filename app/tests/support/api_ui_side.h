#pragma once
// The UI thread's side of the local API's channel, for tests of the API without the program.

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "api.h"

namespace yorv::app::test {

// The UI thread's side of the channel as the program runs it: it takes what comes every few milliseconds,
// and an add is answered once it is taken. What it took is kept, in order, without the answers.
class UiSide {
public:
  explicit UiSide(std::shared_ptr<ApiChannel> channel)
      : channel_(std::move(channel)), pump_([this](std::stop_token stop) {
          while (!stop.stop_requested()) {
            take_waiting();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  // Everything taken so far, oldest first; each call gives what came since the last one.
  std::vector<ApiUiRequest> taken() {
    take_waiting();
    std::lock_guard lock(mutex_);
    return std::exchange(taken_, {});
  }

private:
  void take_waiting() {
    std::lock_guard lock(mutex_);
    for (auto &request : channel_->drain()) {
      if (auto *add = std::get_if<AddRequest>(&request); add && add->answer)
        std::exchange(add->answer, nullptr)->give();
      taken_.push_back(std::move(request));
    }
  }

  std::shared_ptr<ApiChannel> channel_;
  std::mutex mutex_;
  std::vector<ApiUiRequest> taken_;
  std::jthread pump_;
};

} // namespace yorv::app::test
