#include "http_download.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <functional>
#include <future>
#include <set>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "http_probe.h"
#include "segments.h"
#include "test_processes.h"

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

  // The transfer, given up (cancelled) when it has not ended within `limit`: nullopt then.
  std::optional<Status> run_for(TransferSpec s, std::chrono::milliseconds limit,
                                SharedSegments segs = std::make_shared<SegmentList>()) {
    segs_ = segs;
    auto p = std::make_shared<std::promise<Status>>();
    auto f = p->get_future();
    auto h = start_http_transfer(std::move(s), net_, segs, progress_,
                                 [p](Status st) { p->set_value(std::move(st)); });
    if (f.wait_for(limit) == std::future_status::ready)
      return f.get();
    h.cancel();
    f.wait();
    return std::nullopt;
  }

  // The probe's view of a path: its size and validators go into the transfer as the run puts them.
  TransferSpec probed_spec(const std::string &path_and_query) {
    std::promise<Result<ProbeInfo>> probed;
    start_probe(net_->client_slot.get(), server_->url(path_and_query), {}, "YorvTest/1",
                [&](Result<ProbeInfo> r) { probed.set_value(std::move(r)); });
    auto probe = probed.get_future().get();
    EXPECT_TRUE(probe) << (probe ? "" : probe.error().message);
    TransferSpec s = spec("");
    s.url = server_->url(path_and_query);
    if (probe) {
      s.total_size = probe->total_size;
      s.resumable = probe->resumable;
      s.if_range = if_range_value(probe->etag, probe->last_modified);
      s.etag = probe->etag;
      s.last_modified = probe->last_modified;
    }
    return s;
  }

  // Requests the server saw since its last reset for `path` whose text also holds `needle`.
  static size_t requests_with(const std::string &path, const std::string &needle) {
    const std::string stats = t::http_get(server_->url("/_stats"));
    size_t n = 0;
    for (size_t at = stats.find("{\"path\""); at != std::string::npos;) {
      const size_t next = stats.find("{\"path\"", at + 1);
      const std::string entry = stats.substr(at, next == std::string::npos ? std::string::npos : next - at);
      if (entry.find("\"" + path) != std::string::npos && entry.find(needle) != std::string::npos)
        ++n;
      at = next;
    }
    return n;
  }

  // The Range values of the requests for `path` that the server saw since its last reset.
  static std::vector<std::string> ranges_requested(const std::string &path) {
    const std::string stats = t::http_get(server_->url("/_stats"));
    std::vector<std::string> out;
    for (size_t at = stats.find("{\"path\""); at != std::string::npos;) {
      const size_t next = stats.find("{\"path\"", at + 1);
      const std::string entry = stats.substr(at, next == std::string::npos ? std::string::npos : next - at);
      const size_t range = entry.find("\"bytes=");
      if (entry.find("\"" + path) != std::string::npos && range != std::string::npos)
        out.push_back(entry.substr(range + 1, entry.find('"', range + 1) - range - 1));
      at = next;
    }
    return out;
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

// A server whose queue of connections not yet accepted is short drops the connections beyond it, and the
// system tries a dropped one again only a second later: the first requests go out as answers come, and the
// connections are at work before the first range ends. A burst of sixteen loses ten or so to the queue; a
// busy machine may reach the last one or two a moment late.
TEST_F(TransferTest, EveryConnectionIsAtWorkBeforeTheFirstRangeEnds) {
  t::FaultServer small_queue(root_->path, nullptr, {"--backlog", "5"});
  auto s = spec("");
  // Each of the sixteen first ranges comes in about half a second.
  s.url = small_queue.url("/f.bin?throttle=" + std::to_string(file_size / 8));
  s.connections = 16;
  const auto path = s.output_path;
  Status st = run(std::move(s));
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_TRUE(t::read_file(path) == *data_);
  const std::string stats = t::http_get(small_queue.url("/_stats"));
  const size_t first_end = stats.find("\"end /f.bin");
  ASSERT_NE(first_end, std::string::npos) << stats;
  size_t begun = 0;
  for (size_t at = stats.find("\"begin /f.bin"); at < first_end; at = stats.find("\"begin /f.bin", at + 1))
    ++begun;
  EXPECT_GE(begun, 12u) << stats;
}

// A server on 127.0.0.1 that reads each request and holds its answer head until let_go(); then it answers
// every request at once, with the range asked for of `data`. It counts the requests read whose answer head
// has not gone out.
class HeldHeadServer {
public:
  explicit HeldHeadServer(std::string data) : data_(std::move(data)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd_, 128) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
      throw std::runtime_error("no listening socket");
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { accept_all(); });
  }
  ~HeldHeadServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    ::shutdown(fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(fd_);
    for (auto &c : connections_)
      c.join();
  }
  std::string url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  void let_go() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }
  size_t waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  size_t most_waiting() {
    std::lock_guard lock(mutex_);
    return most_waiting_;
  }
  size_t requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

