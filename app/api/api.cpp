#include "api.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "api_resolve.h"

namespace yorv::app {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

class Session;

// Where a worker hands a resolution's answer to the API thread; closed (no context) once the server goes, so
// that no answer is posted to a context that is gone.
struct AnswerGate {
  std::mutex mutex;
  net::io_context *ioc = nullptr;
};

struct Shared {
  std::uint16_t port = 0;
  std::chrono::milliseconds timeout{10000};
  std::size_t max_connections = 16;
  ApiHooks hooks;
  std::list<Session *> sessions; // the open connections, oldest first (API thread only)
  ResolveFn resolve = resolve_video_request;
  // The connections waiting for a worker's answer or for the UI thread's take of an added link, held here
  // rather than by the workers, so that they end with the server (API thread only).
  std::set<std::shared_ptr<Session>> resolving;
  std::shared_ptr<AnswerGate> gate = std::make_shared<AnswerGate>();
};

enum class BodyRoute { Add, Links, Browser, OpenTorrent, Resolve };

constexpr std::size_t kib = 1024;
constexpr std::size_t mib = 1024 * 1024;

std::size_t body_limit(BodyRoute r) {
  switch (r) {
  case BodyRoute::Add:
    return 1 * mib;
  case BodyRoute::Links:
    return 16 * mib;
  case BodyRoute::Resolve:
    return 4 * mib;
  case BodyRoute::Browser:
  case BodyRoute::OpenTorrent:
    return 64 * kib;
  }
  return 0;
}

std::string ascii_lower_trimmed(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
    v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
    v.remove_suffix(1);
  std::string out(v);
  for (auto &c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The first header of that name (names compared without case), in the order sent.
template <class Fields>
std::optional<std::string_view> first_header(const Fields &fields, std::string_view name) {
  for (const auto &f : fields) {
    if (beast::iequals(f.name_string(), beast::string_view(name.data(), name.size())))
      return std::string_view(f.value().data(), f.value().size());
  }
  return std::nullopt;
}

bool expects_continue(std::string_view value) {
  return ascii_lower_trimmed(value) == "100-continue";
}

class Session : public std::enable_shared_from_this<Session> {
public:
  Session(tcp::socket socket, std::shared_ptr<Shared> shared)
      : stream_(std::move(socket)), shared_(std::move(shared)) {
    place_ = shared_->sessions.insert(shared_->sessions.end(), this);
  }
  ~Session() { forget(); }

  void start() { read_head(); }

  // Waiting for a request that has not begun, or for a refused client to go away.
  bool idle() const { return idle_; }
  std::chrono::steady_clock::time_point idle_since() const { return idle_since_; }

  // Closes the connection at once; its pending reads end and the session goes with them.
  void drop() {
    forget();
    stream_.close();
  }

private:
  void forget() {
    if (place_) {
      shared_->sessions.erase(*place_);
      place_.reset();
    }
  }

  void set_idle(bool idle) {
    idle_ = idle;
    if (idle)
      idle_since_ = std::chrono::steady_clock::now();
  }

  void read_head() {
    head_.emplace();
    // The route's own limit applies once the head is known.
    head_->body_limit(std::numeric_limits<std::uint64_t>::max());
    body_.reset();
    set_idle(true);
    stream_.expires_after(shared_->timeout);
    http::async_read_header(
        stream_, buffer_, *head_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_head(ec); });
  }

  void on_head(beast::error_code ec) {
    set_idle(false);
    if (ec) {
      close();
      return;
    }
    const auto &req = head_->get();
    version_ = req.version();
    method_ = req.method();
    const bool complete = head_->is_done();

    if (req.method() == http::verb::options)
      return reply(403, reply::forbidden, complete);

    const auto host = first_header(req, "host");
    const std::string port = std::to_string(shared_->port);
    if (!host)
      return reply(403, reply::bad_host, complete);
    const std::string h = ascii_lower_trimmed(*host);
    if (h != "127.0.0.1:" + port && h != "localhost:" + port)
      return reply(403, reply::bad_host, complete);

    if (const auto origin = first_header(req, "origin")) {
      if (!origin->starts_with("chrome-extension://") && !origin->starts_with("moz-extension://") &&
          !origin->starts_with("extension://"))
        return reply(403, reply::forbidden, complete);
    }
    if (!first_header(req, "x-tovimar"))
      return reply(403, reply::missing_header, complete);

    std::string_view target(req.target().data(), req.target().size());
    const std::string_view path = target.substr(0, target.find('?'));

    if (req.method() == http::verb::get) {
      if (path == "/ping")
        return reply(200, ping_reply(), complete);
      if (path == "/config")
        return reply(200, shared_->hooks.config_json ? shared_->hooks.config_json() : std::string("{}"),
                     complete);
      return reply(404, reply::not_found, complete);
    }
    if (req.method() != http::verb::post)
      return reply(404, reply::not_found, complete);

    if (path == "/show") {
      send_ui(ApiShow{});
      return reply(200, reply::show_ok, complete);
    }
    if (path == "/add")
      return read_body(BodyRoute::Add);
    if (path == "/links")
      return read_body(BodyRoute::Links);
    if (path == "/browser")
      return read_body(BodyRoute::Browser);
    if (path == "/open-torrent")
      return read_body(BodyRoute::OpenTorrent);
    if (path == "/resolve" || path == "/youtube")
      return read_body(BodyRoute::Resolve);
    return reply(404, reply::not_found, complete);
  }

  void read_body(BodyRoute route) {
    route_ = route;
    const auto length = head_->content_length();
    // Longer than the route takes: refused unread, never cut to the limit and parsed.
    if (length && *length > body_limit(route))
      return refuse_body();
    const auto expect = first_header(head_->get(), "expect");
    const bool send_continue = version_ >= 11 && !head_->is_done() && expect && expects_continue(*expect);
    body_.emplace(std::move(*head_));
    head_.reset();
    body_->body_limit(body_limit(route));
    if (!send_continue)
      return read_body_bytes();
    // The client waits for this before it sends the body.
    auto go_on = std::make_shared<http::response<http::empty_body>>(http::status::continue_, version_);
    stream_.expires_after(shared_->timeout);
    http::async_write(stream_, *go_on, [self = shared_from_this(), go_on](beast::error_code ec, std::size_t) {
      if (ec)
        return self->close();
      self->read_body_bytes();
    });
  }

  void read_body_bytes() {
    stream_.expires_after(shared_->timeout);
    http::async_read(stream_, buffer_, *body_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_body(ec); });
  }

  void on_body(beast::error_code ec) {
    if (ec == http::error::body_limit)
      return refuse_body(); // a chunked body that grew past the limit
    if (ec)
      return reply(400, reply::bad_body, false);
    handle_body(body_->get().body(), body_->is_done());
  }

  // The route's answer to a body it cannot use.
  void refuse_body() {
    switch (route_) {
    case BodyRoute::Add:
    case BodyRoute::Links:
    case BodyRoute::Resolve:
      return reply(400, reply::invalid_request, false);
    case BodyRoute::Browser:
      return reply(200, reply::browser_false, false);
    case BodyRoute::OpenTorrent:
      return reply(400, reply::not_a_torrent_file, false);
    }
  }

  void handle_body(std::string_view body, bool complete) {
    switch (route_) {
    case BodyRoute::Add: {
      // The addresses are read as a browser reads them; one that would fail as a download is refused in
      // the answer instead.
      auto r = parse_add_body(body);
      auto url = r ? read_download_link(r->url) : std::nullopt;
      auto audio = r && r->audio_url ? read_download_link(*r->audio_url) : std::nullopt;
      if (!url || (r->audio_url && !audio))
        return reply(400, reply::invalid_request, complete);
      r->url = std::move(*url);
      r->audio_url = std::move(audio);
      // Answered once the UI thread has taken the link: a link that goes straight to the list is on the list
      // on disk first.
      r->answer = std::make_shared<AddAnswer>(
          [weak = weak_from_this(), gate = shared_->gate, complete](AddOutcome outcome) {
            std::lock_guard lock(gate->mutex);
            if (!gate->ioc)
              return;
            net::post(*gate->ioc, [weak, complete, outcome] {
              auto self = weak.lock();
              if (!self)
                return;
              self->shared_->resolving.erase(self);
              switch (outcome) {
              case AddOutcome::Taken:
                return self->reply(200, reply::ok, complete);
              case AddOutcome::NotSaved:
                return self->reply(500, reply::not_saved, complete);
              case AddOutcome::JustAdded:
                return self->reply(409, reply::just_added, complete);
              }
            });
          });
      shared_->resolving.insert(shared_from_this());
      send_ui(std::move(*r));
      return;
    }
    case BodyRoute::Links: {
      auto r = parse_links_body(body);
      if (!r)
        return reply(400, reply::invalid_request, complete);
      std::erase_if(r->links, [](const PageLink &l) { return !is_download_link(l.url); });
      send_ui(std::move(*r));
      return reply(200, reply::ok, complete);
    }
    case BodyRoute::Browser: {
      auto r = parse_browser_body(body);
      const bool yes = r && browser_handback_check(*r);
      return reply(200, yes ? reply::browser_true : reply::browser_false, complete);
    }
    case BodyRoute::OpenTorrent: {
      auto path = parse_open_torrent_body(body);
      if (!path || !is_torrent_path(*path))
        return reply(400, reply::not_a_torrent_file, complete);
      send_ui(ApiOpen{std::move(*path)});
      return reply(200, reply::ok, complete);
    }
    case BodyRoute::Resolve: {
      auto r = parse_resolve_body(body);
      if (!r)
        return reply(400, reply::invalid_request, complete);
      if (!is_download_link(r->url))
        return reply(400, reply::not_a_web_address, complete);
      // Answered later, from the API thread, once a worker has read the page; a connection that has
      // gone by then, or a server, takes no answer.
      shared_->resolving.insert(shared_from_this());
      start_resolve_worker(std::move(*r), shared_->resolve,
                           [weak = weak_from_this(), gate = shared_->gate, complete](std::string text) {
                             std::lock_guard lock(gate->mutex);
                             if (!gate->ioc)
                               return;
                             net::post(*gate->ioc, [weak, complete, text = std::move(text)] {
                               auto self = weak.lock();
                               if (!self)
                                 return;
                               self->shared_->resolving.erase(self);
                               self->reply(200, text, complete);
                             });
                           });
      return;
    }
    }
  }

  void send_ui(ApiUiRequest request) {
    if (shared_->hooks.sender)
      shared_->hooks.sender->send(std::move(request));
  }

  // Answers one request; the connection stays open only when the whole request was read. The answer
  // to HEAD has the head of the answer alone.
  void reply(unsigned status, std::string_view text, bool request_complete) {
    bool keep = request_complete;
    if (body_)
      keep = keep && body_->get().keep_alive();
    else if (head_)
      keep = keep && head_->get().keep_alive();
    auto done = [self = shared_from_this(), keep, request_complete](beast::error_code ec, std::size_t) {
      if (ec)
        return self->close();
      if (!request_complete)
        return self->linger();
      if (!keep)
        return self->close();
      self->read_head();
    };
    stream_.expires_after(shared_->timeout);
    if (method_ == http::verb::head) {
      auto res =
          std::make_shared<http::response<http::empty_body>>(static_cast<http::status>(status), version_);
      set_reply_fields(*res, keep);
      res->content_length(text.size());
      http::async_write(stream_, *res, [res, done](beast::error_code ec, std::size_t n) { done(ec, n); });
      return;
    }
    auto res =
        std::make_shared<http::response<http::string_body>>(static_cast<http::status>(status), version_);
    set_reply_fields(*res, keep);
    res->body() = std::string(text);
    res->prepare_payload();
    http::async_write(stream_, *res, [res, done](beast::error_code ec, std::size_t n) { done(ec, n); });
  }

  template <class Response> static void set_reply_fields(Response &res, bool keep) {
    res.set(http::field::content_type, "application/json");
    res.set(http::field::cache_control, "no-store");
    res.keep_alive(keep);
  }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.close();
  }

