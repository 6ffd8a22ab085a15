// The BitTorrent library's side of a torrent session. This file includes the library (and with it
// Boost.Asio) and nothing of the engine's asio runtime.

#include "torrent_session.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <thread>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/ip_filter.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>
#include <libtorrent/write_resume_data.hpp>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "atomic_file.h"
#include "netproxy.h"
#include "torrent_disk_io.h"

namespace fs = std::filesystem;

namespace yorv::engine {

namespace {

// Runs one torrent in a library session and keeps its resume state in a folder, so that a later
// start can go on from it. start reads that state and sets the session up either direct or through
// a SOCKS proxy; add merges the state with the given torrent when their hashes match. The library
// answers through alerts, which handle_alerts turns into fields of Impl for poll and the saving
// methods to read. mutex guards those fields and write_mutex the writing of session.json; where
// both are needed, write_mutex is taken first. Saving is either one blocking call or a request, a
// check and a write in turn.
constexpr const char *session_file = "session.json";
constexpr const char *dht_file = "dht.json";

// Base64 takes 4 characters for each 3 bytes begun: 5 bytes give 4 * ((5 + 2) / 3) = 8.
// EVP_EncodeBlock also writes a closing zero, which lands on the string's own terminator.
std::string base64_encode(const std::vector<char> &bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                      reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(std::max(n, 0)));
  return out;
}

std::optional<std::vector<char>> base64_decode(const std::string &text) {
  // Padded base64 comes in groups of four, so any other length is refused before the buffer is
  // sized from it.
  if (text.size() % 4 != 0)
    return std::nullopt;
  std::vector<char> out(text.size() / 4 * 3);
  const int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                      reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
  if (n < 0)
    return std::nullopt;
  // "QUI=" decodes to 3 bytes as the library counts them; its one padding sign takes off one,
  // which leaves the 2 real bytes.
  size_t len = static_cast<size_t>(n);
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
    --len; // EVP_DecodeBlock counts the padding as zero bytes
  out.resize(len);
  return out;
}

// The bytes kept under `key` in one of the session folder's JSON files, when it holds them.
std::optional<std::vector<char>> read_state_file(const fs::path &path, const char *key) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::stringstream buf;
  buf << in.rdbuf();
  // Parsing, the string access and the decoding may all throw; a damaged file then counts as no
  // saved state, just like a missing one.
  try {
    const auto doc = nlohmann::json::parse(buf.str());
    // doc is const, and reading an absent key of a const object is undefined, so contains has to
    // come before the lookup.
    if (!doc.is_object() || !doc.contains(key) || !doc[key].is_string())
      return std::nullopt;
    return base64_decode(doc[key].get<std::string>());
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

// The value goes in as base64 because JSON strings hold text, not raw bytes. The ordered document
// keeps "format" ahead of the data.
Status write_state_file(const fs::path &path, const char *key, const std::vector<char> &bytes) {
  nlohmann::ordered_json doc;
  doc["format"] = 1;
  doc[key] = base64_encode(bytes);
  return write_json_atomic(path, doc);
}

struct ProxyAddress {
  std::string host, user, password;
  int port = 1080;
};

// "socks5://", "socks5h://" or no scheme, optional "user:password@", a host and an optional port.
std::optional<ProxyAddress> parse_socks_address(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.erase(text.begin());
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.pop_back();
  // Only the copy is put in lower case: the scheme is matched without regard to case, while user,
  // password and host keep theirs.
  std::string lower = text;
  for (auto &c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char *scheme : {"socks5h://", "socks5://"}) {
    if (lower.rfind(scheme, 0) == 0) {
      text.erase(0, std::char_traits<char>::length(scheme));
      break;
    }
  }
  if (lower.find("://") != std::string::npos && lower.rfind("socks5", 0) != 0)
    return std::nullopt;
  while (!text.empty() && text.back() == '/')
    text.pop_back();
  ProxyAddress p;
  // The last '@' ends the credentials and the first ':' splits them, so a password may hold both
  // signs: "ann:a:b@c@host" gives user "ann", password "a:b@c" and host "host".
  if (auto at = text.rfind('@'); at != std::string::npos) {
    std::string cred = text.substr(0, at);
    text.erase(0, at + 1);
    auto colon = cred.find(':');
    p.user = cred.substr(0, colon);
    if (colon != std::string::npos)
      p.password = cred.substr(colon + 1);
  }
  std::string port;
  // Brackets keep the colons of an IPv6 address apart from the one before the port: "[::1]:9050"
  // gives host "::1" and port "9050". Anything but ':' after the closing bracket is refused.
  if (!text.empty() && text.front() == '[') {
    auto close = text.find(']');
    if (close == std::string::npos)
      return std::nullopt;
    p.host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':')
        return std::nullopt;
      port = text.substr(close + 2);
    }
  } else {
    auto colon = text.rfind(':');
    // Without a colon the position is npos, so substr takes the whole text as the host and the
    // port stays at 1080.
    p.host = text.substr(0, colon);
    if (colon != std::string::npos)
      port = text.substr(colon + 1);
  }
  if (p.host.empty() || p.host.find_first_of("/ ") != std::string::npos)
    return std::nullopt;
  if (!port.empty()) {
    // At most five digits reach stoi, so it can neither throw nor overflow; the range check then
    // refuses values such as 0 and 70000. An empty port, as in "host:", keeps the default.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    p.port = std::stoi(port);
    if (p.port < 1 || p.port > 65535)
      return std::nullopt;
  }
  return p;
}