private:
  void accept_all() {
    for (;;) {
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0 && errno == EINTR)
        continue;
      if (c < 0)
        return;
      std::lock_guard lock(mutex_);
      if (stopping_) {
        ::close(c);
        return;
      }
      connections_.emplace_back([this, c] {
        serve(c);
        ::close(c);
      });
    }
  }
  // Whether the peer is still there (nothing to read may come yet).
  static bool open(int c) {
    char b;
    const ssize_t n = ::recv(c, &b, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
  }
  void serve(int c) {
    std::string in;
    for (;;) {
      size_t end;
      while ((end = in.find("\r\n\r\n")) == std::string::npos) {
        pollfd p{c, POLLIN, 0};
        const int ready = ::poll(&p, 1, 50);
        {
          std::lock_guard lock(mutex_);
          if (stopping_)
            return;
        }
        if (ready <= 0)
          continue;
        char buf[4096];
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0)
          return;
        in.append(buf, static_cast<size_t>(n));
      }
      std::string head = in.substr(0, end);
      in.erase(0, end + 4);
      {
        std::unique_lock lock(mutex_);
        ++requests_;
        most_waiting_ = std::max(most_waiting_, ++waiting_);
        bool there = true;
        while (held_ && !stopping_ && there)
          there = !changed_.wait_for(lock, 20ms, [&] { return !held_ || stopping_; }) ? open(c) : true;
        --waiting_;
        if (stopping_ || !there)
          return;
      }
      std::transform(head.begin(), head.end(), head.begin(),
                     [](unsigned char ch) { return std::tolower(ch); });
      uint64_t first = 0, last = data_.size() - 1;
      const size_t range = head.find("\r\nrange: bytes=");
      if (range != std::string::npos) {
        const char *at = head.c_str() + range + 15;
        char *dash = nullptr;
        first = std::strtoull(at, &dash, 10);
        if (*dash == '-' && std::isdigit(static_cast<unsigned char>(dash[1])))
          last = std::min<uint64_t>(last, std::strtoull(dash + 1, nullptr, 10));
      }
      std::string out =
          range == std::string::npos ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 206 Partial Content\r\n";
      if (range != std::string::npos)
        out += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
               std::to_string(data_.size()) + "\r\n";
      out += "Accept-Ranges: bytes\r\nContent-Length: " + std::to_string(last + 1 - first) + "\r\n\r\n";
      out.append(data_, first, last + 1 - first);
      for (size_t sent = 0; sent < out.size();) {
        const ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
          return;
        sent += static_cast<size_t>(n);
      }
    }
  }

  const std::string data_;
  int fd_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> connections_;
  bool held_ = true;
  bool stopping_ = false;
  size_t waiting_ = 0, most_waiting_ = 0, requests_ = 0;
};

