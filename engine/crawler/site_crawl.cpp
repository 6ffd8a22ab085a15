/*
 * Runs one site crawl as a coroutine that works through the frontier wave by wave. Each wave
 * starts its page fetches together, takes their results in the order they end, has the links
 * extracted on the blocking pool and feeds them back to the frontier, which decides what is queued
 * and what counts as a file. The handle and the coroutine share one state block, so the coroutine
 * can run on after the handle is gone. Stopping only cancels the token, and the coroutine leaves
 * at its next check or wait.
 */
#include "site_crawl.h"

#include <algorithm>
#include <deque>

#include "crawl_frontier.h"
#include "page_fetch.h"
#include "page_links.h"

namespace yorv::engine {

struct SiteCrawl::Shared {
  GrabConfig config;
  SharedHttpClient client;
  asio::thread_pool *pool = nullptr; // the runtime's pool for blocking work: pages are read there
  CrawlSink sink;
  CancelToken token;
  // Guards `current` and `end`, which are written by the coroutine and read by progress(); the
  // counters and `done` are atomic and need no lock.
  mutable std::mutex mutex;
  std::string current;
  std::optional<CrawlEnd> end;
  std::atomic<uint64_t> explored{0}, total{0}, files{0};
  std::atomic<bool> done{false};
};

namespace {

using Shared = SiteCrawl::Shared;
using PageLinks = std::vector<std::pair<std::string, std::string>>;

// The fetches of one wave: their results in the order they end, and the calls to abandon on a stop.
class Wave : public std::enable_shared_from_this<Wave> {
public:
  void add_call(HttpCall call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }

  void push(PageResult r) {
    std::function<void(Result<PageResult>)> waiter;
    {
      std::lock_guard lock(mutex_);
      if (!waiter_) {
        ready_.push_back(std::move(r));
        return;
      }
      waiter = std::move(waiter_);
      // A moved-from std::function has no defined content, so it is emptied by hand; otherwise the
      // next push could take the old waiter for a live one and lose its result.
      waiter_ = nullptr;
    }
    // Called after the lock is released, because completing the wait may lead straight back into
    // next(), which takes the same mutex.
    waiter(std::move(r));
  }

  // The next result, or the cancelled error as soon as the token is cancelled.
  asio::awaitable<Result<PageResult>> next(const CancelToken &token) {
    auto self = shared_from_this();
    auto start = [self](std::function<void(Result<PageResult>)> complete, auto) {
      std::unique_lock lock(self->mutex_);
      if (self->ready_.empty()) {
        self->waiter_ = std::move(complete);
        return;
      }
      PageResult r = std::move(self->ready_.front());
      self->ready_.pop_front();
      lock.unlock();
      complete(std::move(r));
    };
    Result<PageResult> r = co_await async_once<PageResult>(token, std::move(start));
    co_return r;
  }

  // The calls are swapped out and cancelled without the lock, so a fetch that reports its end
  // while being cancelled can still enter push(). With the waiter dropped, such late results just
  // collect in `ready_`.
  void cancel_all() {
    std::vector<HttpCall> calls;
    {
      std::lock_guard lock(mutex_);
      calls.swap(calls_);
      waiter_ = nullptr;
    }
    for (auto &c : calls)
      c.cancel();
  }

private:
  std::mutex mutex_;
  std::vector<HttpCall> calls_;
  std::deque<PageResult> ready_;
  std::function<void(Result<PageResult>)> waiter_;
};

// The order matters: `end` is set before on_end runs, and `done` only after it has returned.
// Clearing the sink in between releases whatever its callbacks hold.
void finish(Shared &s, CrawlEnd how) {
  {
    std::lock_guard lock(s.mutex);
    s.end = how;
  }
  if (s.sink.on_end)
    s.sink.on_end(how);
  s.sink = {};
  s.done.store(true);
}

// GCC 12 pairs asio's frame allocator with the sized delete of the frame as a mismatch once these bodies
// inline their callees: a false report, silenced for these two functions only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<CrawlEnd> crawl(std::shared_ptr<Shared> s) {
  CrawlFrontier frontier(s->config);
  if (!frontier.started())
    co_return CrawlEnd::BadStart;
  s->total.store(frontier.total());
  const size_t at_once = static_cast<size_t>(std::clamp<uint64_t>(s->config.concurrency, 1, 10));
  RequestHeaders elsewhere = s->config.headers; // for any other origin: no login, no cookies
  elsewhere.auth.reset();
  elsewhere.cookies.reset();

