#include "site_logins.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "crypto_dpapi.h"
#include "site_match.h"
#include "text_util.h"
#include "url.h"

namespace fs = std::filesystem;

namespace yorv::engine {

bool unreadable_login(const std::string &password, const std::string &what) {
  if (!settings_secret_sealed(password))
    return false;
  static std::mutex mutex;
  static std::set<std::string> said;
  std::lock_guard lock(mutex);
  if (said.insert(what).second)
    std::fprintf(stderr, "%s is not used: its password can't be read without the secret key file\n",
                 what.c_str());
  return true;
}

std::optional<std::pair<std::string, std::string>> site_login_for_url(const Settings &s,
                                                                      std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed || parsed->host.empty())
    return std::nullopt;
  for (const auto &login : s.logins) {
    if (login.user.empty())
      continue;
    std::string site = std::string(trim_ascii_space(login.site));
    std::string scheme;
    const std::string lower = ascii_lower(site);
    if (lower.rfind("http://", 0) == 0) {
      scheme = "http";
      site = site.substr(7);
    } else if (lower.rfind("https://", 0) == 0) {
      scheme = "https";
      site = site.substr(8);
    }
    std::string host_part = site, path_part;
    if (auto slash = site.find('/'); slash != std::string::npos) {
      host_part = site.substr(0, slash);
      path_part = "/" + site.substr(slash + 1);
    }
    // A login goes only to the scheme, host and port it was saved for.
    std::optional<int> port;
    if (auto colon = host_part.rfind(':');
        colon != std::string::npos && host_part.find(']') == std::string::npos) {
      std::string digits = host_part.substr(colon + 1);
      if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos &&
          digits.size() <= 5) {
        port = std::stoi(digits);
        host_part = host_part.substr(0, colon);
      }
    }
    if (!scheme.empty() && parsed->scheme != scheme)
      continue;
    if (scheme.empty() && parsed->scheme != "https" && parsed->scheme != "http")
      continue;
    int want_port = port ? *port : (scheme == "http" ? 80 : scheme == "https" ? 443 : 0);
    if (want_port != 0) {
      if (parsed->port != want_port)
        continue;
    } else if (parsed->port != (parsed->scheme == "https" ? 443 : 80)) {
      continue;
    }
    if (!host_matches_site(parsed->host, host_part))
      continue;
    if (!path_part.empty() && parsed->path.compare(0, path_part.size(), path_part) != 0)
      continue;
    if (!path_part.empty() && parsed->path.size() < path_part.size())
      continue;
    if (unreadable_login(login.password, "the stored login for " + std::string(trim_ascii_space(login.site))))
      continue;
    return std::make_pair(login.user, login.password);
  }
  return std::nullopt;
}

} // namespace yorv::engine
