#include "manager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "download_run.h"
#include "engine_state.h"
#include "file_moves.h"
#include "finish_ops.h"
#include "move_journal.h"
#include "os_error.h"
#include "queue_ops.h"
#include "site_logins.h"
#include "size_text.h"
#include "utf8_text.h"
#include "virus_scan.h"
#include "whole_file.h"
#include "work_files.h"

namespace yorv::engine {

bool status_active(DownloadStatus s) {
  return s == DownloadStatus::Connecting || s == DownloadStatus::Downloading ||
         s == DownloadStatus::Assembling;
}

void mark_finished(DownloadEntry &entry, DateTime at) {
  touch(entry);
  DownloadRecord &r = entry.record;
  r.status = DownloadStatus::Completed;
  r.error.reset();
  r.finished_at = at;
  r.segments.clear();
  r.audio_segments.clear();
  if (!r.total_size) {
    uint64_t t = entry.progress->total.load();
    r.total_size = t != 0 ? t : r.downloaded;
  }
}

void pause_entry(DownloadEntry &entry) {
  if (entry.token)
    entry.token->cancel();
  if (entry.record.status == DownloadStatus::Queued || status_active(entry.record.status)) {
    entry.record.status = DownloadStatus::Paused;
    touch(entry);
  }
}

namespace {
std::atomic<uint64_t> last_revision{0};
} // namespace

uint64_t next_download_revision() {
  return last_revision.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint64_t last_download_revision() {
  return last_revision.load(std::memory_order_relaxed);
}

void note_removed(EngineState &state, uint64_t id) {
  // Enough for any reader that reads at least once per turn of its loop; an older reader gets the whole
  // list again.
  constexpr size_t kept = 65536;
  state.removed.emplace_back(next_download_revision(), id);
  while (state.removed.size() > kept) {
    state.removed_floor = state.removed.front().first;
    state.removed.pop_front();
  }
}

DownloadEntry take_entry(EngineState &state, std::map<uint64_t, DownloadEntry>::iterator it) {
  DownloadEntry gone = std::move(it->second);
  note_removed(state, it->first);
  if (gone.running())
    state.stopping.try_emplace(it->first);
  // Its file has its final name already: the clean-up treats it as the finished file it is.
  if (gone.finished_on_disk)
    gone.record.status = DownloadStatus::Completed;
  if (gone.provisional)
    forget_provisional_download(state, it->first);
  state.table.erase(it);
  return gone;
}

std::vector<const DownloadRecord *> records_holding_names(const EngineState &state,
                                                          std::optional<uint64_t> skip) {
  std::vector<const DownloadRecord *> out;
  out.reserve(state.table.size());
  for (const auto &[id, e] : state.table)
    if (id != skip)
      out.push_back(&e.record);
  for (const auto &[cleanup, records] : state.pending_cleanups)
    for (const auto &r : records)
      out.push_back(&r);
  return out;
}

namespace {

uint64_t sum_done(const std::vector<Segment> &segs) {
  uint64_t sum = 0;
  for (const auto &s : segs)
    sum += s.done_bytes();
  return sum;
}

const QueueDef *find_queue(const Settings &s, uint64_t id) {
  for (const auto &q : s.queues)
    if (q.id == id)
      return &q;
  return nullptr;
}

double seconds_between(SteadyTime a, SteadyTime b) {
  return std::chrono::duration<double>(b - a).count();
}

// A finished download whose part file is still a second name of its file (a crash came after the list was
// saved finished, before the part name went): the part name goes; the finished file keeps its own name.
void forget_part_name_of_finished(DownloadRecord &r, RecordTable table,
                                  const std::function<bool()> &save_list,
                                  const std::function<bool(const std::filesystem::path &)> &by_placeholder) {
  // Disk work: never under the state lock.
  assert_no_state_lock("the part name check of a finished download");
  if (r.kind == DownloadKind::Torrent)
    return;
  const std::filesystem::path part = part_file_path(r), target = download_target_path(r);
  if (!same_path(part, target) && same_regular_file(part, target))
    ::unlink(part.c_str());
  place_unmoved_finish(r, table, save_list, by_placeholder);
}

} // namespace

DateTime Engine::utc_now() const {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(clock().utc_now());
}

Settings engine_settings(const Engine &engine) {
  std::shared_lock lock(engine.settings_mutex);
  return engine.settings;
}

uint64_t raise_open_file_limit() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0)
    return 0;
  if (rl.rlim_cur < rl.rlim_max) {
    rlimit want = rl;
    want.rlim_cur = rl.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &want) == 0)
      return want.rlim_cur;
  }
  return rl.rlim_cur;
}

DownloadEntry make_entry(DownloadRecord record) {
  DownloadEntry e;
  uint64_t downloaded = record.downloaded;
  if (record.kind != DownloadKind::Hls && !record.segments.empty()) {
    downloaded = sum_done(record.segments) + sum_done(record.audio_segments);
  }
  e.progress->downloaded = downloaded;
  e.progress->total = record.total_size.value_or(0);
  e.progress->parts_total = record.parts_total;
  e.progress->parts_done = record.parts_done;
  e.video->replace(record.segments);
  e.audio->replace(record.audio_segments);
  e.limiter->set_rate(record.speed_limit_kb ? kib_bytes(*record.speed_limit_kb) : 0);
  e.counted_mark = downloaded;
  e.listed_positions = sum_done(record.segments) + sum_done(record.audio_segments) > 0;
  e.record = std::move(record);
  // Made under the state lock and put in the table at once: it counts as changed from now.
  touch(e);
  return e;
}

