#pragma once
// The video resolution requests of the local API: each is resolved off the API thread, by a small pool of
// worker threads, and answered with the page's choices as compact JSON.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "api_request.h"

namespace yorv::app {

using ResolveFn = std::function<std::string(const ResolveRequest &)>;

// How long one run of the video downloader may take for a request before it is stopped.
inline constexpr std::chrono::milliseconds resolve_time_limit = std::chrono::minutes(2);
// Requests that wait for a free worker at most; one more is answered as busy at once.
inline constexpr std::size_t resolve_queue_limit = 16;

// The reply for one request: the page read by the video downloader (with the browser's cookies when given),
// each run of the tool stopped after resolve_time_limit.
std::string resolve_video_request(const ResolveRequest &request);
// The same reply with another limit for each run of the tool.
ResolveFn video_page_resolver(std::chrono::milliseconds time_limit);

// Runs `resolve` on a worker and hands its reply to `answer` (on the worker's thread, or on the caller's
// when no worker takes the request). At most four resolutions run at once and resolve_queue_limit wait;
// a request beyond them, a worker that cannot be started and a resolution that throws are answered
// with a failure reply.
void start_resolve_worker(ResolveRequest request, ResolveFn resolve, std::function<void(std::string)> answer);

} // namespace yorv::app
