#include "http_download.h"

#include <future>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "test_processes.h"
#include "http_probe.h"
#include "segments.h"

namespace yorv::engine {
namespace {

using namespace std::chrono_literals;
namespace t = yorv::test;

constexpr size_t file_size = 1 << 20;

class TransferTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    t::unset_proxy_variables();
    root_ = new t::TempDir("yorv-srv");
    data_ = new std::string(t::pattern_bytes(file_size, 7));
    t::write_file(root_->path / "f.bin", *data_);
    t::write_file(root_->path / "empty.bin", "");
    server_ = new t::FaultServer(root_->path);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete root_;
    delete data_;
  }

  TransferSpec spec(const std::string &query, bool resumable = true) {
    TransferSpec s;
    s.url = server_->url("/f.bin" + query);
    s.total_size = file_size;
    s.resumable = resumable;
    s.output_path = out_.path / "sub" / "f.bin.tvpart";
    s.default_user_agent = "YorvTest/1";
    s.own_limiter = std::make_shared<SpeedLimiter>(0);
    s.min_split = 64 * 1024;
    s.connections = 4;
    s.retry_budget = 3;
    s.retry_unit = 10ms;
    s.timeouts = {5000ms, 5000ms};
    return s;
  }

  Status run(TransferSpec s, SharedSegments segs = std::make_shared<SegmentList>()) {
    segs_ = segs;
    std::promise<Status> p;
    auto f = p.get_future();
    start_http_transfer(std::move(s), net_, segs, progress_, [&](Status st) { p.set_value(std::move(st)); });
    return f.get();
  }

  static t::TempDir *root_;
  static std::string *data_;
  static t::FaultServer *server_;
  t::TempDir out_{"yorv-out"};
  SharedNetwork net_ = std::make_shared<NetworkRecord>(*build_http_client(ProxyConfig{"", "", "", "", 0, 0}));
  SharedProgress progress_ = std::make_shared<LiveProgress>();
  SharedSegments segs_;
};
t::TempDir *TransferTest::root_ = nullptr;
std::string *TransferTest::data_ = nullptr;
t::FaultServer *TransferTest::server_ = nullptr;

struct Case {
  const char *name;
  const char *query;
  bool resumable;
  bool total_known;
  uint32_t connections;
  uint32_t retry_budget;
  const char *error; // nullptr: success with the whole file
  std::chrono::milliseconds timeout = 5000ms;
};

TEST_F(TransferTest, Cases) {
  const Case cases[] = {
      {"segmented", "", true, true, 8, 3, nullptr},
      {"throttled, splitting", "?throttle=1000000", true, true, 4, 3, nullptr},
      {"dropped connections resume", "?drop_after=70000&drop_times=3", true, true, 4, 5, nullptr},
      {"one connection", "", true, true, 1, 0, nullptr},
      {"no connections counts as one", "", true, true, 0, 0, nullptr},
      {"200 to a range", "?ignore_range=1", true, true, 2, 0,
       "server did not accept the byte range (HTTP 200)"},
      {"wrong Content-Range", "?bad_range=1", true, true, 1, 0,
       "server returned Content-Range bytes 1-1048575/1048576, expected bytes 0-1048575/1048576"},
      {"body ends early, ranges", "?short=1", true, true, 1, 0,
       "server returned 524288 bytes for a range of 1048576 bytes"},
      {"more bytes than asked", "?extra=100", true, true, 1, 0,
       "server sent more bytes than the requested range"},
      {"stalled body", "?stall_body=3", true, true, 1, 0, "connection timed out", 300ms},
      {"stalled head", "?stall_head=3", true, true, 1, 0, "timed out waiting for response headers", 300ms},
      {"single stream", "", false, true, 4, 0, nullptr},
      {"single stream, unknown size", "?no_length=1", false, false, 4, 0, nullptr},
      {"single stream ends early", "?short=1", false, true, 1, 0, "connection closed early"},
      {"single stream ends early, size unknown", "?short=1", false, false, 1, 0, "connection closed early"},
      {"single stream, 404", "?status=404", false, true, 1, 0, "server answered HTTP 404"},
      {"single stream drops and restarts", "?drop_after=300000&drop_times=2", false, true, 1, 3, nullptr},
      {"connection reset, ranges", "?reset_after=1000", true, true, 1, 0,
       "Recv failure: Connection reset by peer (os error 104)"},
      {"connection reset, single stream", "?reset_after=1000", false, true, 1, 0,
       "Recv failure: Connection reset by peer (os error 104)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    t::http_get(server_->url("/_reset"));
    TransferSpec s = spec(c.query, c.resumable);
    if (!c.total_known)
      s.total_size.reset();
    s.connections = c.connections;
    s.retry_budget = c.retry_budget;
    s.timeouts = {c.timeout, c.timeout};
    std::filesystem::remove(s.output_path);
    const auto path = s.output_path;
    Status st = run(std::move(s));
    if (!c.error) {
      ASSERT_TRUE(st) << st.error().message;
      EXPECT_TRUE(t::read_file(path) == *data_);
      EXPECT_EQ(progress_->downloaded.load(), file_size);
      EXPECT_EQ(progress_->connections.load(), 0u);
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message, c.error);
    }
  }
}

