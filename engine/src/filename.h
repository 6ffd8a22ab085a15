#pragma once
// File-name rules: extensions, cleaning of names from outside, unique names.

#include <string>
#include <string_view>

namespace yorv::engine {

// The ASCII-lower-cased text after the last "." of a name; empty when that dot is the first or last character
// or when there is none ("archive.tar.GZ" gives "gz", ".profile" and "summary." give "").
std::string file_extension(std::string_view name);

} // namespace yorv::engine
