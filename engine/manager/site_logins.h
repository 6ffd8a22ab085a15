#pragma once
// The site logins of the settings, and the addresses each one may be sent to.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "settings.h"

namespace yorv::engine {

// The stored login for an address; a login is sent only to the scheme, host and port it was saved for
// (a site without a scheme applies to https and http on the default ports). A login whose password could
// not be opened (its secret key file missing or another one) is passed over, and said once.
std::optional<std::pair<std::string, std::string>> site_login_for_url(const Settings &s,
                                                                      std::string_view url);
// Whether a stored password could not be opened; if so, says once on standard error that the login named
// by `what` is not used (never the stored text).
bool unreadable_login(const std::string &password, const std::string &what);

} // namespace yorv::engine
