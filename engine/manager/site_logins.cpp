/*
 * Picks the stored login for an address and, when none goes to it, words the reason. Both searches
 * split an entry into optional scheme, port and path around its host, match the host first and
 * then the rest, and take entries in list order. The reason search runs the selection first and
 * speaks only when that found nothing; a 401 error gets its message from it.
 */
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
  // The set lasts as long as the process and is keyed by `what`, so a repeated call prints nothing
  // more but still returns true.
  static std::mutex mutex;
  static std::set<std::string> said;
  std::lock_guard lock(mutex);
  if (said.insert(what).second)
    std::fprintf(stderr, "%s is not used: its password can't be read without the secret key file\n",
                 what.c_str());
  return true;
}

namespace {

// A stored login entry as written: its scheme, host, port and path prefix, each optional.
struct LoginEntry {
  std::string scheme;
  std::string host;
  std::optional<int> port;
  std::string path;
};

LoginEntry read_entry(const std::string &written) {
  LoginEntry e;
  std::string site = std::string(trim_ascii_space(written));
  // The lower-case copy serves only to recognise the prefix; host and path keep their written
  // case, and the path is later compared exactly.
  const std::string lower = ascii_lower(site);
  if (lower.rfind("http://", 0) == 0) {
    e.scheme = "http";
    site = site.substr(7);
  } else if (lower.rfind("https://", 0) == 0) {
    e.scheme = "https";
    site = site.substr(8);
  }
  e.host = site;
  if (auto slash = site.find('/'); slash != std::string::npos) {
    e.host = site.substr(0, slash);
    // The slash is put back so the prefix lines up with url.path: "host/files" gives host "host"
    // and path "/files", and "host/" gives "/".
    e.path = "/" + site.substr(slash + 1);
  }
  if (auto colon = e.host.rfind(':'); colon != std::string::npos && e.host.find(']') == std::string::npos) {
    std::string digits = e.host.substr(colon + 1);
    // Five digits at most keep std::stoi in range (99999 fits an int). "host:8080" splits into
    // host and port, while "host:abc" stays whole as the host.
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos &&
        digits.size() <= 5) {
      e.port = std::stoi(digits);
      e.host = e.host.substr(0, colon);
    }
  }
  return e;
}

// Why an entry for the address's host is not sent to it, or nothing when it is.
std::optional<std::string> entry_miss(const LoginEntry &e, const ParsedUrl &url) {
  if (!e.scheme.empty() && url.scheme != e.scheme)
    return "it is saved for " + e.scheme + " only";
  if (e.scheme.empty() && url.scheme != "https" && url.scheme != "http")
    return "it is saved for http and https only";
  if (e.port && url.port != *e.port)
    return "it is saved for port " + std::to_string(*e.port) + " only";
  if (!e.path.empty() && (url.path.size() < e.path.size() || url.path.compare(0, e.path.size(), e.path) != 0))
    return "it is saved for the addresses under " + e.path + " only";
  return std::nullopt;
}

} // namespace

std::optional<std::pair<std::string, std::string>> site_login_for_url(const Settings &s,
                                                                      std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed || parsed->host.empty())
    return std::nullopt;
  for (const auto &login : s.logins) {
    if (login.user.empty())
      continue;
    // A login goes only to its host, to the scheme it names (else http and https) and to the port it names
    // (else any port of that host).
    const LoginEntry entry = read_entry(login.site);
    if (!host_matches_site(parsed->host, entry.host) || entry_miss(entry, *parsed))
      continue;
    // Asked last, so the message on standard error appears only for a login that would otherwise
    // have been sent. A later entry can still serve the address.
    if (unreadable_login(login.password, "the stored login for " + std::string(trim_ascii_space(login.site))))
      continue;
    return std::make_pair(login.user, login.password);
  }
  return std::nullopt;
}

std::optional<std::string> site_login_miss_reason(const Settings &s, std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed || parsed->host.empty() || site_login_for_url(s, url))
    return std::nullopt;
  // The first entry for the host supplies the reason: one with a user name, a readable password
  // and no mismatch would already have been picked by the selection above.
  for (const auto &login : s.logins) {
    const LoginEntry entry = read_entry(login.site);
    if (!host_matches_site(parsed->host, entry.host))
      continue;
    const std::string written(trim_ascii_space(login.site));
    if (login.user.empty())
      return "the stored login for " + written + " has no user name";
    if (unreadable_login(login.password, "the stored login for " + written))
      return "the stored login for " + written + " can't be read without the secret key file";
    if (auto why = entry_miss(entry, *parsed))
      return "the stored login for " + written + " was not sent: " + *why;
  }
  return std::nullopt;
}

// Only the message is replaced, the code stays 401; other errors, and a 401 without a reason to
// give, pass through unchanged.
void explain_unsent_login(Error &failed, const Settings &s, std::string_view url) {
  if (failed.code != 401)
    return;
  if (auto why = site_login_miss_reason(s, url))
    failed.message = "the server asks for a user name and password (HTTP 401) - " + *why;
}

} // namespace yorv::engine
