#pragma once
// The power actions after completion: sleep, hibernate and shut down.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace yorv::engine {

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

} // namespace yorv::engine
