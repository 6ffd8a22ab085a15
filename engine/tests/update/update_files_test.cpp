// Signed update files, release records and the anti-replay state, checked as pure computation; and the
// build's check of the owner's keys.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "private_network.h"
#include "release_check.h"
#include "signed_file.h"
#include "test_processes.h"
#include "test_support.h"
#include "update_signing.h"

namespace yorv::engine {
namespace {

namespace t = yorv::test;
using Kind = UpdateError::Kind;
using nlohmann::ordered_json;

// Made on the first call and then shared by every test, so that files signed in one place check
// against the key set taken in another.
const t::TestOwner &owner() {
  static const t::TestOwner o;
  return o;
}
// The main key that a key update brings in. The tests need it to differ from the owner's main key,
// as they tell the two apart by which signature is accepted.
const t::SigningKey &new_main() {
  static const t::SigningKey k;
  return k;
}
// A key outside the owner's key set. It signs files that must be refused and stands in records as
// a key that the backup key's proof does not name.
const t::SigningKey &stranger() {
  static const t::SigningKey k;
  return k;
}

// The key that signs and the signer name written in the file are separate arguments, so a case can
// sign with one key and claim the name of another.
std::string release_text(const t::SigningKey &key, const std::string &signer,
                         const t::ReleaseFields &f = {}) {
  return t::envelope(key, signer, t::release_payload(f)).dump();
}

// The state left after a key update numbered `seq`: the new main key together with the signed
// envelope that introduced it. Keeping signer, payload and signature lets the record be checked
// against the backup key again each time it is used.
UpdateState rotated_state(std::uint64_t seq) {
  const ordered_json proof = t::key_update(owner().backup, new_main(), seq);
  UpdateState s;
  s.last_issued = 1;
  s.main = MainKeyRecord{seq, new_main().public_base64(),
                         EnvelopeText{proof["signer"], proof["payload"], proof["sig"]}};
  return s;
}

TEST(SignedFile, EnvelopesAgainstKeysAndState) {
  const auto &o = owner();
  const std::string payload = t::release_payload({});
  ordered_json with_update = t::envelope(o.backup, "backup", payload);
  with_update["keyUpdate"] = t::key_update(o.backup, new_main(), 1);
  ordered_json rotated = t::envelope(new_main(), "main", payload);
  rotated["keyUpdate"] = t::key_update(o.backup, new_main(), 1);
  // The signature itself is right, but the same file carries the update that replaces its key, so
  // the expected answer is Revoked and not Signature.
  ordered_json old_main_after_rotation = t::envelope(o.main, "main", payload);
  old_main_after_rotation["keyUpdate"] = t::key_update(o.backup, new_main(), 1);
  ordered_json update_wrong_kind = t::envelope(o.main, "main", payload);
  // Properly signed by the backup key, so the signature check passes and the wrong `kind` is what
  // has to stop it.
  update_wrong_kind["keyUpdate"] =
      t::envelope(o.backup, "backup",
                  ordered_json{{"kind", "release"}, {"seq", 1}, {"main", new_main().public_base64()}}.dump());
  // "AAAA" is valid base64 but gives only three bytes, too few for a 32-byte key.
  ordered_json update_bad_main = t::envelope(o.main, "main", payload);
  update_bad_main["keyUpdate"] = t::envelope(
      o.backup, "backup", ordered_json{{"kind", "key-update"}, {"seq", 1}, {"main", "AAAA"}}.dump());
  // The main key may not appoint its own successor: this update is well formed and correctly
  // signed, but by main, where the backup key is required.
  ordered_json update_by_main = t::envelope(new_main(), "main", payload);
  update_by_main["keyUpdate"] = t::envelope(
      o.main, "main",
      ordered_json{{"kind", "key-update"}, {"seq", 1}, {"main", new_main().public_base64()}}.dump());
  ordered_json tampered = t::envelope(o.main, "main", payload);
  // The payload is exchanged after signing, so the signature still belongs to the earlier text.
  tampered["payload"] = t::b64(t::release_payload({.issued = 2}));
  ordered_json short_sig = t::envelope(o.main, "main", payload);
  // One byte short of the 64 that an Ed25519 signature has.
  short_sig["sig"] = t::b64(std::string(63, 'x'));
  ordered_json not_base64 = t::envelope(o.main, "main", payload);
  not_base64["payload"] = "***";
  ordered_json equal_seq = t::envelope(o.main, "main", payload);
  equal_seq["keyUpdate"] = t::key_update(o.backup, stranger(), 2);
  const UpdateState state2 = rotated_state(2);
  const UpdateState state1 = rotated_state(1);
  UpdateState forged = rotated_state(1);
  forged.main->key = stranger().public_base64(); // the proof names another key
  UpdateState no_proof = rotated_state(1);
  no_proof.main->proof.reset();

  // `signer` and `seq` describe the expected result of an accepted file and are not looked at when
  // `error` is set. A `seq` of 0 means that no key update is in force.
  struct C {
    const char *name;
    std::string bytes;
    const UpdateState *state;
    std::optional<UpdateError> error;
    std::string signer = "main";
    std::uint64_t seq = 0;
  };
  // The cases without proof show two separate effects of a stored record: it keeps the built-in
  // main key replaced even when the new key cannot be proven, and the new key may sign only once a
  // proof is there. With &no_proof, a file by the old key gives Revoked, one by the new key gives
  // Signature, and the new key passes when the file brings its key update along.
  const C cases[] = {
      {"main key", release_text(o.main, "main"), nullptr, std::nullopt},
      {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + release_text(o.main, "main"), nullptr,
       std::nullopt},
      {"backup key", release_text(o.backup, "backup"), nullptr, std::nullopt, "backup"},
      {"backup key with a key update", with_update.dump(), nullptr, std::nullopt, "backup", 1},
      {"signer name in another case", t::envelope(o.main, "Main", payload).dump(), nullptr,
       UpdateError::of(Kind::Signature)},
      {"wrong signer: a stranger's key", release_text(stranger(), "main"), nullptr,
       UpdateError::of(Kind::Signature)},
      {"main's signature named backup", t::envelope(o.main, "backup", payload).dump(), nullptr,
       UpdateError::of(Kind::Signature)},
      {"bad signature: payload changed", tampered.dump(), nullptr, UpdateError::of(Kind::Signature)},
      {"signature of 63 bytes", short_sig.dump(), nullptr, UpdateError::of(Kind::Signature)},
      {"payload not base64", not_base64.dump(), nullptr, UpdateError::format("payload")},
      {"payload not JSON", t::envelope(o.main, "main", "not json").dump(), nullptr,
       UpdateError::format("payload JSON")},
      {"not JSON", "{", nullptr, UpdateError::format("not JSON")},
      {"wrong format", ordered_json{{"format", "yorv-signed-2"}}.dump(), nullptr,
       UpdateError::format("not a signed Yorv file")},
      {"key update of another kind", update_wrong_kind.dump(), nullptr, UpdateError::of(Kind::WrongKind)},
      {"key update with a bad key", update_bad_main.dump(), nullptr, UpdateError::format("key-update main")},
      {"key update signed by main", update_by_main.dump(), nullptr, UpdateError::of(Kind::Signature)},
      {"rotated main key with its key update", rotated.dump(), nullptr, std::nullopt, "main", 1},
      {"rotated main key without its key update", release_text(new_main(), "main"), nullptr,
       UpdateError::of(Kind::Signature)},
      {"rotated main key, key update kept in the state", release_text(new_main(), "main"), &state1,
       std::nullopt, "main", 1},
      {"built-in main key after a rotation in the file", old_main_after_rotation.dump(), nullptr,
       UpdateError::of(Kind::Revoked)},
      {"built-in main key after a rotation in the state", release_text(o.main, "main"), &state1,
       UpdateError::of(Kind::Revoked)},
      {"key update with the stored sequence changes nothing", equal_seq.dump(), &state2,
       UpdateError::of(Kind::Revoked)},
      {"state naming a key its proof does not", release_text(stranger(), "main"), &forged,
       UpdateError::of(Kind::Signature)},
      {"state key without proof: the built-in key stays replaced", release_text(o.main, "main"), &no_proof,
       UpdateError::of(Kind::Revoked)},
      {"state key without proof: that key is not trusted either", release_text(new_main(), "main"), &no_proof,
       UpdateError::of(Kind::Signature)},
      {"state key without proof, proven again by the file", rotated.dump(), &no_proof, std::nullopt, "main",
       1},
      {"state naming a key its proof does not: the built-in key stays replaced", release_text(o.main, "main"),
       &forged, UpdateError::of(Kind::Revoked)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto r = verify_signed_file(c.bytes, o.keys(), c.state);
    if (c.error) {
      ASSERT_FALSE(r);
      // debug() is compared because it carries the detail as well as the kind, so "payload" and
      // "payload JSON" do not pass for each other.
      EXPECT_EQ(r.error().debug(), c.error->debug());
      continue;
    }
    ASSERT_TRUE(r) << r.error().debug();
    EXPECT_EQ(r->signer, c.signer);
    EXPECT_EQ(r->key_seq, c.seq);
    // Sequence 0 goes with the built-in main key and no proof, a higher one with the new key and
    // the proof that introduced it. This holds also when the backup key signed the file.
    EXPECT_EQ(r->main_key, c.seq ? new_main().public_base64() : o.main.public_base64());
    EXPECT_EQ(r->key_proof.has_value(), c.seq != 0);
  }
}

TEST(SignedFile, ErrorTexts) {
  // The detail shows up in the text for format, link and installer errors; the other kinds here
  // have a fixed sentence.
  struct C {
    UpdateError e;
    const char *text;
  } cases[] = {
      {UpdateError::format("payload"), "the update file is not valid (payload)"},
      {UpdateError::of(Kind::Signature), "the update is not signed by the owner of Yorv Download"},
      {UpdateError::of(Kind::Revoked), "the update is signed with a key that was replaced"},
      {UpdateError::of(Kind::Replay), "the update file is older than one already seen"},
      {UpdateError::of(Kind::WrongKind), "the signed file is not a Yorv Download release"},
      {UpdateError::of(Kind::Version), "the update is not a newer version"},
      {{Kind::Url, "updates.test"}, "the update link is not on updates.test"},
      {UpdateError::file("sha256"), "the downloaded installer does not match the signed release (sha256)"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.e.text(), c.text);
}

// The blocked keys are points of small order: a signature with R = identity and S = 0 verifies under them
// for some messages (checked with the library directly), and never through our check.
TEST(SignedFile, SmallOrderKeysAndPointsAreRefused) {
  const char *blocked[] = {"0000000000000000000000000000000000000000000000000000000000000000",
                           "0100000000000000000000000000000000000000000000000000000000000000",
                           "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
                           "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
                           "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"};
  // An Ed25519 signature is the point R followed by the number S, 32 bytes each, so setting the
  // first byte alone leaves S at zero.
  std::string forged(64, '\0');
  forged[0] = 1; // R = identity, S = 0
  for (const char *hex : blocked) {
    SCOPED_TRACE(hex);
    PublicKey key{};
    // Two hex digits make one byte: for i = 1 the characters at 2 and 3 are read.
    for (int i = 0; i < 32; ++i)
      key[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
    EXPECT_TRUE(is_small_order_point(key.data()));
    EXPECT_FALSE(decode_public_key(t::b64(std::string(reinterpret_cast<const char *>(key.data()), 32))));
    // Counts the messages for which OpenSSL accepts the forged signature. It has to end above
    // zero, otherwise our refusal would show nothing beyond what the library does already.
    int library_accepts = 0;
    // Whether such a signature passes depends on a hash over the message. Under a key of order 8
    // roughly one message in eight does, so a single try could miss it where 64 hardly will.
    for (int m = 0; m < 64; ++m) {
      const std::string payload = "message " + std::to_string(m);
      const std::string msg = "yorv-signed-1\nmain\n" + payload;
      std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pk(
          EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), 32), EVP_PKEY_free);
      std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
      // The digest argument is null because Ed25519 does its own hashing. Only a result of exactly
      // 1 means a valid signature; failures may be 0 or negative, so a plain truth test would be
      // wrong.
      if (pk && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pk.get()) == 1 &&
          EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(forged.data()), 64,
                           reinterpret_cast<const unsigned char *>(msg.data()), msg.size()) == 1)
        ++library_accepts;
      EXPECT_FALSE(verify_signature(key, "main", payload, t::b64(forged)));
    }
    EXPECT_GT(library_accepts, 0);
  }
  // A key set with such a key has no signer of that name.
  const OwnerKeys keys = parse_owner_keys(ordered_json{
      {"main", t::b64(std::string(32, '\0'))},
      {"backup",
       owner().backup.public_base64()}}.dump());
  // One refused key does not take the other down with it: the set goes on with the backup key
  // alone.
  EXPECT_FALSE(keys.main);
  EXPECT_TRUE(keys.backup);
  ordered_json env = {
      {"format", "yorv-signed-1"}, {"signer", "main"}, {"payload", t::b64("{}")}, {"sig", t::b64(forged)}};
  // The file claims the signer whose key was dropped, so the answer is a signature error, the same
  // as for a wrong key.
  auto r = verify_signed_file(env.dump(), keys, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Kind::Signature);
}

TEST(SignedFile, StrictBase64) {
  // A text is accepted only in its one exact form. "YQ==" and "YR==" both carry the byte 'a', but
  // R leaves the unused low bits at 0001 instead of zero, so it is refused; "YWJ=" fails in the
  // same way. Missing padding, spaces, line ends, text after the padding and the URL alphabet are
  // refused too.
  struct C {
    const char *text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", std::string()},          {"YQ==", std::string("a")}, {"YWI=", std::string("ab")},
      {"YWJj", std::string("abc")}, {"YR==", std::nullopt},     {"YWJ=", std::nullopt},
      {"YQ=", std::nullopt},        {"Y Q==", std::nullopt},    {"YQ==YQ==", std::nullopt},
      {"Y===", std::nullopt},       {"YWJj\n", std::nullopt},   {"YW-j", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(base64_decode_strict(c.text), c.bytes) << c.text;
}

// The fixed side of the release checks: the offers in the tests are measured against version
// 1.1.4, this host and this platform.
UpdateConfig test_config() {
  UpdateConfig c;
  c.keys = owner().keys();
  c.host = "updates.test";
  c.platform = "linux-x86_64";
  c.running_version = "1.1.4";
  return c;
}

TEST(ReleaseRecord, VerifyRelease) {
  const auto &o = owner();
  UpdateState seen;
  // The replay boundary: a release issued as 7 is still accepted, so the current one can be read
  // again, while 6 is refused as a replay.
  seen.last_issued = 7;
  // `offered` separates two kinds of success: a file can verify and move the state on without
  // holding a version worth installing.
  struct C {
    const char *name;
    t::ReleaseFields f;
    std::optional<UpdateError> error;
    bool offered = true;
  };
  // Each case names only the fields it changes and leaves the rest at their defaults, so a refusal
  // comes from the named field. "1.01.4" equals the running 1.1.4 once its parts are read as
  // numbers, so it verifies without an offer, while "1.2" is an error for lack of a third part. A
  // port in the link is refused even when it is 443, the usual one for https.
  const C cases[] = {
      {"newer release", {.issued = 7}, std::nullopt},
      {"with a v", {.issued = 8, .version = " v1.1.5 "}, std::nullopt},
      {"same version", {.issued = 7, .version = "1.1.4"}, std::nullopt, false},
      {"same version, written with a zero", {.issued = 7, .version = "1.01.4"}, std::nullopt, false},
      {"replayed older release", {.issued = 6}, UpdateError::of(Kind::Replay)},
      {"release for another system",
       {.issued = 9, .platform = "windows-x86_64"},
       UpdateError{Kind::Platform, "windows-x86_64"}},
      {"release naming no system",
       {.issued = 9, .platform = ""},
       UpdateError{Kind::Platform, "no system named"}},
      {"two-part version", {.issued = 7, .version = "1.2"}, UpdateError::of(Kind::Version)},
      {"63-digit digest",
       {.issued = 7, .sha256 = std::string(63, 'a')},
       UpdateError::format("installer hash/size")},
      {"65-digit digest",
       {.issued = 7, .sha256 = std::string(65, 'a')},
       UpdateError::format("installer hash/size")},
      {"not hex",
       {.issued = 7, .sha256 = std::string(63, 'a') + "g"},
       UpdateError::format("installer hash/size")},
      {"size 0", {.issued = 7, .size = 0}, UpdateError::format("installer hash/size")},
      {"port 443",
       {.issued = 7, .url = "https://updates.test:443/s.run"},
       UpdateError{Kind::Url, "updates.test"}},
      {"user name",
       {.issued = 7, .url = "https://x@updates.test/s.run"},
       UpdateError{Kind::Url, "updates.test"}},
      {"backslash",
       {.issued = 7, .url = "https://updates.test\\@evil/s.run"},
       UpdateError{Kind::Url, "updates.test"}},
      {"plain http",
       {.issued = 7, .url = "http://updates.test/s.run"},
       UpdateError{Kind::Url, "updates.test"}},
      {"another site",
       {.issued = 7, .url = "https://evilupdates.test/s.run"},
       UpdateError{Kind::Url, "updates.test"}},
      {"sub-domain", {.issued = 7, .url = "https://cdn.UPDATES.test/s.run"}, std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = release_text(o.main, "main", c.f);
    auto r = verify_release(bytes, test_config(), seen);
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().debug(), c.error->debug());
      EXPECT_EQ(r.error().text(), c.error->text());
      continue;
    }
    ASSERT_TRUE(r) << r.error().debug();
    // The state takes over the number of every accepted file, also when the version is the same
    // and nothing is offered.
    EXPECT_EQ(r->state.last_issued, c.f.issued);
    EXPECT_EQ(r->release.has_value(), c.offered);
    if (c.offered) {
      // The release keeps the signed file byte for byte, not a text written anew from the parsed
      // values.
      EXPECT_EQ(r->release->raw, bytes);
    }
  }
  // Members of the wrong type.
  const std::string issued_text =
      t::envelope(o.main, "main", R"({"kind":"yorv-download-release","issued":"7","version":"1.1.5"})")
          .dump();
  // `issued` is the text "7" here and not the number 7; the signature is right, so the type check
  // has to catch it.
  EXPECT_EQ(verify_release(issued_text, test_config(), seen).error().debug(), "Format(issued)");
  const std::string other_kind = t::envelope(o.main, "main", R"({"kind":"key-update","issued":7})").dump();
  // Signed by the main key, yet its payload is not a release: a good signature alone does not make
  // a file usable as one.
  EXPECT_EQ(verify_release(other_kind, test_config(), seen).error().debug(), "Kind");
}

TEST(ReleaseRecord, RotationIsKeptInTheState) {
  const auto &o = owner();
  ordered_json rotated = t::envelope(new_main(), "main", t::release_payload({.issued = 3}));
  rotated["keyUpdate"] = t::key_update(o.backup, new_main(), 1);
  // Starts from an empty state, so the new key can only come from the key update inside the file.
  auto r = verify_release(rotated.dump(), test_config(), UpdateState{});
  ASSERT_TRUE(r) << r.error().debug();
  ASSERT_TRUE(r->state.main);
  EXPECT_EQ(r->state.main->seq, 1u);
  EXPECT_EQ(r->state.main->key, new_main().public_base64());
  // Stored and read back, the state keeps trusting the new key and refusing the old one.
  const t::TempDir dir("yorv-update-state");
  ASSERT_TRUE(save_update_state(dir.path, r->state));
  const UpdateState loaded = load_update_state(dir.path);
  EXPECT_EQ(loaded, r->state);
  // This file carries no key update, so it passes on the strength of the loaded record and its
  // proof alone.
  EXPECT_TRUE(verify_release(release_text(new_main(), "main", {.issued = 4}), test_config(), loaded));
  EXPECT_EQ(
      verify_release(release_text(o.main, "main", {.issued = 4}), test_config(), loaded).error().debug(),
      "Revoked");
}

TEST(ReleaseRecord, AStoredKeyWithoutItsProofIsNotCarriedOn) {
  const auto &o = owner();
  UpdateState no_proof = rotated_state(2);
  no_proof.main->proof.reset();
  // A file of the backup key is still accepted; the new state keeps the sequence but not the key.
  auto r = verify_release(release_text(o.backup, "backup", {.issued = 3}), test_config(), no_proof);
  ASSERT_TRUE(r) << r.error().debug();
  ASSERT_TRUE(r->state.main);
  EXPECT_EQ(r->state.main->seq, 2u);
  // An empty key with the sequence kept: the old main key stays refused and older key updates stay
  // outdated, while the unproven key is not written on into later states.
  EXPECT_EQ(r->state.main->key, "");
  EXPECT_FALSE(r->state.main->proof);
  // Stored and read back, it still refuses the built-in main key.
  const t::TempDir dir("yorv-update-state");
  ASSERT_TRUE(save_update_state(dir.path, r->state));
  const UpdateState loaded = load_update_state(dir.path);
  EXPECT_EQ(loaded, r->state);
  EXPECT_EQ(
      verify_release(release_text(o.main, "main", {.issued = 4}), test_config(), loaded).error().debug(),
      "Revoked");
  // An older key update does not bring the replaced keys back; the recorded one does.
  ordered_json older = t::envelope(new_main(), "main", t::release_payload({.issued = 4}));
  older["keyUpdate"] = t::key_update(o.backup, new_main(), 1);
  // Update 1 is below the stored 2 and is ignored, so no main key is left to check the file with;
  // hence Signature and not Revoked.
  EXPECT_EQ(verify_release(older.dump(), test_config(), loaded).error().debug(), "Signature");
  ordered_json again = t::envelope(new_main(), "main", t::release_payload({.issued = 4}));
  // The same number as the stored one is enough in this case, because the record has no proof and
  // the update supplies it.
  again["keyUpdate"] = t::key_update(o.backup, new_main(), 2);
  auto proven = verify_release(again.dump(), test_config(), loaded);
  ASSERT_TRUE(proven) << proven.error().debug();
  // The whole record is equal, proof included, although the key update was signed a second time:
  // Ed25519 gives the same signature for the same key and message.
  EXPECT_EQ(proven->state, (UpdateState{4, rotated_state(2).main}));
}

TEST(ReleaseRecord, Versions) {
  struct C {
    // Parts compare as numbers, so 1.1.10 is newer than 1.1.4. Exactly three plain numbers are
    // needed, after an optional v or V; signs, empty parts and a fourth part make the text no
    // newer version. The last case is 2^64, one more than 64 bits can hold, and must not wrap
    // round to a small number.
    const char *offered;
    bool newer;
  } cases[] = {{"v1.1.5", true}, {"1.1.4", false},   {"1.01.4", false}, {"1.2", false},
               {"2.0.0", true},  {"1.1.10", true},   {"V1.2.0", true},  {"+1.2.0", false},
               {"1..5", false},  {"1.1.5.1", false}, {"1.1.-5", false}, {"18446744073709551616.0.0", false}};
  for (const auto &c : cases)
    EXPECT_EQ(is_newer_version(c.offered, "1.1.4"), c.newer) << c.offered;
}

TEST(ReleaseRecord, StateFiles) {
  const t::TempDir dir("yorv-update-state");
  struct C {
    const char *name;
    std::string text;
    // A file that cannot be read as a state gives the empty state and no error. A record without
    // proof is loaded as it stands, since its sequence still matters to the signature check.
    UpdateState want;
  } cases[] = {
      {"damaged", "{\"last_issued\": 5,", {}},
      {"not an object", "[1]", {}},
      {"wrong types", R"({"last_issued": "5", "main": 3})", {}},
      {"plain", R"({"last_issued": 5, "main": null})", {5, std::nullopt}},
      {"key without proof",
       R"({"last_issued": 5, "main": {"seq": 2, "key": "abc"}})",
       {5, MainKeyRecord{2, "abc", std::nullopt}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the load reads it.
    std::ofstream(dir.path / "state.json") << c.text;
    EXPECT_EQ(load_update_state(dir.path), c.want);
  }
  std::filesystem::remove(dir.path / "state.json");
  EXPECT_EQ(load_update_state(dir.path), UpdateState{});
  // The folder "made" does not exist yet, so saving has to create it.
  ASSERT_TRUE(save_update_state(dir.path / "made", {9, std::nullopt}));
  // The file's exact text is pinned, with its two-space indent and no line end, and no temporary
  // file may stay behind.
  EXPECT_EQ(t::read_file(dir.path / "made" / "state.json"), "{\n  \"last_issued\": 9,\n  \"main\": null\n}");
  EXPECT_FALSE(std::filesystem::exists(dir.path / "made" / "state.json.tmp"));
  // A stored key whose seq is 0 is no key update: the built-in key signs. One that is not 32 bytes is not
  // trusted, and the built-in key stays replaced.
  UpdateState zero = rotated_state(1);
  zero.main->seq = 0;
  UpdateState short_key = rotated_state(1);
  short_key.main->key = t::b64(std::string(31, 'k'));
  EXPECT_TRUE(verify_signed_file(release_text(owner().main, "main"), owner().keys(), &zero));
  EXPECT_EQ(
      verify_signed_file(release_text(owner().main, "main"), owner().keys(), &short_key).error().debug(),
      "Revoked");
  // Neither record lets the new key sign: with sequence 0 it counts as no rotation, and in the
  // other the stored key has the wrong length.
  for (const UpdateState *s : {&zero, &short_key})
    EXPECT_FALSE(verify_signed_file(release_text(new_main(), "main"), owner().keys(), s));
}

TEST(ReleaseRecord, UpdateSiteAddresses) {
  EXPECT_EQ(update_manifest_url("updates.test"), "https://updates.test/yorv-download/version.json");
  // The host must be the site itself or a name ending in a dot and the site, so "xupdates.test"
  // fails, as does the empty label in ".updates.test". The scheme has to be written in small
  // letters, and user names, ports and backslashes are refused wherever the rest of the link would
  // lead.
  struct C {
    const char *url;
    bool ok;
  } cases[] = {{"https://updates.test/a", true},       {"https://updates.test", true},
               {"https://a.b.updates.test/x?y", true}, {"https://updates.test#f", true},
               {"HTTPS://updates.test/a", false},      {"https://updates.test:443/a", false},
               {"https://u:p@updates.test/a", false},  {"https://updates.test/a\\b", false},
               {"https://xupdates.test/a", false},     {"https://updates.test.evil/a", false},
               {"https://.updates.test/a", false},     {"ftp://updates.test/a", false}};
  for (const auto &c : cases)
    EXPECT_EQ(is_update_site_url(c.url, "updates.test"), c.ok) << c.url;
}

// The build's key check: bad key files stop the build, good ones give the header.
TEST(BuildKeyCheck, RefusesBadKeys) {
  // The check is a program of its own in the build tree, so it has to be built before this test
  // can pass.
  const std::string tool = std::string(YORV_BINARY_DIR) + "/engine/update/check_update_keys";
  const t::TempDir dir("yorv-key-check");
  const auto &o = owner();
  const std::string zero = t::b64(std::string(32, '\0'));
  // `ok` stands for two things that must agree: the tool ends with 0, and the header exists
  // afterwards.
  struct C {
    const char *name;
    std::string text;
    std::string host;
    bool ok;
  } cases[] = {
      {"good", o.key_file_text(), "updates.test", true},
      {"good, no host", o.key_file_text(), "", true},
      {"not JSON", "{", "updates.test", false},
      {"main missing", ordered_json{{"backup", o.backup.public_base64()}}.dump(), "updates.test", false},
      {"zero key", ordered_json{{"main", zero}, {"backup", o.backup.public_base64()}}.dump(), "", false},
      {"same keys", ordered_json{{"main", o.main.public_base64()}, {"backup", o.main.public_base64()}}.dump(),
       "", false},
      {"31 bytes",
       ordered_json{{"main", t::b64(std::string(31, 'k'))}, {"backup", o.backup.public_base64()}}.dump(), "",
       false},
      {"host with a port", o.key_file_text(), "updates.test:8443", false},
      {"host in capitals", o.key_file_text(), "Updates.test", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir.path / "keys.json", std::ios::trunc) << c.text;
    const auto header = dir.path / "out.h";
    // Removes the header of the case before; otherwise a refused key file would seem to have
    // produced one.
    std::filesystem::remove(header);
    // The arguments are the key file, the host, the platform and the header to write. An empty
    // host is accepted with good keys, and bad keys are refused even without a host.
    EXPECT_EQ(t::run_to_end(
                  {tool, (dir.path / "keys.json").string(), c.host, "linux-x86_64", header.string()}) == 0,
              c.ok);
    EXPECT_EQ(std::filesystem::exists(header), c.ok);
  }
  // No key file and no host: a build without self-update.
  EXPECT_EQ(t::run_to_end({tool, "", "", "linux-x86_64", (dir.path / "none.h").string()}), 0);
  // A host needs keys.
  EXPECT_NE(t::run_to_end({tool, "", "updates.test", "linux-x86_64", (dir.path / "host.h").string()}), 0);
}

} // namespace
} // namespace yorv::engine
