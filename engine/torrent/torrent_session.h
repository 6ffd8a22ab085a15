#pragma once
// One BitTorrent session of one torrent download: its folder and options (the direct and the proxied form),
// the one torrent it holds, and the figures the run reads from it. No type of the BitTorrent library shows
// here; the library lives in torrent_session.cpp alone.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "error.h"

namespace yorv::engine {

// The library's name in messages.
inline constexpr const char *torrent_library_name = "libtorrent";

// What direct sessions reach by default: the trackers added to magnet links and the DHT's first nodes.
// Tests replace them with addresses of their own.
struct TorrentDefaults {
  std::vector<std::string> trackers;      // announce addresses, in this order
  std::vector<std::string> dht_bootstrap; // "host:port"
  bool port_mapping = true;               // UPnP and NAT-PMP for the listener
};
TorrentDefaults builtin_torrent_defaults();

// min(max(8 c, 64), 500), with 0 connections counted as 1.
unsigned torrent_peer_limit(uint32_t connections);

// "<id>-<microseconds since the Unix epoch>", signed and rounded down.
std::string torrent_session_folder_name(uint64_t id,
                                        std::chrono::sys_time<std::chrono::nanoseconds> added_at);

struct TorrentSessionOptions {
  std::filesystem::path folder; // session.json and, in the direct form, dht.json
  unsigned peer_limit = 64;
  std::optional<std::string> proxy; // SOCKS5 address: the proxied form
  std::vector<std::string> dht_bootstrap;
  bool port_mapping = true;
  uint16_t listen_port = 0; // direct form; 0 lets the system pick a free port on each run
};

// The options of a session: the direct form without a proxy, the proxied form with one.
TorrentSessionOptions torrent_session_options(std::filesystem::path folder, unsigned peer_limit,
                                              std::optional<std::string> proxy,
                                              const TorrentDefaults &defaults);

// One look at the session's torrent.
struct TorrentPoll {
  bool added = false;       // the library holds the torrent
  bool initialised = false; // the check of files already present has ended
  bool finished = false;    // every wanted byte is present
  bool live = false;        // transferring (not paused, not checking)
  std::optional<std::string> error;
  std::string name; // empty while the metadata is unknown
  uint64_t downloaded = 0;
  uint64_t uploaded = 0;
  uint64_t received = 0; // payload bytes received since the torrent was added, wasted ones among them
  uint64_t total = 0;
  uint64_t download_rate = 0; // bytes per second
  uint64_t upload_rate = 0;
  uint32_t peers = 0;
};

// One file of a torrent's metadata: its path components joined, and its length in bytes.
struct TorrentFileEntry {
  std::string name;
  uint64_t length = 0;
};

// The files of the bytes of a .torrent file, in the torrent's order, read without starting a session: one
// entry for a single-file torrent (named after the torrent, "torrent-content" without a name). Fails with
// the library's text for bytes that are not a torrent.
Result<std::vector<TorrentFileEntry>> list_torrent_files(const std::string &bytes);

class TorrentSession {
public:
  // Starts the library's session; blocking for a moment. On failure the text follows
  // "Could not start the libtorrent torrent session: ".
  static Result<std::unique_ptr<TorrentSession>> start(const TorrentSessionOptions &options);
  // Closes the session: blocking until the library has stopped (trackers told, files closed).
  ~TorrentSession();
  TorrentSession(const TorrentSession &) = delete;
  TorrentSession &operator=(const TorrentSession &) = delete;

  // Adds the torrent (a magnet link, or the bytes of a .torrent file) into `folder`. When the session folder
  // holds saved state of the same torrent, that state is used, so that its pieces are not checked again.
  Status add_magnet(const std::string &link, const std::filesystem::path &folder, unsigned peer_limit);
  Status add_metainfo(const std::string &bytes, const std::filesystem::path &folder, unsigned peer_limit);

  // Handles what the library reported since the last call and reads the torrent's figures.
  TorrentPoll poll();

  // Called (from the library's thread) when the library has something new to report; it must not call back
  // into the session.
  void set_wake(std::function<void()> wake);

  // Has the library write the torrent's resume state, then stores it with the DHT state in the session
  // folder. Blocking, for at most `limit`.
  Status save_state(std::chrono::milliseconds limit = std::chrono::seconds(5));

  // Asks the library for the torrent's resume state without waiting; false when a request is still open or
  // there is no torrent. The answer comes with a later poll.
  bool request_state_save();
  // True when the last request has been answered with a state not yet written (checked by poll()).
  bool requested_state_ready();
  // Writes the resume state that the last request brought, when it has come; blocking (a small file).
  // Nothing to write is success.
  Status write_requested_state();

  // Stops the torrent's transfers (its files are closed when the session ends).
  void pause();

  // Caps what the session receives, in bytes per second, from every peer (those on the local network
  // included); 0 is no cap.
  void set_download_limit(std::uint64_t bytes_per_second);

  // Ports of the listener for incoming peers (none in the proxied form).
  std::vector<uint16_t> listen_ports();
  // Whether the torrent was added over saved state that the library accepted (no full check of its files).
  bool resumed_from_saved_state();

  struct Impl;

private:
  explicit TorrentSession(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

} // namespace yorv::engine
