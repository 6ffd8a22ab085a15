#pragma once
// The site logins of the settings, and the addresses each one may be sent to.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "settings.h"

namespace yorv::engine {

// The stored login for an address; a login is sent only to the scheme, host and port it was saved for
// (a site without a scheme applies to https and http on the default ports).
std::optional<std::pair<std::string, std::string>> site_login_for_url(const Settings &s,
                                                                      std::string_view url);

} // namespace yorv::engine
