/*
 * Fetches one page through the shared HTTP client and hands back its body, or an entry without
 * content when it is not usable. The head handler decides whether the body is wanted, the body
 * handler gathers it up to the limit, and the end handler builds the result. They share one state
 * object, which the time limit's task also reaches to cancel the call.
 */
#include "page_fetch.h"

#include <memory>
#include <mutex>

#include "text_util.h"

namespace yorv::engine {
namespace {

struct FetchState {
  PageEntry entry;
  std::function<void(PageResult)> done;
  // The HTTP client's thread alone touches these.
  bool readable = false;
  bool cut = false;
  std::string final_url;
  std::string body;
  // The time limit's cancellation may come before the call handle is stored.
  std::mutex mutex;
  HttpCall call;
  bool ended = false;
};

} // namespace

bool page_content_type(std::string_view value) {
  if (!visible_text(value))
    return true;
  const std::string v = ascii_lower(value);
  // A search within the value lets parameters and compound types through: "text/html;
  // charset=utf-8" and "application/xhtml+xml" pass, "image/png" does not.
  return v.empty() || v.find("html") != std::string::npos || v.find("xml") != std::string::npos;
}

HttpCall start_page_fetch(const SharedHttpClient &client, const GrabConfig &config,
                          const RequestHeaders &headers, PageEntry entry,
                          std::function<void(PageResult)> done) {
  auto st = std::make_shared<FetchState>();
  st->entry = std::move(entry);
  st->done = std::move(done);
  HttpRequest request = build_request_headers(client, st->entry.url, config.user_agent, headers);

  HttpHandlers h;
  h.on_head = [st](const HttpResponseHead &head) {
    if (head.status < 200 || head.status > 299)
      return false;
    if (const auto type = head.header("Content-Type"); type && !page_content_type(*type))
      return false;
    st->readable = true;
    st->final_url = head.final_url;
    return true;
  };
  h.on_body = [st](std::string_view chunk) {
    st->body.append(chunk);
    // Checked after the append, so a body of exactly 4194304 bytes reads on and a longer one keeps
    // its last chunk whole.
    if (st->body.size() > page_read_limit) {
      st->cut = true;
      return BodyStep::stop();
    }
    return BodyStep::go();
  };
  h.on_end = [st](Status end) {
    PageResult r{std::move(st->entry), std::nullopt};
    // A page cut at the limit is kept whatever status the stop ends with.
    if (st->readable && (end || st->cut))
      r.content = PageContent{std::move(st->final_url), std::move(st->body)};
    st->body = {};
    {
      std::lock_guard lock(st->mutex);
      st->ended = true;
      st->call = HttpCall{}; // the call's handlers hold this state
    }
    // Called outside the lock, so the callback cannot hold up the code that stores or cancels the
    // call.
    auto done = std::move(st->done);
    st->done = nullptr;
    if (done)
      done(std::move(r));
  };
  HttpCall call = HttpReactor::instance().start(std::move(request), std::move(h), config.timeouts);
  {
    std::lock_guard lock(st->mutex);
    // The fetch may end before start() returns; storing the call then would bring back the
    // reference cycle that on_end has broken.
    if (!st->ended)
      st->call = call;
  }
  // A weak pointer, so that a finished fetch is not kept in memory until its time limit runs out.
  std::weak_ptr<FetchState> weak = st;
  HttpReactor::instance().post(
      [weak] {
        if (auto s = weak.lock()) {
          std::lock_guard lock(s->mutex);
          if (!s->ended)
            s->call.cancel();
        }
      },
      config.page_time_limit);
  return call;
}

} // namespace yorv::engine
