#include "move_journal.h"

#include <cerrno>
#include <cstdio>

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

fs::path moves_path(const Engine &engine) {
  return engine.data_folder / "moves.json";
}

// The places of a download's files that a move takes along: the finished file or folder of a finished
// download; the work files of an unfinished one, and a torrent's folder.
std::vector<fs::path> places(const DownloadRecord &r, bool finished) {
  if (finished)
    return {download_target_path(r)};
  std::vector<fs::path> out = work_file_paths(r);
  if (r.kind == DownloadKind::Torrent)
    out.push_back(download_target_path(r));
  return out;
}

bool names_places(const DownloadRecord &listed, const std::vector<fs::path> &want, bool finished) {
  const auto have = places(listed, finished);
  if (have.size() != want.size())
    return false;
  for (size_t i = 0; i < have.size(); ++i)
    if (!same_path(have[i], want[i]))
      return false;
  return true;
}

DownloadRecord without_request_data(DownloadRecord r) {
  r.headers = {};
  r.segments.clear();
  r.audio_segments.clear();
  return r;
}

Status write_moves_file(Engine &engine) {
  std::string text = "[";
  for (const auto &[id, m] : engine.state.moves) {
    text += text.size() > 1 ? ",\n  {\"before\":" : "\n  {\"before\":";
    if (auto st = serialize_download_record(without_request_data(m.before), text); !st)
      return st;
    text += ", \"after\":";
    if (auto st = serialize_download_record(without_request_data(m.after), text); !st)
      return st;
    text += "}";
  }
  text += engine.state.moves.empty() ? "]" : "\n]";
  return write_file_atomic(moves_path(engine), text);
}

std::vector<MovedFiles> read_moves_file(const fs::path &path) {
  auto read_move = [](const JsonValue &item, MovedFiles &m) -> Status {
    const JsonValue *before = item.find("before");
    const JsonValue *after = item.find("after");
    if (!before || !after)
      return fail(json_invalid_type(item, "a move"));
    if (auto st = deserialize_download_record(*before, m.before); !st)
      return st;
    return deserialize_download_record(*after, m.after);
  };
  return read_list_file<MovedFiles>(path, "moves that a crash cut short stay as they are", read_move);
}

} // namespace

Result<DownloadRecord> list_naming_files(Engine &engine, uint64_t id) {
  // Looked at while no save is under way: what the entry says of the list on disk holds.
  auto known = [&]() -> std::optional<Result<DownloadRecord>> {
    StateLock lock(engine.state_mutex);
    auto it = engine.state.table.find(id);
    if (it == engine.state.table.end())
      return fail("download not found");
    const DownloadEntry &e = it->second;
    // Not on disk at all, or on disk as the table holds it.
    if (!e.listed || (e.listed_names && *e.listed_names == file_names_hash(e.record)))
      return file_names_of(e.record);
    return std::nullopt;
  };
  {
    std::lock_guard save(engine.save_mutex);
    if (auto k = known())
      return *k;
  }
  if (auto saved = save_download_list_now(engine); !saved) {
    std::fprintf(stderr, "could not save download progress: %s\n", message_chain(saved.error()).c_str());
    return tl::unexpected(saved.error().wrap("the files stay where they are, as the download list could not "
                                             "be saved before they move"));
  }
  StateLock lock(engine.state_mutex);
  auto it = engine.state.table.find(id);
  if (it == engine.state.table.end())
    return fail("download not found");
  const DownloadEntry &e = it->second;
  if (!e.listed_names)
    return fail("the download list was saved without the download");
  if (*e.listed_names != file_names_hash(e.record))
    return fail("the download's files changed while the list was saved; try again");
  return file_names_of(e.record);
}

bool names_same_files(const DownloadRecord &a, const DownloadRecord &b) {
  const auto wa = work_file_paths(a), wb = work_file_paths(b);
  for (size_t i = 0; i < wa.size(); ++i)
    if (!same_path(wa[i], wb[i]))
      return false;
  return (a.status == DownloadStatus::Completed) == (b.status == DownloadStatus::Completed) &&
         same_path(download_target_path(a), download_target_path(b));
}

Status note_move(Engine &engine, const DownloadRecord &before, const DownloadRecord &after) {
  auto &moves = engine.state.moves;
  // The sources an earlier copy left go only once a list names its new place.
  if (moves.count(before.id))
    return fail("the download's last move could not be saved in the download list yet; try again shortly");
  moves[before.id] = MovedFiles{before, after, {}};
  Status written = write_moves_file(engine);
  if (!written) {
    moves.erase(before.id);
    return tl::unexpected(written.error().wrap("could not note the move"));
  }
  return written;
}

