/*
 * Finds out what one address or path refers to before it becomes a download, and reports name,
 * type and size where known. start_item_check spawns a task that awaits probe_item and hands its
 * result, success or error, to the callback. probe_item sends torrent-like entries to
 * check_torrent_entry on the blocking pool and the rest to probe_url. Engine settings are only
 * read here, under a shared lock.
 */
#include "item_check.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "engine_state.h"
#include "file_extension.h"
#include "filename.h"
#include "site_logins.h"
#include "text_util.h"
#include "torrent_session.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace yorv::engine {

bool is_torrent_entry(std::string_view entry) {
  const std::string lowered = ascii_lower(entry);
  if (lowered.starts_with("magnet:"))
    return true;
  if (std::string_view(lowered).substr(0, lowered.find('?')).ends_with(".torrent"))
    return true;
  // Catches what the test above misses: a path with spaces around it, or a "?" within the file
  // name, as in "/tmp/what?.torrent".
  const fs::path p{std::string(trim_unicode_space(entry))};
  const std::string last = p.filename().string();
  return !last.empty() && last != ".." && ascii_lower(p.extension().string()) == ".torrent";
}

namespace {

std::string torrent_entry_name(std::string_view entry) {
  std::string name = name_from_address(entry).value_or("");
  // 8 is the length of ".torrent": "Movie.TORRENT" becomes "Movie", and a bare ".torrent" becomes
  // empty and gets the fallback name.
  if (ascii_lower(name).ends_with(".torrent"))
    name.resize(name.size() - 8);
  return name.empty() ? std::string("torrent-file") : name;
}

} // namespace

Result<ProbeInfo> check_torrent_entry(std::string_view entry) {
  ProbeInfo info;
  info.final_url = std::string(entry);
  info.file_name = torrent_entry_name(entry);
  info.content_type = std::string(torrent_content_type);
  info.resumable = true;
  const fs::path path{std::string(trim_unicode_space(entry))};
  struct stat sb {};
  // Not an error: magnet links and web addresses normally end here, named but without a size.
  // lstat does not follow a symbolic link, so a link to a .torrent file ends here too.
  if (path.empty() || ::lstat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode))
    return info;
  // Tested before the read, so that an oversized file is not loaded into memory; exactly 32 MiB
  // still passes.
  if (static_cast<uint64_t>(sb.st_size) > max_torrent_file_bytes)
    return fail("the .torrent file is larger than 32 MiB");
  auto bytes = read_whole_file(path);
  if (!bytes)
    return tl::unexpected(bytes.error());
  auto files = list_torrent_files(*bytes);
  if (!files)
    return tl::unexpected(files.error());
  uint64_t total = 0;
  for (const auto &f : *files)
    total += f.length;
  if (total > 0)
    info.total_size = total;
  return info;
}

asio::awaitable<Result<ProbeInfo>> probe_item(EngineHandle engine, std::string entry,
                                              RequestHeaders headers) {
  if (is_torrent_entry(entry)) {
    CancelToken never;
    std::function<Result<ProbeInfo>()> read = [entry] { return check_torrent_entry(entry); };
    Result<ProbeInfo> checked =
        co_await run_blocking<ProbeInfo>(engine->runtime->pool(), never, std::move(read));
    co_return checked;
  }
  std::string user_agent;
  {
    // The block ends before the co_await below: the coroutine may resume on another thread, and a
    // shared_lock must be released by the thread that took it.
    std::shared_lock lock(engine->settings_mutex);
    user_agent = engine->settings.user_agent;
    if (!headers.auth)
      if (auto login = site_login_for_url(engine->settings, entry))
        headers.auth = std::move(login);
  }
  // True for a login from the headers as well as one from the settings.
  const bool login_sent = headers.auth.has_value();
  SharedHttpClient client = shared_http_client(engine->network->client_slot);
  Result<ProbeInfo> probed = co_await probe_url(std::move(client), entry, headers, std::move(user_agent),
                                                engine->hooks.http_timeouts);
  if (!probed && !login_sent) {
    std::shared_lock lock(engine->settings_mutex);
    explain_unsent_login(probed.error(), engine->settings, entry);
  }
  co_return probed;
}

namespace {

asio::awaitable<void> item_check_task(EngineHandle engine, std::string entry, RequestHeaders headers,
                                      std::function<void(Result<ProbeInfo>)> done) {
  Result<ProbeInfo> outcome = co_await probe_item(engine, std::move(entry), std::move(headers));
  done(std::move(outcome));
}

} // namespace

void start_item_check(const EngineHandle &engine, std::string entry, RequestHeaders headers,
                      std::function<void(Result<ProbeInfo>)> done) {
  // The lambda's captures are const, so the task's by-value parameters are copies that live in the
  // coroutine frame, independent of the closure.
  engine->runtime->spawn([engine, entry = std::move(entry), headers = std::move(headers),
                          done = std::move(done)] { return item_check_task(engine, entry, headers, done); },
                         "address check");
}

} // namespace yorv::engine
