#pragma once
// UTF-8 checks for text read from files.

#include <string>
#include <string_view>

namespace yorv::engine {

// The text with every invalid sequence replaced by U+FFFD (one per maximal invalid prefix).
std::string utf8_lossy(std::string_view bytes);

} // namespace yorv::engine
