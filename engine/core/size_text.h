#pragma once
// Short size text for byte counts and, with "/s" behind it, speeds: "512 B", "1.50 KB" ... "TB".

#include <cstdint>
#include <string>

namespace yorv::engine {

// Below 1024 the count and " B"; else two decimals (exact value, ties to even) and KB, MB, GB or TB, base
// 1024.
std::string format_size(std::uint64_t bytes);

} // namespace yorv::engine