std::string join(const std::vector<std::string> &items) {
  std::string out;
  for (const auto &i : items) {
    if (!out.empty())
      out += ',';
    out += i;
  }
  return out;
}

// A torrent given as metainfo carries its hashes only inside ti, while one from a magnet link has
// them in info_hashes. Taking ti first lets add compare the two forms.
lt::info_hash_t hashes_of(const lt::add_torrent_params &p) {
  if (p.ti)
    return p.ti->info_hashes();
  return p.info_hashes;
}

// Takes the UDP trackers out of the torrent's own list and out of its metadata's.
void drop_udp_trackers(lt::add_torrent_params &p) {
  std::vector<std::string> trackers;
  std::vector<int> tiers;
  int tier = 0; // a tracker past the end of the tiers keeps the last one, as the library reads them
  for (std::size_t i = 0; i < p.trackers.size(); ++i) {
    // Tiers are written out for the trackers that stay, so dropping one does not shift the rest.
    // With trackers a (UDP), b, c and tiers 0, 1, both b and c end up in tier 1.
    if (i < p.tracker_tiers.size())
      tier = p.tracker_tiers[i];
    if (is_udp_tracker(p.trackers[i]))
      continue;
    trackers.push_back(p.trackers[i]);
    tiers.push_back(tier);
  }
  p.trackers = std::move(trackers);
  p.tracker_tiers = std::move(tiers);
  if (!p.ti)
    return;
  const auto &own = p.ti->trackers();
  if (std::none_of(own.begin(), own.end(), [](const lt::announce_entry &e) { return is_udp_tracker(e.url); }))
    return;
  // The metadata is shared with the stored state through its pointer, so the change is made on a
  // copy. own refers into the old metadata, so p.ti may be replaced only after the loop is done
  // with it.
  auto ti = std::make_shared<lt::torrent_info>(*p.ti);
  ti->clear_trackers();
  for (const auto &e : own)
    if (!is_udp_tracker(e.url))
      ti->add_tracker(e.url, e.tier);
  p.ti = std::move(ti);
}

} // namespace

// The state behind a TorrentSession. It stays at one heap address for its whole life, which the
// alert callback relies on, since it holds a plain pointer to it.
struct TorrentSession::Impl {
  TorrentSessionOptions options;
  std::unique_ptr<lt::session> session;
  // Filled by start and left unchanged after that; add works on a copy.
  std::optional<lt::add_torrent_params> stored; // the resume state found in the session folder