ProxyConfig proxy_config_from_settings(const Settings &s) {
  ProxyConfig p;
  std::string host = s.proxy_host;
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!host.empty() && ws(host.front()))
    host.erase(host.begin());
  while (!host.empty() && ws(host.back()))
    host.pop_back();
  p.host = host;
  // A proxy password that could not be opened is no login.
  if (!unreadable_login(s.proxy_password, "the proxy login")) {
    p.user = s.proxy_user;
    p.password = s.proxy_password;
  }
  p.bypass = s.proxy_bypass;
  p.mode = s.proxy_mode;
  p.port = s.proxy_port;
  return p;
}

SharedHttpClient engine_http_client(const Engine &engine) {
  return shared_http_client(engine.network->client_slot);
}

EngineNew engine_new(RuntimeHandle runtime, std::filesystem::path data_folder, EngineHooks hooks) {
  raise_open_file_limit();
  // Saves cut short by a kill leave their temporary files; up to a list's size each.
  remove_stale_temp_files(data_folder);
  Settings settings = load_settings(data_folder / "settings.json");
  ensure_download_folders(settings);

  ProxyConfig proxy = proxy_config_from_settings(settings);
  auto client = build_http_client(proxy);
  if (!client) {
    std::fprintf(stderr, "the proxy settings could not be used (%s); using the system's proxy\n",
                 client.error().message.c_str());
    proxy = ProxyConfig{};
    proxy.mode = 1;
    proxy.port = 0;
    client = build_http_client(proxy);
    if (!client)
      return tl::unexpected(DownloadListLoadError{client.error(), std::nullopt});
  }

  auto loaded = load_download_list(data_folder / "downloads.json");
  if (!loaded)
    return tl::unexpected(loaded.error());

  auto engine = std::make_shared<Engine>();
  engine->runtime = std::move(runtime);
  engine->data_folder = std::move(data_folder);
  engine->hooks = std::move(hooks);
  if (!engine->hooks.run) {
    engine->hooks.run = [](EngineHandle e, uint64_t id, CancelToken t) { return run_download(e, id, t); };
  }
  if (!engine->hooks.renames_by_placeholder)
    engine->hooks.renames_by_placeholder = [](const std::filesystem::path &to) {
      return renames_by_placeholder(to);
    };
  engine->settings = settings;
  engine->proxy = proxy;
  engine->network = std::make_shared<NetworkRecord>(
      *client,
      std::make_shared<SpeedLimiter>(settings.speed_limit_on ? kib_bytes(settings.speed_limit_kb) : 0));
  engine->state.last_save = engine->clock().steady_now();

  // The disk checks of the finished downloads come before the lock is taken. One that takes a free name
  // has it in the list on disk before its file moves.
  {
    std::vector<const DownloadRecord *> names;
    names.reserve(loaded->size());
    for (const auto &rec : *loaded)
      names.push_back(&rec);
    const auto save_list = [&] {
      auto saved = save_download_list(engine->downloads_path(), *loaded);
      if (!saved)
        std::fprintf(stderr, "could not save the download list: %s\n", message_chain(saved.error()).c_str());
      return saved.has_value();
    };
    for (auto &rec : *loaded)
      if (rec.status == DownloadStatus::Completed)
        forget_part_name_of_finished(rec, names, save_list, engine->hooks.renames_by_placeholder);
  }
  {
    StateLock lock(engine->state_mutex);
    for (auto &rec : *loaded) {
      if (rec.kind == DownloadKind::Torrent)
        rec.resumable = true;
      if (rec.status != DownloadStatus::Completed && rec.status != DownloadStatus::Failed) {
        rec.status = DownloadStatus::Paused;
      }
      const bool finished = rec.status == DownloadStatus::Completed;
      uint64_t id = rec.id;
      DownloadEntry &e = engine->state.table.insert_or_assign(id, make_entry(std::move(rec))).first->second;
      e.listed = true;
      e.listed_finished = finished;
      e.listed_names = file_names_hash(e.record);
      engine->state.next_id = std::max(engine->state.next_id, id + 1);
    }
  }
  resume_moves(*engine);
  resume_removed_files(engine, read_removals_file(engine->removals_path()));

  std::vector<uint64_t> startup;
  for (const auto &q : settings.queues)
    if (q.schedule.on_startup)
      startup.push_back(q.id);
  for (uint64_t q : startup)
    start_queue(engine, q);

  if (engine->hooks.start_loop) {
    engine->runtime->spawn([engine] { return engine_loop(engine); }, "engine loop");
  }
  return engine;
}

void engine_stop(const EngineHandle &engine) {
  engine->life.cancel();
  // A tick that is under way ends before this returns, so that no loop save follows the final one.
  std::lock_guard tick(engine->tick_mutex);
}

std::filesystem::path download_target_path(const DownloadRecord &r) {
  if (r.kind == DownloadKind::Torrent && r.torrent_folder)
    return r.save_dir / *r.torrent_folder;
  return r.save_dir / r.file_name;
}

// ---- views and events ----

