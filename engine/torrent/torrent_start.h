#pragma once
// Starting and running a torrent download on the engine's runtime: the address turned into what the
// library can add, the half-second figures, and the whole run of one session (start, torrent, saved state,
// end).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

#include "cancel.h"
#include "error.h"
#include "http_client.h"
#include "limiter.h"
#include "live_progress.h"
#include "torrent_session.h"

namespace yorv::engine {

struct TorrentStartSpec {
  std::string address; // magnet link, http(s) address of a .torrent file, "file:" address or a path
  std::filesystem::path target_folder;
  std::optional<std::string> link_proxy;    // for a .torrent address in the proxied form
  std::optional<std::string> torrent_proxy; // present: the proxied form
  unsigned peer_limit = 64;
  std::vector<std::string> default_trackers; // added to magnet links in the direct form
  SharedHttpClient http_client;              // fetches a .torrent address in the direct form
  HttpTimeouts http_timeouts{};
  // Written every tick: downloaded, torrent_uploaded, torrent_upload_speed, torrent_speed, total,
  // connections (peers) and torrent (seeding).
  SharedProgress progress;
  // Called with the torrent's name and total once its metadata is known (every tick).
  std::function<void(const std::string &name, uint64_t total)> name_and_size;
  std::chrono::milliseconds tick{500};
  // While the torrent downloads, its resume state is written this often, so that after a crash the next run
  // trusts the pieces already on disk instead of checking every file again. Needs `pool` (the writes).
  std::chrono::milliseconds save_every{30000};
  asio::thread_pool *pool = nullptr;
  // The download's own limit and the limit of all downloads: the session receives at most the lower of its
  // own rate and its share of the global one (SpeedLimiter::member_share) as they are at each tick, and what
  // it receives is charged to the global bucket.
  SharedLimiter own_limiter;
  SharedLimiter global_limiter;
};

// The magnet link with "&tr=" and each tracker (percent-encoded) appended, unless its text already holds it.
std::string magnet_with_trackers(std::string_view link, const std::vector<std::string> &trackers);

// Adds the torrent to the session and follows it until it is complete (success), stopped (the cancelled
// error) or failed.
asio::awaitable<Status> start_torrent(const TorrentStartSpec &spec, TorrentSession &session,
                                      CancelToken token);

// One run of a torrent download after the proxy check: starts the session (its failure text begins "Could
// not start the libtorrent torrent session: "), runs start_torrent, has the torrent's state saved in the
// session folder and ends the session, whatever the outcome. `pool` takes the blocking steps.
asio::awaitable<Status> run_torrent(TorrentStartSpec spec, TorrentSessionOptions options,
                                    asio::thread_pool &pool, CancelToken token);

} // namespace yorv::engine
