#pragma once
// Downloads made from video pages: the page is read again by the video downloader when the download starts,
// and the addresses of the chosen quality replace the stored ones.

#include <cstdint>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "manager.h"

namespace yorv::engine {

// The choice of a page for its wanted quality: its streams and request headers become the record's addresses
// (separate audio makes it a Dash download). "no downloadable video was found on this page" when none fits.
asio::awaitable<Status> choose_video_page_streams(EngineHandle engine, DownloadRecord &rec,
                                                  CancelToken token);

// For a download that knows its page and quality key: fresh addresses of the same quality, unless it was
// added less than half an hour ago and has nothing downloaded. Only a cancellation fails.
asio::awaitable<Status> refresh_stream_address(EngineHandle engine, uint64_t id, DownloadRecord &rec,
                                               CancelToken token);

// The audio address the page now gives for a quality key; none when the page cannot be read or has none.
asio::awaitable<std::optional<std::string>> renewed_audio_address(EngineHandle engine, std::string page,
                                                                  std::string key, CancelToken token);

} // namespace yorv::engine