DownloadView download_view(const DownloadEntry &entry) {
  const DownloadRecord &r = entry.record;
  const LiveProgress &p = *entry.progress;
  DownloadView v;
  uint64_t live_total = p.total.load();
  if (r.total_size)
    v.total_size = r.total_size;
  else if (live_total != 0)
    v.total_size = live_total;
  v.queue = r.queue;
  v.speed_limit_kb = r.speed_limit_kb;
  v.url = r.url;
  v.file_name = r.file_name;
  v.path = download_target_path(r);
  v.category = r.category;
  v.headers = r.headers;
  v.error = r.error;
  v.description = r.description;
  if (r.source_page)
    v.page = r.source_page;
  else if (r.headers.referer)
    v.page = r.headers.referer;
  v.id = r.id;
  bool torrent = r.kind == DownloadKind::Torrent;
  v.torrent_uploaded = torrent ? p.torrent_uploaded.load() : 0;
  v.torrent_upload_speed = torrent ? p.torrent_upload_speed.load() : 0;
  v.queue_pos = r.queue_pos;
  v.added_at = r.added_at;
  v.finished_at = r.finished_at;
  v.last_try = r.last_try;
  v.connections = p.connections.load();
  v.peers = torrent ? p.connections.load() : 0;
  v.parts_total = p.parts_total.load();
  v.parts_done = p.parts_done.load();
  v.torrent = torrent && p.torrent.load();
  v.resumable = r.resumable;
  v.kind = r.kind;
  v.on_complete = r.on_complete;
  uint64_t live = p.downloaded.load();
  if (r.status == DownloadStatus::Completed) {
    v.downloaded = r.total_size ? *r.total_size : std::max(r.downloaded, live);
    v.status = DownloadStatus::Completed;
    return v;
  }
  v.status = r.status;
  if (r.status == DownloadStatus::Downloading && p.joining.load())
    v.status = DownloadStatus::Assembling;
  v.downloaded = std::max(r.downloaded, live);
  if (status_active(v.status)) {
    double speed = entry.speed;
    double ts = p.torrent_speed.load();
    if (torrent && ts > 0)
      speed = ts;
    v.speed = speed;
    if (speed > 1.0 && r.total_size) {
      uint64_t left = *r.total_size > v.downloaded ? *r.total_size - v.downloaded : 0;
      double secs = std::floor(static_cast<double>(left) / speed);
      v.time_left =
          secs >= 18446744073709551615.0 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(secs);
    }
  }
  {
    std::lock_guard seg_lock(entry.video->mutex);
    v.segments = entry.video->segments;
  }
  return v;
}

std::optional<DownloadView> get_download_view(Engine &engine, uint64_t id) {
  StateLock lock(engine.state_mutex);
  auto it = engine.state.table.find(id);
  if (it == engine.state.table.end())
    return std::nullopt;
  return download_view(it->second);
}

std::vector<DownloadView> list_download_views(Engine &engine) {
  StateLock lock(engine.state_mutex);
  std::vector<DownloadView> out;
  out.reserve(engine.state.table.size());
  for (const auto &[id, entry] : engine.state.table)
    out.push_back(download_view(entry));
  return out;
}

namespace {

// The live figures of a download, as its view reads them.
DownloadEntry::LiveSeen live_figures(const DownloadEntry &e) {
  const LiveProgress &p = *e.progress;
  DownloadEntry::LiveSeen l;
  l.downloaded = p.downloaded.load();
  l.total = p.total.load();
  l.uploaded = p.torrent_uploaded.load();
  l.upload_speed = p.torrent_upload_speed.load();
  l.torrent_speed = p.torrent_speed.load();
  l.speed = e.speed;
  l.connections = p.connections.load();
  l.parts_total = p.parts_total.load();
  l.parts_done = p.parts_done.load();
  l.torrent = p.torrent.load();
  l.joining = p.joining.load();
  return l;
}

} // namespace

DownloadChanges download_changes_since(Engine &engine, uint64_t since) {
  StateLock lock(engine.state_mutex);
  EngineState &st = engine.state;
  DownloadChanges out;
  out.full = since == 0 || since < st.removed_floor;
  // Figures the transfer writes without the lock: a change since the last read is a change of the view.
  for (auto &[id, e] : st.table) {
    DownloadEntry::LiveSeen live = live_figures(e);
    bool moved = live != e.live_seen;
    if (e.running()) {
      std::lock_guard seg_lock(e.video->mutex);
      if (e.video->segments != e.segments_seen) {
        moved = true;
        e.segments_seen = e.video->segments;
      }
    } else if (!e.segments_seen.empty()) {
      // The end of a task touches the download itself.
      e.segments_seen.clear();
    }
    if (moved) {
      e.live_seen = live;
      touch(e);
    }
    if (out.full || e.revision > since)
      out.changed.push_back(download_view(e));
  }
  if (!out.full)
    for (auto it = st.removed.rbegin(); it != st.removed.rend() && it->first > since; ++it)
      if (!st.table.count(it->second))
        out.removed.push_back(it->second);
  std::sort(out.removed.begin(), out.removed.end());
  out.removed.erase(std::unique(out.removed.begin(), out.removed.end()), out.removed.end());
  out.revision = next_download_revision();
  return out;
}

std::vector<EngineEvent> take_engine_events(Engine &engine) {
  StateLock lock(engine.state_mutex);
  return std::exchange(engine.state.events, {});
}

std::vector<uint64_t> take_finished_ids(Engine &engine) {
  StateLock lock(engine.state_mutex);
  return std::exchange(engine.state.finished_ids, {});
}

bool take_all_done_flag(Engine &engine) {
  StateLock lock(engine.state_mutex);
  return std::exchange(engine.state.exit_request, false);
}

uint8_t take_pending_power_action(Engine &engine) {
  StateLock lock(engine.state_mutex);
  return std::exchange(engine.state.pending_power_action, no_power_action);
}

AfterDoneAction get_when_done_action(Engine &engine) {
  StateLock lock(engine.state_mutex);
  return engine.state.when_done;
}

void set_when_done_action(Engine &engine, AfterDoneAction action) {
  StateLock lock(engine.state_mutex);
  engine.state.when_done = action;
  engine.state.work_seen = false;
}

static void arm_locked(EngineState &st, AfterDoneAction action) {
  switch (action) {
  case AfterDoneAction::Nothing:
    break;
  case AfterDoneAction::Exit:
    st.exit_request = true;
    break;
  default:
    st.pending_power_action = static_cast<uint8_t>(action);
    break;
  }
}

void arm_when_done_action(Engine &engine, AfterDoneAction action) {
  StateLock lock(engine.state_mutex);
  arm_locked(engine.state, action);
}

// ---- dispatcher ----

