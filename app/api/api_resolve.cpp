#include "api_resolve.h"

#include <condition_variable>
#include <deque>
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

// Worker threads are started on demand and live for the rest of the process.
class ResolvePool {
public:
  static ResolvePool &instance() {
    static ResolvePool *pool = new ResolvePool; // never destroyed: detached workers may still use it
    return *pool;
  }
  void add(Job job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (idle_ == 0 && workers_ < max_workers) {
      ++workers_;
      std::thread([this] { work(); }).detach();
    } else {
      ready_.notify_one();
    }
  }

private:
  static constexpr int max_workers = 4;
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [&] { return !jobs_.empty(); });
      --idle_;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      std::string reply = job.resolve(job.request);
      job.answer(std::move(reply));
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  int workers_ = 0, idle_ = 0;
};

} // namespace

std::string resolve_video_request(const ResolveRequest &request) {
  engine::VideoToolOptions options;
  options.ytdlp = engine::find_tool_exe("yt-dlp", engine::tool_dirs(engine::data_folder()));
  std::vector<engine::BrowserCookie> cookies;
  for (const auto &c : request.cookie_list)
    cookies.push_back({c.domain, c.name, c.value, c.path, c.secure, c.expiration_date});
  return engine::resolve_reply(engine::grab_video_page(request.url, cookies, options));
}

void start_resolve_worker(ResolveRequest request, ResolveFn resolve,
                          std::function<void(std::string)> answer) {
  ResolvePool::instance().add(Job{std::move(request), std::move(resolve), std::move(answer)});
}

} // namespace yorv::app
