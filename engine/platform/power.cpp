/*
 * Turns power requests into systemctl command lines. The actions choose the arguments, and run
 * puts the program's path in front and hands the line to the launcher, or starts it detached when
 * there is none. Without a usable systemctl a request ends silently.
 */
#include "power.h"

#include "process.h"

namespace yorv::engine {

namespace fs = std::filesystem;

SystemctlPowerActions::SystemctlPowerActions(Launcher launch) : launch_(std::move(launch)) {}

std::optional<fs::path> SystemctlPowerActions::systemctl_path() {
  for (const char *p : {"/usr/bin/systemctl", "/bin/systemctl"})
    if (::access(p, X_OK) == 0)
      return fs::path(p);
  return std::nullopt;
}

void SystemctlPowerActions::run(std::vector<std::string> args) {
  auto program = systemctl_path();
  if (!program)
    return;
  // The full path goes first because start_detached refuses a program name without a slash.
  args.insert(args.begin(), program->string());
  if (launch_) {
    launch_(args);
    return;
  }
  ProcessSpec spec;
  spec.argv = std::move(args);
  (void)start_detached(spec);
}

void SystemctlPowerActions::suspend(bool force) {
  if (force)
    run({"suspend", "--ignore-inhibitors"});
  else
    run({"suspend"});
}

void SystemctlPowerActions::hibernate() {
  run({"hibernate"});
}

void SystemctlPowerActions::power_off(bool force) {
  if (force)
    run({"poweroff", "--ignore-inhibitors"});
  else
    run({"poweroff"});
}

PowerActions &system_power_actions() {
  static SystemctlPowerActions actions;
  return actions;
}

} // namespace yorv::engine
