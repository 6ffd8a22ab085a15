#include "add_ops.h"

#include <algorithm>

#include <sys/stat.h>

#include <fmt/format.h>

#include "engine_state.h"
#include "file_moves.h"
#include "filename.h"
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

uint64_t add_downloads(const EngineHandle &engine, NewDownloadRequest req) {
  Settings s = engine_settings(*engine);
  DefaultTarget target = default_target_for_url(s, req);
  std::string wanted = target.file_name;
  std::string category = target.category;
  fs::path folder = target.save_folder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  DownloadKind kind;
  if (!blank_text(req.audio_url))
    kind = DownloadKind::Dash;
  else if (req.probe)
    kind = req.probe->is_playlist ? DownloadKind::Hls : DownloadKind::Http;
  else
    kind = download_kind_for_address(req.url);
  bool auto_name = blank_text(req.file_name) && !req.probe && !req.provisional;
  std::optional<fs::path> temp;
  if (s.temp_dir && !s.temp_dir->empty()) {
    fs::create_directories(*s.temp_dir, ec);
    if (!ec)
      temp = *s.temp_dir;
  }
  uint64_t id;
  {
    StateLock lock(engine->state_mutex);
    auto &st = engine->state;
    // A name free on disk and among the downloads of the table.
    std::string name = wanted;
    auto taken = [&](const std::string &n) {
      if (path_exists(folder / n))
        return true;
      for (const auto &[i, e] : st.table)
        if (e.record.file_name == n && same_path(e.record.save_dir, folder))
          return true;
      return false;
    };
    if (taken(name)) {
      std::string stem = name, ext;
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
    r.auto_name = auto_name;
    if (!blank_text(req.description))
      r.description = req.description;
    if (!blank_text(req.checksum))
      r.checksum = req.checksum;
    r.status = req.start ? DownloadStatus::Queued : DownloadStatus::Paused;
    r.headers = std::move(req.headers);
    r.connections = connection_count_for(req.connections, s.connections, kind);
    r.category = category;
    r.added_at = engine->utc_now();
    r.temp_dir = temp;
    if (req.provisional && !temp)
      r.temp_dir = folder;
    r.queue_pos = id;
    if (req.provisional)
      r.work_stem = fmt::format(".oxel-{}", id);
    st.table.emplace(id, make_entry(std::move(r)));
    st.dirty = true;
  }
  dispatch_queued(engine);
  return id;
}

std::optional<uint64_t> find_download_by_url(Engine &engine, std::string_view url) {
  StateLock lock(engine.state_mutex);
  for (const auto &[id, e] : engine.state.table)
    if (e.record.url == url || (e.record.source_page && *e.record.source_page == url))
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
