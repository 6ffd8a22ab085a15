#include "finish_ops.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "disk_space.h"
#include "engine_state.h"
#include "file_moves.h"
#include "filename.h"
#include "move_journal.h"
#include "sha256.h"
#include "text_util.h"
#include "work_files.h"

namespace fs = std::filesystem;

namespace yorv::engine {

namespace {

// Puts work files back under their old names after a move that cannot be completed.
void move_work_files_back(const std::vector<std::pair<fs::path, fs::path>> &moved) {
  for (const auto &[from, to] : moved)
    (void)rename_no_replace(to, from);
}

// Relocation of an unfinished download: new folder and name, work files along. Called and returning with the
// state lock held. The work files move first, under the lock; a torrent's folder, which may have to cross
// file systems, moves last, without the lock while the download is marked busy, and the work files go back
// when it cannot move: the record names the new place only once everything is there. The caller finds the
// entry again afterwards (a removal meanwhile takes it out).
Status relocate_unfinished(Engine &engine, StateLock &lock, uint64_t id, const fs::path &folder,
                           const std::string &clean) {
  auto &table = engine.state.table;
  // Files that may move: the list on disk names them where the table does before a move notes them as its
  // old place. The entry is marked busy meanwhile.
  const auto has_files = [](const DownloadRecord &r) {
    const auto work = work_file_paths(r);
    return std::any_of(work.begin(), work.end(), [](const fs::path &p) { return path_exists(p); }) ||
           (r.kind == DownloadKind::Torrent && path_exists(download_target_path(r)));
  };
  if (has_files(table.at(id).record)) {
    table.at(id).file_work = true;
    lock.unlock();
    auto on_disk = list_naming_files(engine, id);
    lock.lock();
    if (auto gone = end_file_work(engine.state, id)) {
      lock.unlock();
      delete_removed_files(engine, std::move(gone));
      lock.lock();
    }
    if (!table.count(id))
      return fail("download not found");
    if (!on_disk)
      return tl::unexpected(on_disk.error());
    if (!names_same_files(table.at(id).record, *on_disk))
      return fail("the download's files changed while the list was saved; try again");
  }
  DownloadRecord old = table.at(id).record;
  // Two unfinished downloads must never share their part file.
  DownloadRecord wanted = old;
  wanted.save_dir = folder;
  wanted.file_name = clean;
  for (const auto &[other_id, other] : table)
    if (other_id != old.id && other.record.status != DownloadStatus::Completed &&
        same_path(part_file_path(other.record), part_file_path(wanted)))
      return fail("another download in the list already uses this name");
  // Nor the files a removed download's clean-up is about to delete.
  for (const auto &[cleanup, records] : engine.state.pending_cleanups)
    for (const auto &r : records)
      if (same_path(part_file_path(r), part_file_path(wanted)) ||
          same_path(download_target_path(r), download_target_path(wanted)))
        return fail(
            "the files of a removed download of this name are still being deleted; try again shortly");
  std::optional<std::string> new_tf;
  if (old.kind == DownloadKind::Torrent) {
    new_tf = clean;
    if (!same_path(folder / clean, download_target_path(old)))
      new_tf = free_name_in_folder(folder, clean);
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec)
    return fail("could not create the folder " + folder.string() + ": " + ec.message(), ErrorKind::Io,
                ec.value());
  wanted.torrent_folder = new_tf;
  const auto before = work_file_paths(old), after = work_file_paths(wanted);
  // Nothing in the way of a work file (a rename never replaces one); then the moves file names the move
  // before anything moves.
  bool moves = false;
  for (size_t i = 0; i < before.size(); ++i) {
    if (!path_exists(before[i]) || same_path(before[i], after[i]))
      continue;
    if (path_exists(after[i]))
      return fail("could not move the partly downloaded data");
    moves = true;
  }
  const fs::path folder_from = download_target_path(old), folder_to = download_target_path(wanted);
  const bool folder_moves =
      old.kind == DownloadKind::Torrent && !same_path(folder_from, folder_to) && path_exists(folder_from);
  if (moves || folder_moves)
    if (auto noted = note_move(engine, old, wanted); !noted)
      return noted;
  std::vector<std::pair<fs::path, fs::path>> moved_work;
  for (size_t i = 0; i < before.size(); ++i) {
    if (!path_exists(before[i]) || same_path(before[i], after[i]))
      continue;
    if (rename_no_replace(before[i], after[i]) != 0) {
      move_work_files_back(moved_work);
      drop_move(engine, id);
      return fail("could not move the partly downloaded data");
    }
    moved_work.emplace_back(before[i], after[i]);
  }
  if (old.kind == DownloadKind::Torrent) {
    const fs::path &from = folder_from, &to = folder_to;
    if (folder_moves) {
      table.at(id).file_work = true;
      lock.unlock();
      bool copied = false;
      Status moved = place_path(from, to, copied);
      lock.lock();
      if (!moved) {
        move_work_files_back(moved_work);
        drop_move(engine, id);
      } else if (copied) {
        note_left_source(engine, id, from);
      }
      DownloadRecord *rec = busy_record(engine.state, id);
      const bool removed = rec && !table.count(id);
      if (moved && removed) {
        // Its files are deleted where they are now.
        rec->save_dir = folder;
        rec->file_name = clean;
        rec->torrent_folder = new_tf;
      }
      if (auto gone = end_file_work(engine.state, id)) {
        lock.unlock();
        delete_removed_files(engine, std::move(gone));
        lock.lock();
      }
      if (!moved)
        return moved;
      if (!table.count(id))
        return fail("download not found");
    }
  }
  auto &e = table.at(id);
  e.record.save_dir = folder;
  e.record.file_name = clean;
  e.record.torrent_folder = new_tf;
  return {};
}

} // namespace

Status rename_unfinished_download(Engine &engine, uint64_t id, const fs::path &folder,
                                  const std::string &name) {
  (void)settle_earlier_move(engine, id);
  StateLock lock(engine.state_mutex);
  auto it = engine.state.table.find(id);
  if (it == engine.state.table.end())
    return fail("download not found");
  auto &e = it->second;
  if (e.running())
    return fail("stop the download first");
  if (e.file_work)
    return fail("the download's files are being moved");
  if (e.record.status == DownloadStatus::Completed)
    return fail("use Move / Rename for finished files");
  auto r = relocate_unfinished(engine, lock, id, folder, sanitize_file_name(name));
  if (auto now = engine.state.table.find(id); now != engine.state.table.end())
    touch(now->second);
  if (!r) {
    // Removed while its folder moved: what a copy left goes once the list without it is on disk.
    if (engine.state.moves.count(id)) {
      lock.unlock();
      (void)save_moved(engine, id);
    }
    return r;
  }
  engine.state.table.at(id).record.auto_name = false;
  engine.state.dirty = true;
  lock.unlock();
  return save_moved(engine, id);
}

namespace {

// The record in the place a Move / Rename of a finished download gives it.
void take_destination(DownloadRecord &r, const fs::path &destination) {
  r.save_dir = destination.parent_path();
  std::string last = destination.filename().string();
  if (r.kind == DownloadKind::Torrent) {
    if (last.empty())
      r.torrent_folder.reset();
    else
      r.torrent_folder = sanitize_file_name(last);
  } else if (!last.empty()) {
    r.file_name = last;
  }
}

} // namespace

Status move_finished_download(Engine &engine, uint64_t id, const fs::path &destination) {
  (void)settle_earlier_move(engine, id);
  fs::path target;
  DownloadRecord before;
  {
    StateLock lock(engine.state_mutex);
    auto it = engine.state.table.find(id);
    if (it == engine.state.table.end())
      return fail("download not found");
    auto &e = it->second;
    if (e.record.status != DownloadStatus::Completed)
      return fail("only finished downloads can be moved");
    if (e.file_work)
      return fail("the download's files are being moved");
    target = download_target_path(e.record);
    before = e.record;
    e.file_work = true;
  }
  // The copy to another file system may take long: it runs without the state lock, the entry marked busy.
  // The moves file names the move before the file goes, and the list that names the new place is saved
  // before a copy's source goes.
  bool noted = false;
  auto moved = [&]() -> Status {
    if (!same_path(destination, target) && path_exists(destination))
      return fail("the destination already exists");
    std::error_code ec;
    fs::create_directories(destination.parent_path(), ec);
    if (ec)
      return fail("could not create the folder " + destination.parent_path().string() + ": " + ec.message(),
                  ErrorKind::Io, ec.value());
    if (same_path(destination, target))
      return {};
    // The list on disk names the file where the table does before the move notes it as its old place.
    auto on_disk = list_naming_files(engine, id);
    if (!on_disk)
      return tl::unexpected(on_disk.error());
    {
      DownloadRecord after = before;
      take_destination(after, destination);
      StateLock lock(engine.state_mutex);
      if (!names_same_files(before, *on_disk))
        return fail("the download's files changed while the list was saved; try again");
      if (auto st = note_move(engine, before, after); !st)
        return st;
    }
    noted = true;
    bool copied = false;
    Status placed = place_path(target, destination, copied);
    StateLock lock(engine.state_mutex);
    if (!placed)
      drop_move(engine, id);
    else if (copied)
      note_left_source(engine, id, target);
    return placed;
  }();
  StateLock lock(engine.state_mutex);
  // A removal meanwhile deletes the files where the move left them.
  if (DownloadRecord *rec = busy_record(engine.state, id); rec && moved) {
    if (auto now = engine.state.table.find(id); now != engine.state.table.end())
      touch(now->second);
    auto &r = *rec;
    take_destination(r, destination);
    {
      std::shared_lock slock(engine.settings_mutex);
      r.category = category_for_download(engine.settings, r.file_name, r.url);
    }
    engine.state.dirty = true;
  }
  auto gone = end_file_work(engine.state, id);
  lock.unlock();
  delete_removed_files(engine, std::move(gone));
  if (moved && noted)
    return save_moved(engine, id);
  return moved;
}

namespace {

// Errors of link(2) that say this file system or this pair of folders cannot hold a second name.
bool link_unsupported(int e) {
  return e == EXDEV || e == EPERM || e == EMLINK || e == ENOTSUP || e == EOPNOTSUPP || e == ENOSYS;
}

} // namespace

Status finish_download(Engine &engine, uint64_t id, const DownloadRecord &record) {
  fs::path folder = record.save_dir;
  std::string name = record.file_name;
  // A relocation during the transfer moved the work files along with the table's names.
  fs::path part = part_file_path(record);
  {
    StateLock lock(engine.state_mutex);
    auto it = engine.state.table.find(id);
    // A removed download's clean-up deletes its work files: it gets no finished file.
    if (it == engine.state.table.end())
      return fail("download was removed");
    folder = it->second.record.save_dir;
    name = it->second.record.file_name;
    part = part_file_path(it->second.record);
  }
  if (record.kind == DownloadKind::Torrent)
    return {};
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::path target;
  // The part file gets its final name as a second name (a hard link): until the list holds the download as
  // finished, the part file the list describes is still there. A crash in between finds the final name
  // already linked to the part file and takes it. Where links are not possible the list holds the download
  // as finished, its part file named by the record, before the file moves: a crash in between leaves a
  // finished download whose whole file still has its part name, and the next start moves it.
  bool linked = false, unlinked = false;
  // Never overwrite: take a free name and retry when another file appears between test and link. A name
  // that already holds the part file (linked before a crash) is this download's own. The table takes a new
  // name only together with the finish, so that a save before it still names the part file on disk.
  std::string final_name = name;
  auto own = [&](const fs::path &p) { return same_regular_file(part, p); };
  for (int attempt = 0;; ++attempt) {
    final_name =
        !path_exists(folder / name) || own(folder / name) ? name : free_name_in_folder(folder, name, own);
    target = folder / final_name;
    if (own(target)) {
      linked = true;
      break;
    }
    const int e = engine.hooks.link_file ? engine.hooks.link_file(part, target)
                                         : (::link(part.c_str(), target.c_str()) == 0 ? 0 : errno);
    if (e == 0) {
      linked = true;
      break;
    }
    if (e == EEXIST && attempt < 100)
      continue;
    if (!link_unsupported(e))
      return fail("could not give " + part.string() + " its final name " + target.string() + ": " +
                      std::strerror(e),
                  ErrorKind::Io, e);
    unlinked = true;
    break;
  }
  // The finished bytes, under the name they have until the list holds them as finished.
  const fs::path &done = unlinked ? part : target;
  Settings s = engine_settings(engine);
  if (record.checksum && !trim_unicode_space(*record.checksum).empty()) {
    const std::string expected = ascii_lower(trim_unicode_space(*record.checksum));
    int fd = ::open(done.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return fail(
          fmt::format("could not open {} to verify its checksum: {}", done.string(), std::strerror(errno)));
    ::close(fd);
    auto digest = sha256_file(done);
    if (!digest)
      return fail(
          fmt::format("could not read {} to verify its checksum: {}", done.string(), digest.error().message));
    if (*digest != expected) {
      fs::path marker = target;
      marker += ".checksum-failed";
      std::error_code rec;
      if (path_exists(marker) && fs::is_regular_file(fs::symlink_status(marker, rec)))
        fs::remove(marker, rec);
      bool kept = rename_no_replace(done, marker) == 0;
      if (linked)
        ::unlink(part.c_str());
      return fail(fmt::format("Checksum verification failed: expected {}, actual {}{}", expected, *digest,
                              kept ? fmt::format(" (kept as {})", marker.string()) : std::string()));
    }
  }
  if (s.set_file_date && record.server_time) {
    (void)set_file_modified_time(
        done, std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                  std::chrono::system_clock::time_point(record.server_time->time_since_epoch())));
  }
  // The list holds the download as finished at once, and only then does the part file lose its name.
  bool listed = false;
  std::string listed_name;
  std::optional<std::string> listed_stem;
  {
    StateLock lock(engine.state_mutex);
    auto it = engine.state.table.find(id);
    if (it != engine.state.table.end()) {
      DownloadRecord &r = it->second.record;
      listed_name = r.file_name;
      listed_stem = r.work_stem;
      // Finished under another name than the part file's: the record keeps the part file's stem, so that
      // its second name is found again from the record until it goes.
      if (final_name != r.file_name && !r.work_stem && part.extension() == ".tvpart")
        r.work_stem = part.stem().string();
      r.file_name = final_name;
      it->second.finished_on_disk = engine.utc_now();
      touch(it->second);
      listed = true;
    }
  }
  if (!listed) {
    // Removed while its file was being finished: the clean-up waits for this task, and the finished file
    // goes first (a linked one is a second name of the part file, which the clean-up deletes).
    if (linked)
      ::unlink(target.c_str());
    else if (!unlinked)
      (void)remove_path(target);
    return fail("download was removed");
  }
  std::optional<Error> unsaved;
  if (auto r = save_download_list_now(engine); !r) {
    std::fprintf(stderr, "could not save download progress: %s\n", message_chain(r.error()).c_str());
    unsaved = r.error();
  }
  const bool saved = !unsaved;
  if (unlinked && unsaved) {
    // The list on disk may still hold the download unfinished, its part file named: the file keeps that
    // name and the download stays unfinished with the disk's message, so that no crash finds a listed part
    // file gone. The next attempt finishes it. A removal meanwhile goes on below.
    StateLock lock(engine.state_mutex);
    if (auto it = engine.state.table.find(id); it != engine.state.table.end()) {
      it->second.finished_on_disk.reset();
      it->second.record.file_name = listed_name;
      it->second.record.work_stem = listed_stem;
      touch(it->second);
      engine.state.dirty = true;
      return tl::unexpected(unsaved->wrap("could not save the download list with the download finished"));
    }
  }
  if (unlinked) {
    if (auto mv = move_path(part, target); !mv)
      return mv;
    // Removed while its file moved: the clean-up waits for this task, and the finished file goes first.
    bool removed = false;
    {
      StateLock lock(engine.state_mutex);
      removed = !engine.state.table.count(id);
    }
    if (removed) {
      (void)remove_path(target);
      return fail("download was removed");
    }
  }
  if (linked) {
    if (saved) {
      ::unlink(part.c_str());
    } else {
      // The next save that succeeds removes it.
      StateLock lock(engine.state_mutex);
      if (auto it = engine.state.table.find(id); it != engine.state.table.end())
        it->second.leftover_part = part;
    }
  }
  return {};
}

namespace {

enum class AtFinalName { Nothing, CutCopy, WholeCopy, Placeholder, Other };

// What the final name holds beside the whole part file `part`: this file's own copy, cut short or whole, the
// placeholder of its own move, or anything else (a file someone put there, an empty one, a folder, a link).
AtFinalName at_final_name(const fs::path &part, const fs::path &target,
                          const std::function<bool(const fs::path &)> &by_placeholder) {
  struct stat ts {};
  if (::lstat(target.c_str(), &ts) != 0)
    return errno == ENOENT ? AtFinalName::Nothing : AtFinalName::Other;
  if (S_ISREG(ts.st_mode) && ts.st_size == 0 && by_placeholder && by_placeholder(target))
    return AtFinalName::Placeholder;
  switch (copy_of(target, part)) {
  case CopyOf::Cut:
    return AtFinalName::CutCopy;
  case CopyOf::Whole:
    return AtFinalName::WholeCopy;
  case CopyOf::No:
    break;
  }
  return AtFinalName::Other;
}

} // namespace

void place_unmoved_finish(DownloadRecord &r, RecordTable table, const std::function<bool()> &save_list,
                          const std::function<bool(const fs::path &)> &by_placeholder) {
  if (r.kind == DownloadKind::Torrent || r.status != DownloadStatus::Completed)
    return;
  const fs::path part = part_file_path(r), target = download_target_path(r);
  const uint64_t size = r.total_size.value_or(r.downloaded);
  struct stat ps {};
  if (size == 0 || same_path(part, target) || ::lstat(part.c_str(), &ps) != 0 || !S_ISREG(ps.st_mode) ||
      static_cast<uint64_t>(ps.st_size) != size)
    return;
  struct stat ts {};
  if (::lstat(target.c_str(), &ts) == 0 && ts.st_dev == ps.st_dev && ts.st_ino == ps.st_ino)
    return;
  fs::path placed = target;
  switch (at_final_name(part, target, by_placeholder)) {
  case AtFinalName::Nothing:
    break;
  case AtFinalName::Placeholder:
    // The list held the download as finished before its file moved: the empty file is the move's own.
    if (::rename(part.c_str(), target.c_str()) != 0)
      std::fprintf(stderr, "could not give %s its final name %s: %s\n", part.c_str(), target.c_str(),
                   std::strerror(errno));
    return;
  case AtFinalName::CutCopy:
    // A copy to another file system that a crash cut short.
    if (!remove_path(target))
      return;
    break;
  case AtFinalName::WholeCopy:
    // The file is there already.
    return;
  case AtFinalName::Other: {
    // Not ours: it stays, and the finished file takes a free name, on disk in the list before it moves.
    const DownloadRecord before = r;
    if (!r.work_stem && part.extension() == ".tvpart")
      r.work_stem = part.stem().string();
    r.file_name = unique_target_name(table, r.save_dir, r.file_name);
    placed = download_target_path(r);
    if (!same_path(part_file_path(r), part) || !save_list()) {
      r = before;
      std::fprintf(stderr, "could not give %s a free final name beside %s\n", part.c_str(), target.c_str());
      return;
    }
    break;
  }
  }
  if (auto mv = move_path(part, placed); !mv)
    std::fprintf(stderr, "could not give %s its final name %s: %s\n", part.c_str(), placed.c_str(),
                 mv.error().message.c_str());
}

// GCC 12 pairs asio's frame allocator with the sized delete of the frame as a mismatch: a false report,
// silenced for this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<Status> finish_download_on_file_pool(EngineHandle engine, uint64_t id,
                                                     DownloadRecord record) {
  std::function<Result<int>()> finish = [engine, id, record = std::move(record)]() -> Result<int> {
    if (auto r = finish_download(*engine, id, record); !r)
      return tl::unexpected(r.error());
    return 0;
  };
  CancelToken never;
  auto finished = co_await run_blocking<int>(engine->runtime->files(), never, std::move(finish));
  if (!finished)
    co_return tl::unexpected(finished.error());
  co_return Status{};
}