// The first requests of a segmented download go out at most six at a time: a server that holds its answer
// heads sees six of them wait, and every range the transfer claimed asked for, and no more. Once it answers,
// the next ones go and the file ends whole.
TEST_F(TransferTest, AtMostSixFirstRequestsWaitForTheirAnswerAtOnce) {
  HeldHeadServer server(*data_);
  auto s = spec("");
  s.url = server.url("/f.bin");
  s.connections = 16;
  s.min_split = 32 * 1024;
  s.timeouts = {120000ms, 120000ms};
  const auto path = s.output_path;
  auto segs = std::make_shared<SegmentList>();
  auto ended = std::make_shared<std::promise<Status>>();
  auto end = ended->get_future();
  auto h = start_http_transfer(std::move(s), net_, segs, progress_,
                               [ended](Status st) { ended->set_value(std::move(st)); });
  const auto claimed = [&] {
    std::lock_guard lock(segs->mutex);
    return static_cast<size_t>(std::count_if(segs->segments.begin(), segs->segments.end(),
                                             [](const Segment &g) { return g.active; }));
  };
  // Every range claimed so far has its request at the server: all the transfer asks before an answer.
  const bool settled = t::wait_until(
      [&] {
        const size_t n = server.waiting();
        return n >= 6 && n == claimed();
      },
      60000ms);
  EXPECT_TRUE(settled) << server.waiting() << " requests wait, " << claimed() << " ranges claimed";
  EXPECT_EQ(server.most_waiting(), 6u) << "first requests waiting for their answer at once";
  server.let_go();
  if (end.wait_for(120s) != std::future_status::ready) {
    h.cancel();
    end.wait();
    FAIL() << "the transfer did not end once the answers came";
  }
  const Status st = end.get();
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_TRUE(t::read_file(path) == *data_);
  EXPECT_GT(server.requests(), 6u) << "the workers beyond the first six never asked";
  std::lock_guard lock(segs->mutex);
  EXPECT_GE(segs->segments.size(), 16u);
  for (const auto &g : segs->segments)
    EXPECT_GE(g.pos, g.end);
}

// Bodies stop 40,000 bytes before the end of the first range, a rest too small to split; a free connection
// takes it whole once that body has gone quiet, and the transfer does not wait for the stalled one.
TEST_F(TransferTest, AQuietBodyHandsItsSmallRestToAFreeConnection) {
  t::http_get(server_->url("/_reset"));
  const std::uint64_t at = file_size / 4 - 40000;
  auto s = spec("?pause_at=" + std::to_string(at) + ":4");
  s.min_split = 64 * 1024;
  s.connections = 4;
  const auto path = s.output_path;
  Status st = run(std::move(s));
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_TRUE(t::read_file(path) == *data_);
  const auto ranges = ranges_requested("/f.bin");
  // The rest is asked from the first range's written position: the pause point, or a little before it
  // while the last received bytes still wait for their write; it ends where the first range ends.
  const std::string end = "-" + std::to_string(file_size / 4 - 1);
  EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(), [&](const std::string &r) {
    if (!r.starts_with("bytes=") || !r.ends_with(end))
      return false;
    const std::uint64_t from = std::stoull(r.substr(6));
    return from > 0 && from <= at && at - from < 256 * 1024;
  })) << ::testing::PrintToString(ranges);
  std::lock_guard lock(segs_->mutex);
  for (const auto &seg : segs_->segments)
    EXPECT_GE(seg.pos, seg.end);
}

// The first range's body pauses for a second with a rest too small to split; the free workers wait for it to
// go quiet, but look again only after a long time. The transfer ends with that body, not at their next look.
TEST_F(TransferTest, EndsWithItsLastBodyWhileFreeWorkersWaitForATakeover) {
  const std::uint64_t at = file_size / 4 - 40000;
  auto s = spec("?pause_at=" + std::to_string(at) + ":1");
  s.min_split = 64 * 1024;
  s.connections = 4;
  s.takeover_check = 60s;
  const auto path = s.output_path;
  const auto st = run_for(std::move(s), 30s);
  ASSERT_TRUE(st) << "the transfer waited for the free workers' next look";
  ASSERT_TRUE(*st) << st->error().message;
  EXPECT_TRUE(t::read_file(path) == *data_);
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

// The transfer is held slow until the checker has compared the file with the saved positions many times
// while they moved, however fast this machine is; then it runs free to the end.
TEST_F(TransferTest, SavedPositionsNeverRunAheadOfTheFile) {
  auto s = spec("?throttle=1500000");
  s.connections = 4;
  auto limiter = std::make_shared<SpeedLimiter>(64 * 1024);
  s.own_limiter = limiter;
  const auto path = s.output_path;
  auto segs = std::make_shared<SegmentList>();
  std::atomic<bool> running{true};
  std::atomic<int> checks{0}, moving{0}, bad{0};
  std::thread checker([&] {
    std::set<uint64_t> seen;
    while (running.load()) {
      const auto saved = segs->saved();
      const std::string disk = t::read_file(path);
      uint64_t done = 0;
      for (const auto &seg : saved) {
        done += seg.done_bytes();
        if (seg.pos > seg.start &&
            (disk.size() < seg.pos ||
             disk.compare(seg.start, seg.pos - seg.start, *data_, seg.start, seg.pos - seg.start) != 0))
          ++bad;
      }
      ++checks;
      // Checks of positions between the start and the end, at several different points of the transfer.
      if (done > 0 && done < file_size) {
        seen.insert(done);
        if (seen.size() >= 5 && ++moving >= 20)
          limiter->set_rate(0);
      }
    }
  });
  Status st = run(std::move(s), segs);
  running = false;
  checker.join();
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_GE(moving.load(), 20) << checks.load() << " checks";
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
  EXPECT_EQ(st.error().message, changed_on_server_message);
}

// A server that stops honouring ranges for the copy asked for is tried again, as before.
TEST_F(TransferTest, FullAnswerOfTheSameCopyIsRetried) {
  t::http_get(server_->url("/_reset"));
  auto s = probed_spec("/f.bin?ignore_range=1");
  s.resumable = true; // the probe's answer was 200: pretend it had offered ranges
  s.total_size = file_size;
  ASSERT_TRUE(s.etag); // If-Range names the copy the server still holds
  s.retry_budget = 2;
  s.connections = 1;
  Status st = run(std::move(s));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "server did not accept the byte range (HTTP 200)");
}

