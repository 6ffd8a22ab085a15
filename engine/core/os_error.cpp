/*
 * Turns errno values into Io errors that keep the number in `code`, which disk_refuses_writes()
 * reads back from the error or its causes.
 */
#include "os_error.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace yorv::engine {

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

Error os_error(int err, std::string_view what) {
  std::string msg = os_error_text(err);
  if (!what.empty())
    msg = std::string(what) + ": " + msg;
  return Error(std::move(msg), ErrorKind::Io, err);
}

bool disk_refuses_writes(const Error &e) {
  // The kind is tested too, since the code of another kind may be an HTTP status.
  for (const Error *p = &e; p; p = p->cause.get())
    if (p->kind == ErrorKind::Io &&
        (p->code == ENOSPC || p->code == EDQUOT || p->code == EROFS || p->code == EFBIG))
      return true;
  return false;
}

Error io_error(std::string_view what, int err) {
  return Error(std::string(what) + ": " + std::generic_category().message(err), ErrorKind::Io, err);
}

} // namespace yorv::engine
