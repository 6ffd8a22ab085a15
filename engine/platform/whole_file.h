#pragma once
// Whole files: reading one into memory, and writing one through a temporary file beside it so that the
// target holds either its old bytes or all of the new ones.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "error.h"

namespace yorv::engine {

// The file's bytes. The error is of kind Io, with the errno value as its code and the system's text as its
// message (ENOENT for a missing file, EISDIR for a folder).
Result<std::string> read_whole_file(const std::filesystem::path &path);

struct AtomicWrite {
  mode_t mode = 0600;
  // Rename over an existing target; when false, an existing target is never replaced (the write fails with
  // EEXIST and the target keeps its bytes).
  bool replace = true;
  // The temporary file; by default "<target>.tmp.<pid>".
  std::optional<std::filesystem::path> temp;

  static AtomicWrite never_replace() {
    AtomicWrite how;
    how.replace = false;
    return how;
  }
};

// Creates the temporary file (never through a link, with the given mode from the start), writes and flushes
// it, puts it in place and flushes the folder. The temporary file is gone afterwards, whatever happened.
Status write_file_atomic(const std::filesystem::path &target, std::string_view bytes,
                         const AtomicWrite &how = {});

// Removes the temporary files ("<name>.tmp.<pid>") in `folder` that writes of ended processes left behind (a
// kill or a power loss mid-write): those whose process is gone or is now another program. Files of this
// process and of running copies of this program stay. Gives the number removed.
std::size_t remove_stale_temp_files(const std::filesystem::path &folder);

} // namespace yorv::engine
