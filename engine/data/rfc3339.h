#pragma once
// Instants as RFC 3339 texts.

#include <chrono>
#include <string>
#include <string_view>

#include "error.h"

namespace yorv::engine {

// Instants are kept in UTC with nanoseconds (years 1678 to 2261).
using JsonTimestamp = std::chrono::sys_time<std::chrono::nanoseconds>;

// RFC 3339 with any offset ("Z", "+hh:mm", "-hh:mm" or "UTC" in any case); a blank or "t" may stand for "T".
// The error is the date parser's message, without a position.
Result<JsonTimestamp> parse_rfc3339(std::string_view text);
// "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]Z", the fraction only when it is not zero.
std::string format_rfc3339(JsonTimestamp t);

} // namespace yorv::engine