// The file changes on the server while it is downloaded; what the server does about If-Range decides how
// the change shows. Bytes of the new copy never land in the file, and the transfer ends without retries
// that cannot help.
TEST_F(TransferTest, FileChangedOnTheServer) {
  std::string v1 = t::pattern_bytes(file_size, 9);
  for (char &c : v1)
    if (static_cast<unsigned char>(c) == 0xFF) // no byte of the inverted copy is 0, as unwritten ones are
      c = '\x7f';

  struct C {
    const char *name;
    const char *query;
    uint32_t connections;
    const char *error;                 // the start of the message
    const char *probe_query = nullptr; // what the probe asks (nothing: the plain file, or the same faults)
  } cases[] = {
      {"If-Range ignored, ETag, 4 connections", "?change_after=2&ignore_if_range=1", 4,
       changed_on_server_message.data()},
      {"If-Range ignored, ETag, 16 connections", "?change_after=3&ignore_if_range=1", 16,
       changed_on_server_message.data()},
      {"If-Range ignored, Last-Modified, 4 connections",
       "?change_after=2&ignore_if_range=1&no_etag=1&lastmod=1", 4, changed_on_server_message.data()},
      {"If-Range ignored, Last-Modified, 16 connections",
       "?change_after=3&ignore_if_range=1&no_etag=1&lastmod=1", 16, changed_on_server_message.data()},
      {"If-Range answered 200, 4 connections", "?change_after=1", 4, changed_on_server_message.data()},
      {"If-Range answered 200, 16 connections", "?change_after=1&no_etag=1&lastmod=1", 16,
       changed_on_server_message.data()},
      {"Content-Range with another total", "?bad_total=1", 4,
       "the file on the server changed after the download started (another version or size): server returned "
       "Content-Range bytes "},
      {"Content-Range with a total the server cannot serve", "?bad_total=1", 4,
       "server returned Content-Range bytes ", "?bad_total=1"},
      {"Content-Range one byte off", "?bad_range=1", 4, "server returned Content-Range bytes "},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A file of its own for each case: answers still on their way from the case before never count.
    const std::string file = "/v" + std::to_string(++n) + ".bin";
    t::write_file(root_->path / file.substr(1), v1);
    // The probe sees the first copy. It goes to the path with the faults to come left out, except a change
    // of copy, which counts the probe as the first request.
    std::string probe_query = c.probe_query ? c.probe_query : "";
    if (!c.probe_query && std::string(c.query).find("change_after") != std::string::npos)
      probe_query = c.query;
    auto s = probed_spec(file + probe_query);
    s.url = server_->url(file + c.query);
    s.connections = c.connections;
    s.min_split = 32 * 1024;
    s.retry_budget = 10;
    const auto path = s.output_path;
    const uint64_t total = s.total_size.value_or(0); // as the probe saw it
    std::filesystem::remove(path);
    auto segs = std::make_shared<SegmentList>();
    auto st = run_for(std::move(s), 60s, segs);
    ASSERT_TRUE(st) << "the transfer did not end";
    ASSERT_FALSE(*st) << "a changed file was reported complete";
    std::string full = st->error().message;
    for (auto cause = st->error().cause; cause; cause = cause->cause)
      full += ": " + cause->message;
    EXPECT_EQ(full.rfind(c.error, 0), 0u) << full;
    auto ranges = ranges_requested(file);
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(std::adjacent_find(ranges.begin(), ranges.end()), ranges.end()) << "a range was tried again";
    const std::string out = t::read_file(path);
    ASSERT_EQ(out.size(), total);
    size_t foreign = 0, wrong = 0;
    for (size_t i = 0; i < std::min(out.size(), v1.size()); ++i) {
      if (out[i] == static_cast<char>(~v1[i]))
        ++foreign;
      else if (out[i] != v1[i] && out[i] != 0)
        ++wrong;
    }
    EXPECT_EQ(foreign, 0u) << "bytes of the new copy landed in the file";
    EXPECT_EQ(wrong, 0u);
    for (const auto &seg : segs->saved()) // what the list says is there is the first copy
      EXPECT_EQ(out.compare(seg.start, seg.done_bytes(), v1.substr(0, std::min(v1.size(), out.size())),
                            seg.start, seg.done_bytes()),
                0);
  }
}

