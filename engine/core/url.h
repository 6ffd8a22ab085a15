#pragma once
// The engine's one URL parser, over libcurl's URL API.

#include <optional>
#include <string>
#include <string_view>

namespace yorv::engine {

struct ParsedUrl {
  std::string scheme; // lower case
  std::string host;   // lower case, without brackets for IPv6
  int port = 0;       // the explicit port, or the scheme's default (0 when unknown)
  std::string path;   // as written, "/" when empty
  std::string query;  // without "?", empty when none
  std::string user;
  std::string password;
};

// Parses an absolute URL of any scheme; nullopt when it is not one.
std::optional<ParsedUrl> parse_url(std::string_view url);

// The lower-case host of an address, or nullopt when it has none.
std::optional<std::string> url_host(std::string_view url);

} // namespace yorv::engine
