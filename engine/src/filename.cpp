/*
 * Cuts a name at its last dot and lowers only A to Z, so other bytes stay as they are.
 */
#include "filename.h"

namespace yorv::engine {

std::string file_extension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
    return {};
  std::string ext(name.substr(dot + 1));
  for (char &c : ext)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

} // namespace yorv::engine
