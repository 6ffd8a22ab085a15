/*
 * Scales a byte count down by 1024 until it suits a unit; speeds are first cut to a whole 64-bit
 * count and then take the same way.
 */
#include "size_text.h"

#include <array>
#include <charconv>
#include <string_view>

namespace yorv::engine {

std::string format_speed(double bytes_per_second) {
  std::uint64_t whole = 0;
  // Tested before the cast, because converting a double beyond the 64-bit range is undefined; NaN
  // fails both comparisons and leaves 0.
  if (bytes_per_second >= 18446744073709551615.0)
    whole = std::numeric_limits<std::uint64_t>::max();
  else if (bytes_per_second > 0.0)
    whole = static_cast<std::uint64_t>(bytes_per_second);
  return format_size(whole) + "/s";
}

std::string format_size(std::uint64_t bytes) {
  if (bytes < 1024)
    return std::to_string(bytes) + " B";
  static constexpr std::array<std::string_view, 4> units = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) * (1.0 / 1024.0);
  std::size_t unit = 0;
  // 1572864 starts as 1536 KB and ends as 1.5 MB; TB is the last unit, so larger values stay in
  // it.
  while (value >= 1024.0 && unit + 1 < units.size()) {
    value *= 1.0 / 1024.0;
    ++unit;
  }
  // to_chars is locale-free and rounds from the exact binary value, ties to even.
  std::array<char, 64> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 2);
  std::string out(buf.data(), res.ptr);
  out += ' ';
  out += units[unit];
  return out;
}

} // namespace yorv::engine
