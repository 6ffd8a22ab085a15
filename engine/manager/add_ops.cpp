#include "add_ops.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <sys/stat.h>

#include <fmt/format.h>

#include "engine_state.h"
#include "file_moves.h"
#include "filename.h"
#include "remove_ops.h"
#include "text_util.h"
#include "work_files.h"

namespace fs = std::filesystem;

namespace yorv::engine {

namespace {

std::string name_from_url(std::string_view url) {
  if (auto n = name_from_address(url))
    return sanitize_file_name(*n);
  return sanitize_file_name("download");
}

} // namespace

DefaultTarget default_target_for_url(const Settings &s, const NewDownloadRequest &req) {
  DefaultTarget t;
  if (!blank_text(req.file_name))
    t.file_name = sanitize_file_name(*req.file_name);
  else if (!req.probe)
    t.file_name = name_from_url(req.url);
  else
    t.file_name = req.probe->file_name;
  t.category = category_for_download(s, t.file_name, req.url);
  if (req.folder && !req.folder->empty()) {
    t.save_folder = *req.folder;
    return t;
  }
  if (req.queue) {
    for (const auto &q : s.queues)
      if (q.id == *req.queue && q.folder && !q.folder->empty()) {
        t.save_folder = *q.folder;
        return t;
      }
  }
  t.save_folder = category_save_dir(s, t.category);
  return t;
}

DownloadKind download_kind_for_address(std::string_view url) {
  std::string l = ascii_lower(url);
  if (l.rfind("magnet:", 0) == 0)
    return DownloadKind::Torrent;
  std::string before_q = l.substr(0, l.find('?'));
  if (before_q.ends_with(".torrent"))
    return DownloadKind::Torrent;
  std::string t(trim_unicode_space(url));
  while (!t.empty() && t.front() == '"')
    t.erase(t.begin());
  while (!t.empty() && t.back() == '"')
    t.pop_back();
  fs::path p(t);
  auto last = p.filename().string();
  if (!last.empty() && last != ".." && ascii_lower(p.extension().string()) == ".torrent")
    return DownloadKind::Torrent;
  if (before_q.ends_with(".m3u8"))
    return DownloadKind::Hls;
  return DownloadKind::Http;
}

uint32_t connection_count_for(std::optional<uint32_t> requested, uint32_t setting, DownloadKind kind) {
  uint32_t n = requested ? *requested : std::min<uint32_t>(setting, 32);
  if (n == 0)
    return 1;
  return std::min<uint32_t>(n, kind == DownloadKind::Torrent ? 250 : 32);
}

namespace {

// A name as the adding of downloads numbers it: "stem (n)ext", the extension from the last dot (a leading dot
// starts no extension).
struct NameParts {
  std::string stem, ext;
};

NameParts split_name(const std::string &name) {
  NameParts p{name, {}};
  if (auto dot = name.rfind('.'); dot != std::string::npos && dot != 0) {
    p.stem = name.substr(0, dot);
    p.ext = name.substr(dot);
  }
  return p;
}

std::string family_key(const std::string &stem, const std::string &ext) {
  std::string k = stem;
  k.push_back('\0');
  k += ext;
  return k;
}

// The stem without its " (n)" number, when it has one.
std::optional<std::string_view> unnumbered_view(std::string_view stem) {
  if (stem.size() < 4 || stem.back() != ')')
    return std::nullopt;
  const size_t open = stem.rfind(" (");
  if (open == std::string_view::npos || open + 3 > stem.size() - 1)
    return std::nullopt;
  for (size_t i = open + 2; i + 1 < stem.size(); ++i)
    if (stem[i] < '0' || stem[i] > '9')
      return std::nullopt;
  return stem.substr(0, open);
}

std::optional<std::string> unnumbered(const std::string &stem) {
  if (auto v = unnumbered_view(stem))
    return std::string(*v);
  return std::nullopt;
}

// The names of one family ("stem ext" and "stem (n)ext") that are taken: the plain one, and the numbers (a
// number written with leading zeros never equals a name made here and is left out).
struct TakenNumbers {
  bool plain_taken = false;
  std::vector<bool> low;
  std::unordered_set<uint64_t> high;