void drop_move(Engine &engine, uint64_t id) {
  if (engine.state.moves.erase(id) == 0)
    return;
  if (auto st = write_moves_file(engine); !st)
    std::fprintf(stderr, "could not write %s: %s\n", moves_path(engine).c_str(), st.error().message.c_str());
}

void note_left_source(Engine &engine, uint64_t id, const fs::path &source) {
  if (auto it = engine.state.moves.find(id); it != engine.state.moves.end())
    it->second.left.push_back(source);
}

Status save_moved(Engine &engine, uint64_t id) {
  {
    StateLock lock(engine.state_mutex);
    if (auto it = engine.state.moves.find(id); it != engine.state.moves.end())
      it->second.placed = true;
  }
  Status saved = save_download_list_now(engine);
  if (!saved) {
    // Until a later save lands, a crash puts the files back where the list on disk names them.
    std::fprintf(stderr, "could not save download progress: %s\n", message_chain(saved.error()).c_str());
    return tl::unexpected(
        saved.error().wrap("the move could not be saved in the download list; unless a later "
                           "save succeeds, the next start puts the file back"));
  }
  std::vector<fs::path> left;
  {
    StateLock lock(engine.state_mutex);
    auto it = engine.state.moves.find(id);
    if (it == engine.state.moves.end())
      return saved;
    left = it->second.left;
  }
  for (const auto &p : left)
    (void)remove_path(p);
  StateLock lock(engine.state_mutex);
  drop_move(engine, id);
  return saved;
}

Status settle_earlier_move(Engine &engine, uint64_t id) {
  {
    // A move under way settles itself.
    StateLock lock(engine.state_mutex);
    auto it = engine.state.moves.find(id);
    if (it == engine.state.moves.end() || !it->second.placed)
      return {};
  }
  return save_moved(engine, id);
}

void resume_moves(Engine &engine) {
  auto found = read_moves_file(moves_path(engine));
  if (found.empty())
    return;
  // Paths the other listed downloads use are never touched.
  std::vector<std::pair<uint64_t, fs::path>> used;
  std::map<uint64_t, DownloadRecord> listed;
  {
    StateLock lock(engine.state_mutex);
    for (const auto &[id, e] : engine.state.table) {
      listed.emplace(id, e.record);
      for (const auto &p : work_file_paths(e.record))
        used.emplace_back(id, p);
      used.emplace_back(id, download_target_path(e.record));
    }
  }
  auto used_by_other = [&](uint64_t id, const fs::path &p) {
    return std::any_of(used.begin(), used.end(),
                       [&](const auto &u) { return u.first != id && same_path(u.second, p); });
  };
  for (const auto &m : found) {
    auto it = listed.find(m.before.id);
    if (it == listed.end())
      continue;
    const bool finished = m.before.status == DownloadStatus::Completed;
    const auto from = places(m.before, finished), to = places(m.after, finished);
    if (from.size() != to.size())
      continue;
    if (names_places(it->second, to, finished)) {
      // Moved and listed so: the source a copy left at the old place goes, and only it (the same bytes as
      // the copy), not a file put there since.
      for (size_t i = 0; i < from.size(); ++i)
        if (!same_path(from[i], to[i]) && path_exists(from[i]) && path_exists(to[i]) &&
            !used_by_other(m.before.id, from[i]) && copy_of(to[i], from[i]) == CopyOf::Whole)
          (void)remove_path(from[i]);
    } else if (names_places(it->second, from, finished)) {
      // The list still names the old place: the files go back there. What the new place holds beside the
      // source goes only when it is the copy's (its bytes the first ones of the source's); a file put there
      // since stays.
      for (size_t i = from.size(); i-- > 0;) {
        if (same_path(from[i], to[i]) || used_by_other(m.before.id, to[i]))
          continue;
        if (path_exists(from[i]) && path_exists(to[i])) {
          // Or the placeholder the rename took the new name with.
          if (copy_of(to[i], from[i]) != CopyOf::No ||
              (empty_file_or_folder(to[i]) && engine.hooks.renames_by_placeholder &&
               engine.hooks.renames_by_placeholder(to[i])))
            (void)remove_path(to[i]);
        } else if (path_exists(to[i])) {
          (void)rename_no_replace(to[i], from[i]);
        }
      }
    }
  }
  StateLock lock(engine.state_mutex);
  if (auto st = write_moves_file(engine); !st)
    std::fprintf(stderr, "could not write %s: %s\n", moves_path(engine).c_str(), st.error().message.c_str());
}

Status place_path(const fs::path &from, const fs::path &to, bool &copied) {
  copied = false;
  if (same_path(from, to))
    return {};
  if (const int e = rename_no_replace(from, to); e == 0)
    return {};
  else if (e != EXDEV)
    return move_path(from, to);
  // The copy is on the disk before the list names it.
  if (auto copy = copy_path(from, to); !copy)
    return copy;
  copied = true;
  return {};
}

} // namespace yorv::engine