  std::mutex mutex; // poll, add and save come from one task, but never at once
  lt::torrent_handle handle;
  bool added = false;
  // True from the request to add until the library's answer, so that a second add is refused in
  // between.
  bool adding = false;
  // Stays set once the alert has come; poll checks the byte counts as well before it reports the
  // torrent finished.
  bool finished_seen = false;
  bool from_stored = false;
  bool resume_rejected = false;
  std::optional<std::string> add_error;
  std::optional<std::string> torrent_error;
  std::optional<std::vector<char>> resume_buf;
  std::optional<std::string> resume_error;
  int resume_pending = 0;    // requests the library has not answered yet
  bool resume_fresh = false; // resume_buf came after the last write
  std::mutex write_mutex;    // one writer of session.json at a time
  std::vector<uint16_t> ports;

  // Kept apart from mutex because the library's threads take it in the alert callback, and
  // save_state may hold mutex for its whole time limit.
  std::mutex wake_mutex;
  std::function<void()> wake;

  // The caller must hold mutex. Taking the alerts empties the library's queue for all callers, so
  // each kind that matters is recorded here, whichever method happens to ask. The alerts belong to
  // the session and last only until the next pop_alerts, hence the copied strings and buffers.
  void handle_alerts() {
    std::vector<lt::alert *> alerts;
    session->pop_alerts(&alerts);
    for (lt::alert *a : alerts) {
      if (auto *x = lt::alert_cast<lt::add_torrent_alert>(a)) {
        adding = false;
        if (x->error)
          add_error = x->error.message();
        else if (x->handle.is_valid()) {
          handle = x->handle;
          added = true;
        } else
          add_error = std::string(torrent_library_name) + " did not start the torrent download";
      } else if (auto *x = lt::alert_cast<lt::torrent_error_alert>(a)) {
        std::string text = x->error.message();
        if (x->filename() && *x->filename())
          text = std::string(x->filename()) + ": " + text;
        torrent_error = text;
      } else if (lt::alert_cast<lt::torrent_finished_alert>(a)) {
        finished_seen = true;
      } else if (lt::alert_cast<lt::fastresume_rejected_alert>(a)) {
        resume_rejected = true;
      } else if (auto *x = lt::alert_cast<lt::save_resume_data_alert>(a)) {
        // Encoded at once, so that saving needs only the bytes later and not the alert.
        resume_buf = lt::write_resume_data_buf(x->params);
        resume_fresh = true;
        resume_pending = std::max(resume_pending - 1, 0);
      } else if (auto *x = lt::alert_cast<lt::save_resume_data_failed_alert>(a)) {
        resume_error = x->error.message();
        resume_pending = std::max(resume_pending - 1, 0);
      } else if (auto *x = lt::alert_cast<lt::listen_succeeded_alert>(a)) {
        // One entry is added for each TCP socket opened, so the same port can appear once for IPv4
        // and once for IPv6.
        if (x->socket_type == lt::socket_type_t::tcp)
          ports.push_back(static_cast<uint16_t>(x->port));
      }
    }
  }

  // Starts the add and returns before the library has answered; a later failure shows up through
  // poll. The saved state replaces the given parameters only when the hashes match, otherwise it
  // is left aside.
  Status add(lt::add_torrent_params atp, const fs::path &folder, unsigned peer_limit) {
    std::lock_guard lock(mutex);
    if (added || adding)
      return fail("the session holds a torrent already");
    if (stored && hashes_of(*stored) == hashes_of(atp)) {
      lt::add_torrent_params s = *stored;
      // A state saved from a magnet link may lack the metadata; the given one saves fetching it
      // from peers.
      if (!s.ti && atp.ti)
        s.ti = atp.ti;
      // Trackers new to the saved state are appended without a tier, so they join the last tier
      // listed.
      for (const auto &t : atp.trackers)
        if (std::find(s.trackers.begin(), s.trackers.end(), t) == s.trackers.end())
          s.trackers.push_back(t);
      atp = std::move(s);
      from_stored = true;
    }
    // A state saved by a direct run keeps its UDP trackers, which a proxied session must not announce to.
    if (options.proxy)
      drop_udp_trackers(atp);
    // These overrides must follow the merge, as the saved state brings its own folder, limit and
    // flags. A state saved after pause, for example, carries the paused flag and would otherwise
    // start stopped. With auto_managed left on, the library's queue could pause the torrent by
    // itself.
    atp.save_path = folder.string();
    atp.max_connections = static_cast<int>(peer_limit);
    atp.flags &= ~lt::torrent_flags::paused;
    atp.flags &= ~lt::torrent_flags::auto_managed;
    atp.flags &= ~lt::torrent_flags::upload_mode;
    atp.flags &= ~lt::torrent_flags::stop_when_ready;
    adding = true;
    session->async_add_torrent(std::move(atp));
    return {};
  }
};