  while (!frontier.empty()) {
    if (s->token.cancelled())
      co_return CrawlEnd::Stopped;
    auto wave = std::make_shared<Wave>();
    const std::vector<PageEntry> entries = frontier.take(at_once);
    for (const PageEntry &e : entries) {
      {
        std::lock_guard lock(s->mutex);
        s->current = e.url;
      }
      const RequestHeaders &headers = frontier.login_allowed(e.url) ? s->config.headers : elsewhere;
      // The callback owns the wave, so a fetch that ends after the crawl has returned still has a
      // valid place to put its result.
      wave->add_call(start_page_fetch(s->client, s->config, headers, e,
                                      [wave](PageResult r) { wave->push(std::move(r)); }));
    }
    // No fetch of the next wave starts before every fetch of this one has ended.
    for (size_t left = entries.size(); left > 0; --left) {
      Result<PageResult> r = co_await wave->next(s->token);
      if (!r) {
        wave->cancel_all();
        co_return CrawlEnd::Stopped;
      }
      s->explored.fetch_add(1);
      if (!r->content)
        continue;
      // Shared ownership keeps the body alive for as long as the reading function exists, even
      // when the crawl no longer waits for it.
      auto content = std::make_shared<PageContent>(std::move(*r->content));
      r->content.reset();
      // A named function, not a temporary in the co_await expression: GCC 12 mishandles those.
      std::function<Result<PageLinks>()> read = [content]() -> Result<PageLinks> {
        return extract_page_links(content->body, content->final_url);
      };
      Result<PageLinks> links = co_await run_blocking<PageLinks>(*s->pool, s->token, std::move(read));
      if (!links) {
        wave->cancel_all();
        co_return CrawlEnd::Stopped;
      }
      std::vector<FoundFile> found;
      frontier.handle_links(r->entry, *links, found);
      s->total.store(frontier.total());
      s->files.store(frontier.files());
      if (!found.empty() && s->sink.on_files)
        s->sink.on_files(std::move(found));
      // Checked after on_files, so the files that reached the limit are still delivered.
      if (frontier.file_limit_reached()) {
        wave->cancel_all();
        co_return CrawlEnd::FileLimit;
      }
      if (s->token.cancelled()) {
        wave->cancel_all();
        co_return CrawlEnd::Stopped;
      }
    }
  }
  co_return CrawlEnd::Finished;
}

asio::awaitable<void> run_crawl(std::shared_ptr<Shared> s) {
  CrawlEnd how = CrawlEnd::Stopped;
  try {
    how = co_await crawl(s);
  } catch (...) {
    // The normal finish stands outside the try block, so an exception thrown by on_end cannot
    // cause a second on_end.
    finish(*s, CrawlEnd::Stopped);
    throw;
  }
  finish(*s, how);
}
#pragma GCC diagnostic pop

} // namespace

std::shared_ptr<SiteCrawl> SiteCrawl::start(Runtime &runtime, SharedHttpClient client, GrabConfig config,
                                            CrawlSink sink) {
  auto s = std::make_shared<Shared>();
  s->config = std::move(config);
  s->client = std::move(client);
  s->sink = std::move(sink);
  s->pool = &runtime.pool();
  runtime.spawn([s] { return run_crawl(s); }, "site crawl");
  // The constructor is private, which rules out make_shared here.
  return std::shared_ptr<SiteCrawl>(new SiteCrawl(s));
}

SiteCrawl::~SiteCrawl() {
  stop();
}

void SiteCrawl::stop() {
  shared_->token.cancel();
}

CrawlProgress SiteCrawl::progress() const {
  CrawlProgress p;
  // Read first: since finish() sets `end` before `done`, a snapshot with `done` true also has its
  // `end`.
  p.done = shared_->done.load();
  {
    std::lock_guard lock(shared_->mutex);
    p.current = shared_->current;
    p.end = shared_->end;
  }
  p.explored = shared_->explored.load();
  p.total = shared_->total.load();
  p.files = shared_->files.load();
  return p;
}

bool SiteCrawl::done() const {
  return shared_->done.load();
}

} // namespace yorv::engine
