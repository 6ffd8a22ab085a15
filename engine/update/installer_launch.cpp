/*
 * Takes a downloaded update from the pending file to a running installer. apply_pending_update
 * guards the start with a process-wide flag and a mutex, and run_pending_update does the work: it
 * repeats the checks on the record and the installer file, makes the installer executable and
 * starts it detached. A record or installer that fails a check has the update folder cleared,
 * while a failure to set permissions or to start leaves the files in place.
 */
#include "installer_launch.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "pending_update.h"
#include "process.h"
#include "release_check.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace yorv::engine {

namespace {

// Set only after a successful start and not reset here, so a failed attempt leaves later calls
// free to try again.
std::atomic<bool> g_installer_started{false};

UpdateResult<ReleaseRecord> check_pending(const UpdateConfig &config) {
  auto bytes = read_whole_file(config.folder / "pending.json");
  if (!bytes)
    return update_fail(UpdateError::file(bytes.error().message));
  // The saved state is handed to the signature check only when it holds a main key; its
  // last_issued is used below in either case.
  const UpdateState state = load_update_state(config.folder);
  auto verified = verify_signed_file(*bytes, config.keys, state.main ? &state : nullptr);
  if (!verified)
    return tl::unexpected(verified.error());
  // A valid signature alone is not enough: the signed payload must also say it is a release.
  if (json_text_member(verified->payload, "kind") != release_kind)
    return update_fail(UpdateError::Kind::WrongKind);
  auto release = read_release_record(verified->payload, *bytes);
  if (!release)
    return release;
  if (auto same = check_release_platform(*release, config.platform); !same)
    return tl::unexpected(same.error());
  // A pending file older than a record accepted since is not run.
  if (release->issued < state.last_issued)
    return update_fail(UpdateError::Kind::Replay);
  if (auto ok = check_update_manifest(*release, config.host); !ok)
    return tl::unexpected(ok.error());
  if (!is_newer_version(release->version, config.running_version))
    return update_fail(UpdateError::Kind::Version);
  // Comes last because it reads the whole installer, while the earlier checks need only the
  // record.
  if (auto ok = verify_installer(installer_path_for(config.folder, release->version), *release); !ok)
    return tl::unexpected(ok.error());
  return release;
}

} // namespace

std::vector<std::string> installer_arguments(bool restart, const std::optional<fs::path> &dir) {
  std::vector<std::string> args = {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS"};
  if (restart)
    args.emplace_back("/AUTOUPDATE=1");
  // A given folder wins over the running program's own. If the folder is present but empty there
  // is no fallback, and /DIR is left out: with restart true that gives five arguments instead of
  // six.
  const std::optional<fs::path> target = dir ? dir : running_program_folder();
  if (target && !target->empty())
    args.push_back("/DIR=" + target->string());
  return args;
}

Result<pid_t> launch_installer(const fs::path &installer, bool restart, const std::optional<fs::path> &dir) {
  ProcessSpec spec;
  // The program comes first in argv, as an absolute path, so the start doesn't depend on the
  // current folder.
  spec.argv.push_back(fs::absolute(installer).string());
  for (auto &a : installer_arguments(restart, dir))
    spec.argv.push_back(std::move(a));
  return start_detached(spec);
}

LaunchResult run_pending_update(const UpdateConfig &config, bool restart) {
  LaunchResult out;
  std::error_code ec;
  // symlink_status doesn't follow links, so a dangling link still counts as a pending file and
  // goes through the check.
  if (!fs::exists(fs::symlink_status(config.folder / "pending.json", ec)))
    return out;
  auto release = check_pending(config);
  if (!release) {
    (void)clear_update_folder(config.folder);
    out.kind = LaunchResult::Kind::Error;
    out.error = release.error();
    return out;
  }
  const fs::path installer = installer_path_for(config.folder, release->version);
  // Executable only now, after its size and digest have passed.
  fs::permissions(installer, fs::perms::owner_all, fs::perm_options::replace, ec);
  // permissions clears ec on success, so an error left from the existence test above can't be
  // mistaken for one here.
  if (ec) {
    out.kind = LaunchResult::Kind::Error;
    out.error = UpdateError::other(ec.message());
    return out;
  }
  auto pid = launch_installer(installer, restart, config.program_folder);
  if (!pid) {
    out.kind = LaunchResult::Kind::Error;
    out.error = UpdateError::other(message_chain(pid.error()));
    return out;
  }
  out.kind = LaunchResult::Kind::Started;
  out.pid = *pid;
  return out;
}

bool apply_pending_update(const UpdateConfig &config, bool restart) {
  if (g_installer_started.load())
    return true;
  // One start at a time: a restart and the exit never race to two installers.
  static std::mutex once;
  std::lock_guard lock(once);
  // Asked again under the lock, since another thread may have started the installer while this one
  // waited.
  if (g_installer_started.load())
    return true;
  const LaunchResult r = run_pending_update(config, restart);
  switch (r.kind) {
  case LaunchResult::Kind::None:
    return false;
  case LaunchResult::Kind::Error:
    std::fprintf(stderr, "update rejected: %s\n", r.error.text().c_str());
    return false;
  case LaunchResult::Kind::Started:
    g_installer_started.store(true);
    return true;
  }
  return false;
}

bool is_installed_copy(const std::optional<fs::path> &program_folder) {
  if (!program_folder || program_folder->empty())
    return false;
  std::error_code ec;
  // A lookup error counts as no marker, so the copy is treated as not installed by the setup.
  return fs::exists(*program_folder / installed_copy_marker, ec);
}

bool installer_started() {
  return g_installer_started.load();
}

} // namespace yorv::engine