// Reads the metadata without starting a session. Entries keep the library's file order, so a
// position in the result is the library's file index.
Result<std::vector<TorrentFileEntry>> list_torrent_files(const std::string &bytes) {
  lt::error_code ec;
  lt::torrent_info ti(lt::span<const char>(bytes.data(), static_cast<long>(bytes.size())), ec, lt::from_span);
  if (ec)
    return fail(ec.message());
  std::vector<TorrentFileEntry> out;
  const lt::file_storage &files = ti.files();
  // A single file goes by the torrent's name, with a fixed name when that is empty; otherwise each
  // path is relative to the download folder.
  if (files.num_files() == 1) {
    std::string name = ti.name();
    out.push_back({name.empty() ? std::string("torrent-content") : name,
                   static_cast<uint64_t>(std::max<std::int64_t>(files.file_size(lt::file_index_t{0}), 0))});
    return out;
  }
  for (lt::file_index_t i : files.file_range())
    out.push_back({files.file_path(i), static_cast<uint64_t>(std::max<std::int64_t>(files.file_size(i), 0))});
  return out;
}

TorrentDefaults builtin_torrent_defaults() {
  TorrentDefaults d;
  d.trackers = {"udp://tracker.opentrackr.org:1337/announce", "udp://open.demonii.com:1337/announce",
                "udp://open.stealth.si:80/announce", "udp://tracker.torrent.eu.org:451/announce",
                "udp://exodus.desync.com:6969/announce"};
  d.dht_bootstrap = {"dht.libtorrent.org:25401", "router.bittorrent.com:6881", "router.utorrent.com:6881",
                     "dht.transmissionbt.com:6881"};
  return d;
}

// Eight peers per connection, held between 64 and 500: 0 and 1 give 64, 10 gives 80 and 100 gives
// 500. The product is taken in 64 bits, so a large count cannot wrap round.
unsigned torrent_peer_limit(uint32_t connections) {
  const uint64_t c = connections == 0 ? 1 : connections;
  return static_cast<unsigned>(std::min<uint64_t>(std::max<uint64_t>(c * 8, 64), 500));
}

// The name depends on nothing but the id and the time, so the same pair finds its saved state
// again. Id 7 added 1.0000019 seconds after the epoch gives "7-1000001".
std::string torrent_session_folder_name(uint64_t id,
                                        std::chrono::sys_time<std::chrono::nanoseconds> added_at) {
  const auto us = std::chrono::floor<std::chrono::microseconds>(added_at.time_since_epoch()).count();
  return std::to_string(id) + "-" + std::to_string(us);
}

// A proxied session takes neither the DHT nodes nor the port mapping from the defaults, since both
// would work outside the proxy. The default trackers are not carried over in either form.
TorrentSessionOptions torrent_session_options(fs::path folder, unsigned peer_limit,
                                              std::optional<std::string> proxy,
                                              const TorrentDefaults &defaults) {
  TorrentSessionOptions o;
  o.folder = std::move(folder);
  o.peer_limit = peer_limit;
  o.proxy = std::move(proxy);
  if (!o.proxy) {
    o.dht_bootstrap = defaults.dht_bootstrap;
    o.port_mapping = defaults.port_mapping;
  } else {
    o.port_mapping = false;
  }
  return o;
}

