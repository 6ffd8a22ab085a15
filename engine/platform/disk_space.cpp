/*
 * Checks whether a download fits on its target volume, and stamps files with a modification time.
 * check_disk_space climbs to a folder that exists, puts its questions to the given VolumeQueries,
 * and returns a text for the user or nullopt when it finds no obstacle. A query without an answer
 * skips its check, so an unknown volume does not block a download.
 */
#include "disk_space.h"

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <fmt/format.h>

#include "file_moves.h"
#include "os_error.h"
#include "size_text.h"
#include "text_util.h"

namespace yorv::engine {

namespace fs = std::filesystem;

std::optional<std::uint64_t> VolumeQueries::free_bytes(const fs::path &folder) const {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0)
    return std::nullopt;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. A product beyond
  // 64 bits is capped at the maximum instead of wrapping to a small number.
  std::uint64_t avail = st.f_bavail, frag = st.f_frsize;
  if (frag != 0 && avail > std::numeric_limits<std::uint64_t>::max() / frag)
    return std::numeric_limits<std::uint64_t>::max();
  return avail * frag;
}

std::optional<std::string> VolumeQueries::file_system_name(const fs::path &folder) const {
  struct statfs st {};
  if (::statfs(folder.c_str(), &st) != 0)
    return std::nullopt;
  // statfs can't tell FAT12/16 from FAT32; FAT32 is what removable disks use.
  switch (static_cast<unsigned long>(st.f_type)) {
  case MSDOS_SUPER_MAGIC:
    return "FAT32";
  case EXFAT_SUPER_MAGIC:
    return "exFAT";
  case 0x7366746eUL: // ntfs3
    return "NTFS";
  case EXT4_SUPER_MAGIC:
    return "ext4";
  case BTRFS_SUPER_MAGIC:
    return "btrfs";
  case XFS_SUPER_MAGIC:
    return "xfs";
  case TMPFS_MAGIC:
    return "tmpfs";
  case FUSE_SUPER_MAGIC:
    return "fuse";
  case 0x794c7630UL: // overlayfs
    return "overlay";
  default:
    return std::nullopt;
  }
}

const VolumeQueries &system_volume_queries() {
  static const VolumeQueries queries;
  return queries;
}

std::optional<std::string> check_disk_space(const fs::path &folder, std::uint64_t needed,
                                            std::optional<std::uint64_t> file_size,
                                            const VolumeQueries &volumes) {
  constexpr std::uint64_t margin = 16ull << 20;
  // The largest FAT32 file is one byte short of 4 GiB, so the test below uses >=: 4294967295 bytes
  // pass, 4294967296 do not.
  constexpr std::uint64_t fat_limit = 4ull << 30;

  // The nearest folder that exists: a new category folder is measured on its parent.
  std::error_code ec;
  // A relative path is made absolute first, since a bare name has an empty parent and the climb
  // would stop at once.
  fs::path probe = folder.is_absolute() || folder.empty() ? folder : fs::absolute(folder, ec);
  if (ec)
    probe = folder;
  // With only /d existing, /d/new/sub is measured on /d. The root is its own parent, which ends
  // the loop.
  while (!exists_through_links(probe)) {
    fs::path parent = probe.parent_path();
    if (parent.empty() || parent == probe)
      break;
    probe = parent;
  }

  if (auto free = volumes.free_bytes(probe); free && needed != 0) {
    // The sum is capped so that a huge size can't wrap and seem to fit. For 100 MiB needed,
    // exactly 116 MiB free is enough.
    std::uint64_t want = needed > std::numeric_limits<std::uint64_t>::max() - margin
                             ? std::numeric_limits<std::uint64_t>::max()
                             : needed + margin;
    if (*free < want)
      return fmt::format(
          "Not enough free space on the disk: the file needs {} more and {} must stay free, only {} free.",
          format_size(needed), format_size(margin), format_size(*free));
  }
  // This looks at the size of the whole file, not at `needed`, because the limit holds however
  // many bytes are still to come.
  if (file_size && *file_size >= fat_limit) {
    auto name = volumes.file_system_name(probe);
    if (name && (ascii_iequal(*name, "FAT") || ascii_iequal(*name, "FAT32")))
      return fmt::format("This disk uses {}, which can't hold files bigger than 4 GB. Save the file to an "
                         "NTFS or exFAT disk.",
                         *name);
  }
  return std::nullopt;
}

Status set_file_modified_time(const fs::path &file, std::chrono::sys_seconds time) {
  using namespace std::chrono;
  // The range a Windows file time can hold, kept so that both platforms accept the same times.
  static const sys_seconds earliest{sys_days{year{1601} / January / 1}};
  static const sys_seconds latest{sys_days{year{30828} / January / 1} - seconds{1}};
  const std::string what = "could not set the modification time of " + file.string();
  if (time < earliest || time > latest)
    return fail(what + ": the time lies outside the range a file time can hold", ErrorKind::Io, EINVAL);
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT; // access time stays
  times[1].tv_sec = static_cast<time_t>(time.time_since_epoch().count());
  times[1].tv_nsec = 0;
  // Without AT_SYMLINK_NOFOLLOW, a symbolic link is followed and its target gets the time.
  if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0)
    return fail(os_error(errno, what));
  return {};
}

Status set_file_modified_time(const fs::path &file, std::chrono::system_clock::time_point time) {
  // floor rounds towards the past even before 1970: half a second before the epoch becomes -1,
  // where a plain cast would give 0.
  return set_file_modified_time(file, std::chrono::floor<std::chrono::seconds>(time));
}

} // namespace yorv::engine
