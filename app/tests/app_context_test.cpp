#include "app_context.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

using namespace yorv::app;

namespace {

QApplication &app() {
  static int argc = 1;
  static char name[] = "app_context_test";
  static char *argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication a(argc, argv);
  return a;
}

TEST(AppContext, CloseAnswer) {
  EXPECT_EQ(on_main_window_close(true, true), CloseAnswer::Hide);
  EXPECT_EQ(on_main_window_close(true, false), CloseAnswer::HideAndQuit);
  EXPECT_EQ(on_main_window_close(false, true), CloseAnswer::HideAndQuit);
  EXPECT_EQ(on_main_window_close(false, false), CloseAnswer::HideAndQuit);
}

TEST(AppContext, TipOfTheDay) {
  const std::int64_t now = 1'800'000'000;
  EXPECT_TRUE(tip_of_the_day_due(true, 0, now));
  EXPECT_FALSE(tip_of_the_day_due(true, now - 86399, now));
  EXPECT_TRUE(tip_of_the_day_due(true, now - 86400, now));
  EXPECT_FALSE(tip_of_the_day_due(true, now + 100, now)); // a clock before the last showing counts as 0 s
  EXPECT_FALSE(tip_of_the_day_due(false, 0, now));
}

TEST(AppContext, WindowRefOnlyOnItsThreadWhileItExists) {
  app();
  auto *w = new QWidget();
  WindowRef<QWidget> ref{QThread::currentThread(), w};
  EXPECT_EQ(ref.get(), w);
  QWidget *seen = w;
  std::thread([&] { seen = ref.get(); }).join();
  EXPECT_EQ(seen, nullptr);
  delete w;
  EXPECT_EQ(ref.get(), nullptr);
}

TEST(AppContext, TimersDrainAndStop) {
  QApplication &a = app();
  auto channel = ApiChannel::create();
  std::vector<ApiUiRequest> taken;
  int progress = 0, housekeeping = 0, countdown = 0;
  UiTimers timers;
  timers.start({[&] {
                  for (auto &r : channel->drain())
                    taken.push_back(std::move(r));
                },
                [&] { ++progress; }, [&] { ++housekeeping; }, [&] { ++countdown; }},
               true);
  EXPECT_EQ(timers.timer_50ms().interval(), 50);
  EXPECT_EQ(timers.timer_100ms().interval(), 100);
  EXPECT_EQ(timers.timer_250ms().interval(), 250);
  EXPECT_EQ(timers.timer_1s().interval(), 1000);
  std::thread([&] { channel->send(ApiShow{}); }).join();
  QElapsedTimer clock;
  clock.start();
  // Waits for what the checks below need, not for a fixed time: a loaded machine delays timers.
  while (clock.elapsed() < 10000 && (taken.empty() || countdown == 0 || progress < 5 || housekeeping < 2))
    a.processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(taken.size(), 1u);
  EXPECT_GE(progress, 5);
  EXPECT_GE(housekeeping, 2);
  EXPECT_GE(countdown, 1);
  timers.stop();
  EXPECT_TRUE(timers.api_timer_active()); // the 50 ms timer runs to the end of the process
  EXPECT_FALSE(timers.timer_100ms().isActive());
  EXPECT_FALSE(timers.timer_250ms().isActive());
  EXPECT_FALSE(timers.timer_1s().isActive());

  UiTimers without_api;
  without_api.start({}, false);
  EXPECT_FALSE(without_api.api_timer_active());
  EXPECT_TRUE(without_api.timer_100ms().isActive());
}

} // namespace