// Bodies that end before their announced end. A server that cuts at the same byte on every request is
// given up on after a few tries; attempts that never get beyond what was reached before count against
// the retry budget even when each one received bytes.
TEST_F(TransferTest, BodiesThatEndShort) {
  struct C {
    const char *name;
    const char *query;
    bool resumable;
    bool total_known;
    uint32_t connections;
    uint32_t retry_budget;
    const char *error;   // the whole text with its causes
    const char *counted; // nullptr: requests not counted
    size_t requests;     // requests that hold `counted`
  } cases[] = {
      {"ranges cut at the same byte", "?cut_at=600000", true, true, 1, 10,
       "the server ends the file at byte 600000 on every request, before the end it announced: server "
       "returned 0 bytes for a range of 448576 bytes",
       "bytes=600000-", 2},
      {"ranges of many connections cut", "?cut_at=600000", true, true, 4, 10,
       "the server ends the file at byte ", nullptr, 0},
      {"chunked single stream cut at the same byte", "?chunked=1&cut_at=300000", false, false, 1, 10,
       "the server ends the file at byte 300000 on every request, before the end it announced: connection "
       "closed early",
       "cut_at", same_cut_limit},
      {"single stream cut at the same byte, size known", "?cut_at=300000", false, true, 1, 10,
       "the server ends the file at byte 300000 on every request, before the end it announced: connection "
       "closed early",
       "cut_at", same_cut_limit},
      {"chunked single stream that never gets further",
       "?chunked=1&cut_at=300000,200000,250000,100000,150000", false, false, 1, 3, "connection closed early",
       "cut_at", 4},
      {"single stream that gets further each time", "?cut_at=300000,600000,900000,2000000", false, true, 1, 1,
       nullptr, "cut_at", 4},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = "/short" + std::to_string(++n) + ".bin";
    t::write_file(root_->path / file.substr(1), *data_);
    TransferSpec s = spec(c.query, c.resumable);
    s.url = server_->url(file + c.query);
    if (!c.total_known)
      s.total_size.reset();
    s.connections = c.connections;
    s.retry_budget = c.retry_budget;
    std::filesystem::remove(s.output_path);
    const auto path = s.output_path;
    auto st = run_for(std::move(s), 60s);
    ASSERT_TRUE(st) << "the transfer did not end";
    if (c.counted) {
      EXPECT_EQ(requests_with(file, c.counted), c.requests);
    }
    if (!c.error) {
      ASSERT_TRUE(*st) << st->error().message;
      EXPECT_TRUE(t::read_file(path) == *data_);
      continue;
    }
    ASSERT_FALSE(*st);
    std::string full = st->error().message;
    for (auto cause = st->error().cause; cause; cause = cause->cause)
      full += ": " + cause->message;
    EXPECT_EQ(full.rfind(c.error, 0), 0u) << full;
  }
}

