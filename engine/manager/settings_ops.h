#pragma once
// Changing the settings of a running engine.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "manager.h"

namespace yorv::engine {

Status engine_set_settings(const EngineHandle &engine, Settings settings);
// Changes the settings as they are when the change runs, with no other change of them in between (callable
// from any thread).
Status engine_update_settings(const EngineHandle &engine, const std::function<void(Settings &)> &change);
void recategorize_downloads(Engine &engine);

} // namespace yorv::engine
