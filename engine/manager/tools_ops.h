#pragma once
// The external tools' upkeep on the engine: the maintenance task and the menu's check, with the engine's
// runtime, its HTTP client as it is at that moment, and its data folder.

#include <string>

#include "error.h"
#include "manager.h"

namespace yorv::engine {

// Starts the maintenance task (first pass 20 seconds later, then 6 hours after each pass); it ends with the
// engine (engine_stop), also in the middle of a pass.
void start_tools_maintenance(const EngineHandle &engine);

// A pass at once, with the media converter's marker removed first so that its release is asked for.
void check_tools_now(const EngineHandle &engine);

// The user's self-update of the video downloader; blocks the calling thread (never the UI's).
Result<std::string> update_video_downloader(const Engine &engine);

} // namespace yorv::engine