  bool number_taken(uint64_t n) const { return n < low.size() ? low[n] : high.count(n) > 0; }
  void add_number(uint64_t n) {
    if (n < 4096 || n < 2 * low.size()) {
      if (n >= low.size())
        low.resize(std::max<size_t>(n + 1, 2 * low.size()), false);
      low[n] = true;
    } else {
      high.insert(n);
    }
  }
  // `name` is "stem ext" or "stem (n)ext" of the family whose stem and extension have these sizes.
  void add(std::string_view name, size_t stem_size, size_t ext_size) {
    const size_t s = stem_size, e = ext_size;
    if (name.size() == s + e) {
      plain_taken = true;
      return;
    }
    if (name.size() < s + e + 4)
      return;
    std::string_view digits = name.substr(s + 2, name.size() - s - e - 3);
    if (digits.empty() || digits.size() > 18 || digits[0] == '0')
      return;
    uint64_t n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9')
        return;
      n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    add_number(n);
  }
};

// The names that the table holds for the names some new downloads want: for each wanted name in its folder,
// the table's names of its family ("name" and "stem (n)ext") in that folder, gathered in one pass, and the
// lowest number not yet found taken. A name is free when no download of the table has it in that folder, no
// removed download whose files are still to be deleted had it there, and nothing of that name lies in the
// folder. Valid while the state lock is held.
class NameIndex {
public:
  NameIndex(const EngineState &state, const std::vector<std::pair<fs::path, std::string>> &wanted) {
    const auto &table = state.table;
    for (const auto &[folder, name] : wanted) {
      NameParts parts = split_name(name);
      std::string key = folder.native();
      key.push_back('\0');
      key += family_key(parts.stem, parts.ext);
      auto [it, fresh] = families_.try_emplace(key);
      if (!fresh)
        continue;
      it->second.folder = folder;
      it->second.parts = std::move(parts);
      by_name_[family_key(it->second.parts.stem, it->second.parts.ext)].push_back(&it->second);
    }
    // Many names wanted in one folder: the folder is read once instead of a look-up per name.
    std::unordered_map<std::string, size_t> per_folder;
    for (const auto &[folder, name] : wanted)
      ++per_folder[folder.native()];
    for (auto &[key, f] : families_) {
      if (per_folder[f.folder.native()] < 256)
        continue;
      auto [it, fresh] = listings_.try_emplace(f.folder.native());
      if (fresh) {
        std::error_code ec;
        for (fs::directory_iterator d(f.folder, ec), end; !ec && d != end; d.increment(ec))
          it->second.insert(d->path().filename().native());
      }
      f.listing = &it->second;
    }
    // One pass over the table without allocations: each name's family key is built in one buffer. With one
    // wanted name (a single add) a name that does not begin with its stem is passed over at once.
    std::string key;
    const std::string *only_stem = families_.size() == 1 ? &families_.begin()->second.parts.stem : nullptr;
    auto holds = [&](const DownloadRecord &r) {
      const std::string_view n = r.file_name;
      if (only_stem && !n.starts_with(*only_stem))
        return;
      std::string_view stem = n, ext;
      if (auto dot = n.rfind('.'); dot != std::string_view::npos && dot != 0) {
        stem = n.substr(0, dot);
        ext = n.substr(dot);
      }
      note(r, key, stem, ext);
      if (auto base = unnumbered_view(stem))
        note(r, key, *base, ext);
    };
    for (const auto &[id, e] : table)
      holds(e.record);
    // A removed download keeps its name until its files are deleted.
    for (const auto &[cleanup, records] : state.pending_cleanups)
      for (const auto &r : records)
        holds(r);
  }

  // The free name for `name` in `folder`, taken from then on.
  std::string take(const fs::path &folder, const std::string &name) {
    NameParts parts = split_name(name);
    std::string key = folder.native();
    key.push_back('\0');
    key += family_key(parts.stem, parts.ext);
    Family &f = families_.at(key);
    std::string chosen;
    if (!f.plain_taken && !on_disk(f, name)) {
      chosen = name;
    } else {
      for (uint64_t n = f.next;; ++n) {
        std::string c = fmt::format("{} ({}){}", parts.stem, n, parts.ext);
        if (!f.number_taken(n) && !on_disk(f, c)) {
          // Names are only taken while the lock is held: every lower number stays taken.
          f.next = n + 1;
          chosen = std::move(c);
          break;
        }
      }
    }
    // The same folder may be written in more than one way.
    for (Family *other : by_name_[family_key(parts.stem, parts.ext)])
      if (other == &f || same_path(other->folder, folder))
        other->add(chosen);
    if (auto base = unnumbered(split_name(chosen).stem); base && *base != parts.stem)
      for (Family *other : by_name_[family_key(*base, parts.ext)])
        if (same_path(other->folder, folder))
          other->add(chosen);
    return chosen;
  }

private:
  // The family's names the table or this index holds.
  struct Family : TakenNumbers {
    fs::path folder;
    NameParts parts;
    uint64_t next = 1;
    const std::unordered_set<std::string> *listing = nullptr; // the folder's names, when read at once

