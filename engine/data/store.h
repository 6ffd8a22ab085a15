#pragma once
// The download list file (downloads.json) with its backup, damaged copy and explicit restore.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "download_record.h"
#include "error.h"

namespace yorv::engine {

// Loading met a primary that cannot be parsed, or none beside a backup that holds downloads. The caller asks
// the user before anything is replaced.
struct DownloadStoreRecoveryError {
  std::filesystem::path primary_path;
  std::filesystem::path backup_path;  // "<primary>.json.bak"
  std::filesystem::path corrupt_path; // "<primary>.json.corrupt", where a restore keeps the damaged file
  std::string primary_error;
  bool backup_valid = false;
  std::optional<std::string> backup_error; // absent when the backup is valid
  // The primary does not exist while the backup holds downloads (primary_error is the system's text).
  bool primary_missing = false;

  std::string text() const;
  std::string debug_text() const;
};

// A failure of loading: always a message; the recovery details when the primary was damaged.
struct DownloadListLoadError {
  Error error;
  std::optional<DownloadStoreRecoveryError> recovery;

  const std::string &message() const { return error.message; }
};

using DownloadListLoad = tl::expected<std::vector<DownloadRecord>, DownloadListLoadError>;

std::filesystem::path downloads_backup_path(const std::filesystem::path &primary);
std::filesystem::path downloads_corrupt_path(const std::filesystem::path &primary);

// Reads and parses one list file as it stands. A missing file or a refused read is the system's error; bytes
// that are not valid UTF-8 and every syntax or mapping error are parse errors ("... at line {} column {}").
Result<std::vector<DownloadRecord>> read_download_list_file(const std::filesystem::path &path);

// The list in downloads.json: empty when the file does not exist and no backup holds downloads; a damaged
// file, or a missing one whose backup holds downloads, gives the recovery details. Segment lists that fail
// their checks are reset and repeated ids replaced. Never changes a file.
DownloadListLoad load_download_list(const std::filesystem::path &primary);

// Keeps the previous valid list as the backup (a damaged primary is set aside once), then replaces the
// primary.
Status save_download_list(const std::filesystem::path &primary, const std::vector<DownloadRecord> &records);

// Writes a list through the atomic replacement.
Status write_download_list(const std::filesystem::path &path, const std::vector<DownloadRecord> &records);

// Replaces a damaged or missing primary with the backup's list, keeping a byte copy of the damaged primary.
Result<std::vector<DownloadRecord>> restore_downloads_backup(const std::filesystem::path &primary);

} // namespace yorv::engine
