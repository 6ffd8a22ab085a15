/*
 * Runs one GET on the shared reactor and turns its callbacks into a single awaited result. The
 * head callback checks the status, the body callback passes chunks on, and the end callback picks
 * the outcome and completes the coroutine. All three share one GetState, kept alive by their
 * captures.
 */
#include "update_http.h"

#include <mutex>

#include <fmt/format.h>

#include "runtime.h"

namespace yorv::engine {

namespace {

struct GetState {
  std::mutex mutex;
  std::function<void(Result<std::optional<UpdateError>>)> complete;
  HttpCall call;
  long status = 0;
  std::optional<UpdateError> stopped; // a handler's error
};

} // namespace

asio::awaitable<UpdateStatus> update_get(SharedHttpClient client, std::string url, HttpTimeouts timeouts,
                                         std::function<std::optional<UpdateError>()> on_start,
                                         UpdateChunkHandler on_chunk, CancelToken token) {
  auto start = [client, url, timeouts, on_start = std::move(on_start), on_chunk = std::move(on_chunk)](
                   std::function<void(Result<std::optional<UpdateError>>)> complete,
                   std::function<void(std::function<void()>)> set_stop) mutable {
    auto st = std::make_shared<GetState>();
    st->complete = std::move(complete);
    HttpRequest request{client, url, {}, std::nullopt};
    request.add_header("User-Agent", std::string(update_user_agent));
    HttpHandlers h;
    h.on_head = [st, on_start](const HttpResponseHead &head) {
      st->status = head.status;
      if (head.status < 200 || head.status > 299)
        return false;
      // Runs only after the status check, so a 404 never reaches it; an error from it refuses the
      // body.
      if (on_start)
        st->stopped = on_start();
      return !st->stopped;
    };
    h.on_body = [st, on_chunk](std::string_view chunk) {
      if (st->stopped)
        return BodyStep::stop();
      // Unlike `on_start`, `on_chunk` is not tested first, so it must not be empty.
      st->stopped = on_chunk(chunk);
      return st->stopped ? BodyStep::stop() : BodyStep::go();
    };
    h.on_end = [st](Status end) {
      Result<std::optional<UpdateError>> r;
      // The order decides which error is told: a handler's own error comes before whatever end its
      // stop caused, then a refused status (404 gives "HTTP 404"). Status 0 means no head came,
      // which leaves the transport error.
      if (st->stopped)
        r = st->stopped;
      else if (st->status != 0 && (st->status < 200 || st->status > 299))
        r = fail(fmt::format("HTTP {}", st->status), ErrorKind::Network, static_cast<int>(st->status));
      else if (!end)
        r = tl::unexpected(end.error());
      else
        r = std::optional<UpdateError>();
      std::function<void(Result<std::optional<UpdateError>>)> done;
      {
        std::lock_guard lock(st->mutex);
        // Moved out under the lock and called after it, so the continuation never runs with the
        // mutex held.
        done = std::move(st->complete);
        st->complete = nullptr;
        st->call = HttpCall{};
      }
      if (done)
        done(std::move(r));
    };
    HttpCall call = HttpReactor::instance().start(std::move(request), std::move(h), timeouts);
    {
      std::lock_guard lock(st->mutex);
      st->call = call;
    }
    set_stop([call]() mutable { call.cancel(); });
  };
  // Two layers: the outer error is the client's, the inner optional a handler's.
  Result<std::optional<UpdateError>> r =
      co_await async_once<std::optional<UpdateError>>(token, std::move(start));
  UpdateStatus out;
  if (!r)
    out = update_fail(r.error());
  else if (*r)
    out = update_fail(**r);
  co_return out;
}

} // namespace yorv::engine