    void add(std::string_view name) { TakenNumbers::add(name, parts.stem.size(), parts.ext.size()); }
  };

  static bool on_disk(const Family &f, const std::string &name) {
    return f.listing ? f.listing->count(name) > 0 : path_exists(f.folder / name);
  }

  void note(const DownloadRecord &r, std::string &key, std::string_view stem, std::string_view ext) {
    key.assign(stem);
    key.push_back('\0');
    key.append(ext);
    auto it = by_name_.find(key);
    if (it == by_name_.end())
      return;
    for (Family *f : it->second)
      if (same_path(r.save_dir, f->folder))
        f->add(r.file_name);
  }

  std::unordered_map<std::string, Family> families_;
  std::unordered_map<std::string, std::unordered_set<std::string>> listings_;
  std::unordered_map<std::string, std::vector<Family *>> by_name_;
};

// A folder written as the name rules compare folders (same_path): whether it is absolute, and its normal
// components.
std::string folder_key(const fs::path &folder) {
  std::string key = folder.is_absolute() ? "/" : ".";
  for (const auto &c : folder.lexically_normal()) {
    const std::string part = c.string();
    if (part.empty() || part == "." || part == "/")
      continue;
    key.push_back('\0');
    key += part;
  }
  return key;
}

// Every name the table holds (and the removed downloads whose files are still to be deleted), by folder and
// family ("name" and "stem (n)ext"), for the adds of one download at a time: built in one pass, then kept
// while nothing but its own adds changed the table, so that an add costs the same however many names are
// taken. It chooses the names a fresh NameIndex would (state lock held).
class TakenNames {
public:
  // What the table must still be for the index to hold.
  struct Stamp {
    uint64_t revision = 0;
    size_t table = 0, cleanups = 0;
    bool operator==(const Stamp &) const = default;
  };
  static Stamp stamp_of(const EngineState &state) {
    return {last_download_revision(), state.table.size(), state.pending_cleanups.size()};
  }

  explicit TakenNames(const EngineState &state) {
    for (const auto &[id, e] : state.table)
      hold(e.record.save_dir, e.record.file_name);
    for (const auto &[cleanup, records] : state.pending_cleanups)
      for (const auto &r : records)
        hold(r.save_dir, r.file_name);
  }

  // The free name for `name` in `folder`, taken from then on.
  std::string take(const fs::path &folder, const std::string &name) {
    const NameParts parts = split_name(name);
    const std::string where = folder_key(folder);
    Family &f = family(where, parts.stem, parts.ext);
    std::string chosen;
    if (!f.plain_taken && !path_exists(folder / name)) {
      chosen = name;
    } else {
      // Lower numbers free among the downloads but found on disk before are looked at again first, as a
      // search from 1 would.
      for (auto it = f.on_disk.begin(); it != f.on_disk.end() && chosen.empty();) {
        const uint64_t n = *it;
        std::string c = fmt::format("{} ({}){}", parts.stem, n, parts.ext);
        if (f.number_taken(n) || !path_exists(folder / c)) {
          it = f.on_disk.erase(it);
          if (!f.number_taken(n))
            chosen = std::move(c);
        } else {
          ++it;
        }
      }
      for (uint64_t n = f.next; chosen.empty(); ++n) {
        if (f.number_taken(n))
          continue;
        std::string c = fmt::format("{} ({}){}", parts.stem, n, parts.ext);
        f.next = n + 1;
        if (!path_exists(folder / c))
          chosen = std::move(c);
        else
          f.on_disk.insert(n);
      }
    }
    hold_in(where, chosen);
    return chosen;
  }

  Stamp stamp;

private:
  struct Family : TakenNumbers {
    size_t stem_size = 0, ext_size = 0;
    uint64_t next = 1;          // every lower number is taken, or lies in on_disk
    std::set<uint64_t> on_disk; // free among the downloads, taken on disk when last looked at

    void add(std::string_view name) { TakenNumbers::add(name, stem_size, ext_size); }
  };

