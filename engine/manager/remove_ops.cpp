#include "remove_ops.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine_state.h"
#include "file_moves.h"
#include "json_tree.h"
#include "list_file.h"
#include "record_reader.h"
#include "record_writer.h"
#include "whole_file.h"
#include "work_files.h"

namespace fs = std::filesystem;

namespace yorv::engine {

namespace {

std::vector<RemovedFiles> remove_files_once(std::vector<RemovedFiles> doomed);

// While a full disk keeps the list that still names a removed download from being saved, its files take
// these names in their own folders (a rename needs no room) and give up their bytes there; the next start
// knows a download the list still holds whose removal was under way by them.
constexpr std::string_view removal_mark_prefix = cleanup_name_prefix;

fs::path removal_mark(const fs::path &p, uint64_t id, std::size_t k) {
  return p.parent_path() / (std::string(removal_mark_prefix) + std::to_string(id) + "-" + std::to_string(k));
}

// The target (first), then the work files, each with its mark.
std::vector<std::pair<fs::path, fs::path>> removal_marks(const DownloadRecord &r) {
  std::vector<fs::path> paths{download_target_path(r)};
  for (auto &p : work_file_paths(r))
    paths.push_back(std::move(p));
  std::vector<std::pair<fs::path, fs::path>> out;
  for (std::size_t k = 0; k < paths.size(); ++k)
    out.emplace_back(paths[k], removal_mark(paths[k], r.id, k));
  return out;
}

// The id a mark's name carries, or none for another name.
std::optional<uint64_t> marked_id(const std::string &name) {
  if (!name.starts_with(removal_mark_prefix))
    return std::nullopt;
  const std::string rest = name.substr(removal_mark_prefix.size());
  const auto dash = rest.find('-');
  if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789") != dash ||
      rest.size() == dash + 1 || rest.find_first_not_of("0123456789", dash + 1) != std::string::npos ||
      dash > 19)
    return std::nullopt;
  return std::stoull(rest.substr(0, dash));
}

PathIdentity identity_at(const fs::path &p) {
  struct stat sb {};
  if (::lstat(p.c_str(), &sb) != 0)
    return {};
  PathIdentity id{true, static_cast<uint64_t>(sb.st_dev), static_cast<uint64_t>(sb.st_ino)};
  if (S_ISREG(sb.st_mode)) {
    id.regular = true;
    id.size = static_cast<uint64_t>(sb.st_size);
    id.modified_ns = static_cast<int64_t>(sb.st_mtim.tv_sec) * 1'000'000'000 + sb.st_mtim.tv_nsec;
  }
  return id;
}

// Whether the target's path holds what the clean-up is to delete there: what the clean-up file noted, or
// anything when it noted nothing.
bool holds_recorded_target(const RemovedFiles &f) {
  return !f.target_was || identity_at(download_target_path(f.record)) == *f.target_was;
}

bool disk_full(const Error &e) {
  for (const Error *at = &e; at; at = at->cause.get())
    if (at->code == ENOSPC || at->code == EDQUOT)
      return true;
  return false;
}

// Empties the files under a download's marks whose every name is one of those marks: a truncation empties
// every name of the file, and a user's second name of it keeps its bytes (the mark then only goes).
void empty_marked_files(const std::vector<fs::path> &marked) {
  std::vector<std::pair<dev_t, ino_t>> inodes;
  for (const auto &m : marked) {
    struct stat sb {};
    if (::lstat(m.c_str(), &sb) == 0)
      inodes.emplace_back(sb.st_dev, sb.st_ino);
  }
  for (const auto &m : marked) {
    const int fd = ::open(m.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
      continue;
    struct stat sb {};
    if (::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) &&
        static_cast<std::ptrdiff_t>(sb.st_nlink) ==
            std::count(inodes.begin(), inodes.end(), std::pair{sb.st_dev, sb.st_ino}))
      (void)::ftruncate(fd, 0);
    ::close(fd);
  }
}

// Frees the room that removed downloads' files take while the list that names them cannot be saved: each
// file goes under its mark and is emptied there (a folder keeps only itself). The target goes first, so
// that a download listed as finished never lacks its file without a mark. A mark that a kill left before
// its file was emptied is emptied too: the start that ends that removal may meet the same full disk.
void free_room_under_marks(const std::vector<RemovedFiles> &doomed) {
  for (const auto &f : doomed) {
    const DownloadRecord &r = f.record;
    const bool unlisted_finish = r.status != DownloadStatus::Completed && r.kind != DownloadKind::Torrent &&
                                 !same_path(download_target_path(r), part_file_path(r)) &&
                                 same_regular_file(part_file_path(r), download_target_path(r));
    const fs::path target = download_target_path(r);
    const bool target_safe =
        !same_path(target, r.save_dir) && target.filename() != "." && target.filename() != "..";
    const auto marks = removal_marks(r);
    std::vector<fs::path> marked_files;
    for (std::size_t k = 0; k < marks.size(); ++k) {
      const auto &[path, mark] = marks[k];
      if (k == 0 && !target_safe)
        continue;
      struct stat sb {};
      if (::lstat(mark.c_str(), &sb) != 0) {
        if (k == 0 && !((f.target && holds_recorded_target(f)) || unlisted_finish))
          continue;
        if (::lstat(path.c_str(), &sb) != 0 || rename_no_replace(path, mark) != 0)
          continue;
      }
      if (S_ISREG(sb.st_mode)) {
        marked_files.push_back(mark);
      } else if (S_ISDIR(sb.st_mode)) {
        std::error_code ec;
        for (auto it = fs::directory_iterator(mark, ec); !ec && it != fs::directory_iterator();
             it.increment(ec))
          remove_path(it->path());
      }
    }
    // A finish under way gives the part file and the target one file: both names are marks by now.
    empty_marked_files(marked_files);
  }
}

// Removes the marks of a removed download's files; true when none is left.
bool remove_marks(const DownloadRecord &r) {
  bool ok = true;
  for (const auto &[path, mark] : removal_marks(r))
    ok = remove_path(mark) && ok;
  return ok;
}

// Says the disk's message once while it stays unread (state mutex held).
void note_removal_notice(EngineState &st, const std::string &text) {
  if (std::find(st.removal_notices.begin(), st.removal_notices.end(), text) == st.removal_notices.end())
    st.removal_notices.push_back(text);
}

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
uint64_t hold_names(EngineState &st, const std::vector<RemovedFiles> &doomed,
                    std::optional<uint64_t> key_before = std::nullopt) {
  const uint64_t key = key_before ? *key_before : st.next_cleanup++;
  st.pending_cleanups.erase(key);
  std::vector<DownloadRecord> held;
  for (const auto &f : doomed) {
    if (!work_files_follow_name(f.record) && !f.target)
      continue;
    held.push_back(f.record);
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
    bool start = false;
    std::optional<LeavingDownload> left;
    {
      StateLock lock(engine->state_mutex);
      auto &st = engine->state;
      st.pending_cleanups.erase(key);
      // The download that replaces the removed one may start now; removed meanwhile, its files go.
      if (auto it = st.replacements.find(key); it != st.replacements.end()) {
        left = end_file_work(st, it->second);
        start = st.table.count(it->second) > 0;
        st.replacements.erase(it);
      }
    }
    delete_removed_files(*engine, std::move(left));
    if (start && !engine->life.cancelled())
      dispatch_queued(engine);
  }
};

// GCC 12 pairs asio's frame allocator with the sized delete of the frame as a mismatch: a false report,
// silenced for these functions only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
enum class SaveEnd { Saved, DiskFull, Stopped };

// Saves a list without the removed downloads `ids` until it lands, or the engine stops; with `stop_on_full`
// a full disk ends the wait at once, with its message for the window.
asio::awaitable<SaveEnd> save_list_without(EngineHandle engine, std::vector<uint64_t> ids,
                                           bool stop_on_full) {
  CancelToken never;
  // The jobs hold the engine weakly: one still queued when the runtime ends must not keep it alive.
  const std::weak_ptr<Engine> weak = engine;
  for (;;) {
    std::function<Result<int>()> save = [weak, ids]() -> Result<int> {
      auto e = weak.lock();
      if (!e)
        return tl::unexpected(Error::cancelled_error());
      if (auto r = save_download_list_without(*e, ids); !r)
        return tl::unexpected(r.error());
      return 0;
    };
    auto saved = co_await run_blocking<int>(engine->runtime->pool(), never, std::move(save));
    if (saved)
      co_return SaveEnd::Saved;
    if (stop_on_full && disk_full(saved.error())) {
      StateLock lock(engine->state_mutex);
      note_removal_notice(engine->state, message_chain(saved.error()));
      co_return SaveEnd::DiskFull;
    }
    // The list on disk still holds them, with their files: kept as they are when the engine stops.
    if (engine->life.cancelled())
      co_return SaveEnd::Stopped;
    co_await sleep_for(engine->hooks.delete_retry_wait, engine->life);
  }
}

// Delayed deletion of removed downloads' files. First a list without them, and the clean-up file with them,
// are on disk (a crash after the deletion must not find them listed; one before it finds the clean-up to
// end). Then the stopped tasks end (a join or a finish goes on after the cancellation and would write after
// the deletion), then a wait (their files may still be open), then a few attempts; at last the clean-up file
// lets them go. The downloads' names stay taken meanwhile. On a full disk the files are first emptied under
// their marks once the tasks have ended, so that the list can be saved in the room they leave.
asio::awaitable<void> delete_files_task(EngineHandle engine, uint64_t key, std::vector<RemovedFiles> doomed,
                                        int attempts) {
  NamesHeld held(engine, key);
  std::vector<uint64_t> ids;
  for (const auto &f : doomed)
    ids.push_back(f.record.id);
  CancelToken never;
  // The jobs hold the engine weakly: one still queued when the runtime ends must not keep it alive.
  const std::weak_ptr<Engine> weak = engine;
  const SaveEnd first = co_await save_list_without(engine, ids, true);
  if (first == SaveEnd::Stopped)
    co_return;
  for (const auto &f : doomed) {
    std::optional<CancelToken> ended;
    {
      StateLock lock(engine->state_mutex);
      if (auto it = engine->state.stopping.find(f.record.id); it != engine->state.stopping.end())
        ended = it->second;
    }
    if (!ended)
      continue;
    // Until the task has ended, or the engine stops: then its files stay for the next start, which ends the
    // clean-up (the clean-up file names them), whatever the task still writes.
    CancelToken either = engine->life.child();
    auto link = ended->on_cancel([either] { either.cancel(); });
    Status waited = co_await wait_cancelled(either);
    (void)waited;
    if (!ended->cancelled())
      co_return;
  }
  if (first == SaveEnd::DiskFull) {
    // A full disk: the files give up their room under their marks (the next start ends the removal the
    // list still holds), then the list is saved in the room they leave.
    std::function<Result<int>()> free_room = [doomed]() -> Result<int> {
      free_room_under_marks(doomed);
      return 0;
    };
    co_await run_blocking<int>(engine->runtime->files(), never, std::move(free_room));
    if (co_await save_list_without(engine, ids, false) != SaveEnd::Saved)
      co_return;
  }
  // When the engine stops, the waits end at once and the files go before the program ends.
  co_await sleep_for(engine->hooks.delete_first_wait, engine->life);
  {
    // What the clean-up file noted of each finished file: only that file goes.
    StateLock lock(engine->state_mutex);
    for (auto &f : doomed)
      if (auto it = engine->state.removed_files.find(f.record.id);
          it != engine->state.removed_files.end() && !f.target_was &&
          same_path(download_target_path(it->second.record), download_target_path(f.record)))
        f.target_was = it->second.target_was;
  }
  for (int a = 0; a < attempts && !doomed.empty(); ++a) {
    if (a > 0)
      co_await sleep_for(engine->hooks.delete_retry_wait, engine->life);
    // The removals (a torrent's folder may be large) run on the file pool, not on the engine's workers.
    std::function<Result<std::vector<RemovedFiles>>()> work =
        [doomed = std::move(doomed)]() mutable -> Result<std::vector<RemovedFiles>> {
      return remove_files_once(std::move(doomed));
    };
    auto left =
        co_await run_blocking<std::vector<RemovedFiles>>(engine->runtime->files(), never, std::move(work));
    doomed = left ? std::move(*left) : std::vector<RemovedFiles>{};
  }
  // Files that stayed locked stay: the removal itself is not undone.
  std::function<Result<int>()> forget = [weak, ids]() -> Result<int> {
    auto e = weak.lock();
    if (!e)
      return tl::unexpected(Error::cancelled_error());
    if (auto r = forget_removed_files(*e, ids); !r)
      return tl::unexpected(r.error());
    return 0;
  };
  co_await run_blocking<int>(engine->runtime->files(), never, std::move(forget));
}
#pragma GCC diagnostic pop

// One attempt at the files of removed downloads; those whose files could not all be removed.
std::vector<RemovedFiles> remove_files_once(std::vector<RemovedFiles> doomed) {
  std::vector<RemovedFiles> left;
  for (auto &f : doomed) {
    const DownloadRecord &r = f.record;
    bool ok = delete_work_files_and_unlisted_finish(r);
    fs::path target = download_target_path(r);
    // Never the save folder itself (an empty or dotted name).
    bool target_safe =
        !same_path(target, r.save_dir) && target.filename() != "." && target.filename() != "..";
    // A file put at its path since the clean-up file named it is not the download's: it stays.
    if (f.target && target_safe && path_exists(target) && holds_recorded_target(f))
      ok = remove_path(target) && ok;
    ok = remove_marks(r) && ok;
    if (!ok)
      left.push_back(std::move(f));
  }
  return left;
}

int delete_attempts(bool discard) {
  return discard ? 8 : 5;
}

void spawn_delete(const EngineHandle &engine, uint64_t key, std::vector<RemovedFiles> doomed, int attempts) {
  engine->runtime->spawn([engine, key, doomed = std::move(doomed),
                          attempts] { return delete_files_task(engine, key, doomed, attempts); },
                         "file deletion");
}

// A removed download's files as its clean-up deletes them, noted for the clean-up file (state mutex held).
RemovedFiles doom(EngineState &st, const DownloadRecord &r, bool delete_file, bool discard) {
  const bool target = deletes_target(r, delete_file, discard);
  note_removed_files(st, r, target);
  return st.removed_files.at(r.id);
}

// Takes a download out of the table whose files a file operation works on: that operation deletes them when
// it ends (state mutex held).
void leave_after_file_work(EngineState &st, std::map<uint64_t, DownloadEntry>::iterator it, bool delete_file,
                           bool discard) {
  const uint64_t id = it->first;
  DownloadEntry gone = take_entry(st, it);
  if (gone.token)
    gone.token->cancel();
  const uint64_t key = hold_names(st, {doom(st, gone.record, delete_file, discard)});
  st.leaving[id] = LeavingDownload{std::move(gone.record), delete_file, discard, key};
}

// Takes one download out of the table, stops its task and hands its files to spawn_delete.
void remove_one(const EngineHandle &engine, uint64_t id, bool delete_file, bool discard) {
  std::optional<DownloadEntry> gone;
  std::vector<RemovedFiles> doomed;
  uint64_t key = 0;
  {
    StateLock lock(engine->state_mutex);
    engine->state.dirty = true;
    engine->state.save_soon = true;
    auto it = engine->state.table.find(id);
    if (it == engine->state.table.end())
      return;
    if (it->second.file_work) {
      leave_after_file_work(engine->state, it, delete_file, discard);
      return;
    }
    gone = take_entry(engine->state, it);
    doomed.push_back(doom(engine->state, gone->record, delete_file, discard));
    // Its name passes from the table to the clean-up without a gap.
    key = hold_names(engine->state, doomed);
  }
  if (gone->token)
    gone->token->cancel();
  spawn_delete(engine, key, std::move(doomed), delete_attempts(discard));
}

// The clean-up file's entry: the download's record without its request data, and what goes.
Status removal_entry_text(const RemovedFiles &f, std::string &out) {
  DownloadRecord r = f.record;
  r.headers = {};
  r.segments.clear();
  r.audio_segments.clear();
  out += "\n  {\"delete_target\": ";
  out += f.target ? "true" : "false";
  if (f.provisional)
    out += ", \"provisional\": true";
  if (const auto &was = f.target_was) {
    out += ", \"target_was\": ";
    if (!was->exists) {
      out += "null";
    } else {
      out += "{\"device\": " + std::to_string(was->device) + ", \"inode\": " + std::to_string(was->inode);
      if (was->regular)
        out += ", \"size\": " + std::to_string(was->size) +
               ", \"modified_ns\": " + std::to_string(was->modified_ns);
      out += "}";
    }
  }
  out += ", \"download\":";
  if (auto st = serialize_download_record(r, out); !st)
    return st;
  out += "}";
  return {};
}

// A target's identity as removal_entry_text writes it: null for none there.
Status read_path_identity(const JsonValue &v, std::optional<PathIdentity> &out) {
  PathIdentity id;
  if (v.is_null()) {
    out = id;
    return {};
  }
  auto number = [&](const char *key, bool required, auto &to) -> bool {
    const JsonValue *n = v.find(key);
    if (!n)
      return !required;
    if (n->kind == JsonKind::Unsigned)
      to = static_cast<std::remove_reference_t<decltype(to)>>(n->unsigned_value);
    else if (n->kind == JsonKind::Signed && std::is_signed_v<std::remove_reference_t<decltype(to)>>)
      to = static_cast<std::remove_reference_t<decltype(to)>>(n->signed_value);
    else
      return false;
    return true;
  };
  if (v.kind != JsonKind::Object || !number("device", true, id.device) || !number("inode", true, id.inode))
    return fail(json_invalid_type(v, "a file's identity"));
  id.exists = true;
  id.regular = v.find("size") != nullptr;
  if (id.regular && (!number("size", true, id.size) || !number("modified_ns", true, id.modified_ns)))
    return fail(json_invalid_type(v, "a file's identity"));
  out = id;
  return {};
}

} // namespace

