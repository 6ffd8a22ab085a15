#include "download_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <sys/stat.h>
#include <unistd.h>

#include "dash_run.h"
#include "disk_space.h"
#include "engine_state.h"
#include "file_moves.h"
#include "filename.h"
#include "finish_ops.h"
#include "hls_download.h"
#include "http_download.h"
#include "http_probe.h"
#include "part_positions.h"
#include "site_logins.h"
#include "size_text.h"
#include "torrent_run.h"
#include "url.h"
#include "video_page_run.h"
#include "work_files.h"

namespace fs = std::filesystem;

namespace yorv::engine {

bool resume_validator_changed(const std::optional<std::string> &stored_etag,
                              const std::optional<DateTime> &stored_time,
                              const std::optional<std::string> &new_etag,
                              const std::optional<DateTime> &new_time) {
  if (stored_etag)
    return !new_etag || *new_etag != *stored_etag;
  if (new_etag)
    return true;
  if (!stored_time && !new_time)
    return false;
  if (stored_time && new_time)
    return *stored_time != *new_time;
  return true;
}

bool run_available(const DownloadRecord &r) {
  return r.kind == DownloadKind::Http || r.kind == DownloadKind::Hls || r.kind == DownloadKind::Dash ||
         r.kind == DownloadKind::Torrent;
}

namespace {

asio::awaitable<Result<ProbeInfo>> probe_raced(SharedHttpClient client, std::string url,
                                               RequestHeaders headers, std::string ua, HttpTimeouts timeouts,
                                               CancelToken token) {
  auto start = [client, url, headers, ua, timeouts](std::function<void(Result<ProbeInfo>)> complete,
                                                    std::function<void(std::function<void()>)> set_stop) {
    auto handle = start_probe(client, url, headers, ua, complete, timeouts);
    set_stop([handle]() mutable { handle.cancel(); });
  };
  Result<ProbeInfo> r = co_await async_once<ProbeInfo>(token, std::move(start));
  co_return r;
}

// Logins and cookies go only to the scheme, host and port they were given for: a transfer from an address
// that the probe was redirected to elsewhere carries neither.
RequestHeaders headers_for_address(RequestHeaders headers, std::string_view given, std::string_view target) {
  auto a = parse_url(given), b = parse_url(target);
  if (a && b && a->scheme == b->scheme && a->host == b->host && a->port == b->port)
    return headers;
  headers.auth.reset();
  headers.cookies.reset();
  std::erase_if(headers.extra, [](const HeaderPair &p) {
    std::string n = p.first;
    for (auto &c : n)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return n == "authorization" || n == "cookie";
  });
  return headers;
}

// The space check's verdict as the disk error it stands for (too little space, or a file too big for the file
// system): waiting and trying again cannot help.
Error space_error(const std::string &message) {
  return Error(message, ErrorKind::Io, message.starts_with("Not enough free space") ? ENOSPC : EFBIG);
}

// What a run hands to its transfer: the record as the run knows it, the transfer's spec and the shared
// progress of the download.
struct RunPlan {
  DownloadRecord rec;
  TransferSpec spec;
  SharedSegments video;
  SharedProgress progress;
};
using SharedPlan = std::shared_ptr<RunPlan>;

// The part file's name of download `id` now, or nothing when it is no longer listed.
std::optional<fs::path> listed_part_file(Engine &engine, uint64_t id) {
  StateLock lock(engine.state_mutex);
  auto it = engine.state.table.find(id);
  if (it == engine.state.table.end())
    return std::nullopt;
  return part_file_path(it->second.record);
}

// The file at the part file's name now (a relocation during the transfer renames it) is the one the transfer
// wrote. One put in its place gets no final name, and the positions that described the old one go.
Status written_file_in_place(Engine &engine, uint64_t id, RunPlan &plan) {
  const auto found = listed_part_file(engine, id);
  if (!found)
    return {}; // removed: the finish says so
  const fs::path &part = *found;
  Status same = check_same_file(part, *plan.spec.written);
  if (!same) {
    plan.video->replace({});
    plan.progress->downloaded = 0;
  }
  return same;
}

// The joined stream is the file at the part file's name now; one put in its place gets no final name. The
// download's size is the joined file's, an initialisation section counted: the size a later start checks a
// finished file still under its part name by.
Status stream_file_in_place(Engine &engine, uint64_t id, const FileIdentity &written) {
  const auto found = listed_part_file(engine, id);
  if (!found)
    return {}; // removed: the finish says so
  const fs::path &part = *found;
  if (Status same = check_same_file(part, written); !same)
    return same;
  std::error_code ec;
  const uint64_t size = fs::file_size(part, ec);
  if (ec)
    return fail(io_error("could not read the size of " + part.string(), ec.value()));
  StateLock lock(engine.state_mutex);
  if (auto it = engine.state.table.find(id); it != engine.state.table.end()) {
    it->second.record.total_size = size;
    it->second.progress->total = size;
    touch(it->second);
  }
  return {};
}

// GCC 12 pairs asio's frame allocator with the sized delete of the frame as a mismatch: a false report,
// silenced for this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<void> delete_stream_parts(EngineHandle engine, fs::path parts) {
  std::function<Result<int>()> work = [engine, parts]() -> Result<int> {
    if (engine->hooks.delete_stream_parts)
      engine->hooks.delete_stream_parts(parts);
    else
      remove_path(parts);
    return 0;
  };
  CancelToken never;
  co_await run_blocking<int>(engine->runtime->files(), never, std::move(work));
}
#pragma GCC diagnostic pop

// A stream's parts under their clean-up name, when the run gave them one, are deleted on the file pool, with
// no lock held and no one waiting.
void delete_stream_parts_later(const EngineHandle &engine, const fs::path &parts) {
  if (path_exists(parts))
    engine->runtime->spawn([engine, parts] { return delete_stream_parts(engine, parts); },
                           "stream parts deletion");
}

// The transfer proper: the positions of an older part file leave the list, then the bytes come, then the
// finish.
asio::awaitable<Status> transfer_and_finish(EngineHandle engine, uint64_t id, SharedPlan plan,
                                            CancelToken token) {
  std::vector<PartOnDisk> parts{
      {plan->spec.output_path, plan->rec.resumable && plan->rec.total_size.has_value(), plan->video}};
  if (Status cleared = co_await forget_old_positions(engine, id, std::move(parts), plan->progress, token);
      !cleared)
    co_return cleared;
  plan->spec.written = std::make_shared<FileIdentity>();
  Status moved = co_await download_http_file(plan->spec, engine->network, plan->video, plan->progress, token);
  if (!moved)
    co_return moved;
  if (token.cancelled())
    co_return tl::unexpected(Error::cancelled_error());
  if (Status same = written_file_in_place(*engine, id, *plan); !same)
    co_return same;
  Status finished = co_await finish_download_on_file_pool(engine, id, plan->rec);
  co_return finished;
}

} // namespace

