/*
 * Runs the checksum and the yt-dlp update away from the UI thread and turns their results into
 * messages for the user. A worker does the slow part and builds the text on its own thread, then
 * passes both text and callback through post_to_ui. The threads are detached: nothing here waits
 * for them or stops them.
 */
#include "workers.h"

#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QMetaObject>

#include "i18n.h"
#include "sha256.h"
#include "version.h"

namespace yorv::app {

void post_to_ui(std::function<void()> fn) {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app)
    return;
  // Queued even when the caller is already on the UI thread, so fn does not run before this call
  // returns.
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

ChecksumOutcome sha256_check(const std::filesystem::path &path, const std::string &display_name) {
  auto r = sha256_file(path);
  if (!r)
    return {tr_fmt("Could not read the file: {}", r.error().message), {}};
  return {tr_fmt("SHA-256 of {}:\n\n{}\n\n(copied to the clipboard)", display_name, *r), *r};
}

std::string ytdlp_update_message(const engine::Result<std::string> &result) {
  if (result)
    return tr_fmt("Yorv Download {}\n\nThe video downloader (yt-dlp) is up to date.\n\n{}",
                  engine::app_version, *result);
  return tr_fmt("Could not update yt-dlp:\n\n{}", engine::message_chain(result.error()));
}

void start_sha256_check_worker(std::filesystem::path path, std::string display_name,
                               std::function<void(const ChecksumOutcome &)> done) {
  // The thread owns its path, name and callback, as the caller's frame may be gone before the hash
  // is finished.
  std::thread([path = std::move(path), name = std::move(display_name), done = std::move(done)] {
    auto outcome = sha256_check(path, name);
    post_to_ui([outcome = std::move(outcome), done] {
      if (done)
        done(outcome);
    });
  }).detach();
}

void start_ytdlp_update_worker(std::function<engine::Result<std::string>()> update,
                               std::function<void(const std::string &)> show) {
  std::thread([update = std::move(update), show = std::move(show)] {
    const std::string message = ytdlp_update_message(update());
    post_to_ui([message, show] {
      if (show)
        show(message);
    });
  }).detach();
}

} // namespace yorv::app