void note_removed_files(EngineState &state, const DownloadRecord &record, bool target) {
  RemovedFiles &f = state.removed_files[record.id];
  f.record = record;
  f.target = target;
  f.revision = ++state.removal_revision;
  f.saved = false;
  f.provisional = false;
  f.target_was.reset();
}

void note_provisional_download(EngineState &state, const DownloadRecord &record) {
  note_removed_files(state, record, true);
  state.removed_files.at(record.id).provisional = true;
}

void forget_provisional_download(EngineState &state, uint64_t id) {
  if (auto it = state.removed_files.find(id); it != state.removed_files.end() && it->second.provisional) {
    state.removed_files.erase(it);
    ++state.removal_revision;
  }
}

namespace {

fs::path confirmation_mark_path(const Engine &engine, uint64_t id) {
  fs::path p = engine.removals_path();
  p += ".confirmed-" + std::to_string(id);
  return p;
}

} // namespace

bool mark_confirmation(Engine &engine, uint64_t id) {
  if (!write_file_atomic(confirmation_mark_path(engine, id), ""))
    return false;
  StateLock lock(engine.state_mutex);
  engine.state.confirmation_marks.push_back(id);
  return true;
}

void drop_confirmation_marks(Engine &engine) {
  std::vector<uint64_t> ids;
  {
    StateLock lock(engine.state_mutex);
    ids.swap(engine.state.confirmation_marks);
  }
  for (uint64_t id : ids)
    ::unlink(confirmation_mark_path(engine, id).c_str());
}

