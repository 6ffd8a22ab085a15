#include "autostart.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "whole_file.h"

namespace yorv::app {

std::filesystem::path autostart_entry_path() {
  std::filesystem::path config;
  if (const char *x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
    config = x;
  else if (const char *home = std::getenv("HOME"); home && *home)
    config = std::filesystem::path(home) / ".config";
  else
    config = ".config";
  return config / "autostart" / "OxelDownload.desktop";
}

std::optional<std::string> autostart_exec_line(std::string_view exe_path) {
  if (exe_path.empty())
    return std::nullopt;
  std::string quoted = "\"";
  for (const char c : exe_path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return std::nullopt;
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted += "\" --background";
  // Field codes start with '%', and the value itself is a string whose backslashes are escaped.
  // GLib looks for the program under its name before the field codes are expanded, so it finds no
  // program whose path holds "%%": such a path is started through env, which GLib does find.
  std::string out = exe_path.find('%') == std::string_view::npos ? "" : "/usr/bin/env ";
  for (const char c : quoted) {
    if (c == '%')
      out += "%%";
    else if (c == '\\')
      out += "\\\\";
    else
      out.push_back(c);
  }
  return out;
}

std::optional<std::string> autostart_entry_text(std::string_view exe_path) {
  const auto exec = autostart_exec_line(exe_path);
  if (!exec)
    return std::nullopt;
  return "[Desktop Entry]\nType=Application\nName=Yorv Download\nComment=Download manager\nExec=" + *exec +
         "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

bool autostart_enabled() {
  std::error_code ec;
  return std::filesystem::exists(autostart_entry_path(), ec);
}

std::optional<std::string> current_executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec)
    return std::nullopt;
  return p.string();
}

bool set_autostart_for(bool on, std::string_view exe_path) {
  const auto entry = autostart_entry_path();
  std::error_code ec;
  if (!on) {
    if (!std::filesystem::exists(entry, ec))
      return false;
    return std::filesystem::remove(entry, ec) && !ec;
  }
  const auto text = autostart_entry_text(exe_path);
  if (!text)
    return false;
  std::filesystem::create_directories(entry.parent_path(), ec);
  if (ec)
    return false;
  // Written beside the entry, then renamed over it.
  engine::AtomicWrite how;
  how.mode = 0644;
  how.temp = entry.parent_path() / (".OxelDownload.desktop." + std::to_string(::getpid()));
  return engine::write_file_atomic(entry, *text, how).has_value();
}

bool set_autostart(bool on) {
  if (!on)
    return set_autostart_for(false, {});
  const auto exe = current_executable_path();
  if (!exe)
    return false;
  return set_autostart_for(true, *exe);
}

bool installed_marker_exists(const std::filesystem::path &data_folder) {
  std::error_code ec;
  return std::filesystem::is_regular_file(data_folder / installed_marker_name, ec);
}

} // namespace yorv::app
