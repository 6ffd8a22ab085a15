/*
 * Splits a name at its last dot. file_stem() lets file_extension() decide whether that dot counts,
 * so ".profile" stays whole.
 */
#include "file_extension.h"

#include "text_util.h"

namespace yorv::engine {

std::string file_extension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
    return {};
  return ascii_lower(name.substr(dot + 1));
}

std::string file_stem(std::string_view name) {
  if (file_extension(name).empty())
    return std::string(name);
  return std::string(name.substr(0, name.rfind('.')));
}

} // namespace yorv::engine
