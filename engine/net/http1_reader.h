#pragma once
// A reader of one HTTP/1.1 response from raw bytes: the head (interim 1xx heads skipped), then the body in
// its framing (chunked, Content-Length, or up to the end of the connection). Header lines that hold a NUL
// byte count as absent. The transfer reactor uses it for servers whose heads the HTTP library refuses.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "http_client.h"

namespace yorv::engine {

class Http1Reader {
public:
  enum class Outcome {
    More,    // everything that arrived is handled; waiting for more bytes
    Paused,  // the body handler asked for a pause: pause() tells how long; call run() again after it
    Stopped, // a handler stopped the response on purpose
    Ended,   // the whole response has arrived
    Failed,  // error() tells why
  };

  // Bytes from the connection, in order.
  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // The connection has ended: no more bytes will come.
  void close() { closed_ = true; }

  // Handles what has arrived. `on_head` gets the final head (false stops the response); `on_body` gets
  // the body in pieces (a paused piece is offered again).
  Outcome run(const std::function<bool(const HttpResponseHead &)> &on_head,
              const std::function<BodyStep(std::string_view)> &on_body);

  bool head_done() const { return state_ != State::Head; }
  const HttpResponseHead &head() const { return head_; }
  std::chrono::nanoseconds pause() const { return pause_; }
  const Error &error() const { return error_; }
  // The largest head accepted.
  static constexpr std::size_t max_head_bytes = 256 * 1024;

private:
  enum class State { Head, LengthBody, CloseBody, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };

  Outcome fail(std::string message, int code = 0);
  bool parse_head(std::string_view text);
  Outcome deliver(std::size_t n, const std::function<BodyStep(std::string_view)> &on_body);

  std::string buffer_;
  std::size_t at_ = 0; // bytes of buffer_ already handled
  bool closed_ = false;
  State state_ = State::Head;
  HttpResponseHead head_;
  std::uint64_t left_ = 0; // of the length body or of the current chunk
  std::chrono::nanoseconds pause_{0};
  Error error_;
};

} // namespace yorv::engine
