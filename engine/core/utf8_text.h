#pragma once
// UTF-8 checks for text read from files, and Unicode white space.

#include <string>
#include <string_view>

namespace yorv::engine {

// The Unicode White_Space characters.
bool is_unicode_space(char32_t c);

// The text without Unicode white space at either end; invalid sequences are never white space.
std::string_view trim_unicode_space(std::string_view text);

// True when the bytes are well-formed UTF-8.
bool valid_utf8(std::string_view bytes);

// The text with every invalid sequence replaced by U+FFFD (one per maximal invalid prefix).
std::string utf8_lossy(std::string_view bytes);

// The character that starts at `i`, moving `i` past it; a byte that starts no valid sequence stands for
// itself. `i` must be inside the text.
char32_t next_code_point(std::string_view text, std::size_t &i);

} // namespace yorv::engine
