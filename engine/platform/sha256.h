#pragma once
// The SHA-256 digest of a file.

#include <filesystem>
#include <string>

#include "error.h"

namespace yorv::engine {

// SHA-256 of a file as 64 lower-case hex digits, read in 64 KiB blocks.
Result<std::string> sha256_file(const std::filesystem::path &p);

} // namespace yorv::engine
