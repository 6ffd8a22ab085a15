#pragma once
// Per-user protection of the secrets kept in the JSON files.
// Record form "dpapi:" + base64 (downloads.json); settings form "enc:" + lower-case hex (settings.json).

#include <string>
#include <string_view>

#include "error.h"

namespace yorv::engine {

Result<std::string> dpapi_protect(std::string_view secret);
Result<std::string> dpapi_unprotect(std::string_view stored);
std::string protect_settings_secret(std::string_view secret);   // never fails; "" when protection fails
std::string unprotect_settings_secret(std::string_view stored); // never fails; unchanged when unreadable

} // namespace yorv::engine