  // After an answer to a request whose body was not read: the answer is followed by the end of the
  // stream, and what the client still sends is read and dropped until it closes (bounded by the
  // timeout), so that closing early never resets the connection before the client has read the answer.
  void linger() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec)
      return stream_.close();
    set_idle(true);
    stream_.expires_after(shared_->timeout);
    discard();
  }

  void discard() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(65536),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec)
                                return self->stream_.close();
                              self->discard();
                            });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::shared_ptr<Shared> shared_;
  std::optional<std::list<Session *>::iterator> place_;
  bool idle_ = false;
  std::chrono::steady_clock::time_point idle_since_;
  std::optional<http::request_parser<http::empty_body>> head_;
  std::optional<http::request_parser<http::string_body>> body_;
  BodyRoute route_ = BodyRoute::Add;
  unsigned version_ = 11;
  http::verb method_ = http::verb::unknown;
};

// The session to close for room: the one idle the longest, else the oldest.
Session *session_to_drop(const std::list<Session *> &sessions, bool idle_only) {
  Session *pick = nullptr;
  for (Session *s : sessions) {
    if (s->idle() && (!pick || s->idle_since() < pick->idle_since()))
      pick = s;
  }
  if (!pick && !idle_only && !sessions.empty())
    pick = sessions.front();
  return pick;
}

} // namespace

