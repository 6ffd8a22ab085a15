#pragma once
// Atomic replacement of the JSON files in the data folder: write a temporary file beside the target,
// flush it, rename it over the target, flush the folder.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "error.h"

namespace yorv::engine {

// The document text: two-space indent, LF line ends, no final line feed.
std::string json_pretty_text(const nlohmann::ordered_json &value);

Status write_json_atomic(const std::filesystem::path &target, const nlohmann::ordered_json &value);

} // namespace yorv::engine