void dispatch_queued(const EngineHandle &engine) {
  Settings settings = engine_settings(*engine);
  std::vector<std::pair<uint64_t, CancelToken>> to_spawn;
  {
    StateLock lock(engine->state_mutex);
    auto &st = engine->state;
    if (st.quota_blocked)
      return;
    uint64_t running = 0;
    std::map<uint64_t, uint64_t> per_queue;
    struct Cand {
      uint64_t key, id;
    };
    std::vector<Cand> cands;
    for (const auto &[id, e] : st.table) {
      if (e.running()) {
        ++running;
        if (e.record.queue)
          ++per_queue[*e.record.queue];
      } else if (e.record.status == DownloadStatus::Queued) {
        cands.push_back({e.record.queue ? e.record.queue_pos : id, id});
      }
    }
    std::sort(cands.begin(), cands.end(),
              [](const Cand &a, const Cand &b) { return a.key != b.key ? a.key < b.key : a.id < b.id; });
    DateTime now = engine->utc_now();
    for (const auto &c : cands) {
      auto it = st.table.find(c.id);
      if (it == st.table.end())
        continue;
      auto &e = it->second;
      if (settings.max_active != 0 && running >= settings.max_active)
        break;
      // Kinds without a run in this build wait, queued and unchanged; so does a download whose files are
      // being moved or deleted.
      if (!run_available(e.record) || e.file_work)
        continue;
      if (e.record.retry_count != 0 && e.record.last_try) {
        uint32_t n = std::min<uint32_t>(e.record.retry_count - 1, 5);
        int64_t delay = std::min<int64_t>(5LL << n, 120);
        auto passed = std::chrono::duration_cast<std::chrono::seconds>(now - *e.record.last_try).count();
        if (passed < delay)
          continue;
      }
      if (e.record.queue) {
        const QueueDef *q = find_queue(settings, *e.record.queue);
        uint32_t limit = q ? q->max_parallel : 1;
        uint64_t &count = per_queue[*e.record.queue];
        if (limit != 0 && count >= limit)
          continue;
        ++count;
      }
      CancelToken tok;
      e.token = tok;
      e.ran_since_save = true;
      e.record.status = DownloadStatus::Connecting;
      touch(e);
      // The text of the attempt before ("... (trying again)") is not shown while the new one runs.
      e.record.error.reset();
      e.record.last_try = now;
      e.progress->joining = false;
      ++running;
      to_spawn.emplace_back(c.id, tok);
    }
  }
  for (auto &[id, tok] : to_spawn) {
    engine->runtime->spawn([engine, id = id, tok = tok] { return download_task(engine, id, tok); },
                           "download task");
  }
}

// ---- download task ----

namespace {

// A new download is on the list on disk before its task makes any file, and a restarted finished one is on it
// as unfinished: a crash never leaves a part file that no list names.
asio::awaitable<Status> list_before_files(EngineHandle engine, uint64_t id, CancelToken token) {
  {
    StateLock lock(engine->state_mutex);
    auto it = engine->state.table.find(id);
    if (it == engine->state.table.end() || (it->second.listed && !it->second.listed_finished))
      co_return Status{};
  }
  // The job holds the engine weakly: raced with the token, it may still wait in the pool when the runtime
  // ends, and must not keep the engine (which holds the runtime) alive.
  std::function<Result<int>()> save = [weak = std::weak_ptr<Engine>(engine), id]() -> Result<int> {
    auto e = weak.lock();
    if (!e)
      return tl::unexpected(Error::cancelled_error());
    if (auto r = save_download_list_holding(*e, id); !r)
      return tl::unexpected(r.error());
    return 0;
  };
  auto saved = co_await run_blocking<int>(engine->runtime->pool(), token, std::move(save));
  if (!saved)
    co_return tl::unexpected(
        saved.error().cancelled() ? saved.error() : saved.error().wrap("could not save the download list"));
  co_return Status{};
}

} // namespace

asio::awaitable<void> download_task(EngineHandle engine, uint64_t id, CancelToken token) {
  Status outcome;
  try {
    Status listed = co_await list_before_files(engine, id, token);
    if (!listed) {
      outcome = listed;
    } else if (!engine->hooks.run) {
      outcome = fail("no transfer is available for this download");
    } else {
      auto op = engine->hooks.run(engine, id, token);
      outcome = co_await std::move(op);
    }
  } catch (const std::exception &ex) {
    outcome = fail(std::string("worker crashed: ") + ex.what());
  }
  if (token.cancelled() && !outcome)
    outcome = tl::unexpected(Error::cancelled_error());
  record_download_outcome(engine, id, outcome);
}

