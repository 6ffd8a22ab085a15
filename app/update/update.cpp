/*
 * Drives the self-update from three sides: a periodic background task, the user's own check, and
 * the installation of an already downloaded update at start, on restart or at exit. Checks run as
 * coroutines on the engine's runtime, while results reach the program only through the UpdatePorts
 * callbacks. A guard shared by the whole process admits one check or download at a time; whoever
 * takes it must free it. A downloaded update stays pending on disk, so a declined restart leaves
 * it for apply_at_exit() or the next start().
 */
#include "update.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "i18n.h"
#include "installer_launch.h"
#include "pending_update.h"
#include "release_check.h"

namespace yorv::app {

namespace eng = yorv::engine;

// Taken with exchange(true), which sets it and returns the old value in one step: of two callers
// at the same moment, only one sees false and may go on.
std::atomic<bool> &update_check_guard() {
  static std::atomic<bool> guard{false};
  return guard;
}

// Held by shared pointer, because a spawned task can outlive the SelfUpdate that started it and
// still needs the configuration and the ports.
struct SelfUpdate::Shared : std::enable_shared_from_this<SelfUpdate::Shared> {
  eng::RuntimeHandle runtime;
  std::function<eng::UpdateConfig()> config;
  UpdatePorts ports;
  UpdateTiming timing;
  eng::CancelToken token;

  void say(const std::string &text) {
    if (ports.show_message)
      ports.show_message(text);
  }
  void note(const std::string &line) {
    if (ports.diagnostic)
      ports.diagnostic(line);
  }

  // Asks the program to quit only once the pending update has been applied; otherwise the program
  // keeps running and the user gets the message.
  void restart() {
    const eng::UpdateConfig c = config();
    if (eng::apply_pending_update(c, true)) {
      if (ports.quit)
        ports.quit();
      return;
    }
    say(tr("The update did not pass the security check and was deleted."));
  }

  // GCC 12 pairs asio's frame allocator with the sized delete of the frame as a mismatch once these bodies
  // inline their callees: a false report, silenced for these coroutines only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
  // One pass of the background task: nothing is shown, failures go to standard error.
  asio::awaitable<void> background_pass() {
    eng::UpdateConfig c = config();
    eng::CancelToken t = token;
    eng::UpdateResult<eng::ReleaseCheck> checked = co_await eng::check_for_update(c, t);
    if (!checked) {
      note("update check failed: " + checked.error().text());
    } else if (checked->release) {
      // A check that succeeds without a release means nothing newer, and the pass then ends
      // without a note.
      eng::ReleaseRecord release = *checked->release;
      eng::UpdateResult<std::filesystem::path> got = co_await eng::download_update(c, release, t);
      if (!got)
        note("update download failed: " + got.error().text());
    }
  }

  asio::awaitable<void> background_task() {
    auto self = shared_from_this();
    eng::CancelToken t = token;
    eng::Status slept = co_await eng::sleep_for(timing.first_check, t);
    // A sleep that fails, as after stop() cancels the token, ends the loop and with it the task.
    while (slept) {
      // If a manual check holds the guard, this pass is dropped, not queued; the next try comes
      // after a full period.
      if (!update_check_guard().exchange(true)) {
        co_await background_pass();
        update_check_guard().store(false);
      }
      slept = co_await eng::sleep_for(timing.period, t);
    }
  }

