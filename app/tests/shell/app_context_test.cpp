#include "app_context.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>

using namespace yorv::app;

namespace {

QApplication &app() {
  static int argc = 1;
  static char name[] = "app_context_test";
  static char *argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: at exit Qt's own statics (the input devices of shown windows) may already be gone.
  static QApplication *a = new QApplication(argc, argv);
  return *a;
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

// A main window as the shell has it: a close request hides it, and it quits only when the answer says so.
template <class Base> class TrayKept : public Base {
public:
  CloseAnswer answer = CloseAnswer::Hide;
  int close_requests = 0;

protected:
  void closeEvent(QCloseEvent *event) override {
    ++close_requests;
    event->ignore();
    this->hide();
    if (answer == CloseAnswer::HideAndQuit)
      quit_program();
  }
};
using TrayKeptWidget = TrayKept<QWidget>;
using TrayKeptWindow = TrayKept<QWindow>; // as a window of the markup UI is

// Runs the event loop until it ends or `limit` passes; whether it ended by itself.
bool loop_ends_within(QApplication &a, std::chrono::milliseconds limit) {
  bool watchdog = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    watchdog = true;
    QCoreApplication::exit(1);
  });
  guard.start(static_cast<int>(limit.count()));
  const int rc = a.exec();
  return !watchdog && rc == 0;
}

// Quitting while the main window is on screen and the tray keeps it: the loop ends all the same (Exit,
// SIGTERM, SIGINT), a modal box open at that moment included, and no window is asked to close.
TEST(AppContext, QuitEndsTheLoopWhileTheWindowIsShown) {
  QApplication &a = app();
  struct Case {
    const char *name;
    bool widget;
    bool modal_box_open;
  };
  for (const Case c :
       {Case{"widget window", true, false}, Case{"widget window, a modal box open", true, true},
        Case{"markup window", false, false}, Case{"markup window, a modal box open", false, true}}) {
    SCOPED_TRACE(c.name);
    TrayKeptWidget widget;
    TrayKeptWindow window;
    QWidget icon; // another top-level on screen, as the tray icon's own window is
    icon.show();
    QObject *owner = c.widget ? static_cast<QObject *>(&widget) : &window;
    if (c.widget)
      widget.show();
    else
      window.show();
    QTimer::singleShot(0, owner, [&] {
      if (!c.modal_box_open)
        return quit_program();
      QTimer::singleShot(0, owner, [] { quit_program(); });
      QDialog box;
      box.exec(); // ended by the quit, as a message box would be
    });
    EXPECT_TRUE(loop_ends_within(a, std::chrono::seconds(10)));
    EXPECT_EQ(widget.close_requests + window.close_requests, 0); // never asked, so never refused
  }
  // Nothing shows the window again once the program is quitting (the delayed raises of start-up).
  QWidget w;
  raise_window(&w);
  EXPECT_FALSE(w.isVisible());
}

TEST(AppContext, ClosingTheWindowFollowsTheTrayRule) {
  QApplication &a = app();
  // Kept in the tray: hidden, the loop goes on.
  {
    TrayKeptWidget w;
    w.answer = on_main_window_close(true, true);
    w.show();
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.close_requests, 1);
  }
  // Not kept: hidden, and the loop ends.
  {
    TrayKeptWidget w;
    w.answer = on_main_window_close(false, true);
    w.show();
    QTimer::singleShot(0, &w, [&] { w.close(); });
    EXPECT_TRUE(loop_ends_within(a, std::chrono::seconds(10)));
    EXPECT_FALSE(w.isVisible());
  }
}

} // namespace