// A busy server's Retry-After sets the pause before the next try (bounded), instead of the fixed pauses.
TEST_F(TransferTest, RetryAfterSetsThePause) {
  // A date 4 s ahead of the moment its case starts (the cases before it may take that long).
  const auto soon_query = [] {
    std::string query;
    for (char c : http_date(utc_now() + 4s))
      query += c == ' ' ? std::string("%20") : c == ',' ? std::string("%2C") : std::string(1, c);
    return "?busy=1&retry_after=" + query;
  };
  struct C {
    const char *name;
    std::function<std::string()> query;
    bool resumable;
    std::chrono::milliseconds unit;
    std::chrono::milliseconds at_least; // the fixed pause would be 2 units
  } cases[] = {
      {"503, seconds, ranges", [] { return std::string("?busy=1&retry_after=30"); }, true, 10ms, 300ms},
      {"429, seconds, single stream", [] { return std::string("?busy=1&busy_status=429&retry_after=30"); },
       false, 10ms, 300ms},
      {"503, a date", soon_query, true, 100ms, 200ms},
      {"a pause beyond the bound", [] { return std::string("?busy=1&retry_after=1000000000"); }, true, 1ms,
       200ms},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    t::http_get(server_->url("/_reset"));
    TransferSpec s = spec(c.query(), c.resumable);
    s.connections = 1;
    s.retry_unit = c.unit;
    const auto path = s.output_path;
    std::filesystem::remove(path);
    const auto start = std::chrono::steady_clock::now();
    auto st = run_for(std::move(s), 60s);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(st) << "the transfer did not end";
    ASSERT_TRUE(*st) << st->error().message;
    EXPECT_TRUE(t::read_file(path) == *data_);
    EXPECT_GE(took, c.at_least);
  }
}

// Content-Encoding is never undone: ranges and a single stream give the same bytes, those the server sent.
TEST_F(TransferTest, ContentEncodingIsKeptAsSent) {
  t::http_get(server_->url("/_reset"));
  const std::string sent = t::http_get(server_->url("/f.bin?gzip=1"));
  ASSERT_GT(sent.size(), 100u);
  ASSERT_EQ(sent.substr(0, 2), "\x1f\x8b");
  struct C {
    const char *name;
    const char *query;
    bool resumable;
    bool total_known;
    uint32_t connections;
  } cases[] = {
      {"ranges", "?gzip=1", true, true, 4},
      {"single stream", "?gzip=1", false, true, 1},
      {"single stream, size unknown", "?gzip=1&no_length=1", false, false, 1},
      {"single stream, chunked", "?gzip=1&chunked=1", false, false, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TransferSpec s = spec(c.query, c.resumable);
    s.total_size = c.total_known ? std::optional<uint64_t>(sent.size()) : std::nullopt;
    s.connections = c.connections;
    const auto path = s.output_path;
    std::filesystem::remove(path);
    auto st = run_for(std::move(s), 60s);
    ASSERT_TRUE(st) << "the transfer did not end";
    ASSERT_TRUE(*st) << st->error().message;
    EXPECT_TRUE(t::read_file(path) == sent);
    EXPECT_EQ(progress_->downloaded.load(), sent.size());
  }
}

// Answers whose head holds a header with a NUL byte: that header counts as absent and the file arrives.
TEST_F(TransferTest, HeadersWithANulByteCountAsAbsent) {
  struct C {
    const char *name;
    const char *query;
    bool resumable;
    bool total_known;
    uint32_t connections;
    uint64_t own_limit; // bytes per second, 0: none
  } cases[] = {
      {"ranges", "?nul_header=value", true, true, 4, 0},
      {"ranges, split while throttled", "?nul_header=name&throttle=2000000", true, true, 4, 0},
      {"ranges through a limiter", "?nul_header=value", true, true, 2, 3 * 1024 * 1024},
      {"single stream", "?nul_header=value", false, true, 1, 0},
      {"single stream, chunked", "?nul_header=value&chunked=1", false, false, 1, 0},
      {"single stream to the end of the connection", "?nul_header=value&no_length=1", false, false, 1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    t::http_get(server_->url("/_reset"));
    TransferSpec s = spec(c.query, c.resumable);
    if (!c.total_known)
      s.total_size.reset();
    s.connections = c.connections;
    s.own_limiter = std::make_shared<SpeedLimiter>(c.own_limit);
    const auto path = s.output_path;
    std::filesystem::remove(path);
    auto st = run_for(std::move(s), 60s);
    ASSERT_TRUE(st) << "the transfer did not end";
    ASSERT_TRUE(*st) << st->error().message;
    EXPECT_TRUE(t::read_file(path) == *data_);
    EXPECT_EQ(progress_->downloaded.load(), file_size);
    EXPECT_EQ(progress_->connections.load(), 0u);
  }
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