struct ApiServer::Impl {
  net::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  net::steady_timer retry{ioc};
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  std::thread thread;

  // Connections are taken with accept4 so that their descriptors are closed on exec: a child
  // process started meanwhile (an opened file's program, a player) never keeps one open.
  void accept() {
    acceptor.async_wait(tcp::acceptor::wait_read, [this](beast::error_code ec) {
      if (ec == net::error::operation_aborted)
        return;
      for (;;) {
        auto &sessions = shared->sessions;
        const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
          if (errno == EINTR || errno == ECONNABORTED)
            continue;
          if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
          // Out of descriptors: an idle connection makes room for the waiting one.
          if (errno == EMFILE || errno == ENFILE) {
            if (Session *idle = session_to_drop(sessions, true)) {
              idle->drop();
              continue;
            }
          }
          // Out of descriptors or a similar passing failure: try again shortly, never stop serving.
          retry.expires_after(std::chrono::milliseconds(50));
          retry.async_wait([this](beast::error_code wait_ec) {
            if (!wait_ec)
              accept();
          });
          return;
        }
        // At the cap the new connection takes the place of the one idle the longest.
        while (sessions.size() >= shared->max_connections)
          session_to_drop(sessions, false)->drop();
        tcp::socket socket(ioc);
        beast::error_code assign_ec;
        socket.assign(tcp::v4(), fd, assign_ec);
        if (assign_ec) {
          ::close(fd);
          continue;
        }
        std::make_shared<Session>(std::move(socket), shared)->start();
      }
      accept();
    });
  }
};

