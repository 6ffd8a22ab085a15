#include "display_loss.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include <QGuiApplication>

// Last: Xlib defines macros (Status, Bool, None) that clash with names above.
#include <X11/Xlib.h>

namespace yorv::app {

namespace {

enum State : int { idle = 0, armed = 1, ending = 2 };
std::atomic<int> g_state{idle};
engine::EngineHandle g_engine; // set while armed; used by the one thread that ends the program

// Makes the exit save and ends the process; only the first thread to come here does it, any other waits
// for that end.
[[noreturn]] void end_with_exit_save() {
  int expected = armed;
  if (!g_state.compare_exchange_strong(expected, ending)) {
    if (expected == ending)
      for (;;)
        ::pause();
    ::_exit(1); // nothing left to save: before the event loop, or after the orderly exit save
  }
  std::fputs("Saving the download list before the program ends.\n", stderr);
  engine::engine_stop(g_engine);
  engine::save_on_exit(*g_engine);
  std::fflush(stdout);
  ::_exit(1);
}

// Xlib's handler of a broken connection, on the thread that met it; it must not return (Xlib exits then).
int on_connection_broken(Display *) {
  std::fputs("The connection to the X server was lost.\n", stderr);
  end_with_exit_save();
}

// exit() on the UI thread (Qt's X11 platform's answer to a broken connection) destroys the thread's
// thread_local objects before anything else: this one makes the exit save first.
struct ExitOnUiThread {
  ~ExitOnUiThread() {
    if (g_state.load() != idle)
      end_with_exit_save();
  }
};

} // namespace

void save_list_on_display_loss(const engine::EngineHandle &engine) {
  g_engine = engine;
  thread_local ExitOnUiThread watch;
  (void)watch;
  g_state.store(armed);
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    XSetIOErrorHandler(on_connection_broken);
}

void display_loss_handled_by_shutdown() {
  int expected = armed;
  if (g_state.compare_exchange_strong(expected, idle)) {
    g_engine.reset();
    return;
  }
  if (expected == ending) // another thread is saving the list and ends the program
    for (;;)
      ::pause();
}

} // namespace yorv::app
