/*
 * Carries out the operations on the download list: queue control, settings changes, adding,
 * pausing, resuming, removing, renaming and final placement of files. Nearly everything works on
 * the table in the engine state, which is read and changed under state_mutex, and changes to it
 * set the dirty flag. Operations that may make work startable change the table first, let the lock
 * go, and then call dispatch_queued. Where both locks are needed, the state lock is taken before
 * settings_mutex, so code holding settings_mutex must not go on to take the state lock. Removal
 * takes entries out of the table at once and leaves their files to a delayed background task.
 */
#include "manager_ops.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "engine_state.h"
#include "filename.h"
#include "system.h"
#include "text_util.h"
#include "utf8_text.h"
#include "work_files.h"

namespace fs = std::filesystem;

namespace yorv::engine {

namespace {

// A missing value and one made only of white space count the same, so a field left with a few
// spaces is treated as not given.
bool blank(const std::optional<std::string> &s) {
  return !s || trim_unicode_space(*s).empty();
}

// Names from outside are cleaned by the file-name rules (never empty, "." or "..", never a separator).
std::string clean_name(std::string_view name) {
  return sanitize_file_name(name);
}

// An address that yields no name falls back to "download"; both results pass through the same name
// rules.
std::string name_from_url(std::string_view url) {
  if (auto n = name_from_address(url))
    return sanitize_file_name(*n);
  return sanitize_file_name("download");
}

// Declared early because rename_unfinished_download calls it before its definition further down.
// The caller must already hold the state lock, since the function reads the whole table and
// changes the entry.
Status relocate_locked(const std::map<uint64_t, DownloadEntry> &table, DownloadEntry &e,
                       const fs::path &folder, const std::string &clean);

// Delayed deletion of a removed download's files: first wait, then a few attempts.
asio::awaitable<void> delete_files_task(EngineHandle engine, std::vector<DownloadRecord> records,
                                        bool delete_file, bool discard) {
  // Nothing else holds this token, so the waits can't be cut short through it.
  CancelToken never;
  co_await sleep_for(engine->hooks.delete_first_wait, never);
  // The retry wait comes only between rounds, so five attempts mean at most four of them after the
  // first wait.
  int attempts = discard ? 8 : 5;
  for (int a = 0; a < attempts && !records.empty(); ++a) {
    if (a > 0)
      co_await sleep_for(engine->hooks.delete_retry_wait, never);
    // Only records with a failed deletion go into the next round, and the loop ends early once
    // none are left.
    std::vector<DownloadRecord> left;
    for (auto &r : records) {
      bool ok = delete_work_files(r);
      fs::path target = download_target_path(r);
      // Never the save folder itself (an empty or dotted name).
      bool target_safe =
          !same_path(target, r.save_dir) && target.filename() != "." && target.filename() != "..";
      // A finished torrent keeps its folder unless deletion was asked; an unfinished one always loses it.
      if (discard || (delete_file && r.status == DownloadStatus::Completed) ||
          (r.kind == DownloadKind::Torrent && r.status != DownloadStatus::Completed)) {
        // A target that is already gone counts as deleted. remove_path stands before the && so
        // that it runs even when the work files could not be deleted.
        if (target_safe && path_exists(target))
          ok = remove_path(target) && ok;
      }
      if (!ok)
        left.push_back(std::move(r));
    }
    records = std::move(left);
  }
}

void spawn_delete(const EngineHandle &engine, std::vector<DownloadRecord> records, bool delete_file,
                  bool discard) {
  // delete_files_task takes its arguments by value, so the coroutine owns its own copies and
  // doesn't depend on this lambda staying alive across the waits.
  engine->runtime->spawn([engine, records = std::move(records), delete_file,
                          discard] { return delete_files_task(engine, records, delete_file, discard); },
                         "file deletion");
}

} // namespace

// ---- queues ----

std::optional<std::pair<unsigned, unsigned>> parse_hhmm(std::string_view text) {
  // Splits at the first colon; each side is trimmed, may start with one plus sign and needs at
  // least one digit. " 7: 05 " gives (7, 5) and "+9:30" gives (9, 30), while "24:00", "12:60",
  // "12:" and "1:2:3" give nothing, the last because its right side "2:3" contains a colon.
  std::string t(trim_unicode_space(text));
  auto colon = t.find(':');
  if (colon == std::string::npos)
    return std::nullopt;
  auto num = [](std::string side) -> std::optional<uint32_t> {
    side = std::string(trim_unicode_space(side));
    size_t i = 0;
    if (i < side.size() && side[i] == '+')
      ++i;
    if (i == side.size())
      return std::nullopt;
    uint64_t v = 0;
    for (; i < side.size(); ++i) {
      if (side[i] < '0' || side[i] > '9')
        return std::nullopt;
      v = v * 10 + static_cast<uint64_t>(side[i] - '0');
      // Checked after each digit, so v is at most 4294967295 before the next multiplication and
      // can't overflow 64 bits, however long the input is.
      if (v > 0xFFFFFFFFULL)
        return std::nullopt;
    }
    return static_cast<uint32_t>(v);
  };
  auto h = num(t.substr(0, colon));
  auto m = num(t.substr(colon + 1));
  if (!h || !m || *h >= 24 || *m >= 60)
    return std::nullopt;
  return std::make_pair(*h, *m);
}

// Puts the queue's paused and failed downloads back in line. The queue is marked started, and the
// event sent, only if something in it is queued or running; a queue holding just finished
// downloads stays unstarted.
void start_queue(const EngineHandle &engine, uint64_t queue) {
  {
    StateLock lock(engine->state_mutex);
    auto &st = engine->state;
    bool work = false;
    for (auto &[id, e] : st.table) {
      if (e.record.queue != queue)
        continue;
      if (e.record.status == DownloadStatus::Paused || e.record.status == DownloadStatus::Failed) {
        e.record.status = DownloadStatus::Queued;
        e.record.error.reset();
        e.record.retry_count = 0;
      }
      if (e.record.status == DownloadStatus::Queued || e.running())
        work = true;
    }
    if (work) {
      st.started_queues.insert(queue);
      st.events.push_back({EngineEventKind::QueueStarted, queue});
    }
    st.dirty = true;
  }
  dispatch_queued(engine);
}

// Finished and failed downloads keep their status. Queued and active ones become Paused at once,
// while a task that is under way learns of the stop through its token.
void stop_queue(const EngineHandle &engine, uint64_t queue) {
  StateLock lock(engine->state_mutex);
  auto &st = engine->state;
  st.started_queues.erase(queue);
  for (auto &[id, e] : st.table) {
    if (e.record.queue != queue)
      continue;
    if (e.record.status == DownloadStatus::Queued || status_active(e.record.status))
      e.record.status = DownloadStatus::Paused;
    if (e.token)
      e.token->cancel();
  }
  st.dirty = true;
}

// A running entry counts as work whatever its status says.
bool queue_has_work(Engine &engine, uint64_t queue) {
  StateLock lock(engine.state_mutex);
  for (const auto &[id, e] : engine.state.table)
    if (e.record.queue == queue && (e.running() || e.record.status == DownloadStatus::Queued))
      return true;
  return false;
}

std::vector<DownloadView> list_queue_views(Engine &engine, uint64_t queue) {
  StateLock lock(engine.state_mutex);
  std::vector<DownloadView> out;
  for (const auto &[id, e] : engine.state.table)
    if (e.record.queue == queue)
      out.push_back(download_view(e));
  // Equal positions are settled by the lower id, the same order move_in_queue gets from sorting
  // its (position, id) pairs. What the list shows and what a move acts on must agree.
  std::stable_sort(out.begin(), out.end(), [](const DownloadView &a, const DownloadView &b) {
    return a.queue_pos != b.queue_pos ? a.queue_pos < b.queue_pos : a.id < b.id;
  });
  return out;
}

// Swaps the download with the one step places away and then renumbers the whole queue from 1. With
// ids 4, 9 and 12 at positions 4, 9 and 12, moving 9 by -1 gives the order 9, 4, 12 at positions
// 1, 2, 3. A step of 2 swaps the two ends of the distance and leaves the entry between them in
// place.
void move_in_queue(Engine &engine, uint64_t id, int step) {
  StateLock lock(engine.state_mutex);
  auto &t = engine.state.table;
  auto it = t.find(id);
  if (it == t.end() || !it->second.record.queue)
    return;
  uint64_t q = *it->second.record.queue;
  std::vector<std::pair<uint64_t, uint64_t>> order;
  for (const auto &[i, e] : t)
    if (e.record.queue == q)
      order.emplace_back(e.record.queue_pos, i);
  std::sort(order.begin(), order.end());
  auto pos =
      std::find_if(order.begin(), order.end(), [&](auto &p) { return p.second == id; }) - order.begin();
  // Signed, so that a step before the first place comes out negative and is caught; a move past
  // either end changes nothing.
  int64_t target = pos + step;
  if (target < 0 || target >= static_cast<int64_t>(order.size()))
    return;
  std::swap(order[pos], order[target]);
  // Renumbering everything also parts entries that shared a position, where swapping just two
  // equal positions would have had no effect.
  for (size_t i = 0; i < order.size(); ++i)
    t[order[i].second].record.queue_pos = i + 1;
  engine.state.dirty = true;
}

void set_download_queue(const EngineHandle &engine, uint64_t id, std::optional<uint64_t> queue) {
  {
    StateLock lock(engine->state_mutex);
    auto &t = engine->state.table;
    uint64_t highest = 0;
    // Without this test an empty queue value would equal that of every download outside a queue,
    // and their positions would be counted.
    if (queue)
      for (const auto &[i, e] : t)
        if (e.record.queue == queue)
          highest = std::max(highest, e.record.queue_pos);
    auto it = t.find(id);
    if (it != t.end() && it->second.record.queue != queue) {
      it->second.record.queue = queue;
      // Places the download behind everything in the new queue and above its own id. Id 7 joining
      // a queue whose highest position is 3 gets 8; with a highest of 12 it gets 13. A download
      // already in that queue keeps its position.
      it->second.record.queue_pos = std::max(id, highest) + 1;
    }
    engine->state.dirty = true;
  }
  dispatch_queued(engine);
}

Result<uint64_t> add_queue(const EngineHandle &engine, const std::string &name, uint32_t parallel,
                           std::optional<fs::path> folder) {
  Settings s = engine_settings(*engine);
  // Id 1 belongs to the main queue, so numbering starts at 2 when the settings list none.
  // Otherwise it is the highest id plus one: 1, 2 and 5 give 6, and the gap is not filled.
  uint64_t id = 2;
  if (!s.queues.empty()) {
    uint64_t mx = 0;
    for (const auto &q : s.queues)
      mx = std::max(mx, q.id);
    id = mx + 1;
  }
  s.queues.push_back(queue_def_new(id, std::string(trim_unicode_space(name)), parallel, std::move(folder)));
  auto r = engine_set_settings(engine, std::move(s));
  if (!r)
    return tl::unexpected(r.error());
  return id;
}

// An id that matches no queue changes nothing in the list, but the settings are still saved and
// applied again.
Status update_queue(const EngineHandle &engine, const QueueDef &def) {
  Settings s = engine_settings(*engine);
  for (auto &q : s.queues)
    if (q.id == def.id) {
      q = def;
      break;
    }
  return engine_set_settings(engine, std::move(s));
}

// Queue 1 takes over the downloads of a deleted queue, which is why it can't be deleted itself.
// They are moved before the definition is dropped, so that they don't point at a queue the
// settings no longer have, and they keep their old positions.
Status delete_queue(const EngineHandle &engine, uint64_t queue) {
  if (queue == 1)
    return fail("the main queue can't be deleted");
  {
    StateLock lock(engine->state_mutex);
    for (auto &[id, e] : engine->state.table)
      if (e.record.queue == queue)
        e.record.queue = 1;
    engine->state.dirty = true;
  }
  Settings s = engine_settings(*engine);
  std::erase_if(s.queues, [&](const QueueDef &q) { return q.id == queue; });
  return engine_set_settings(engine, std::move(s));
}

// ---- settings ----

Status engine_set_settings(const EngineHandle &engine, Settings settings) {
  {
    // Held for the whole build, save and install sequence, so two changes can't interleave and
    // engine->proxy stays in step with the installed client. settings_mutex is taken only at the
    // end, which keeps readers from waiting on the disk.
    std::lock_guard write(engine->settings_write_mutex);
    // A new client only when the proxy part changed; it is installed after the save succeeded.
    ProxyConfig proxy = proxy_config_from_settings(settings);
    SharedHttpClient client;
    if (!(proxy == engine->proxy)) {
      auto built = build_http_client(proxy);
      if (!built)
        return tl::unexpected(built.error());
      client = *built;
    }
    // A hook, when set, takes the place of the normal save.
    std::function<Status(const Settings &, const fs::path &)> save = engine->hooks.save_settings;
    if (!save)
      save = [](const Settings &s, const fs::path &p) { return save_settings(s, p); };
    auto r = save(settings, engine->settings_path());
    // Up to here nothing in the running engine has changed, so a failed save leaves the limiter,
    // the client and the current settings as they were.
    if (!r)
      return r;
    ensure_download_folders(settings);
    // A rate of 0 means no limit. The setting is in units of 1024 bytes, so 500 becomes 512000.
    engine->network->global_limiter->set_rate(settings.speed_limit_on ? settings.speed_limit_kb * 1024 : 0);
    // The client is set only if the proxy part differed; otherwise the installed one stays in use.
    if (client) {
      set_shared_http_client(engine->network->client_slot, client);
      engine->proxy = proxy;
    }
    std::unique_lock lock(engine->settings_mutex);
    engine->settings = std::move(settings);
  }
  dispatch_queued(engine);
  return {};
}

void recategorize_downloads(Engine &engine) {
  Settings s = engine_settings(engine);
  auto names = category_names(s);
  StateLock lock(engine.state_mutex);
  for (auto &[id, e] : engine.state.table) {
    std::string cat = category_for_download(s, e.record.file_name, e.record.url);
    bool known = std::find(names.begin(), names.end(), e.record.category) != names.end();
    // "General" is the catch-all result and doesn't displace a category that still exists. If the
    // stored category has since left the settings, it is replaced by whatever the rules give,
    // "General" included.
    if (known && cat == "General")
      continue;
    e.record.category = cat;
  }
  engine.state.dirty = true;
}

// ---- adding ----

DefaultTarget default_target_for_url(const Settings &s, const NewDownloadRequest &req) {
  // Both add_downloads and plan_new_download get their target here, so the check for an existing
  // file looks at the same place the download would be written to. The name comes from the
  // request, then the probe, then the address; the folder comes from the request, then the queue,
  // then the category.
  DefaultTarget t;
  if (!blank(req.file_name))
    t.file_name = sanitize_file_name(*req.file_name);
  else if (!req.probe)
    t.file_name = name_from_url(req.url);
  else
    t.file_name = req.probe->file_name;
  // Needs the final file name, so the name has to be settled first.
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

// Tests run from the most specific to the most general, and an address that fits none of them is
// plain Http.
DownloadKind download_kind_for_address(std::string_view url) {
  std::string l = ascii_lower(url);
  if (l.rfind("magnet:", 0) == 0)
    return DownloadKind::Torrent;
  // Drops the query so that the ending can be tested: "a.torrent?x=1" becomes "a.torrent". Without
  // a question mark, find returns npos and the whole text is kept.
  std::string before_q = l.substr(0, l.find('?'));
  if (before_q.ends_with(".torrent"))
    return DownloadKind::Torrent;
  // A second look treats the text as a local path, which may have been pasted with quotes around
  // it. Here a question mark is not cut off, since it can be part of a file name.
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

// The general setting is capped at 32 before the kind is looked at, so a torrent gets more than 32
// only on explicit request. A request for 100 gives 100 for a torrent and 32 otherwise; a setting
// of 100 gives 32 for both; 0 becomes 1.
uint32_t connection_count_for(std::optional<uint32_t> requested, uint32_t setting, DownloadKind kind) {
  uint32_t n = requested ? *requested : std::min<uint32_t>(setting, 32);
  if (n == 0)
    return 1;
  return std::min<uint32_t>(n, kind == DownloadKind::Torrent ? 250 : 32);
}

uint64_t add_downloads(const EngineHandle &engine, NewDownloadRequest req) {
  Settings s = engine_settings(*engine);
  DefaultTarget target = default_target_for_url(s, req);
  std::string wanted = target.file_name;
  std::string category = target.category;
  fs::path folder = target.save_folder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  DownloadKind kind;
  // A separate audio address decides first, then the probe. The address itself is examined only
  // when there was no probe, so a probed download without audio is either Hls or Http.
  if (!blank(req.audio_url))
    kind = DownloadKind::Dash;
  else if (req.probe)
    kind = req.probe->is_playlist ? DownloadKind::Hls : DownloadKind::Http;
  else
    kind = download_kind_for_address(req.url);
  // True only when the name was merely guessed from the address. rename_unfinished_download clears
  // the flag once a name has been chosen.
  bool auto_name = blank(req.file_name) && !req.probe && !req.provisional;
  std::optional<fs::path> temp;
  if (s.temp_dir && !s.temp_dir->empty()) {
    fs::create_directories(*s.temp_dir, ec);
    // A temp folder that can't be created is left out of the record, and the download is added
    // without one.
    if (!ec)
      temp = *s.temp_dir;
  }
  uint64_t id;
  {
    // The search for a name and the insertion happen under one lock, so two adds at the same time
    // can't settle on the same name.
    StateLock lock(engine->state_mutex);
    auto &st = engine->state;
    // A name free on disk and among the downloads of the table.
    std::string name = wanted;
    auto taken = [&](const std::string &n) {
      if (path_exists(folder / n))
        return true;
      // The disk alone is not enough: a download that is still waiting or unfinished may have
      // claimed the name without a file of that name existing yet.
      for (const auto &[i, e] : st.table)
        if (e.record.file_name == n && same_path(e.record.save_dir, folder))
          return true;
      return false;
    };
    if (taken(name)) {
      std::string stem = name, ext;
      // The number goes before the last extension, so "a.tar.gz" becomes "a.tar (1).gz". A dot in
      // first place doesn't start an extension: ".profile" becomes ".profile (1)".
      if (auto dot = name.rfind('.'); dot != std::string::npos && dot != 0) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
      }
      for (uint64_t n = 1;; ++n) {
        name = fmt::format("{} ({}){}", stem, n, ext);
        if (!taken(name))
          break;
      }
    }
    id = st.next_id++;
    DownloadRecord r;
    r.id = id;
    r.url = req.url;
    r.file_name = name;
    r.save_dir = folder;
    // The torrent's folder name is kept apart from file_name, because later moves can change one
    // without the other.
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
    if (!blank(req.audio_url))
      r.audio_url = req.audio_url;
    r.source_page = req.source_page;
    r.source_key = req.source_key;
    r.pick_quality = req.pick_quality;
    r.queue = req.queue;
    r.auto_name = auto_name;
    if (!blank(req.description))
      r.description = req.description;
    if (!blank(req.checksum))
      r.checksum = req.checksum;
    // A queued entry is picked up through dispatch_queued below; a paused one waits until it is
    // resumed.
    r.status = req.start ? DownloadStatus::Queued : DownloadStatus::Paused;
    r.headers = std::move(req.headers);
    r.connections = connection_count_for(req.connections, s.connections, kind);
    r.category = category;
    r.added_at = engine->utc_now();
    r.temp_dir = temp;
    // A provisional download always gets a folder for its work files, the save folder if no temp
    // folder is available.
    if (req.provisional && !temp)
      r.temp_dir = folder;
    // Ids only grow, so by default later additions line up behind earlier ones.
    r.queue_pos = id;
    // The stem is built from the id, for example ".oxel-12", so it is unique in the table and
    // stays the same when the file name changes.
    if (req.provisional)
      r.work_stem = fmt::format(".oxel-{}", id);
    st.table.emplace(id, make_entry(std::move(r)));
    st.dirty = true;
  }
  dispatch_queued(engine);
  return id;
}

// Compares the text exactly, against both the address and the source page. The table is ordered by
// id, so the oldest match is returned.
std::optional<uint64_t> find_download_by_url(Engine &engine, std::string_view url) {
  StateLock lock(engine.state_mutex);
  for (const auto &[id, e] : engine.state.table)
    if (e.record.url == url || (e.record.source_page && *e.record.source_page == url))
      return id;
  return std::nullopt;
}

// The source page stands in for the address where there is one.
std::vector<std::string> list_download_addresses(Engine &engine) {
  StateLock lock(engine.state_mutex);
  std::vector<std::string> out;
  for (const auto &[id, e] : engine.state.table)
    out.push_back(e.record.source_page ? *e.record.source_page : e.record.url);
  return out;
}

// ---- state ----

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
      // Other states are left alone, so resuming a running, queued or finished download doesn't
      // disturb it.
      if (r.status == DownloadStatus::Paused || r.status == DownloadStatus::Failed) {
        r.status = DownloadStatus::Queued;
        r.error.reset();
        r.retry_count = 0;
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
      }
    }
    engine->state.dirty = true;
  }
  dispatch_queued(engine);
}