void record_download_outcome(const EngineHandle &engine, uint64_t id, const Status &outcome) {
  std::optional<std::filesystem::path> finished_path;
  std::optional<CancelToken> ended;
  {
    StateLock lock(engine->state_mutex);
    Settings settings = engine_settings(*engine);
    auto &st = engine->state;
    auto it = st.table.find(id);
    if (it == st.table.end()) {
      st.dirty = true;
      // The task of a removed download has ended: its files may go now.
      if (auto s = st.stopping.find(id); s != st.stopping.end()) {
        ended = s->second;
        st.stopping.erase(s);
      }
    } else {
      auto &e = it->second;
      auto &r = e.record;
      e.token.reset();
      touch(e);
      const bool finished_on_disk = e.finished_on_disk.has_value();
      r.segments = e.video->saved();
      r.audio_segments = e.audio->saved();
      r.downloaded = e.progress->downloaded.load();
      r.parts_total = e.progress->parts_total.load();
      r.parts_done = e.progress->parts_done.load();
      e.progress->joining = false;
      if (finished_on_disk && !outcome)
        std::fprintf(stderr, "download %llu ended with an error after its file was finished: %s\n",
                     static_cast<unsigned long long>(id), message_chain(outcome.error()).c_str());
      if (!outcome && outcome.error().cancelled()) {
        if (status_active(r.status))
          r.status = DownloadStatus::Paused;
      } else if (!outcome) {
        const QueueDef *q = r.queue ? find_queue(settings, *r.queue) : nullptr;
        std::string text = message_chain(outcome.error());
        // A full or read-only disk is not retried: the next attempt would meet the same disk.
        if (q && r.retry_count < q->retries && !disk_refuses_writes(outcome.error())) {
          ++r.retry_count;
          r.last_try = engine->utc_now();
          r.status = DownloadStatus::Queued;
          r.error = text + " (trying again)";
        } else {
          r.status = DownloadStatus::Failed;
          r.error = text;
          st.events.push_back({EngineEventKind::Failed, id});
        }
      } else {
        mark_finished(e, e.finished_on_disk.value_or(engine->utc_now()));
        e.video->replace({});
        e.audio->replace({});
        // Armed with the finish itself, so that whoever sees the download completed sees its action too.
        arm_locked(st, std::exchange(r.on_complete, AfterDoneAction::Nothing));
        finished_path = download_target_path(r);
        st.finished_ids.push_back(id);
        st.events.push_back({EngineEventKind::Completed, id});
        const QueueDef *q = r.queue ? find_queue(settings, *r.queue) : nullptr;
        if (q && q->open_when_done)
          st.events.push_back({EngineEventKind::OpenFile, id});
      }
      e.finished_on_disk.reset();
      // A run that began and ended between two ticks is work all the same for the when-done action.
      const bool ended_itself = r.status == DownloadStatus::Completed || r.status == DownloadStatus::Failed;
      if (ended_itself && st.when_done != AfterDoneAction::Nothing)
        st.work_seen = true;
      st.dirty = true;
    }
  }
  if (ended)
    ended->cancel();
  dispatch_queued(engine);
  if (finished_path) {
    Settings settings = engine_settings(*engine);
    if (settings.virus_scan) {
      auto scan = engine->hooks.virus_scan;
      if (!scan)
        scan = [](const std::filesystem::path &p, const Settings &s) {
          virus_scan_file(p, s.virus_program, s.virus_args);
        };
      std::thread([scan, path = *finished_path, settings] { scan(path, settings); }).detach();
    }
  }
}

// ---- engine loop ----

std::vector<DownloadRecord> download_list_snapshot(Engine &engine) {
  StateLock lock(engine.state_mutex);
  return snapshot_download_list(engine.state);
}

std::vector<DownloadRecord> snapshot_download_list(EngineState &state) {
  std::vector<DownloadRecord> out;
  out.reserve(state.table.size());
  for (const auto &[id, e] : state.table) {
    out.push_back(e.record);
    DownloadRecord &r = out.back();
    if (e.finished_on_disk && r.status != DownloadStatus::Completed) {
      // The file has its final name: the list holds it as finished before the part file goes.
      DownloadEntry shown;
      shown.progress = e.progress;
      shown.record = std::move(r);
      shown.record.downloaded = e.progress->downloaded.load();
      mark_finished(shown, *e.finished_on_disk);
      shown.record.on_complete = AfterDoneAction::Nothing;
      r = std::move(shown.record);
      continue;
    }
    if (r.status == DownloadStatus::Completed)
      continue;
    r.segments = e.video->saved();
    r.audio_segments = e.audio->saved();
    // A flush of its part file failed: the file starts again, and no list says otherwise meanwhile.
    const bool lost = e.video->positions_lost() || e.audio->positions_lost();
    if (lost) {
      r.segments.clear();
      r.audio_segments.clear();
    }
    // The live figure may count bytes whose write has not completed: never save more than the ranges hold.
    uint64_t live = e.progress->downloaded.load();
    if (!r.segments.empty() && r.kind != DownloadKind::Hls) {
      live = std::min(live, sum_done(r.segments) + sum_done(r.audio_segments));
    }
    r.downloaded = lost ? 0 : live;
    r.parts_total = e.progress->parts_total.load();
    r.parts_done = e.progress->parts_done.load();
    uint64_t t = e.progress->total.load();
    if (!r.total_size && t != 0)
      r.total_size = t;
  }
  return out;
}

Status save_list_guarded(const std::filesystem::path &path, std::vector<DownloadRecord> records,
                         const std::unordered_set<uint64_t> *flush_ids, std::vector<uint64_t> *flush_failed) {
  for (auto &r : records) {
    if (r.status == DownloadStatus::Completed)
      continue;
    std::vector<std::pair<std::filesystem::path, uint64_t>> parts;
    if (r.kind == DownloadKind::Http) {
      parts.emplace_back(part_file_path(r), sum_done(r.segments));
    } else if (r.kind == DownloadKind::Dash) {
      parts.emplace_back(video_part_path(r), sum_done(r.segments));
      parts.emplace_back(audio_part_path(r), sum_done(r.audio_segments));
    }
    bool lost = false;
    std::optional<std::string> unflushed; // why a part file could not be flushed
    for (const auto &[p, done] : parts) {
      struct stat sb {};
      if (::stat(p.c_str(), &sb) != 0) {
        if (done > 0)
          lost = true;
        continue;
      }
      // Flush the data before the positions that describe it are saved.
      if (flush_ids && !flush_ids->count(r.id))
        continue;
      // A failed flush may have dropped any byte written since the last one: no position is trusted.
      int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0 || ::fdatasync(fd) != 0) {
        const int err = errno;
        unflushed = message_chain(os_error(err, "could not write " + p.string() + " to the disk"));
      }
      if (fd >= 0)
        ::close(fd);
    }
    if (lost || unflushed) {
      r.segments.clear();
      r.audio_segments.clear();
      r.downloaded = 0;
      r.status = DownloadStatus::Paused;
      r.error = unflushed ? *unflushed + "; this download will start again from the beginning"
                          : "the partial file was deleted; this download will start again from the beginning";
      if (unflushed && flush_failed)
        flush_failed->push_back(r.id);
    }
  }
  // One temporary file per process: the loop's save and the final save must not write it at once.
  static std::mutex save_mutex;
  std::lock_guard lock(save_mutex);
  return save_download_list(path, records);
}

