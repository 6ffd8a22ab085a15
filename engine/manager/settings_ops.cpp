/*
 * Replaces the engine's settings in a fixed order: bound them, build a client if the proxy part
 * changed, save, then apply them to the limiter, the client slot and the copy in memory. Both
 * setters hold the settings write lock through that sequence and dispatch the queue after
 * releasing it. A failed client build or save returns before the running engine has changed.
 */
#include "settings_ops.h"

#include <algorithm>

#include "engine_state.h"
#include "size_text.h"

namespace fs = std::filesystem;

namespace yorv::engine {

namespace {

// Saves and applies `settings`; the caller holds the engine's settings write lock.
Status store_settings(Engine &engine, Settings settings) {
  bound_settings(settings); // what is saved is what is applied
  // A new client only when the proxy part changed; it is installed after the save succeeded.
  ProxyConfig proxy = proxy_config_from_settings(settings);
  // Stays empty when the proxy part is unchanged, which later tells the apply step to leave the
  // shared client and engine.proxy alone.
  SharedHttpClient client;
  if (!(proxy == engine.proxy)) {
    auto built = build_http_client(proxy);
    if (!built)
      return tl::unexpected(built.error());
    client = *built;
  }
  std::function<Status(const Settings &, const fs::path &)> save = engine.hooks.save_settings;
  if (!save)
    save = [](const Settings &s, const fs::path &p) { return save_settings(s, p); };
  auto r = save(settings, engine.settings_path());
  if (!r)
    return r;
  ensure_download_folders(settings);
  engine.network->global_limiter->set_rate(settings.speed_limit_on ? kib_bytes(settings.speed_limit_kb) : 0);
  if (client) {
    set_shared_http_client(engine.network->client_slot, client);
    engine.proxy = proxy;
  }
  // Taken only for the swap, so the save to disk above runs without it.
  std::unique_lock lock(engine.settings_mutex);
  engine.settings = std::move(settings);
  return {};
}

} // namespace

Status engine_set_settings(const EngineHandle &engine, Settings settings) {
  {
    std::lock_guard write(engine->settings_write_mutex);
    if (Status st = store_settings(*engine, std::move(settings)); !st)
      return st;
  }
  dispatch_queued(engine);
  return {};
}

Status engine_update_settings(const EngineHandle &engine, const std::function<void(Settings &)> &change) {
  {
    std::lock_guard write(engine->settings_write_mutex);
    // Read inside the write lock, so two changes made at once build on each other instead of the
    // later one overwriting the earlier.
    Settings settings = engine_settings(*engine);
    change(settings);
    if (Status st = store_settings(*engine, std::move(settings)); !st)
      return st;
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
    // "General" never displaces a category that still exists: a download in a listed "Video" keeps
    // it, while one whose category is gone from the list does become "General".
    if (known && cat == "General")
      continue;
    if (e.record.category != cat) {
      e.record.category = cat;
      touch(e);
    }
  }
  engine.state.dirty = true;
}

} // namespace yorv::engine
