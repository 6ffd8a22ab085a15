#pragma once
// The release record and the anti-replay state: fetching the signed "version.json" from the update site,
// refusing a record older than one already accepted or made for another system, deciding whether it
// offers a newer version, checking the installer's address, digest and size, and keeping "state.json".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "cancel.h"
#include "signed_file.h"
#include "update_config.h"
#include "update_error.h"

namespace yorv::engine {

inline constexpr std::size_t max_manifest_bytes = 262144;
inline constexpr std::string_view release_kind = "yorv-download-release";

struct ReleaseRecord {
  std::uint64_t issued = 0;
  std::string version;
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;
  std::string platform;
  std::string raw; // the signed file as received
};

struct VersionNumber {
  std::uint64_t major = 0, minor = 0, patch = 0;
  auto operator<=>(const VersionNumber &) const = default;
};

// White space around it and leading "v"/"V" dropped, then three dot-separated decimal numbers.
std::optional<VersionNumber> parse_version(std::string_view text);
bool is_newer_version(std::string_view offered, std::string_view running);

std::string update_manifest_url(std::string_view host);
// An https address on the update site or one of its sub-domains, without a user name or port.
bool is_update_site_url(std::string_view address, std::string_view host);

UpdateState load_update_state(const std::filesystem::path &folder);
Status save_update_state(const std::filesystem::path &folder, const UpdateState &state);

struct ReleaseCheck {
  UpdateState state;
  std::optional<ReleaseRecord> release; // only when it is newer than the running version
};

// The record's members read from a verified payload ("kind" checked by the caller).
UpdateResult<ReleaseRecord> read_release_record(const JsonValue &payload, std::string_view raw);

// The record made for this system: its "platform" names `platform`.
UpdateStatus check_release_platform(const ReleaseRecord &release, std::string_view platform);
UpdateStatus check_update_manifest(const ReleaseRecord &release, std::string_view host);

UpdateResult<ReleaseCheck> verify_release(std::string_view bytes, const UpdateConfig &config,
                                          const UpdateState &state);

// The whole check: fetch, verify, store the new state.
asio::awaitable<UpdateResult<ReleaseCheck>> check_for_update(UpdateConfig config, CancelToken token);

} // namespace yorv::engine
