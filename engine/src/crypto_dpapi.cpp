#include "crypto_dpapi.h"

// Placeholder until the protection lands: nothing is ever stored in clear.
namespace yorv::engine {

Result<std::string> dpapi_protect(std::string_view secret) {
  if (secret.empty())
    return std::string();
  return fail("protection is not available");
}
Result<std::string> dpapi_unprotect(std::string_view stored) {
  if (!stored.starts_with("dpapi:"))
    return std::string(stored);
  return fail("protection is not available");
}
std::string protect_settings_secret(std::string_view secret) {
  return secret.starts_with("enc:") ? std::string(secret) : std::string();
}
std::string unprotect_settings_secret(std::string_view stored) { return std::string(stored); }

} // namespace yorv::engine