  Family &family(const std::string &where, std::string_view stem, std::string_view ext) {
    std::string key = where;
    key.push_back('\0');
    key += stem;
    key.push_back('\0');
    key += ext;
    auto [it, fresh] = families_.try_emplace(std::move(key));
    if (fresh) {
      it->second.stem_size = stem.size();
      it->second.ext_size = ext.size();
    }
    return it->second;
  }

  void hold(const fs::path &folder, const std::string &name) { hold_in(folder_key(folder), name); }
  // The name counts in its own family and, numbered, in the family of its stem without the number.
  void hold_in(const std::string &where, std::string_view n) {
    std::string_view stem = n, ext;
    if (auto dot = n.rfind('.'); dot != std::string_view::npos && dot != 0) {
      stem = n.substr(0, dot);
      ext = n.substr(dot);
    }
    family(where, stem, ext).add(n);
    if (auto base = unnumbered_view(stem))
      family(where, *base, ext).add(n);
  }

  std::unordered_map<std::string, Family> families_;
};

// What an add decides before it takes the state lock.
struct PreparedAdd {
  NewDownloadRequest req;
  DefaultTarget target;
  DownloadKind kind = DownloadKind::Http;
  bool auto_name = false;
};

PreparedAdd prepare_add(const Settings &s, NewDownloadRequest req) {
  PreparedAdd p;
  p.target = default_target_for_url(s, req);
  if (!blank_text(req.audio_url))
    p.kind = DownloadKind::Dash;
  else if (req.probe)
    p.kind = req.probe->is_playlist ? DownloadKind::Hls : DownloadKind::Http;
  else
    p.kind = download_kind_for_address(req.url);
  p.auto_name = blank_text(req.file_name) && !req.probe && !req.provisional;
  p.req = std::move(req);
  return p;
}

std::optional<fs::path> prepare_temp_folder(const Settings &s) {
  if (!s.temp_dir || s.temp_dir->empty())
    return std::nullopt;
  std::error_code ec;
  fs::create_directories(*s.temp_dir, ec);
  if (ec)
    return std::nullopt;
  return *s.temp_dir;
}

// The record of a new download with its free name, inserted into the table (state lock held).
uint64_t insert_new_download(Engine &engine, const Settings &s, PreparedAdd &p, const std::string &name,
                             const std::optional<fs::path> &temp, DateTime now) {
  auto &st = engine.state;
  NewDownloadRequest &req = p.req;
  const fs::path &folder = p.target.save_folder;
  const DownloadKind kind = p.kind;
  uint64_t id = st.next_id++;
  DownloadRecord r;
  r.id = id;
  r.url = req.url;
  r.file_name = name;
  r.save_dir = folder;
  if (kind == DownloadKind::Torrent)
    r.torrent_folder = free_name_in_folder(folder, name);
  r.kind = kind;
  if (kind != DownloadKind::Dash && req.probe)
    r.total_size = req.probe->total_size;
  r.resumable = kind == DownloadKind::Torrent || (req.probe && req.probe->resumable);
  if (req.probe) {
    r.final_url = req.probe->final_url;
    r.server_time = req.probe->last_modified;
    r.etag = req.probe->etag;
  }
  if (!blank_text(req.audio_url))
    r.audio_url = req.audio_url;
  r.source_page = req.source_page;
  r.source_key = req.source_key;
  r.pick_quality = req.pick_quality;
  r.queue = req.queue;
  r.auto_name = p.auto_name;
  if (!blank_text(req.description))
    r.description = req.description;
  if (!blank_text(req.checksum))
    r.checksum = req.checksum;
  r.status = req.start ? DownloadStatus::Queued : DownloadStatus::Paused;
  r.headers = std::move(req.headers);
  r.connections = connection_count_for(req.connections, s.connections, kind);
  r.category = p.target.category;
  r.added_at = now;
  r.temp_dir = temp;
  if (req.provisional && !temp)
    r.temp_dir = folder;
  r.queue_pos = id;
  if (req.provisional)
    r.work_stem = fmt::format(".oxel-{}", id);
  if (req.provisional)
    note_provisional_download(st, r);
  DownloadEntry &e = st.table.emplace(id, make_entry(std::move(r))).first->second;
  e.provisional = req.provisional;
  st.dirty = true;
  return id;
}

} // namespace

uint64_t add_downloads(const EngineHandle &engine, NewDownloadRequest req) {
  Settings s = engine_settings(*engine);
  PreparedAdd p = prepare_add(s, std::move(req));
  std::error_code ec;
  fs::create_directories(p.target.save_folder, ec);
  std::optional<fs::path> temp = prepare_temp_folder(s);
  uint64_t id;
  const bool start = p.req.start;
  {
    StateLock lock(engine->state_mutex);
    // A name free on disk and among the downloads of the table, from the names of the last add when nothing
    // else changed the table since.
    auto &taken = engine->state.add_names;
    auto *names = static_cast<TakenNames *>(taken.get());
    if (!names || names->stamp != TakenNames::stamp_of(engine->state)) {
      auto made = std::make_shared<TakenNames>(engine->state);
      names = made.get();
      taken = std::move(made);
    }
    const std::string name = names->take(p.target.save_folder, p.target.file_name);
    id = insert_new_download(*engine, s, p, name, temp, engine->utc_now());
    names->stamp = TakenNames::stamp_of(engine->state);
    // On the list on disk at the next tick, not only after the save interval.
    engine->state.save_soon = true;
  }
  // A paused download changes nothing of what may start.
  if (start)
    dispatch_queued(engine);
  return id;
}

uint64_t insert_replacement(Engine &engine, const Settings &s, NewDownloadRequest req,
                            const DownloadRecord &old) {
  PreparedAdd p = prepare_add(s, std::move(req));
  std::error_code ec;
  fs::create_directories(p.target.save_folder, ec);
  const std::optional<fs::path> temp = prepare_temp_folder(s);
  // The old download's own name passes to the new one; any other name is taken free as for an add.
  std::string name = p.target.file_name;
  if (!same_path(p.target.save_folder, old.save_dir) || name != old.file_name) {
    TakenNames names(engine.state);
    name = names.take(p.target.save_folder, name);
  }
  const uint64_t id = insert_new_download(engine, s, p, name, temp, engine.utc_now());
  auto &e = engine.state.table.at(id);
  // Work files of its own, never those the old one's clean-up deletes; it waits for the clean-up to end.
  e.record.work_stem = fmt::format(".oxel-{}", id);
  e.file_work = true;
  engine.state.save_soon = true;
  return id;
}

std::vector<std::optional<uint64_t>> add_download_list(const EngineHandle &engine,
                                                       std::vector<NewDownloadRequest> requests,
                                                       bool skip_known_addresses,
                                                       const std::function<void(size_t, size_t)> &progress) {
  const Settings s = engine_settings(*engine);
  const size_t total = requests.size();
  std::vector<std::optional<uint64_t>> ids(total);
  std::vector<PreparedAdd> prepared;
  prepared.reserve(total);
  std::unordered_set<std::string> folders_made;
  for (auto &r : requests) {
    prepared.push_back(prepare_add(s, std::move(r)));
    if (folders_made.insert(prepared.back().target.save_folder.native()).second) {
      std::error_code ec;
      fs::create_directories(prepared.back().target.save_folder, ec);
    }
  }
  std::optional<fs::path> temp = prepare_temp_folder(s);
  // The lock is taken for one slice at a time, so that the views and the other operations go on meanwhile.
  constexpr size_t slice = 16384;
  std::unordered_set<std::string> known;
  size_t seen_size = std::numeric_limits<size_t>::max();
  uint64_t seen_next = 0;
  for (size_t from = 0; from < total; from += slice) {
    const size_t to = std::min(total, from + slice);
    {
      StateLock lock(engine->state_mutex);
      // The known addresses are gathered anew only when the table changed between two slices.
      if (skip_known_addresses &&
          (engine->state.table.size() != seen_size || engine->state.next_id != seen_next)) {
        known.clear();
        known.reserve(engine->state.table.size() + (total - from));
        for (const auto &[id, e] : engine->state.table) {
          if (e.provisional)
            continue;
          known.insert(e.record.url);
          if (e.record.source_page)
            known.insert(*e.record.source_page);
        }
      }
      std::vector<std::pair<fs::path, std::string>> wanted;
      for (size_t i = from; i < to; ++i)
        wanted.emplace_back(prepared[i].target.save_folder, prepared[i].target.file_name);
      NameIndex names(engine->state, wanted);
      const DateTime now = engine->utc_now();
      for (size_t i = from; i < to; ++i) {
        PreparedAdd &p = prepared[i];
        // Checked before each add, so an address named twice is added once.
        if (skip_known_addresses && known.count(p.req.url))
          continue;
        const std::string name = names.take(p.target.save_folder, p.target.file_name);
        const uint64_t id = insert_new_download(*engine, s, p, name, temp, now);
        ids[i] = id;
        if (skip_known_addresses) {
          const DownloadRecord &r = engine->state.table.at(id).record;
          known.insert(r.url);
          if (r.source_page)
            known.insert(*r.source_page);
        }
      }
      seen_size = engine->state.table.size();
      seen_next = engine->state.next_id;
    }
    if (progress)
      progress(to, total);
  }
  if (std::any_of(ids.begin(), ids.end(), [](const auto &id) { return id.has_value(); })) {
    // One save for the whole list, at the next tick.
    StateLock lock(engine->state_mutex);
    engine->state.save_soon = true;
  }
  dispatch_queued(engine);
  return ids;
}

void when_listed_on_disk(const EngineHandle &engine, uint64_t id, std::function<void(Status)> then) {
  // Held weakly: a job still queued when the runtime ends must not keep the engine alive.
  asio::post(engine->runtime->pool(), [weak = std::weak_ptr<Engine>(engine), id, then = std::move(then)] {
    auto e = weak.lock();
    // The program is ending: its last save holds the download.
    if (!e)
      return then({});
    Status saved = save_download_list_holding(*e, id);
    if (!saved) {
      // Not on the list on disk: nothing of it stays that a kill would lose, or a later save would keep.
      std::fprintf(stderr, "could not save the download list: %s\n", message_chain(saved.error()).c_str());
      discard_download(e, id);
    }
    then(std::move(saved));
  });
}

std::optional<uint64_t> find_download_by_url(Engine &engine, std::string_view url,
                                             std::optional<uint64_t> except) {
  StateLock lock(engine.state_mutex);
  for (const auto &[id, e] : engine.state.table)
    if (id != except && !e.provisional &&
        (e.record.url == url || (e.record.source_page && *e.record.source_page == url)))
      return id;
  return std::nullopt;
}

std::vector<std::string> list_download_addresses(Engine &engine) {
  StateLock lock(engine.state_mutex);
  std::vector<std::string> out;
  for (const auto &[id, e] : engine.state.table)
    out.push_back(e.record.source_page ? *e.record.source_page : e.record.url);
  return out;
}

std::optional<ExistingFile> plan_new_download(Engine &engine, const NewDownloadRequest &req) {
  StateLock lock(engine.state_mutex);
  std::vector<const DownloadEntry *> done;
  for (auto it = engine.state.table.rbegin(); it != engine.state.table.rend(); ++it)
    if (it->second.record.status == DownloadStatus::Completed)
      done.push_back(&it->second);
  std::string url(trim_unicode_space(req.url));
  if (!url.empty()) {
    for (const DownloadEntry *e : done) {
      const auto &r = e->record;
      bool match = r.url == url || (r.source_page && *r.source_page == url);
      if (!match && !blank_text(req.source_page) && r.source_page && *req.source_page == *r.source_page &&
          req.source_key == r.source_key && !blank_text(req.file_name) &&
          duplicate_name_key(sanitize_file_name(*req.file_name)) == duplicate_name_key(r.file_name)) {
        bool sizes =
            !(req.probe && req.probe->total_size && r.total_size) || *req.probe->total_size == *r.total_size;
        match = sizes;
      }
      if (!match)
        continue;
      if (!path_exists(download_target_path(r)))
        continue;
      return ExistingFile{ExistingFile::Kind::Downloaded, r.id, download_target_path(r)};
    }
  }
  if (download_kind_for_address(req.url) == DownloadKind::Torrent)
    return std::nullopt;
  Settings s = engine_settings(engine);
  DefaultTarget target = default_target_for_url(s, req);
  std::string name = target.file_name;
  fs::path folder = target.save_folder;
  fs::path p = folder / name;
  struct stat sb {};
  if (::lstat(p.c_str(), &sb) != 0 || S_ISDIR(sb.st_mode) || S_ISLNK(sb.st_mode))
    return std::nullopt;
  if (!req.probe || !req.probe->total_size)
    return std::nullopt;
  if (::lstat(p.c_str(), &sb) != 0 || static_cast<uint64_t>(sb.st_size) != *req.probe->total_size)
    return std::nullopt;
  for (const DownloadEntry *e : done)
    if (same_path(download_target_path(e->record), p))
      return ExistingFile{ExistingFile::Kind::Downloaded, e->record.id, p};
  return ExistingFile{ExistingFile::Kind::OnDisk, 0, p};
}

} // namespace yorv::engine
