#pragma once
// The video resolution requests of the local API: each is resolved off the API thread, by a small pool of
// worker threads, and answered with the page's choices as compact JSON.

#include <functional>
#include <string>

#include "api_request.h"

namespace yorv::app {

using ResolveFn = std::function<std::string(const ResolveRequest &)>;

// The reply for one request: the page read by the video downloader (with the browser's cookies when given).
std::string resolve_video_request(const ResolveRequest &request);

// Runs `resolve` on a worker and hands its reply to `answer` (on the worker's thread). At most four
// resolutions run at once; further requests wait for a free worker.
void start_resolve_worker(ResolveRequest request, ResolveFn resolve, std::function<void(std::string)> answer);

} // namespace yorv::app