namespace {

bool holds_positions(const DownloadRecord &r) {
  return sum_done(r.segments) + sum_done(r.audio_segments) > 0;
}

// The clean-up file as the state holds it now, when the file on disk holds another (state mutex held).
std::optional<std::pair<uint64_t, std::vector<RemovedFiles>>> removals_to_write(const EngineState &st) {
  if (st.removal_revision == st.removal_revision_on_disk)
    return std::nullopt;
  std::vector<RemovedFiles> entries;
  entries.reserve(st.removed_files.size());
  for (const auto &[id, f] : st.removed_files)
    entries.push_back(f);
  return std::make_pair(st.removal_revision, std::move(entries));
}

// Writes the clean-up file taken by removals_to_write (save mutex held, state mutex not).
Status write_removals(Engine &engine,
                      std::optional<std::pair<uint64_t, std::vector<RemovedFiles>>> removals) {
  if (!removals)
    return {};
  // What each finished file to delete is, noted once, also when this write fails: the clean-up deletes only
  // that file.
  if (const auto noted = note_target_identities(removals->second); !noted.empty()) {
    StateLock lock(engine.state_mutex);
    for (const RemovedFiles *f : noted)
      if (auto it = engine.state.removed_files.find(f->record.id);
          it != engine.state.removed_files.end() && it->second.revision == f->revision)
        it->second.target_was = f->target_was;
  }
  auto written = write_removals_file(engine.removals_path(), removals->second);
  if (!written)
    return written;
  {
    StateLock lock(engine.state_mutex);
    engine.state.removal_revision_on_disk = std::max(engine.state.removal_revision_on_disk, removals->first);
  }
  drop_confirmation_marks(engine);
  return written;
}

// The save with the save mutex held. The clean-up file goes first: a list without a removed download is
// never on disk while the file does not name the files still to be deleted.
Status save_list_locked(Engine &engine) {
  std::vector<DownloadRecord> snap;
  std::unordered_set<uint64_t> flush_ids;
  std::vector<uint64_t> without_positions, unfinished, flush_failed;
  std::vector<std::pair<uint64_t, std::filesystem::path>> leftovers;
  std::vector<std::pair<uint64_t, uint64_t>> saved_names; // id, hash of its names
  std::optional<std::pair<uint64_t, std::vector<RemovedFiles>>> removals;
  std::vector<std::pair<uint64_t, uint64_t>> unsaved_removals; // id, revision
  {
    StateLock lock(engine.state_mutex);
    auto &st = engine.state;
    st.dirty = false;
    st.save_soon = false;
    st.last_save = engine.clock().steady_now();
    snap = snapshot_download_list(st);
    for (const auto &r : snap) {
      auto &e = st.table.at(r.id);
      if (holds_positions(r))
        e.listed_positions = true;
      else
        without_positions.push_back(r.id);
      if (r.status == DownloadStatus::Completed)
        e.listed_finished = true;
      else
        unfinished.push_back(r.id);
      if (e.ran_since_save)
        flush_ids.insert(r.id);
      e.ran_since_save = e.running();
      if (e.leftover_part && r.status == DownloadStatus::Completed)
        leftovers.emplace_back(r.id, *std::exchange(e.leftover_part, std::nullopt));
    }
    removals = removals_to_write(st);
    for (const auto &[id, f] : st.removed_files)
      if (!f.saved)
        unsaved_removals.emplace_back(id, f.revision);
  }
  // Outside the state lock: what the list about to be written names, as hashes.
  saved_names.reserve(snap.size());
  for (const auto &r : snap)
    saved_names.emplace_back(r.id, file_names_hash(r));
  auto written = write_removals(engine, std::move(removals));
  if (written)
    written = save_list_guarded(engine.downloads_path(), std::move(snap), &flush_ids, &flush_failed);
  if (written && engine.hooks.list_saved)
    engine.hooks.list_saved();
  {
    StateLock lock(engine.state_mutex);
    auto &st = engine.state;
    // Whatever the save did, the positions of these downloads are never saved again.
    for (uint64_t id : flush_failed)
      if (auto it = st.table.find(id); it != st.table.end()) {
        it->second.video->mark_flush_failed();
        it->second.audio->mark_flush_failed();
      }
    if (!written) {
      st.dirty = true;
      for (uint64_t id : flush_ids)
        if (auto it = st.table.find(id); it != st.table.end())
          it->second.ran_since_save = true;
      for (auto &[id, p] : leftovers)
        if (auto it = st.table.find(id); it != st.table.end() && !it->second.leftover_part)
          it->second.leftover_part = std::move(p);
      return written;
    }
    // No snapshot was taken after this one (the save mutex is held): the list on disk is this one.
    for (uint64_t id : without_positions)
      if (auto it = st.table.find(id); it != st.table.end())
        it->second.listed_positions = false;
    for (uint64_t id : unfinished)
      if (auto it = st.table.find(id); it != st.table.end())
        it->second.listed_finished = false;
    for (const auto &[id, names] : saved_names)
      if (auto it = st.table.find(id); it != st.table.end()) {
        it->second.listed = true;
        it->second.listed_names = names;
      }
    // The list just written does not hold them (they left the table before its snapshot), and the clean-up
    // file holds them as they were then.
    for (const auto &[id, revision] : unsaved_removals)
      if (auto it = st.removed_files.find(id);
          it != st.removed_files.end() && it->second.revision == revision)
        it->second.saved = true;
  }
  // The list holds these downloads as finished: their part files' second names have done their work.
  for (const auto &[id, p] : leftovers)
    ::unlink(p.c_str());
  return written;
}

} // namespace

Status save_download_list_now(Engine &engine) {
  std::lock_guard save(engine.save_mutex);
  return save_list_locked(engine);
}

