#pragma once

// The event loop of the tests that need no windows: one core application per process, and a pump that runs
// it until a condition holds or a limit passes.

#include <chrono>
#include <thread>

#include <QCoreApplication>

namespace yorv::app::test {

inline QCoreApplication &core_application() {
  static int argc = 1;
  static char name[] = "app_test";
  static char *argv[] = {name, nullptr};
  static QCoreApplication *app = new QCoreApplication(argc, argv);
  return *app;
}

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
