#include "workers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <openssl/evp.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include "i18n.h"
#include "version.h"

namespace yorv::app {

std::string error_chain_text(const engine::Error &e) {
  std::string out = e.message;
  for (auto c = e.cause; c; c = c->cause)
    out += ": " + c->message;
  return out;
}

void post_to_ui(std::function<void()> fn) {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app)
    return;
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

engine::Result<std::string> sha256_file(const std::filesystem::path &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return engine::fail(std::strerror(errno), engine::ErrorKind::Io, errno);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  std::vector<unsigned char> buf(1024 * 1024, 0);
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n == 0)
      break;
    if (n < 0) {
      if (errno == EINTR)
        continue;
      // Every read error fails, so a partial digest is never reported as the file's.
      err = errno;
      break;
    }
    EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (err != 0)
    return engine::fail(std::strerror(err), engine::ErrorKind::Io, err);
  unsigned char digest[32];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 0xF]);
  }
  return out;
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
  return tr_fmt("Could not update yt-dlp:\n\n{}", error_chain_text(result.error()));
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
