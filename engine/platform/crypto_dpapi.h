#pragma once
// Per-user protection of the secrets kept in the JSON files.
// Record form "dpapi:" + base64 (downloads.json); settings form "enc:" + lower-case hex (settings.json).

#include <filesystem>
#include <string>
#include <string_view>

#include "error.h"

namespace yorv::engine {

Result<std::string> dpapi_protect(std::string_view secret);
Result<std::string> dpapi_unprotect(std::string_view stored);
std::string protect_settings_secret(std::string_view secret);   // never fails; "" when protection fails
std::string unprotect_settings_secret(std::string_view stored); // never fails; unchanged when unreadable

// The per-user key file: $XDG_CONFIG_HOME (else ~/.config)/Oxel/OxelDownload/secret.key, read from the
// environment at each call; empty when no home folder is known. Created 0600 on first use.
std::filesystem::path secret_key_path();

} // namespace yorv::engine
