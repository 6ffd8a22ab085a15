/*
 * Fetches a download whose video and audio are separate streams, then has ffmpeg join the two part
 * files into one. run_dash takes the segment lists, progress and limiter from the state table and
 * works on its own copy of the record, so fetch_streams writes what the probes found back to the
 * table under the state lock. The video is transferred before the audio, because the audio's
 * counting starts where the video's ends. If both parts are already whole on disk, fetching is
 * skipped and the run goes straight to the join. The first error or cancellation ends the run
 * before the later stages.
 */
#include "dash_run.h"

#include <limits>

#include <mutex>

#include "disk_space.h"
#include "engine_state.h"
#include "finish_ops.h"
#include "http_download.h"
#include "http_probe.h"
#include "media_join.h"
#include "part_positions.h"
#include "tools.h"
#include "video_page_run.h"
#include "work_files.h"

namespace fs = std::filesystem;

// GCC 12 reports asio's coroutine frame release as a mismatched delete once these coroutines are inlined
// into one another; the frame is allocated and released by the same class operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace yorv::engine {
namespace {

using ProbePair = std::pair<ProbeInfo, ProbeInfo>;

// Both probes at once: the first failure drops the other; the token ends both.
asio::awaitable<Result<ProbePair>> probe_both(SharedHttpClient client, std::string video_url,
                                              std::string audio_url, RequestHeaders headers, std::string ua,
                                              HttpTimeouts timeouts, CancelToken token) {
  auto start = [=](std::function<void(Result<ProbePair>)> complete,
                   std::function<void(std::function<void()>)> set_stop) {
    // Shared by both probe callbacks and the stop function, each of which holds a pointer to it,
    // so it outlives this call.
    struct Both {
      std::mutex mutex;
      std::optional<ProbeInfo> video, audio;
      // Set under the mutex by the first failure, the second success or a stop. Results that come
      // later are dropped, so complete runs at most once.
      bool ended = false;
      std::vector<ProbeHandle> handles;
    };
    auto both = std::make_shared<Both>();
    auto on_result = [both, complete](bool is_video, Result<ProbeInfo> r) {
      // Filled under the lock but used after it is released: a cancel that reported back on this
      // thread would otherwise block on the same mutex.
      std::vector<ProbeHandle> stop;
      std::optional<Result<ProbePair>> out;
      {
        std::lock_guard lock(both->mutex);
        if (both->ended)
          return;
        if (!r) {
          both->ended = true;
          stop = both->handles;
          out = tl::unexpected(r.error());
        } else {
          (is_video ? both->video : both->audio) = std::move(*r);
          if (both->video && both->audio) {
            both->ended = true;
            out = ProbePair{*both->video, *both->audio};
          }
        }
      }
      for (auto &h : stop)
        h.cancel();
      if (out)
        complete(std::move(*out));
    };
    // Held until both handles are stored. A probe that fails early on another thread waits in
    // on_result, and then finds the other probe's handle to cancel.
    std::lock_guard lock(both->mutex);
    both->handles.push_back(start_probe(
        client, video_url, headers, ua, [on_result](Result<ProbeInfo> r) { on_result(true, r); }, timeouts));
    both->handles.push_back(start_probe(
        client, audio_url, headers, ua, [on_result](Result<ProbeInfo> r) { on_result(false, r); }, timeouts));
    // Marks the pair as ended before cancelling, so whatever the cancelled probes still report is
    // ignored. It does not call complete itself.
    set_stop([both]() {
      std::vector<ProbeHandle> stop;
      {
        std::lock_guard l(both->mutex);
        both->ended = true;
        stop = both->handles;
      }
      for (auto &h : stop)
        h.cancel();
    });
  };
  Result<ProbePair> r = co_await async_once<ProbePair>(token, std::move(start));
  co_return r;
}

// An empty list means no ranges were laid out yet, so it counts as unfinished. The end is
// exclusive: with end 100, a segment at pos 99 still lacks one byte and one at pos 100 is done.
bool complete_list(SegmentList &list) {
  std::lock_guard lock(list.mutex);
  if (list.segments.empty())
    return false;
  for (const auto &s : list.segments)
    if (s.pos < s.end)
      return false;
  return true;
}

// Looks at the entry itself without following a link, and takes an error code so that a failed
// lookup does not throw.
bool file_there(const fs::path &p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// The saved part of a stream may go on only when the server still has the same file.
bool stream_unchanged(const std::optional<uint64_t> &old_size, const std::optional<std::string> &old_etag,
                      const std::optional<DateTime> &old_time, const ProbeInfo &probe) {
  // Two unknown sizes compare equal here, so the tag or time below then decides.
  if (old_size != probe.total_size || !probe.resumable)
    return false;
  // Once either side has an etag, both must have one and match; a tag that appeared or vanished
  // counts as a change. The time is compared only when neither side has a tag.
  if (old_etag || probe.etag)
    return old_etag && probe.etag && *old_etag == *probe.etag;
  return old_time == probe.last_modified;
}

// Both streams share the record's headers, connection count and limiter. Size, resumability and
// validators come from the stream's own probe, and base is the count at which this stream begins:
// 0 for the video, the video's size for the audio.
TransferSpec stream_spec(const Engine &engine, const DownloadRecord &rec, const Settings &settings,
                         const SharedLimiter &limiter, const ProbeInfo &probe, std::string url,
                         const fs::path &out, uint64_t base) {
  TransferSpec spec;
  spec.total_size = probe.total_size;
  spec.url = std::move(url);
  // Reads spec.url because url was moved from on the line before.
  spec.video_cdn = is_video_cdn_url(spec.url);
  spec.headers = rec.headers;
  spec.default_user_agent = settings.user_agent;
  spec.output_path = out;
  // Built from the probe's validators, so that a server whose file has changed since then answers
  // with the whole file instead of a range of the new one.
  spec.if_range = if_range_value(probe.etag, probe.last_modified);
  spec.own_limiter = limiter;
  // Kilobytes to bytes with a floor of 32: a setting of 8 gives 32768, a setting of 100 gives
  // 102400.
  spec.min_split = std::max<uint64_t>(settings.min_split_kb, 32) * 1024;
  spec.base_count = base;
  spec.connections = rec.connections;
  spec.retry_budget = settings.retries;
  spec.resumable = probe.resumable;
  spec.timeouts = engine.hooks.http_timeouts;
  spec.retry_unit = engine.hooks.retry_unit;
  return spec;
}

// Moves on only from Connecting, so a status that something else has set meanwhile is not
// overwritten.
void set_downloading(Engine &engine, uint64_t id) {
  StateLock lock(engine.state_mutex);
  auto it = engine.state.table.find(id);
  if (it != engine.state.table.end() && it->second.record.status == DownloadStatus::Connecting) {
    it->second.record.status = DownloadStatus::Downloading;
    touch(it->second);
  }
  engine.state.dirty = true;
}

// Probes both streams, keeps or restarts each, then transfers the video and then the audio.
asio::awaitable<Status> fetch_streams(EngineHandle engine, uint64_t id, DownloadRecord &rec,
                                      SharedSegments video, SharedSegments audio, SharedProgress progress,
                                      SharedLimiter limiter, const Settings &settings, CancelToken token) {
  const fs::path video_part = video_part_path(rec), audio_part = audio_part_path(rec);
  if (!rec.pick_quality) { // a page read at this start already gave fresh addresses
    Status refreshed = co_await refresh_stream_address(engine, id, rec, token);
    if (!refreshed)
      co_return refreshed;
    // Checked again after the refresh, which was handed the record, because audio_url is
    // dereferenced below.
    if (!rec.audio_url)
      co_return fail("this download has no audio stream");
  }
  SharedHttpClient client = shared_http_client(engine->network->client_slot);
  const std::string ua = settings.user_agent;
  const auto timeouts = engine->hooks.http_timeouts;
  const std::string audio_url = *rec.audio_url;
  Result<ProbePair> probes =
      co_await probe_both(client, rec.url, audio_url, rec.headers, ua, timeouts, token);
  if (!probes)
    co_return tl::unexpected(probes.error());
  const ProbeInfo *vp = &probes->first, *ap = &probes->second;

  // The record stores only the sum and the video's size, so the old audio size is their
  // difference: 1000 in total with 700 of video gives 300. It stays empty if either is unknown,
  // and a sum below the video's size gives 0 instead of wrapping.
  std::optional<uint64_t> old_audio_size;
  if (rec.total_size && rec.video_size)
    old_audio_size = *rec.total_size >= *rec.video_size ? *rec.total_size - *rec.video_size : 0;
  // Must run before the record's fields are overwritten below, since it compares the old values
  // with the new probe. Each stream is judged alone: a changed audio file drops the audio's
  // positions and leaves the video's.
  if (!stream_unchanged(rec.video_size, rec.etag, rec.server_time, *vp))
    video->replace({});
  if (!stream_unchanged(old_audio_size, rec.audio_etag, rec.audio_server_time, *ap))
    audio->replace({});

  rec.video_size = vp->total_size;
  // Cleared first so that an old sum does not survive when one of the new sizes is unknown. A sum
  // too large for 64 bits is held at the maximum.
  rec.total_size.reset();
  if (vp->total_size && ap->total_size)
    rec.total_size = *vp->total_size > std::numeric_limits<uint64_t>::max() - *ap->total_size
                         ? std::numeric_limits<uint64_t>::max()
                         : *vp->total_size + *ap->total_size;
  rec.resumable = vp->resumable && ap->resumable;
  rec.final_url = vp->final_url;
  rec.server_time = vp->last_modified;
  rec.etag = vp->etag;
  rec.audio_server_time = ap->last_modified;
  rec.audio_etag = ap->etag;
  {
    // The row may have been removed during the probes; then only this run's copy has the new
    // values.
    StateLock lock(engine->state_mutex);
    auto it = engine->state.table.find(id);
    if (it != engine->state.table.end()) {
      auto &r = it->second.record;
      touch(it->second);
      r.video_size = rec.video_size;
      r.total_size = rec.total_size;
      r.resumable = rec.resumable;
      r.final_url = rec.final_url;
      r.server_time = rec.server_time;
      r.etag = rec.etag;
      r.audio_server_time = rec.audio_server_time;
      r.audio_etag = rec.audio_etag;
      if (r.status == DownloadStatus::Connecting)
        r.status = DownloadStatus::Downloading;
      if (rec.total_size)
        progress->total = *rec.total_size;
    }
    engine->state.dirty = true;
  }
  // Each part goes on only from the bytes its file still holds, as its transfer resumes it.
  std::vector<PartOnDisk> parts{{video_part, vp->resumable && vp->total_size.has_value(), video},
                                {audio_part, ap->resumable && ap->total_size.has_value(), audio}};
  if (Status checked = co_await forget_old_positions(engine, id, std::move(parts), progress, token); !checked)
    co_return checked;

  // Parts and joined file lie on disk together until the join is over, so twice the total is
  // needed, less what is already fetched: a total of 1000 with 400 done asks for 1600. With an
  // unknown total the check is skipped.
  if (rec.total_size) {
    const uint64_t done = video->done_bytes() + audio->done_bytes();
    const uint64_t twice = *rec.total_size > std::numeric_limits<uint64_t>::max() / 2
                               ? std::numeric_limits<uint64_t>::max()
                               : 2 * *rec.total_size;
    if (auto msg = check_disk_space(work_dir(rec), twice > done ? twice - done : 0, *rec.total_size))
      co_return fail(*msg);
  }

  // Named locals, not temporaries, in the co_await expressions: GCC 12 mishandles those.
  TransferSpec video_spec = stream_spec(*engine, rec, settings, limiter, *vp, vp->final_url, video_part, 0);
  CancelToken video_token = token.child();
  Status v = co_await download_http_file(video_spec, engine->network, video, progress, video_token);
  if (!v)
    co_return v;
  if (token.cancelled())
    co_return tl::unexpected(Error::cancelled_error());
  // With an unknown video size, the shared counter as it stands after the video serves as the
  // audio's starting count.
  const uint64_t base = vp->total_size ? *vp->total_size : progress->downloaded.load();
  // The audio address of a video page may have expired while the video ran: ask the page again.
  std::string audio_address = ap->final_url;
  // Asked only while audio bytes are still missing. If no new address comes back, the probed one
  // is used.
  if (!complete_list(*audio) && rec.source_page && rec.source_key) {
    const std::string page = *rec.source_page, key = *rec.source_key;
    std::optional<std::string> renewed = co_await renewed_audio_address(engine, page, key, token);
    if (token.cancelled())
      co_return tl::unexpected(Error::cancelled_error());
    if (renewed)
      audio_address = *renewed;
  }
  // A renewed address still goes with the first probe's size and validators, so the saved audio
  // positions keep their meaning.
  TransferSpec audio_spec =
      stream_spec(*engine, rec, settings, limiter, *ap, audio_address, audio_part, base);
  CancelToken audio_token = token.child();
  Status a = co_await download_http_file(audio_spec, engine->network, audio, progress, audio_token);
  if (!a)
    co_return a;
  // Without this, a cancel that came in during a transfer that still succeeded would let run_dash
  // go on to the join.
  if (token.cancelled())
    co_return tl::unexpected(Error::cancelled_error());
  co_return Status{};
}

asio::awaitable<Status> join_streams(EngineHandle engine, const DownloadRecord &rec, SharedProgress progress,
                                     CancelToken token) {
  const fs::path video_part = video_part_path(rec), audio_part = audio_part_path(rec);
  progress->joining = true;
  const fs::path output = part_file_path(rec);
  JoinOptions options;
  options.ffmpeg = find_tool_exe("ffmpeg", tool_dirs(engine->data_folder));
  // Carries the token's cancellation to the converter, which is given a plain pointer to this
  // flag.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto reg = token.on_cancel([stop] { stop->store(true); });
  options.cancel = stop.get();
  const std::string name = rec.file_name;
  // Not raced with the token: the converter itself stops on cancellation, and is reaped before the run ends.
  CancelToken never;
  // Captures stop although the body does not use it: options.cancel points into it, so the flag
  // must live as long as the job.
  std::function<Result<bool>()> join = [video_part, audio_part, output, name, options,
                                        stop]() -> Result<bool> {
    Status s = mux_with_ffmpeg(video_part, audio_part, output, name, options);
    if (!s)
      return tl::unexpected(s.error());
    return true;
  };
  Result<bool> joined = co_await run_blocking<bool>(engine->runtime->pool(), never, std::move(join));
  if (!joined)
    co_return tl::unexpected(joined.error());
  // Reached only after a successful join. A failed one leaves both parts in place, so a later run
  // can join them without fetching again. A part that cannot be deleted does not fail the
  // download.
  std::error_code ec;
  fs::remove(video_part, ec);
  fs::remove(audio_part, ec);
  co_return Status{};
}

} // namespace

asio::awaitable<Status> run_dash(EngineHandle engine, uint64_t id, DownloadRecord rec_in, CancelToken token) {
  auto owned = std::make_unique<DownloadRecord>(std::move(rec_in));
  DownloadRecord &rec = *owned;
  if (!rec.audio_url)
    co_return fail("this download has no audio stream");
  // Taken under the lock and then used without it. The transfers update these same objects, so the
  // table's row sees the progress as it happens.
  SharedSegments video, audio;
  SharedProgress progress;
  SharedLimiter limiter;
  {
    StateLock lock(engine->state_mutex);
    auto it = engine->state.table.find(id);
    if (it == engine->state.table.end())
      co_return fail("download was removed");
    video = it->second.video;
    audio = it->second.audio;
    progress = it->second.progress;
    limiter = it->second.limiter;
  }
  Settings settings = engine_settings(*engine);
  const fs::path video_part = video_part_path(rec), audio_part = audio_part_path(rec);

  // Finished positions alone are not enough, because a part file may have been deleted since they
  // were saved.
  bool nothing_left =
      complete_list(*video) && complete_list(*audio) && file_there(video_part) && file_there(audio_part);
  if (nothing_left) {
    // Fetched whole: joined only while both files still hold every byte.
    std::vector<PartOnDisk> parts{{video_part, true, video}, {audio_part, true, audio}};
    if (Status checked = co_await forget_old_positions(engine, id, std::move(parts), progress, token);
        !checked)
      co_return checked;
    // The check above may have taken back positions whose bytes are gone; the run then falls
    // through to fetching.
    nothing_left = complete_list(*video) && complete_list(*audio);
  }
  if (nothing_left) {
    // On this path fetch_streams, which otherwise moves the status on from Connecting, does not
    // run.
    set_downloading(*engine, id);
  } else {
    Status fetched =
        co_await fetch_streams(engine, id, rec, video, audio, progress, limiter, settings, token);
    if (!fetched)
      co_return fetched;
  }

  Status joined = co_await join_streams(engine, rec, progress, token);
  if (!joined)
    co_return joined;
  co_return co_await finish_download_on_file_pool(engine, id, rec);
}

} // namespace yorv::engine
