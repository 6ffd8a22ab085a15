#pragma once
// The extension and the stem of a file name.

#include <string>
#include <string_view>

namespace yorv::engine {

// The ASCII-lower-cased text after the last "." of a name; empty when that dot is the first or last character
// or when there is none ("archive.tar.GZ" gives "gz", ".profile" and "summary." give "").
std::string file_extension(std::string_view name);

// The text before that dot; the whole name when it has no extension.
std::string file_stem(std::string_view name);

} // namespace yorv::engine
