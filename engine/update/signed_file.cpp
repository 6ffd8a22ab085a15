/*
 * Checks a signed JSON file and gives back its parsed payload together with the main key that
 * counts from then on. verify_signed_file first settles that key: the built-in one, one proved
 * from the stored state, or one brought by the file's own key update. It then checks the outer
 * envelope against that key and the backup key. Key updates and outer envelopes both go through
 * verify_envelope_text, which picks the key by signer name, has verify_signature check the decoded
 * payload and only then parses it.
 */
#include "signed_file.h"

#include <memory>

#include <openssl/evp.h>

#include "text_util.h"
#include "update_build.h"

namespace yorv::engine {

namespace {

const JsonValue *member(const JsonValue &object, std::string_view key) {
  if (object.kind != JsonKind::Object)
    return nullptr;
  return object.find(key);
}

bool is_signed_envelope(const JsonValue &value) {
  const JsonValue *format = member(value, "format");
  return format && format->kind == JsonKind::String && format->text == signed_format;
}

std::string key_base64(const std::optional<PublicKey> &key) {
  if (!key)
    return {};
  return base64_encode(std::string_view(reinterpret_cast<const char *>(key->data()), key->size()));
}

// The trusted main key of a stored state: only a key whose key update still verifies with the backup key.
std::optional<std::pair<PublicKey, MainKeyRecord>> trusted_from_state(const UpdateState *state,
                                                                      const OwnerKeys &keys) {
  // Sequence 0 stands for the built-in key, so it never names a stored replacement. Without a
  // backup key no proof can be checked.
  if (!state || !state->main || state->main->seq == 0 || !state->main->proof || !keys.backup)
    return std::nullopt;
  const MainKeyRecord &rec = *state->main;
  const auto key = decode_public_key(rec.key);
  if (!key)
    return std::nullopt;
  // Only the backup key is accepted, so a main key cannot vouch for its own replacement.
  auto proven = verify_envelope_text(*rec.proof, {{"backup", keys.backup}});
  if (!proven)
    return std::nullopt;
  const JsonValue &update = proven->second;
  const JsonValue *kind = member(update, "kind");
  const JsonValue *seq = member(update, "seq");
  if (!kind || kind->kind != JsonKind::String || kind->text != "key-update")
    return std::nullopt;
  // The recorded number and key must be the ones the backup key signed, or a genuine proof could
  // back a different key. The keys are compared as base64 text, not as decoded bytes.
  if (!seq || seq->kind != JsonKind::Unsigned || seq->unsigned_value != rec.seq)
    return std::nullopt;
  if (json_text_member(update, "main") != rec.key)
    return std::nullopt;
  return std::make_pair(*key, rec);
}

} // namespace

std::string json_text_member(const JsonValue &object, std::string_view key) {
  const JsonValue *m = member(object, key);
  return m && m->kind == JsonKind::String ? m->text : std::string();
}

EnvelopeText envelope_text(const JsonValue &envelope) {
  return {json_text_member(envelope, "signer"), json_text_member(envelope, "payload"),
          json_text_member(envelope, "sig")};
}

std::string_view strip_byte_order_marks(std::string_view bytes) {
  while (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
    bytes.remove_prefix(3);
  return bytes;
}

OwnerKeys parse_owner_keys(std::string_view text) {
  OwnerKeys keys;
  auto doc = parse_json(text);
  if (!doc || doc->kind != JsonKind::Object)
    return keys;
  keys.main = decode_public_key(json_text_member(*doc, "main"));
  keys.backup = decode_public_key(json_text_member(*doc, "backup"));
  return keys;
}

OwnerKeys load_builtin_public_keys() {
  return parse_owner_keys(update_build::owner_keys_text);
}

bool verify_signature(const PublicKey &key, std::string_view signer, std::string_view payload,
                      std::string_view sig_base64) {
  if (is_small_order_point(key.data()))
    return false;
  const auto sig = base64_decode_strict(sig_base64);
  if (!sig || sig->size() != 64)
    return false;
  if (is_small_order_point(reinterpret_cast<const std::uint8_t *>(sig->data())))
    return false;
  // The signer's name is part of the signed message, so a signature made for "main" does not carry
  // over to "backup". For "main" and a payload of 100 bytes the message has 13 + 4 + 100 + 2 = 119
  // bytes, the 2 being the line feeds.
  std::string message;
  message.reserve(signed_format.size() + signer.size() + payload.size() + 2);
  message.append(signed_format).push_back('\n');
  message.append(signer).push_back('\n');
  message.append(payload);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
  if (!pkey)
    return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Ed25519 does its own hashing, so the digest argument must be null and the whole message goes
  // in with one call.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
    return false;
  // OpenSSL can return 0 or a negative value on failure, so the result is compared with 1 and not
  // used as a truth value.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(sig->data()), sig->size(),
                          reinterpret_cast<const unsigned char *>(message.data()), message.size()) == 1;
}

UpdateResult<std::pair<std::string, JsonValue>>
verify_envelope_text(const EnvelopeText &envelope, const std::vector<AcceptedKey> &accepted) {
  const AcceptedKey *found = nullptr;
  for (const auto &k : accepted)
    if (k.name == envelope.signer) {
      found = &k;
      break;
    }
  if (!found || !found->key)
    return update_fail(UpdateError::Kind::Signature);
  const auto payload = base64_decode_strict(envelope.payload);
  if (!payload)
    return update_fail(UpdateError::format("payload"));
  // The signature covers the decoded payload bytes, not their base64 text. The payload is parsed
  // only once it holds.
  if (!verify_signature(*found->key, envelope.signer, *payload, envelope.sig))
    return update_fail(UpdateError::Kind::Signature);
  auto doc = parse_json(*payload);
  if (!doc)
    return update_fail(UpdateError::format("payload JSON"));
  return std::make_pair(envelope.signer, std::move(*doc));
}

UpdateResult<std::pair<std::string, JsonValue>> verify_envelope(const JsonValue &envelope,
                                                                const std::vector<AcceptedKey> &accepted) {
  if (!is_signed_envelope(envelope))
    return update_fail(UpdateError::format("not a signed Yorv file"));
  return verify_envelope_text(envelope_text(envelope), accepted);
}

UpdateResult<VerifiedFile> verify_signed_file(std::string_view bytes, const OwnerKeys &keys,
                                              const UpdateState *state) {
  auto doc = parse_json(strip_byte_order_marks(bytes));
  if (!doc)
    return update_fail(UpdateError::format("not JSON"));
  if (!is_signed_envelope(*doc))
    return update_fail(UpdateError::format("not a signed Yorv file"));

  std::optional<PublicKey> trusted = keys.main;
  std::uint64_t seq = 0;
  std::optional<EnvelopeText> proof;
  // A key update the state records but cannot prove (its proof lost or not matching): the built-in main key
  // stays replaced, and no main key is trusted until a file brings that key update (or a later one) again.
  std::uint64_t unproven_seq = 0;
  if (auto stored = trusted_from_state(state, keys)) {
    trusted = stored->first;
    seq = stored->second.seq;
    proof = stored->second.proof;
  } else if (state && state->main && state->main->seq != 0) {
    trusted.reset();
    unproven_seq = state->main->seq;
  }

  // A key update that is present must verify even if its number is too old to matter: a bad one
  // fails the whole file.
  if (const JsonValue *update = doc->find("keyUpdate")) {
    auto checked = verify_envelope(*update, {{"backup", keys.backup}});
    if (!checked)
      return tl::unexpected(checked.error());
    const JsonValue &body = checked->second;
    const JsonValue *kind = member(body, "kind");
    if (!kind || kind->kind != JsonKind::String || kind->text != "key-update")
      return update_fail(UpdateError::Kind::WrongKind);
    const auto new_main = decode_public_key(json_text_member(body, "main"));
    if (!new_main)
      return update_fail(UpdateError::format("key-update main"));
    const JsonValue *s = member(body, "seq");
    const std::uint64_t update_seq = s && s->kind == JsonKind::Unsigned ? s->unsigned_value : 0;
    // With a proved stored sequence of 3, an update numbered 3 changes nothing and 4 takes over.
    // With an unproved 3, seq is still 0, so 3 is accepted and restores the key, while 2 is
    // ignored. A missing number counts as 0 and never passes.
    if (update_seq > seq && update_seq >= unproven_seq) {
      trusted = *new_main;
      seq = update_seq;
      proof = envelope_text(*update);
    }
  }

  const EnvelopeText outer = envelope_text(*doc);
  // Tells a file signed with the replaced built-in key apart from one with a bad signature. The
  // check below would refuse it as well, but with the Signature error. If a key update names the
  // built-in key itself, the two keys are equal and this step is skipped.
  if (outer.signer == "main" && (seq != 0 || unproven_seq != 0) && keys.main && trusted != keys.main) {
    const auto payload = base64_decode_strict(outer.payload);
    if (!payload)
      return update_fail(UpdateError::format("payload"));
    if (verify_signature(*keys.main, outer.signer, *payload, outer.sig))
      return update_fail(UpdateError::Kind::Revoked);
  }

  auto checked = verify_envelope_text(outer, {{"main", trusted}, {"backup", keys.backup}});
  if (!checked)
    return tl::unexpected(checked.error());
  VerifiedFile out;
  out.signer = std::move(checked->first);
  out.payload = std::move(checked->second);
  out.main_key = key_base64(trusted);
  // With an unproved stored key and no accepted update this is 0 and main_key is empty;
  // verify_release then carries the stored sequence over.
  out.key_seq = seq;
  if (seq != 0)
    out.key_proof = std::move(proof);
  return out;
}

} // namespace yorv::engine