  // Entered with the guard already taken by check_for_updates_clicked(). Each path frees it before
  // it shows a message or asks the question, so an open box does not block another check.
  asio::awaitable<void> manual_check() {
    auto self = shared_from_this();
    eng::UpdateConfig c = config();
    eng::CancelToken t = token;
    eng::UpdateResult<eng::ReleaseCheck> checked = co_await eng::check_for_update(c, t);
    if (!checked) {
      update_check_guard().store(false);
      say(tr_fmt("Could not check for updates:\n\n{}", checked.error().text()));
      co_return;
    }
    if (!checked->release) {
      update_check_guard().store(false);
      say(tr_fmt("Yorv Download is up to date (version {}).", c.running_version));
      co_return;
    }
    eng::ReleaseRecord release = *checked->release;
    // Tested only after a newer release was found: such a copy still learns of the new version,
    // but downloads nothing.
    if (!eng::is_installed_copy(c.program_folder)) {
      update_check_guard().store(false);
      say(tr_fmt("Version {} is available. This copy was not installed with the setup, so it cannot update "
                 "itself.",
                 release.version));
      co_return;
    }
    eng::UpdateResult<std::filesystem::path> got = co_await eng::download_update(c, release, t);
    update_check_guard().store(false);
    if (!got) {
      say(tr_fmt("Could not get the update:\n\n{}", got.error().text()));
      co_return;
    }
    const std::string title = tr("Yorv Download update");
    const std::string question =
        tr_fmt("Version {} has been downloaded and verified. It will be installed when "
               "you close Yorv Download.\n\nRestart Yorv Download now to install it?",
               release.version);
    auto ask = [ports = ports, title, question](std::function<void(eng::Result<bool>)> complete, auto) {
      if (!ports.ask_yes_no) {
        // With no way to ask, the answer counts as no and the update stays pending.
        complete(false);
        return;
      }
      ports.ask_yes_no(title, question, [complete](bool yes) { complete(yes); });
    };
    eng::Result<bool> yes = co_await eng::async_once<bool>(t, std::move(ask));
    // `self` goes into the posted function, so Shared stays alive until the restart has run, even
    // if this coroutine has ended by then.
    if (yes && *yes && ports.post_to_ui)
      ports.post_to_ui([self] { self->restart(); });
  }
#pragma GCC diagnostic pop

  void spawn(std::function<asio::awaitable<void>()> task, std::string name) {
    runtime->spawn(std::move(task), std::move(name));
  }
};

SelfUpdate::SelfUpdate(eng::RuntimeHandle runtime, std::function<eng::UpdateConfig()> config,
                       UpdatePorts ports, UpdateTiming timing)
    : shared_(std::make_shared<Shared>()) {
  shared_->runtime = std::move(runtime);
  shared_->config = std::move(config);
  shared_->ports = std::move(ports);
  shared_->timing = timing;
}

// Cancels but does not wait: a task still running keeps Shared through its own pointer until it
// ends.
SelfUpdate::~SelfUpdate() {
  stop();
}

// The order matters: pending files are reviewed first, for any copy, and a waiting update is
// applied before the background task is spawned, so a start that installs does not also check.
void SelfUpdate::start() {
  const eng::UpdateConfig c = shared_->config();
  eng::review_pending_update(c.folder, c.running_version);
  if (!eng::is_installed_copy(c.program_folder))
    return; // a copy that the setup did not install never checks in the background
  if (eng::apply_pending_update(c, true)) {
    if (shared_->ports.quit)
      shared_->ports.quit();
    return;
  }
  auto s = shared_;
  s->spawn([s] { return s->background_task(); }, "update check");
}

void SelfUpdate::check_for_updates_clicked() {
  if (update_check_guard().exchange(true)) {
    shared_->say(tr("An update check or download is already in progress."));
    return;
  }
  auto s = shared_;
  s->spawn([s] { return s->manual_check(); }, "manual update check");
}

void SelfUpdate::restart_for_update() {
  shared_->restart();
}

// Passes false where restart() and start() pass true, as the program is closing and is not to be
// started again.
bool SelfUpdate::apply_at_exit() {
  const eng::UpdateConfig c = shared_->config();
  if (!eng::is_installed_copy(c.program_folder))
    return false;
  return eng::apply_pending_update(c, false);
}

// May be called more than once; the destructor calls it again after an explicit stop.
void SelfUpdate::stop() {
  shared_->token.cancel();
}

} // namespace yorv::app
