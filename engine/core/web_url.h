#pragma once
// Web addresses read and written as browsers do, by the WHATWG URL Standard, for the http and https schemes
// (ws, wss and ftp follow the same rules). Other schemes are refused. Hosts go to ASCII by UTS 46, through
// ICU. For addresses that come from the web or a browser: a page's links, playlist references, a
// redirect's Location, an address the local API is given. url.h reads the parts of an address already held.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace yorv::engine {

struct WebUrl {
  std::string scheme; // lower case
  std::string username, password;
  std::string host;             // the serialised host: a lower-case domain, dotted IPv4, or [IPv6]
  std::optional<uint16_t> port; // none when absent or the scheme's default
  std::vector<std::string> path;
  std::optional<std::string> query, fragment; // without "?" and "#"

  // The whole address as text.
  std::string href() const;
  // The path as text, always beginning with "/".
  std::string path_text() const;
};

// Parses `input` against `base` (none for an absolute address). Failures carry the parser's names:
// "relative URL without a base", "empty host", "invalid port number", "invalid IPv4 address",
// "invalid IPv6 address", "invalid domain character", "invalid international domain name",
// "unsupported scheme".
Result<WebUrl> parse_web_url(std::string_view input, const WebUrl *base = nullptr);

// `parse_web_url(input, base).href()`, or the failure.
Result<std::string> resolve_web_url(std::string_view base, std::string_view input);

} // namespace yorv::engine