TorrentSession::TorrentSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The order matters. Clearing wake first keeps new alerts from reaching the owner, then the
// callback with the plain pointer is replaced, and only then is the session ended. wake_mutex is
// released before that, because a library thread may still be waiting for it in the callback.
TorrentSession::~TorrentSession() {
  if (!impl_ || !impl_->session)
    return;
  {
    std::lock_guard lock(impl_->wake_mutex);
    impl_->wake = nullptr;
  }
  impl_->session->set_alert_notify([] {});
  impl_->session.reset(); // waits for the library's threads
}

Result<std::unique_ptr<TorrentSession>> TorrentSession::start(const TorrentSessionOptions &options) {
  const std::string prefix =
      std::string("Could not start the ") + torrent_library_name + " torrent session: ";
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  try {
    lt::session_params params;
    const bool direct = !options.proxy;
    if (direct) {
      if (auto dht = read_state_file(options.folder / dht_file, "dht")) {
        lt::error_code ec;
        lt::bdecode_node node = lt::bdecode(*dht, ec);
        // This replaces the whole of params, settings included, so it has to come before the
        // settings below are filled in.
        if (!ec)
          params = lt::read_session_params(node, lt::session_handle::save_dht_state);
      }
    }
    lt::settings_pack &pack = params.settings;
    // handle_alerts depends on these categories: status brings the added, finished and listening
    // alerts, storage the resume data and error the failures. Without storage, save_state would
    // wait out its limit.
    pack.set_int(lt::settings_pack::alert_mask,
                 lt::alert_category::status | lt::alert_category::error | lt::alert_category::storage);
    // This limit is for the whole session; add sets one for the torrent itself.
    pack.set_int(lt::settings_pack::connections_limit, static_cast<int>(options.peer_limit));
    pack.set_bool(lt::settings_pack::enable_upnp, direct && options.port_mapping);
    pack.set_bool(lt::settings_pack::enable_natpmp, direct && options.port_mapping);
    // Disk and piece settings measured against single fast peers (see the torrent benchmark).
    pack.set_int(lt::settings_pack::aio_threads, 4);
    pack.set_int(lt::settings_pack::hashing_threads, 2);
    // Outgoing connections over TCP only: against one fast peer uTP's small packets and delay-based
    // congestion control take 3.5 times the wall time (see the torrent benchmark). Peers that dial in over
    // uTP are taken in the direct form (below), so that those reachable only that way still connect.
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    pack.set_bool(lt::settings_pack::enable_incoming_utp, false);
    if (direct) {
      // Both families: an IPv6 socket of the library accepts IPv6 peers only.
      const std::string port = std::to_string(options.listen_port);
      pack.set_str(lt::settings_pack::listen_interfaces, "0.0.0.0:" + port + ",[::]:" + port);
      pack.set_bool(lt::settings_pack::enable_dht, true);
      pack.set_str(lt::settings_pack::dht_bootstrap_nodes, join(options.dht_bootstrap));
      pack.set_bool(lt::settings_pack::enable_lsd, true);
      pack.set_bool(lt::settings_pack::enable_incoming_utp, true);
    } else {
      auto proxy = parse_socks_address(*options.proxy);
      if (!proxy)
        return fail(prefix + "the proxy address \"" + *options.proxy + "\" cannot be used");
      // The library has separate types for SOCKS5 with and without a login; an empty user selects
      // the one without.
      pack.set_int(lt::settings_pack::proxy_type,
                   proxy->user.empty() ? lt::settings_pack::socks5 : lt::settings_pack::socks5_pw);
      pack.set_str(lt::settings_pack::proxy_hostname, proxy->host);
      pack.set_int(lt::settings_pack::proxy_port, proxy->port);
      pack.set_str(lt::settings_pack::proxy_username, proxy->user);
      pack.set_str(lt::settings_pack::proxy_password, proxy->password);
      pack.set_bool(lt::settings_pack::proxy_peer_connections, true);
      pack.set_bool(lt::settings_pack::proxy_tracker_connections, true);
      // Host names are resolved by the proxy, whichever of the two schemes was given.
      pack.set_bool(lt::settings_pack::proxy_hostnames, true);
      pack.set_bool(lt::settings_pack::enable_outgoing_tcp, true);
      pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
      pack.set_bool(lt::settings_pack::enable_incoming_tcp, false);
      pack.set_bool(lt::settings_pack::enable_incoming_utp, false);
      // An empty list names no interface to listen on, so listen_ports stays empty for a proxied
      // session.
      pack.set_str(lt::settings_pack::listen_interfaces, "");
      pack.set_bool(lt::settings_pack::enable_dht, false);
      pack.set_bool(lt::settings_pack::enable_lsd, false);
    }
    // A missing or unreadable state is no error: stored stays empty and add uses the torrent as
    // given.
    if (auto resume = read_state_file(options.folder / session_file, "resume")) {
      lt::error_code ec;
      lt::add_torrent_params p = lt::read_resume_data(*resume, ec);
      if (!ec)
        impl->stored = std::move(p);
    }
    // Plain reads and writes instead of mapped files: against one fast peer this costs a little wall time and
    // saves a quarter of the CPU and all but 40 MiB of the resident memory (see the torrent benchmark). The
    // back end keeps the files open and checks pieces from the blocks as they are written.
    params.disk_io_constructor = torrent_disk_io;
    impl->session = std::make_unique<lt::session>(std::move(params));
    // The library puts peers on the local network in a class of their own that its rate limits leave out:
    // they join the class of all peers too, so that a limit holds for them.
    lt::ip_filter classes = impl->session->get_peer_class_filter();
    // Flags are a bit mask of class numbers. The class of all peers has number 0, so its bit is 1
    // and a range with flags 4 gets 5, which keeps the class it had.
    const auto every = 1u << static_cast<std::uint32_t>(lt::session::global_peer_class_id);
    const auto [v4, v6] = classes.export_filter();
    for (const auto &r : v4)
      classes.add_rule(r.first, r.last, r.flags | every);
    for (const auto &r : v6)
      classes.add_rule(r.first, r.last, r.flags | every);
    impl->session->set_peer_class_filter(classes);
  } catch (const std::exception &e) {
    return fail(prefix + e.what());
  }
  Impl *raw = impl.get();
  // Runs on a library thread. The function is copied under the lock and called after it is
  // released, so it may itself call set_wake without blocking on the same mutex.
  impl->session->set_alert_notify([raw] {
    std::function<void()> w;
    {
      std::lock_guard lock(raw->wake_mutex);
      w = raw->wake;
    }
    if (w)
      w();
  });
  return std::unique_ptr<TorrentSession>(new TorrentSession(std::move(impl)));
}

