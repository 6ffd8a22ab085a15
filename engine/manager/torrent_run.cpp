/*
 * Runs one torrent from its table entry to its placed output. The record and the shared progress
 * and limiter are copied under the state lock, and the coroutine then goes on without it; name and
 * size return to the table through a callback that takes the lock itself. A failed step or a
 * cancellation ends the run before the output is placed.
 */
#include "torrent_run.h"

#include "engine_state.h"
#include "filename.h"
#include "finish_ops.h"
#include "torrent_start.h"

namespace fs = std::filesystem;

namespace yorv::engine {

// Depends only on the id and the time of adding, so a later run of the same download gets the same
// folder.
fs::path torrent_session_folder(const Engine &engine, const DownloadRecord &r) {
  return engine.data_folder / "torrent-sessions" / torrent_session_folder_name(r.id, r.added_at);
}

void set_torrent_name_and_size(Engine &engine, uint64_t id, const std::string &name, uint64_t size) {
  // An empty name skips the cleaning, so that it is still empty at the check below and the stored
  // name is kept.
  const std::string clean = name.empty() ? std::string() : sanitize_file_name(name);
  StateLock lock(engine.state_mutex);
  engine.state.dirty = true;
  auto it = engine.state.table.find(id);
  if (it == engine.state.table.end())
    return;
  DownloadRecord &r = it->second.record;
  touch(it->second);
  if (size != 0 && (!r.total_size || *r.total_size != size))
    r.total_size = size;
  // With the name "Album", a stored "torrent-12" becomes "Album", while a stored "Mine" stays.
  if (!clean.empty() && (r.file_name.empty() || r.file_name.rfind("torrent-", 0) == 0))
    r.file_name = clean;
}

asio::awaitable<Status> run_torrent_download(EngineHandle engine, uint64_t id, CancelToken token) {
  DownloadRecord rec;
  SharedProgress progress;
  SharedLimiter limiter;
  {
    StateLock lock(engine->state_mutex);
    auto it = engine->state.table.find(id);
    if (it == engine->state.table.end())
      co_return fail("download was removed");
    // Copied so that the lock is released before the co_await below.
    rec = it->second.record;
    progress = it->second.progress;
    limiter = it->second.limiter;
    // Only Connecting moves on; a status set by someone else in the meantime, such as Paused, is
    // not overwritten.
    if (it->second.record.status == DownloadStatus::Connecting) {
      it->second.record.status = DownloadStatus::Downloading;
      touch(it->second);
    }
  }
  const fs::path session_folder = torrent_session_folder(*engine, rec);
  const fs::path output = rec.torrent_folder ? rec.save_dir / *rec.torrent_folder : rec.save_dir;
  std::error_code ec;
  fs::create_directories(output, ec);
  if (ec)
    co_return fail(Error("could not create the folder " + output.string() + ": " + ec.message(),
                         ErrorKind::Io, ec.value()));
  const unsigned peer_limit = torrent_peer_limit(rec.connections);
  if (token.cancelled())
    co_return tl::unexpected(Error::cancelled_error());

  const ProxyStatus proxy =
      engine->hooks.proxy_status ? engine->hooks.proxy_status() : proxy_status_snapshot();
  // Checked before the session options are built, so a blocked strict proxy means no session is
  // started.
  if (proxy.strict_blocked)
    co_return fail(std::string(strict_proxy_message));
  TorrentSessionOptions options =
      torrent_session_options(session_folder, peer_limit, proxy.torrent_proxy, engine->hooks.torrent);

  TorrentStartSpec spec;
  spec.address = rec.url;
  spec.target_folder = output;
  spec.link_proxy = proxy.link_proxy;
  spec.torrent_proxy = proxy.torrent_proxy;
  spec.peer_limit = peer_limit;
  spec.default_trackers = engine->hooks.torrent.trackers;
  spec.http_client = shared_http_client(engine->network->client_slot);
  spec.http_timeouts = engine->hooks.http_timeouts;
  spec.progress = progress;
  spec.own_limiter = limiter;
  spec.global_limiter = engine->network->global_limiter;
  // The callback holds no share of the engine and does nothing once it is gone.
  std::weak_ptr<Engine> weak = engine;
  spec.name_and_size = [weak, id](const std::string &name, uint64_t total) {
    if (auto e = weak.lock())
      set_torrent_name_and_size(*e, id, name, total);
  };
  Status ran = co_await run_torrent(std::move(spec), std::move(options), engine->runtime->pool(), token);
  if (!ran)
    co_return ran;
  // A session can end without an error although the token was cancelled; without this check its
  // output would be placed as finished.
  if (token.cancelled())
    co_return tl::unexpected(Error::cancelled_error());
  co_return place_finished_torrent(*engine, id);
}

} // namespace yorv::engine