Status write_removals_file(const fs::path &path, const std::vector<RemovedFiles> &entries) {
  std::string text = "[";
  for (const auto &f : entries) {
    if (text.size() > 1)
      text += ",";
    if (auto st = removal_entry_text(f, text); !st)
      return st;
  }
  text += entries.empty() ? "]" : "\n]";
  return write_file_atomic(path, text);
}

std::vector<const RemovedFiles *> note_target_identities(std::vector<RemovedFiles> &entries) {
  std::vector<const RemovedFiles *> noted;
  for (auto &f : entries)
    if (f.target && !f.provisional && !f.target_was && f.record.status == DownloadStatus::Completed) {
      f.target_was = identity_at(download_target_path(f.record));
      noted.push_back(&f);
    }
  return noted;
}

std::vector<RemovedFiles> read_removals_file(const fs::path &path) {
  auto read_removal = [](const JsonValue &item, RemovedFiles &f) -> Status {
    const JsonValue *target = item.find("delete_target");
    const JsonValue *download = item.find("download");
    if (!target || target->kind != JsonKind::Bool || !download)
      return fail(json_invalid_type(item, "a removed download"));
    f.target = target->boolean;
    if (const JsonValue *provisional = item.find("provisional"))
      f.provisional = provisional->kind == JsonKind::Bool && provisional->boolean;
    if (const JsonValue *was = item.find("target_was"))
      if (auto st = read_path_identity(*was, f.target_was); !st)
        return st;
    return deserialize_download_record(*download, f.record);
  };
  return read_list_file<RemovedFiles>(path, "the files of downloads removed before it was written stay",
                                      read_removal);
}

