#pragma once
// Changing the settings of a running engine.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "manager.h"

namespace yorv::engine {

Status engine_set_settings(const EngineHandle &engine, Settings settings);
void recategorize_downloads(Engine &engine);

} // namespace yorv::engine
