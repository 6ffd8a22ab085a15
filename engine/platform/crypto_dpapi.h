#pragma once
// Per-user protection of the secrets kept in the JSON files.
// Record form "dpapi:" + base64 (downloads.json); settings form "enc:" + lower-case hex (settings.json).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace yorv::engine {

Result<std::string> dpapi_protect(std::string_view secret);
Result<std::string> dpapi_unprotect(std::string_view stored);
std::string protect_settings_secret(std::string_view secret);   // never fails; "" when protection fails
std::string unprotect_settings_secret(std::string_view stored); // never fails; unchanged when unreadable
// The settings form, or the failure: a caller that stores the secret reports it rather than storing "".
Result<std::string> seal_settings_secret(std::string_view secret);
// Whether a secret in memory is still in the settings form: loading could not open it, and it is no password.
bool settings_secret_sealed(std::string_view secret);

// A stored secret that can't be opened (the key file missing, damaged or another one) is kept as stored by
// its reader and written back unchanged. What went wrong is said once per process: a line on standard error
// when it happens, and the same text here, once, for the user interface; none when nothing is pending.
// Each text is a form with "{}" for its values (the key file's path, the system's error text); `render`,
// when given, puts a form and its values together (a translation), else they are put in as they are.
using NoticeRender = std::function<std::string(std::string_view, const std::vector<std::string> &)>;
std::optional<std::string> take_secret_key_notice(const NoticeRender &render = {});

// The per-user key file: $XDG_CONFIG_HOME (else ~/.config)/Oxel/OxelDownload/secret.key, read from the
// environment at each call; empty when no home folder is known. Created 0600 when a secret is first sealed;
// reading a stored secret never creates it.
std::filesystem::path secret_key_path();

} // namespace yorv::engine