// GCC 12 pairs asio's frame allocator with the sized delete of the frame as a mismatch once this body inlines
// its callees: a false report, silenced for this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<Status> run_download(EngineHandle engine, uint64_t id, CancelToken token) {
  DownloadRecord rec;
  SharedSegments video;
  SharedProgress progress;
  SharedLimiter limiter;
  {
    StateLock lock(engine->state_mutex);
    auto it = engine->state.table.find(id);
    if (it == engine->state.table.end())
      co_return fail("download was removed");
    rec = it->second.record;
    video = it->second.video;
    progress = it->second.progress;
    limiter = it->second.limiter;
  }
  if (!run_available(rec))
    co_return fail("this kind of download cannot be run here");
  if (rec.kind == DownloadKind::Torrent) {
    Status torrent = co_await run_torrent_download(engine, id, token);
    co_return torrent;
  }
  if (rec.pick_quality) {
    Status chosen = co_await choose_video_page_streams(engine, rec, token);
    if (!chosen)
      co_return chosen;
  } else if (rec.kind != DownloadKind::Dash) {
    Status refreshed = co_await refresh_stream_address(engine, id, rec, token);
    if (!refreshed)
      co_return refreshed;
  }
  Settings settings = engine_settings(*engine);
  if (!rec.headers.auth) {
    if (auto login = site_login_for_url(settings, rec.url))
      rec.headers.auth = login;
  }
  rec.connections = connections_for_host(settings, rec.url, rec.connections);
  if (rec.kind == DownloadKind::Dash)
    co_return co_await run_dash(engine, id, rec, token);

  // Probe, raced with the token.
  SharedHttpClient client = shared_http_client(engine->network->client_slot);
  std::string ua = settings.user_agent;
  // A stream's playlist comes beside the probe: its run takes it when the probe leads to the same address
  // with the same headers.
  std::shared_ptr<HlsPrefetch> prefetch;
  if (rec.kind == DownloadKind::Hls) {
    HlsJob ahead;
    ahead.url = rec.url;
    ahead.headers = rec.headers;
    ahead.user_agent = ua;
    ahead.client = client;
    prefetch = start_hls_prefetch(ahead, engine->runtime->io(), token);
  }
  struct DropUnused {
    std::shared_ptr<HlsPrefetch> &p;
    ~DropUnused() { drop_hls_prefetch(p); }
  } drop_unused{prefetch};
  auto probed = co_await probe_raced(client, rec.url, rec.headers, ua, engine->hooks.http_timeouts, token);
  if (!probed) {
    Error failed = probed.error();
    if (!rec.headers.auth)
      explain_unsent_login(failed, settings, rec.url);
    co_return tl::unexpected(failed);
  }
  const ProbeInfo &probe = *probed;

  uint64_t progress_bytes = video->done_bytes();
  if (is_web_page_response(probe)) {
    if (rec.downloaded > 0 || progress_bytes > 0 || !video->saved().empty())
      co_return fail(
          "the link now opens a web page instead of the file; the part already downloaded was kept (use "
          "\"Refresh download address\")");
    co_return fail("the address opens a web page, not a file (the link may have expired - use \"Refresh "
                   "download address\")");
  }

  // Resume validation.
  bool changed = false;
  bool from_zero = false; // no part kept: the transfer is of the copy the probe saw
  {
    std::lock_guard seg(video->mutex);
    uint64_t done = video->done_bytes_locked();
    if (done > 0)
      changed = resume_validator_changed(rec.etag, rec.server_time, probe.etag, probe.last_modified);
    bool keep = false;
    if (rec.total_size && probe.total_size && *rec.total_size == *probe.total_size && !changed &&
        probe.resumable)
      keep = true;
    if (!rec.total_size && !changed && probe.resumable)
      keep = true;
    if (!keep) {
      video->segments.clear();
      video->unwritten.clear();
    }
    from_zero = !keep || done == 0;
  }

  if (probe.headers_used)
    rec.headers = *probe.headers_used;
  rec.final_url = probe.final_url;
  rec.resumable = probe.resumable;
  rec.kind = probe.is_playlist ? DownloadKind::Hls : DownloadKind::Http;
  // Stored validators of a copy of which nothing is kept would only make every range request fail
  // (If-Range) or look like a change: a transfer from zero takes the probe's, also when it has none.
  if (changed || from_zero) {
    rec.server_time = probe.last_modified;
    rec.etag = probe.etag;
  } else {
    if (probe.last_modified)
      rec.server_time = probe.last_modified;
    if (probe.etag)
      rec.etag = probe.etag;
  }
  if (probe.total_size)
    rec.total_size = probe.total_size;
  rec.connections = connections_for_host(settings, probe.final_url, rec.connections);
  if (rec.kind != DownloadKind::Http && rec.kind != DownloadKind::Hls)
    co_return fail("this kind of download cannot be run here");

  // Automatic naming and the write-back, in one critical section so that two runs never pick the same name.
  bool rename = rec.auto_name && video->saved().empty() && rec.downloaded == 0 && !probe.file_name.empty() &&
                probe.file_name != rec.file_name;
  std::string new_category = rec.category;
  fs::path new_folder = rec.save_dir;
  if (rename) {
    new_category = category_for_download(settings, probe.file_name, rec.url);
    if (same_path(rec.save_dir, category_save_dir(settings, rec.category)))
      new_folder = category_save_dir(settings, new_category);
    std::error_code ec;
    fs::create_directories(new_folder, ec);
  }
  {
    StateLock lock(engine->state_mutex);
    if (rename) {
      const auto table = records_holding_names(engine->state, id);
      rec.file_name = unique_target_name(table, new_folder, sanitize_file_name(probe.file_name));
      rec.save_dir = new_folder;
      rec.category = new_category;
    }
    rec.auto_name = false;
    auto it = engine->state.table.find(id);
    if (it != engine->state.table.end()) {
      auto &r = it->second.record;
      touch(it->second);
      r.total_size = rec.total_size;
      r.resumable = rec.resumable;
      r.kind = rec.kind;
      r.final_url = rec.final_url;
      if (rename) {
        r.file_name = rec.file_name;
        r.save_dir = rec.save_dir;
        r.category = rec.category;
      } else {
        // A move or rename made while the probe ran stays, and the transfer writes where it points.
        rec.file_name = r.file_name;
        rec.save_dir = r.save_dir;
        rec.category = r.category;
      }
      r.server_time = rec.server_time;
      r.etag = rec.etag;
      r.auto_name = false;
      if (r.status == DownloadStatus::Connecting)
        r.status = DownloadStatus::Downloading;
      if (rec.total_size)
        progress->total = *rec.total_size;
    }
    engine->state.dirty = true;
  }

  // Free space for what is still missing, in the work folder and in the save folder.
  if (rec.total_size) {
    uint64_t have = video->done_bytes();
    uint64_t needed = *rec.total_size > have ? *rec.total_size - have : 0;
    if (auto msg = check_disk_space(work_dir(rec), needed, *rec.total_size))
      co_return fail(space_error(*msg));
    if (!same_path(work_dir(rec), rec.save_dir)) {
      if (auto msg = check_disk_space(rec.save_dir, *rec.total_size, *rec.total_size))
        co_return fail(space_error(*msg));
    }
  }

  if (rec.kind == DownloadKind::Hls) {
    // A finish a crash cut short left the final name as a second name of the part file, which the join
    // writes again from its start: that name goes first, and the finish gives it again.
    if (const fs::path part = part_file_path(rec), target = download_target_path(rec);
        !same_path(part, target) && same_regular_file(part, target))
      ::unlink(target.c_str());
    HlsJob job;
    job.url = rec.final_url ? *rec.final_url : rec.url;
    job.headers = headers_for_address(rec.headers, rec.url, job.url);
    job.user_agent = ua;
    job.target = part_file_path(rec);
    job.parts_dir = segment_parts_path(rec);
    job.limiter = limiter;
    job.global_limiter = engine->network->global_limiter;
    job.client = client;
    job.connections = rec.connections;
    job.retries = settings.retries;
    job.retry_unit = engine->hooks.retry_unit;
    job.io = &engine->runtime->io();
    job.pool = &engine->runtime->pool();
    job.files = &engine->runtime->files();
    job.written = std::make_shared<FileIdentity>();
    job.prefetched = prefetch;
    if (auto stored = engine->hooks.stream_part_stored)
      job.part_stored = [stored = std::move(stored), id](uint64_t part) { stored(id, part); };
    // Once the file is whole its parts take a clean-up name, and go after the finish.
    job.parts_cleanup = parts_cleanup_path(
        rec, static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    const fs::path cleanup = job.parts_cleanup;
    const std::shared_ptr<FileIdentity> written = job.written;
    Status hls = co_await run_hls(std::move(job), progress, token);
    if (hls && token.cancelled())
      hls = tl::unexpected(Error::cancelled_error());
    if (hls)
      hls = stream_file_in_place(*engine, id, *written);
    if (hls) {
      Status finished = co_await finish_download_on_file_pool(engine, id, rec);
      hls = finished;
    }
    delete_stream_parts_later(engine, cleanup);
    co_return hls;
  }

  TransferSpec spec;
  spec.total_size = rec.total_size;
  spec.video_cdn = is_video_cdn_url(rec.final_url ? *rec.final_url : rec.url);
  spec.url = rec.final_url ? *rec.final_url : rec.url;
  spec.headers = headers_for_address(rec.headers, rec.url, spec.url);
  spec.default_user_agent = ua;
  spec.output_path = part_file_path(rec);
  spec.if_range = if_range_value(rec.etag, rec.server_time);
  spec.etag = rec.etag;
  spec.last_modified = rec.server_time;
  spec.own_limiter = limiter;
  spec.min_split = kib_bytes(std::max<uint64_t>(settings.min_split_kb, 32));
  spec.connections = rec.connections;
  spec.retry_budget = settings.retries;
  spec.resumable = rec.resumable;
  spec.timeouts = engine->hooks.http_timeouts;
  spec.retry_unit = engine->hooks.retry_unit;
  auto plan = std::make_shared<RunPlan>(RunPlan{std::move(rec), std::move(spec), video, progress});
  Status done = co_await transfer_and_finish(engine, id, std::move(plan), token);
  co_return done;
}
#pragma GCC diagnostic pop

} // namespace yorv::engine