void resume_removed_files(const EngineHandle &engine, std::vector<RemovedFiles> found) {
  // A confirmation mark whose download the clean-up file no longer names has done its work (a kill came
  // before it went): it must not count for a later download of the same id.
  {
    const std::string prefix = engine->removals_path().filename().string() + ".confirmed-";
    std::error_code ec;
    for (auto it = fs::directory_iterator(engine->removals_path().parent_path(), ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!name.starts_with(prefix))
        continue;
      const bool named = std::any_of(found.begin(), found.end(), [&](const RemovedFiles &f) {
        return f.provisional && name == prefix + std::to_string(f.record.id);
      });
      if (!named)
        ::unlink(it->path().c_str());
    }
  }
  // The marks a full disk left: in the folders of the listed and the removed downloads, read outside the
  // lock.
  std::set<fs::path> folders;
  {
    StateLock lock(engine->state_mutex);
    for (const auto &[id, e] : engine->state.table) {
      folders.insert(e.record.save_dir);
      folders.insert(work_dir(e.record));
    }
  }
  for (const auto &f : found) {
    folders.insert(f.record.save_dir);
    folders.insert(work_dir(f.record));
  }
  std::vector<std::pair<uint64_t, fs::path>> marks;
  std::vector<fs::path> finished_parts;
  for (const auto &folder : folders) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (const auto id = marked_id(name))
        marks.emplace_back(*id, it->path());
      else if (is_parts_cleanup_name(name))
        finished_parts.push_back(it->path());
    }
  }
  // The parts of streams whose file was whole already: a kill cut their deletion short.
  for (const auto &p : finished_parts)
    remove_path(p);
  if (found.empty() && marks.empty())
    return;
  std::vector<RemovedFiles> doomed;
  uint64_t key = 0;
  bool as_on_disk = false;
  {
    StateLock lock(engine->state_mutex);
    auto &st = engine->state;
    // A removal that a full disk kept from the list on disk: it ends now, as one the list does not hold.
    std::vector<RemovedFiles> unconfirmed;
    bool confirmed_under_mark = false;
    for (const auto &[id, mark] : marks)
      if (auto it = st.table.find(id); it != st.table.end()) {
        DownloadEntry gone = take_entry(st, it);
        note_removed_files(st, gone.record, deletes_target(gone.record, false, false));
        unconfirmed.push_back(st.removed_files.at(id));
        st.dirty = true;
        st.save_soon = true;
      }
    std::erase_if(found, [&](const RemovedFiles &f) {
      return std::any_of(unconfirmed.begin(), unconfirmed.end(),
                         [&](const RemovedFiles &u) { return u.record.id == f.record.id; });
    });
    // The new-download dialog's download that the user never confirmed leaves the list with its files: the
    // list on disk still holds it, so the clean-up saves one without it first.
    std::erase_if(found, [&](RemovedFiles &f) {
      if (!f.provisional)
        return false;
      // Confirmed on a disk too full for the clean-up file: the download and its files stay.
      if (path_exists(confirmation_mark_path(*engine, f.record.id))) {
        st.confirmation_marks.push_back(f.record.id);
        confirmed_under_mark = true;
        return true;
      }
      if (auto it = st.table.find(f.record.id); it != st.table.end()) {
        DownloadEntry gone = take_entry(st, it);
        note_removed_files(st, gone.record, true);
        unconfirmed.push_back(st.removed_files.at(gone.record.id));
        st.dirty = true;
        st.save_soon = true;
        return true;
      }
      // Never listed, or a removal whose list is on disk: its files go as a removed download's.
      f.provisional = false;
      f.target = true;
      return false;
    });
    // The paths the listed downloads use, as same_path compares them: never deleted for a removed one.
    auto key_of = [](const fs::path &p) {
      std::string k = p.is_absolute() ? "/" : "";
      for (const auto &c : p.lexically_normal())
        if (const std::string part = c.string(); !part.empty() && part != ".")
          k += part + '\0';
      return k;
    };
    auto paths_of = [](const DownloadRecord &r) {
      auto paths = work_file_paths(r);
      paths.push_back(download_target_path(r));
      return paths;
    };
    std::unordered_set<std::string> used;
    for (const auto &[id, e] : st.table)
      for (const auto &p : paths_of(e.record))
        used.insert(key_of(p));
    for (auto &f : found) {
      st.next_id = std::max(st.next_id, f.record.id + 1);
      // A removal that never reached the list on disk: the download is back with its files.
      if (st.table.count(f.record.id))
        continue;
      // The paths it deletes: a kept finished file's name may have passed to a listed download that replaced
      // it.
      auto mine = work_file_paths(f.record);
      if (f.target)
        mine.push_back(download_target_path(f.record));
      if (std::any_of(mine.begin(), mine.end(), [&](const fs::path &p) { return used.count(key_of(p)) > 0; }))
        continue;
      note_removed_files(st, f.record, f.target);
      RemovedFiles &noted = st.removed_files.at(f.record.id);
      // The list on disk does not hold it, and the clean-up file does, with what its target was.
      noted.saved = true;
      noted.target_was = f.target_was;
      doomed.push_back(noted);
    }
    // The file on disk holds these; it is written again when it holds others too.
    as_on_disk = doomed.size() == found.size() && unconfirmed.empty() && !confirmed_under_mark;
    if (as_on_disk)
      st.removal_revision_on_disk = st.removal_revision;
    else
      ++st.removal_revision;
    doomed.insert(doomed.end(), unconfirmed.begin(), unconfirmed.end());
    if (!doomed.empty())
      key = hold_names(st, doomed);
    // The marks of downloads no longer listed hold no data: they go now (those the clean-ups above name
    // go with them too).
    std::erase_if(marks, [&](const auto &m) {
      return std::any_of(doomed.begin(), doomed.end(),
                         [&](const RemovedFiles &f) { return f.record.id == m.first; });
    });
  }
  for (const auto &[id, mark] : marks)
    remove_path(mark);
  // The entries left out leave the file at once: a later removal that keeps the files must not find them.
  if (!as_on_disk)
    if (auto r = forget_removed_files(*engine, {}); !r)
      std::fprintf(stderr, "could not write %s: %s\n", engine->removals_path().c_str(),
                   message_chain(r.error()).c_str());
  if (!doomed.empty())
    spawn_delete(engine, key, std::move(doomed), delete_attempts(false));
}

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
  // Held again, and noted for the clean-up file, where the file operation left the files.
  hold_names(st, {doom(st, gone.record, gone.delete_file, gone.discard)}, gone.cleanup);
  return gone;
}

