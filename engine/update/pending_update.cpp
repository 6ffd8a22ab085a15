/*
 * Fetches an installer into the update folder and keeps that folder tidy. download_update first
 * looks for an installer already in place, and otherwise streams the transfer into a partial file,
 * which is checked for size and SHA-256, renamed, and only then announced by writing pending.json.
 * The order matters, because run_pending_update acts on the presence of pending.json.
 * verify_installer serves both the download and the later launch, and review_pending_update
 * discards leftovers and updates that are no longer newer than the running version.
 */
#include "pending_update.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "data_folder.h"
#include "text_util.h"
#include "update_http.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace yorv::engine {

namespace {

// Sole owner of a file descriptor, with -1 for none. Copying is disabled because two owners would
// close the same number twice.
class Fd {
public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  int get() const { return fd_; }
  void take(int fd) {
    reset();
    fd_ = fd;
  }
  void reset() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }
  // Closes now; the close's own error, or 0.
  int close_now() {
    // The descriptor is forgotten even when close reports an error, so the destructor can't close
    // a number that has since been reused.
    int rc = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

private:
  int fd_;
};

bool ends_with(std::string_view s, std::string_view tail) {
  // The size test must come first, or the subtraction would wrap around for a text shorter than
  // the tail.
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

void remove_quietly(const fs::path &p) {
  std::error_code ec;
  fs::remove(p, ec);
}

Status write_pending(const fs::path &folder, const ReleaseRecord &release) {
  // Writes the raw record and not a rebuilt one, because the signature is checked again over this
  // file's bytes before the launch.
  return write_file_atomic(folder / "pending.json", release.raw);
}

// After the transfer: the partial file proven and put in place, then the pending file; a partial file that
// fails is deleted.
UpdateResult<fs::path> finish_download(const UpdateConfig &config, const ReleaseRecord &release,
                                       const UpdateStatus &got, bool created, int close_error,
                                       const fs::path &partial) {
  // Deletes the partial file only if this transfer created it.
  auto failed = [&](UpdateError e) -> UpdateResult<fs::path> {
    if (created)
      remove_quietly(partial);
    return update_fail(std::move(e));
  };
  // The transfer's own error is reported first, since it explains a missing or short file better
  // than the checks below.
  if (!got)
    return failed(got.error());
  if (!created) // an answer that never reached its body
    return failed(UpdateError::file(fmt::format("size 0 != {}", release.size)));
  if (close_error != 0)
    return failed(
        UpdateError::other("could not write " + partial.string() + ": " + std::strerror(close_error)));
  // Checked under the partial name, so only a file with the right size and digest gets the
  // installer's name.
  if (auto ok = verify_installer(partial, release); !ok)
    return failed(ok.error());
  const fs::path installer = installer_path_for(config.folder, release.version);
  std::error_code ec;
  fs::rename(partial, installer, ec);
  // A failed rename leaves the partial file behind; its .download ending lets a later clean-up
  // find it.
  if (ec)
    return update_fail(UpdateError::other("could not move " + partial.string() + " to " + installer.string() +
                                          ": " + ec.message()));
  if (auto written = write_pending(config.folder, release); !written)
    return update_fail(written.error());
  return installer;
}

// Before the transfer: a proven installer already in place needs no download.
std::optional<UpdateResult<fs::path>> prepare_download(const UpdateConfig &config,
                                                       const ReleaseRecord &release) {
  if (auto made = create_private_directories(config.folder); !made)
    return UpdateResult<fs::path>(update_fail(made.error()));
  const fs::path installer = installer_path_for(config.folder, release.version);
  std::error_code ec;
  // An installer that fails the check is not an error here: the folder is cleared and the download
  // starts afresh.
  if (fs::exists(fs::symlink_status(installer, ec)) && verify_installer(installer, release)) {
    if (auto written = write_pending(config.folder, release); !written)
      return UpdateResult<fs::path>(update_fail(written.error()));
    return UpdateResult<fs::path>(installer);
  }
  (void)clear_update_folder(config.folder);
  // An empty optional means the transfer is still needed; a filled one ends download_update at
  // once, with a path or an error.
  return std::nullopt;
}

} // namespace

fs::path installer_path_for(const fs::path &folder, std::string_view version) {
  // Download and launch both build the path here, so they agree on the name. Version 1.2.3 gives
  // "YorvDownload-Setup-1.2.3" plus the extension.
  return folder / fmt::format("YorvDownload-Setup-{}{}", version, installer_extension);
}

fs::path partial_path_for(const fs::path &installer) {
  fs::path p = installer;
  // Only the last extension is replaced, and the dot is added: a name ending in "1.2.3.exe" would
  // end in "1.2.3.download". The folder stays the same, which keeps the later rename within one
  // directory.
  p.replace_extension("download");
  return p;
}

UpdateStatus verify_installer(const fs::path &path, const ReleaseRecord &release) {
  // O_NOFOLLOW makes the open fail when the path itself is a symbolic link, so the bytes hashed
  // are those of a file in this place.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0)
    return update_fail(UpdateError::file(std::strerror(errno)));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    return update_fail(UpdateError::file("SHA-256 is not available"));
  std::vector<unsigned char> block(installer_hash_block);
  std::uint64_t count = 0;
  for (;;) {
    const ssize_t n = ::read(fd.get(), block.data(), block.size());
    // A read interrupted by a signal has delivered nothing and is simply repeated.
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return update_fail(UpdateError::file(std::strerror(errno)));
    if (n == 0)
      break;
    EVP_DigestUpdate(ctx.get(), block.data(), static_cast<std::size_t>(n));
    count += static_cast<std::uint64_t>(n);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  const std::string hex = hex_lower(std::string_view(reinterpret_cast<const char *>(digest), len));
  // Size comes before digest, so a cut-off file gets the clearer message, for instance "size 900
  // != 1000".
  if (count != release.size)
    return update_fail(UpdateError::file(fmt::format("size {} != {}", count, release.size)));
  // The computed digest is lower-case hex, 64 characters for SHA-256; the record may use either
  // case.
  if (!ascii_iequal(hex, release.sha256))
    return update_fail(UpdateError::file("sha256"));
  return {};
}

Status clear_update_folder(const fs::path &folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec)
    return fail(ec.message(), ErrorKind::Io, ec.value());
  // Names are collected first and removed afterwards, so the folder doesn't change while it is
  // being iterated.
  std::vector<fs::path> doomed;
  for (const auto &entry : it) {
    std::error_code type_ec;
    // Subfolders are left alone. A symbolic link is judged by its name like a file, and removing
    // it leaves its target untouched.
    if (entry.symlink_status(type_ec).type() == fs::file_type::directory)
      continue;
    const std::string name = ascii_lower(entry.path().filename().string());
    if (ends_with(name, ".exe") || ends_with(name, installer_extension) || ends_with(name, ".download") ||
        name == "pending.json")
      doomed.push_back(entry.path());
  }
  for (const auto &p : doomed)
    remove_quietly(p);
  return {};
}

void review_pending_update(const fs::path &folder, std::string_view running) {
  if (auto text = read_whole_file(folder / "pending.json")) {
    // Stays false if any step below fails, so a pending file that can't be parsed or decoded is
    // cleared like an outdated one. The signature is not examined here; that happens before the
    // launch.
    bool keep = false;
    if (auto doc = parse_json(strip_byte_order_marks(*text)); doc && doc->kind == JsonKind::Object) {
      if (auto payload = base64_decode_strict(json_text_member(*doc, "payload")))
        if (auto record = parse_json(*payload))
          keep = is_newer_version(json_text_member(*record, "version"), running);
    }
    if (!keep)
      (void)clear_update_folder(folder);
  }
  std::error_code ec;
  std::vector<fs::path> partial;
  // Partial files go even when the pending update is kept, as a transfer always starts from the
  // beginning. An iteration error just ends the search.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (ends_with(it->path().filename().string(), ".download"))
      partial.push_back(it->path());
  for (const auto &p : partial)
    remove_quietly(p);
}

// Configuration and record are taken by value, so they live in the coroutine frame while the
// transfer is suspended.
asio::awaitable<UpdateResult<fs::path>> download_update(UpdateConfig config, ReleaseRecord release,
                                                        CancelToken token) {
  std::optional<UpdateResult<fs::path>> early = prepare_download(config, release);
  if (early) {
    UpdateResult<fs::path> done = std::move(*early);
    co_return done;
  }
  const fs::path partial = partial_path_for(installer_path_for(config.folder, release.version));
  struct Sink {
    Fd fd;
    std::uint64_t count = 0;
    bool created = false;
    bool refused = false; // the file or the size stopped the transfer, not the network
  };
  // Shared by both callbacks and this coroutine, so the descriptor and the flags live as long as
  // any of them still holds the sink.
  auto sink = std::make_shared<Sink>();
  const std::uint64_t limit = release.size;
  // Named locals: GCC 12 destroys temporaries of a co_await expression twice.
  std::function<std::optional<UpdateError>()> on_start = [sink, partial]() -> std::optional<UpdateError> {
    // An existing partial file is emptied, not continued. Mode 0600 carries no execute permission;
    // run_pending_update grants it after its checks.
    sink->fd.take(::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (sink->fd.get() < 0) {
      sink->refused = true;
      return UpdateError::other("could not create " + partial.string() + ": " + std::strerror(errno));
    }
    sink->created = true;
    return std::nullopt;
  };
  UpdateChunkHandler on_chunk = [sink, limit, partial](std::string_view chunk) -> std::optional<UpdateError> {
    // Counted before writing, so a chunk that crosses the limit is not written at all: with a
    // limit of 1000 and 900 bytes received, a chunk of 200 makes 1100 and stops the transfer.
    // Reaching exactly 1000 is fine, and too few bytes are caught by verify_installer.
    sink->count += chunk.size();
    if (sink->count > limit) {
      sink->refused = true;
      return UpdateError::file(fmt::format("larger than {} bytes", limit));
    }
    while (!chunk.empty()) {
      const ssize_t n = ::write(sink->fd.get(), chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0) {
        sink->refused = true;
        return UpdateError::other("could not write " + partial.string() + ": " + std::strerror(errno));
      }
      // write may take only part of the chunk, so the loop goes on with the rest.
      chunk.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::nullopt;
  };
  SharedHttpClient client = config.client;
  std::string url = release.url;
  HttpTimeouts timeouts = config.timeouts;
  UpdateStatus got = co_await update_get(client, url, timeouts, on_start, on_chunk, token);
  // Only a general transfer failure gets the address added. Errors from the sink already name
  // their cause, and a cancellation must pass through unchanged.
  if (!got && !sink->refused && !token.cancelled() && got.error().kind == UpdateError::Kind::Other)
    got = update_fail(
        UpdateError::other("could not download the installer from " + url + ": " + got.error().detail));
  // Closed before the check and the rename, because close can still report a failed write.
  const int close_error = sink->fd.close_now();
  UpdateResult<fs::path> result = finish_download(config, release, got, sink->created, close_error, partial);
  co_return result;
}

} // namespace yorv::engine
