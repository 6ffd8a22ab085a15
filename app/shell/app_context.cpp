/*
 * Holds the rules for closing, quitting and raising windows and runs the UI thread's repeating
 * timers. Termination signals travel through a socket pair into the event loop, where they end the
 * program by the same quit_program call as other exits; the flag it sets also keeps raise_window
 * from showing a window afterwards.
 */
#include "app_context.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace yorv::app {

// Without a tray a hidden window could not be brought back from there, so close_to_tray counts
// only when a tray exists.
CloseAnswer on_main_window_close(bool tray_exists, bool close_to_tray) {
  return tray_exists && close_to_tray ? CloseAnswer::Hide : CloseAnswer::HideAndQuit;
}

bool tip_of_the_day_due(bool show_tips, std::int64_t tips_last_shown, std::int64_t now_seconds) {
  if (!show_tips)
    return false;
  if (tips_last_shown == 0)
    return true;
  // A clock set back counts as no time passed, so the tip waits.
  const std::int64_t elapsed = now_seconds < tips_last_shown ? 0 : now_seconds - tips_last_shown;
  // Last shown at 1000, the tip is not due at 87399 but is at 87400, a full 86400 seconds later.
  return elapsed > 86399;
}

namespace {
// The handler writes to end 0 and the event loop reads from end 1.
int g_signal_fds[2] = {-1, -1};
bool g_quitting = false; // UI thread only

// Only write() is used because a signal handler may call only async-signal-safe functions, which
// rules out Qt.
void on_signal(int) {
  const char b = 1;
  [[maybe_unused]] const auto n = ::write(g_signal_fds[0], &b, 1);
}
} // namespace

void quit_program() {
  g_quitting = true;
  // Not QCoreApplication::quit(): that first asks every window to close and gives up when one
  // refuses, as the main window does while the tray keeps it.
  QCoreApplication::exit(0);
}

bool quitting() {
  return g_quitting;
}

void quit_event_loop_on_signals() {
  // A repeated call returns here; if the pair cannot be made, the signals keep their earlier
  // handling.
  if (g_signal_fds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_fds) != 0)
    return;
  auto *notifier = new QSocketNotifier(g_signal_fds[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char b = 0;
    [[maybe_unused]] const auto n = ::read(g_signal_fds[1], &b, 1);
    quit_program();
  });
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP})
    ::sigaction(s, &sa, nullptr);
}

void raise_window(QWidget *w) {
  if (!w || quitting())
    return;
  w->show();
  // Clears only the minimised bit, so a maximised window stays maximised.
  w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  w->raise();
  w->activateWindow();
}

UiTimers::UiTimers(QObject *parent) : QObject(parent) {
  api_.setInterval(50);
  progress_.setInterval(100);
  housekeeping_.setInterval(250);
  countdown_.setInterval(1000);
  for (QTimer *t : {&api_, &progress_, &housekeeping_, &countdown_})
    t->setTimerType(Qt::PreciseTimer);
  // An empty std::function throws when called, so a body left unset is skipped.
  connect(&api_, &QTimer::timeout, this, [this] {
    if (bodies_.api_requests)
      bodies_.api_requests();
  });
  connect(&progress_, &QTimer::timeout, this, [this] {
    if (bodies_.progress)
      bodies_.progress();
  });
  connect(&housekeeping_, &QTimer::timeout, this, [this] {
    if (bodies_.housekeeping)
      bodies_.housekeeping();
  });
  connect(&countdown_, &QTimer::timeout, this, [this] {
    if (bodies_.countdown)
      bodies_.countdown();
  });
}

void UiTimers::start(Bodies bodies, bool with_api) {
  bodies_ = std::move(bodies);
  if (with_api)
    api_.start();
  progress_.start();
  housekeeping_.start();
  countdown_.start();
}

void UiTimers::stop() {
  progress_.stop();
  housekeeping_.stop();
  countdown_.stop();
}

} // namespace yorv::app