void delete_removed_files(Engine &engine, std::optional<LeavingDownload> gone) {
  if (!gone)
    return;
  const bool target = deletes_target(gone->record, gone->delete_file, gone->discard);
  RemovedFiles doomed;
  doomed.record = std::move(gone->record);
  doomed.target = target;
  spawn_delete(engine.shared_from_this(), gone->cleanup, {std::move(doomed)}, delete_attempts(gone->discard));
}

uint64_t replace_download(const EngineHandle &engine, uint64_t old_id, NewDownloadRequest req) {
  const Settings s = engine_settings(*engine);
  std::optional<DownloadEntry> gone;
  std::vector<RemovedFiles> doomed;
  uint64_t key = 0, id = 0;
  {
    StateLock lock(engine->state_mutex);
    auto &st = engine->state;
    auto it = st.table.find(old_id);
    if (it != st.table.end() && !it->second.file_work) {
      st.dirty = true;
      st.save_soon = true;
      gone = take_entry(st, it);
      doomed.push_back(doom(st, gone->record, true, false));
      id = insert_replacement(*engine, s, std::move(req), gone->record);
      key = hold_names(st, doomed);
      st.replacements[key] = id;
    }
  }
  if (!gone) {
    // Gone already, or its files are being moved: removed as the list's Delete does, the new one added.
    remove_one(engine, old_id, true, false);
    return add_downloads(engine, std::move(req));
  }
  if (gone->token)
    gone->token->cancel();
  spawn_delete(engine, key, std::move(doomed), delete_attempts(false));
  return id;
}

