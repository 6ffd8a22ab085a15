#include "api.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace yorv::app {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

struct Shared {
  std::uint16_t port = 0;
  std::chrono::milliseconds timeout{10000};
  ApiHooks hooks;
};

enum class BodyRoute { Add, Links, Browser, OpenTorrent };

constexpr std::size_t kib = 1024;
constexpr std::size_t mib = 1024 * 1024;

// Largest body in bytes for each route. A body of exactly this size is still read whole; one byte
// more is cut.
std::size_t body_limit(BodyRoute r) {
  switch (r) {
  case BodyRoute::Add:
    return 1 * mib;
  case BodyRoute::Links:
    return 16 * mib;
  case BodyRoute::Browser:
  case BodyRoute::OpenTorrent:
    return 64 * kib;
  }
  return 0;
}

// Prepares a Host value for comparison: " LocalHost:8080 " becomes "localhost:8080". Only spaces
// and tabs at the ends go, and only A to Z change.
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
  // The returned view points into the parser's fields, so it must not be used after that parser is
  // reset or moved from.
  for (const auto &f : fields) {
    if (beast::iequals(f.name_string(), beast::string_view(name.data(), name.size())))
      return std::string_view(f.value().data(), f.value().size());
  }
  return std::nullopt;
}

// One connection, with one operation pending at a time. Each handler holds a shared pointer to the
// session, which therefore lives until a handler returns without starting another operation. It
// must be made with make_shared before `start`, because shared_from_this needs an owner.
class Session : public std::enable_shared_from_this<Session> {
public:
  Session(tcp::socket socket, std::shared_ptr<Shared> shared)
      : stream_(std::move(socket)), shared_(std::move(shared)) {}

