#pragma once
// Signed update files: the envelope (a base64 payload, the signer's name and an Ed25519 signature), the
// owner's two built-in keys, the replacement of the main key by a key update that the backup key signed,
// and the check of a whole file against the keys and the stored anti-replay state. Pure computation on
// bytes in memory.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json_tree.h"
#include "key_rules.h"
#include "update_error.h"

namespace yorv::engine {

inline constexpr std::string_view signed_format = "yorv-signed-1";

// The owner's keys. A key that is missing or fails the key rules is absent: its signer is refused.
struct OwnerKeys {
  std::optional<PublicKey> main;
  std::optional<PublicKey> backup;
};

// The key text: a JSON object with "main" and "backup" in base64. Text that is not such an object gives no
// keys at all.
OwnerKeys parse_owner_keys(std::string_view text);
// The keys this program was built with (checked when it was built).
OwnerKeys load_builtin_public_keys();

// The string members of an envelope as they were written (a missing or non-string member is empty).
struct EnvelopeText {
  std::string signer;
  std::string payload; // base64
  std::string sig;     // base64
  bool operator==(const EnvelopeText &) const = default;
};

// A main key installed by a key update: its sequence number, the key in base64 and the signed key update
// itself, so that the key is trusted again only when that envelope still verifies with the backup key.
struct MainKeyRecord {
  std::uint64_t seq = 0;
  std::string key;
  std::optional<EnvelopeText> proof;
  bool operator==(const MainKeyRecord &) const = default;
};

// The anti-replay state kept in "state.json".
struct UpdateState {
  std::uint64_t last_issued = 0;
  std::optional<MainKeyRecord> main;
  bool operator==(const UpdateState &) const = default;
};

struct VerifiedFile {
  std::string signer;
  JsonValue payload;
  std::string main_key;      // the trusted main key after this check, base64 (empty without a main key)
  std::uint64_t key_seq = 0; // 0: the built-in key
  std::optional<EnvelopeText> key_proof; // the key update behind main_key when key_seq is not 0
};

struct AcceptedKey {
  std::string name;
  std::optional<PublicKey> key; // absent: the signer is known but refused
};

// Checks the signature over "yorv-signed-1" LF signer LF payload. A small-order key or signature point, a
// signature that is not base64 of 64 bytes, or a failed verification is false.
bool verify_signature(const PublicKey &key, std::string_view signer, std::string_view payload,
                      std::string_view sig_base64);

// The envelope checked against the accepted keys (tried by exact name): the signer and the parsed payload.
UpdateResult<std::pair<std::string, JsonValue>> verify_envelope(const JsonValue &envelope,
                                                                const std::vector<AcceptedKey> &accepted);
UpdateResult<std::pair<std::string, JsonValue>>
verify_envelope_text(const EnvelopeText &envelope, const std::vector<AcceptedKey> &accepted);

// The whole file as received, checked against the keys and the stored state (none on a first run).
UpdateResult<VerifiedFile> verify_signed_file(std::string_view bytes, const OwnerKeys &keys,
                                              const UpdateState *state);

// The members of an envelope object.
EnvelopeText envelope_text(const JsonValue &envelope);
// A JSON text member, or empty.
std::string json_text_member(const JsonValue &object, std::string_view key);
// Drops every leading UTF-8 byte-order mark.
std::string_view strip_byte_order_marks(std::string_view bytes);

} // namespace yorv::engine
