#include "tools.h"

#include <unistd.h>

#include "process.h"

namespace fs = std::filesystem;

namespace yorv::engine {

std::vector<fs::path> tool_dirs(const fs::path &data_folder) {
  std::vector<fs::path> out;
  if (data_folder.is_absolute())
    out.push_back(data_folder / "tools");
  return out;
}

std::optional<fs::path> find_tool_exe(std::string_view name, const std::vector<fs::path> &dirs) {
  for (const auto &d : dirs) {
    if (!d.is_absolute())
      continue;
    fs::path p = d / std::string(name);
    if (::access(p.c_str(), X_OK) == 0 && fs::is_regular_file(p))
      return p;
  }
  return find_on_path(name);
}

} // namespace yorv::engine