std::size_t default_api_connection_cap() {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY)
    return 1024;
  return std::clamp<std::size_t>(static_cast<std::size_t>(rl.rlim_cur / 4), 16, 1024);
}

ApiServer::ApiServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

engine::Result<std::unique_ptr<ApiServer>> ApiServer::bind(std::uint16_t port, ApiServerOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->shared->gate->ioc = &impl->ioc;
  impl->shared->timeout = options.idle_timeout;
  impl->shared->max_connections =
      options.max_connections ? options.max_connections : default_api_connection_cap();
  beast::error_code ec;
  const tcp::endpoint ep(net::ip::make_address_v4("127.0.0.1"), port);
  // The listening socket is closed on exec too, so that no child process holds the port.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    ec.assign(errno, boost::system::system_category());
  else
    impl->acceptor.assign(ep.protocol(), fd, ec);
  if (ec && fd >= 0)
    ::close(fd);
  if (!ec)
    impl->acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec)
    impl->acceptor.bind(ep, ec);
  if (!ec)
    impl->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec)
    return engine::fail("could not bind 127.0.0.1:" + std::to_string(port) + ": " + ec.message(),
                        engine::ErrorKind::Network, ec.value());
  impl->shared->port = impl->acceptor.local_endpoint().port();
  return std::unique_ptr<ApiServer>(new ApiServer(std::move(impl)));
}

ApiServer::~ApiServer() {
  {
    std::lock_guard lock(impl_->shared->gate->mutex);
    impl_->shared->gate->ioc = nullptr;
  }
  if (impl_->thread.joinable()) {
    net::post(impl_->ioc, [impl = impl_.get()] { impl->ioc.stop(); });
    impl_->thread.join();
  }
  // Their sockets close while the context they belong to is still there.
  impl_->shared->resolving.clear();
}

std::uint16_t ApiServer::port() const {
  return impl_->shared->port;
}

void ApiServer::set_resolve(std::function<std::string(const ResolveRequest &)> resolve) {
  impl_->shared->resolve = std::move(resolve);
}

void ApiServer::start(ApiHooks hooks) {
  impl_->shared->hooks = std::move(hooks);
  impl_->accept();
  try {
    impl_->thread = std::thread([impl = impl_.get()] {
      pthread_setname_np(pthread_self(), "oxel-api");
      impl->ioc.run();
    });
  } catch (const std::system_error &ex) {
    std::fprintf(stderr, "failed to start API thread: %s\n", ex.what());
    std::exit(1);
  }
}

} // namespace yorv::app
