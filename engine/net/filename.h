#pragma once
// File-name rules: extensions, cleaning of names from outside, names from addresses and headers, free names
// on disk and in the download list, torrent folder names and the duplicate key.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "download_record.h"
#include "file_extension.h"
#include "url.h"

namespace yorv::engine {

// Longest name in bytes that still leaves room on Linux (255 bytes per name) for the longest work-file form
// (".{id}-{name}.video.tvpart") and a free-name number " (9999)".
inline constexpr std::size_t max_name_bytes = 255 - 42;

// Makes any text a safe, portable file name; never empty, never "." or "..", never holding a separator.
std::string sanitize_file_name(std::string_view text);

// True when `name` joined to `folder` names an entry directly inside that folder.
bool name_stays_in_folder(std::string_view name);

// "%XX" decoded; the bytes read as UTF-8 with invalid sequences replaced by U+FFFD.
std::string percent_decode_text(std::string_view text);

std::optional<std::string> name_from_address(std::string_view item);
// The address step of name_from_address: a name from a file-naming query parameter, else the last non-empty
// path segment, percent-decoded (not cleaned); none when neither gives one.
std::optional<std::string> name_from_url(const ParsedUrl &url);
std::optional<std::string> name_from_content_disposition(std::string_view value);
std::string ext_from_content_type(std::string_view name, std::optional<std::string_view> content_type);

bool name_exists_in_folder(const std::filesystem::path &folder, std::string_view name);
std::string free_name_in_folder(const std::filesystem::path &folder, std::string_view name);
// As above, but a name whose file `own` claims (the caller's own file under that name) counts as free.
std::string free_name_in_folder(const std::filesystem::path &folder, std::string_view name,
                                const std::function<bool(const std::filesystem::path &)> &own);

// The download table as the name rules read it; the caller holds the engine's state lock while it is used.
using RecordTable = std::span<const DownloadRecord *const>;

bool same_folder(const std::filesystem::path &a, const std::filesystem::path &b);
bool name_in_list(RecordTable table, const std::filesystem::path &folder, std::string_view name);
std::string unique_target_name(RecordTable table, const std::filesystem::path &folder, std::string_view name);
std::string unique_file_name(RecordTable table, std::optional<std::uint64_t> skip_id,
                             const std::optional<std::filesystem::path> &own_path,
                             const std::filesystem::path &parent, std::string_view name);

std::string duplicate_name_key(std::string_view name);

} // namespace yorv::engine
