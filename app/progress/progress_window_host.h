#pragma once
// Progress windows as the program shows them: the window markup loaded over its view object in the
// main window's QML engine, and the desktop's ports of the progress windows.

#include <functional>
#include <memory>

#include "progress_windows.h"

class QObject;
class QQmlEngine;

namespace yorv::app {

// Makes progress windows in `engine`; the markup is compiled when the first window opens.
std::function<std::unique_ptr<ProgressWindowHandle>(ProgressWindow &)>
qml_progress_window_maker(QQmlEngine *engine);

// The progress windows of the running program, in the main window's QML engine, with the desktop's
// message box and clipboard; the download folder and the list's refresh are the main window's.
std::unique_ptr<ProgressWindows>
make_program_progress_windows(const engine::EngineHandle &engine, QQmlEngine *qml,
                              std::function<void(const engine::DownloadView &)> open_download_folder,
                              std::function<void()> refresh_main_window, QObject *parent);

// Puts text on the system clipboard; the reason when it did not arrive there.
std::optional<std::string> set_clipboard_text(const std::string &text);

} // namespace yorv::app