void restart_download(const EngineHandle &engine, uint64_t id) {
  {
    StateLock lock(engine->state_mutex);
    auto it = engine->state.table.find(id);
    // A running download is refused, because its task would still be using the work files deleted
    // below.
    if (it == engine->state.table.end() || it->second.running())
      return;
    auto &e = it->second;
    delete_work_files(e.record);
    // The live segment stores and counters exist beside the record's own copies. Both sets must be
    // cleared, or the new run would start with the old progress.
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
    engine->state.dirty = true;
  }
  dispatch_queued(engine);
}

void refresh_download_address(Engine &engine, uint64_t id, const std::string &url,
                              std::optional<RequestHeaders> headers) {
  StateLock lock(engine.state_mutex);
  auto it = engine.state.table.find(id);
  if (it != engine.state.table.end()) {
    auto &e = it->second;
    // A task under way was started with the old address, so it is told to stop. The stored final
    // address goes too, since it was found from the old one.
    if (e.token)
      e.token->cancel();
    e.record.url = url;
    e.record.final_url.reset();
    if (headers) {
      auto old_auth = e.record.headers.auth;
      e.record.headers = *headers;
      // A login that was stored earlier survives when the new headers bring none.
      if (!headers->auth)
        e.record.headers.auth = old_auth;
    }
    // Failed becomes Paused rather than Queued, so the new address is tried only when the download
    // is resumed.
    if (e.record.status == DownloadStatus::Failed) {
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
  // A blank address means no change, unlike the fields below. This check comes first, so a refused
  // edit leaves the whole record untouched.
  if (edit.url && !trim_unicode_space(*edit.url).empty() && *edit.url != r.url) {
    if (r.status == DownloadStatus::Completed)
      return fail("the address of a finished download can't be changed");
    r.url = trim_unicode_space(*edit.url);
    r.final_url.reset();
  }
  // The edit carries the full set of these values: a blank referer, description or login name
  // clears what was stored.
  if (!blank(edit.referer))
    r.headers.referer = edit.referer;
  else
    r.headers.referer.reset();
  if (!blank(edit.description))
    r.description = edit.description;
  else
    r.description.reset();
  if (edit.login && !trim_unicode_space(edit.login->first).empty())
    r.headers.auth = edit.login;
  else
    r.headers.auth.reset();
  engine.state.dirty = true;
  return {};
}

void set_on_complete_action(Engine &engine, uint64_t id, AfterDoneAction action) {
  StateLock lock(engine.state_mutex);
  auto it = engine.state.table.find(id);
  if (it != engine.state.table.end())
    it->second.record.on_complete = action;
  engine.state.dirty = true;
}

void set_download_speed_limit(Engine &engine, uint64_t id, bool on, uint64_t kb) {
  StateLock lock(engine.state_mutex);
  auto it = engine.state.table.find(id);
  if (it != engine.state.table.end()) {
    auto &e = it->second;
    // Switching the limit on with 0 counts as off. The record keeps the value and the limiter
    // applies it, so both are changed together; 64 becomes a rate of 65536.
    if (on && kb > 0) {
      e.record.speed_limit_kb = kb;
      e.limiter->set_rate(kb * 1024);
    } else {
      e.record.speed_limit_kb.reset();
      e.limiter->set_rate(0);
    }
  }
  engine.state.dirty = true;
}

// ---- removal ----

namespace {

// Takes one download out of the table, stops its task and hands its files to spawn_delete.
void remove_one(const EngineHandle &engine, uint64_t id, bool delete_file, bool discard) {
  std::optional<DownloadEntry> gone;
  {
    StateLock lock(engine->state_mutex);
    engine->state.dirty = true;
    auto it = engine->state.table.find(id);
    if (it == engine->state.table.end())
      return;
    // Moved out rather than erased in place, so the token and record outlive the table entry and
    // can be used after the lock is released.
    gone = std::move(it->second);
    engine->state.table.erase(it);
  }
  if (gone->token)
    gone->token->cancel();
  // Also done for a finished download whose file is to be kept; delete_files_task then removes
  // only its work files.
  spawn_delete(engine, {gone->record}, delete_file, discard);
}

} // namespace

void remove_download(const EngineHandle &engine, uint64_t id, bool delete_file) {
  remove_one(engine, id, delete_file, false);
}

// Takes all entries out under one lock and hands their files to a single deletion task, so the
// whole batch shares one first wait. An id given twice is simply not found the second time.
void remove_downloads(const EngineHandle &engine, const std::vector<uint64_t> &ids, bool delete_files) {
  std::vector<DownloadEntry> gone;
  {
    StateLock lock(engine->state_mutex);
    engine->state.dirty = true;
    for (uint64_t id : ids) {
      auto it = engine->state.table.find(id);
      if (it == engine->state.table.end())
        continue;
      gone.push_back(std::move(it->second));
      engine->state.table.erase(it);
    }
  }
  std::vector<DownloadRecord> del;
  for (auto &e : gone) {
    if (e.token)
      e.token->cancel();
    // A finished download whose file is to be kept needs no deletion task here.
    if (delete_files || e.record.status != DownloadStatus::Completed)
      del.push_back(e.record);
  }
  if (!del.empty())
    spawn_delete(engine, std::move(del), delete_files, false);
}

// Deletes the target file whatever the status, and with more attempts than an ordinary removal.
void discard_download(const EngineHandle &engine, uint64_t id) {
  remove_one(engine, id, true, true);
}

void clear_completed_downloads(Engine &engine) {
  StateLock lock(engine.state_mutex);
  // Only the list entries go; the finished files stay on disk.
  std::erase_if(engine.state.table,
                [](auto &kv) { return kv.second.record.status == DownloadStatus::Completed; });
  engine.state.dirty = true;
}

// ---- moves and finishing ----

Status rename_unfinished_download(Engine &engine, uint64_t id, const fs::path &folder,
                                  const std::string &name) {
  StateLock lock(engine.state_mutex);
  auto it = engine.state.table.find(id);
  if (it == engine.state.table.end())
    return fail("download not found");
  auto &e = it->second;
  if (e.running())
    return fail("stop the download first");
  if (e.record.status == DownloadStatus::Completed)
    return fail("use Move / Rename for finished files");
  auto r = relocate_locked(engine.state.table, e, folder, clean_name(name));
  if (!r)
    return r;
  // The name has now been chosen, so it no longer counts as guessed from the address.
  e.record.auto_name = false;
  engine.state.dirty = true;
  return {};
}

Status move_finished_download(Engine &engine, uint64_t id, const fs::path &destination) {
  StateLock lock(engine.state_mutex);
  auto it = engine.state.table.find(id);
  if (it == engine.state.table.end())
    return fail("download not found");
  auto &r = it->second.record;
  if (r.status != DownloadStatus::Completed)
    return fail("only finished downloads can be moved");
  fs::path target = download_target_path(r);
  // Moving a download onto its own path is let through, as the existing file there is its own.
  if (!same_path(destination, target) && path_exists(destination))
    return fail("the destination already exists");
  std::error_code ec;
  fs::create_directories(destination.parent_path(), ec);
  if (ec)
    return fail(ec.message(), ErrorKind::Io, ec.value());
  auto mv = move_path(target, destination);
  if (!mv)
    return mv;
  // The record changes only after the move has succeeded, so until then it still names the place
  // where the file really is.
  r.save_dir = destination.parent_path();
  std::string last = destination.filename().string();
  // A torrent's place on disk is named by torrent_folder, so its file_name is left as it was.
  if (r.kind == DownloadKind::Torrent) {
    if (last.empty())
      r.torrent_folder.reset();
    else
      r.torrent_folder = clean_name(last);
  } else if (!last.empty()) {
    r.file_name = last;
  }
  {
    // Taken inside the state lock, in the same order as in apply_new_download_choices.
    std::shared_lock slock(engine.settings_mutex);
    r.category = category_for_download(engine.settings, r.file_name, r.url);
  }
  engine.state.dirty = true;
  return {};
}

// The record passed in is a snapshot. Folder, name and part file are read again from the table
// because apply_new_download_choices can relocate a running download; the snapshot's values serve
// only if the entry has been removed.
Status finish_download(Engine &engine, uint64_t id, const DownloadRecord &record) {
  fs::path folder = record.save_dir;
  std::string name = record.file_name;
  // A relocation during the transfer moved the work files along with the table's names.
  fs::path part = part_file_path(record);
  {
    StateLock lock(engine.state_mutex);
    auto it = engine.state.table.find(id);
    if (it != engine.state.table.end()) {
      folder = it->second.record.save_dir;
      name = it->second.record.file_name;
      part = part_file_path(it->second.record);
    }
  }
  // Torrents have no part file to rename here; place_finished_torrent gives them their final name.
  if (record.kind == DownloadKind::Torrent)
    return {};
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::path target;
  // Never overwrite: take a free name and retry when another file appears between test and rename.
  for (int attempt = 0;; ++attempt) {
    std::string free = path_exists(folder / name) ? free_name_in_folder(folder, name) : name;
    target = folder / free;
    // The table takes the numbered name before the move. The lock is held just for this update, so
    // other operations don't wait while a large file is being moved.
    if (free != name) {
      StateLock lock(engine.state_mutex);
      auto it = engine.state.table.find(id);
      if (it != engine.state.table.end())
        it->second.record.file_name = free;
      engine.state.dirty = true;
    }
    auto mv = move_path(part, target);
    if (mv)
      break;
    // Only a name clash is worth another try. Attempts 0 to 99 may repeat, so at most 101 moves
    // are made; other errors end the loop at once.
    if (mv.error().code == EEXIST && attempt < 100)
      continue;
    return mv;
  }
  Settings s = engine_settings(engine);
  if (record.checksum && !trim_unicode_space(*record.checksum).empty()) {
    // The digests are compared as plain text, so the expected value is trimmed and put in lower
    // case first.
    const std::string expected = ascii_lower(trim_unicode_space(*record.checksum));
    // Opened and closed again just to report the system's reason if the file can't be opened;
    // sha256_file does its own reading.
    int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return fail(
          fmt::format("could not open {} to verify its checksum: {}", target.string(), std::strerror(errno)));
    ::close(fd);
    auto digest = sha256_file(target);
    if (!digest)
      return fail(fmt::format("could not read {} to verify its checksum: {}", target.string(),
                              digest.error().message));
    if (*digest != expected) {
      // A mismatching file is set aside under a longer name: "a.iso" becomes
      // "a.iso.checksum-failed". A regular file left there by an earlier failure is replaced, but
      // symlink_status doesn't follow links, so a link or folder of that name stays. The rename
      // then fails, and the message leaves out the "kept as" part.
      fs::path marker = target;
      marker += ".checksum-failed";
      std::error_code rec;
      if (path_exists(marker) && fs::is_regular_file(fs::symlink_status(marker, rec)))
        fs::remove(marker, rec);
      bool kept = ::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, marker.c_str(), RENAME_NOREPLACE) == 0;
      return fail(fmt::format("Checksum verification failed: expected {}, actual {}{}", expected, *digest,
                              kept ? fmt::format(" (kept as {})", marker.string()) : std::string()));
    }
  }
  // Comes last, so only a file that passed its check gets the server's date. Failing to set it
  // doesn't fail the download.
  if (s.set_file_date && record.server_time) {
    (void)set_file_modified_time(
        target, std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                    std::chrono::system_clock::time_point(record.server_time->time_since_epoch())));
  }
  return {};
}

} // namespace yorv::engine