Status save_download_list_holding(Engine &engine, uint64_t id) {
  std::lock_guard save(engine.save_mutex);
  {
    // A save that took its snapshot after the download was added may have landed meanwhile.
    StateLock lock(engine.state_mutex);
    auto it = engine.state.table.find(id);
    if (it == engine.state.table.end() || (it->second.listed && !it->second.listed_finished))
      return {};
  }
  return save_list_locked(engine);
}

Status save_download_list_without(Engine &engine, const std::vector<uint64_t> &ids) {
  std::lock_guard save(engine.save_mutex);
  {
    StateLock lock(engine.state_mutex);
    const auto &removed = engine.state.removed_files;
    if (std::all_of(ids.begin(), ids.end(), [&](uint64_t id) {
          auto it = removed.find(id);
          return it == removed.end() || it->second.saved;
        }))
      return {};
  }
  return save_list_locked(engine);
}

Status forget_removed_files(Engine &engine, const std::vector<uint64_t> &ids) {
  std::lock_guard save(engine.save_mutex);
  std::optional<std::pair<uint64_t, std::vector<RemovedFiles>>> removals;
  {
    StateLock lock(engine.state_mutex);
    auto &st = engine.state;
    for (uint64_t id : ids)
      if (st.removed_files.erase(id))
        ++st.removal_revision;
    removals = removals_to_write(st);
  }
  return write_removals(engine, std::move(removals));
}

Status confirm_provisional_download(Engine &engine, uint64_t id) {
  std::lock_guard save(engine.save_mutex);
  std::optional<std::pair<uint64_t, std::vector<RemovedFiles>>> removals;
  bool listed = true;
  uint64_t revision = 0;
  {
    StateLock lock(engine.state_mutex);
    auto &st = engine.state;
    auto it = st.table.find(id);
    if (it == st.table.end())
      return fail("download not found");
    if (!it->second.provisional)
      return {};
    it->second.provisional = false;
    forget_provisional_download(st, id);
    st.dirty = true;
    listed = it->second.listed;
    revision = st.removal_revision;
    removals = removals_to_write(st);
  }
  // Without its clean-up entry on disk, a kill from now on leaves the download listed. A failed write is
  // tried again by the next save; meanwhile a mark stands for the confirmation, or, when not even that can
  // be made, the clean-up file goes (a clean-up left undone deletes nothing).
  Status stored = listed ? write_removals(engine, std::move(removals)) : save_list_locked(engine);
  if (stored)
    return {};
  bool on_disk = false;
  {
    StateLock lock(engine.state_mutex);
    on_disk = engine.state.removal_revision_on_disk >= revision;
  }
  if (!on_disk && !mark_confirmation(engine, id)) {
    if (::unlink(engine.removals_path().c_str()) != 0 && errno != ENOENT)
      return tl::unexpected(stored.error().wrap("could not keep the download at the next start"));
    StateLock lock(engine.state_mutex);
    engine.state.removal_revision_on_disk = 0;
  }
  if (listed)
    return {};
  // The list on disk does not hold the download yet: the next save stores it.
  return tl::unexpected(stored.error().wrap("could not save the download list"));
}

void save_on_exit(Engine &engine) {
  {
    StateLock lock(engine.state_mutex);
    for (auto &[id, e] : engine.state.table)
      pause_entry(e);
  }
  // The tasks write their outcomes back (a download that was finishing may complete); the final save
  // waits for them, within a bound.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  for (;;) {
    {
      StateLock lock(engine.state_mutex);
      if (std::none_of(engine.state.table.begin(), engine.state.table.end(),
                       [](const auto &kv) { return kv.second.running(); }))
        break;
    }
    if (std::chrono::steady_clock::now() >= end)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  auto r = save_download_list_now(engine);
  if (!r)
    std::fprintf(stderr, "could not save downloads during shutdown: %s\n", message_chain(r.error()).c_str());
}

uint64_t quota_bytes_used(Engine &engine) {
  StateLock lock(engine.state_mutex);
  uint64_t sum = 0;
  for (const auto &s : engine.state.quota_samples)
    sum += s.bytes;
  return sum;
}

