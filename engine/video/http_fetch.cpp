/*
 * Fetches a whole HTTP body into memory and hands it to a coroutine as one result. The request
 * goes to the reactor with three handlers that share one heap-allocated state: the head sets the
 * status, body chunks are paid for and appended, and the end turns what was gathered into a body
 * or an error. The text fetch is the same transfer followed by a UTF-8 repair.
 */
#include "http_fetch.h"

#include <atomic>
#include <mutex>

#include <fmt/format.h>

#include "runtime.h"
#include "utf8_text.h"

namespace yorv::engine {
namespace {

struct FetchState {
  // Guards the call and the completion, which the starting code and the end handler both touch.
  std::mutex mutex;
  HttpCall call;
  std::string body;
  long status = 0;
  bool too_large = false;
  double credit_global = 0, credit_own = 0; // of the chunk under way, paid for already
  std::function<void(Result<std::string>)> complete;
};

} // namespace

asio::awaitable<Result<std::string>> fetch_bytes_or_cancel(FetchRequest request, CancelToken token) {
  auto start = [request](std::function<void(Result<std::string>)> complete,
                         std::function<void(std::function<void()>)> set_stop) {
    auto st = std::make_shared<FetchState>();
    st->complete = std::move(complete);
    HttpRequest req =
        build_request_headers(request.client, request.url, request.default_user_agent, request.headers);
    // The last byte of a Range header is inclusive: offset 100 and length 50 give "bytes=100-149".
    // A length of 0 has no such form, so no header is sent for it.
    if (request.range && request.range->length > 0)
      req.add_header("Range", fmt::format("bytes={}-{}", request.range->offset,
                                          request.range->offset + request.range->length - 1));
    const std::string url = request.url;
    const std::optional<ByteRange> range = request.range;
    const uint64_t max_body = request.max_body;
    const SharedLimiter global_limiter = request.global_limiter, own_limiter = request.limiter;
    // Read once at the start, so a rate set later does not change the read size of this request.
    req.small_reads =
        (global_limiter && global_limiter->rate() != 0) || (own_limiter && own_limiter->rate() != 0);
    HttpHandlers h;
    h.on_head = [st, on_head = request.on_head](const HttpResponseHead &head) {
      if (on_head)
        on_head();
      st->status = head.status;
      return head.status >= 200 && head.status <= 299;
    };
    h.on_body = [st, max_body, global_limiter, own_limiter](std::string_view chunk) {
      // Tested before appending, so the body never grows past the limit; a body of exactly
      // max_body bytes still passes.
      if (st->body.size() + chunk.size() > max_body) {
        st->too_large = true;
        return BodyStep::stop();
      }
      // A pause leaves the chunk unappended. The credits remember what it has already paid to each
      // limiter, and are cleared only when both are satisfied.
      if (auto wait = pay_for_chunk(global_limiter.get(), st->credit_global, chunk.size()))
        return BodyStep::pause_for(*wait);
      if (auto wait = pay_for_chunk(own_limiter.get(), st->credit_own, chunk.size()))
        return BodyStep::pause_for(*wait);
      st->credit_global = st->credit_own = 0;
      st->body.append(chunk);
      return BodyStep::go();
    };
    h.on_end = [st, url, range](Status end) {
      Result<std::string> r;
      // The order matters: a refused status or an oversized body also ends the transfer early, so
      // both are tested before the general failure and keep their own message.
      if (!end &&
          (end.error().message == head_timeout_message || end.error().message == chunk_timeout_message)) {
        r = fail(fmt::format("timed out loading {}", url), ErrorKind::Network);
      } else if (st->status != 0 && (st->status < 200 || st->status > 299)) {
        r = fail(fmt::format("HTTP {} for {}", st->status, url), ErrorKind::Network,
                 static_cast<int>(st->status));
      } else if (st->too_large) {
        r = fail(fmt::format("the answer for {} is too large", url));
      } else if (!end) {
        r = tl::unexpected(end.error());
      } else if (range && st->status == 200) {
        // The server sent the whole resource: keep the asked range of it.
        if (range->offset + range->length > st->body.size())
          r = fail(fmt::format("the answer for {} is shorter than its byte range", url));
        else
          r = st->body.substr(range->offset, range->length);
      } else {
        r = std::move(st->body);
      }
      // The completion is taken out under the lock but called after it is released, and emptying
      // it means it runs at most once.
      std::function<void(Result<std::string>)> done;
      {
        std::lock_guard lock(st->mutex);
        done = std::move(st->complete);
        st->complete = nullptr;
        st->call = HttpCall{}; // the call's handlers hold this state
      }
      if (done)
        done(std::move(r));
    };
    // Only a stall ends a fetch: a slow body that keeps coming is never cut.
    HttpCall call = HttpReactor::instance().start(std::move(req), std::move(h),
                                                  HttpTimeouts{request.stall, request.stall});
    {
      std::lock_guard lock(st->mutex);
      st->call = call;
    }
    set_stop([call]() mutable { call.cancel(); });
  };
  Result<std::string> r = co_await async_once<std::string>(token, std::move(start));
  co_return r;
}

asio::awaitable<Result<std::string>> fetch_playlist_text(FetchRequest request, CancelToken token) {
  Result<std::string> r = co_await fetch_bytes_or_cancel(std::move(request), token);
  if (!r)
    co_return r;
  co_return utf8_lossy(*r);
}

} // namespace yorv::engine
