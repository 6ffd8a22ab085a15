/*
 * Supplies the listing function that runs the video tool, and joins the playlist dialog's view,
 * controller and window. The opener captures this object, so it must not be called after this
 * object is gone.
 */
#include "playlist_dialog_host.h"

#include "data_folder.h"
#include "dialog_window.h"
#include "tools.h"

namespace yorv::app {

namespace eng = yorv::engine;

std::function<eng::Result<eng::PlaylistListing>(const std::string &)>
playlist_lister(std::chrono::milliseconds time_limit) {
  return [time_limit](const std::string &address) {
    eng::VideoToolOptions options;
    // The tool is searched for on each call, not once when the function is made, so every listing
    // uses what is found then.
    options.ytdlp = eng::find_tool_exe("yt-dlp", eng::tool_dirs(eng::data_folder()));
    options.time_limit = time_limit;
    return eng::list_playlist_videos(address, options);
  };
}

PlaylistWindows::PlaylistWindows(QQmlEngine &qml, QWindow *main_window, eng::EngineHandle engine,
                                 PlaylistPorts ports) {
  controller_ = std::make_unique<PlaylistController>(view_, std::move(engine), std::move(ports));
  window_ = std::make_unique<DialogWindow>(qml, main_window, "PlaylistDialog.qml", view_);
}

PlaylistWindows::~PlaylistWindows() = default;

void PlaylistWindows::fill(DialogOpeners &openers) {
  openers.playlist = [this] { controller_->open(); };
}

} // namespace yorv::app
