#pragma once
// The installer of a newer release: its download into the update folder, the proof of its size and SHA-256
// against the signed record, the pending update it leaves ("pending.json", the signed file itself, beside
// the installer), and the start-up review of what an earlier run left there.

#include <filesystem>
#include <string_view>

#include <asio/awaitable.hpp>

#include "cancel.h"
#include "release_check.h"
#include "update_config.h"
#include "update_error.h"

namespace yorv::engine {

// The installer on this system: the release's self-contained installer program.
inline constexpr std::string_view installer_extension = ".run";
inline constexpr std::size_t installer_hash_block = 65536;

// "YorvDownload-Setup-{version}.run" in the folder (the version text as the record has it).
std::filesystem::path installer_path_for(const std::filesystem::path &folder, std::string_view version);
// The partial download beside it: the same name ending in ".download".
std::filesystem::path partial_path_for(const std::filesystem::path &installer);

// The file's size and SHA-256 against the record (digests compared without case).
UpdateStatus verify_installer(const std::filesystem::path &path, const ReleaseRecord &release);

// Deletes the installers, partial files and "pending.json" of the folder; other files and folders stay.
Status clear_update_folder(const std::filesystem::path &folder);

// At start-up: a pending update that cannot be read or is not newer than `running` clears the folder, and
// partial files are deleted in any case. No signature is checked here (that comes before any launch).
void review_pending_update(const std::filesystem::path &folder, std::string_view running);

// Downloads and proves the installer, then writes "pending.json"; the installer's path.
asio::awaitable<UpdateResult<std::filesystem::path>>
download_update(UpdateConfig config, ReleaseRecord release, CancelToken token);

} // namespace yorv::engine
