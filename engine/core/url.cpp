/*
 * Reads an address with libcurl's URL API and copies its parts into a ParsedUrl. url_host is a
 * shortcut over parse_url that also refuses an empty host. The handle and the strings libcurl
 * allocates are held by unique_ptr, so early returns release them.
 */
#include "url.h"

#include <memory>

#include <curl/curl.h>

#include "text_util.h"

namespace yorv::engine {
namespace {

struct UrlDeleter {
  void operator()(CURLU *u) const { curl_url_cleanup(u); }
};
struct PartDeleter {
  void operator()(char *p) const { curl_free(p); }
};

// A part that is absent or cannot be read comes back as an empty string, so callers cannot tell
// these apart.
std::string get_part(CURLU *u, CURLUPart part, unsigned flags = 0) {
  char *raw = nullptr;
  if (curl_url_get(u, part, &raw, flags) != CURLUE_OK || !raw)
    return {};
  std::unique_ptr<char, PartDeleter> owned(raw);
  return std::string(raw);
}

} // namespace

std::optional<ParsedUrl> parse_url(std::string_view url) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u)
    return std::nullopt;
  const std::string text(url);
  // c_str() ends at the first NUL for libcurl, so the rest of the text would be dropped unnoticed.
  if (text.find('\0') != std::string::npos)
    return std::nullopt;
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  ParsedUrl p;
  p.scheme = ascii_lower(get_part(u.get(), CURLUPART_SCHEME));
  p.host = ascii_lower(get_part(u.get(), CURLUPART_HOST));
  // An IPv6 host arrives as "[::1]" and is stored as "::1".
  if (p.host.size() > 1 && p.host.front() == '[' && p.host.back() == ']') {
    p.host.pop_back();
    p.host.erase(0, 1);
  }
  const std::string port = get_part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  p.port = port.empty() ? 0 : std::atoi(port.c_str());
  p.path = get_part(u.get(), CURLUPART_PATH);
  if (p.path.empty())
    p.path.push_back('/');
  p.query = get_part(u.get(), CURLUPART_QUERY);
  p.user = get_part(u.get(), CURLUPART_USER, CURLU_URLDECODE);
  p.password = get_part(u.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
  return p;
}

std::optional<std::string> url_host(std::string_view url) {
  auto p = parse_url(url);
  if (!p || p->host.empty())
    return std::nullopt;
  return p->host;
}

} // namespace yorv::engine
