#pragma once
// The site logins of the settings, and the addresses each one may be sent to.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "error.h"
#include "settings.h"

namespace yorv::engine {

// The stored login for an address; a login is sent only to the host it was saved for, to the scheme it
// names (none: https and http) and to the port it names (none: every port of that host). A login whose
// password could not be opened (its secret key file missing or another one) is passed over, and said once.
std::optional<std::pair<std::string, std::string>> site_login_for_url(const Settings &s,
                                                                      std::string_view url);
// When no login goes to the address but one is stored for its host: why that one is not sent (English,
// e.g. "the stored login for https://host was not sent: it is saved for https only").
std::optional<std::string> site_login_miss_reason(const Settings &s, std::string_view url);
// A 401 (`failed`) from an address that was sent no login: when one is stored for its host, the message
// says why that one was not sent instead of only asking for a login.
void explain_unsent_login(Error &failed, const Settings &s, std::string_view url);
// Whether a stored password could not be opened; if so, says once on standard error that the login named
// by `what` is not used (never the stored text).
bool unreadable_login(const std::string &password, const std::string &what);

} // namespace yorv::engine