Status TorrentSession::add_magnet(const std::string &link, const fs::path &folder, unsigned peer_limit) {
  // The library reads the scheme in lower case only.
  std::string text = link;
  // Only the seven characters of "magnet:" are changed, as the rest of the link may depend on
  // case. A shorter text goes to the parser as it is.
  if (text.size() >= 7)
    for (size_t i = 0; i < 7; ++i)
      text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  lt::error_code ec;
  lt::add_torrent_params atp = lt::parse_magnet_uri(text, ec);
  if (ec)
    return fail(ec.message());
  return impl_->add(std::move(atp), folder, peer_limit);
}

Status TorrentSession::add_metainfo(const std::string &bytes, const fs::path &folder, unsigned peer_limit) {
  lt::error_code ec;
  auto ti = std::make_shared<lt::torrent_info>(
      lt::span<const char>(bytes.data(), static_cast<long>(bytes.size())), ec, lt::from_span);
  if (ec)
    return fail(ec.message());
  lt::add_torrent_params atp;
  atp.ti = std::move(ti);
  return impl_->add(std::move(atp), folder, peer_limit);
}

// Until this is called alerts wait in the library's queue, where the next poll finds them. An
// empty function turns the calls off.
void TorrentSession::set_wake(std::function<void()> wake) {
  std::lock_guard lock(impl_->wake_mutex);
  impl_->wake = std::move(wake);
}

