#pragma once
// The ways a download leaves the list, as the tests of a removal's files drive them.

#include <string>

#include "child_engine.h"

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

} // namespace yorv::engine::testing