#pragma GCC diagnostic pop

Status apply_new_download_choices(Engine &engine, uint64_t id, const fs::path &folder,
                                  const std::string &name, const std::optional<std::string> &description,
                                  const std::optional<std::pair<std::string, std::string>> &login) {
  (void)settle_earlier_move(engine, id);
  // Confirmed, whatever becomes of its new place: it stays at the next start, and counts as listed. A list
  // the disk refused is said once the choices are applied.
  const Status confirmed = confirm_provisional_download(engine, id);
  bool was_finished = false, relocated = false;
  fs::path finished_target;
  std::string clean = sanitize_file_name(name);
  {
    StateLock lock(engine.state_mutex);
    auto it = engine.state.table.find(id);
    if (it == engine.state.table.end())
      return fail("download not found");
    const auto &now = it->second;
    if (now.file_work)
      return fail("the download's files are being moved");
    was_finished = now.record.status == DownloadStatus::Completed;
    if (!was_finished) {
      bool relocate = !same_path(folder, now.record.save_dir) || clean != now.record.file_name;
      if (relocate && now.running() && now.record.kind == DownloadKind::Torrent)
        return fail("stop the torrent before changing its save location");
      if (relocate) {
        auto r = relocate_unfinished(engine, lock, id, folder, clean);
        if (auto now = engine.state.table.find(id); now != engine.state.table.end())
          touch(now->second);
        if (!r) {
          if (engine.state.moves.count(id)) {
            lock.unlock();
            (void)save_moved(engine, id);
          }
          return r;
        }
        relocated = true;
      }
    }
    // The entry again: the lock may have been let go while a folder moved.
    auto &e = engine.state.table.at(id);
    touch(e);
    if (!blank_text(description))
      e.record.description = description;
    else
      e.record.description.reset();
    if (login && !trim_unicode_space(login->first).empty())
      e.record.headers.auth = login;
    else if (login)
      e.record.headers.auth.reset();
    {
      std::shared_lock slock(engine.settings_mutex);
      e.record.category = category_for_download(engine.settings, e.record.file_name, e.record.url);
    }
    finished_target = download_target_path(e.record);
    engine.state.dirty = true;
  }
  if (was_finished && !same_path(folder / clean, finished_target))
    if (auto moved = move_finished_download(engine, id, folder / clean); !moved)
      return moved;
  if (relocated)
    if (auto saved = save_moved(engine, id); !saved)
      return saved;
  return confirmed;
}