// Takes in the waiting alerts, then builds a snapshot from the library's status. After a failed
// add only the error is filled in, and before the torrent is added the values keep their defaults.
TorrentPoll TorrentSession::poll() {
  std::lock_guard lock(impl_->mutex);
  Impl &m = *impl_;
  m.handle_alerts();
  TorrentPoll p;
  p.added = m.added;
  if (m.add_error) {
    p.error = m.add_error;
    return p;
  }
  if (!m.added)
    return p;
  const lt::torrent_status st = m.handle.status(lt::torrent_handle::query_name);
  const bool checking =
      st.state == lt::torrent_status::checking_files || st.state == lt::torrent_status::checking_resume_data;
  p.initialised = !checking;
  p.live = !checking && !(st.flags & lt::torrent_flags::paused);
  p.name = st.name;
  p.downloaded = static_cast<uint64_t>(std::max<int64_t>(st.total_wanted_done, 0));
  p.uploaded = static_cast<uint64_t>(std::max<int64_t>(st.total_payload_upload, 0));
  p.received = static_cast<uint64_t>(std::max<int64_t>(st.total_payload_download, 0));
  // The size is unknown until a magnet link's metadata has arrived, so 0 stands for not known yet.
  p.total = st.has_metadata ? static_cast<uint64_t>(std::max<int64_t>(st.total_wanted, 0)) : 0;
  p.download_rate = static_cast<uint64_t>(std::max(st.download_payload_rate, 0));
  p.upload_rate = static_cast<uint64_t>(std::max(st.upload_payload_rate, 0));
  p.peers = static_cast<uint32_t>(std::max(st.num_peers, 0));
  // The alert or the status may tell of the end first, so either will do, but the byte counts must
  // agree. If 80 of 100 wanted bytes are present, the torrent is not finished even though
  // finished_seen is set.
  p.finished = !checking && st.has_metadata && (m.finished_seen || st.is_finished || st.is_seeding) &&
               p.downloaded >= p.total;
  // The text from the alert comes first because it can name the file concerned.
  if (m.torrent_error)
    p.error = m.torrent_error;
  else if (st.errc)
    p.error = st.errc.message();
  return p;
}

void TorrentSession::set_download_limit(std::uint64_t bytes_per_second) {
  lt::settings_pack pack;
  // The library holds the limit as an int, so larger values are capped at 2147483647. 0 means no
  // limit.
  pack.set_int(lt::settings_pack::download_rate_limit,
               static_cast<int>(std::min<std::uint64_t>(bytes_per_second, std::numeric_limits<int>::max())));
  // Under a limit the library hands a peer its bytes only once it has been granted all it asked for, or
  // after 20 ticks: with the usual half-second tick they come in clumps of seconds' worth. A short tick
  // keeps each clump to a fifth of a second of the rate.
  pack.set_int(lt::settings_pack::tick_interval, bytes_per_second != 0 ? 10 : 500);
  impl_->session->apply_settings(std::move(pack));
}

