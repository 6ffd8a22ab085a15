#pragma once
// Failures as values: every fallible operation returns Result<T>, never throws across a module boundary.

#include <memory>
#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace yorv::engine {

enum class ErrorKind {
  Failed,    // an ordinary failure; the message says what went wrong
  Cancelled, // the operation was cancelled; never matched by its text
  Io,        // a file-system or device error; `code` holds the errno value
  Network,   // a transport failure; `code` may hold an errno value
  Parse,     // malformed input (JSON, list files, server replies)
};

struct Error {
  ErrorKind kind = ErrorKind::Failed;
  std::string message;          // the English text the user may see
  int code = 0;                 // errno or HTTP status where one applies
  std::shared_ptr<Error> cause; // what led to this error, if anything

  Error() = default;
  explicit Error(std::string msg, ErrorKind k = ErrorKind::Failed, int c = 0)
      : kind(k), message(std::move(msg)), code(c) {}

  bool cancelled() const { return kind == ErrorKind::Cancelled; }

  // Wraps this error as the cause of a new one with its own message.
  Error wrap(std::string msg) const {
    Error e(std::move(msg), kind, code);
    e.cause = std::make_shared<Error>(*this);
    return e;
  }

  static Error cancelled_error() { return Error("cancelled", ErrorKind::Cancelled); }
};

template <class T> using Result = tl::expected<T, Error>;
using Status = tl::expected<void, Error>;

// The display form of an error: its message, then each cause's message after ": " (empty ones skipped).
std::string message_chain(const Error &e);

inline tl::unexpected<Error> fail(std::string msg, ErrorKind k = ErrorKind::Failed, int code = 0) {
  return tl::unexpected<Error>(Error(std::move(msg), k, code));
}
inline tl::unexpected<Error> fail(Error e) {
  return tl::unexpected<Error>(std::move(e));
}

} // namespace yorv::engine