Status place_finished_torrent(Engine &engine, uint64_t id) {
  (void)settle_earlier_move(engine, id);
  Settings s = engine_settings(engine);
  fs::path current, target;
  std::string name;
  // The record takes the folder's name; the folder moves only when there is one under another name.
  auto choose = [&](DownloadRecord &r) {
    current = r.save_dir / *r.torrent_folder;
    name = unique_file_name(records_holding_names(engine.state), id, current, r.save_dir, r.file_name);
    target = r.save_dir / name;
    return !same_path(current, target) && path_exists(current);
  };
  auto take_name = [&](DownloadRecord &r) {
    r.torrent_folder = name;
    r.category = category_for_download(s, r.file_name, r.url);
    engine.state.dirty = true;
  };
  {
    StateLock lock(engine.state_mutex);
    auto it = engine.state.table.find(id);
    if (it == engine.state.table.end())
      return fail("download not found");
    auto &r = it->second.record;
    if (r.kind != DownloadKind::Torrent || !r.torrent_folder)
      return {};
    if (it->second.file_work)
      return fail("the download's files are being moved");
    if (!choose(r)) {
      touch(it->second);
      take_name(r);
      return {};
    }
    it->second.file_work = true;
  }
  // The list on disk names the folder as the moves file's old place, with the name the download learnt
  // while it ran: a crash or a failed save after the move finds it so, and the next start moves the folder
  // back. A list the disk refused leaves the folder where it is.
  auto on_disk = list_naming_files(engine, id);
  Status noted = on_disk ? Status{} : tl::unexpected(on_disk.error());
  bool moving = false;
  {
    StateLock lock(engine.state_mutex);
    auto it = engine.state.table.find(id);
    if (noted && it == engine.state.table.end())
      noted = fail("download was removed");
    if (noted && !names_same_files(it->second.record, *on_disk))
      noted = fail("the download's files changed while the list was saved; try again");
    if (noted) {
      auto &r = it->second.record;
      moving = choose(r);
      if (moving) {
        DownloadRecord after = r;
        after.torrent_folder = name;
        noted = note_move(engine, r, after);
      } else {
        touch(it->second);
        take_name(r);
      }
    }
    if (!noted || !moving) {
      auto gone = end_file_work(engine.state, id);
      lock.unlock();
      delete_removed_files(engine, std::move(gone));
      return noted;
    }
  }
  bool copied = false;
  Status moved = place_path(current, target, copied);
  StateLock lock(engine.state_mutex);
  if (!moved)
    drop_move(engine, id);
  else if (copied)
    note_left_source(engine, id, current);
  if (DownloadRecord *r = busy_record(engine.state, id); r && moved) {
    if (auto now = engine.state.table.find(id); now != engine.state.table.end())
      touch(now->second);
    take_name(*r);
  }
  auto gone = end_file_work(engine.state, id);
  lock.unlock();
  delete_removed_files(engine, std::move(gone));
  if (moved)
    return save_moved(engine, id);
  return moved;
}

} // namespace yorv::engine