// Blocks until the library answers or the limit passes, holding both locks, so poll waits
// meanwhile. Before a torrent is added there is no resume state to write, and only the DHT state
// is saved.
Status TorrentSession::save_state(std::chrono::milliseconds limit) {
  std::lock_guard writing(impl_->write_mutex); // taken before the state lock, as the periodic write does
  std::unique_lock lock(impl_->mutex);
  Impl &m = *impl_;
  std::error_code fec;
  fs::create_directories(m.options.folder, fec);
  if (fec)
    return fail(Error(fec.message(), ErrorKind::Io, fec.value()).wrap("Could not save torrent resume state"));
  Status result;
  if (m.added && m.handle.is_valid()) {
    // Earlier results are cleared so that they cannot pass for this request's answer. If a
    // periodic request is still open, the count goes from 1 to 2 and the loop waits for both.
    m.resume_buf.reset();
    m.resume_error.reset();
    m.resume_fresh = false;
    ++m.resume_pending;
    // save_info_dict puts the metadata into the state, so a torrent begun from a magnet link need
    // not fetch it again.
    m.handle.save_resume_data(lt::torrent_handle::flush_disk_cache | lt::torrent_handle::save_info_dict);
    // Answers come in order: the last one is this request's, once none is open.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (m.resume_pending > 0 && std::chrono::steady_clock::now() < end) {
      m.handle_alerts();
      if (m.resume_pending > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (m.resume_pending == 0 && m.resume_buf && !m.resume_error)
      result = write_state_file(m.options.folder / session_file, "resume", *m.resume_buf);
    else
      result = fail(m.resume_error ? *m.resume_error : std::string("the library did not answer in time"));
  }
  // DHT is off behind a proxy, so there is no state of it to keep.
  if (!m.options.proxy) {
    lt::session_params sp = m.session->session_state(lt::session_handle::save_dht_state);
    std::vector<char> buf = lt::write_session_params_buf(sp, lt::session_handle::save_dht_state);
    Status d = write_state_file(m.options.folder / dht_file, "dht", buf);
    // The DHT state is written even when the resume state failed, but the first error is the one
    // reported.
    if (result && !d)
      result = d;
  }
  if (!result)
    return fail(Error("Could not save torrent resume state: " + message_chain(result.error())));
  return {};
}

// First step of saving without waiting. False means nothing was asked for, either because there is
// no torrent yet or because a request is open, such as one that outlasted save_state's limit.
bool TorrentSession::request_state_save() {
  std::lock_guard lock(impl_->mutex);
  Impl &m = *impl_;
  if (!m.added || !m.handle.is_valid() || m.resume_pending > 0)
    return false;
  ++m.resume_pending;
  m.handle.save_resume_data(lt::torrent_handle::flush_disk_cache | lt::torrent_handle::save_info_dict);
  return true;
}

// Takes in no alerts itself, so it turns true only after poll or another method has done so.
bool TorrentSession::requested_state_ready() {
  std::lock_guard lock(impl_->mutex);
  return impl_->resume_fresh && impl_->resume_pending == 0 && impl_->resume_buf;
}

Status TorrentSession::write_requested_state() {
  Impl &m = *impl_;
  // The same lock order as in save_state; the reverse could leave the two waiting for each other.
  std::lock_guard writing(m.write_mutex);
  std::vector<char> buf;
  {
    std::lock_guard lock(m.mutex);
    m.handle_alerts();
    // With nothing new, or a newer answer still to come, there is nothing to write, and that
    // counts as success.
    if (!m.resume_fresh || m.resume_pending > 0 || !m.resume_buf)
      return {};
    m.resume_fresh = false;
    // The copy lets the state lock go before the disk is touched, so poll is not held up by a slow
    // write, while write_mutex still keeps another writer out.
    buf = *m.resume_buf;
  }
  std::error_code ec;
  fs::create_directories(m.options.folder, ec);
  if (ec)
    return fail(Error(ec.message(), ErrorKind::Io, ec.value()).wrap("Could not save torrent resume state"));
  return write_state_file(m.options.folder / session_file, "resume", buf);
}

void TorrentSession::pause() {
  std::lock_guard lock(impl_->mutex);
  if (impl_->added && impl_->handle.is_valid())
    impl_->handle.pause();
}

// The library reports its sockets through alerts, so the list may still be empty shortly after
// start.
std::vector<uint16_t> TorrentSession::listen_ports() {
  std::lock_guard lock(impl_->mutex);
  impl_->handle_alerts();
  return impl_->ports;
}

// The library rejects a saved state only after the torrent is added, so an early true can turn
// false later.
bool TorrentSession::resumed_from_saved_state() {
  std::lock_guard lock(impl_->mutex);
  impl_->handle_alerts();
  return impl_->from_stored && !impl_->resume_rejected;
}

} // namespace yorv::engine
