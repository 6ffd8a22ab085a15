#pragma once
// Free space and file-system checks of a destination folder, and file times.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "error.h"

namespace yorv::engine {

// What the disk check asks of the file system; tests put their own answers in its place.
class VolumeQueries {
public:
  virtual ~VolumeQueries() = default;
  // Bytes available to the calling user on the volume that holds `folder`.
  virtual std::optional<std::uint64_t> free_bytes(const std::filesystem::path &folder) const;
  // The file-system name of that volume ("FAT32" for vfat, "ext4", ...), none when unknown.
  virtual std::optional<std::string> file_system_name(const std::filesystem::path &folder) const;
};

const VolumeQueries &system_volume_queries();

// Nothing when the destination can take the file, else the message to show. `needed` is what is still to be
// written; `file_size` the whole file's size, when known (for the 4 GiB limit of FAT).
std::optional<std::string> check_disk_space(const std::filesystem::path &folder, std::uint64_t needed,
                                            std::optional<std::uint64_t> file_size,
                                            const VolumeQueries &volumes = system_volume_queries());

// Sets only the modification time, in whole seconds (the fraction dropped); folders are allowed.
Status set_file_modified_time(const std::filesystem::path &file, std::chrono::sys_seconds time);
Status set_file_modified_time(const std::filesystem::path &file, std::chrono::system_clock::time_point time);

} // namespace yorv::engine
