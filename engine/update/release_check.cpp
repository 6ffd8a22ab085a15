/*
 * Decides from the update site's signed release file whether to report an error, nothing newer or
 * a release to offer, and keeps the state for the next check. check_for_update gathers the body in
 * memory and hands it to finish_check, which loads the stored state, runs verify_release and saves
 * the state that comes back. The tests run in a fixed order: signature, kind, platform, issue
 * number, version, then the installer's digest, size and address. A failure in one of them returns
 * before the save, so "state.json" stays as it was.
 */
#include "release_check.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "data_folder.h"
#include "text_util.h"
#include "update_http.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace yorv::engine {

namespace {

// Only digits are accepted, so a sign, a space or an empty part gives no number. A value too large
// for 64 bits makes from_chars report an error instead of wrapping round.
std::optional<std::uint64_t> decimal(std::string_view s) {
  if (s.empty())
    return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9')
      return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size())
    return std::nullopt;
  return v;
}

const JsonValue *member(const JsonValue &object, std::string_view key) {
  return object.kind == JsonKind::Object ? object.find(key) : nullptr;
}

} // namespace

std::optional<VersionNumber> parse_version(std::string_view text) {
  text = trim_ascii_space(text);
  while (!text.empty() && (text.front() == 'v' || text.front() == 'V'))
    text.remove_prefix(1);
  const auto first = text.find('.');
  if (first == std::string_view::npos)
    return std::nullopt;
  const auto second = text.find('.', first + 1);
  if (second == std::string_view::npos)
    return std::nullopt;
  const auto major = decimal(text.substr(0, first));
  const auto minor = decimal(text.substr(first + 1, second - first - 1));
  const auto patch = decimal(text.substr(second + 1));
  if (!major || !minor || !patch)
    return std::nullopt;
  return VersionNumber{*major, *minor, *patch};
}

// The parts compare as numbers from major to patch, so 1.10.0 is newer than 1.9.9. The answer is
// also false when either text does not parse.
bool is_newer_version(std::string_view offered, std::string_view running) {
  const auto a = parse_version(offered);
  const auto b = parse_version(running);
  return a && b && *a > *b;
}

std::string update_manifest_url(std::string_view host) {
  return "https://" + std::string(host) + "/yorv-download/version.json";
}

bool is_update_site_url(std::string_view address, std::string_view host) {
  constexpr std::string_view scheme = "https://";
  if (host.empty() || address.substr(0, scheme.size()) != scheme)
    return false;
  const std::string_view rest = address.substr(scheme.size());
  // Some URL parsers read a backslash as a slash and would end the host at another place than the
  // split below.
  if (rest.find('\\') != std::string_view::npos)
    return false;
  const std::string_view host_part = rest.substr(0, rest.find_first_of("/?#"));
  if (host_part.find('@') != std::string_view::npos || host_part.find(':') != std::string_view::npos)
    return false;
  const std::string lower = ascii_lower(host_part);
  const std::string site = ascii_lower(host);
  if (lower == site)
    return true;
  // A sub-domain needs at least one character and a dot before the site name. For a site name of 6
  // characters the host part must have 8 or more, end in those 6 and have a dot just before them,
  // so a longer name that merely ends in the same letters is refused.
  return lower.size() > site.size() + 1 &&
         lower.compare(lower.size() - site.size(), site.size(), site) == 0 &&
         lower[lower.size() - site.size() - 1] == '.';
}

