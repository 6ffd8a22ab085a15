/*
 * Builds signed update data in memory, with nothing read from disk. A payload is first dumped to a
 * JSON string, then envelope() signs exactly those bytes together with a format tag and a signer
 * name, and stores payload and signature as base64. release_payload() returns unsigned text, so
 * the caller passes it to envelope() with a chosen key, while key_update() does both steps with
 * the backup key.
 */
#pragma once
// Test side of the signed update files: Ed25519 key pairs made in the test, envelopes and release records
// signed with them.

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "key_rules.h"
#include "signed_file.h"
#include "text_util.h"

namespace yorv::test {

// Holds its private key through a unique_ptr, so it can be moved but not copied.
class SigningKey {
public:
  SigningKey() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
    // Starting from null makes EVP_PKEY_keygen allocate the key, which key_ then owns.
    EVP_PKEY *made = nullptr;
    EVP_PKEY_keygen_init(ctx.get());
    EVP_PKEY_keygen(ctx.get(), &made);
    key_.reset(made);
    std::size_t len = 32;
    EVP_PKEY_get_raw_public_key(key_.get(), pub_.data(), &len);
  }
  const engine::PublicKey &public_key() const { return pub_; }
  std::string public_base64() const {
    return engine::base64_encode(std::string_view(reinterpret_cast<const char *>(pub_.data()), 32));
  }
  std::string sign(const std::string &message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 hashes internally, so the digest argument is null and the message goes through one
    // EVP_DigestSign call rather than in pieces.
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
    std::string sig(64, '\0');
    std::size_t len = sig.size();
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &len,
                   reinterpret_cast<const unsigned char *>(message.data()), message.size());
    return sig;
  }

private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, EVP_PKEY_free};
  engine::PublicKey pub_{};
};

inline std::string b64(const std::string &bytes) {
  return engine::base64_encode(bytes);
}

// An envelope of `payload` signed by `key` under the name `signer`.
inline nlohmann::ordered_json envelope(const SigningKey &key, const std::string &signer,
                                       const std::string &payload, const std::string &signed_as = "") {
  // Lets the signed name differ from the shown one: signer "main" with signed_as "backup" shows
  // "main" but signs "yorv-signed-1\nbackup\n" plus the payload, which gives a signature that
  // doesn't fit the shown name.
  const std::string name = signed_as.empty() ? signer : signed_as;
  return {{"format", "yorv-signed-1"},
          {"signer", signer},
          {"payload", b64(payload)},
          {"sig", b64(key.sign("yorv-signed-1\n" + name + "\n" + payload))}};
}

inline nlohmann::ordered_json key_update(const SigningKey &backup, const SigningKey &new_main,
                                         std::uint64_t seq) {
  const nlohmann::ordered_json body = {
      {"kind", "key-update"}, {"seq", seq}, {"main", new_main.public_base64()}};
  return envelope(backup, "backup", body.dump());
}

struct ReleaseFields {
  std::uint64_t issued = 1;
  std::string version = "1.1.5";
  std::string url = "https://updates.test/files/setup.run";
  std::string sha256 = std::string(64, 'a');
  std::uint64_t size = 1;
  std::string platform = "linux-x86_64";
};

inline std::string release_payload(const ReleaseFields &f) {
  nlohmann::ordered_json p = {{"kind", "yorv-download-release"},
                              {"issued", f.issued},
                              {"version", f.version},
                              {"url", f.url},
                              {"sha256", f.sha256},
                              {"size", f.size}};
  // An empty platform leaves the key out altogether instead of writing an empty string.
  if (!f.platform.empty())
    p["platform"] = f.platform;
  return p.dump();
}

// The test's owner: a main and a backup key, and the key set the checks take.
struct TestOwner {
  SigningKey main, backup;
  engine::OwnerKeys keys() const { return {main.public_key(), backup.public_key()}; }
  std::string key_file_text() const {
    return nlohmann::ordered_json{
        {"_comment", "test keys"}, {"backup", backup.public_base64()}, {"main", main.public_base64()}}
        .dump();
  }
};

} // namespace yorv::test
