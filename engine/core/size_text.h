#pragma once
// Short size text for byte counts and, with "/s" behind it, speeds: "512 B", "1.50 KB" ... "TB"; and sizes
// given in KiB or MiB as bytes.

#include <cstdint>
#include <limits>
#include <string>

namespace yorv::engine {

// Below 1024 the count and " B"; else two decimals (exact value, ties to even) and KB, MB, GB or TB, base
// 1024.
std::string format_size(std::uint64_t bytes);

// Bytes per second as format_size's text and "/s"; NaN and negatives count as 0, values past the largest
// count as the largest.
std::string format_speed(double bytes_per_second);

// KiB and MiB counts (limits and sizes from the settings and the list) as bytes, held at the largest value
// instead of wrapping: a limit too large to count is no limit.
constexpr std::uint64_t kib_bytes(std::uint64_t kib) {
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  return kib > most / 1024 ? most : kib * 1024;
}
constexpr std::uint64_t mib_bytes(std::uint64_t mib) {
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  return mib > most / 1048576 ? most : mib * 1048576;
}

} // namespace yorv::engine