// A file that is missing, unreadable or not a JSON object gives the same state as a first run:
// last_issued 0 and no main key. A member of the wrong kind keeps its default while the others are
// still read.
UpdateState load_update_state(const fs::path &folder) {
  UpdateState state;
  auto text = read_whole_file(folder / "state.json");
  if (!text)
    return state;
  auto doc = parse_json(strip_byte_order_marks(*text));
  if (!doc || doc->kind != JsonKind::Object)
    return state;
  if (const JsonValue *issued = doc->find("last_issued"); issued && issued->kind == JsonKind::Unsigned)
    state.last_issued = issued->unsigned_value;
  const JsonValue *main = doc->find("main");
  if (main && main->kind == JsonKind::Object) {
    MainKeyRecord rec;
    if (const JsonValue *seq = main->find("seq"); seq && seq->kind == JsonKind::Unsigned)
      rec.seq = seq->unsigned_value;
    // Nothing is proved while loading: verify_signed_file checks the proof again before it uses
    // the key. A record without a proof still matters there through its sequence number.
    rec.key = json_text_member(*main, "key");
    if (const JsonValue *proof = main->find("proof"); proof && proof->kind == JsonKind::Object)
      rec.proof = envelope_text(*proof);
    state.main = std::move(rec);
  }
  return state;
}

Status save_update_state(const fs::path &folder, const UpdateState &state) {
  if (auto made = create_private_directories(folder); !made)
    return made;
  nlohmann::ordered_json doc;
  doc["last_issued"] = state.last_issued;
  if (state.main) {
    nlohmann::ordered_json main;
    main["seq"] = state.main->seq;
    main["key"] = state.main->key;
    if (state.main->proof) {
      // The signed key update behind the key: without it the key is not trusted when the state is read.
      main["proof"] = {{"format", std::string(signed_format)},
                       {"signer", state.main->proof->signer},
                       {"payload", state.main->proof->payload},
                       {"sig", state.main->proof->sig}};
    }
    doc["main"] = std::move(main);
  } else {
    // null is not an object, so load_update_state reads it back as no main key.
    doc["main"] = nullptr;
  }
  AtomicWrite how;
  how.temp = folder / "state.json.tmp";
  return write_file_atomic(folder / "state.json", doc.dump(2), how);
}

// Only a missing or mistyped issue number fails here; missing text members become empty strings
// for the later checks to judge. raw keeps the bytes as received, because the parsed members alone
// could not have their signature checked again.
UpdateResult<ReleaseRecord> read_release_record(const JsonValue &payload, std::string_view raw) {
  ReleaseRecord r;
  const JsonValue *issued = member(payload, "issued");
  if (!issued || issued->kind != JsonKind::Unsigned)
    return update_fail(UpdateError::format("issued"));
  r.issued = issued->unsigned_value;
  r.version = json_text_member(payload, "version");
  r.url = json_text_member(payload, "url");
  r.sha256 = json_text_member(payload, "sha256");
  r.platform = json_text_member(payload, "platform");
  // A missing or mistyped size counts as 0, which the manifest check refuses.
  if (const JsonValue *size = member(payload, "size"); size && size->kind == JsonKind::Unsigned)
    r.size = size->unsigned_value;
  r.raw = std::string(raw);
  return r;
}

UpdateStatus check_release_platform(const ReleaseRecord &release, std::string_view platform) {
  if (release.platform != platform)
    return update_fail(
        {UpdateError::Kind::Platform, release.platform.empty() ? "no system named" : release.platform});
  return {};
}

UpdateStatus check_update_manifest(const ReleaseRecord &release, std::string_view host) {
  if (!parse_version(release.version))
    return update_fail(UpdateError::Kind::Version);
  bool hex = release.sha256.size() == 64;
  for (char c : release.sha256)
    hex = hex && hex_value(c) >= 0;
  if (!hex || release.size == 0)
    return update_fail(UpdateError::format("installer hash/size"));
  if (!is_update_site_url(release.url, host))
    return update_fail({UpdateError::Kind::Url, std::string(host)});
  return {};
}

