#pragma once
// Instants as RFC 3339 texts, and the one range of instants that the program keeps.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace yorv::engine {

// Instants are kept in UTC with nanoseconds.
using JsonTimestamp = std::chrono::sys_time<std::chrono::nanoseconds>;

// Every instant the program keeps, from any source (lists, servers, the clock), lies in this range: whole
// years inside what 64-bit nanoseconds hold. Readers refuse an instant outside it, writers never write one.
inline constexpr JsonTimestamp timestamp_min{
    std::chrono::sys_days{std::chrono::year{1678} / std::chrono::January / 1}};
inline constexpr JsonTimestamp timestamp_max{
    std::chrono::sys_days{std::chrono::year{2262} / std::chrono::January / 1} - std::chrono::nanoseconds(1)};

inline constexpr bool timestamp_in_range(JsonTimestamp t) {
  return t >= timestamp_min && t <= timestamp_max;
}
// The nearest instant of the range.
inline constexpr JsonTimestamp clamp_timestamp(JsonTimestamp t) {
  return t < timestamp_min ? timestamp_min : t > timestamp_max ? timestamp_max : t;
}
// An instant given in whole seconds since 1970, when it lies in the range.
std::optional<JsonTimestamp> timestamp_from_unix_seconds(std::int64_t seconds);

// RFC 3339 with any offset ("Z", "+hh:mm", "-hh:mm" or "UTC" in any case); a blank or "t" may stand for "T".
// The fields must be in range (a second of 60 is taken as the next second), and so must the instant they
// name once the offset is applied. The error is the date parser's message, without a position; a well-formed
// text whose instant lies outside the range gives the error code ERANGE.
Result<JsonTimestamp> parse_rfc3339(std::string_view text);
// As parse_rfc3339, but a well-formed text whose instant lies outside the range gives the nearest end of the
// range and sets `clamped`.
Result<JsonTimestamp> parse_rfc3339_clamped(std::string_view text, bool &clamped);
// "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]Z", the fraction only when it is not zero. Exact for every
// instant the type holds.
std::string format_rfc3339(JsonTimestamp t);

// The calendar fields of an instant, for writers that build the text themselves.
struct UtcFields {
  int year;
  unsigned month, day, hour, minute, second;
  std::uint32_t nanosecond;
};
UtcFields utc_fields(JsonTimestamp t);

} // namespace yorv::engine
