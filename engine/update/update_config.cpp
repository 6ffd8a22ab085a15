/*
 * Gathers the build's own values, the data folder and the caller's HTTP client into one
 * UpdateConfig; `timeouts` keeps its defaults.
 */
#include "update_config.h"

#include <system_error>

#include "update_build.h"
#include "version.h"

namespace fs = std::filesystem;

namespace yorv::engine {

fs::path update_folder_of(const fs::path &data_folder) {
  return data_folder / "update";
}

std::optional<fs::path> running_program_folder() {
  std::error_code ec;
  // The kernel keeps this link pointing at the running executable, so the result depends on
  // neither argv[0] nor the working directory. With `ec` a failed read gives nullopt instead of an
  // exception.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path())
    return std::nullopt;
  return exe.parent_path();
}

UpdateConfig builtin_update_config(const fs::path &data_folder, SharedHttpClient client) {
  UpdateConfig c;
  c.keys = load_builtin_public_keys();
  c.host = std::string(update_build::site_host);
  c.platform = std::string(update_build::platform);
  c.folder = update_folder_of(data_folder);
  c.running_version = app_version;
  c.program_folder = running_program_folder();
  c.client = std::move(client);
  return c;
}

} // namespace yorv::engine