void engine_tick(const EngineHandle &engine) {
  std::lock_guard tick(engine->tick_mutex);
  bool save = false;
  {
    StateLock lock(engine->state_mutex);
    auto &st = engine->state;
    SteadyTime now = engine->clock().steady_now();
    uint64_t tick_bytes = 0;
    // 1. speeds
    for (auto &[id, e] : st.table) {
      uint64_t d = e.progress->downloaded.load();
      if (e.running()) {
        uint64_t mark = e.counted_mark;
        e.counted_mark = d;
        if (!e.speed_samples.empty() && d < e.speed_samples.back().bytes)
          e.speed_samples.clear();
        e.speed_samples.push_back({now, d});
        while (e.speed_samples.size() > 2 && now - e.speed_samples.front().time > std::chrono::seconds(2))
          e.speed_samples.erase(e.speed_samples.begin());
        double span = seconds_between(e.speed_samples.front().time, e.speed_samples.back().time);
        if (span > 0.15) {
          double rate =
              static_cast<double>(e.speed_samples.back().bytes - e.speed_samples.front().bytes) / span;
          e.speed = e.speed == 0.0 ? rate : 0.5 * rate + 0.5 * e.speed;
        }
        if (d >= mark)
          tick_bytes += d - mark;
      } else {
        e.counted_mark = d;
        e.speed_samples = {};
        e.speed = 0.0;
      }
    }
    bool any_running =
        std::any_of(st.table.begin(), st.table.end(), [](auto &kv) { return kv.second.running(); });
    // 2. quota
    {
      std::shared_lock slock(engine->settings_mutex);
      const Settings &s = engine->settings;
      if (s.quota_on && s.quota_mb != 0) {
        uint64_t limit = mib_bytes(s.quota_mb);
        auto window = std::chrono::hours(std::clamp<std::uint32_t>(s.quota_hours, 1, max_quota_hours));
        if (tick_bytes > 0) {
          if (!st.quota_samples.empty() && (now - st.quota_samples.back().time < std::chrono::seconds(60) ||
                                            st.quota_samples.back().time > now))
            st.quota_samples.back().bytes += tick_bytes;
          else
            st.quota_samples.push_back({now, tick_bytes});
        }
        while (!st.quota_samples.empty() && now - st.quota_samples.front().time > window)
          st.quota_samples.pop_front();
        uint64_t sum = 0;
        for (const auto &q : st.quota_samples)
          sum += q.bytes;
        if (sum >= limit && !st.quota_blocked) {
          st.quota_blocked = true;
          for (auto &[id, e] : st.table) {
            if (e.running())
              e.token->cancel();
            else if (e.record.status != DownloadStatus::Queued)
              continue;
            e.record.status = DownloadStatus::Paused;
            e.record.error = "download limit reached (Options > Connection)";
            touch(e);
            st.quota_paused_ids.push_back(id);
          }
          st.events.push_back({EngineEventKind::QuotaReached, 0});
          st.dirty = true;
        } else if (sum < limit && st.quota_blocked) {
          st.quota_blocked = false;
          for (uint64_t id : std::exchange(st.quota_paused_ids, {})) {
            auto it = st.table.find(id);
            if (it != st.table.end() && it->second.record.status == DownloadStatus::Paused) {
              it->second.record.status = DownloadStatus::Queued;
              it->second.record.error.reset();
              touch(it->second);
            }
          }
          st.dirty = true;
        }
      } else {
        st.quota_samples.clear();
        st.quota_blocked = false;
      }
    }
    // 3. save test
    if ((now - st.last_save > engine->hooks.save_interval && (any_running || st.dirty)) || st.save_soon)
      save = true;
  }
  if (save) {
    // The snapshot is taken inside the save, after any save still being written.
    if (auto r = save_download_list_now(*engine); !r)
      std::fprintf(stderr, "could not save download progress: %s\n", message_chain(r.error()).c_str());
  }
  // 4. dispatch
  dispatch_queued(engine);
  // 5. queues
  std::vector<QueueDef> queues;
  {
    std::shared_lock slock(engine->settings_mutex);
    queues = engine->settings.queues;
  }
  // 6. clock
  LocalTime lt = engine->clock().local_now();
  std::string today = fmt::format("{:04d}-{:02d}-{:02d}", lt.year, lt.month, lt.day);
  // 7. schedules
  bool apply = false;
  {
    StateLock lock(engine->state_mutex);
    std::array<unsigned, 3> memo{lt.yday, lt.hour, lt.minute};
    if (engine->state.schedule_memo != memo) {
      engine->state.schedule_memo = memo;
      apply = true;
    }
  }
  if (apply) {
    for (const auto &q : queues) {
      const auto &sc = q.schedule;
      bool day = sc.once ? trim_unicode_space(sc.once_date) == today : sc.days[lt.weekday % 7];
      if (sc.start_enabled && day) {
        auto t = parse_hhmm(sc.start_time);
        if (t && t->first == lt.hour && t->second == lt.minute)
          start_queue(engine, q.id);
      }
      if (sc.stop_enabled) {
        auto t = parse_hhmm(sc.stop_time);
        if (t && t->first == lt.hour && t->second == lt.minute)
          stop_queue(engine, q.id);
      }
    }
  }
  // 8. finished queues
  std::vector<uint64_t> finished;
  {
    StateLock lock(engine->state_mutex);
    auto &st = engine->state;
    for (auto it = st.started_queues.begin(); it != st.started_queues.end();) {
      uint64_t qid = *it;
      bool work = std::any_of(st.table.begin(), st.table.end(), [&](auto &kv) {
        const auto &e = kv.second;
        return e.record.queue == qid && (e.running() || e.record.status == DownloadStatus::Queued);
      });
      if (!work) {
        it = st.started_queues.erase(it);
        st.events.push_back({EngineEventKind::QueueFinished, qid});
        finished.push_back(qid);
      } else {
        ++it;
      }
    }
  }
  for (uint64_t qid : finished) {
    for (const auto &q : queues) {
      if (q.id == qid) {
        arm_when_done_action(*engine, q.after_done);
        break;
      }
    }
  }
  // 9. global when-done
  AfterDoneAction fire = AfterDoneAction::Nothing;
  {
    StateLock lock(engine->state_mutex);
    auto &st = engine->state;
    if (st.when_done != AfterDoneAction::Nothing) {
      bool work = std::any_of(st.table.begin(), st.table.end(), [](auto &kv) {
        return kv.second.running() || kv.second.record.status == DownloadStatus::Queued;
      });
      if (work) {
        st.work_seen = true;
      } else if (st.work_seen) {
        st.work_seen = false;
        fire = std::exchange(st.when_done, AfterDoneAction::Nothing);
      }
    }
  }
  if (fire != AfterDoneAction::Nothing)
    arm_when_done_action(*engine, fire);
}

asio::awaitable<void> engine_loop(EngineHandle engine) {
  for (;;) {
    if (engine->life.cancelled())
      co_return;
    // Held weakly, as by every job raced with a token (see list_before_files).
    std::function<Result<int>()> body = [weak = std::weak_ptr<Engine>(engine)]() -> Result<int> {
      if (auto e = weak.lock())
        engine_tick(e);
      return 0;
    };
    auto tick = co_await run_blocking<int>(engine->runtime->pool(), engine->life, std::move(body));
    if (!tick && tick.error().cancelled())
      co_return;
    auto slept = co_await sleep_for(engine->hooks.loop_period, engine->life);
    if (!slept)
      co_return;
  }
}

} // namespace yorv::engine
