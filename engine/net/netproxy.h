#pragma once
// Proxy set-up of the HTTP client, the process-wide proxy status read by torrent starts, and the removal of
// UDP trackers (which cannot pass an HTTP proxy) from magnet links and .torrent files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace yorv::engine {

// Proxy modes of the settings: 0 none, 1 the system's (the standard proxy environment variables), 2 manual.
inline constexpr std::uint32_t proxy_mode_none = 0;
inline constexpr std::uint32_t proxy_mode_system = 1;
inline constexpr std::uint32_t proxy_mode_manual = 2;

// The six proxy fields the HTTP client is built from; the client is rebuilt only when one of them changes.
struct ProxyConfig {
  std::string host; // trimmed of white space
  std::string user;
  std::string password;
  std::string bypass; // white-space separated host names, domain suffixes or addresses
  std::uint32_t mode = proxy_mode_system;
  std::uint16_t port = 0;

  bool operator==(const ProxyConfig &) const = default;
};

// What the client is told about proxies.
struct ClientProxy {
  enum class Kind { Off, System, Manual } kind = Kind::System;
  std::string url;  // manual: "http://host:port"
  std::string user; // manual: Basic credentials, sent only when the user is not empty
  std::string password;
  std::string no_proxy; // manual: the bypass entries joined by ","
};

// Mode 0 removes every proxy; mode 2 with a host gives one plain-HTTP proxy for all schemes (a typed
// "http://" or "https://" prefix is dropped); every other case uses the system's proxy.
Result<ClientProxy> client_proxy_from_config(const ProxyConfig &config);

// Splits a bypass text at white space and joins the entries with ",".
std::string no_proxy_list(std::string_view bypass);

struct ProxyStatus {
  std::optional<std::string> link_proxy;
  std::optional<std::string> torrent_proxy;
  bool strict_blocked = false;
};

// A copy of the process-wide status record (never written in this design, so it keeps its initial value).
ProxyStatus proxy_status_snapshot();

inline constexpr std::string_view strict_proxy_message =
    "Strict Proxy is on and the proxy is not connected, so the torrent was not started";

bool is_udp_tracker(std::string_view address);

// The magnet link without the parameters that name UDP trackers, in every form of "tr" the torrent library
// reads as a tracker ("TR=", "tr.1=", ...).
std::string strip_udp_trackers(std::string_view magnet);

// The .torrent bytes without UDP trackers in "announce" and "announce-list"; nullopt when the bytes are not a
// well-formed top-level dictionary.
std::optional<std::string> strip_torrent_udp_trackers(std::string_view torrent);

} // namespace yorv::engine
