#pragma once
// Small ASCII text helpers: case, blanks, hex digits, base64, percent escapes and plain decimal numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace yorv::engine {

// Only A-Z and a-z change; every other byte stays as it is.
std::string ascii_lower(std::string_view s);
std::string ascii_upper(std::string_view s);
bool ascii_iequal(std::string_view a, std::string_view b);

// Space, tab, LF, CR, form feed and vertical tab.
bool is_ascii_space(char c);
std::string_view trim_ascii_space(std::string_view s);

// The value of a hex digit, or -1.
int hex_value(char c);
// Lower-case hex digits, two per byte.
std::string hex_lower(std::string_view bytes);

// Standard base64 with '=' padding and no line breaks.
std::string base64_encode(std::string_view bytes);

// Decodes %XX escapes; a '%' without two hex digits after it stays as it is.
std::string percent_decode_bytes(std::string_view s);

// Decimal digits with an optional leading '+'; nothing else, and no overflow.
std::optional<std::uint64_t> parse_u64(std::string_view s);

// Printable ASCII and tab only.
bool visible_text(std::string_view v);

} // namespace yorv::engine