namespace yorv::engine {

std::optional<ExistingFile> plan_new_download(Engine &engine, const NewDownloadRequest &req) {
  // Held to the end, because the list below stores pointers into the table that a removal would
  // leave dangling.
  StateLock lock(engine.state_mutex);
  std::vector<const DownloadEntry *> done;
  // Walks the table backwards, so the finished download with the highest id is preferred.
  for (auto it = engine.state.table.rbegin(); it != engine.state.table.rend(); ++it)
    if (it->second.record.status == DownloadStatus::Completed)
      done.push_back(&it->second);
  std::string url(trim_unicode_space(req.url));
  if (!url.empty()) {
    for (const DownloadEntry *e : done) {
      const auto &r = e->record;
      bool match = r.url == url || (r.source_page && *r.source_page == url);
      // The address may differ between visits to one page, so the same source page, source key and
      // file name also count as a match.
      if (!match && !blank(req.source_page) && r.source_page && *req.source_page == *r.source_page &&
          req.source_key == r.source_key && !blank(req.file_name) &&
          duplicate_name_key(clean_name(*req.file_name)) == duplicate_name_key(r.file_name)) {
        // Sizes can only rule a match out if both are known; with either one missing they count as
        // equal.
        bool sizes =
            !(req.probe && req.probe->total_size && r.total_size) || *req.probe->total_size == *r.total_size;
        match = sizes;
      }
      if (!match)
        continue;
      // An entry whose file has since gone is passed over, and an older match may still be found.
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
  // lstat looks at the entry itself, so a link is seen as a link. Only something that is neither a
  // folder nor a link can count as the existing file.
  if (::lstat(p.c_str(), &sb) != 0 || S_ISDIR(sb.st_mode) || S_ISLNK(sb.st_mode))
    return std::nullopt;
  // A name alone proves nothing: without a probed size that equals the file's size, nothing is
  // reported. add_downloads would then pick a numbered name beside the file.
  if (!req.probe || !req.probe->total_size)
    return std::nullopt;
  if (::lstat(p.c_str(), &sb) != 0 || static_cast<uint64_t>(sb.st_size) != *req.probe->total_size)
    return std::nullopt;
  // A file that belongs to a finished entry is reported with that entry's id; otherwise it is
  // merely on disk and the id is 0.
  for (const DownloadEntry *e : done)
    if (same_path(download_target_path(e->record), p))
      return ExistingFile{ExistingFile::Kind::Downloaded, e->record.id, p};
  return ExistingFile{ExistingFile::Kind::OnDisk, 0, p};
}

namespace {

// Relocation of an unfinished download with the state lock held: new folder and name, work files along.
Status relocate_locked(const std::map<uint64_t, DownloadEntry> &table, DownloadEntry &e,
                       const fs::path &folder, const std::string &clean) {
  // This copy supplies the old paths for the move and the values to restore if it fails.
  DownloadRecord old = e.record;
  // Two unfinished downloads must never share their part file.
  DownloadRecord wanted = old;
  wanted.save_dir = folder;
  wanted.file_name = clean;
  // Compares the part file paths rather than the names, because those are what must not collide.
  // Finished downloads don't take part in the check.
  for (const auto &[other_id, other] : table)
    if (other_id != old.id && other.record.status != DownloadStatus::Completed &&
        same_path(part_file_path(other.record), part_file_path(wanted)))
      return fail("another download in the list already uses this name");
  std::optional<std::string> new_tf;
  if (old.kind == DownloadKind::Torrent) {
    new_tf = clean;
    // If the wanted place is already the torrent's own folder, the name is kept. Searching for a
    // free one would find that folder in the way and add a number.
    if (!same_path(folder / clean, download_target_path(old)))
      new_tf = free_name_in_folder(folder, clean);
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec)
    return fail(ec.message(), ErrorKind::Io, ec.value());
  if (old.kind == DownloadKind::Torrent) {
    fs::path from = download_target_path(old), to = folder / *new_tf;
    if (!same_path(from, to) && path_exists(from)) {
      auto r = move_path(from, to);
      if (!r)
        return r;
    }
  }
  // work_file_paths derives its paths from a record, so the entry must carry the new names before
  // the second list is built.
  e.record.save_dir = folder;
  e.record.file_name = clean;
  e.record.torrent_folder = new_tf;
  auto before = work_file_paths(old);
  auto after = work_file_paths(e.record);
  std::vector<std::pair<fs::path, fs::path>> moved;
  // Entries are paired by index, so work_file_paths must give the same number of paths in the same
  // order for the old and new record.
  for (size_t i = 0; i < before.size(); ++i) {
    if (!path_exists(before[i]) || same_path(before[i], after[i]))
      continue;
    // An existing file is never replaced. On failure the files already moved go back and the three
    // names are restored, so the entry again points at its partial data.
    if (::renameat2(AT_FDCWD, before[i].c_str(), AT_FDCWD, after[i].c_str(), RENAME_NOREPLACE) != 0) {
      for (auto &[from, to] : moved)
        ::renameat2(AT_FDCWD, to.c_str(), AT_FDCWD, from.c_str(), RENAME_NOREPLACE);
      e.record.save_dir = old.save_dir;
      e.record.file_name = old.file_name;
      e.record.torrent_folder = old.torrent_folder;
      return fail("could not move the partly downloaded data");
    }
    moved.emplace_back(before[i], after[i]);
  }
  return {};
}

} // namespace

Status apply_new_download_choices(Engine &engine, uint64_t id, const fs::path &folder,
                                  const std::string &name, const std::optional<std::string> &description,
                                  const std::optional<std::pair<std::string, std::string>> &login) {
  bool was_finished = false;
  fs::path finished_target;
  std::string clean = clean_name(name);
  {
    StateLock lock(engine.state_mutex);
    auto it = engine.state.table.find(id);
    if (it == engine.state.table.end())
      return fail("download not found");
    auto &e = it->second;
    was_finished = e.record.status == DownloadStatus::Completed;
    if (!was_finished) {
      // A change of only the description or login touches no files, so it is allowed for a running
      // torrent too.
      bool relocate = !same_path(folder, e.record.save_dir) || clean != e.record.file_name;
      if (relocate && e.running() && e.record.kind == DownloadKind::Torrent)
        return fail("stop the torrent before changing its save location");
      if (relocate) {
        auto r = relocate_locked(engine.state.table, e, folder, clean);
        if (!r)
          return r;
      }
    }
    if (!blank(description))
      e.record.description = description;
    else
      e.record.description.reset();
    // No login at all keeps the stored one; a login with a blank first part clears it.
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
  // Runs after the lock's scope has ended, since move_finished_download takes the state lock
  // itself. The description and login are already stored by then, even if the move fails.
  if (was_finished && !same_path(folder / clean, finished_target))
    return move_finished_download(engine, id, folder / clean);
  return {};
}

// Gives a finished torrent's folder the name held in file_name, or a variant that is not in use.
// Other kinds, and torrents without a folder name, are left alone and count as success.
Status place_finished_torrent(Engine &engine, uint64_t id) {
  Settings s = engine_settings(engine);
  StateLock lock(engine.state_mutex);
  auto it = engine.state.table.find(id);
  if (it == engine.state.table.end())
    return fail("download not found");
  auto &r = it->second.record;
  if (r.kind != DownloadKind::Torrent || !r.torrent_folder)
    return {};
  fs::path current = r.save_dir / *r.torrent_folder;
  std::vector<const DownloadRecord *> table;
  for (const auto &[i, e] : engine.state.table)
    table.push_back(&e.record);
  std::string name = unique_file_name(table, id, current, r.save_dir, r.file_name);
  fs::path target = r.save_dir / name;
  // If the folder is already in place or missing from disk, only the record is updated. A failed
  // move returns before the record changes.
  if (!same_path(current, target) && path_exists(current)) {
    auto mv = move_path(current, target);
    if (!mv)
      return mv;
  }
  r.torrent_folder = name;
  r.category = category_for_download(s, r.file_name, r.url);
  engine.state.dirty = true;
  return {};
}

} // namespace yorv::engine
