#pragma once
// Atomic replacement of the JSON files in the data folder: write a temporary file beside the target,
// flush it, rename it over the target, flush the folder.

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error.h"

namespace yorv::engine {

// The document text: two-space indent, LF line ends, no final line feed.
std::string json_pretty_text(const nlohmann::ordered_json &value);

Status write_json_atomic(const std::filesystem::path &target, const nlohmann::ordered_json &value);

// The same replacement for a document text that the caller has already built.
Status write_text_atomic(const std::filesystem::path &target, std::string_view text);

// The temporary file beside a target: its extension replaced by "json.tmp.<pid>".
std::filesystem::path atomic_temp_path(const std::filesystem::path &target);

// "<target minus extension>.<extension>": the names of the files kept beside a target.
std::filesystem::path with_extension(const std::filesystem::path &target, std::string_view extension);

} // namespace yorv::engine
