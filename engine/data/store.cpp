#include "store.h"

#include <array>
#include <cerrno>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "atomic_file.h"
#include "record_reader.h"
#include "record_writer.h"
#include "whole_file.h"

namespace yorv::engine {

namespace {

std::string errno_text(int err) {
  return std::generic_category().message(err);
}

bool file_exists(const std::filesystem::path &path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Renames a file unless the new name already exists; an existing file is never overwritten.
bool move_without_replacing(const std::filesystem::path &from, const std::filesystem::path &to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS)
    return false;
  // File systems without the flag: a link fails on an existing name as well.
  if (::link(from.c_str(), to.c_str()) != 0)
    return false;
  ::unlink(from.c_str());
  return true;
}

// What this process last wrote to or validated in each primary, so that a save can tell that the primary is
// still exactly a valid list without parsing it again. Only a shortcut: a mismatch takes the full path.
struct KnownContent {
  std::size_t size = 0;
  std::size_t hash = 0;
};

std::mutex known_mutex;
std::map<std::string, KnownContent> known_primaries;

// Large texts are hashed in four parts at once.
KnownContent content_of(std::string_view bytes) {
  constexpr std::size_t parts = 4;
  if (bytes.size() < (std::size_t{1} << 22))
    return {bytes.size(), std::hash<std::string_view>{}(bytes)};
  std::array<std::size_t, parts> hashes{};
  auto part = [&](std::size_t k) {
    const std::size_t begin = bytes.size() / parts * k;
    const std::size_t end = k + 1 == parts ? bytes.size() : bytes.size() / parts * (k + 1);
    hashes[k] = std::hash<std::string_view>{}(bytes.substr(begin, end - begin));
  };
  std::vector<std::thread> threads;
  std::size_t k = 1;
  try {
    for (; k < parts; ++k)
      threads.emplace_back(part, k);
  } catch (const std::system_error &) {
    for (std::size_t rest = k; rest < parts; ++rest)
      part(rest);
  }
  part(0);
  for (auto &t : threads)
    t.join();
  std::size_t h = 0;
  for (std::size_t x : hashes)
    h = h * 1000003u ^ x;
  return {bytes.size(), h};
}

void remember_valid(const std::filesystem::path &primary, KnownContent content) {
  std::lock_guard lock(known_mutex);
  known_primaries[primary.string()] = content;
}

void remember_valid(const std::filesystem::path &primary, std::string_view bytes) {
  remember_valid(primary, content_of(bytes));
}

void forget(const std::filesystem::path &primary) {
  std::lock_guard lock(known_mutex);
  known_primaries.erase(primary.string());
}

bool known_valid(const std::filesystem::path &primary, std::string_view bytes) {
  {
    std::lock_guard lock(known_mutex);
    auto it = known_primaries.find(primary.string());
    if (it == known_primaries.end() || it->second.size != bytes.size())
      return false;
  }
  const KnownContent now = content_of(bytes);
  std::lock_guard lock(known_mutex);
  auto it = known_primaries.find(primary.string());
  return it != known_primaries.end() && it->second.size == now.size && it->second.hash == now.hash;
}

// The backup becomes the primary's current file: a hard link under the backup's temporary name, renamed over
// the backup. The primary itself is never moved, so it exists at every moment.
bool link_as_backup(const std::filesystem::path &primary, const std::filesystem::path &backup) {
  const std::filesystem::path temp = atomic_temp_path(backup);
  ::unlink(temp.c_str());
  if (::link(primary.c_str(), temp.c_str()) != 0)
    return false;
  if (::rename(temp.c_str(), backup.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

} // namespace

std::string DownloadStoreRecoveryError::text() const {
  if (backup_valid)
    return "could not load " + primary_path.string() + ": " + primary_error +
           "; a valid backup is available at " + backup_path.string() +
           "; explicitly restore it with store::restore_downloads_backup";
  return "could not load " + primary_path.string() + ": " + primary_error + "; backup " +
         backup_path.string() + " is not valid" + (backup_error ? ": " + *backup_error : std::string());
}

std::string DownloadStoreRecoveryError::debug_text() const {
  auto quoted = [](const std::string &s) { return "\"" + s + "\""; };
  return "DownloadStoreRecoveryError { primary_path: " + quoted(primary_path.string()) +
         ", backup_path: " + quoted(backup_path.string()) +
         ", corrupt_path: " + quoted(corrupt_path.string()) + ", primary_error: " + quoted(primary_error) +
         ", backup_valid: " + (backup_valid ? "true" : "false") +
         ", backup_error: " + (backup_error ? "Some(" + quoted(*backup_error) + ")" : std::string("None")) +
         " }";
}

std::filesystem::path downloads_backup_path(const std::filesystem::path &primary) {
  return with_extension(primary, "json.bak");
}

std::filesystem::path downloads_corrupt_path(const std::filesystem::path &primary) {
  return with_extension(primary, "json.corrupt");
}

Result<std::vector<DownloadRecord>> read_download_list_file(const std::filesystem::path &path) {
  auto bytes = read_whole_file(path);
  if (!bytes)
    return fail(bytes.error());
  return parse_download_list_text(*bytes);
}

DownloadListLoad load_download_list(const std::filesystem::path &primary) {
  auto bytes = read_whole_file(primary);
  if (!bytes) {
    if (bytes.error().code == ENOENT || bytes.error().code == ENOTDIR) {
      // A list that is gone while its backup holds downloads is asked about like a damaged one: starting
      // empty would replace the backup with the empty list two saves later.
      auto backup = read_download_list_file(downloads_backup_path(primary));
      if (!backup || backup->empty())
        return std::vector<DownloadRecord>{};
      DownloadStoreRecoveryError recovery;
      recovery.primary_path = primary;
      recovery.backup_path = downloads_backup_path(primary);
      recovery.corrupt_path = downloads_corrupt_path(primary);
      recovery.primary_error = bytes.error().message;
      recovery.backup_valid = true;
      recovery.primary_missing = true;
      Error e(recovery.text(), ErrorKind::Io, bytes.error().code);
      return tl::unexpected(DownloadListLoadError{std::move(e), std::move(recovery)});
    }
    Error e = bytes.error().wrap("could not read " + primary.string() + ": " + bytes.error().message);
    return tl::unexpected(DownloadListLoadError{std::move(e), std::nullopt});
  }
  // The content is hashed while the list is parsed.
  KnownContent content;
  std::thread hasher;
  try {
    hasher = std::thread([&] { content = content_of(*bytes); });
  } catch (const std::system_error &) {
  }
  auto parsed = parse_download_list_text(*bytes);
  if (hasher.joinable())
    hasher.join();
  else if (parsed)
    content = content_of(*bytes);
  if (parsed) {
    remember_valid(primary, content);
    repair_loaded_records(*parsed);
    return std::move(*parsed);
  }
  DownloadStoreRecoveryError recovery;
  recovery.primary_path = primary;
  recovery.backup_path = downloads_backup_path(primary);
  recovery.corrupt_path = downloads_corrupt_path(primary);
  recovery.primary_error = parsed.error().message;
  auto backup = read_download_list_file(recovery.backup_path);
  recovery.backup_valid = backup.has_value();
  if (!backup)
    recovery.backup_error = backup.error().message;
  Error e(recovery.text(), ErrorKind::Parse);
  return tl::unexpected(DownloadListLoadError{std::move(e), std::move(recovery)});
}

Status write_download_list(const std::filesystem::path &path, const std::vector<DownloadRecord> &records) {
  auto text = download_list_text(records);
  if (!text)
    return fail(text.error());
  return write_text_atomic(path, *text);
}

Status save_download_list(const std::filesystem::path &primary, const std::vector<DownloadRecord> &records) {
  // The current primary is read, and compared with what this process knows of it, while the new text is
  // built. The text is built before any file is touched, so that a record that cannot be written changes
  // nothing.
  bool exists = false;
  Result<std::string> bytes = std::string();
  bool known = false;
  auto look = [&] {
    exists = file_exists(primary);
    if (exists) {
      bytes = read_whole_file(primary);
      known = bytes && known_valid(primary, *bytes);
    }
  };
  std::thread looker;
  try {
    looker = std::thread(look);
  } catch (const std::system_error &) {
  }
  auto text = download_list_text(records);
  if (looker.joinable())
    looker.join();
  else
    look();
  if (!text)
    return fail(text.error());
  if (exists) {
    if (known) {
      // Exactly the list this process wrote or loaded: it is valid, and a fresh writing of it would give the
      // same text.
      if (!link_as_backup(primary, downloads_backup_path(primary)))
        if (auto st = write_text_atomic(downloads_backup_path(primary), *bytes); !st)
          return st;
    } else if (auto previous = bytes ? parse_download_list_text(*bytes) : fail(bytes.error())) {
      if (auto st = write_download_list(downloads_backup_path(primary), *previous); !st)
        return st;
    } else {
      const auto corrupt = downloads_corrupt_path(primary);
      if (!file_exists(corrupt) && !move_without_replacing(primary, corrupt) && bytes)
        (void)write_file_atomic(corrupt, *bytes, AtomicWrite::never_replace());
    }
  }
  auto st = write_text_atomic(primary, *text);
  if (st)
    remember_valid(primary, *text);
  else
    forget(primary);
  return st;
}

Result<std::vector<DownloadRecord>> restore_downloads_backup(const std::filesystem::path &primary) {
  const auto backup_path = downloads_backup_path(primary);
  auto backup = read_download_list_file(backup_path);
  if (!backup)
    return fail(
        backup.error().wrap("backup " + backup_path.string() + " is not valid: " + backup.error().message));
  if (file_exists(primary)) {
    if (read_download_list_file(primary))
      return fail("primary download list " + primary.string() + " is valid; refusing to replace it");
    const auto corrupt = downloads_corrupt_path(primary);
    auto bytes = read_whole_file(primary);
    if (!bytes)
      return fail(bytes.error());
    if (auto kept = write_file_atomic(corrupt, *bytes, AtomicWrite::never_replace()); !kept) {
      const int err = kept.error().code;
      return fail("could not preserve the damaged primary as " + corrupt.string() + ": " + errno_text(err),
                  ErrorKind::Io, err);
    }
  }
  if (auto st = write_download_list(primary, *backup); !st)
    return fail(st.error());
  return std::move(*backup);
}

} // namespace yorv::engine
