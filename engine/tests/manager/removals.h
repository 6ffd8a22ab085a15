#pragma once
// The ways a download leaves the list, as the tests of a removal's files drive them, and the digest of a
// file as those tests compare them.

#include <string>

#include "engine_fixture.h"
#include "sha256.h"

namespace yorv::engine::testing {

enum class Removal { Remove, RemoveWithFile, RemoveMany, RemoveManyWithFiles, Discard, ClearCompleted };

inline void remove_by(const EngineHandle &engine, uint64_t id, Removal how) {
  switch (how) {
  case Removal::Remove:
    remove_download(engine, id, false);
    break;
  case Removal::RemoveWithFile:
    remove_download(engine, id, true);
    break;
  case Removal::RemoveMany:
    remove_downloads(engine, {id}, false);
    break;
  case Removal::RemoveManyWithFiles:
    remove_downloads(engine, {id}, true);
    break;
  case Removal::Discard:
    discard_download(engine, id);
    break;
  case Removal::ClearCompleted:
    clear_completed_downloads(*engine);
    break;
  }
}

// The file's SHA-256, or "unreadable".
inline std::string sha256_of(const fs::path &p) {
  auto r = sha256_file(p);
  return r ? *r : std::string("unreadable");
}

} // namespace yorv::engine::testing