TEST_F(TransferTest, SplitsKeepEveryConnectionBusyAndStayWithinTheCount) {
  t::http_get(server_->url("/_reset"));
  auto s = spec("?throttle=2000000");
  s.connections = 6;
  s.min_split = 32 * 1024;
  const auto path = s.output_path;
  std::atomic<bool> running{true};
  std::atomic<uint32_t> most{0};
  std::thread sampler([&] {
    while (running.load()) {
      most = std::max(most.load(), progress_->connections.load());
      std::this_thread::sleep_for(1ms);
    }
  });
  Status st = run(std::move(s));
  running = false;
  sampler.join();
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_TRUE(t::read_file(path) == *data_);
  EXPECT_LE(most.load(), 6u); // never more bodies at once than connections
  const std::string stats = t::http_get(server_->url("/_stats"));
  const auto at = stats.find("\"max_active\": ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_GE(std::atoi(stats.c_str() + at + 14), 3); // the server saw parallel responses
  std::lock_guard lock(segs_->mutex);
  EXPECT_GT(segs_->segments.size(), 6u); // the last ranges were split again
}

TEST_F(TransferTest, ExtraWorkersSplitASingleInitialRange) {
  t::http_get(server_->url("/_reset"));
  auto s = spec("?throttle=1000000");
  s.connections = 4;
  s.min_split = file_size; // one initial range; the other workers split it
  const auto path = s.output_path;
  ASSERT_TRUE(run(std::move(s)));
  EXPECT_TRUE(t::read_file(path) == *data_);
  const std::string stats = t::http_get(server_->url("/_stats"));
  const int max_active = std::atoi(stats.c_str() + stats.find("\"max_active\": ") + 14);
  EXPECT_GE(max_active, 3);
  std::lock_guard lock(segs_->mutex);
  EXPECT_GE(segs_->segments.size(), 3u); // halved, then halved again while pieces are large enough
  uint64_t expect_start = 0;
  auto sorted = segs_->segments;
  std::sort(sorted.begin(), sorted.end(), [](auto &a, auto &b) { return a.start < b.start; });
  for (const auto &seg : sorted) { // still contiguous and complete
    EXPECT_EQ(seg.start, expect_start);
    EXPECT_EQ(seg.pos, seg.end);
    expect_start = seg.end;
  }
  EXPECT_EQ(expect_start, file_size);
}

TEST_F(TransferTest, SavedPositionsNeverRunAheadOfTheFile) {
  auto s = spec("?throttle=1500000");
  s.connections = 4;
  const auto path = s.output_path;
  auto segs = std::make_shared<SegmentList>();
  std::atomic<bool> running{true};
  std::atomic<int> checks{0}, bad{0};
  std::thread checker([&] {
    while (running.load()) {
      const auto saved = segs->saved();
      const std::string disk = t::read_file(path);
      for (const auto &seg : saved) {
        if (seg.pos > seg.start &&
            (disk.size() < seg.pos ||
             disk.compare(seg.start, seg.pos - seg.start, *data_, seg.start, seg.pos - seg.start) != 0))
          ++bad;
      }
      ++checks;
    }
  });
  Status st = run(std::move(s), segs);
  running = false;
  checker.join();
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_GT(checks.load(), 5);
  EXPECT_EQ(bad.load(), 0);
}

TEST_F(TransferTest, ResumesSavedRangesAndCountsThemAtOnce) {
  auto s = spec("");
  const auto path = s.output_path;
  std::filesystem::create_directories(path.parent_path());
  // The first half of each of two ranges is on disk already.
  std::string partial(file_size, '\0');
  const size_t half = file_size / 2;
  std::copy_n(data_->begin(), half / 2, partial.begin());
  std::copy_n(data_->begin() + half, half / 2, partial.begin() + half);
  t::write_file(path, partial);
  auto segs = std::make_shared<SegmentList>();
  segs->segments = {{0, half / 2, half, false}, {half, half + half / 2, file_size, false}};
  t::http_get(server_->url("/_reset"));
  ASSERT_TRUE(run(std::move(s), segs));
  EXPECT_TRUE(t::read_file(path) == *data_);
  EXPECT_EQ(progress_->downloaded.load(), file_size);
}

TEST_F(TransferTest, ASavedListWithAnEmptyFileStartsOver) {
  auto s = spec("");
  const auto path = s.output_path;
  auto segs = std::make_shared<SegmentList>();
  // Claims half the bytes, but the file is gone: everything is fetched again.
  segs->segments = {{0, file_size / 2, file_size, false}};
  ASSERT_TRUE(run(std::move(s), segs));
  EXPECT_TRUE(t::read_file(path) == *data_);
  EXPECT_EQ(segs->segments.front().start, 0u);
}

TEST_F(TransferTest, ChangedFileFailsThroughIfRange) {
  auto s = spec("?change_after=1&no_etag=0");
  s.if_range = "\"stale\"";
  s.connections = 2;
  s.retry_budget = 1;
  Status st = run(std::move(s));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "server did not accept the byte range (HTTP 200)");
}

