#include "remove_ops.h"

#include "engine_state.h"
#include "file_moves.h"
#include "work_files.h"

namespace fs = std::filesystem;

namespace yorv::engine {

namespace {

std::vector<DownloadRecord> remove_files_once(std::vector<DownloadRecord> records, bool delete_file,
                                              bool discard);

// Whether the clean-up deletes the finished file or folder too.
bool deletes_target(const DownloadRecord &r, bool delete_file, bool discard) {
  // A finished torrent keeps its folder unless deletion was asked; an unfinished one always loses it.
  return discard || (delete_file && r.status == DownloadStatus::Completed) ||
         (r.kind == DownloadKind::Torrent && r.status != DownloadStatus::Completed);
}

// Whether a work file is named after the file name (and not after the download's id).
bool work_files_follow_name(const DownloadRecord &r) {
  return !r.work_stem &&
         (part_file_path(r).filename() == r.file_name + ".tvpart" || work_file_stem(r) == r.file_name);
}

// Holds the names of removed downloads whose clean-up deletes files by those names until it ends (state mutex
// held); the clean-up's key.
uint64_t hold_names(EngineState &st, const std::vector<DownloadRecord> &records, bool delete_file,
                    bool discard, std::optional<uint64_t> key_before = std::nullopt) {
  const uint64_t key = key_before ? *key_before : st.next_cleanup++;
  st.pending_cleanups.erase(key);
  std::vector<DownloadRecord> held;
  for (const auto &r : records) {
    if (!work_files_follow_name(r) && !deletes_target(r, delete_file, discard))
      continue;
    held.push_back(r);
    // Held as unfinished: the name rules pass over finished downloads, whose files on disk hold their names,
    // but a finished file may be gone already while the clean-up would still delete what then has its name.
    if (held.back().status == DownloadStatus::Completed)
      held.back().status = DownloadStatus::Paused;
  }
  if (!held.empty())
    st.pending_cleanups.emplace(key, std::move(held));
  return key;
}

// Frees the names when the clean-up ends, also when its task is destroyed unfinished.
struct NamesHeld {
  EngineHandle engine;
  uint64_t key;
  NamesHeld(EngineHandle e, uint64_t k) : engine(std::move(e)), key(k) {}
  NamesHeld(const NamesHeld &) = delete;
  NamesHeld &operator=(const NamesHeld &) = delete;
  ~NamesHeld() {
    StateLock lock(engine->state_mutex);
    engine->state.pending_cleanups.erase(key);
  }
};

// Delayed deletion of a removed download's files: first the stopped tasks end (a join or a finish goes on
// after the cancellation and would write after the deletion), then a wait (their files may still be open),
// then a few attempts. The downloads' names stay taken meanwhile.
asio::awaitable<void> delete_files_task(EngineHandle engine, uint64_t key,
                                        std::vector<DownloadRecord> records, bool delete_file, bool discard) {
  NamesHeld held(engine, key);
  for (const auto &r : records) {
    std::optional<CancelToken> ended;
    {
      StateLock lock(engine->state_mutex);
      if (auto it = engine->state.stopping.find(r.id); it != engine->state.stopping.end())
        ended = it->second;
    }
    // Also when the engine stops: the task was cancelled at the removal and its end is near.
    if (ended) {
      Status gone = co_await wait_cancelled(*ended);
      (void)gone;
    }
  }
  CancelToken never;
  // When the engine stops, the waits end at once and the files go before the program ends.
  co_await sleep_for(engine->hooks.delete_first_wait, engine->life);
  int attempts = discard ? 8 : 5;
  for (int a = 0; a < attempts && !records.empty(); ++a) {
    if (a > 0)
      co_await sleep_for(engine->hooks.delete_retry_wait, engine->life);
    // The removals (a torrent's folder may be large) run on the file pool, not on the engine's workers.
    std::function<Result<std::vector<DownloadRecord>>()> work =
        [records = std::move(records), delete_file,
         discard]() mutable -> Result<std::vector<DownloadRecord>> {
      return remove_files_once(std::move(records), delete_file, discard);
    };
    auto left =
        co_await run_blocking<std::vector<DownloadRecord>>(engine->runtime->files(), never, std::move(work));
    records = left ? std::move(*left) : std::vector<DownloadRecord>{};
  }
}

// One attempt at the files of removed downloads; the records whose files could not all be removed.
std::vector<DownloadRecord> remove_files_once(std::vector<DownloadRecord> records, bool delete_file,
                                              bool discard) {
  {
    std::vector<DownloadRecord> left;
    for (auto &r : records) {
      bool ok = delete_work_files_and_unlisted_finish(r);
      fs::path target = download_target_path(r);
      // Never the save folder itself (an empty or dotted name).
      bool target_safe =
          !same_path(target, r.save_dir) && target.filename() != "." && target.filename() != "..";
      if (deletes_target(r, delete_file, discard)) {
        if (target_safe && path_exists(target))
          ok = remove_path(target) && ok;
      }
      if (!ok)
        left.push_back(std::move(r));
    }
    return left;
  }
}

void spawn_delete(const EngineHandle &engine, uint64_t key, std::vector<DownloadRecord> records,
                  bool delete_file, bool discard) {
  engine->runtime->spawn([engine, key, records = std::move(records), delete_file,
                          discard] { return delete_files_task(engine, key, records, delete_file, discard); },
                         "file deletion");
}

// Takes a download out of the table whose files a file operation works on: that operation deletes them when
// it ends (state mutex held).
void leave_after_file_work(EngineState &st, std::map<uint64_t, DownloadEntry>::iterator it, bool delete_file,
                           bool discard) {
  const uint64_t id = it->first;
  DownloadEntry gone = take_entry(st, it);
  if (gone.token)
    gone.token->cancel();
  const uint64_t key = hold_names(st, {gone.record}, delete_file, discard);
  st.leaving[id] = LeavingDownload{std::move(gone.record), delete_file, discard, key};
}

// Takes one download out of the table, stops its task and hands its files to spawn_delete.
void remove_one(const EngineHandle &engine, uint64_t id, bool delete_file, bool discard) {
  std::optional<DownloadEntry> gone;
  uint64_t key = 0;
  {
    StateLock lock(engine->state_mutex);
    engine->state.dirty = true;
    auto it = engine->state.table.find(id);
    if (it == engine->state.table.end())
      return;
    if (it->second.file_work) {
      leave_after_file_work(engine->state, it, delete_file, discard);
      return;
    }
    gone = take_entry(engine->state, it);
    // Its name passes from the table to the clean-up without a gap.
    key = hold_names(engine->state, {gone->record}, delete_file, discard);
  }
  if (gone->token)
    gone->token->cancel();
  spawn_delete(engine, key, {gone->record}, delete_file, discard);
}

} // namespace

DownloadRecord *busy_record(EngineState &state, uint64_t id) {
  if (auto it = state.table.find(id); it != state.table.end())
    return &it->second.record;
  if (auto it = state.leaving.find(id); it != state.leaving.end())
    return &it->second.record;
  return nullptr;
}

std::optional<LeavingDownload> end_file_work(EngineState &st, uint64_t id) {
  if (auto it = st.table.find(id); it != st.table.end()) {
    it->second.file_work = false;
    return std::nullopt;
  }
  auto it = st.leaving.find(id);
  if (it == st.leaving.end())
    return std::nullopt;
  LeavingDownload gone = std::move(it->second);
  st.leaving.erase(it);
  // Held again where the file operation left the files.
  hold_names(st, {gone.record}, gone.delete_file, gone.discard, gone.cleanup);
  return gone;
}

void delete_removed_files(Engine &engine, std::optional<LeavingDownload> gone) {
  if (gone)
    spawn_delete(engine.shared_from_this(), gone->cleanup, {std::move(gone->record)}, gone->delete_file,
                 gone->discard);
}

void remove_download(const EngineHandle &engine, uint64_t id, bool delete_file) {
  remove_one(engine, id, delete_file, false);
}

void remove_downloads(const EngineHandle &engine, const std::vector<uint64_t> &ids, bool delete_files) {
  std::vector<DownloadEntry> gone;
  std::vector<DownloadRecord> del;
  uint64_t key = 0;
  {
    StateLock lock(engine->state_mutex);
    engine->state.dirty = true;
    for (uint64_t id : ids) {
      auto it = engine->state.table.find(id);
      if (it == engine->state.table.end())
        continue;
      if (it->second.file_work) {
        if (delete_files || it->second.record.status != DownloadStatus::Completed)
          leave_after_file_work(engine->state, it, delete_files, false);
        else
          take_entry(engine->state, it);
        continue;
      }
      gone.push_back(take_entry(engine->state, it));
      if (delete_files || gone.back().record.status != DownloadStatus::Completed)
        del.push_back(gone.back().record);
    }
    if (!del.empty())
      key = hold_names(engine->state, del, delete_files, false);
  }
  for (auto &e : gone)
    if (e.token)
      e.token->cancel();
  if (!del.empty())
    spawn_delete(engine, key, std::move(del), delete_files, false);
}

void discard_download(const EngineHandle &engine, uint64_t id) {
  remove_one(engine, id, true, true);
}

void clear_completed_downloads(Engine &engine) {
  StateLock lock(engine.state_mutex);
  auto &st = engine.state;
  std::erase_if(st.table, [&](auto &kv) {
    if (kv.second.record.status != DownloadStatus::Completed)
      return false;
    note_removed(st, kv.first);
    return true;
  });
  engine.state.dirty = true;
}

bool removed_names_held(Engine &engine) {
  StateLock lock(engine.state_mutex);
  return !engine.state.pending_cleanups.empty();
}

} // namespace yorv::engine