  void start() { read_head(); }

private:
  void read_head() {
    // A Beast parser handles a single message, so each request gets a new one. `buffer_` is kept,
    // as it may already hold the first bytes of the next request.
    head_.emplace();
    // The route's own limit applies once the head is known.
    head_->body_limit(std::numeric_limits<std::uint64_t>::max());
    body_.reset();
    // The deadline is set again before each read and write. It also ends a kept-open connection on
    // which no new request arrives in time.
    stream_.expires_after(shared_->timeout);
    http::async_read_header(
        stream_, buffer_, *head_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_head(ec); });
  }

  void on_head(beast::error_code ec) {
    if (ec) {
      // Covers a client that hung up between requests as well as a timeout or a malformed head;
      // none of them gets an answer.
      close();
      return;
    }
    const auto &req = head_->get();
    version_ = req.version();
    // True here when the request has no body. Otherwise the body is still unread, and an early
    // answer must close the connection, or those bytes would be taken for the next request's head.
    const bool complete = head_->is_done();

    // Browsers send OPTIONS as a preflight before a web page's cross-origin request with a custom
    // header. Refusing it keeps them from sending the real request.
    if (req.method() == http::verb::options)
      return reply(403, reply::forbidden, complete);

    const auto host = first_header(req, "host");
    const std::string port = std::to_string(shared_->port);
    if (!host)
      return reply(403, reply::bad_host, complete);
    const std::string h = ascii_lower_trimmed(*host);
    if (h != "127.0.0.1:" + port && h != "localhost:" + port)
      return reply(403, reply::bad_host, complete);

    // Origin may be absent, as with clients that are not browsers; when sent, it must name an
    // extension.
    if (const auto origin = first_header(req, "origin")) {
      if (!origin->starts_with("chrome-extension://") && !origin->starts_with("moz-extension://") &&
          !origin->starts_with("extension://"))
        return reply(403, reply::forbidden, complete);
    }
    // Only the header's presence counts; its value is not read.
    if (!first_header(req, "x-tovimar"))
      return reply(403, reply::missing_header, complete);

    // The query is dropped for routing: "/ping?x=1" is matched as "/ping". Without a "?", find
    // gives npos and substr keeps the whole target.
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

    // Answered without reading a body. If the client announced one, `complete` is false and the
    // connection closes after the answer.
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
    return reply(404, reply::not_found, complete);
  }

  void read_body(BodyRoute route) {
    route_ = route;
    // Only a declared Content-Length can be judged here. A chunked body has none and meets the
    // parser's limit in on_body instead.
    const auto length = head_->content_length();
    if (length && *length > body_limit(route)) {
      // Longer than the route takes: only the first `limit` bytes are read, the rest never is.
      cut_.clear();
      return read_cut(body_limit(route));
    }
    // The new parser takes over the head already parsed and continues with the body. Its limit
    // must be set here, since the head was read with practically none.
    body_.emplace(std::move(*head_));
    head_.reset();
    body_->body_limit(body_limit(route));
    stream_.expires_after(shared_->timeout);
    http::async_read(stream_, buffer_, *body_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_body(ec); });
  }

  // Reads exactly `limit` body bytes of a longer body, first from what the head read left over.
  void read_cut(std::size_t limit) {
    // Example with a limit of 65536 and 1000 bytes left over from the head read: 1000 are copied,
    // and the next read asks for at most 64536. A read never asks for more than is missing, so the
    // loop ends exactly at the limit.
    const auto take = std::min(limit - cut_.size(), buffer_.size());
    const auto data = buffer_.data();
    cut_.append(static_cast<const char *>(data.data()), take);
    buffer_.consume(take);
    if (cut_.size() >= limit)
      return handle_body(cut_, false);
    stream_.expires_after(shared_->timeout);
    stream_.async_read_some(buffer_.prepare(std::min<std::size_t>(limit - cut_.size(), 65536)),
                            [self = shared_from_this(), limit](beast::error_code ec, std::size_t n) {
                              // This includes a client that closes before `limit` bytes have come.
                              if (ec)
                                return self->reply(400, reply::bad_body, false);
                              self->buffer_.commit(n);
                              self->read_cut(limit);
                            });
  }

  void on_body(beast::error_code ec) {
    if (ec == http::error::body_limit) {
      // A chunked body over the limit: what arrived before the chunk that crossed it.
      return handle_body(body_->get().body(), false);
    }
    if (ec)
      return reply(400, reply::bad_body, false);
    // After a successful read the parser is done, so the connection may serve another request.
    handle_body(body_->get().body(), body_->is_done());
  }

  // Parses the body for the route, hands the result to the UI and answers. `body` points into
  // `cut_` or the body parser, so whatever must outlast this request has to be copied. `complete`
  // is false for a cut body, which makes `reply` close the connection.
  void handle_body(std::string_view body, bool complete) {
    switch (route_) {
    case BodyRoute::Add: {
      auto r = parse_add_body(body);
      if (!r || !is_download_link(r->url) || (r->audio_url && !is_download_link(*r->audio_url)))
        return reply(400, reply::invalid_request, complete);
      send_ui(std::move(*r));
      return reply(200, reply::ok, complete);
    }
    case BodyRoute::Links: {
      auto r = parse_links_body(body);
      if (!r)
        return reply(400, reply::invalid_request, complete);
      // Unsuitable links are dropped one by one instead of failing the request; the list that
      // reaches the UI may be empty.
      std::erase_if(r->links, [](const PageLink &l) { return !is_download_link(l.url); });
      send_ui(std::move(*r));
      return reply(200, reply::ok, complete);
    }
    case BodyRoute::Browser: {
      auto r = parse_browser_body(body);
      // A body that does not parse is answered 200 with the "false" reply, not 400 as on the other
      // routes.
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
    }
  }

  void send_ui(ApiUiRequest request) {
    // The sender may be null; the request is then dropped.
    if (shared_->hooks.sender)
      shared_->hooks.sender->send(std::move(request));
  }

  // Answers one request; the connection stays open only when the whole request was read.
  void reply(unsigned status, std::string_view text, bool request_complete) {
    // Two conditions must hold to keep the connection: the whole request was read, and the
    // client's version and Connection header allow it. The head is in `body_` once body parsing
    // began, and otherwise still in `head_`, as on the cut path.
    bool keep = request_complete;
    if (body_)
      keep = keep && body_->get().keep_alive();
    else if (head_)
      keep = keep && head_->get().keep_alive();
    // Shared with the write handler, because async_write needs the message to stay alive until it
    // finishes.
    auto res =
        std::make_shared<http::response<http::string_body>>(static_cast<http::status>(status), version_);
    res->set(http::field::content_type, "application/json");
    res->set(http::field::cache_control, "no-store");
    res->body() = std::string(text);
    res->keep_alive(keep);
    // Sets Content-Length from the body, so it has to come after the body is assigned.
    res->prepare_payload();
    stream_.expires_after(shared_->timeout);
    http::async_write(stream_, *res,
                      [self = shared_from_this(), res, keep](beast::error_code ec, std::size_t) {
                        if (ec || !keep)
                          return self->close();
                        self->read_head();
                      });
  }

  void close() {
    beast::error_code ec;
    // Tells the client that no more data follows. The error is ignored, as the peer may already be
    // gone.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::shared_ptr<Shared> shared_;
  std::optional<http::request_parser<http::empty_body>> head_;
  std::optional<http::request_parser<http::string_body>> body_;
  BodyRoute route_ = BodyRoute::Add;
  std::string cut_;
  // Beast's form of HTTP/1.1; replaced by each request's own version.
  unsigned version_ = 11;
};

} // namespace

