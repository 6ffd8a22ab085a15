#pragma once
// Installing a pending update: the pending file and the installer are checked again in full, then the
// installer is started as a separate, silent process with an argument list, at most once per process.
// Only a copy that the setup installed (its marker beside the executable) updates itself.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "update_config.h"
#include "update_error.h"

namespace yorv::engine {

// The file the setup leaves beside the executable of a copy it installed.
inline constexpr std::string_view installed_copy_marker = "unins000.exe";

struct LaunchResult {
  enum class Kind { None, Error, Started } kind = Kind::None;
  UpdateError error;
  pid_t pid = -1;
};

// The installer's arguments after the program: five, or six with the restart switch.
std::vector<std::string> installer_arguments(bool restart, const std::optional<std::filesystem::path> &dir);

Result<pid_t> launch_installer(const std::filesystem::path &installer, bool restart,
                               const std::optional<std::filesystem::path> &dir);

LaunchResult run_pending_update(const UpdateConfig &config, bool restart);

// True when an installer was started now or earlier in this process; false when there is nothing to
// install or the pending update failed its check ("update rejected: {}" on standard error).
bool apply_pending_update(const UpdateConfig &config, bool restart);

bool is_installed_copy(const std::optional<std::filesystem::path> &program_folder);

// Whether an installer has been started by this process.
bool installer_started();

} // namespace yorv::engine
