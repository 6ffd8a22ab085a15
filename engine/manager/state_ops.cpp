/*
 * Changes entries of the download table under the state lock and marks the state dirty for saving.
 * The functions that put downloads back in the queue take the engine handle and dispatch once the
 * lock is released; the others edit the record and, where needed, the entry's live token or
 * limiter. Restarting is the one operation split over two locked sections, with file deletion
 * between them.
 */
#include "state_ops.h"

#include "engine_state.h"
#include "size_text.h"
#include "work_files.h"

namespace yorv::engine {

void pause_download(Engine &engine, uint64_t id) {
  StateLock lock(engine.state_mutex);
  auto it = engine.state.table.find(id);
  if (it != engine.state.table.end())
    pause_entry(it->second);
  engine.state.dirty = true;
}

void pause_all(Engine &engine) {
  StateLock lock(engine.state_mutex);
  for (auto &[id, e] : engine.state.table)
    pause_entry(e);
  engine.state.dirty = true;
}

void resume_download(const EngineHandle &engine, uint64_t id) {
  {
    StateLock lock(engine->state_mutex);
    auto it = engine->state.table.find(id);
    if (it != engine->state.table.end()) {
      auto &r = it->second.record;
      // Other states are left alone, so resuming a completed or already queued download changes
      // nothing in its record.
      if (r.status == DownloadStatus::Paused || r.status == DownloadStatus::Failed) {
        r.status = DownloadStatus::Queued;
        r.error.reset();
        r.retry_count = 0;
        touch(it->second);
      }
    }
    engine->state.dirty = true;
  }
  dispatch_queued(engine);
}

void resume_all(const EngineHandle &engine) {
  {
    StateLock lock(engine->state_mutex);
    for (auto &[id, e] : engine->state.table) {
      auto &r = e.record;
      if (r.status == DownloadStatus::Paused || r.status == DownloadStatus::Failed) {
        r.status = DownloadStatus::Queued;
        r.error.reset();
        touch(e);
      }
    }
    engine->state.dirty = true;
  }
  // One dispatch serves the whole table, after every entry has been queued and the lock released.
  dispatch_queued(engine);
}

// Starts a download again from zero. An unknown id, a running download or one with file work under
// way is left untouched.
void restart_download(const EngineHandle &engine, uint64_t id) {
  DownloadRecord old;
  {
    StateLock lock(engine->state_mutex);
    auto it = engine->state.table.find(id);
    if (it == engine->state.table.end() || it->second.running() || it->second.file_work)
      return;
    auto &e = it->second;
    // The deletion below works from this copy, taken before the segments and counters are cleared
    // and usable without the lock.
    old = e.record;
    // Not started until its old work files are gone.
    e.file_work = true;
    // Segments and counters exist both live and in the record; the two are reset together so that
    // they agree.
    e.video->replace({});
    e.audio->replace({});
    e.progress->downloaded = 0;
    e.progress->parts_done = 0;
    e.record.downloaded = 0;
    e.record.parts_done = 0;
    e.record.status = DownloadStatus::Queued;
    e.record.error.reset();
    e.record.segments.clear();
    e.record.audio_segments.clear();
    touch(e);
    engine->state.dirty = true;
  }
  // The deletion runs without the state lock.
  delete_work_files_and_unlisted_finish(old);
  std::optional<LeavingDownload> gone;
  {
    StateLock lock(engine->state_mutex);
    // The lock was free during the deletion, so the entry is reached by id again rather than
    // through the old reference. If a LeavingDownload comes back, its files are deleted too, again
    // outside the lock.
    gone = end_file_work(engine->state, id);
  }
  delete_removed_files(*engine, std::move(gone));
  dispatch_queued(engine);
}

void refresh_download_address(Engine &engine, uint64_t id, const std::string &url,
                              std::optional<RequestHeaders> headers) {
  StateLock lock(engine.state_mutex);
  auto it = engine.state.table.find(id);
  if (it != engine.state.table.end()) {
    auto &e = it->second;
    // A run in progress is told to stop, since it began with the old address.
    if (e.token)
      e.token->cancel();
    touch(e);
    e.record.url = url;
    e.record.final_url.reset();
    if (headers) {
      // New headers without a login keep the stored one; all their other fields replace the old
      // ones.
      auto old_auth = e.record.headers.auth;
      e.record.headers = *headers;
      if (!headers->auth)
        e.record.headers.auth = old_auth;
    }
    if (e.record.status == DownloadStatus::Failed) {
      // Paused rather than queued: the download waits for a resume, which accepts this state.
      e.record.status = DownloadStatus::Paused;
      e.record.error.reset();
    }
  }
  engine.state.dirty = true;
}

Status change_download_url(Engine &engine, uint64_t id, const DownloadEdit &edit) {
  StateLock lock(engine.state_mutex);
  auto it = engine.state.table.find(id);
  if (it == engine.state.table.end())
    return fail("download not found");
  auto &r = it->second.record;
  if (edit.url && !trim_unicode_space(*edit.url).empty() && *edit.url != r.url) {
    // Refused before any field has been written, so a failed edit leaves the record as it was.
    if (r.status == DownloadStatus::Completed)
      return fail("the address of a finished download can't be changed");
    r.url = trim_unicode_space(*edit.url);
    r.final_url.reset();
  }
  if (!blank_text(edit.referer))
    r.headers.referer = edit.referer;
  else
    r.headers.referer.reset();
  if (!blank_text(edit.description))
    r.description = edit.description;
  else
    r.description.reset();
  if (edit.login && !trim_unicode_space(edit.login->first).empty())
    r.headers.auth = edit.login;
  else
    r.headers.auth.reset();
  touch(it->second);
  engine.state.dirty = true;
  return {};
}

void set_on_complete_action(Engine &engine, uint64_t id, AfterDoneAction action) {
  StateLock lock(engine.state_mutex);
  auto it = engine.state.table.find(id);
  if (it != engine.state.table.end()) {
    it->second.record.on_complete = action;
    touch(it->second);
  }
  engine.state.dirty = true;
}

void set_download_speed_limit(Engine &engine, uint64_t id, bool on, uint64_t kb) {
  StateLock lock(engine.state_mutex);
  auto it = engine.state.table.find(id);
  if (it != engine.state.table.end()) {
    auto &e = it->second;
    touch(e);
    // On with a limit of 0 counts as off. A torrent run holds this same limiter, so a new rate
    // reaches it without a restart.
    if (on && kb > 0) {
      e.record.speed_limit_kb = kb;
      e.limiter->set_rate(kib_bytes(kb));
    } else {
      e.record.speed_limit_kb.reset();
      e.limiter->set_rate(0);
    }
  }
  engine.state.dirty = true;
}

} // namespace yorv::engine