void remove_download(const EngineHandle &engine, uint64_t id, bool delete_file) {
  remove_one(engine, id, delete_file, false);
}

void remove_downloads(const EngineHandle &engine, const std::vector<uint64_t> &ids, bool delete_files) {
  std::vector<DownloadEntry> gone;
  std::vector<RemovedFiles> doomed;
  uint64_t key = 0;
  {
    StateLock lock(engine->state_mutex);
    engine->state.dirty = true;
    engine->state.save_soon = true;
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
        doomed.push_back(doom(engine->state, gone.back().record, delete_files, false));
    }
    if (!doomed.empty())
      key = hold_names(engine->state, doomed);
  }
  for (auto &e : gone)
    if (e.token)
      e.token->cancel();
  if (!doomed.empty())
    spawn_delete(engine, key, std::move(doomed), delete_attempts(false));
}

void discard_download(const EngineHandle &engine, uint64_t id) {
  remove_one(engine, id, true, true);
}

void clear_completed_downloads(Engine &engine) {
  StateLock lock(engine.state_mutex);
  auto &st = engine.state;
  std::erase_if(st.table, [&](auto &kv) {
    // The new-download dialog's download is not in the shown list.
    if (kv.second.record.status != DownloadStatus::Completed || kv.second.provisional)
      return false;
    note_removed(st, kv.first);
    return true;
  });
  engine.state.dirty = true;
  engine.state.save_soon = true;
}

std::vector<std::string> take_removal_notices(Engine &engine) {
  StateLock lock(engine.state_mutex);
  return std::exchange(engine.state.removal_notices, {});
}

bool removed_names_held(Engine &engine) {
  StateLock lock(engine.state_mutex);
  return !engine.state.pending_cleanups.empty();
}

} // namespace yorv::engine
