#pragma once

// Runs the event loop of a test until a condition holds or a limit passes.

#include <chrono>
#include <thread>

#include <QCoreApplication>

namespace yorv::app::test {

template <class F> bool pump_until(F f, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (f())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  QCoreApplication::processEvents();
  return f();
}

} // namespace yorv::app::test
