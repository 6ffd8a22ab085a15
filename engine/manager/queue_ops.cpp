/*
 * Edits queue membership, order and run state in the engine's download table, and the queue
 * definitions kept in the settings. Table work happens under the state mutex; functions that may
 * leave a download ready to run let go of the mutex first and then call dispatch_queued.
 * Definition changes take a copy of the settings, edit it and hand it to engine_set_settings,
 * whose failure goes back to the caller.
 */
#include "queue_ops.h"

#include <algorithm>

#include "engine_state.h"
#include "settings_ops.h"

namespace fs = std::filesystem;

namespace yorv::engine {

// Splits at the first colon, so "7:5" gives (7, 5), while "12:30:00" fails because the second
// colon lands in the minutes, where only digits may follow an optional plus. "24:00" is out of
// range.
std::optional<std::pair<unsigned, unsigned>> parse_hhmm(std::string_view text) {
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
      // Checked after each digit, so v fits 32 bits before the next multiplication and the 64-bit
      // arithmetic can't overflow.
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

void start_queue(const EngineHandle &engine, uint64_t queue) {
  {
    StateLock lock(engine->state_mutex);
    auto &st = engine->state;
    bool work = false;
    for (auto &[id, e] : st.table) {
      if (e.record.queue != queue)
        continue;
      // Completed downloads keep their status; paused and failed ones queue again with a clean
      // error and retry count.
      if (e.record.status == DownloadStatus::Paused || e.record.status == DownloadStatus::Failed) {
        e.record.status = DownloadStatus::Queued;
        e.record.error.reset();
        e.record.retry_count = 0;
        touch(e);
      }
      if (e.record.status == DownloadStatus::Queued || e.running())
        work = true;
    }
    // A queue with nothing queued or running is not marked as started and raises no event.
    if (work) {
      st.started_queues.insert(queue);
      st.events.push_back({EngineEventKind::QueueStarted, queue});
    }
    st.dirty = true;
  }
  dispatch_queued(engine);
}

void stop_queue(const EngineHandle &engine, uint64_t queue) {
  StateLock lock(engine->state_mutex);
  auto &st = engine->state;
  st.started_queues.erase(queue);
  for (auto &[id, e] : st.table) {
    if (e.record.queue != queue)
      continue;
    // The status becomes Paused before the token is cancelled, both under one lock, so no other
    // holder of the mutex sees a cancelled transfer still listed as active.
    if (e.record.status == DownloadStatus::Queued || status_active(e.record.status)) {
      e.record.status = DownloadStatus::Paused;
      touch(e);
    }
    if (e.token)
      e.token->cancel();
  }
  st.dirty = true;
}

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
  // Positions can tie, and the lower id then goes first, the same order move_in_queue sorts by.
  std::stable_sort(out.begin(), out.end(), [](const DownloadView &a, const DownloadView &b) {
    return a.queue_pos != b.queue_pos ? a.queue_pos < b.queue_pos : a.id < b.id;
  });
  return out;
}

// Swaps the download with the one `step` places away instead of shifting those between: step 2 on
// A in A, B, C gives C, B, A. A target beyond either end changes nothing.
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
  int64_t target = pos + step;
  if (target < 0 || target >= static_cast<int64_t>(order.size()))
    return;
  std::swap(order[pos], order[target]);
  // Renumbers the whole queue from 1, which closes gaps and ties: positions 3, 7, 7 become 1, 2,
  // 3. Entries whose number stays the same are not touched.
  for (size_t i = 0; i < order.size(); ++i) {
    DownloadEntry &e = t[order[i].second];
    if (e.record.queue_pos != i + 1) {
      e.record.queue_pos = i + 1;
      touch(e);
    }
  }
  engine.state.dirty = true;
}

void set_download_queue(const EngineHandle &engine, uint64_t id, std::optional<uint64_t> queue) {
  {
    StateLock lock(engine->state_mutex);
    auto &t = engine->state.table;
    uint64_t highest = 0;
    if (queue)
      for (const auto &[i, e] : t)
        if (e.record.queue == queue)
          highest = std::max(highest, e.record.queue_pos);
    auto it = t.find(id);
    // Choosing the queue it is already in keeps the download's position.
    if (it != t.end() && it->second.record.queue != queue) {
      it->second.record.queue = queue;
      // Lands behind everything in the new queue: id 5 with a highest position of 9 gets 10, id 12
      // with a highest of 3 gets 13.
      it->second.record.queue_pos = std::max(id, highest) + 1;
      touch(it->second);
    }
    engine->state.dirty = true;
  }
  dispatch_queued(engine);
}

Result<uint64_t> add_queue(const EngineHandle &engine, const std::string &name, uint32_t parallel,
                           std::optional<fs::path> folder) {
  Settings s = engine_settings(*engine);
  // Id 1 is the main queue, so an empty list starts at 2; otherwise the new id is one past the
  // highest, 5 after queues 1 and 4.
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

Status update_queue(const EngineHandle &engine, const QueueDef &def) {
  Settings s = engine_settings(*engine);
  // An unknown id replaces nothing, yet the settings are still set and that result returned.
  for (auto &q : s.queues)
    if (q.id == def.id) {
      q = def;
      break;
    }
  return engine_set_settings(engine, std::move(s));
}

Status delete_queue(const EngineHandle &engine, uint64_t queue) {
  if (queue == 1)
    return fail("the main queue can't be deleted");
  // The downloads move to the main queue only once the queue's removal is saved.
  Settings s = engine_settings(*engine);
  std::erase_if(s.queues, [&](const QueueDef &q) { return q.id == queue; });
  if (auto st = engine_set_settings(engine, std::move(s)); !st)
    return st;
  {
    StateLock lock(engine->state_mutex);
    for (auto &[id, e] : engine->state.table)
      if (e.record.queue == queue) {
        // Positions come along unchanged, so the moved downloads sort in among the main queue's
        // own by number, then by id.
        e.record.queue = 1;
        touch(e);
      }
    engine->state.dirty = true;
  }
  dispatch_queued(engine);
  return {};
}

} // namespace yorv::engine
