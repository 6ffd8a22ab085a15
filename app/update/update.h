#pragma once
// The self-update's flows in the running program: the start-up step, the background check (3 s after
// start, then every six hours), the user's "check for updates" with its messages and the restart
// question, and the pending update installed at exit. Checks and downloads run on the async runtime;
// messages and the question reach the user on the UI thread.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "cancel.h"
#include "runtime.h"
#include "update_config.h"

namespace yorv::app {

// What the flows ask of the desktop; tests replace every entry. Each is called off the UI thread and must
// reach the UI thread itself.
struct UpdatePorts {
  // A plain message box.
  std::function<void(const std::string &)> show_message;
  // A yes/no box under a title; the answer is handed to `answer` (true for Yes).
  std::function<void(const std::string &title, const std::string &text, std::function<void(bool)> answer)>
      ask_yes_no;
  // Runs a closure on the UI thread.
  std::function<void(std::function<void()>)> post_to_ui;
  // Ends the event loop.
  std::function<void()> quit;
  // One line on the standard error stream.
  std::function<void(const std::string &)> diagnostic;
};

struct UpdateTiming {
  std::chrono::nanoseconds first_check = std::chrono::seconds(3);
  std::chrono::nanoseconds period = std::chrono::seconds(21600);
};

// The one flag that keeps a background pass and a manual check from checking or downloading at once.
std::atomic<bool> &update_check_guard();

class SelfUpdate {
public:
  // `config` is asked again for each check, so that the current HTTP client applies.
  SelfUpdate(engine::RuntimeHandle runtime, std::function<engine::UpdateConfig()> config, UpdatePorts ports,
             UpdateTiming timing = {});
  ~SelfUpdate();
  SelfUpdate(const SelfUpdate &) = delete;
  SelfUpdate &operator=(const SelfUpdate &) = delete;

  // Once after the main window exists: the review of the update folder, then for an installed copy a
  // waiting update at once (and the end of the event loop) or the background task.
  void start();
  // The "check for updates" command.
  void check_for_updates_clicked();
  // On the UI thread after a yes to the restart question.
  void restart_for_update();
  // When the program ends: an installed copy starts a verified pending update.
  bool apply_at_exit();
  // Stops the background task.
  void stop();

private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

} // namespace yorv::app
