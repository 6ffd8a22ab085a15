#pragma once
// The end of the program when its connection to the X server breaks (the server ended, the session went).
// Xlib and Qt's X11 platform then call exit(1), from whichever thread meets the broken connection first and
// often from two at once, while the engine and the renderer still run: static destructors run under running
// threads and the process dies by a signal, without its exit save. From the start of the event loop to the
// orderly exit save, such an end makes the exit save instead and ends the process at once with status 1.

#include "manager.h"

namespace yorv::app {

// Call on the UI thread once the event loop is about to run (the X11 platform is up).
void save_list_on_display_loss(const engine::EngineHandle &engine);
// Call on the UI thread once the orderly shut-down has saved the list: from here on an exit is the program's
// own.
void display_loss_handled_by_shutdown();

} // namespace yorv::app
