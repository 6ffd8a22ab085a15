#pragma once
// The check every resumed part file passes before its transfer writes a byte: the saved positions describe
// only bytes the file still holds.

#include <cstdint>
#include <filesystem>
#include <vector>

#include <asio/awaitable.hpp>

#include "live_progress.h"
#include "manager.h"

namespace yorv::engine {

// A part file and the positions that describe its bytes.
struct PartOnDisk {
  std::filesystem::path file;
  // Its transfer goes on from the positions (a resumable transfer of known size); otherwise it makes the
  // file anew.
  bool by_ranges = false;
  SharedSegments positions;
};

// Positions of a part file that is made anew (not resumed by ranges, or missing) go; those that run past the
// bytes a part file still holds (cut while the program was down, or cut and grown again, which leaves a
// hole) go back to the first byte that may be missing. When any changed, `progress` counts what the parts
// hold now, and the list on disk loses the old positions before the transfer writes.
asio::awaitable<Status> forget_old_positions(EngineHandle engine, uint64_t id, std::vector<PartOnDisk> parts,
                                             SharedProgress progress, CancelToken token);

} // namespace yorv::engine
