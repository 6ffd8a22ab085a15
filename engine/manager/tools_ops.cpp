/*
 * Hands the engine's own parts to the external tools' functions. The two background passes also
 * get engine->life, while the downloader update runs in the caller's thread and returns its result
 * directly.
 */
#include "tools_ops.h"

#include "engine_state.h"
#include "tool_fetch.h"
#include "tools.h"

namespace yorv::engine {

void start_tools_maintenance(const EngineHandle &engine) {
  spawn_tools_task(*engine->runtime, shared_http_client(engine->network->client_slot), engine->data_folder,
                   engine->hooks.tools, engine->life);
}

void check_tools_now(const EngineHandle &engine) {
  start_tools_pass_now(*engine->runtime, shared_http_client(engine->network->client_slot),
                       engine->data_folder, engine->hooks.tools, engine->life);
}

Result<std::string> update_video_downloader(const Engine &engine) {
  return update_video_downloader(tool_dirs(engine.data_folder), engine.hooks.tools.tool_run_limit);
}

} // namespace yorv::engine
