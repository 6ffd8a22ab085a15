#include "workers.h"

#include <memory>
#include <thread>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include "i18n.h"
#include "sha256.h"
#include "version.h"

namespace yorv::app {

void post_to_ui(std::function<void()> fn) {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app)
    return;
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
                               std::function<void(const std::string &)> show) {
  std::thread([path = std::move(path), name = std::move(display_name), show = std::move(show)] {
    auto outcome = sha256_check(path, name);
    // The clipboard belongs to the UI thread, so the digits are put there with the message.
    post_to_ui([outcome = std::move(outcome), show] {
      if (!outcome.hex.empty()) {
        if (auto *cb = QGuiApplication::clipboard())
          cb->setText(QString::fromStdString(outcome.hex));
      }
      if (show)
        show(outcome.message);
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
