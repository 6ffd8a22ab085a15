/*
 * Turns a video page into stream addresses on a download record. Each public coroutine goes
 * through read_page, which runs yt-dlp on the blocking pool and waits for the options it found.
 * Choosing streams changes the caller's record alone, while a refresh also writes the same
 * addresses into the engine's table. The state lock is taken after the page read, not across it,
 * so the table entry is looked up by id at that point.
 */
#include "video_page_run.h"

#include "engine_state.h"
#include "tools.h"
#include "video_page.h"

namespace yorv::engine {
namespace {

// Reads the page on the blocking pool; the tool is stopped when the token fires.
asio::awaitable<Result<VideoPageInfo>> read_page(EngineHandle engine, std::string page, CancelToken token) {
  VideoToolOptions options;
  options.ytdlp = find_tool_exe("yt-dlp", tool_dirs(engine->data_folder));
  options.time_limit = engine->hooks.video_tool_time_limit;
  // Shared by the cancel callback and the pool work, either of which may outlast the other. The
  // tool gets a raw pointer to the flag, kept valid by the copy inside the work lambda.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto reg = token.on_cancel([stop] { stop->store(true); });
  std::function<Result<VideoPageInfo>()> work = [page, options, stop]() mutable {
    options.cancel = stop.get();
    return grab_video_page(page, {}, options);
  };
  Result<VideoPageInfo> info =
      co_await run_blocking<VideoPageInfo>(engine->runtime->pool(), token, std::move(work));
  co_return info;
}

void take_option(DownloadRecord &rec, const VideoOption &o) {
  rec.url = o.video_url;
  // The final address was learned from the old url and says nothing about the new one.
  rec.final_url.reset();
  rec.audio_url = o.audio_url;
  filter_extra_headers(rec.headers, o.headers);
}

} // namespace

asio::awaitable<Status> choose_video_page_streams(EngineHandle engine, DownloadRecord &rec,
                                                  CancelToken token) {
  // Copied before the page read, because take_option later overwrites rec.url, which serves as the
  // page address when no source page is stored.
  const std::string page = rec.source_page ? *rec.source_page : rec.url;
  Result<VideoPageInfo> info = co_await read_page(engine, page, token);
  if (!info)
    co_return tl::unexpected(info.error());
  const std::string wanted = rec.pick_quality.value_or("");
  std::optional<VideoOption> chosen;
  for (const auto &o : info->options)
    if (!chosen && o.key == wanted)
      chosen = o;
  if (!chosen)
    chosen = select_stream_formats(info->options, wanted);
  if (!chosen)
    co_return fail("no downloadable video was found on this page");
  take_option(rec, *chosen);
  rec.kind = rec.audio_url ? DownloadKind::Dash : DownloadKind::Http;
  co_return Status{};
}

asio::awaitable<Status> refresh_stream_address(EngineHandle engine, uint64_t id, DownloadRecord &rec,
                                               CancelToken token) {
  if (!rec.source_page || !rec.source_key)
    co_return Status{};
  // Progress outweighs age: a record with one downloaded byte is refreshed after ten seconds, an
  // untouched one is left alone up to 1800 seconds.
  const bool progress = !rec.segments.empty() || rec.downloaded != 0;
  const auto age = engine->utc_now() - rec.added_at;
  if (!progress && age <= std::chrono::seconds(1800))
    co_return Status{};
  Result<VideoPageInfo> info = co_await read_page(engine, *rec.source_page, token);
  if (!info) {
    if (info.error().cancelled())
      co_return tl::unexpected(info.error());
    co_return Status{}; // the stored addresses are used
  }
  const VideoOption *chosen = nullptr;
  for (const auto &o : info->options)
    if (!chosen && o.key == *rec.source_key)
      chosen = &o;
  // No other quality is substituted, since data already downloaded belongs to the old one.
  if (!chosen)
    co_return Status{};
  take_option(rec, *chosen);
  StateLock lock(engine->state_mutex);
  auto it = engine->state.table.find(id);
  if (it != engine->state.table.end()) {
    auto &r = it->second.record;
    touch(it->second);
    r.url = rec.url;
    r.final_url.reset();
    r.audio_url = rec.audio_url;
    r.headers = rec.headers;
  }
  engine->state.dirty = true;
  co_return Status{};
}

asio::awaitable<std::optional<std::string>> renewed_audio_address(EngineHandle engine, std::string page,
                                                                  std::string key, CancelToken token) {
  Result<VideoPageInfo> info = co_await read_page(engine, page, token);
  if (!info)
    co_return std::nullopt;
  for (const auto &o : info->options)
    if (o.key == key)
      co_return o.audio_url;
  co_return std::nullopt;
}

} // namespace yorv::engine
