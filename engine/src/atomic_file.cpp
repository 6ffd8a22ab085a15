#include "atomic_file.h"

#include <fstream>

// Placeholder: a plain write until the atomic form lands.
namespace yorv::engine {

std::string json_pretty_text(const nlohmann::ordered_json &value) { return value.dump(2); }

Status write_json_atomic(const std::filesystem::path &target, const nlohmann::ordered_json &value) {
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out << json_pretty_text(value);
  if (!out)
    return fail("could not atomically replace " + target.string());
  return {};
}

} // namespace yorv::engine