struct ApiServer::Impl {
  // Declared first so that it is destroyed last: the acceptor and the timer refer to it. The 1
  // tells Asio that a single thread runs it.
  net::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  net::steady_timer retry{ioc};
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  std::thread thread;

  // Connections are taken with accept4 so that their descriptors are closed on exec: a child
  // process started meanwhile (an opened file's program, a player) never keeps one open.
  void accept() {
    // Waits for readiness only; the loop then takes connections until accept4 reports EAGAIN. That
    // needs a non-blocking listening socket, or the last call would block the thread.
    acceptor.async_wait(tcp::acceptor::wait_read, [this](beast::error_code ec) {
      if (ec == net::error::operation_aborted)
        return;
      for (;;) {
        const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
          // A signal interrupted the call, or the client left before it was taken; the next
          // connection may still be waiting.
          if (errno == EINTR || errno == ECONNABORTED)
            continue;
          if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
          // Out of descriptors or a similar passing failure: try again shortly, never stop serving.
          retry.expires_after(std::chrono::milliseconds(50));
          // The waiting connection keeps the socket readable, so a new wait at once would spin.
          // The return below leaves the timer as the only thing that resumes accepting.
          retry.async_wait([this](beast::error_code wait_ec) {
            if (!wait_ec)
              accept();
          });
          return;
        }
        tcp::socket socket(ioc);
        beast::error_code assign_ec;
        socket.assign(tcp::v4(), fd, assign_ec);
        // The socket did not take the descriptor over, so it must be closed here.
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

ApiServer::ApiServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Opens and listens, but serves nothing until `start`; clients that connect before then wait in
// the system's queue. Each step runs only while `ec` is clear, so the error returned is that of
// the first step that failed.
engine::Result<std::unique_ptr<ApiServer>> ApiServer::bind(std::uint16_t port, ApiServerOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->shared->timeout = options.idle_timeout;
  beast::error_code ec;
  const tcp::endpoint ep(net::ip::make_address_v4("127.0.0.1"), port);
  // The listening socket is closed on exec too, so that no child process holds the port.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    ec.assign(errno, boost::system::system_category());
  else
    impl->acceptor.assign(ep.protocol(), fd, ec);
  // Only a failed assign leaves the descriptor to this function. After a successful one the
  // acceptor owns it and closes it, also when a later step fails.
  if (ec && fd >= 0)
    ::close(fd);
  // Lets a restarted program bind while old connections on the port are still in TIME_WAIT; it has
  // to be set before bind.
  if (!ec)
    impl->acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec)
    impl->acceptor.bind(ep, ec);
  if (!ec)
    impl->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec)
    return engine::fail("could not bind 127.0.0.1:" + std::to_string(port) + ": " + ec.message(),
                        engine::ErrorKind::Network, ec.value());
  // For port 0 the system picks a free one. The real number is read back because the Host check
  // and port() depend on it.
  impl->shared->port = impl->acceptor.local_endpoint().port();
  return std::unique_ptr<ApiServer>(new ApiServer(std::move(impl)));
}

ApiServer::~ApiServer() {
  // Not joinable when `start` was never called. Otherwise the loop is stopped and the thread
  // joined before Impl goes, since its handlers use Impl by raw pointer.
  if (impl_->thread.joinable()) {
    net::post(impl_->ioc, [impl = impl_.get()] { impl->ioc.stop(); });
    impl_->thread.join();
  }
}

std::uint16_t ApiServer::port() const {
  return impl_->shared->port;
}

// Call once, after `bind`: assigning to a std::thread that is still running ends the program. The
// hooks come first because sessions read them without a lock, and `accept` comes before the thread
// because run() returns at once when it has no work.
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
