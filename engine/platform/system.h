#pragma once
// System services around a transfer: free-space and volume checks, file times, power actions after
// completion, the virus scan of finished files, and the per-user data folder.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace yorv::engine {

// ---- Disk space and volumes ----

// What the disk check asks of the file system; tests put their own answers in its place.
class VolumeQueries {
public:
  virtual ~VolumeQueries() = default;
  // Bytes available to the calling user on the volume that holds `folder`.
  virtual std::optional<std::uint64_t> free_bytes(const std::filesystem::path &folder) const;
  // The file-system name of that volume ("FAT32" for vfat, "ext4", ...), none when unknown.
  virtual std::optional<std::string> file_system_name(const std::filesystem::path &folder) const;
};

const VolumeQueries &system_volume_queries();

// Nothing when the destination can take the file, else the message to show. `needed` is what is still to be
// written; `file_size` the whole file's size, when known (for the 4 GiB limit of FAT).
std::optional<std::string> check_disk_space(const std::filesystem::path &folder, std::uint64_t needed,
                                            std::optional<std::uint64_t> file_size,
                                            const VolumeQueries &volumes = system_volume_queries());

// Sets only the modification time, in whole seconds (the fraction dropped); folders are allowed.
Status set_file_modified_time(const std::filesystem::path &file, std::chrono::sys_seconds time);
Status set_file_modified_time(const std::filesystem::path &file, std::chrono::system_clock::time_point time);

// ---- Power actions ----

// The system's power operations; tests replace them with a recorder.
class PowerActions {
public:
  virtual ~PowerActions() = default;
  virtual void suspend(bool force) = 0;
  virtual void hibernate() = 0;
  virtual void power_off(bool force) = 0;
};

// The real actions: systemctl suspend / hibernate / poweroff by absolute path, started without waiting.
// Force adds --ignore-inhibitors (never --force, which skips the orderly stop).
class SystemctlPowerActions : public PowerActions {
public:
  using Launcher = std::function<void(const std::vector<std::string> &argv)>;
  explicit SystemctlPowerActions(Launcher launch = {}); // empty: start the command detached
  void suspend(bool force) override;
  void hibernate() override;
  void power_off(bool force) override;
  // /usr/bin/systemctl or /bin/systemctl, whichever exists.
  static std::optional<std::filesystem::path> systemctl_path();

private:
  void run(std::vector<std::string> args);
  Launcher launch_;
};

PowerActions &system_power_actions();

// Carries out the after-completion action: Sleep, Shutdown and Hibernate reach the system; Nothing and Exit
// do nothing here. Takes the after-done action enumeration of the settings. Failures are ignored.
template <class Action>
requires requires {
  Action::Sleep;
  Action::Shutdown;
  Action::Hibernate;
}
void power_action(Action action, bool force, PowerActions &actions = system_power_actions()) {
  if (action == Action::Sleep)
    actions.suspend(force);
  else if (action == Action::Shutdown)
    actions.power_off(force);
  else if (action == Action::Hibernate)
    actions.hibernate();
}

// ---- Virus scan ----

// The scanner's argument list for a finished file, or none when there is nothing to start. `program` and
// `args` are the user's settings: the program trimmed and stripped of enclosing quotation marks (a bare name
// is looked up on PATH); `args` split into words like a shell would (quotes group, no expansion), each
// "[File]" inside a word replaced by the path, or the path appended as the last argument when `args` holds
// no "[File]". With no program set, clamscan from PATH is used with the path alone.
std::optional<std::vector<std::string>> virus_scan_command(const std::filesystem::path &file,
                                                           std::string_view program, std::string_view args);

// Starts the scanner on the file and returns at once; nothing is reported.
void virus_scan_file(const std::filesystem::path &file, std::string_view program, std::string_view args);

enum class ScanResult { NotStarted, Clean, Failed };

// Runs the scanner and waits for it: Clean on exit status 0, Failed on any other end (a finding, an error,
// a signal or the timeout), NotStarted when there is no scanner or it can't be started.
ScanResult virus_scan_file_and_wait(const std::filesystem::path &file, std::string_view program,
                                    std::string_view args, std::chrono::milliseconds timeout);

// ---- Data folder ----

// The user's home folder: $HOME when absolute, else the password database; none when neither gives one.
std::optional<std::filesystem::path> user_home();

// $XDG_DATA_HOME (else ~/.local/share)/Oxel/OxelDownload/data, or the relative "oxel-data" when no home is
// known. While it does not exist yet and the older Tovimar/Tovimar/data folder does, it is created (0700)
// and settings.json and downloads.json are copied over. Never fails.
std::filesystem::path data_folder();

// Creates `dir` with every missing parent, each new folder with mode 0700.
Status create_private_directories(const std::filesystem::path &dir);

} // namespace yorv::engine
