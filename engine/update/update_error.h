#pragma once
// The one error type of the self-update, with the texts that the update flows show and write.

#include <string>

#include <tl/expected.hpp>

#include "error.h"

namespace yorv::engine {

struct UpdateError {
  enum class Kind {
    Format,    // detail: what is wrong
    Signature, // no detail
    Revoked,
    Replay,
    WrongKind,
    Version,
    Url,      // detail: the host name of the update site
    File,     // detail: what differs
    Platform, // detail: the system the release is for
    Other,    // detail: a transport or file error, shown as it is
  };
  Kind kind = Kind::Other;
  std::string detail;

  static UpdateError format(std::string what) { return {Kind::Format, std::move(what)}; }
  static UpdateError file(std::string what) { return {Kind::File, std::move(what)}; }
  static UpdateError other(std::string what) { return {Kind::Other, std::move(what)}; }
  static UpdateError of(Kind k) { return {k, {}}; }

  // The display text.
  std::string text() const;
  // The variant's name, with the detail in parentheses for Format and File.
  std::string debug() const;
  bool operator==(const UpdateError &) const = default;
};

template <class T> using UpdateResult = tl::expected<T, UpdateError>;
using UpdateStatus = tl::expected<void, UpdateError>;

inline tl::unexpected<UpdateError> update_fail(UpdateError e) {
  return tl::unexpected<UpdateError>(std::move(e));
}
inline tl::unexpected<UpdateError> update_fail(UpdateError::Kind k) {
  return tl::unexpected<UpdateError>(UpdateError::of(k));
}
// An engine error (a transport or file failure) as the update's error.
inline tl::unexpected<UpdateError> update_fail(const Error &e) {
  return update_fail(UpdateError::other(message_chain(e)));
}

} // namespace yorv::engine
