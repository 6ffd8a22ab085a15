/*
 * Resolves video page requests away from the caller's thread and hands each reply to the request's
 * own answer function. start_resolve_worker packs a request, its resolver and its answer into a
 * job for the one shared pool, whose mutex guards the job queue and the worker counts. A worker
 * takes the oldest job, runs the resolver with the mutex released and delivers the reply. Refusals
 * and failures become replies of the same kind, so the answer function is called for these too.
 */
#include "api_resolve.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "data_folder.h"
#include "tools.h"
#include "video_page.h"

namespace yorv::app {
namespace {

struct Job {
  ResolveRequest request;
  ResolveFn resolve;
  std::function<void(std::string)> answer;
};

// With a cause, the error starts from the cause and the message is wrapped around it; without one,
// the message stands alone.
std::string failure_reply(const std::string &message, const std::string &cause = {}) {
  engine::Error e(message);
  if (!cause.empty())
    e = engine::Error(cause).wrap(message);
  return engine::resolve_reply(engine::fail(std::move(e)));
}

// A reply that cannot be handed over is dropped.
void deliver(Job &job, std::string reply) {
  // An exception leaving a worker's thread function would end the whole process, so one thrown by
  // the answer function stops here.
  try {
    job.answer(std::move(reply));
  } catch (...) {
  }
}

// Worker threads are started on demand and live for the rest of the process.
class ResolvePool {
public:
  static ResolvePool &instance() {
    static ResolvePool *pool = new ResolvePool; // never destroyed: detached workers may still use it
    return *pool;
  }
  void add(Job job) {
    std::unique_lock lock(mutex_);
    // Idle workers raise the limit, because a job meant for one stays in the queue until that
    // worker wakes. With all four busy, 16 jobs may wait and the next is refused; with four idle,
    // 20 fit.
    if (jobs_.size() >= static_cast<std::size_t>(idle_) + resolve_queue_limit) {
      lock.unlock();
      return deliver(job,
                     failure_reply("too many video pages are being read at once; try again in a moment"));
    }
    jobs_.push_back(std::move(job));
    if (idle_ > 0 || workers_ >= max_workers) {
      ready_.notify_one();
      return;
    }
    // The mutex is still held here, so the new worker cannot look at the queue before the count is
    // raised. The count rises only once the thread exists.
    try {
      std::thread([this] { work(); }).detach();
      ++workers_;
    } catch (const std::exception &e) {
      // A running worker takes the request later; without one, nobody would.
      if (workers_ > 0)
        return;
      // The lock has been held since the push, so the last job is still the one just added.
      Job refused = std::move(jobs_.back());
      jobs_.pop_back();
      lock.unlock();
      deliver(refused, failure_reply("could not start a worker for the video page", e.what()));
    }
  }

private:
  static constexpr int max_workers = 4;
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      // A job already waiting is taken without sleeping, and a wake-up that finds the queue empty
      // goes back to waiting.
      ready_.wait(lock, [&] { return !jobs_.empty(); });
      --idle_;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      // The lock is released around this call so that new requests can be queued while a page is
      // being read.
      deliver(job, run(job));
      lock.lock();
    }
  }
  static std::string run(const Job &job) {
    try {
      return job.resolve(job.request);
    } catch (const std::exception &e) {
      return failure_reply("could not read the video page", e.what());
    } catch (...) {
      return failure_reply("could not read the video page");
    }
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  int workers_ = 0, idle_ = 0;
};

std::string resolve_within(const ResolveRequest &request, std::chrono::milliseconds time_limit) {
  engine::VideoToolOptions options;
  options.ytdlp = engine::find_tool_exe("yt-dlp", engine::tool_dirs(engine::data_folder()));
  options.time_limit = time_limit;
  std::vector<engine::BrowserCookie> cookies;
  for (const auto &c : request.cookie_list)
    cookies.push_back({c.domain, c.name, c.value, c.path, c.secure, c.expiration_date});
  return engine::resolve_reply(engine::grab_video_page(request.url, cookies, options));
}

} // namespace

std::string resolve_video_request(const ResolveRequest &request) {
  return resolve_within(request, resolve_time_limit);
}

ResolveFn video_page_resolver(std::chrono::milliseconds time_limit) {
  return [time_limit](const ResolveRequest &request) { return resolve_within(request, time_limit); };
}

void start_resolve_worker(ResolveRequest request, ResolveFn resolve,
                          std::function<void(std::string)> answer) {
  ResolvePool::instance().add(Job{std::move(request), std::move(resolve), std::move(answer)});
}

} // namespace yorv::app
