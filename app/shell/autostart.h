#pragma once
// Start at log-in: an XDG autostart entry that runs the program with "--background".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace yorv::app {

// $XDG_CONFIG_HOME/autostart/OxelDownload.desktop (default ~/.config).
std::filesystem::path autostart_entry_path();

// The Exec value for the executable: its path quoted by the Desktop Entry rules, then
// " --background" (a path holding '%' after "/usr/bin/env "); none for a path holding a control
// character.
std::optional<std::string> autostart_exec_line(std::string_view exe_path);

// The whole entry text for the executable.
std::optional<std::string> autostart_entry_text(std::string_view exe_path);

// Start at log-in is on exactly when the entry exists.
bool autostart_enabled();

// On: writes the entry for the running executable (replacing one that exists). Off: removes the
// entry when it exists. True when that last step succeeded.
bool set_autostart(bool on);
bool set_autostart_for(bool on, std::string_view exe_path);

// The path of the running executable, from /proc/self/exe.
std::optional<std::string> current_executable_path();

// The marker that the installer leaves in the data folder.
inline constexpr std::string_view installed_marker_name = "Installed";
bool installed_marker_exists(const std::filesystem::path &data_folder);

} // namespace yorv::app