TEST_F(TransferTest, EmptyResourceGivesAnEmptyFile) {
  auto s = spec("");
  s.url = server_->url("/empty.bin");
  s.total_size = 0;
  const auto path = s.output_path;
  ASSERT_TRUE(run(std::move(s)));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(TransferTest, CancelEndsWithCancelledAndKeepsPositions) {
  auto s = spec("?throttle=200000");
  s.connections = 2;
  auto segs = std::make_shared<SegmentList>();
  std::promise<Status> p;
  auto f = p.get_future();
  auto h = start_http_transfer(std::move(s), net_, segs, progress_,
                               [&](Status st) { p.set_value(std::move(st)); });
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (progress_->downloaded.load() < 50000 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  h.cancel();
  Status st = f.get();
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().cancelled());
  std::lock_guard lock(segs->mutex);
  EXPECT_EQ(segs->done_bytes_locked(), progress_->downloaded.load());
  for (const auto &seg : segs->saved_locked())
    EXPECT_FALSE(seg.active);
}

TEST_F(TransferTest, AwaitableFollowsTheCancellationToken) {
  asio::io_context io;
  CancelToken token;
  Status result;
  auto s = spec("?throttle=100000");
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        result = co_await download_http_file(std::move(s), net_, std::make_shared<SegmentList>(), progress_,
                                             token);
      },
      asio::detached);
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    token.cancel();
  });
  io.run();
  canceller.join();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().cancelled());
}

TEST_F(TransferTest, GlobalAndOwnLimitersCapTheRate) {
  auto s = spec("");
  s.connections = 4;
  s.own_limiter = std::make_shared<SpeedLimiter>(2 * 1024 * 1024);
  net_->global_limiter = std::make_shared<SpeedLimiter>(1024 * 1024);
  const auto start = std::chrono::steady_clock::now();
  const auto path = s.output_path;
  ASSERT_TRUE(run(std::move(s)));
  EXPECT_TRUE(t::read_file(path) == *data_);
  // A second MiB through the same global limiter: a full bucket covers the first, so both together can
  // never take much less than a second at 1 MiB/s. Only the lower bound is tight; a loaded machine is slower.
  auto s2 = spec("");
  s2.output_path = out_.path / "second.bin";
  ASSERT_TRUE(run(std::move(s2)));
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(secs, 0.7);
  EXPECT_LT(secs, 20.0);
}

} // namespace
} // namespace yorv::engine

namespace yorv::engine {
namespace {

TEST(NginxTransfer, PlainFileOverManyConnections) {
  t::unset_proxy_variables();
  t::TempDir root("yorv-nginx-root");
  t::TempDir out("yorv-nginx-out");
  const std::string data = t::pattern_bytes(24 * 1024 * 1024 + 12345, 3);
  t::write_file(root.path / "big.bin", data);
  struct C {
    const char *name;
    const char *limit_rate;
    uint32_t connections;
  } cases[] = {{"unthrottled", "", 16}, {"limit_rate per connection", "8m", 8}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    t::Nginx nginx(root.path, c.limit_rate);
    auto client = *build_http_client(ProxyConfig{"", "", "", "", 0, 0});
    std::promise<Result<ProbeInfo>> probed;
    start_probe(client, nginx.url("/big.bin"), {}, "YorvTest/1",
                [&](Result<ProbeInfo> r) { probed.set_value(std::move(r)); });
    auto probe = probed.get_future().get();
    ASSERT_TRUE(probe) << probe.error().message;
    ASSERT_TRUE(probe->resumable);
    ASSERT_EQ(probe->total_size, data.size());
    TransferSpec s;
    s.total_size = probe->total_size;
    s.url = probe->final_url;
    s.default_user_agent = "YorvTest/1";
    s.output_path = out.path / (std::string(c.name) + ".tvpart");
    s.if_range = if_range_value(probe->etag, probe->last_modified);
    s.connections = c.connections;
    s.resumable = true;
    s.retry_unit = std::chrono::milliseconds(10);
    auto net = std::make_shared<NetworkRecord>(client);
    auto progress = std::make_shared<LiveProgress>();
    std::promise<Status> done;
    start_http_transfer(s, net, std::make_shared<SegmentList>(), progress,
                        [&](Status st) { done.set_value(std::move(st)); });
    Status st = done.get_future().get();
    ASSERT_TRUE(st) << st.error().message;
    EXPECT_TRUE(t::read_file(s.output_path) == data);
    EXPECT_EQ(progress->downloaded.load(), data.size());
  }
}

} // namespace
} // namespace yorv::engine