UpdateResult<ReleaseCheck> verify_release(std::string_view bytes, const UpdateConfig &config,
                                          const UpdateState &state) {
  auto verified = verify_signed_file(bytes, config.keys, state.main ? &state : nullptr);
  if (!verified)
    return tl::unexpected(verified.error());
  const JsonValue &payload = verified->payload;
  const JsonValue *kind = member(payload, "kind");
  if (!kind || kind->kind != JsonKind::String || kind->text != release_kind)
    return update_fail(UpdateError::Kind::WrongKind);
  auto release = read_release_record(payload, bytes);
  if (!release)
    return tl::unexpected(release.error());
  // Before the issue number: a record for another system never moves this one's state.
  if (auto same = check_release_platform(*release, config.platform); !same)
    return tl::unexpected(same.error());
  // An equal number passes, so the same record can be checked again: with last_issued 7, a record
  // of 7 or 8 goes on and 6 is a replay.
  if (release->issued < state.last_issued)
    return update_fail(UpdateError::Kind::Replay);
  // Without this test an unreadable version would look merely "not newer" to is_newer_version, and
  // the check would succeed and store its issue number.
  if (!parse_version(release->version))
    return update_fail(UpdateError::Kind::Version);
  ReleaseCheck out;
  out.state.last_issued = release->issued;
  // A key_seq other than 0 means that a key update was proved, from the state or from this file.
  // Its proof is stored beside the key so that the next check can repeat it.
  if (verified->key_seq != 0)
    out.state.main = MainKeyRecord{verified->key_seq, verified->main_key, verified->key_proof};
  else if (state.main && state.main->seq != 0)
    // A stored key that this check could not prove goes: only its sequence stays, keeping the built-in
    // main key replaced.
    out.state.main = MainKeyRecord{state.main->seq, {}, std::nullopt};
  // The new state is returned even without an offer, so last_issued still moves forward. The
  // address, digest and size of such a record are not examined.
  if (!is_newer_version(release->version, config.running_version))
    return out;
  if (auto ok = check_update_manifest(*release, config.host); !ok)
    return tl::unexpected(ok.error());
  out.release = std::move(*release);
  return out;
}

namespace {

UpdateResult<ReleaseCheck> finish_check(const UpdateConfig &config, const UpdateStatus &got,
                                        const std::string &body) {
  // A failed download ends here, before a body that may be cut short is read or the state is
  // touched.
  if (!got)
    return tl::unexpected(got.error());
  const UpdateState state = load_update_state(config.folder);
  auto checked = verify_release(body, config, state);
  if (!checked)
    return checked;
  // A state that cannot be kept fails the check: the next check would accept older records again.
  if (auto saved = save_update_state(config.folder, checked->state); !saved)
    return update_fail(
        UpdateError::other("could not save the update state: " + message_chain(saved.error())));
  return checked;
}

} // namespace

// The parameters are taken by value because the coroutine still uses them after it has been
// suspended, when a caller's objects might be gone.
asio::awaitable<UpdateResult<ReleaseCheck>> check_for_update(UpdateConfig config, CancelToken token) {
  if (config.host.empty()) {
    UpdateResult<ReleaseCheck> none =
        update_fail(UpdateError::other("this build of Yorv Download has no update site"));
    co_return none;
  }
  auto body = std::make_shared<std::string>();
  // Named locals: GCC 12 destroys temporaries of a co_await expression twice.
  UpdateChunkHandler on_chunk = [body](std::string_view chunk) -> std::optional<UpdateError> {
    // Tested before the append, so the text never grows beyond the limit; a body of exactly 262144
    // bytes still passes.
    if (body->size() + chunk.size() > max_manifest_bytes)
      return UpdateError::other("version.json is too large");
    body->append(chunk);
    return std::nullopt;
  };
  std::function<std::optional<UpdateError>()> on_start;
  SharedHttpClient client = config.client;
  std::string url = update_manifest_url(config.host);
  HttpTimeouts timeouts = config.timeouts;
  UpdateStatus got = co_await update_get(client, url, timeouts, on_start, on_chunk, token);
  UpdateResult<ReleaseCheck> result = finish_check(config, got, *body);
  co_return result;
}

} // namespace yorv::engine
