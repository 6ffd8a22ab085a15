#pragma once
// The parts of an address the program already holds (scheme, host, port, path, login), for any scheme, as
// libcurl reads it: the reading the HTTP client sends it by, used to match sites, logins and file names.
// Addresses taken from the web (a page's links, playlist references, a redirect's Location) are resolved
// by web_url.h, as browsers read them.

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
